#!/usr/bin/env bash
# Draws the small command pictures of the palettes and the About window (20 x 20 and 32 x 32
# PNG). Run it again after changing a drawing; the PNG files are kept beside it.
set -euo pipefail
cd "$(dirname "$0")"
INK='#283040'
BLUE='#2070c8'
RED='#c83228'
GREEN='#2e9648'
# Drawn four times larger (each primitive scaled by 4) and reduced, for smooth edges.
draw() {  # name, size, then ImageMagick draw arguments in 20 x 20 units
  local name="$1" size="$2"; shift 2
  convert -size 80x80 xc:none -stroke "$INK" -strokewidth 1.1 -fill none "$@" \
          -resize "${size}x${size}" -strip "PNG32:$name.png"
}
draw layer_up 20 -fill "$BLUE" -draw "scale 4,4 polygon 10,3 17,11 13,11 13,17 7,17 7,11 3,11"
draw layer_down 20 -fill "$BLUE" -draw "scale 4,4 polygon 10,17 17,9 13,9 13,3 7,3 7,9 3,9"
draw layer_top 20 -fill "$BLUE" -draw "scale 4,4 polygon 10,6 17,13 13,13 13,18 7,18 7,13 3,13" \
     -fill "$INK" -stroke none -draw "scale 4,4 rectangle 3,2 17,4"
draw layer_bottom 20 -fill "$BLUE" -draw "scale 4,4 polygon 10,14 17,7 13,7 13,2 7,2 7,7 3,7" \
     -fill "$INK" -stroke none -draw "scale 4,4 rectangle 3,16 17,18"
draw layer_merge 20 -fill white -draw "scale 4,4 rectangle 2,2 12,10" -fill "$BLUE" -draw "scale 4,4 rectangle 8,8 18,18" \
     -stroke white -strokewidth 1.6 -draw "scale 4,4 line 10,13 16,13" -draw "scale 4,4 line 13,10 13,16"
draw layer_rename 20 -fill white -draw "scale 4,4 rectangle 2,5 18,15" -stroke "$INK" -strokewidth 1.4 \
     -draw "scale 4,4 line 5,12 7,8" -draw "scale 4,4 line 7,8 9,12" -draw "scale 4,4 line 6,10.5 8,10.5" \
     -stroke "$BLUE" -draw "scale 4,4 line 12,7 12,13"
draw layer_alpha 20 -fill white -draw "scale 4,4 circle 10,10 10,2" -stroke none -fill "$INK" \
     -draw "scale 4,4 path 'M 10,2 A 8,8 0 0,1 10,18 Z'"
draw layer_delete 20 -stroke "$RED" -strokewidth 2.4 -draw "scale 4,4 line 4,4 16,16" -draw "scale 4,4 line 16,4 4,16"
draw text_to_image 20 -fill white -draw "scale 4,4 rectangle 9,4 18,16" -fill "$GREEN" -stroke none \
     -draw "scale 4,4 polygon 10,15 13,10 15,13 16,11 18,15" -stroke "$INK" -strokewidth 1.4 \
     -draw "scale 4,4 line 2,10 8,10" -draw "scale 4,4 line 6,7 8,10" -draw "scale 4,4 line 6,13 8,10"
draw home 20 -fill white -draw "scale 4,4 polygon 3,10 10,3 17,10 15,10 15,17 5,17 5,10" \
     -fill "$BLUE" -stroke none -draw "scale 4,4 rectangle 8.5,12 11.5,17"
