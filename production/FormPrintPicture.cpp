/*
 * Places a picture on a scaled drawing of the printer's sheet and prints it there. FSource is the
 * untouched copy; BuildPrintPicture derives PrintBitmap from it, ComputePrintRect gives its size
 * in printer pixels, and BuildPreview draws it into the canvas that Image1 shows. X, Y, Scale and
 * Dpi hold the placement, with X and Y in printer pixels from the printable area's corner. Each
 * edit or drag goes through ApplyControl into those members, then UpdateDisplay writes them back
 * to view and editors. Both wait for LoadPicture, which sets FLoaded.
 */
#include "production/FormPrintPicture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QMouseEvent>
#include <QtGui/QPageLayout>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Lib/Mypix.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/Utils.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_ProjectLife.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Numeric.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

// Replaceable factory. The constructor accepts an empty function, and a null printer makes
// ReadPrinter fall back to substitute measures.
std::function<std::unique_ptr<QPrinter>()> TFormPrintPicture::CreatePrinter = [] {
  return std::make_unique<QPrinter>(QPrinter::HighResolution);
};
// Replaceable too. The dialog changes Printer in place, so callers must read the page measures
// again after true; false means nothing should be printed or applied.
std::function<bool(QPrinter&, QWidget*)> TFormPrintPicture::PrinterSetupDialog1 = [](QPrinter& Printer, QWidget* Parent) {
  QPrintDialog dialog(&Printer, Parent);
  return ShowModalForm(dialog) == mrOk;
};
// PrinterAvailable sleeps this long after each of five failed tries, so an absent printer costs
// about one second.
int32_t TFormPrintPicture::PrinterRetryDelayMs = 200;

namespace {

// Ties to even, as every rounding of the program, in printer pixels.
int32_t RoundI(double v) { return int32_t(Round(v)); }

// TColor keeps red in the lowest byte: 0x0080FF is red 255, green 128, blue 0. The top byte is
// ignored.
QColor ColorOf(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A plain child widget does not paint its palette's window colour by itself, so autofill must be
// switched on.
void SetPanelColor(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// nx x ny copies of Source side by side from (0, 0); both 24-bit.
void TileCopies(TBitmap& Picture, int32_t nx, int32_t ny) {
  // A separate copy is needed because SetSize changes Picture before its rows are read.
  TBitmap source;
  source.Assign(Picture);
  const int32_t w = source.Width(), h = source.Height();
  Picture.SetSize(w * nx, h * ny);
  for (int32_t ty = 0; ty < ny; ++ty)
    for (int32_t y = 0; y < h; ++y) {
      // Works row by row through ScanLine, so it needs no assumption about how rows are padded or
      // ordered in memory. The 3 bytes per pixel require a pf24bit bitmap, which BuildPrintPicture
      // sets up first.
      const uint8_t* src = source.ScanLine(y);
      uint8_t* dst = Picture.ScanLine(ty * h + y);
      for (int32_t tx = 0; tx < nx; ++tx) std::memcpy(dst + size_t(tx) * w * 3, src, size_t(w) * 3);
    }
}

}  // namespace

// ---- the sheet's view

TPrintPreviewView::TPrintPreviewView(QWidget* Parent) : QWidget(Parent) {
  // The view is a window onto a larger canvas: FOrigin is the canvas point at its top left corner,
  // and dragging changes FOrigin, not the canvas.
  setCursor(Qt::OpenHandCursor);
  setToolTip(QStringLiteral("Drag the Picture to place it on the Paper"));
}

// Keeps FOrigin even if the new canvas is smaller; UpdateDisplay follows with SetOrigin, which
// limits it again.
void TPrintPreviewView::SetCanvas(const QImage& Canvas) {
  FCanvas = Canvas;
  update();
}

// Keeps the view inside the canvas. The limit is never below 0, as std::clamp needs its lower
// bound not to exceed the upper. OnViewChange is not called here, so code can move the view
// without starting a handler.
void TPrintPreviewView::SetOrigin(QPoint Origin) {
  const QPoint limit(std::max(0, FCanvas.width() - width()), std::max(0, FCanvas.height() - height()));
  Origin.setX(std::clamp(Origin.x(), 0, limit.x()));
  Origin.setY(std::clamp(Origin.y(), 0, limit.y()));
  if (Origin == FOrigin) return;
  FOrigin = Origin;
  update();
}

void TPrintPreviewView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // Anything the canvas does not cover stays white from the fill above.
  if (!FCanvas.isNull()) p.drawImage(QPoint(0, 0), FCanvas, QRect(FOrigin, size()));
}

void TPrintPreviewView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  FDragging = true;
  FDragStart = Event->position().toPoint();
  // The drag is measured from the press, not from the last move, so being stopped at the canvas
  // edge leaves no drift when the pointer comes back.
  FOriginAtPress = FOrigin;
  setCursor(Qt::ClosedHandCursor);
}

// With the origin at (400, 300) on press, moving the pointer 10 right and 5 up gives (390, 305).
void TPrintPreviewView::mouseMoveEvent(QMouseEvent* Event) {
  if (!FDragging) return;
  const QPoint before = FOrigin;
  // The picture follows the pointer: the origin moves the other way.
  SetOrigin(FOriginAtPress - (Event->position().toPoint() - FDragStart));
  // Reports only a real change; a drag held at the limit stays silent.
  if (FOrigin != before && OnViewChange) OnViewChange();
}

void TPrintPreviewView::mouseReleaseEvent(QMouseEvent*) {
  FDragging = false;
  setCursor(Qt::OpenHandCursor);
}

// ---- the window

TFormPrintPicture::TFormPrintPicture(QWidget* Parent) : TEditDialog(Parent) {
  setObjectName(QStringLiteral("FormPrintPicture"));
  setWindowTitle(QStringLiteral("Print Picture"));
  // Deletion on close is handled by closeEvent instead.
  setAttribute(Qt::WA_DeleteOnClose, false);
  FPrinter = CreatePrinter ? CreatePrinter() : nullptr;
  BuildControls();
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  // The side panels take one of three shades of the scheme's colour.
  const int32_t shade = G_GlobalOptions ? G_GlobalOptions->GL_OPT_APPEARENCE_DISPLAYCOLOR : 0;
  QColor base = ColorOf(BackgroundColor);
  // Shade 1 keeps 65 percent of each channel and shade 2 keeps 35; other values leave the colour
  // as it is.
  if (shade == 1) base = QColor(base.red() * 65 / 100, base.green() * 65 / 100, base.blue() * 65 / 100);
  if (shade == 2) base = QColor(base.red() * 35 / 100, base.green() * 35 / 100, base.blue() * 35 / 100);
  SetPanelColor(Panel_Print_All, base);
  // The red channel alone decides: from 90 up the text is black, below that it is the inverted
  // background. A grey of 200 at shade 2 becomes 70, so its text is 185.
  const QColor text = base.red() >= 90 ? QColor(Qt::black) : QColor(255 - base.red(), 255 - base.green(), 255 - base.blue());
  QPalette p = StatusBar1->palette();
  p.setColor(QPalette::WindowText, text);
  StatusBar1->setPalette(p);
}

// Defined here, where QPrinter and TBitmap are complete types, as deleting through unique_ptr
// requires.
TFormPrintPicture::~TFormPrintPicture() = default;

// Initial values are set before the signals are connected, so building the window runs no handler.
void TFormPrintPicture::BuildControls() {
  auto* root = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  Button_Center = new QPushButton(QStringLiteral("Center"), this);
  Button_Center->setToolTip(QStringLiteral("Center the Picture in the Paper"));
  Button_Fit = new QPushButton(QStringLiteral("Fit"), this);
  Button_Fit->setToolTip(QStringLiteral("Fit the Picture in the Paper by automatically setting the Scale Factor"));
  Button_Settings = new QPushButton(QStringLiteral("Settings"), this);
  Button_Settings->setToolTip(QStringLiteral("Show Printer Settings (change Paper Size and Other..)"));
  tools->addStretch();
  for (QPushButton* b : {Button_Center, Button_Fit, Button_Settings}) tools->addWidget(b);
  tools->addStretch();
  root->addLayout(tools);

  auto* body = new QHBoxLayout;
  auto* side = new QVBoxLayout;
  auto* grid = new QGridLayout;
  FloatEdit_Scale = new QDoubleSpinBox(this);
  // These limits also bind FitToPage, which reads its scale back from this editor.
  FloatEdit_Scale->setRange(1, 1000);
  FloatEdit_Scale->setSingleStep(5);
  FloatEdit_Scale->setDecimals(1);
  IntEdit_DPI = new QSpinBox(this);
  // The lower limit of 50 agrees with the floor used in LoadPicture and ApplyControl; Dpi is a
  // divisor, so it must never reach 0.
  IntEdit_DPI->setRange(50, 3000);
  IntEdit_DPI->setSingleStep(5);
  IntEdit_X = new QDoubleSpinBox(this);
  IntEdit_Y = new QDoubleSpinBox(this);
  for (QDoubleSpinBox* e : {IntEdit_X, IntEdit_Y}) {
    e->setRange(-10000, 10000);
    e->setSingleStep(0.5);
  }
  ComboBox_Units = new QComboBox(this);
  // The order must match the units table in SetUnits, as the index is passed on directly.
  ComboBox_Units->addItems({QStringLiteral("Inch"), QStringLiteral("cm"), QStringLiteral("mm")});
  ComboBox_Units->setCurrentIndex(2);
  for (QWidget* w : std::initializer_list<QWidget*>{FloatEdit_Scale, IntEdit_DPI, IntEdit_X, IntEdit_Y, ComboBox_Units})
    w->setMinimumWidth(96);
  int row = 0;
  for (auto [label, w] : {std::pair<const char*, QWidget*>{"% Scale", FloatEdit_Scale}, {"Dpi", IntEdit_DPI},
                          {"Left", IntEdit_X}, {"Top", IntEdit_Y}, {"Units", ComboBox_Units}}) {
    grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
    grid->addWidget(w, row++, 1);
  }
  side->addLayout(grid);
  RadioGroup_Orientation = new QGroupBox(QStringLiteral("Orientation"), this);
  auto* radios = new QVBoxLayout(RadioGroup_Orientation);
  RadioButton_Portrait = new QRadioButton(QStringLiteral("Portrait"), RadioGroup_Orientation);
  RadioButton_Landscape = new QRadioButton(QStringLiteral("Landscape"), RadioGroup_Orientation);
  RadioButton_Portrait->setChecked(true);
  radios->addWidget(RadioButton_Portrait);
  radios->addWidget(RadioButton_Landscape);
  side->addWidget(RadioGroup_Orientation);
  CheckBox_CorrectGamma = new QCheckBox(QStringLiteral("Correct Gamma"), this);
  CheckBox_MultiplePictures = new QCheckBox(QStringLiteral("Multiple Copies"), this);
  side->addWidget(CheckBox_CorrectGamma);
  side->addWidget(CheckBox_MultiplePictures);
  side->addStretch();
  Button_Print = new QPushButton(QStringLiteral("Print"), this);
  Button_Exit = new QPushButton(QStringLiteral("Exit"), this);
  side->addWidget(Button_Print);
  side->addWidget(Button_Exit);
  body->addLayout(side);

  auto* previewColumn = new QVBoxLayout;
  Panel_Print_All = new QFrame(this);
  Panel_Print_All->setMinimumSize(360, 360);
  Panel_Print = new QFrame(Panel_Print_All);
  SetPanelColor(Panel_Print, Qt::white);
  Panel_Print->setFrameShape(QFrame::Box);
  const QColor margin(230, 230, 230);
  // The margin strips are children of the sheet, positioned by LayoutPreviewPanel and created
  // before Image1, so the view lies above them.
  for (QFrame** m : {&Panel_MarginLeft, &Panel_MarginRight, &Panel_MarginTop, &Panel_MarginBottom}) {
    *m = new QFrame(Panel_Print);
    SetPanelColor(*m, margin);
  }
  Image1 = new TPrintPreviewView(Panel_Print);
  Image1->OnViewChange = [this] { Image1ViewChange(); };
  previewColumn->addWidget(Panel_Print_All, 1);
  StatusBar1 = new QLabel(this);
  StatusBar1->setWordWrap(false);
  previewColumn->addWidget(StatusBar1);
  body->addLayout(previewColumn, 1);
  root->addLayout(body, 1);

  connect(Button_Center, &QPushButton::clicked, this, [this] { Button_CenterClick(); });
  connect(Button_Fit, &QPushButton::clicked, this, [this] { Button_FitClick(); });
  connect(Button_Settings, &QPushButton::clicked, this, [this] { Button_SettingsClick(); });
  connect(Button_Print, &QPushButton::clicked, this, [this] { Button_PrintClick(); });
  connect(Button_Exit, &QPushButton::clicked, this, [this] { Button_ExitClick(); });
  // The two buttons exclude each other, so watching Landscape alone gives one call per switch in
  // either direction.
  connect(RadioButton_Landscape, &QRadioButton::toggled, this, [this] { RadioGroup_OrientationClick(); });
  connect(CheckBox_MultiplePictures, &QCheckBox::toggled, this, [this] { CheckBox_MultiplePicturesClick(); });
  connect(CheckBox_CorrectGamma, &QCheckBox::toggled, this, [this] { CheckBox_CorrectGammaClick(); });
  connect(FloatEdit_Scale, &QDoubleSpinBox::valueChanged, this, [this] { FloatEdit_ScaleChange(); });
  connect(IntEdit_DPI, &QSpinBox::valueChanged, this, [this] { IntEdit_DPIChange(); });
  connect(IntEdit_X, &QDoubleSpinBox::valueChanged, this, [this] { IntEdit_XChange(); });
  connect(IntEdit_Y, &QDoubleSpinBox::valueChanged, this, [this] { IntEdit_YChange(); });
  // activated ignores changes made by code, unlike the valueChanged signals above, which
  // ShowControls has to block.
  connect(ComboBox_Units, &QComboBox::activated, this, [this] { ComboBox_UnitsClick(); });
  resize(860, 600);
}

// The window is shown and its events processed first, so the layout has given Panel_Print_All its
// real size before the sheet is scaled to it.
void TFormPrintPicture::ShowWithBitmap(const TBitmap& Bitmap) {
  show();
  QCoreApplication::processEvents();
  LoadPicture(Bitmap);
  UpdateDisplay(true);
  // PicturePreviewSize is current only after UpdateDisplay(true). A picture larger than the
  // printable area is fitted; a smaller one keeps its size and is centred.
  const QSize view = ViewSize();
  if (PicturePreviewSize.width() > view.width() || PicturePreviewSize.height() > view.height())
    FitToPage();
  else
    CenterPicture();
}

// Tries up to five times, since a printer may need a moment to report a page. The calling thread
// sleeps between tries, with pending events handled after each sleep; a null printer uses up the
// tries as well.
bool TFormPrintPicture::PrinterAvailable() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (FPrinter && FPrinter->isValid() && !FPrinter->pageLayout().fullRectPixels(FPrinter->resolution()).isEmpty())
      return true;
    QThread::msleep(PrinterRetryDelayMs);
    QCoreApplication::processEvents();
  }
  return false;
}

// Refreshes Metrics in printer pixels and lays the sheet out again, whether or not the printer
// answered. The result tells callers if the measures are real. At 600 dpi an A4 sheet of 210 x 297
// mm becomes 4961 x 7016.
bool TFormPrintPicture::ReadPrinter() {
  bool ok = false;
  if (FPrinter && FPrinter->isValid()) {
    const int res = FPrinter->resolution();
    const QPageLayout layout = FPrinter->pageLayout();
    // From millimetres: the pixel rectangles of the layout are rounded through points.
    auto pixels = [res](const QRectF& Mm) {
      return QRect(RoundI(Mm.left() / 25.4 * res), RoundI(Mm.top() / 25.4 * res), RoundI(Mm.width() / 25.4 * res),
                   RoundI(Mm.height() / 25.4 * res));
    };
    const QRect full = pixels(layout.fullRect(QPageLayout::Millimeter));
    const QRect paint = pixels(layout.paintRect(QPageLayout::Millimeter));
    if (res > 0 && !full.isEmpty()) {
      Metrics.Orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
      // The unprintable strip at the left and top; X and Y start after it, while the editors show
      // distances from the paper's edge.
      Metrics.OffsetLeft = paint.left() - full.left();
      Metrics.OffsetTop = paint.top() - full.top();
      Metrics.DpiX = Metrics.DpiY = res;
      Metrics.PhysWidth = full.width();
      Metrics.PhysHeight = full.height();
      Metrics.PageWidth = paint.width();
      Metrics.PageHeight = paint.height();
      ok = true;
    }
  }
  // Substitute measures keep the later divisions away from zero: a 1000 x 1000 sheet, with dpi and
  // page size filled in only if none were read before.
  if (!ok) {
    Metrics.PhysWidth = Metrics.PhysHeight = 1000;
    if (Metrics.DpiX <= 0) Metrics.DpiX = Metrics.DpiY = 600;
    if (Metrics.PageWidth <= 0) Metrics.PageWidth = Metrics.PageHeight = 1000;
  }
  Metrics.PrintableRight = Metrics.PhysWidth - Metrics.OffsetLeft;
  Metrics.PrintableBottom = Metrics.PhysHeight - Metrics.OffsetTop;
  LayoutPreviewPanel();
  return ok;
}

// Fits the sheet into the panel with its proportions kept. The longer side, as told by the
// orientation, gets the panel's shorter side less 8. In a 600 x 500 area a portrait A4 sheet is
// 492 high and 348 wide.
void TFormPrintPicture::LayoutPreviewPanel() {
  const QSize area = Panel_Print_All->size();
  const int32_t s = std::max(16, std::min(area.height(), area.width()) - 8);
  int32_t w, h;
  if (Metrics.Orientation == 1) {
    w = s;
    h = RoundI(double(s) * Metrics.PhysHeight / Metrics.PhysWidth);
  } else {
    h = s;
    w = RoundI(double(Metrics.PhysWidth) / Metrics.PhysHeight * s);
  }
  // A side of 0 would leave nothing to scale against.
  w = std::max(1, w);
  h = std::max(1, h);
  Panel_Print->setGeometry((area.width() - w) / 2, (area.height() - h) / 2, w, h);
  // Must follow setGeometry, because PrinterPerPreview divides by the sheet's new width.
  const double ppp = PrinterPerPreview();
  const int32_t left = std::max(0, RoundI(Metrics.OffsetLeft / ppp));
  const int32_t top = std::max(0, RoundI(Metrics.OffsetTop / ppp));
  const int32_t right = std::max(0, RoundI((Metrics.PhysWidth - Metrics.PrintableRight) / ppp));
  const int32_t bottom = std::max(0, RoundI((Metrics.PhysHeight - Metrics.PrintableBottom) / ppp));
  Panel_MarginLeft->setGeometry(0, 0, left, h);
  Panel_MarginRight->setGeometry(w - right, 0, right, h);
  Panel_MarginTop->setGeometry(0, 0, w, top);
  Panel_MarginBottom->setGeometry(0, h - bottom, w, bottom);
  // The view covers exactly what the margin strips leave free, so its corner is the printable
  // area's corner.
  Image1->setGeometry(left, top, std::max(1, w - left - right), std::max(1, h - top - bottom));
}

// Printer pixels per preview pixel. One factor serves both axes because the sheet keeps the
// paper's proportions.
double TFormPrintPicture::PrinterPerPreview() const {
  return double(Metrics.PhysWidth) / std::max(1, Panel_Print->width());
}

QSize TFormPrintPicture::ViewSize() const { return Image1->size(); }

// Takes its own copy of the picture, so later rebuilds do not depend on the caller's. Without a
// printer it reports the error and goes on with the substitute measures.
void TFormPrintPicture::LoadPicture(const TBitmap& Bitmap) {
  FSource = std::make_unique<TBitmap>();
  FSource->Assign(Bitmap);
  if (!PrinterAvailable())
    MessageDlg(QStringLiteral("Printer Access is denied. Please check Kavro Glimmerpane is not being limited by your "
                              "Firewall Software"),
               mtError, {mbOK}, 0);
  ReadPrinter();
  SetUnits(2);
  X = Y = 0;
  Scale = 1.0;
  // Starts at the project's resolution, or 120 without a project, but never below 50.
  Dpi = std::max<int32_t>(50, G_CurrentProject ? G_CurrentProject->ResolutionX : 120);
  BuildPrintPicture();
  // Set last: until then UpdateDisplay and ApplyControl return at once and cannot work on half-set
  // members.
  FLoaded = true;
}

// Starts from FSource on every call, so copies and gamma correction never pile up on an earlier
// result. A printer that does not answer is tolerated; only a missing source stops it.
void TFormPrintPicture::BuildPrintPicture() {
  if (!FSource || !ReadPrinter()) {
    if (!FSource) return;
  }
  PrintBitmap = std::make_unique<TBitmap>();
  PrintBitmap->Assign(*FSource);
  // TileCopies moves 3 bytes per pixel and relies on this format.
  PrintBitmap->SetPixelFormat(pf24bit);
  if (CheckBox_MultiplePictures->isChecked()) {
    const double ppp = PrinterPerPreview();
    // Size of one copy on the preview. A 400 pixel wide picture at 200 dpi is 1200 pixels on a 600
    // dpi printer; at 10 printer pixels per preview pixel that is 120, so a sheet 496 wide takes 4
    // across. At least one copy is kept in each direction.
    const double w = PrintBitmap->Width() * Scale * Metrics.DpiX / Dpi / ppp;
    const double h = PrintBitmap->Height() * Scale * Metrics.DpiY / Dpi / ppp;
    const int32_t nx = std::max<int32_t>(Trunc(Panel_Print->width() / std::max(w, 1e-9)), 1);
    const int32_t ny = std::max<int32_t>(Trunc(Panel_Print->height() / std::max(h, 1e-9)), 1);
    // Never more copies than the largest picture we make allows.
    const int64_t limit = 500'000'000;
    // Above the limit no tiling is done at all and the single picture stays. The product is built
    // in 64 bits, as it could overflow 32.
    if (int64_t(PrintBitmap->Width()) * nx * PrintBitmap->Height() * ny <= limit) TileCopies(*PrintBitmap, nx, ny);
  }
  // Comes after tiling, so it covers every copy.
  if (CheckBox_CorrectGamma->isChecked() && G_Pixlib)
    G_Pixlib->GammaRGB(*PrintBitmap, 0, 0, PrintBitmap->Width(), PrintBitmap->Height(), 1.8, 2.2, 2.2, 2.2);
  // Tiling has changed the bitmap's size, so the printed size must be worked out again.
  ComputePrintRect();
}

// Dpi says how many picture pixels make an inch at scale 1. 1200 pixels at 120 dpi are 10 inches,
// which is 6000 pixels on a 600 dpi printer.
void TFormPrintPicture::ComputePrintRect() {
  if (!PrintBitmap) return;
  PrintedWidth = RoundI(PrintBitmap->Width() * Scale * Metrics.DpiX / Dpi);
  PrintedHeight = RoundI(PrintBitmap->Height() * Scale * Metrics.DpiY / Dpi);
  PrintRect = QRect(X, Y, PrintedWidth, PrintedHeight);
}

// Index follows the units list and is clamped to it. Only the display changes: X and Y stay in
// printer pixels.
void TFormPrintPicture::SetUnits(int32_t Index) {
  static const struct {
    double PerInch;
    const char* Text;
    int32_t Decimals;
  } units[] = {{1.0, "Inches", 2}, {2.54, "cm", 2}, {25.4, "mm", 1}};
  UnitIndex = std::clamp(Index, 0, 2);
  UnitsPerInch = units[UnitIndex].PerInch;
  UnitText = QString::fromLatin1(units[UnitIndex].Text);
  UnitDecimals = units[UnitIndex].Decimals;
}

// Where the picture's corner lies on the sheet, in preview pixels. BuildPreview puts that corner
// at (panel width, panel height) in the canvas, hence the sum: with the view at x 10, a sheet 348
// wide and an origin of 300, the result is 58.
QPoint TFormPrintPicture::PictureOffsetOnPaper() const {
  const int32_t panelW = Panel_Print->width(), panelH = Panel_Print->height();
  return QPoint(Image1->x() + panelW - Image1->Origin().x(), Image1->y() + panelH - Image1->Origin().y());
}

// Brings view, status line and editors in line with the members. NewPreview is needed when the
// picture's size or content changed; for a move or a new unit the old canvas will do. FUpdating
// stops a nested call from starting over.
void TFormPrintPicture::UpdateDisplay(bool NewPreview) {
  if (!FLoaded || FUpdating) return;
  FUpdating = true;
  if (NewPreview) BuildPreview();
  ReadPrinter();
  auto length = [this](int32_t Pixels, int32_t DpiValue) -> double {
    switch (UnitIndex) {
      case 0: return Utils_PixelsToInches(Pixels, DpiValue);
      case 1: return Utils_PixelsToCm(Pixels, DpiValue);
      default: return Utils_PixelsToMm(Pixels, DpiValue);
    }
  };
  auto num = [](double v) { return QString::number(v, 'f', 1); };
  const double paperW = double(Metrics.PhysWidth) / Metrics.DpiX * UnitsPerInch;
  const double paperH = double(Metrics.PhysHeight) / Metrics.DpiY * UnitsPerInch;
  StatusBar1->setText(QStringLiteral("Picture Size: ") + num(length(PrintedWidth, Metrics.DpiX)) +
                      QStringLiteral(" x ") + num(length(PrintedHeight, Metrics.DpiY)) + QLatin1Char(' ') + UnitText +
                      QStringLiteral("  -->  ") + QStringLiteral(" Paper: ") + num(paperW) + QStringLiteral(" x ") +
                      num(paperH) + QLatin1Char(' ') + UnitText + QStringLiteral("     "));
  // The picture's place on the view follows X and Y.
  const double ppp = PrinterPerPreview();
  // The inverse of the Image1 branch in ApplyControl: from the printable area's corner to the
  // paper's edge, then down to preview pixels.
  const int32_t paperX = RoundI((X + RoundI(double(Metrics.OffsetLeft))) / ppp);
  const int32_t paperY = RoundI((Y + RoundI(double(Metrics.OffsetTop))) / ppp);
  // Solves PictureOffsetOnPaper for the origin. If SetOrigin has to limit it, only the view is
  // affected; X and Y keep their values.
  Image1->SetOrigin(QPoint(Image1->x() + Panel_Print->width() - paperX, Image1->y() + Panel_Print->height() - paperY));
  ShowControls();
  FUpdating = false;
}

void TFormPrintPicture::ShowControls() {
  // Without the blockers each setValue would come back through ApplyControl, and the rounded
  // display would replace the exact value. One step of 0.1 mm is already about 2.4 pixels at 600
  // dpi.
  const QSignalBlocker b1(FloatEdit_Scale), b2(IntEdit_DPI), b3(IntEdit_X), b4(IntEdit_Y), b5(ComboBox_Units);
  FloatEdit_Scale->setValue(Scale * 100);
  IntEdit_DPI->setValue(Dpi);
  ComboBox_Units->setCurrentIndex(UnitIndex);
  // Set before the values, since setValue rounds to the decimals in force.
  for (QDoubleSpinBox* e : {IntEdit_X, IntEdit_Y}) e->setDecimals(UnitDecimals);
  // Shown from the paper's edge: an offset of 100 and an X of 136 at 600 dpi read as 10.0 mm.
  IntEdit_X->setValue((RoundI(double(Metrics.OffsetLeft)) + X) * UnitsPerInch / Metrics.DpiX);
  IntEdit_Y->setValue((RoundI(double(Metrics.OffsetTop)) + Y) * UnitsPerInch / Metrics.DpiY);
}

// Takes over one control and leaves the other members alone. It does nothing before a picture is
// loaded or when the printer does not answer, as the conversions need real measures. It does not
// redraw; callers follow with UpdateDisplay.
void TFormPrintPicture::ApplyControl(QObject* Control) {
  if (!FLoaded || !ReadPrinter()) return;
  if (Control == IntEdit_DPI) {
    // The project's resolution changes only when the page is printed.
    Dpi = std::max(RoundI(double(IntEdit_DPI->value())), 50);
  } else if (Control == FloatEdit_Scale) {
    Scale = FloatEdit_Scale->value() / 100.0;
  } else if (Control == Image1) {
    const double ppp = PrinterPerPreview();
    const QPoint paper = PictureOffsetOnPaper();
    // Depends on the view's present origin, so it must run before UpdateDisplay sets that origin
    // from X and Y.
    X = RoundI(paper.x() * ppp - RoundI(double(Metrics.OffsetLeft)));
    Y = RoundI(paper.y() * ppp - RoundI(double(Metrics.OffsetTop)));
  } else if (Control == IntEdit_X) {
    // Undoes ShowControls: 10.0 mm at 600 dpi is 236 pixels, less an offset of 100 gives 136.
    X = RoundI(IntEdit_X->value() / UnitsPerInch * Metrics.DpiX - RoundI(double(Metrics.OffsetLeft)));
  } else if (Control == IntEdit_Y) {
    Y = RoundI(IntEdit_Y->value() / UnitsPerInch * Metrics.DpiY - RoundI(double(Metrics.OffsetTop)));
  } else if (Control == ComboBox_Units) {
    SetUnits(ComboBox_Units->currentIndex());
  }
  // Position, scale and dpi all enter PrintRect, so it is renewed after any of them.
  ComputePrintRect();
}

// Draws the scaled picture in the middle of a canvas with one full sheet of white on each side,
// which leaves room to drag it beyond the sheet's edges.
void TFormPrintPicture::BuildPreview() {
  if (!PrintBitmap) return;
  const double ppp = PrinterPerPreview();
  const int32_t pw = std::max(1, RoundI(PrintedWidth / ppp));
  const int32_t ph = std::max(1, RoundI(PrintedHeight / ppp));
  PicturePreviewSize = QSize(pw, ph);
  TBitmap preview;
  // Without the pixel library the preview stays empty and the painter scales PrintBitmap itself
  // below.
  if (G_Pixlib) {
    preview.Assign(*PrintBitmap);
    G_Pixlib->ResizeBilinear(preview, pw, ph);
  }
  const int32_t panelW = Panel_Print->width(), panelH = Panel_Print->height();
  QImage canvas(pw + 2 * panelW, ph + 2 * panelH, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  if (!preview.Empty())
    p.drawImage(QPoint(panelW, panelH), BitmapToQImage(preview));
  else
    p.drawImage(QRect(panelW, panelH, pw, ph), BitmapToQImage(*PrintBitmap));
  // Painting must end before the image is handed on, as QImage shares its data between copies.
  p.end();
  Image1->SetCanvas(canvas);
}

// The picture sits in the canvas's middle, so centring the view on the canvas centres it in the
// printable area. SetOrigin is silent, so the handler is called by hand to bring X and Y along.
void TFormPrintPicture::CenterPicture() {
  const QImage& canvas = Image1->Canvas();
  Image1->SetOrigin(QPoint((canvas.width() - Image1->width()) / 2, (canvas.height() - Image1->height()) / 2));
  Image1ViewChange();
}

// The side that is tighter relative to the view decides the scale. A picture 1100 pixels high at
// 100 dpi on a page of 6600 pixels at 600 dpi gives 6600 / 1100 / 600 * 100 = 1, so 100 percent.
void TFormPrintPicture::FitToPage() {
  if (!PrintBitmap || !FLoaded) return;
  ReadPrinter();
  const double pw = PrintBitmap->Width(), ph = PrintBitmap->Height();
  const QSize view = ViewSize();
  double scale;
  if (ph / std::max(1, view.height()) >= pw / std::max(1, view.width()))
    scale = Metrics.PageHeight / ph / Metrics.DpiY * Dpi;
  else
    scale = Metrics.PageWidth / pw / Metrics.DpiX * Dpi;
  {
    // Blocked so that the change is applied once, by the call below, and not also by the editor's
    // own handler.
    const QSignalBlocker block(FloatEdit_Scale);
    FloatEdit_Scale->setValue(scale * 100);
  }
  // The edit's range limits what the fit may choose.
  ApplyControl(FloatEdit_Scale);
  // The canvas must have its new size before CenterPicture measures it.
  UpdateDisplay(true);
  CenterPicture();
}

// The dialog may have changed paper or resolution, so the editors are applied again: their lengths
// hold while the printer pixels change. 10 mm is 236 pixels at 600 dpi but 472 at 1200. Returns
// false if the dialog is cancelled or printing fails.
bool TFormPrintPicture::PrintPicture() {
  if (!FPrinter || !PrinterSetupDialog1 || !PrinterSetupDialog1(*FPrinter, this)) return false;
  for (QObject* c : {static_cast<QObject*>(IntEdit_DPI), static_cast<QObject*>(FloatEdit_Scale),
                     static_cast<QObject*>(IntEdit_X), static_cast<QObject*>(IntEdit_Y)})
    ApplyControl(c);
  // The new page may hold another number of copies, so the bitmap is rebuilt before it is sent.
  BuildPrintPicture();
  if (!PrintBitmap) return false;
  PrintBitmap->SetPixelFormat(pf24bit);
  // Done before the job starts, so the project keeps the new resolution even if printing then
  // fails.
  if (G_CurrentProject) Project_SetResolution(*G_CurrentProject, Dpi, Dpi);
  // A printer that writes a file writes it through the file road: whole, never through a link.
  QString why;
  const bool printed = FileRoad_Print(
      *FPrinter,
      [this] {
        QPainter painter;
        if (!painter.begin(FPrinter.get())) return false;
        // The painter's origin is the printable area's, as X and Y are.
        PrintBitmapStretched(painter, PrintRect, *PrintBitmap);
        // end can fail as well, so its result counts towards success.
        return painter.end();
      },
      &why);
  if (!printed) {
    // The reason may be empty, in which case a general message is shown.
    MessageDlg(why.isEmpty() ? QStringLiteral("The picture could not be sent to the printer.") : why, mtError, {mbOK},
               0);
    return false;
  }
  return true;
}

void TFormPrintPicture::PrintBitmapStretched(QPainter& Painter, const QRect& Rect, const TBitmap& Bitmap) {
  // The painter scales the bitmap to Rect, so the bitmap keeps its own resolution until this
  // point.
  Painter.drawImage(Rect, BitmapToQImage(Bitmap));
}

// ---- handlers

void TFormPrintPicture::Button_CenterClick() { CenterPicture(); }
void TFormPrintPicture::Button_FitClick() { FitToPage(); }

void TFormPrintPicture::Button_SettingsClick() {
  if (!FPrinter || !PrinterSetupDialog1 || !PrinterSetupDialog1(*FPrinter, this)) return;
  const bool landscape = FPrinter->pageLayout().orientation() == QPageLayout::Landscape;
  {
    // Only Landscape's signal is connected, so blocking it is enough whichever button gets
    // checked.
    const QSignalBlocker block(RadioButton_Landscape);
    (landscape ? RadioButton_Landscape : RadioButton_Portrait)->setChecked(true);
  }
  // Called even if the orientation is unchanged, because the dialog may have chosen another paper
  // size.
  RadioGroup_OrientationClick();
}

// The order matters: new page measures and sheet, then the copies that fit on it, then the canvas,
// and centring last.
void TFormPrintPicture::RadioGroup_OrientationClick() {
  if (FPrinter)
    FPrinter->setPageOrientation(RadioButton_Landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
  ReadPrinter();
  BuildPrintPicture();
  UpdateDisplay(true);
  CenterPicture();
}

void TFormPrintPicture::CheckBox_MultiplePicturesClick() {
  BuildPrintPicture();
  UpdateDisplay(true);
  if (CheckBox_MultiplePictures->isChecked()) {
    // This origin puts the picture's corner at the view's corner, so the block of copies starts
    // where the printable area does.
    Image1->SetOrigin(QPoint(Panel_Print->width(), Panel_Print->height()));
    Image1ViewChange();
  } else {
    CenterPicture();
  }
}

// Gamma alters colours, not size, so the picture keeps its place.
void TFormPrintPicture::CheckBox_CorrectGammaClick() {
  BuildPrintPicture();
  UpdateDisplay(true);
}

// X and Y stay, so the picture grows or shrinks from its top left corner. The number of copies is
// not counted again until the next BuildPrintPicture.
void TFormPrintPicture::FloatEdit_ScaleChange() {
  ApplyControl(FloatEdit_Scale);
  UpdateDisplay(true);
}

void TFormPrintPicture::IntEdit_DPIChange() {
  ApplyControl(IntEdit_DPI);
  UpdateDisplay(true);
}

// A move needs no new canvas, only another origin.
void TFormPrintPicture::IntEdit_XChange() {
  ApplyControl(IntEdit_X);
  UpdateDisplay(false);
}

void TFormPrintPicture::IntEdit_YChange() {
  ApplyControl(IntEdit_Y);
  UpdateDisplay(false);
}

// Rewrites the same placement in the new unit; nothing moves on the paper.
void TFormPrintPicture::ComboBox_UnitsClick() {
  ApplyControl(ComboBox_Units);
  UpdateDisplay(false);
}

// Reached by dragging and by code that has just moved the view. The SetOrigin inside UpdateDisplay
// does not report back, so there is no loop.
void TFormPrintPicture::Image1ViewChange() {
  ApplyControl(Image1);
  UpdateDisplay(false);
}

// The window stays open after printing, whatever the result.
void TFormPrintPicture::Button_PrintClick() { PrintPicture(); }
void TFormPrintPicture::Button_ExitClick() { close(); }

// The sheet is laid out first because UpdateDisplay builds the canvas from the panel's size before
// it reads the printer again.
void TFormPrintPicture::resizeEvent(QResizeEvent* Event) {
  TEditDialog::resizeEvent(Event);
  if (!FLoaded) return;
  // A new panel size changes the preview scale; the picture keeps its place on the paper.
  LayoutPreviewPanel();
  UpdateDisplay(true);
}

// The window deletes itself once control is back in the event loop, so it must be created with new
// and not be used after closing.
void TFormPrintPicture::closeEvent(QCloseEvent* Event) {
  TEditDialog::closeEvent(Event);
  deleteLater();
}
