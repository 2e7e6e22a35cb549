#!/usr/bin/env bash
# Opens a 24-megapixel JPEG in the editor on a virtual screen and reports how long the start with
# the picture took until its working copy was written, and the peak memory of the process, also as
# bytes a pixel above the start without a picture.
# Usage: bench/open_photo.sh build/mainwindow/kavro
set -euo pipefail
KAVRO="$(realpath "$1")"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/config" "$WORK/data" "$WORK/run" "$WORK/tmp"
chmod 700 "$WORK/run"
PHOTO="$WORK/photo24mp.jpg"
convert -size 6000x4000 plasma:fractal -quality 92 "$PHOTO"
run() {  # picture (or nothing): prints seconds to the working copy and the peak resident set
  local start end
  start=$(date +%s.%N)
  env XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run" TMPDIR="$WORK/tmp" \
      QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false" /usr/bin/time -v -o "$WORK/time.txt" "$KAVRO" "$@" &
  local pid=$!
  for _ in $(seq 1 1500); do
    if [ $# -gt 0 ]; then
      # The initial working copy is written to a temporary name and renamed when complete.
      ls "$WORK"/tmp/kavrotempdir/kavro6glimmerpane*/\$initial.bmp >/dev/null 2>&1 && break
    else
      # The window listens for later starts once it is built.
      [ -n "$(ls -A "$WORK/run")" ] && break
    fi
    sleep 0.02
  done
  end=$(date +%s.%N)
  sleep 0.5
  pkill -TERM -P "$pid" || true
  wait "$pid" || true
  rm -rf "$WORK/run"/* "$WORK/tmp"/*
  echo "$(echo "$end - $start" | bc) s, peak $(awk '/Maximum resident/ {print $6}' "$WORK/time.txt") kB"
}
empty="$(run)"
photo="$(run "$PHOTO")"
echo "start without a picture: $empty"
echo "start with the 24 MP photo: $photo"
# The picture's own bytes are 3 a pixel (24 bits); the rest is what the open road adds.
kb() { sed 's/.*peak \([0-9]*\) kB/\1/' <<<"$1"; }
echo "peak above the empty start: $(echo "scale=1; ($(kb "$photo") - $(kb "$empty")) * 1024 / (6000 * 4000)" | bc) bytes a pixel"
