#!/usr/bin/env bash
# Draws the task wizard's example pictures (240 x 160 JPEG): a before/after pair per task. Run it
# again after changing a drawing; the JPEG files are kept beside it.
set -euo pipefail
cd "$(dirname "$0")"
# A landscape of sky, hills and a sun, the "before" half on the left.
scene() {  # output, extra ImageMagick arguments for the right half
  local name="$1"; shift
  convert -size 120x160 gradient:'#8cb4dc'-'#f0e6c8' \
          -fill '#4a7a3a' -draw "ellipse 30,160 90,60 180,360" \
          -fill '#6a9a4a' -draw "ellipse 100,165 70,50 180,360" \
          -fill '#f0c040' -draw "circle 85,40 85,54" \
          \( +clone "$@" \) +append \
          -stroke white -strokewidth 2 -draw "line 120,0 120,160" -quality 88 "$name"
}
scene wiz_recolor.jpg -modulate 100,100,160
scene wiz_quickfix.jpg -auto-level -modulate 105,130
scene wiz_sharpness.jpg -unsharp 0x2+2+0
# Before: a dull picture; after: the same picture with the fix.
convert -size 120x160 xc:'#d8c0a8' -fill white -draw "ellipse 60,80 40,22 0,360" \
        -fill '#c02020' -draw "circle 60,80 60,96" -fill black -draw "circle 60,80 60,88" \
        \( +clone -fill '#402818' -draw "circle 60,80 60,96" -fill black -draw "circle 60,80 60,88" \) +append \
        -stroke white -strokewidth 2 -draw "line 120,0 120,160" -quality 88 wiz_redeye.jpg
convert -size 120x160 xc:'#c8d8e8' -fill '#e04040' -draw "circle 40,60 40,84" \
        \( +clone -fill '#e04040' -draw "circle 85,115 85,139" \) +append \
        -stroke white -strokewidth 2 -draw "line 120,0 120,160" -quality 88 wiz_clone.jpg
