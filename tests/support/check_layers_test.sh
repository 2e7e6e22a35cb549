#!/usr/bin/env bash
# scripts/check-layers passes includes of the same or a lower layer (the window folders are one
# layer), and fails on one that runs up, naming the file, the line and the header.
set -euo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{base,KG_Lib,document,dialogs,mainwindow,tests/base}
printf '#include "base/Utils.h"\n#include "platform/vcl/Types.h"\n' > "$tree/KG_Lib/Down.cpp"
printf '#include "mainwindow/Startup.h"\n' > "$tree/dialogs/Peer.cpp"
printf '#include <QtCore/QString>\n#include "support/TempFolder.h"\n' > "$tree/tests/base/Test.cpp"
"$check" "$tree"
printf '#include "base/Utils.h"\n#include "KG_Lib/Mypix.h"\n' > "$tree/tests/base/UpTest.cpp"
if out="$("$check" "$tree")"; then
  echo "an include running up the layers passed"
  exit 1
fi
echo "$out"
grep -q '^tests/base/UpTest.cpp:2: base includes KG_Lib/Mypix.h' <<<"$out"
