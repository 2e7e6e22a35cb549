/*
 * Scales and rotates the selection mask from three sliders. Showing the window copies the mask
 * into FSavedMask; each slider release then runs Transform(false), which works on the live mask,
 * calls DialogApplied while the result is in place and restores the copy. OK runs the same steps
 * once more and leaves the result, while Cancel merely closes. Without a mask nothing is
 * transformed.
 */
#include "dialogs/FormSelectionTransform.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "platform/vcl/Bitmap.h"

namespace {

// Sets the range before the position, so the start value is set against its own limits.
TLSlider* MakeSlider(QWidget* Parent, int32_t Min, int32_t Max, int32_t Position) {
  auto* s = new TLSlider(Parent);
  s->SetMinValue(Min);
  s->SetMaxValue(Max);
  s->SetSliderPos(Position);
  s->setMinimumWidth(220);
  s->setFixedHeight(24);
  return s;
}

}  // namespace

TFormSelectionTransform::TFormSelectionTransform(QWidget* Parent)
    : TEditDialog(Parent), FSavedMask(std::make_unique<TBitmap>()) {
  setObjectName(QStringLiteral("TFormSelectionTransform"));
  setWindowTitle(QStringLiteral("Transform Selection"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose);
  // Sizes are percentages and the rotation is in degrees, so 100, 100 and 0 leave the selection
  // unchanged.
  Slider_Width = MakeSlider(this, 0, 300, 100);
  Slider_Height = MakeSlider(this, 0, 300, 100);
  Slider_Rotate = MakeSlider(this, -180, 180, 0);
  Label1 = new QLabel(QStringLiteral("100 %"), this);
  Label2 = new QLabel(QStringLiteral("100 %"), this);
  Label6 = new QLabel(QStringLiteral("0\u00B0"), this);
  for (QLabel* l : {Label1, Label2, Label6}) l->setMinimumWidth(48);
  CheckBox1 = new QCheckBox(QStringLiteral("Adapt to Frame"), this);
  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtn1->setDefault(true);

  auto* grid = new QGridLayout;
  const struct {
    const char* Caption;
    TLSlider* Slider;
    QLabel* Value;
  } rows[] = {{"  Width   ", Slider_Width, Label1}, {"  Height   ", Slider_Height, Label2},
              {"  Rotation   ", Slider_Rotate, Label6}};
  int row = 0;
  for (const auto& r : rows) {
    grid->addWidget(new QLabel(QLatin1String(r.Caption), this), row, 0);
    grid->addWidget(r.Slider, row, 1);
    grid->addWidget(r.Value, row, 2);
    ++row;
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CheckBox1);
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // Moving only relabels; the release previews.
  for (TLSlider* s : {Slider_Width, Slider_Height, Slider_Rotate}) {
    s->OnChanging = [this](QObject*, int32_t&, TSlider) { ShowValues(); };
    s->OnChange = [this](QObject*, int32_t&, TSlider) {
      ShowValues();
      Transform(false);
    };
  }
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  ScreenAdjust_AdaptForm(this, 800, 600, false, false);
}

TFormSelectionTransform::~TFormSelectionTransform() = default;

void TFormSelectionTransform::ShowValues() {
  Label1->setText(QString::number(Slider_Width->SliderPos()) + QStringLiteral(" %"));
  Label2->setText(QString::number(Slider_Height->SliderPos()) + QStringLiteral(" %"));
  Label6->setText(QString::number(Slider_Rotate->SliderPos()) + QStringLiteral(" \u00B0"));
}

void TFormSelectionTransform::showEvent(QShowEvent* Event) {
  TEditDialog::showEvent(Event);
  // Spontaneous show events come from the window system, for example after a minimise; they must
  // not replace the saved mask or call SelUndo_SaveMask again.
  if (Event->spontaneous() || !G_Mask || !G_Mask->MaskBitmap) return;
  FSavedMask->Assign(*G_Mask->MaskBitmap);
  SelUndo_SaveMask();
  Selection_UpdateWorkRect(false, true);
}

// Sliders at their neutral values skip their step. With 150, 100 and 30 a preview calls
// ResizeSelectionPercent(150, 100, -1) and then RotateSelection(-30); OK passes 5 in place of -1.
void TFormSelectionTransform::Transform(bool Final) {
  if (!G_Mask || !G_Mask->MaskBitmap) return;
  const TWaitCursor wait;
  bool changed = false;
  // Width and height first, then the rotation, as the preview shows them.
  if (Slider_Width->SliderPos() != 100 || Slider_Height->SliderPos() != 100) {
    G_Mask->ResizeSelectionPercent(Slider_Width->SliderPos(), Slider_Height->SliderPos(), Final ? 5 : -1);
    changed = true;
  }
  if (Slider_Rotate->SliderPos() != 0) {
    G_Mask->RotateSelection(-Slider_Rotate->SliderPos());
    changed = true;
  }
  if (Final) return;
  // Runs even when both steps were skipped, so sliders moved back to neutral let the view show the
  // untouched selection again.
  DialogApplied();
  if (changed && !FSavedMask->Empty()) G_Mask->SetMaskBitmap(FSavedMask.get(), false, true);
}

void TFormSelectionTransform::BitBtn1Click() {
  // Previews have put the saved mask back, so the final transform does not add to the last one.
  Transform(true);
  close();
}

// No restore is needed here, because a preview puts the mask back before it returns.
void TFormSelectionTransform::BitBtn2Click() { close(); }
