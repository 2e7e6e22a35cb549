#pragma once
// System colours of the class library: values that stand for a colour of the desktop scheme and
// become a plain RGB value only when painted (ColorToRGB).
#include "platform/vcl/ColorUtils.h"
#include "platform/vcl/Types.h"

class QColor;

constexpr TColor clSystemColor = TColor(0xFF000000u);
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;

// The colour to paint with in Qt (system colours through ColorToRGB).
QColor TColorToQColor(TColor color);
TColor QColorToTColor(const QColor& color);
