#!/usr/bin/env bash
# scripts/check-layers passes includes of the same or a lower layer, and fails on one that runs up,
# naming the file, the line and the header. Of the window folders, dialogs is lowest, adjustments
# and production stand on it side by side, and mainwindow is on top.
set -euo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{base,KG_Lib,document,dialogs,adjustments,production,mainwindow,tests/base,tests/adjustments}
printf '#include "base/Utils.h"\n#include "platform/vcl/Types.h"\n' > "$tree/KG_Lib/Down.cpp"
printf '#include "document/Kavro_Editor_Layers.h"\n' > "$tree/dialogs/Down.cpp"
printf '#include "dialogs/FormProgress.h"\n#include "production/BatchScript.h"\n' > "$tree/adjustments/Down.cpp"
printf '#include "dialogs/FormProgress.h"\n' > "$tree/production/Down.cpp"
printf '#include "dialogs/FormLayers.h"\n#include "adjustments/FormFilters.h"\n#include "production/BatchProcessor.h"\n' \
  > "$tree/mainwindow/Down.cpp"
printf '#include <QtCore/QString>\n#include "support/TempFolder.h"\n' > "$tree/tests/base/Test.cpp"
# The filter tests run their commands through the main window.
printf '#include "mainwindow/FormMain.h"\n' > "$tree/tests/adjustments/Test.cpp"
"$check" "$tree"

# Each of these runs up one layer: the check names it, and only it.
expect_fault() {  # <file> <include> <expected message>
  local file="$tree/$1"
  printf '#include "base/Utils.h"\n#include "%s"\n' "$2" > "$file"
  if out="$("$check" "$tree")"; then
    echo "$1 including $2 passed"
    exit 1
  fi
  echo "$out"
  grep -qx "$1:2: $3" <<<"$out"
  [ "$(grep -c ': .* includes ' <<<"$out")" = 1 ]
  rm "$file"
}
expect_fault tests/base/UpTest.cpp KG_Lib/Mypix.h "base includes KG_Lib/Mypix.h of the higher layer KG_Lib"
expect_fault dialogs/Up.cpp adjustments/FormFilters.h \
  "dialogs includes adjustments/FormFilters.h of the higher layer adjustments"
expect_fault dialogs/Up.cpp production/BatchScript.h \
  "dialogs includes production/BatchScript.h of the higher layer production"
expect_fault production/Up.cpp mainwindow/FormMain.h \
  "production includes mainwindow/FormMain.h of the higher layer mainwindow"
expect_fault adjustments/Up.cpp mainwindow/FormMain.h \
  "adjustments includes mainwindow/FormMain.h of the higher layer mainwindow"
"$check" "$tree"
