#pragma once
// The one-click fixes: a correction by code that runs at once on a 24-bit target inside its local
// rectangle, some after one small value query. The main window's driver takes the undo step,
// sets the layer's alpha aside and confines the result to the selection.
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <functional>

#include "platform/vcl/Types.h"

class TBitmap;
class TKavro_Filter_QuickFix;

// The code of a fix, as the menus pass it.
using OneClickFixId = int32_t;

// Whether the library offers what the fix runs (the commands of the others stay disabled).
bool OneClickFixAvailable(OneClickFixId Fix);

// The work calls the context's callbacks on the thread it runs on.
struct TOneClickContext {
  TColor PaintColor = 0;  // the foreground colour
  // The status callback of Quick Fix (a non-empty text shows, an empty one closes).
  std::function<void(const QString& Text)> ShowStatus;
  // Draws the watermark of the watermark options window over the whole target (nothing when unset).
  std::function<void(TBitmap& Target)> Watermark;
  // The quick-fix wizard's parameter set, which fix 50 applies (nothing without one).
  TKavro_Filter_QuickFix* QuickFix = nullptr;
};

// The values a fix asked for before its work.
struct TOneClickAnswers {
  std::array<double, 3> Values{};
};

// Asks the value queries of Fix, if it has any, for a Width x Height target over Rect (Left, Top
// first pixel; Right, Bottom one past the last). False when one was cancelled.
bool OneClickFix_Ask(OneClickFixId Fix, int32_t Width, int32_t Height, const TRect& Rect, TOneClickAnswers& Answers);
// The work of Fix on Target over Rect with its answers. It asks nothing and touches no widget, so
// it may run on another thread.
void OneClickFix_Work(OneClickFixId Fix, TBitmap& Target, const TRect& Rect, const TOneClickContext& Context,
                      const TOneClickAnswers& Answers);
// Asks, then works, on the calling thread. False when a query was cancelled (nothing changed).
bool OneClickFix_Run(OneClickFixId Fix, TBitmap& Target, const TRect& Rect, const TOneClickContext& Context);

// S = min(7, max(1, (W + H) div 850)).
int32_t OneClickFix_Size(int32_t Width, int32_t Height);
