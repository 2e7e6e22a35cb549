#pragma once
// Drawing helpers the controls share.
#include "platform/vcl/Types.h"

class TCanvas;

// The class library's three-dimensional frame: Width one-pixel rings, each with its top and left
// edges in TopColor and its bottom and right edges in BottomColor; Rect shrinks by Width.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int32_t width);
