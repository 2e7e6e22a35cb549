#include "dialogs/FormLayers.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "document/base/Globals.h"


namespace {

// The bottom grip: two short lines on the background colour, vertical-split cursor.
class TResizeGrip : public QWidget {
 public:
  explicit TResizeGrip(TFormLayers* Owner) : QWidget(Owner), FOwner(Owner) {
    setObjectName(QStringLiteral("Panel_ResizeForm"));
    setFixedHeight(5);
    setCursor(Qt::SplitVCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Light));
    const int inset = int(std::nearbyint(w * 0.2)), d = int(std::nearbyint(h * 0.15));
    p.drawLine(inset, h / 2 - d, w - inset, h / 2 - d);
    p.drawLine(inset, h / 2 + d, w - inset, h / 2 + d);
  }
  void mousePressEvent(QMouseEvent* e) override { FOwner->GripMouseDown(e->globalPosition().toPoint()); }
  void mouseMoveEvent(QMouseEvent* e) override { FOwner->GripMouseMove(e->globalPosition().toPoint()); }
  void mouseReleaseEvent(QMouseEvent*) override { FOwner->GripMouseUp(); }

 private:
  TFormLayers* FOwner;
};

}  // namespace

TFormLayers::TFormLayers(QWidget* Parent) : TPaletteFrame(QStringLiteral("Layers"), Parent) {
  setObjectName(QStringLiteral("FormLayers"));
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  ContentLayout()->addWidget(PageControl1, 1);

  // Image layers: blend mode and opacity, the list, the commands, the size.
  auto* img = new QWidget;
  img->setObjectName(QStringLiteral("TabSheet_ImageLayers"));
  auto* il = new QVBoxLayout(img);
  il->setContentsMargins(2, 2, 2, 2);
  il->setSpacing(2);
  auto* blend = new QComboBox(img);
  blend->setObjectName(QStringLiteral("ComboBox_BlendMode"));
  SetControlTag(blend, 1001);
  il->addWidget(blend);
  auto* opacity = new TLSlider(img);
  opacity->setObjectName(QStringLiteral("Slider_Opacity"));
  opacity->setFixedHeight(18);
  il->addWidget(opacity);
  ListBox_LayersImg = new QListWidget(img);
  ListBox_LayersImg->setObjectName(QStringLiteral("ListBox_LayersImg"));
  ListBox_LayersImg->setIconSize(QSize(32, 32));
  il->addWidget(ListBox_LayersImg, 1);
  auto* cmds = new QHBoxLayout;
  cmds->setSpacing(1);
  const struct {
    const char* name;
    const char* icon;
  } imgButtons[] = {{"ToolButton_LayerUp", "layer_up"},         {"ToolButton_LayerDown", "layer_down"},
                    {"ToolButton_LayerTop", "layer_top"},       {"ToolButton_LayerBottom", "layer_bottom"},
                    {"ToolButton_LayerMerge", "layer_merge"},   {"ToolButton_LayerRename", "layer_rename"},
                    {"ToolButton_LayerAlpha", "layer_alpha"},   {"ToolButton_LayerDelete", "layer_delete"}};
  for (int i = 0; i < 8; ++i) cmds->addWidget(FButtons[i] = CommandButton(img, imgButtons[i].name, QLatin1String(imgButtons[i].icon)));
  cmds->addStretch(1);
  il->addLayout(cmds);
  auto* size = new QHBoxLayout;
  IntEdit_ImgLayer_Width = new QSpinBox(img);
  IntEdit_ImgLayer_Width->setObjectName(QStringLiteral("IntEdit_ImgLayer_Width"));
  IntEdit_ImgLayer_Height = new QSpinBox(img);
  IntEdit_ImgLayer_Height->setObjectName(QStringLiteral("IntEdit_ImgLayer_Height"));
  FloatEdit_ImageLayerPercentSize = new QDoubleSpinBox(img);
  FloatEdit_ImageLayerPercentSize->setObjectName(QStringLiteral("FloatEdit_ImageLayerPercentSize"));
  for (QSpinBox* e : {IntEdit_ImgLayer_Width, IntEdit_ImgLayer_Height}) {
    e->setRange(1, 30000);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
  }
  FloatEdit_ImageLayerPercentSize->setRange(1, 10000);
  FloatEdit_ImageLayerPercentSize->setValue(100);
  FloatEdit_ImageLayerPercentSize->setSuffix(QStringLiteral(" %"));
  FloatEdit_ImageLayerPercentSize->setButtonSymbols(QAbstractSpinBox::NoButtons);
  size->addWidget(IntEdit_ImgLayer_Width);
  size->addWidget(new QLabel(QStringLiteral("x"), img));
  size->addWidget(IntEdit_ImgLayer_Height);
  size->addWidget(FloatEdit_ImageLayerPercentSize);
  il->addLayout(size);
  Button_OkResize = new QPushButton(QStringLiteral("Apply"), img);
  Button_OkResize->setObjectName(QStringLiteral("Button_OkResize"));
  Button_OkResize->hide();
  Button_OkResize->setEnabled(false);
  il->addWidget(Button_OkResize);
  PageControl1->addTab(img, QStringLiteral("Image Layers"));

  // Text layers: the grid and its commands.
  auto* txt = new QWidget;
  txt->setObjectName(QStringLiteral("TabSheet_TextLayers"));
  auto* tl = new QVBoxLayout(txt);
  tl->setContentsMargins(2, 2, 2, 2);
  StringGrid_TextLayers = new QTableWidget(0, 2, txt);
  StringGrid_TextLayers->setObjectName(QStringLiteral("StringGrid_TextLayers"));
  StringGrid_TextLayers->setHorizontalHeaderLabels({QStringLiteral("Visible"), QStringLiteral("Text")});
  StringGrid_TextLayers->horizontalHeader()->setStretchLastSection(true);
  StringGrid_TextLayers->verticalHeader()->hide();
  tl->addWidget(StringGrid_TextLayers, 1);
  auto* tcmds = new QHBoxLayout;
  tcmds->setSpacing(1);
  const struct {
    const char* name;
    const char* icon;
  } txtButtons[] = {{"ToolButton_TextUp", "layer_up"},
                    {"ToolButton_TextDown", "layer_down"},
                    {"ToolButton_TextToImage", "text_to_image"},
                    {"ToolButton_TextDelete", "layer_delete"}};
  for (int i = 0; i < 4; ++i) tcmds->addWidget(FButtons[8 + i] = CommandButton(txt, txtButtons[i].name, QLatin1String(txtButtons[i].icon)));
  tcmds->addStretch(1);
  tl->addLayout(tcmds);
  PageControl1->addTab(txt, QStringLiteral("Text Layers"));

  Panel_ResizeForm = new TResizeGrip(this);
  layout()->addWidget(Panel_ResizeForm);

  resize(212, 380);
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  InitTitle();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen && screen->size().width() > 910) {
    FullHeight = int32_t(std::nearbyint(height() * 0.965));
    resize(width(), FullHeight);
  }
}

QToolButton* TFormLayers::CommandButton(QWidget* Parent, const char* Name, const QString& Icon) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(QLatin1String(Name));
  b->setIcon(QIcon(G_AppDataFolder + QStringLiteral("icons/") + Icon + QStringLiteral(".png")));
  b->setIconSize(QSize(16, 16));
  b->setAutoRaise(true);
  b->setFixedSize(22, 22);
  b->setEnabled(false);
  return b;
}

void TFormLayers::Bind(QToolButton* Button, QAction* Command) {
  if (!Button || !Command) return;
  Button->setToolTip(Command->text().remove(QLatin1Char('&')));
  Button->setEnabled(Command->isEnabled());
  connect(Button, &QToolButton::clicked, Command, &QAction::trigger);
  connect(Command, &QAction::changed, Button, [Button, Command] { Button->setEnabled(Command->isEnabled()); });
}

void TFormLayers::LinkCommands(QMenu* ImageLayerPopup_, QMenu* TextLayerPopup_, QAction* Delete1,
                               QAction* MergewithBackground1, QAction* Rename1, QAction* menuitem_AlphaChannel_NoOption,
                               QAction* UpOneLevel1, QAction* DownOneLevel1, QAction* BringtoFront1, QAction* SendtoBack1,
                               QAction* Delete2, QAction* ConverttoImageLayer1, QAction* UpOneLevel2,
                               QAction* DownOneLevel2) {
  ImageLayerPopup = ImageLayerPopup_;
  TextLayerPopup = TextLayerPopup_;
  QAction* commands[12] = {UpOneLevel1, DownOneLevel1, BringtoFront1, SendtoBack1,  MergewithBackground1, Rename1,
                           menuitem_AlphaChannel_NoOption, Delete1, UpOneLevel2, DownOneLevel2, ConverttoImageLayer1,
                           Delete2};
  for (int i = 0; i < 12; ++i) Bind(FButtons[i], commands[i]);
  ListBox_LayersImg->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListBox_LayersImg, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (ImageLayerPopup) ImageLayerPopup->popup(ListBox_LayersImg->mapToGlobal(p));
  });
  StringGrid_TextLayers->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid_TextLayers, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (TextLayerPopup) TextLayerPopup->popup(StringGrid_TextLayers->mapToGlobal(p));
  });
}

int32_t TFormLayers::RolledUpHeight() const { return Panel_Top->height() + Panel_ResizeForm->height(); }

void TFormLayers::RollUp() {
  FullHeight = height();
  TPaletteFrame::RollUp();
}

void TFormLayers::GripMouseDown(QPoint ScreenPos) {
  ResizingGrip = true;
  GripStartY = ScreenPos.y();
  GripStartHeight = height();
}

void TFormLayers::GripMouseMove(QPoint ScreenPos) {
  if (!ResizingGrip) return;
  const int32_t least = int32_t(std::nearbyint(Panel_Top->height() * 11.5));
  resize(width(), std::max(GripStartHeight + ScreenPos.y() - GripStartY, least));
}

void TFormLayers::GripMouseUp() { ResizingGrip = false; }
