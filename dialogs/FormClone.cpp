/*
 * Runs the clone source window: it fills the shared G_ClonePicture, shows it in a zoomable view
 * and sets the source point and blend mode in the clone globals. LoadCloneSource is the centre,
 * since the source buttons, a new tint and an applied scale all end there. It keeps the untinted
 * source in G_ClonePicture and hands the tinted result to the view and to G_MemStream3. Scaling
 * takes two steps: IntEdit_ScaleChange shows a quick preview, and SpeedButton2Click resamples the
 * source and loads the result. The view turns mouse positions into picture pixels and passes them
 * back to the form.
 */
#include "dialogs/FormClone.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <exception>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Lib/Mypix.h"
#include "document/GlobalHelpers.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_Clone.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "base/RegistrySettings.h"
#include "platform/win/WindowPlacement.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SystemColors.h"
#include "platform/win/Dialogs.h"

namespace {

const QString Section = QStringLiteral("TFormClone");
// The position in this list is the mode number, for example 3 for Multiply, and it goes as it is
// to G_CloneBlendMode and BlendColor. Moving or inserting a name changes what the later entries
// do, and LuminanceModel has to follow.
const char* const BlendNames[] = {"Normal",    "Average",  "Difference", "Multiply", "Screen",   "Overlay", "C.Overlay",
                                  "Hue",       "Hue&Sat.", "HardLight",  "SoftLight", "Dodge",   "Burn",    "Boost",
                                  "Reflect",   "Glow",     "Heat",       "Freeze",   "Stamp",    "Additive", "Darker",
                                  "Lighter",   "Colorize1", "Colorize2", "Colorize3"};
const QString PictureFilter = QStringLiteral(
    "All Pictures|*.jpg;*.jpeg;*.jpe;*.png;*.bmp;*.gif;*.tif;*.tiff;*.pcx;*.tga;*.psd;*.jp2;*.j2k;*.ico|All Files|*");

// The luminance model the tint keeps with "Preserve Luminosity", by blend mode.
int32_t LuminanceModel(int32_t Mode) {
  // The numbers are positions in BlendNames: Multiply, the two overlays, the two hue modes,
  // SoftLight, Burn and Boost give 4, the three Colorize modes give 1, and the rest, such as
  // Screen (4), give 2.
  switch (Mode) {
    case 3: case 5: case 6: case 7: case 8: case 10: case 12: case 13: return 4;
    case 22: case 23: case 24: return 1;
    default: return 2;
  }
}

}  // namespace

// The clone source at a zoom, with the source point's cross drawn over it.
class TCloneView : public QWidget {
 public:
  explicit TCloneView(TFormClone* Form) : QWidget(nullptr), FForm(Form) {
    // Move events then arrive with no button held, which keeps the coordinates label following the
    // mouse.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(p);
  }
  TBitmap Picture;
  int32_t Zoom = 100;
  QPoint Pan;

  void Fit() {
    // The widget itself takes the zoomed size, so a picture 640 wide at 50 % gives 320 pixels. The
    // lower bound of 1 keeps a tiny picture at a low zoom from vanishing.
    resize(std::max(1, int(Round(Picture.Width() * Zoom / 100.0))), std::max(1, int(Round(Picture.Height() * Zoom / 100.0))));
    update();
  }
  TPoint PicturePoint(QPoint p) const {
    // The reverse of ScreenPoint, but truncating: at 200 % the widget positions 6 and 7 both fall
    // on picture pixel 3. The bound on Zoom keeps the division from meeting zero.
    return {int32_t(p.x() * 100 / std::max(1, Zoom)), int32_t(p.y() * 100 / std::max(1, Zoom))};
  }
  QPoint ScreenPoint(TPoint p) const { return {int(Round(p.X * Zoom / 100.0)), int(Round(p.Y * Zoom / 100.0))}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!Picture.Empty()) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      // Stretches the picture over the widget, so the scale comes from the size Fit set; a change
      // of Zoom or Picture without Fit would show the old size.
      painter.drawImage(QRect(QPoint(0, 0), size()), Picture.WrapQImage());
    }
    // The cross inverts what lies under it.
    const QPoint c = ScreenPoint(G_CloneSourcePoint);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // XOR with 128 flips the top bit of each channel: 0 becomes 128 and 200 becomes 72. The cross
    // thus stays visible on mid grey too, where XOR with 255 would turn 127 into 128.
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(c.x() - 10, c.y(), c.x() + 10, c.y());
    painter.drawLine(c.x(), c.y() - 10, c.x(), c.y() + 10);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const TPoint p = PicturePoint(e->position().toPoint());
    setCursor(FForm->Picking ? Qt::CrossCursor : Qt::OpenHandCursor);
    FForm->Image1MouseMove(p.X, p.Y);
    // Without picking a drag scrolls the view.
    if (!FForm->Picking && (e->buttons() & Qt::LeftButton) && FForm->ScrollBox1) {
      // Measured in global coordinates because scrolling moves this widget under the mouse, which
      // would falsify local ones. Pan is renewed on each move, so d is the step since the last
      // event and not the whole drag.
      const QPoint d = e->globalPosition().toPoint() - Pan;
      Pan = e->globalPosition().toPoint();
      FForm->ScrollBox1->horizontalScrollBar()->setValue(FForm->ScrollBox1->horizontalScrollBar()->value() - d.x());
      FForm->ScrollBox1->verticalScrollBar()->setValue(FForm->ScrollBox1->verticalScrollBar()->value() - d.y());
    }
  }
  // Gives the first move of a drag its starting point; without it the view would jump by the
  // distance from the previous drag's end.
  void mousePressEvent(QMouseEvent* e) override { Pan = e->globalPosition().toPoint(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::RightButton) {
      FForm->PopupMenu1->popup(e->globalPosition().toPoint());
      // Leaves before the pick, so a right click while picking opens the menu and picking goes on.
      return;
    }
    const TPoint p = PicturePoint(e->position().toPoint());
    FForm->Image1MouseUp(p.X, p.Y);
  }
  void wheelEvent(QWheelEvent* e) override {
    if (FForm->Picking) return;
    // Whole-number steps, 100 to 125 or to 80. They do not get stuck at the lower limit, since 5 *
    // 5 / 4 still gives 6.
    const int32_t z = e->angleDelta().y() > 0 ? Zoom * 5 / 4 : Zoom * 4 / 5;
    FForm->SetViewZoom(std::clamp(z, 5, 1600));
  }

 private:
  TFormClone* FForm;
};

TFormClone::TFormClone(QWidget* Parent) : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FormClone"));
  setWindowTitle(QStringLiteral("Clone Source :"));
  // Closing deletes the window and with it the shared source picture, so a pointer to the form
  // must not be used after a close.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(330, 420);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);
  main->setSpacing(4);

  // Narrow enough to lie over the side panel of the main window: the controls go in short rows.
  auto* top = new QHBoxLayout;
  // Takes the member pointer by reference, so the call both creates the button and stores it in
  // the form.
  const auto button = [this, top](QToolButton*& b, const char* name, const QString& text, const QString& hint) {
    b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    top->addWidget(b);
  };
  button(SpeedButton3, "SpeedButton3", QStringLiteral("Project"), QStringLiteral("Set the Current Project as Clone Source"));
  button(SpeedButton1, "SpeedButton1", QStringLiteral("File.."), QStringLiteral("Select Clone Source from File.."));
  button(button_picker, "button_picker", QStringLiteral("Pick"), QStringLiteral("Select Source Point"));
  button_picker->setCheckable(true);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  for (const char* name : BlendNames) ComboBox1->addItem(QLatin1String(name));
  ComboBox1->setToolTip(QStringLiteral("Blend Mode"));
  top->addStretch(1);
  main->addLayout(top);
  main->addWidget(ComboBox1);

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setBackgroundRole(QPalette::Dark);
  Image1 = new TCloneView(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  // The scroll area takes ownership of the view, which was built without a parent. It does not
  // resize the view itself, so Fit decides the size.
  ScrollBox1->setWidget(Image1);
  main->addWidget(ScrollBox1, 1);

  Label_coords = new QLabel(QStringLiteral("X=0  Y=0"), this);
  Label_coords->setObjectName(QStringLiteral("Label_coords"));
  main->addWidget(Label_coords);
  // Large coordinates break the line between source and target rather than widen the window.
  Label_SrcTgtPoints = new QLabel(QStringLiteral("----"), this);
  Label_SrcTgtPoints->setObjectName(QStringLiteral("Label_SrcTgtPoints"));
  Label_SrcTgtPoints->setWordWrap(true);
  main->addWidget(Label_SrcTgtPoints);

  Panel_Bottom = new QWidget(this);
  Panel_Bottom->setObjectName(QStringLiteral("Panel_Bottom"));
  auto* bottom = new QGridLayout(Panel_Bottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(new QLabel(QStringLiteral("Scale"), Panel_Bottom), 0, 0);
  IntEdit_Scale = new QSpinBox(Panel_Bottom);
  IntEdit_Scale->setObjectName(QStringLiteral("IntEdit_Scale"));
  IntEdit_Scale->setRange(5, 200);
  IntEdit_Scale->setValue(100);
  IntEdit_Scale->setSuffix(QStringLiteral(" %"));
  bottom->addWidget(IntEdit_Scale, 0, 1, Qt::AlignLeft);
  CB_ColorMode = new QComboBox(Panel_Bottom);
  CB_ColorMode->setObjectName(QStringLiteral("CB_ColorMode"));
  CB_ColorMode->addItem(QStringLiteral("No Color"));
  // Starts at 1 because "No Color" takes the place of "Normal"; the other entries keep their mode
  // numbers, and index 0 means no tint.
  for (size_t i = 1; i < std::size(BlendNames); ++i) CB_ColorMode->addItem(QLatin1String(BlendNames[i]));
  bottom->addWidget(CB_ColorMode, 1, 0, 1, 2);
  Shape_Color = new QToolButton(Panel_Bottom);
  Shape_Color->setObjectName(QStringLiteral("Shape_Color"));
  Shape_Color->setFixedSize(22, 22);
  Shape_Color->setToolTip(QStringLiteral("Tint Color"));
  bottom->addWidget(Shape_Color, 1, 2);
  bottom->setColumnStretch(1, 1);
  main->addWidget(Panel_Bottom);
  sCheckBox1 = new QCheckBox(QStringLiteral("Preserve Luminosity"), this);
  sCheckBox1->setObjectName(QStringLiteral("sCheckBox1"));
  sCheckBox1->hide();
  main->addWidget(sCheckBox1);
  // Apply sits outside the bottom panel: it stays usable while scaling disables the panel.
  SpeedButton2 = new QToolButton(this);
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  SpeedButton2->setText(QStringLiteral("Apply"));
  SpeedButton2->setToolTip(QStringLiteral("Apply new size to clone source.."));
  SpeedButton2->setEnabled(false);
  main->addWidget(SpeedButton2, 0, Qt::AlignRight);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  connect(PopupMenu1->addAction(QStringLiteral("Reset Source and Target Point to (0,0)")), &QAction::triggered, this,
          [this] { Reset1Click(); });
  PopupMenu1->addSeparator();
  connect(PopupMenu1->addAction(QStringLiteral("Choose Clone Source from file")), &QAction::triggered, this,
          [this] { SpeedButton1Click(); });
  connect(PopupMenu1->addAction(QStringLiteral("Set Current Project as Clone Source")), &QAction::triggered, this,
          [this] { SpeedButton3Click(); });

  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(button_picker, &QToolButton::clicked, this, [this] { button_pickerClick(); });
  // The value handlers are connected after the lists and the scale are filled, since the first
  // item added already changes the index. Otherwise they would run before the clone state below is
  // set up.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(IntEdit_Scale, &QSpinBox::valueChanged, this, [this] { IntEdit_ScaleChange(); });
  connect(CB_ColorMode, &QComboBox::currentIndexChanged, this, [this] { CB_ColorModeChange(); });
  connect(Shape_Color, &QToolButton::clicked, this, [this] { Shape_ColorClick(); });
  connect(sCheckBox1, &QCheckBox::clicked, this, [this] { sCheckBox1Click(); });

  ScreenAdjust_AdaptForm(this, 800, 600, false, false);
  G_CloneSourceKind = 4;
  G_CloneBlendMode = 0;
  // Starts the shared source empty, which makes the first LoadCloneSource take the composed
  // picture.
  G_ClonePicture = std::make_unique<TBitmap>();
  ShowTintColor();
  ShowPoints();
}

// Leaves G_ClonePicture null, so code that can run after the window is gone has to test it.
TFormClone::~TFormClone() { G_ClonePicture.reset(); }

const TBitmap& TFormClone::ShownPicture() const { return Image1->Picture; }

void TFormClone::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Each value falls back to the present one when nothing is stored. The size is set before the
  // place, so that the check at the end measures the final window.
  const int32_t x = RegReadInteger(Section, QStringLiteral("Form_x"), pos().x());
  const int32_t y = RegReadInteger(Section, QStringLiteral("Form_y"), pos().y());
  const int32_t w = RegReadInteger(Section, QStringLiteral("Form_w"), width());
  const int32_t h = RegReadInteger(Section, QStringLiteral("Form_h"), height());
  resize(w, h);
  move(x, y);
  // A stored place from another screen still lands wholly on this one.
  KeepWindowOnMainScreen(this);
}

// Closing hides the window too, so its place is stored in both cases. pos() pairs with move and
// width() with resize, so the frame does not shift the window from one showing to the next.
void TFormClone::hideEvent(QHideEvent* Event) {
  RegWriteInteger(Section, QStringLiteral("Form_x"), pos().x());
  RegWriteInteger(Section, QStringLiteral("Form_y"), pos().y());
  RegWriteInteger(Section, QStringLiteral("Form_w"), width());
  RegWriteInteger(Section, QStringLiteral("Form_h"), height());
  QWidget::hideEvent(Event);
}

void TFormClone::LoadCloneSource(int32_t SourceKind, bool StoreCopy, const QString& FileName) {
  if (!G_ClonePicture) G_ClonePicture = std::make_unique<TBitmap>();
  TBitmap& picture = *G_ClonePicture;
  G_CloneSourceLayer = 0;
  G_CloneSourceKind = SourceKind;
  const bool memEmpty = !G_MemStream3 || G_MemStream3->Size() == 0;
  // Without a source picture or a stored copy the composed picture is taken whatever kind was
  // asked for, as the other kinds build on an existing source.
  if (picture.Empty() || memEmpty || SourceKind == 1) {
    if (G_Output) {
      // An empty or absent composition falls back to the background; if that is absent too, the
      // source keeps what it had.
      const TBitmap* composed =
          G_Output->Composition && !G_Output->Composition->Empty() ? G_Output->Composition.get() : G_Output->Background.get();
      if (composed) picture.Assign(*composed);
    }
  } else if (SourceKind == 0) {
    // Layer 0 stands for the background and is also used when no project is open.
    const int32_t layer = G_CurrentProject ? G_CurrentProject->CurrentImgLayerIndex : 0;
    G_CloneSourceLayer = layer;
    if (layer > 0)
      Layers_LoadBitmap24(picture, layer);
    else if (G_Output && G_Output->Background)
      picture.Assign(*G_Output->Background);
  } else if (SourceKind == 2) {
    // A file that cannot be read leaves the source as it was.
    TBitmap loaded;
    try {
      ImgIO_LoadPicture(loaded, FileName, QString());
      picture.Assign(loaded);
    } catch (const std::exception& e) {
      ShowMessage(QString::fromUtf8(e.what()));
    }
  } else if (SourceKind == 3) {
    // The view's picture becomes the source, which is how an applied scale gets in. Kind 4 has no
    // branch: the source stays, and just the tint below is done again.
    picture.Assign(Image1->Picture);
  }
  picture.SetPixelFormat(pf24bit);

  TBitmap tinted;
  // The tint goes onto a copy and G_ClonePicture stays untinted. A change from one tint colour to
  // another therefore starts from the original colours, and tints do not pile up.
  const TBitmap* used = &picture;
  const int32_t tint = CB_ColorMode->currentIndex();
  if (tint > 0 && !picture.Empty() && G_Pixlib) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tinted.Assign(picture);
    G_Pixlib->BlendColor(tinted, 0, 0, tinted.Width(), tinted.Height(), TintColor, 100, tint, sCheckBox1->isChecked(),
                         LuminanceModel(tint));
    QApplication::restoreOverrideCursor();
    used = &tinted;
  }
  if (StoreCopy && G_MemStream3) {
    // Clearing first drops the old picture, so a smaller one leaves no tail behind it. Writing
    // moves the position to the end, hence the return to 0 for the next reader.
    G_MemStream3->Clear();
    used->SaveToStream(*G_MemStream3);
    G_MemStream3->SetPosition(0);
  }
  Image1->Picture.Assign(*used);
  // A main zoom of 1.5 gives 150 here, and 100 is used when no callback is set. The call is needed
  // even at an unchanged zoom, because it also fits the view to the new picture's size.
  SetViewZoom(MainViewZoom ? int32_t(Round(MainViewZoom() * 100)) : 100);
}

void TFormClone::ShowPoints() {
  Label_SrcTgtPoints->setText(QStringLiteral("Source (%1,%2)  Target (%3,%4)")
                                  .arg(G_CloneSourcePoint.X)
                                  .arg(G_CloneSourcePoint.Y)
                                  .arg(G_CloneTargetPoint.X)
                                  .arg(G_CloneTargetPoint.Y));
}

void TFormClone::ScrollToSource() {
  const QPoint c = Image1->ScreenPoint(G_CloneSourcePoint);
  // The scroll bar limits the value to its range: a point 3 pixels from the edge asks for -7 and
  // gets 0.
  ScrollBox1->horizontalScrollBar()->setValue(c.x() - 10);
  ScrollBox1->verticalScrollBar()->setValue(c.y() - 10);
  Image1->update();
}

void TFormClone::SetViewZoom(int32_t Percent) {
  Image1->Zoom = std::max(1, Percent);
  Image1->Fit();
}

int32_t TFormClone::ViewZoom() const { return Image1->Zoom; }

void TFormClone::ResetPoints() {
  G_CloneSourcePoint = G_CloneTargetPoint = {0, 0};
  // Needed beside the zero points, since (0,0) is also a point the user can pick.
  G_CloneSourcePicked = false;
  ShowPoints();
  Image1->update();
}

void TFormClone::SpeedButton3Click() {
  LoadCloneSource(1, true, QString());
  ResetPoints();
}

void TFormClone::SpeedButton1Click() {
  QString name;
  // A cancelled dialog leaves both the source and the points as they are.
  if (!PromptForFileName(name, PictureFilter, QString(), QStringLiteral("Select Clone Source from File.."))) return;
  LoadCloneSource(2, true, name);
  ResetPoints();
}

// The index is -1 when nothing is selected, which would become 255 as a Byte; the lower bound
// makes it 0.
void TFormClone::ComboBox1Change() { G_CloneBlendMode = Byte(std::max(0, ComboBox1->currentIndex())); }

// Needs a G_ClonePicture, which both callers test first. The size is worked out from the unscaled
// source, so going from 50 to 80 % on a width of 400 gives 200 and then 320, not 80 % of 200.
QSize TFormClone::ScaledSize() const {
  const int32_t scale = IntEdit_Scale->value();
  const TBitmap& p = *G_ClonePicture;
  return {std::max(1, int(Round(p.Width() * scale / 100.0))), std::max(1, int(Round(p.Height() * scale / 100.0)))};
}

// Switches between the normal state and a pending scale, in which Apply blinks and neither the
// file button nor the view takes input, so the source point cannot be picked on a preview.
void TFormClone::EnableWhileScaling(bool Scaling) {
  SpeedButton2->setEnabled(Scaling);
  SpeedButton1->setEnabled(!Scaling);
  Panel_Bottom->setEnabled(!Scaling);
  Image1->setEnabled(!Scaling);
  // The scale edit stays usable: the user may still change the size before applying it.
  IntEdit_Scale->setEnabled(true);
  if (!Scaling) {
    Timer1->stop();
    // An empty palette removes the inverted text colour that the blinking may have left.
    SpeedButton2->setPalette(QPalette());
  } else if (!Timer1->isActive()) {
    // Started just once: a restart at each step of the scale would begin the 500 ms anew and hold
    // back the blinking.
    Timer1->start();
  }
}

void TFormClone::IntEdit_ScaleChange() {
  if (!G_ClonePicture || G_ClonePicture->Empty() || !G_Pixlib) return;
  EnableWhileScaling(true);
  const QSize size = ScaledSize();
  TBitmap preview;
  // The preview is made from a copy with the quick nearest-pixel method. G_ClonePicture and the
  // stored stream stay unscaled until Apply.
  preview.Assign(*G_ClonePicture);
  G_Pixlib->ResizeNearest(preview, size.width(), size.height());
  Image1->Picture.Assign(preview);
  Image1->Fit();
}

void TFormClone::SpeedButton2Click() {
  if (!G_ClonePicture || G_ClonePicture->Empty()) return;
  EnableWhileScaling(false);
  // Read before the scale goes back to 100 below, or the result would have the source's old size.
  const QSize size = ScaledSize();
  TBitmap scaled;
  // Resamples the full source and not the preview, which has already lost detail. The copy is
  // untinted, so the load at the end tints it once.
  scaled.Assign(*G_ClonePicture);
  ImgProc_ResampleByFilter(scaled, size.width(), size.height(), 5);
  Image1->Picture.Assign(scaled);
  // The scaled picture becomes the new 100 %. Were the scale left at 50, a source cut from 400 to
  // 200 would shrink to 100 at the next Apply.
  SetScaleQuietly(100);
  LoadCloneSource(3, true, QString());
}

void TFormClone::SetScaleQuietly(int32_t Value) {
  // Without the blocker the new value would run IntEdit_ScaleChange and put the window back into
  // the pending state.
  const QSignalBlocker quiet(IntEdit_Scale);
  IntEdit_Scale->setValue(Value);
}

void TFormClone::Timer1Timer() {
  QPalette p = SpeedButton2->palette();
  const QColor c = p.color(QPalette::ButtonText);
  // Inverting twice gives the first colour back, so the text blinks with a period of two ticks,
  // one second.
  p.setColor(QPalette::ButtonText, QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()));
  SpeedButton2->setPalette(p);
}

void TFormClone::CB_ColorModeChange() {
  sCheckBox1->setVisible(CB_ColorMode->currentIndex() > 0);
  // Kind 4 keeps the source and runs the tint again, also for index 0, which brings back the
  // untinted picture in the view and the stream.
  LoadCloneSource(4, true, QString());
}

void TFormClone::ShowTintColor() {
  QPalette p = Shape_Color->palette();
  p.setColor(QPalette::Button, TColorToQColor(TintColor));
  Shape_Color->setPalette(p);
  Shape_Color->setAutoFillBackground(true);
  Shape_Color->setStyleSheet(QStringLiteral("background-color: %1").arg(TColorToQColor(TintColor).name()));
}

void TFormClone::Shape_ColorClick() {
  int32_t color = int32_t(TintColor);
  // A cancelled dialog returns before the tint colour or the source is touched.
  if (!ChooseColor(color)) return;
  TintColor = TColor(color);
  ShowTintColor();
  LoadCloneSource(4, true, QString());
}

void TFormClone::sCheckBox1Click() { LoadCloneSource(4, true, QString()); }

void TFormClone::button_pickerClick() {
  // A second click ends picking without a point. The form's flag decides, and the button's checked
  // state is set to match it.
  Picking = !Picking;
  button_picker->setChecked(Picking);
}

void TFormClone::Reset1Click() { ResetPoints(); }

void TFormClone::Image1MouseMove(int32_t X, int32_t Y) {
  Label_coords->setText(QStringLiteral("X=%1 Y=%2").arg(X).arg(Y));
}

void TFormClone::Image1MouseUp(int32_t X, int32_t Y) {
  // A release ends here unless the picker is on, so dragging the view does not move the source
  // point. One pick also turns the picker off.
  if (!Picking) return;
  Picking = false;
  button_picker->setChecked(false);
  G_CloneSourcePicked = true;
  G_CloneSourcePoint = {X, Y};
  ShowPoints();
  Image1->update();
}
