#!/usr/bin/env bash
# Starts the editor on a 1280 x 800 virtual display with settings and folders of its own and a
# picture to open, photographs the screen once the main window stands and is painted (both
# polled), and checks that the editor was still running and that the photograph is not blank. The
# photograph stays in the build folder for a human look: smoke/kavro_main_window.png.
set -euo pipefail
KAVRO="$1"
OUT_DIR="$2"
mkdir -p "$OUT_DIR"
# KG_SMOKE_HOME: a fresh folder to run in, kept for the caller's checks; else a temporary one.
if [ -n "${KG_SMOKE_HOME:-}" ]; then
  WORK="$KG_SMOKE_HOME"
else
  WORK="$(mktemp -d)"
  trap 'rm -rf "$WORK"' EXIT
fi
mkdir -p "$WORK/home" "$WORK/run" "$WORK/tmp"
chmod 700 "$WORK/run"
SHOT="$OUT_DIR/kavro_main_window.png"
PHOTO="$WORK/photo.jpg"
convert -size 1600x1200 gradient:orange-navy -fill white -draw "circle 800,600 800,300" "$PHOTO"
rm -f "$SHOT"
env -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$WORK/home" \
    XDG_RUNTIME_DIR="$WORK/run" \
    TMPDIR="$WORK/tmp" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$0" "$2" & pid=$!
  # Poll (at most 60 s) until the main window is mapped, then until the screen shows it painted.
  shown=
  for i in $(seq 1 240); do
    kill -0 $pid 2>/dev/null || exit 3
    if xwininfo -root -tree 2>/dev/null | grep -q "Kavro Glimmerpane"; then shown=1; break; fi
    sleep 0.25
  done
  [ -n "$shown" ] || exit 5
  for i in $(seq 1 40); do
    import -window root "$1"
    s=$(convert "$1" -colorspace Gray -format "%[fx:standard_deviation]" info:)
    awk -v s="$s" "BEGIN { exit !(s > 0.02) }" && break
    sleep 0.25
  done
  # The picture opens after the window first paints.
  sleep 2
  import -window root "$1"
  kill -0 $pid 2>/dev/null || exit 4
  kill $pid; wait $pid || true' "$KAVRO" "$SHOT" "$PHOTO"
test -s "$SHOT"
# Ended by SIGTERM, the editor took its working folder with it.
if ls -d "$WORK"/tmp/kavrotempdir/kavro6glimmerpane* 2>/dev/null; then echo "instance folder left behind"; exit 5; fi
# A blank screen has no spread of colour.
spread=$(convert "$SHOT" -colorspace Gray -format "%[fx:standard_deviation]" info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }'
echo "screenshot: $SHOT (spread $spread)"
