/*
 * Keeps the quick-fix values and runs them through the bitmap editor. They travel as a
 * QuickFixParams record: ToQuickFixParams packs the arrays, and FromQuickFixParams unpacks the
 * record for Suggest and AssignTo, so both must list the nine adjustments in the same order.
 */
#include "adjustments/Kavro_Editor_Filter_QuickFix_Types.h"

#include <QtWidgets/QApplication>

TKavro_Filter_QuickFix::TKavro_Filter_QuickFix(Tbitmapeditor* Editor) : TKavro_Filter(Editor) { Reset(); }

// Opens the levels to the full 0 to 255 and sets the nine values to 0. Gamma, contrast and
// saturation are the three that may go negative.
void TKavro_Filter_QuickFix::Reset() {
  LowLevels.fill(0);
  HighLevels.fill(255);
  Adjustments = {{{0, 0, 255}, {0, -100, 100}, {0, -100, 100}, {0, -100, 100}, {0, 0, 100}, {0, 0, 100},
                  {0, 0, 100}, {0, 0, 100}, {0, 0, 100}}};
}

void TKavro_Filter_QuickFix::AssignTo(TKavro_Filter& Dest) const {
  // A Dest of another filter type is left unchanged.
  if (auto* q = dynamic_cast<TKavro_Filter_QuickFix*>(&Dest)) q->FromQuickFixParams(ToQuickFixParams());
}

QuickFixParams TKavro_Filter_QuickFix::ToQuickFixParams() const {
  QuickFixParams p;
  for (size_t i = 0; i < 4; ++i) {
    p.MinBGR[i] = LowLevels[i];
    p.MaxBGR[i] = HighLevels[i];
  }
  p.MinGray = LowLevels[4];
  p.MaxGray = HighLevels[4];
  TbeQuickFixSetting* s[9] = {&p.Stretch, &p.Gamma, &p.Contrast, &p.Saturation, &p.ColorCast,
                              &p.FillLight, &p.BackLight, &p.Shadows, &p.Highlights};
  for (size_t i = 0; i < 9; ++i) *s[i] = Adjustments[i];
  return p;
}

void TKavro_Filter_QuickFix::FromQuickFixParams(const QuickFixParams& p) {
  for (size_t i = 0; i < 4; ++i) {
    LowLevels[i] = p.MinBGR[i];
    HighLevels[i] = p.MaxBGR[i];
  }
  LowLevels[4] = p.MinGray;
  HighLevels[4] = p.MaxGray;
  const TbeQuickFixSetting* s[9] = {&p.Stretch, &p.Gamma, &p.Contrast, &p.Saturation, &p.ColorCast,
                                    &p.FillLight, &p.BackLight, &p.Shadows, &p.Highlights};
  for (size_t i = 0; i < 9; ++i) Adjustments[i] = *s[i];
}

TbeProgressEvent TKavro_Filter_QuickFix::ProgressEvent() {
  // Without a handler the editor gets an empty event. The lambda holds a plain this, so the filter
  // must outlive the editor call.
  if (!OnProgress) return nullptr;
  return [this](Tbitmapeditor*, int32_t percent) { OnProgress(this, percent); };
}

TbeStatusTextEvent TKavro_Filter_QuickFix::StatusEvent() {
  if (!OnStatusText) return nullptr;
  return [this](Tbitmapeditor*, const QString& text) { OnStatusText(this, text); };
}

void TKavro_Filter_QuickFix::Apply(TBitmap* Bitmap, const TInclusiveRect& Rect, bool, bool SizeFactor) {
  // This record is local, so the filter's own values stay as they are; Suggest is the one that
  // reads its record back.
  QuickFixParams p = ToQuickFixParams();
  Editor().AutoQuickFix(Bitmap, Rect, bool(OnStatusText), true, SizeFactor, p, ProgressEvent(), StatusEvent());
}

void TKavro_Filter_QuickFix::AutoApply(TBitmap* Bitmap, const TInclusiveRect& Rect, bool, bool) {
  Editor().QuickFix(Bitmap, Rect, StatusEvent(), ProgressEvent(), bool(OnStatusText));
}

void TKavro_Filter_QuickFix::Suggest(TBitmap* Bitmap, const TInclusiveRect& Rect) {
  QuickFixParams p = ToQuickFixParams();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor restores the cursor on every way out, also when the editor throws.
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  Editor().AutoQuickFix(Bitmap, Rect, bool(OnStatusText), false, true, p, ProgressEvent(), StatusEvent());
  FromQuickFixParams(p);
}
