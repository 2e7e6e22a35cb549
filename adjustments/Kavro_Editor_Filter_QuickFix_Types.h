#pragma once
// The quick fix's parameter set: histogram levels and nine adjustments, each with its range.
#include <array>

#include "KG_Lib/BitmapEditor.h"
#include "adjustments/Kavro_Editor_Filter_Types.h"

// The record exchanged with the bitmap editor's quick-fix operations: the five low levels (blue,
// green, red, fourth, luminance), the five high levels, then the nine (value, minimum, maximum)
// triples.
using QuickFixParams = TbeQuickFixValues;

class TKavro_Filter_QuickFix : public TKavro_Filter {
 public:
  explicit TKavro_Filter_QuickFix(Tbitmapeditor* Editor = nullptr);

  void Reset() override;
  // The set's values on Bitmap inside Rect; SizeFactor scales the histogram clip by the picture's
  // size (the main window sets it, a small preview does not).
  void Apply(TBitmap* Bitmap, const TInclusiveRect& Rect, bool Flag, bool SizeFactor) override;
  // The editor's own automatic quick fix.
  void AutoApply(TBitmap* Bitmap, const TInclusiveRect& Rect, bool Flag, bool SizeFactor) override;
  // Measures Bitmap, processes it with the values the editor chooses and keeps those values.
  void Suggest(TBitmap* Bitmap, const TInclusiveRect& Rect);

  QuickFixParams ToQuickFixParams() const;
  void FromQuickFixParams(const QuickFixParams& Params);

  std::array<Byte, 5> LowLevels{};
  std::array<Byte, 5> HighLevels{};
  // Auto stretch, gamma, contrast, saturation, colour cast, fill light, back light, shadows level,
  // highlights level.
  std::array<TbeQuickFixSetting, 9> Adjustments{};

 protected:
  void AssignTo(TKavro_Filter& Dest) const override;

 private:
  TbeProgressEvent ProgressEvent();
  TbeStatusTextEvent StatusEvent();
};
