/*
 * Gives filters their shared base: Assign lets the source copy itself through AssignTo, while
 * AssignTo, Apply and AutoApply do nothing unless overridden.
 */
#include "adjustments/Kavro_Editor_Filter_Types.h"

#include "KG_Lib/BitmapEditor.h"

TKavro_Filter::TKavro_Filter(Tbitmapeditor* Editor) {
  if (!Editor) {
    // Without an editor the filter makes and owns one; an editor passed in must outlive the
    // filter.
    FOwnedEditor = std::make_unique<Tbitmapeditor>();
    Editor = FOwnedEditor.get();
  }
  FEditor = Editor;
}

TKavro_Filter::~TKavro_Filter() = default;

void TKavro_Filter::Assign(const TKavro_Filter& Source) { Source.AssignTo(*this); }

void TKavro_Filter::AssignTo(TKavro_Filter&) const {}

void TKavro_Filter::Changed() {
  if (OnChange) OnChange(this);
}

void TKavro_Filter::Apply(TBitmap*, const TInclusiveRect&, bool, bool) {}

void TKavro_Filter::AutoApply(TBitmap*, const TInclusiveRect&, bool, bool) {}
