/*
 * Builds a dialog whose linked number fields describe a new picture size, then resamples the
 * background or changes its canvas when confirmed. The field handlers derive their values from the
 * size read at creation and write to each other with signals blocked, so one edit never sets off
 * another handler. Size edits touch only the controls until BitBtn1Click, while a resolution edit
 * reaches the project at once and is undone by BitBtn2Click. Both buttons end in close(), whose
 * event stores the chosen options for the next time.
 */
#include "adjustments/FormResizeRescale.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "base/Utils.h"
#include "dialogs/FrameButtons.h"
#include "dialogs/InputQueries.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_ProjectLife.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Output.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"

namespace {

const QString Section = QStringLiteral("TFormResizeRescale");

// The values are the row indices of Combo_Resample in the order its items are added, and also
// index the Filters table in BitBtn1Click. SaveSettings stores the plain index, so a new row in
// the middle would change the meaning of stored settings; all three lists must stay in step.
enum Row { rowNone, rowLinear, rowBilinear, rowBicubic, rowLanczos, rowQuality, rowMitchell, rowBell, rowBSpline };

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t RoundInt(double v) { return int32_t(std::lround(v)); }

QSpinBox* Spin(QWidget* Parent, int Min, int Max) {
  auto* s = new QSpinBox(Parent);
  s->setRange(Min, Max);
  return s;
}

// Looked up afresh on each call and null while there is no output, so callers test it before use.
TBitmap* Background() { return G_Output ? G_Output->Background.get() : nullptr; }

}  // namespace

TFormResizeRescale::TFormResizeRescale(QWidget* Parent) : TEditDialog(Parent) {
  setObjectName(QStringLiteral("FormResizeRescale"));
  setWindowTitle(QStringLiteral("Resize.."));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* root = new QVBoxLayout(this);

  PageControl1 = new QTabWidget(this);
  Tab_Resample = new QWidget;
  Tab_Resize = new QWidget;
  PageControl1->addTab(Tab_Resample, QStringLiteral("Rescale Project"));
  PageControl1->addTab(Tab_Resize, QStringLiteral("Change Canvas size"));
  auto* resample = new QVBoxLayout(Tab_Resample);
  Combo_Resample = new QComboBox(Tab_Resample);
  Combo_Resample->addItems({"None", "Linear", "Bilinear", "Bicubic", "Lanczos", "KG Quality Enlargement", "Mitchell",
                            "Bell", "Bspline "});
  CheckBox_SuggestResample = new QCheckBox(QStringLiteral("Suggest Best Method"), Tab_Resample);
  CheckBox_SuggestResample->setChecked(true);
  resample->addWidget(Combo_Resample);
  resample->addWidget(CheckBox_SuggestResample);
  resample->addStretch();
  auto* resize = new QHBoxLayout(Tab_Resize);
  Framebuttons1 = new TFrameButtons(Tab_Resize);
  Framebuttons1->setToolTip(QStringLiteral("Choose in which direction the canvas will be resized"));
  Framebuttons1->setFixedSize(Framebuttons1->sizeHint());
  resize->addStretch();
  resize->addWidget(Framebuttons1, 0, Qt::AlignVCenter);
  resize->addStretch();
  root->addWidget(PageControl1);

  PageControl2 = new QTabWidget(this);
  PageControl2->setDocumentMode(true);
  auto* screen = new QWidget;
  auto* print = new QWidget;
  screen->setObjectName(QStringLiteral("TabSheet_screen"));
  print->setObjectName(QStringLiteral("TabPrint"));
  PageControl2->addTab(screen, QStringLiteral("Screen"));
  PageControl2->addTab(print, QStringLiteral("Printed"));
  auto* sg = new QGridLayout(screen);
  UpDown1 = Spin(screen, 1, 9000);
  UpDown2 = Spin(screen, 1, 9000);
  UpDown3 = Spin(screen, 1, 10000);
  UpDown3->setValue(100);
  Label_Percent = new QLabel(QStringLiteral("%"), screen);
  CheckBox1 = new QCheckBox(QStringLiteral("Keep aspect ratio"), screen);
  CheckBox1->setChecked(true);
  sg->addWidget(new QLabel(QStringLiteral("Width (px)"), screen), 0, 0);
  sg->addWidget(UpDown1, 0, 1);
  sg->addWidget(new QLabel(QStringLiteral("Height (px)"), screen), 1, 0);
  sg->addWidget(UpDown2, 1, 1);
  sg->addWidget(UpDown3, 2, 1);
  sg->addWidget(Label_Percent, 2, 2);
  sg->addWidget(CheckBox1, 3, 0, 1, 3);
  auto* pg = new QGridLayout(print);
  UpDown4 = Spin(print, 10, 1000);
  UpDown4->setValue(90);
  Lab_RealSizemm = new QLabel(QStringLiteral("0 mm x 0 mm"), print);
  Lab_RealSizemm->setToolTip(QStringLiteral("Printed Size"));
  CB_Unit = new QComboBox(print);
  CB_Unit->addItems({"mm", "cm", "inches"});
  CB_Unit->setToolTip(QStringLiteral("Choose Unit Length"));
  button_editPrintsize = new QPushButton(QStringLiteral("Set Size.."), print);
  button_editPrintsize->setToolTip(QStringLiteral("Press to edit printed size directly"));
  pg->addWidget(new QLabel(QStringLiteral(" Resolution (ppi):"), print), 0, 0);
  pg->addWidget(UpDown4, 0, 1);
  pg->addWidget(Lab_RealSizemm, 1, 0);
  pg->addWidget(CB_Unit, 1, 1);
  pg->addWidget(button_editPrintsize, 2, 0, 1, 2);
  root->addWidget(PageControl2);

  auto* buttons = new QHBoxLayout;
  BitBtn1 = new QPushButton(QStringLiteral("Apply"), this);
  BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  root->addLayout(buttons);

  ScreenAdjust_AdaptForm(this, 800, 600, true, true);

  // Creation: the picture's size and the project's resolution as they are now.
  if (TBitmap* b = Background(); b && !b->Empty()) {
    FWidth = b->Width();
    FHeight = b->Height();
  }
  // X and Y are kept apart because the single resolution field can only write one value to both;
  // Cancel needs the original pair.
  if (G_CurrentProject) {
    FResolutionX = G_CurrentProject->ResolutionX;
    FResolutionY = G_CurrentProject->ResolutionY;
  }
  {
    const QSignalBlocker b1(UpDown1), b2(UpDown2), b3(UpDown3), b4(UpDown4);
    UpDown1->setValue(FWidth);
    UpDown2->setValue(FHeight);
    UpDown3->setValue(100);
    UpDown4->setValue(FResolutionX);
  }
  Combo_Resample->setCurrentIndex(rowBilinear);
  CheckBox_SuggestResample->setChecked(RegReadBool(Section, QStringLiteral("SuggestResample"), true));
  // A stored index outside the list is clamped to a valid row, so a damaged or outdated setting
  // still selects something.
  Combo_Resample->setCurrentIndex(
      std::clamp(RegReadInteger(Section, QStringLiteral("ResampleFilter"), rowBilinear), 0, int32_t(rowBSpline)));
  CB_Unit->setCurrentIndex(std::clamp(RegReadInteger(Section, QStringLiteral("Units"), 1), 0, 2));
  Framebuttons1->SetPosition(Byte(std::clamp(
      RegReadInteger(Section, QStringLiteral("ResizeCropDirection"), Framebuttons1->Position), 0, 8)));
  // Called by hand because no handler is connected yet.
  ShowPrintedSize();

  // The handlers are connected only after the values are loaded. Otherwise filling the resolution
  // field could write to the project: a project with 300 by 150 would become 300 by 300 just by
  // opening the dialog.
  connect(UpDown1, &QSpinBox::valueChanged, this, [this] { Edit1Change(); });
  connect(UpDown2, &QSpinBox::valueChanged, this, [this] { Edit2Change(); });
  connect(UpDown3, &QSpinBox::valueChanged, this, [this] { Edit3Change(); });
  connect(UpDown4, &QSpinBox::valueChanged, this, [this] { Edit4Change(); });
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
  connect(CheckBox_SuggestResample, &QCheckBox::toggled, this, [this] { CheckBox_SuggestResampleClick(); });
  connect(CB_Unit, &QComboBox::currentIndexChanged, this, [this] { CB_UnitChange(); });
  connect(button_editPrintsize, &QPushButton::clicked, this, [this] { button_editPrintsizeClick(); });
  // A refused resize (too little memory) says why here, as a refused command does: an exception
  // unwinding through Qt's delivery of the click would skip the clean-up of Qt's own frames.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    try {
      BitBtn1Click();
    } catch (const std::exception& e) {
      Globals_LogException(this, e);
    }
  });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

// A position set from code: no change handler follows.
static void SetUpDownQuietly(QSpinBox* UpDown, int32_t Position) {
  const QSignalBlocker b(UpDown);
  UpDown->setValue(Position);
}

// The new height comes from the size at creation, not from the previous field value, so rounding
// errors don't add up over many edits. From 800 x 600, a width of 400 gives a height of 300 and 50
// percent.
void TFormResizeRescale::Edit1Change() {
  const int32_t w = UpDown1->value();
  if (CheckBox1->isChecked()) SetUpDownQuietly(UpDown2, std::max(1, RoundInt(double(FHeight) * w / FWidth)));
  ShowPrintedSize();
  SetUpDownQuietly(UpDown3, std::max(1, RoundInt(double(w) / FWidth * 100)));
  SuggestMethod();
}

// The width matching the height is worked out even when the ratio isn't kept, because the
// percentage is taken from it. From 800 x 600, a height of 300 gives w = 400 and so 50 percent,
// whether or not the width field follows.
void TFormResizeRescale::Edit2Change() {
  const int32_t h = UpDown2->value();
  const int32_t w = std::max(1, RoundInt(double(FWidth) * h / FHeight));
  if (CheckBox1->isChecked()) SetUpDownQuietly(UpDown1, w);
  ShowPrintedSize();
  SetUpDownQuietly(UpDown3, std::max(1, RoundInt(double(w) / FWidth * 100)));
  SuggestMethod();
}

// Sets both sides whatever CheckBox1 says; CheckBox1Click hides this field while the ratio is
// free, so it is edited only when both sides scale together.
void TFormResizeRescale::Edit3Change() {
  const int32_t percent = UpDown3->value();
  if (percent == 0) return;
  // Tiny percentages of small pictures still leave one pixel.
  SetUpDownQuietly(UpDown1, std::max(1, RoundInt(FWidth * percent / 100.0)));
  SetUpDownQuietly(UpDown2, std::max(1, RoundInt(FHeight * percent / 100.0)));
  ShowPrintedSize();
  SuggestMethod();
}

// Takes effect in the project immediately, before Apply. This has to precede ShowPrintedSize,
// which reads the resolution back from the project rather than from the field.
void TFormResizeRescale::Edit4Change() {
  if (!G_CurrentProject) return;
  Project_SetResolution(*G_CurrentProject, UpDown4->value(), UpDown4->value());
  ShowPrintedSize();
}

// Switching the ratio on leaves the present width and height alone; they are brought into
// proportion by the next edit of a side or of the percentage.
void TFormResizeRescale::CheckBox1Click() {
  const bool keep = CheckBox1->isChecked();
  UpDown3->setVisible(keep);
  Label_Percent->setVisible(keep);
  SuggestMethod();
}

void TFormResizeRescale::CB_UnitChange() { ShowPrintedSize(); }

void TFormResizeRescale::CheckBox_SuggestResampleClick() { SuggestMethod(); }

// Runs after each size edit and replaces a row picked by hand while the box is checked. If no side
// grows and at least one is unchanged, neither branch applies and the current row stays.
void TFormResizeRescale::SuggestMethod() {
  if (!CheckBox_SuggestResample->isChecked()) return;
  const int32_t W = UpDown1->value(), H = UpDown2->value(), w = FWidth, h = FHeight;
  // One growing side is enough to count as enlargement, and one side within 1.6 times is enough
  // for Lanczos. From 1000 x 1000, 1500 x 1500 picks Lanczos and 2000 x 2000 the quality row. When
  // both sides shrink, 300 x 300 gives 1000 / 301 = 3.3, above 2.5, so Lanczos; 500 x 500 gives
  // about 2.0, so Bicubic.
  if (W > w || H > h)
    Combo_Resample->setCurrentIndex(w * 1.6 >= W || h * 1.6 >= H ? rowLanczos : rowQuality);
  else if (W < w && H < h)
    Combo_Resample->setCurrentIndex(double(w) / (W + 1) > 2.5 || double(h) / (H + 1) > 2.5 ? rowLanczos : rowBicubic);
}

void TFormResizeRescale::ShowPrintedSize() {
  const int32_t W = UpDown1->value(), H = UpDown2->value();
  // The project's own values win because X and Y may differ, which the one field can't show; the
  // field only stands in when there is no project.
  const int32_t rx = G_CurrentProject ? G_CurrentProject->ResolutionX : UpDown4->value();
  const int32_t ry = G_CurrentProject ? G_CurrentProject->ResolutionY : UpDown4->value();
  QString text;
  switch (CB_Unit->currentIndex()) {
    case 1:
      text = QString::number(Utils_PixelsToCm(W, rx), 'f', 2) + " x " + QString::number(Utils_PixelsToCm(H, ry), 'f', 2) +
             " cm";
      break;
    case 2:
      text = QString::number(Utils_PixelsToInches(W, rx), 'f', 2) + " x " +
             QString::number(Utils_PixelsToInches(H, ry), 'f', 2) + " \"";
      break;
    default:
      text = QString::number(Utils_PixelsToMm(W, rx), 'f', 1) + " x " + QString::number(Utils_PixelsToMm(H, ry), 'f', 1) +
             " mm";
      break;
  }
  Lab_RealSizemm->setText(text);
}

void TFormResizeRescale::button_editPrintsizeClick() {
  const int32_t unit = CB_Unit->currentIndex();
  const int32_t rx = G_CurrentProject ? G_CurrentProject->ResolutionX : UpDown4->value();
  const int32_t ry = G_CurrentProject ? G_CurrentProject->ResolutionY : UpDown4->value();
  // Rounded to two decimals for the query, so a length of 3.3333 is offered as 3.33.
  auto toUnit = [unit](int32_t px, int32_t dpi) {
    const double v = unit == 1 ? Utils_PixelsToCm(px, dpi) : unit == 2 ? Utils_PixelsToInches(px, dpi)
                                                                      : Utils_PixelsToMm(px, dpi);
    return std::round(v * 100) / 100;
  };
  auto toPixels = [unit](double v, int32_t dpi) {
    return unit == 1 ? Utils_CmToPixels(dpi, v) : unit == 2 ? Utils_InchesToPixels(dpi, v) : Utils_MmToPixels(dpi, v);
  };
  TInputQueryOptions a, b;
  a.Caption = QStringLiteral("Enter Print size:");
  a.Prompt = QStringLiteral("Width");
  b.Prompt = QStringLiteral("Height");
  // The lower bound keeps both lengths above zero. The upper one depends on the unit: 1000 for mm,
  // 100 for cm and inches, so mm and cm both end at one metre.
  for (TInputQueryOptions* o : {&a, &b}) {
    o->MinValue = 0.01;
    o->Increment = 0.1;
    o->MaxValue = unit == 0 ? 1000 : 100;
  }
  a.Value = toUnit(UpDown1->value(), rx);
  b.Value = toUnit(UpDown2->value(), ry);
  // Cancelling the query leaves all the fields as they were.
  if (!InputQuery_TwoValues(a, b, false, 1)) return;
  // Both sides are taken as entered, even with the ratio box checked, since the quiet setters
  // bypass the handlers that would adjust the other side. The percentage below then follows the
  // width alone.
  SetUpDownQuietly(UpDown1, std::max(1, toPixels(a.Value, rx)));
  SetUpDownQuietly(UpDown2, std::max(1, toPixels(b.Value, ry)));
  ShowPrintedSize();
  if (CheckBox1->isChecked()) SetUpDownQuietly(UpDown3, std::max(1, RoundInt(double(UpDown1->value()) / FWidth * 100)));
  SuggestMethod();
}

// The inner block ends the wait cursor before the dialog closes. An exception inside it skips
// close(), so the dialog stays open with its values while the click handler reports the error.
void TFormResizeRescale::BitBtn1Click() {
  {
    TWaitCursor wait;
    OffsetScale = TLayersOffsetScale{};
    TBitmap* bg = Background();
    const int32_t W = std::max(1, UpDown1->value()), H = std::max(1, UpDown2->value());
    // An unchanged size skips the question, the undo record and DialogApplied, and the dialog just
    // closes.
    if (bg && !bg->Empty() && (W != bg->Width() || H != bg->Height())) {
      const int32_t w = bg->Width(), h = bg->Height();
      const bool resample = PageControl1->currentWidget() == Tab_Resample;
      // Asked before anything is weighed or changed: layers resized along need room of their own.
      const bool along =
          G_Output->ImgLayerCount() > 0 &&
          MessageDlg(
              resample
                  ? QStringLiteral("This Project contains Layers, do you want to resize all layers accordingly too?")
                  : QStringLiteral(
                        "This Project contains Layers, do you want to Reposition all layers accordingly too?"),
              mtInformation, TMsgDlgButtons{mbYes, mbNo}, 0) == mrYes;
      const double sx = double(W) / w, sy = double(H) / h;
      // Must come before the undo record and the first pixel change, so that a refusal leaves the
      // project untouched. Room for layers is asked for only when they will be resampled too;
      // repositioning passes 0.
      Editor_RequireRoomForBackground(W, H, along && resample ? Layers_RescaledBytes(sx, sy) : 0);
      // Recorded while the background still has its old size and pixels, so it has to precede both
      // resize branches.
      Undo_AddLayerRecord(0);
      TLayersOffsetScale moved;
      if (!resample) {
        // The differences are negative when the canvas shrinks. From 800 x 600 to 1000 x 700, dx
        // is 200 and dy 100, so position 2 moves the layers by 100 and 50, position 0 by the full
        // amounts and position 4 not at all. ResizeCanvas gets the same Position, and the two must
        // agree on where the old picture lands or the layers drift from it.
        const int32_t dx = W - w, dy = H - h;
        switch (Framebuttons1->Position) {
          case 0: moved.dx = dx; moved.dy = dy; break;
          case 1: case 5: moved.dy = dy; break;
          case 2: moved.dx = dx / 2; moved.dy = dy / 2; break;
          case 3: case 8: moved.dx = dx; break;
          default: break;
        }
        bg->Canvas().Brush.Color = clWhite;
        G_Pixlib->ResizeCanvas(*bg, W, H, Framebuttons1->Position);
      } else {
        moved.sx = sx;
        moved.sy = sy;
        const int32_t row = Combo_Resample->currentIndex();
        // Indexed by row. The first two rows have their own functions below, so their entries only
        // keep the indices aligned; a combo without a selection gives -1, which is clamped to the
        // first entry.
        static const int32_t Filters[] = {rfNearest, rfBilinear, rfBilinear, rfBicubic, rfLanczos3,
                                          rfLanczos3, rfMitchell, rfBell, rfBSpline};
        if (row == rowNone) G_Pixlib->ResizeNearest(*bg, W, H);
        else if (row == rowLinear) G_Pixlib->ResizeBilinear(*bg, W, H);
        else ImgProc_ResampleByFilter(*bg, W, H, Filters[std::clamp(row, 0, int32_t(rowBSpline))]);
        // The quality row shares the Lanczos filter with rowLanczos and differs by this noise
        // removal, which must run on the already enlarged picture.
        if (row == rowQuality) {
          Tbitmapeditor editor;
          editor.RemoveRGBNoise(110, bg, BE_WholeRect(*bg));
        }
      }
      // Layers that go along get the shift or scale factors; resampling then also rescales them by
      // the same factors. Otherwise OffsetScale still holds the default record set at the start,
      // and the layer service is called with that.
      if (along) {
        OffsetScale = moved;
        Layers_OffsetAndScaleAll(OffsetScale, true, true, -1);
        if (resample) Layers_RescaleAll(moved.sx, moved.sy);
      } else {
        Layers_OffsetAndScaleAll(OffsetScale, true, true, -1);
      }
      DialogApplied();
    }
  }
  close();
}

// Undoes what Edit4Change wrote to the project. The sizes need no restoring, as they only lived in
// the fields.
void TFormResizeRescale::BitBtn2Click() {
  if (G_CurrentProject) Project_SetResolution(*G_CurrentProject, FResolutionX, FResolutionY);
  close();
}

void TFormResizeRescale::SaveSettings() {
  RegWriteBool(Section, QStringLiteral("SuggestResample"), CheckBox_SuggestResample->isChecked());
  RegWriteInteger(Section, QStringLiteral("ResampleFilter"), Combo_Resample->currentIndex());
  RegWriteInteger(Section, QStringLiteral("Units"), CB_Unit->currentIndex());
  RegWriteInteger(Section, QStringLiteral("ResizeCropDirection"), Framebuttons1->Position);
}

// Reached through close() from either button, so the options are remembered after Cancel as well.
void TFormResizeRescale::closeEvent(QCloseEvent* Event) {
  SaveSettings();
  Event->accept();
}
