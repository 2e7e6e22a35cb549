#!/usr/bin/env bash
# scripts/check-file-road passes the road's own calls, the same words in comments and texts, and
# tests; it fails on a direct call around the road in product code, naming the file, the line and
# the call.
set -euo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{platform/vcl,dialogs,document,mainwindow,tests/dialogs}
printf 'bool FileRoad_Rename() { return ::renameat2(0, "a", 0, "b", 1) == 0 && QFile::rename(a, b); }\n' \
  > "$tree/platform/vcl/FileRoad.cpp"
printf '// QFile::rename would follow a link\nvoid F() { FileRoad_Rename(a, b); Say("QFile::copy(a, b)"); }\n' \
  > "$tree/dialogs/Road.cpp"
printf 'TEST(A, B) { QFile::rename(a, b); QDirIterator it(d); }\n' > "$tree/tests/dialogs/PlantTest.cpp"
"$check" "$tree"

expect_fault() {  # <file> <line of code> <the call as the check names it>
  local file="$tree/$1"
  printf '#include "platform/vcl/FileRoad.h"\nvoid F() {\n  %s\n}\n' "$2" > "$file"
  if out="$("$check" "$tree")"; then
    echo "$1 with $2 passed"
    exit 1
  fi
  echo "$out"
  grep -q "^$1:3: $3 goes around the file road" <<<"$out"
  [ "$(grep -c 'goes around the file road' <<<"$out")" = 1 ]
  rm "$file"
}
expect_fault dialogs/Plant.cpp 'QFile::rename(From, To);' QFile::rename
expect_fault dialogs/Plant.cpp 'QFile::copy(From, To);' QFile::copy
expect_fault document/Plant.cpp 'if (QFileInfo::exists(Name)) return;' QFile::exists
expect_fault mainwindow/Plant.cpp 'for (auto& n : QDir(F).entryList()) Use(n);' QDir::entryList
expect_fault dialogs/Plant.cpp 'QDirIterator it(Folder);' QDirIterator
expect_fault dialogs/Plant.cpp 'QSaveFile f(Name);' QSaveFile
expect_fault dialogs/Plant.cpp 'Printer.setOutputFileName(Name);' "a printer's output file"
"$check" "$tree"
