#!/usr/bin/env bash
# scripts/run from another folder: relative picture names reach the editor as the caller meant
# them, and a name that does not exist is said, not dropped. The build and the editor are stood in
# for, so the test needs neither a display nor a second build.
set -euo pipefail
SOURCE="$(realpath "$1")"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin" "$WORK/build/mainwindow" "$WORK/pictures/sub"
printf '#!/bin/sh\nexit 0\n' > "$WORK/bin/cmake"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/args"\n' "$WORK" > "$WORK/build/mainwindow/kavro"
chmod +x "$WORK/bin/cmake" "$WORK/build/mainwindow/kavro"
touch "$WORK/pictures/x.png" "$WORK/pictures/with space.jpg"
fail() { echo "run script: $*"; exit 1; }

cd "$WORK/pictures/sub"
PATH="$WORK/bin:$PATH" KG_BUILD_DIR="$WORK/build" DISPLAY=:0 "$SOURCE/scripts/run" ../x.png "../with space.jpg" ||
  fail "exited with $?"
printf '%s\n' "$WORK/pictures/x.png" "$WORK/pictures/with space.jpg" | cmp -s - "$WORK/args" ||
  fail "the editor got: $(cat "$WORK/args")"

# One missing name among existing ones: said, and the others still open.
rm -f "$WORK/args"
err=$(PATH="$WORK/bin:$PATH" KG_BUILD_DIR="$WORK/build" DISPLAY=:0 "$SOURCE/scripts/run" ../nope.png ../x.png 2>&1) ||
  fail "exited with $?"
grep -q "no such file: ../nope.png" <<< "$err" || fail "missing name not said: $err"
[ "$(cat "$WORK/args")" = "$WORK/pictures/x.png" ] || fail "the editor got: $(cat "$WORK/args")"

# Only missing names: nothing is started.
rm -f "$WORK/args"
if PATH="$WORK/bin:$PATH" KG_BUILD_DIR="$WORK/build" DISPLAY=:0 "$SOURCE/scripts/run" ../nope.png 2> /dev/null; then
  fail "started with nothing to open"
fi
[ ! -e "$WORK/args" ] || fail "the editor was started"
echo "run script: names resolved from the caller's folder"
