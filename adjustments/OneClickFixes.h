#pragma once
// The one-click fixes: a correction by code that runs at once on a 24-bit target inside its local
// rectangle, some after one small value query. The main window's driver takes the undo step,
// sets the layer's alpha aside and confines the result to the selection.
#include <QtCore/QString>

#include <cstdint>
#include <functional>

#include "platform/vcl/Types.h"

class TBitmap;
class TKavro_Filter_QuickFix;

// The code of a fix, as the menus pass it.
using OneClickFixId = int32_t;

// Whether the library offers what the fix runs (the commands of the others stay disabled).
bool OneClickFixAvailable(OneClickFixId Fix);

struct TOneClickContext {
  TColor PaintColor = 0;  // the foreground colour
  // The status callback of Quick Fix (a non-empty text shows, an empty one closes).
  std::function<void(const QString& Text)> ShowStatus;
  // Draws the watermark of the watermark options window over the whole target (nothing when unset).
  std::function<void(TBitmap& Target)> Watermark;
  // The quick-fix wizard's parameter set, which fix 50 applies (nothing without one).
  TKavro_Filter_QuickFix* QuickFix = nullptr;
};

// Runs Fix on Target over Rect (Left, Top first pixel; Right, Bottom one past the last). False
// when a query was cancelled (nothing changed).
bool OneClickFix_Run(OneClickFixId Fix, TBitmap& Target, const TRect& Rect, const TOneClickContext& Context);

// S = min(7, max(1, (W + H) div 850)).
int32_t OneClickFix_Size(int32_t Width, int32_t Height);
