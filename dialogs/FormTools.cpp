#include "dialogs/FormTools.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "platform/vcl/Bitmap.h"

namespace {

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

}  // namespace

TFormTools::TFormTools(QWidget* Parent) : TPaletteFrame(QStringLiteral("Tools"), Parent) {
  setObjectName(QStringLiteral("FormTools"));
  PageControl_Tools = new QStackedWidget(this);
  PageControl_Tools->setObjectName(QStringLiteral("PageControl_Tools"));
  ContentLayout()->addWidget(PageControl_Tools, 1);

  // The work-area page, shown while no other tool has options.
  auto* wa = new QWidget;
  wa->setObjectName(QStringLiteral("TabSheet_WorkArea"));
  auto* box = new QGroupBox(QStringLiteral("Work Area"), wa);
  auto* grid = new QGridLayout(box);
  Label_WA_Size = NamedLabel(box, "Label_WA_Size", QStringLiteral("-"));
  Label_WA_Margins = NamedLabel(box, "Label_WA_Margins", QStringLiteral("Margins"));
  Label_Left = NamedLabel(box, "Label_Left", QStringLiteral("Left: -"));
  Label_Right = NamedLabel(box, "Label_Right", QStringLiteral("Right: -"));
  Label_Top = NamedLabel(box, "Label_Top", QStringLiteral("Top: -"));
  Label_Bottom = NamedLabel(box, "Label_Bottom", QStringLiteral("Bottom: -"));
  grid->addWidget(Label_WA_Size, 0, 0, 1, 2);
  grid->addWidget(Label_WA_Margins, 1, 0, 1, 2);
  grid->addWidget(Label_Left, 2, 0);
  grid->addWidget(Label_Right, 2, 1);
  grid->addWidget(Label_Top, 3, 0);
  grid->addWidget(Label_Bottom, 3, 1);
  auto* wl = new QVBoxLayout(wa);
  wl->setContentsMargins(2, 2, 2, 2);
  wl->addWidget(box);
  auto* history = new QGroupBox(QStringLiteral("History"), wa);
  auto* hl = new QVBoxLayout(history);
  Slider_TabHistory = new TLSlider(history);
  Slider_TabHistory->setObjectName(QStringLiteral("Slider_TabHistory"));
  Slider_TabHistory->setFixedHeight(20);
  hl->addWidget(Slider_TabHistory);
  wl->addWidget(history);
  auto* brush = new QGroupBox(QStringLiteral("Brush"), wa);
  auto* bl = new QHBoxLayout(brush);
  Image_Brush = NamedLabel(brush, "Image_Brush", QString());
  Image_Brush->setFixedSize(48, 48);
  Image_Brush->setAlignment(Qt::AlignCenter);
  UpDown_browseBrushes = new QSpinBox(brush);
  UpDown_browseBrushes->setObjectName(QStringLiteral("UpDown_browseBrushes"));
  UpDown_browseBrushes->setRange(-1, -1);
  UpDown_browseBrushes->setSpecialValueText(QStringLiteral("Generated"));
  connect(UpDown_browseBrushes, &QSpinBox::valueChanged, this, [this](int index) {
    if (OnBrushBrowse) OnBrushBrowse(index);
  });
  bl->addWidget(Image_Brush);
  bl->addWidget(UpDown_browseBrushes, 1);
  wl->addWidget(brush);
  wl->addStretch(1);
  PageControl_Tools->addWidget(wa);

  resize(212, 250);
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  InitTitle();
  LayOutContent();
  FullHeight = Panel_FormArea->height() + 1;
}

void TFormTools::ShowBrushPicture() {
  std::unique_ptr<TBitmap> mask = BrushPicture ? BrushPicture() : nullptr;
  if (!mask || mask->Empty()) {
    Image_Brush->clear();
    return;
  }
  const QImage picture = mask->WrapQImage().copy();
  Image_Brush->setPixmap(QPixmap::fromImage(picture).scaled(Image_Brush->size(), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation));
}
