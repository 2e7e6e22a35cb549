#pragma once
// Colour helpers of the component pack the gradients were written against: system colours,
// 16-bit hue / saturation / brightness, and a byte-wise colour mix.
#include <cstdint>

#include "platform/vcl/Types.h"

// System colours are negative TColor values (0x80000000 | index); they resolve to the colours of
// the application's palette (the desktop's, or the skin's while one is on), and to the classic
// desktop's before there is an application. Off the GUI thread they read what it last read.
// Other values keep their low three bytes.
TColor ColorToRGB(TColor color);

// Hue: one turn = 65536 (red 0, yellow 10922, green 21845, cyan 32768, blue 43690, magenta 54613).
// Saturation and brightness: 0..65536; a grey of value v has brightness v * 256.
struct TPegtopHSB {
  int32_t Hue = 0;
  int32_t Saturation = 0;
  int32_t Brightness = 0;
};

// The colour is passed through ColorToRGB first.
TPegtopHSB ColorToHSB(TColor color);
// The hue wraps around; saturation and brightness are limited to 0..65536.
TColor HSBToColor(int32_t hue, int32_t saturation, int32_t brightness);

// Each byte moves from A toward B by Weight/255 (Weight 0..255; truncated toward zero).
TColor MixColors(TColor a, TColor b, int32_t weight);
