/*
 * Builds the crop options dialog, with one tab page for each way of cropping. The size, percent
 * and unit controls are inherited from TFormBatch_Sizes and only placed here, while the margin
 * edits belong to this class. CropMode and Margins hold the answers, and the protected overrides
 * move them between the settings, these fields and the controls. LoadAndShow runs last in the
 * constructor, because those overrides need the finished widgets.
 */
#include "production/FormBatch_Crop.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "KG_Comps/FSpin.h"
#include "KG_Comps/ScreenAdjust.h"
#include "base/RecentLists.h"
#include "base/RegistrySettings.h"

namespace {
// Left, top, right, bottom is the order of both key lists, of Margins, of MarginEdit and of the
// constructor's arrays, so they must change together.
const char* const MarginKeys[4] = {"Margin_L", "Margin_T", "Margin_R", "Margin_B"};
const char* const MarginPixelKeys[4] = {"Margin_inpixels_L", "Margin_inpixels_T", "Margin_inpixels_R",
                                        "Margin_inpixels_B"};
}  // namespace

QString TFormBatch_Crop::Section() { return Path_Join(QStringLiteral("Batch"), QStringLiteral("TFormBatch_Crop")); }

TFormBatch_Crop::TFormBatch_Crop(QWidget* Parent) : TFormBatch_Sizes(Parent, QStringLiteral("TFormBatch_Crop"), 100) {
  setWindowTitle(QStringLiteral("Batch Crop Options"));
  auto* v = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));

  // The page order gives CropMode its meaning: 0 percent, 1 fixed size, 2 margins. The index is
  // stored, so moving a page changes what saved settings select.
  auto* percent = new QWidget(PageControl1);
  auto* pl = new QHBoxLayout(percent);
  pl->addWidget(new QLabel(QStringLiteral("Percent"), percent));
  pl->addWidget(FSpinEdit3);
  pl->addWidget(new QLabel(QStringLiteral("%"), percent));
  pl->addStretch(1);
  PageControl1->addTab(percent, QStringLiteral("Percent Size"));

  auto* fixed = new QWidget(PageControl1);
  auto* fl = new QVBoxLayout(fixed);
  auto* sizeGroup = new QGroupBox(QStringLiteral("Crop Size"), fixed);
  auto* sg = new QGridLayout(sizeGroup);
  sg->addWidget(CB_Format, 0, 0, 1, 4);
  sg->addWidget(new QLabel(QStringLiteral("Width"), sizeGroup), 1, 0);
  sg->addWidget(FSpinEdit1, 1, 1);
  sg->addWidget(SpeedButton1, 1, 2);
  sg->addWidget(new QLabel(QStringLiteral("Height"), sizeGroup), 2, 0);
  sg->addWidget(FSpinEdit2, 2, 1);
  fl->addWidget(sizeGroup);
  PageControl1->addTab(fixed, QStringLiteral("Fixed Size"));

  auto* margins = new QWidget(PageControl1);
  auto* ml = new QVBoxLayout(margins);
  auto* marginGroup = new QGroupBox(QStringLiteral("Crop Margins"), margins);
  auto* mg = new QGridLayout(marginGroup);
  const char* captions[4] = {"Left", "Top", "Right", "Bottom"};
  const char* names[4] = {"FSpinEdit4", "FSpinEdit5", "FSpinEdit6", "FSpinEdit7"};
  TFSpinEdit** edits[4] = {&FSpinEdit4, &FSpinEdit5, &FSpinEdit6, &FSpinEdit7};
  for (int32_t i = 0; i < 4; ++i) {
    *edits[i] = NewLengthEdit(marginGroup, names[i], 0);
    (*edits[i])->MinValue = 0;
    // Two pairs go in each row: i = 2 (Right) lands in row 1, columns 0 and 1, and i = 3 in row 1,
    // columns 2 and 3.
    mg->addWidget(new QLabel(QString::fromLatin1(captions[i]), marginGroup), i / 2, (i % 2) * 2);
    mg->addWidget(*edits[i], i / 2, (i % 2) * 2 + 1);
  }
  ml->addWidget(marginGroup);
  PageControl1->addTab(margins, QStringLiteral("Fixed Margins"));
  v->addWidget(PageControl1);

  PnUnitLength = new QWidget(this);
  PnUnitLength->setObjectName(QStringLiteral("PnUnitLength"));
  auto* ul = new QHBoxLayout(PnUnitLength);
  ul->addWidget(new QLabel(QStringLiteral("unit"), PnUnitLength));
  ul->addWidget(CB_UnitLength);
  ul->addWidget(SpinEdit_DPI);
  ul->addWidget(Label_dpi);
  ul->addStretch(1);
  v->addWidget(PnUnitLength);
  v->addWidget(BitBtn1, 0, Qt::AlignRight);

  // Connected late because adding the first page already emits currentChanged, and the handler
  // needs PnUnitLength.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  LoadAndShow();
}

// The index must be 0 to 3 and is not checked.
TFSpinEdit* TFormBatch_Crop::MarginEdit(int32_t i) const {
  TFSpinEdit* const edits[4] = {FSpinEdit4, FSpinEdit5, FSpinEdit6, FSpinEdit7};
  return edits[i];
}

void TFormBatch_Crop::PageControl1Change() {
  // While FUpdating is set, a page change leaves CropMode alone but still refreshes the unit row.
  if (!FUpdating) CropMode = PageControl1->currentIndex();
  EnableUnitControls();
}

void TFormBatch_Crop::EnableUnitControls() {
  // A percentage has no unit, so page 0 hides the whole row.
  PnUnitLength->setVisible(PageControl1->currentIndex() != 0);
  TFormBatch_Sizes::EnableUnitControls();
}

void TFormBatch_Crop::LoadExtra() {
  // The clamp keeps the value a valid page index: a stored 7 becomes 2.
  CropMode = std::clamp(RegReadInteger(FSection, QStringLiteral("Crop_mode"), CropMode), 0, 2);
  for (int32_t i = 0; i < 4; ++i) Margins[i] = RegReadFloat(FSection, QString::fromLatin1(MarginKeys[i]), Margins[i]);
}

void TFormBatch_Crop::ShowExtraValues() {
  PageControl1->setCurrentIndex(CropMode);
  for (int32_t i = 0; i < 4; ++i) {
    MarginEdit(i)->SetValue(Margins[i]);
    SetSpinSteps(MarginEdit(i));
  }
}

void TFormBatch_Crop::ConvertExtraLengths(int32_t From, int32_t To) {
  // Starts from what the edits show, not from Margins, so typed values not yet read are converted
  // too. The edits keep the old figures until ShowExtraValues runs.
  for (int32_t i = 0; i < 4; ++i) Margins[i] = ConvertUnits(MarginEdit(i)->Value(), From, To, Dpi);
}

void TFormBatch_Crop::ReadExtraControls() {
  CropMode = PageControl1->currentIndex();
  for (int32_t i = 0; i < 4; ++i) Margins[i] = MarginEdit(i)->Value();
}

void TFormBatch_Crop::SaveExtra() {
  // Writes the fields, not the controls, so ReadExtraControls has to run first to catch the latest
  // input.
  RegWriteInteger(FSection, QStringLiteral("Crop_mode"), CropMode);
  for (int32_t i = 0; i < 4; ++i) {
    RegWriteFloat(FSection, QString::fromLatin1(MarginKeys[i]), Margins[i]);
    // LoadExtra reads back only the lengths; the pixel values are written alongside them.
    RegWriteInteger(FSection, QString::fromLatin1(MarginPixelKeys[i]), PixelsOf(Margins[i]));
  }
}
