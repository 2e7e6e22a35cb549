/*
 * Works out a new alpha plane for the current image layer and shows the result live before it is
 * stored. The constructor reads the layer once into two memory streams, one for the colours and
 * one for the alpha. Every preview, and the final apply, decodes fresh bitmaps from those streams,
 * so trying several operations never piles them up. Both paths meet in ComputeAlpha, which runs
 * the chosen operation and merges the two planes. FUpdating keeps control and gradient handlers
 * from rendering while values are loaded. Execute is called after construction, and closing the
 * window saves the gradient and the last operation.
 */
#include "dialogs/FormLayerAlphaChannel.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QPolygon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/GBlur.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "dialogs/FrameButtons.h"
#include "dialogs/InputQueries.h"
#include "document/GlobalHelpers.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Output.h"
#include "platform/imaging/ImageEnVect.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/SpeedButton.h"
#include "platform/vcl/Streams.h"
#include "platform/win/Dialogs.h"

namespace {

const QString Section = QStringLiteral("TFormLayerAlphaChannel");
// Means "leave the selection alone", unlike -1, which is a real choice: SelectOperation(-1) hides
// every operation control, while this value makes it return without touching anything.
constexpr int32_t NoOperation = -12345;

int32_t rnd(double v) { return int32_t(Round(v)); }

QString GradientFile() {
  return G_ProgramDataFolder + QStringLiteral("LastGradient_AlphaChannel.gdt");
}

void Fill24(TBitmap& B, Byte V) {
  // Three bytes a pixel are written, so B must already be 24-bit.
  for (int32_t y = 0; y < B.Height(); ++y) std::fill_n(B.ScanLine(y), size_t(B.Width()) * 3, V);
}

void Make24(TBitmap& B, int32_t W, int32_t H, Byte V) {
  B.SetPixelFormat(pf24bit);
  B.SetSize(std::max(1, W), std::max(1, H));
  Fill24(B, V);
}

// Every pixel's grey: the plain average of its three channels.
void GreyAverage(TBitmap& B) {
  for (int32_t y = 0; y < B.Height(); ++y) {
    uint8_t* p = B.ScanLine(y);
    // The sum is worked out as an int before any channel is overwritten, so it can't overflow a
    // byte: 10, 20 and 40 give 70 / 3 = 23 in all three.
    for (int32_t x = 0; x < B.Width(); ++x, p += 3) p[0] = p[1] = p[2] = uint8_t((p[0] + p[1] + p[2]) / 3);
  }
}

void Negative(TBitmap& B) {
  for (int32_t y = 0; y < B.Height(); ++y) {
    uint8_t* p = B.ScanLine(y);
    for (int32_t x = 0; x < B.Width() * 3; ++x) p[x] = uint8_t(255 - p[x]);
  }
}

// The geometric shape: white with a black oval touching the edges, or all black.
void GeometricShape(TBitmap& S, int32_t W, int32_t H, bool Oval) {
  Make24(S, W, H, 255);
  const double rx = S.Width() / 2.0, ry = S.Height() / 2.0;
  for (int32_t y = 0; y < S.Height(); ++y) {
    uint8_t* p = S.ScanLine(y);
    for (int32_t x = 0; x < S.Width(); ++x) {
      // Distances are taken from the pixel's centre and divided by the half sizes, so the oval's
      // edge lies at 1. In a 4 x 4 shape, pixel (0,0) has dx = dy = -0.75, sum 1.125, and stays
      // white; pixel (1,0) gives 0.0625 + 0.5625 = 0.625 and turns black. Make24 allows no size
      // below 1, so the divisors are never zero.
      const double dx = (x + 0.5 - rx) / rx, dy = (y + 0.5 - ry) / ry;
      if (!Oval || dx * dx + dy * dy <= 1.0) p[size_t(x) * 3] = p[size_t(x) * 3 + 1] = p[size_t(x) * 3 + 2] = 0;
    }
  }
}

}  // namespace

void AlphaChannel_RunOperation(const TAlphaChannelParams& P, TBitmap& A, double s) {
  // A is changed in place. Only lengths in layer pixels (feather size, shape size and position)
  // are multiplied by s; percentages are not, so a shrunken preview matches the full-size result.
  const int32_t aw = A.Width(), ah = A.Height();
  switch (P.Operation) {
    case 0:
      Negative(A);
      break;
    case 1: {
      // Without AND mode the old alpha is dropped and the result is one flat level: at 40 per
      // cent, 0 becomes 102. With AND mode the old alpha is only raised: 100 becomes 100 + 155 *
      // 0.4 = 162.
      if (!P.ANDMode) Fill24(A, 0);
      // White over A at S1 per cent.
      for (int32_t y = 0; y < ah; ++y) {
        uint8_t* p = A.ScanLine(y);
        for (int32_t x = 0; x < aw * 3; ++x) p[x] = uint8_t(rnd(p[x] + (255 - p[x]) * P.S[1] / 100.0));
      }
      break;
    }
    case 2:
      // The drawing is supplied by the caller, so this function needs no access to the dialog's
      // gradient. Without a callback A stays as it is.
      if (P.DrawGradient) P.DrawGradient(A, P.ANDMode);
      break;
    case 3: {
      TBitmap original;
      original.Assign(A);
      // The added 1 keeps the blur size at 1 or more. With the slider at 100 it is 21 at full size
      // and 11 at half scale. The untouched copy is needed because the loop below compares each
      // pixel before and after the blur.
      if (G_Pixlib) G_Pixlib->GaussianBlur(A, 0, 0, aw, ah, rnd(P.S[1] / 5.0 * s) + 1);
      for (int32_t y = 0; y < ah; ++y) {
        const uint8_t* o = original.ScanLine(y);
        uint8_t* b = A.ScanLine(y);
        for (int32_t x = 0; x < aw; ++x) {
          // The planes are grey, so any channel serves for reading. Pixels that were fully
          // transparent stay at 255, so the feather never spreads opacity outwards.
          const int32_t ov = o[size_t(x) * 3], bv = b[size_t(x) * 3 + 2];
          int32_t v = 255;
          if (ov != 255) {
            const int32_t m = (ov + bv) / 2;
            // The mean of old and blurred values is raised by the root of their difference, so
            // edges fade faster than with the blur alone. For 0 blurred to 128, m = 64, root =
            // sqrt(128 / 65), about 1.40, and the result is 154. Where the blur changed nothing
            // the root is 0 and the level is kept. The m + 1 avoids a division by zero when both
            // values are 0.
            const float root = std::sqrt(float(std::abs(bv - ov)) / float(m + 1));
            v = std::min(rnd((1 + double(root)) * m), 255);
          }
          b[size_t(x) * 3] = b[size_t(x) * 3 + 1] = b[size_t(x) * 3 + 2] = uint8_t(v);
        }
      }
      break;
    }
    case 4:
    case 5: {
      // A zero size from the sliders still makes a one-pixel shape.
      const int32_t w = std::max(1, rnd(P.S[2] * s)), h = std::max(1, rnd(P.S[3] * s));
      TBitmap shape;
      if (P.Operation == 4) {
        GeometricShape(shape, w, h, P.ShapeOval);
        // The shape comes black on white, that is opaque with a transparent surround; Invert turns
        // it into a transparent hole.
        if (P.Invert) Negative(shape);
      } else {
        // This test comes before anything is drawn, so a picture that is missing or failed to load
        // leaves A unchanged.
        if (!P.ShapeFile || P.ShapeFile->Width() < 1) return;
        shape.Assign(*P.ShapeFile);
        shape.SetPixelFormat(pf24bit);
        if (P.Adapt && G_Pixlib) {
          int32_t l = 0, t = 0, r = 0, b = 0;
          // Black margins are cut off so that the visible part fills the chosen size. The bounds
          // are inclusive, hence the + 1 on the right and bottom.
          G_Pixlib->ContentBounds(shape, clBlack, l, t, r, b);
          // An all-black picture has no content: it is kept whole.
          if (r >= l && b >= t) G_Pixlib->Crop(shape, l, t, r + 1, b + 1);
        }
        // The picture is stretched to w x h, whatever its own proportions.
        ImgProc_Resize(shape, w, h, 4);
        GreyAverage(shape);
        // The test is the reverse of operation 4: without Invert the negative is taken, so bright
        // parts of the picture become opaque and dark parts transparent.
        if (!P.Invert) Negative(shape);
      }
      const int32_t r = w + h;
      // The border is twice the blur radius below, which gives the softened edge room to fade out.
      // For a 100 x 100 shape r is 200, and a fade of 50 gives a border of 20 and a radius of 10.
      const int32_t border = rnd(P.S[6] / 500.0 * r);
      if (border > 0 && G_Pixlib) G_Pixlib->AddBorders(shape, border, border, border, border, clWhite);
      const double radius = P.S[6] / 1000.0 * r;
      if (radius > 0) GBlur_GaussianBlur(shape, radius);
      if (P.TextureLike) {
        // Without AND mode everything starts out transparent, so only the shape brings opacity
        // back.
        if (!P.ANDMode) Fill24(A, 255);
        if (G_Pixlib) G_Pixlib->BlendTexture(P.ANDMode ? 4 : 0, A, TRect{0, 0, aw, ah}, P.S[1], shape);
      } else {
        if (!P.ANDMode) Fill24(A, 255);
        // The position sliders give the shape's centre. The size is read from the bitmap after the
        // borders were added, so fading doesn't shift the shape. The corner can be negative when
        // the shape reaches past the left or top edge.
        const TPoint at{rnd(P.S[4] * s) - shape.Width() / 2, rnd(P.S[5] * s) - shape.Height() / 2};
        // The amount is passed here on a 0 to 255 scale, so 100 becomes 255, while BlendTexture
        // above gets the percentage itself.
        if (G_BitmapEditor)
          G_BitmapEditor->BlendBitmap(&shape, &A, P.ANDMode ? 16 : 0, rnd(P.S[1] * 2.55), TRect{0, 0, aw, ah}, at);
      }
      break;
    }
    default:
      break;
  }
}

void AlphaChannel_Combine(const TBitmap& P, const TBitmap& A, TBitmap& R) {
  // The result takes its size from P. Where A is smaller, the pixels beyond it get alpha 0, which
  // means opaque here.
  R.SetPixelFormat(pf32bit);
  R.SetSize(P.Width(), P.Height());
  // The conversion to 24-bit is done on a copy because P is const and may have another pixel
  // format.
  TBitmap colours;
  colours.Assign(P);
  colours.SetPixelFormat(pf24bit);
  for (int32_t y = 0; y < R.Height(); ++y) {
    const uint8_t* c = colours.ScanLine(y);
    const uint8_t* a = y < A.Height() ? A.ScanLine(y) : nullptr;
    uint8_t* d = R.ScanLine(y);
    for (int32_t x = 0; x < R.Width(); ++x) {
      d[size_t(x) * 4] = c[size_t(x) * 3];
      d[size_t(x) * 4 + 1] = c[size_t(x) * 3 + 1];
      d[size_t(x) * 4 + 2] = c[size_t(x) * 3 + 2];
      d[size_t(x) * 4 + 3] = a && x < A.Width() ? a[size_t(x) * 3] : 0;
    }
  }
}

// ---- the window

TFormLayerAlphaChannel::TFormLayerAlphaChannel(QWidget* Parent) : TEditDialog(Parent) {
  setObjectName(QStringLiteral("FormLayerAlphaChannel"));
  setWindowTitle(QStringLiteral("Alpha Channel Editor"));
  // Qt deletes the window once a close is accepted, so it must be created with new, and callers
  // must not keep using the pointer afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // The order is fixed: an entry's index is the operation code used by SelectOperation,
  // AlphaChannel_RunOperation and the saved setting.
  ComboBox1->addItems({QStringLiteral("Invert"), QStringLiteral("Fill"), QStringLiteral("Transparence Gradient"),
                       QStringLiteral("Feather"), QStringLiteral("Apply Shape"), QStringLiteral("Apply Shape From File")});
  ComboBox1->setCurrentIndex(-1);
  // With no operation chosen it shows nothing a screen reader could name it by.
  ComboBox1->setAccessibleName(QStringLiteral("Operation"));
  left->addWidget(ComboBox1);

  Panel_Shape = new QWidget(this);
  auto* shl = new QHBoxLayout(Panel_Shape);
  shl->setContentsMargins(0, 0, 0, 0);
  TBItem_ShapeOval = new QToolButton(Panel_Shape);
  TBItem_ShapeOval->setObjectName(QStringLiteral("TBItem_ShapeOval"));
  TBItem_ShapeOval->setText(QStringLiteral("\u25EF"));
  TBItem_ShapeOval->setCheckable(true);
  TBItem_ShapeOval->setChecked(true);
  // Both buttons share Panel_Shape as parent, so Qt keeps exactly one of them checked. Params
  // therefore reads only the oval button.
  TBItem_ShapeOval->setAutoExclusive(true);
  TBItem_ShapeSquare = new QToolButton(Panel_Shape);
  TBItem_ShapeSquare->setObjectName(QStringLiteral("TBItem_ShapeSquare"));
  TBItem_ShapeSquare->setText(QStringLiteral("\u25A1"));
  TBItem_ShapeSquare->setCheckable(true);
  TBItem_ShapeSquare->setAutoExclusive(true);
  shl->addWidget(TBItem_ShapeOval);
  shl->addWidget(TBItem_ShapeSquare);
  shl->addStretch(1);
  left->addWidget(Panel_Shape);
  BitBtn3 = new QPushButton(QStringLiteral("Choose File.."), this);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  left->addWidget(BitBtn3);
  CheckBox2 = new QCheckBox(QStringLiteral("Adapt"), this);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  left->addWidget(CheckBox2);
  CheckBox_ANDMode = new QCheckBox(QStringLiteral("AND Mode"), this);
  CheckBox_ANDMode->setObjectName(QStringLiteral("CheckBox_ANDMode"));
  CheckBox_TextureLike = new QCheckBox(QStringLiteral("Texture-like"), this);
  CheckBox_TextureLike->setObjectName(QStringLiteral("CheckBox_TextureLike"));
  CheckBox1 = new QCheckBox(QStringLiteral("Invert"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  for (QCheckBox* c : {CheckBox_ANDMode, CheckBox_TextureLike, CheckBox1}) left->addWidget(c);

  Panel_Gradient = new QWidget(this);
  Panel_Gradient->setObjectName(QStringLiteral("Panel_Gradient"));
  auto* gl = new QGridLayout(Panel_Gradient);
  gl->setContentsMargins(0, 0, 0, 0);
  GradientBar1 = new QLabel(Panel_Gradient);
  GradientBar1->setObjectName(QStringLiteral("GradientBar1"));
  GradientBar1->setFixedHeight(18);
  GradientBar1->setScaledContents(true);
  GradientBar1->setToolTip(QStringLiteral("Click to add a grey key; drag a key to move it, off the bar to delete it"));
  GradientBar1->installEventFilter(this);
  CB_Style = new QComboBox(Panel_Gradient);
  CB_Style->setObjectName(QStringLiteral("CB_Style"));
  // The order matters here too, because the chosen index is handed to SetStyle as the style
  // number.
  CB_Style->addItems({QStringLiteral("Linear"), QStringLiteral("Lin.Rep."), QStringLiteral("Radial"), QStringLiteral("Rad.Rep."),
                      QStringLiteral("Polar"), QStringLiteral("Diamond"), QStringLiteral("Diam.Rep."), QStringLiteral("Star"),
                      QStringLiteral("Tapered"), QStringLiteral("Tap.Rep."), QStringLiteral("Spherical"),
                      QStringLiteral("Hel.Clwise"), QStringLiteral("Hel.AClwise")});
  Framebuttons1 = new TFrameButtons(Panel_Gradient);
  Framebuttons1->setObjectName(QStringLiteral("Framebuttons1"));
  Image_GradientPreview = new TImageEnVect(Panel_Gradient);
  Image_GradientPreview->SetBounds(80, 60);
  Image_GradientPreview->MouseInteractVt = miObjectSelect;
  if (QWidget* w = Image_GradientPreview->Widget()) w->setToolTip(QStringLiteral("Click to Change Gradient Start and End Points"));
  gl->addWidget(GradientBar1, 0, 0, 1, 2);
  gl->addWidget(CB_Style, 1, 0, 1, 2);
  gl->addWidget(Framebuttons1, 2, 0);
  if (QWidget* w = Image_GradientPreview->Widget()) gl->addWidget(w, 2, 1);
  left->addWidget(Panel_Gradient);

  Panel_Sliders = new QWidget(this);
  Panel_Sliders->setObjectName(QStringLiteral("Panel_Sliders"));
  auto* sl = new QVBoxLayout(Panel_Sliders);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(1);
  // Slot 0 is unused so that indices match the names 1 to 6. The arrays hold addresses of the
  // named fields, which lets the loop fill them in.
  QLabel** values[7] = {nullptr, &Label1b, &Label2b, &Label3b, &Label4b, &Label5b, &Label6b};
  TLSlider** sliders[7] = {nullptr, &Slider1, &Slider2, &Slider3, &Slider4, &Slider5, &Slider6};
  for (int n = 1; n <= 6; ++n) {
    SliderPanels[n] = new QWidget(Panel_Sliders);
    auto* pl = new QGridLayout(SliderPanels[n]);
    pl->setContentsMargins(0, 0, 0, 0);
    SliderLabels[n] = new QLabel(SliderPanels[n]);
    *values[n] = new QLabel(SliderPanels[n]);
    (*values[n])->setObjectName(QStringLiteral("Label%1b").arg(n));
    auto* slider = new TLSlider(SliderPanels[n]);
    slider->setObjectName(QStringLiteral("Slider%1").arg(n));
    slider->setFixedHeight(18);
    // While a slider is dragged, renders are throttled by SliderMoving; the final change goes to
    // SliderReleased, which always ends with an up-to-date preview unless FUpdating is set.
    slider->OnChanging = [this](QObject*, int32_t&, TSlider) { SliderMoving(); };
    slider->OnChange = [this](QObject*, int32_t&, TSlider) { SliderReleased(); };
    *sliders[n] = slider;
    pl->addWidget(SliderLabels[n], 0, 0);
    pl->addWidget(*values[n], 0, 1);
    pl->addWidget(slider, 1, 0, 1, 2);
    sl->addWidget(SliderPanels[n]);
  }
  left->addWidget(Panel_Sliders);
  left->addStretch(1);
  auto* buttons = new QHBoxLayout;
  BitBtn2 = new QPushButton(QStringLiteral("Apply"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn1);
  left->addLayout(buttons);
  top->addLayout(left);
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setMinimumSize(360, 300);
  ScrollBox1->setAlignment(Qt::AlignCenter);
  Image1 = new QLabel;
  Image1->setObjectName(QStringLiteral("Image1"));
  ScrollBox1->setWidget(Image1);
  top->addWidget(ScrollBox1, 1);
  // Four pixels less each way than the scroll box's minimum size. ComputeAlpha shrinks larger
  // layers to fit this box.
  PreviewBox = QSize(356, 296);

  Timer_RefreshPreview = new QTimer(this);
  Timer_RefreshPreview->setObjectName(QStringLiteral("Timer_RefreshPreview"));
  Timer_RefreshPreview->setInterval(150);
  connect(Timer_RefreshPreview, &QTimer::timeout, this, [this] {
    // The interval follows the duration of the previous render, so slow previews don't take up all
    // the time between slider events: after a render of 400 ms the next tick comes 400 ms later.
    Timer_RefreshPreview->setInterval(std::max(150, LastRenderMs));
    RenderPreview();
  });
  // The activated signal comes only from the user, not from setCurrentIndex, so SelectOperation
  // can set the index without calling itself again.
  connect(ComboBox1, &QComboBox::activated, this, [this](int i) {
    SelectOperation(i);
    RenderPreview();
  });
  for (QCheckBox* c : {CheckBox_ANDMode, CheckBox_TextureLike, CheckBox1, CheckBox2})
    connect(c, &QCheckBox::clicked, this, [this] { RenderPreview(); });
  for (QToolButton* b : {TBItem_ShapeOval, TBItem_ShapeSquare})
    connect(b, &QToolButton::clicked, this, [this] { RenderPreview(); });
  connect(CB_Style, &QComboBox::activated, this, [this](int i) { AlphaGradient->SetStyle(Byte(i)); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { ChooseShapeFile(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { Apply(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
  // DirectionChanged has end points for the eight outer directions; the centre gives none.
  Framebuttons1->SpeedButton_Center->hide();
  Framebuttons1->OnPositionChange = [this](QObject*) { DirectionChanged(); };
  Image_GradientPreview->OnVectorialChanged = [this] { AlphaGradient->PreviewPointsChanged(); };

  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  AlphaGradient = std::make_unique<TKavroGradient>();
  AlphaGradient->Dither = false;
  AlphaGradient->AttachPreview(Image_GradientPreview);
  // From here on a gradient change leads to RenderPreview, which dereferences FLayerPicture. That
  // stream is created a few lines below, so nothing in between may alter the gradient.
  AlphaGradient->AddListener(&TFormLayerAlphaChannel::GradientChanged, this);
  ShowGradientBar();

  // The layer as it is now, read once per opening.
  FLayerPicture = std::make_unique<TMemoryStream>();
  FLayerAlpha = std::make_unique<TMemoryStream>();
  // Without a project or with layer index 0 the streams stay empty. RenderPreview and Apply test
  // for that and do nothing with the layer.
  if (G_CurrentProject && G_Output && G_CurrentProject->CurrentImgLayerIndex > 0) {
    const int32_t i = G_CurrentProject->CurrentImgLayerIndex;
    TBitmap picture, alpha;
    Layers_LoadBitmap24(picture, i);
    Layers_ExtractLayerAlpha(alpha, i, 0);
    // The operations step through three bytes a pixel, so the stored alpha has to be 24-bit.
    alpha.SetPixelFormat(pf24bit);
    FLayerWidth = picture.Width();
    FLayerHeight = picture.Height();
    ImgIO_BitmapToStream(picture, *FLayerPicture);
    ImgIO_BitmapToStream(alpha, *FLayerAlpha);
  }
  SelectOperation(-1);
}

TFormLayerAlphaChannel::~TFormLayerAlphaChannel() {
  // Detached while the dialog is still whole, since the gradient is destroyed only after this body
  // and must not call back into it.
  if (AlphaGradient) AlphaGradient->RemoveListener(&TFormLayerAlphaChannel::GradientChanged, this);
}

TLSlider* TFormLayerAlphaChannel::SliderN(int n) const {
  // Valid for n from 1 to 6. Slot 0 gives null, and no range check is made.
  TLSlider* s[7] = {nullptr, Slider1, Slider2, Slider3, Slider4, Slider5, Slider6};
  return s[n];
}

TAlphaChannelParams TFormLayerAlphaChannel::Params() const {
  // A snapshot of the controls only: ShapeFile and DrawGradient stay empty until ComputeAlpha
  // fills them in.
  TAlphaChannelParams p;
  p.Operation = FOperation;
  for (int n = 1; n <= 6; ++n) p.S[n] = SliderN(n)->SliderPos();
  p.ANDMode = CheckBox_ANDMode->isChecked();
  p.TextureLike = CheckBox_TextureLike->isChecked();
  p.Invert = CheckBox1->isChecked();
  p.Adapt = CheckBox2->isChecked();
  p.ShapeOval = TBItem_ShapeOval->isChecked();
  return p;
}

void TFormLayerAlphaChannel::Execute(int32_t Operation) {
  // Loading the gradient can report changes; with the flag up they redraw the bar but start no
  // preview. It must be down again before SelectOperation, which otherwise returns at once.
  FUpdating = true;
  if (FileRoad_Exists(GradientFile())) {
    try {
      AlphaGradient->LoadFromFile(GradientFile(), 0);
    } catch (...) {
      // A damaged gradient file leaves the default gradient.
    }
  }
  const int32_t last = RegReadInteger(Section, QStringLiteral("Last_Entry"), ComboBox1->currentIndex());
  FUpdating = false;
  // The stored number may be anything, so a value outside 0 to 5 counts as no operation.
  SelectOperation(last >= 0 && last <= 5 ? last : -1);
  show();
  // An operation asked for by the caller replaces the remembered one. SelectOperation doesn't
  // render, hence the explicit call after it.
  if (Operation != NoOperation) SelectOperation(Operation);
  RenderPreview();
}

void TFormLayerAlphaChannel::SelectOperation(int32_t Code) {
  if (FUpdating || Code == NoOperation) return;
  // A refresh left over from a slider drag must not fire while the controls are being set up.
  Timer_RefreshPreview->stop();
  // Setting slider ranges and positions can trigger the slider handlers, which return while this
  // flag is up.
  FUpdating = true;
  FOperation = Code;
  ComboBox1->setCurrentIndex(Code >= 0 && Code <= 5 ? Code : -1);
  // Everything is hidden first, so each case below only has to show what its operation uses.
  for (QWidget* w : {static_cast<QWidget*>(CheckBox_ANDMode), static_cast<QWidget*>(CheckBox_TextureLike),
                     static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2), static_cast<QWidget*>(BitBtn3),
                     Panel_Shape, Panel_Gradient})
    w->hide();
  for (int n = 1; n <= 6; ++n) SliderPanels[n]->hide();
  const auto slider = [this](int n, const QString& label, int32_t max, int32_t pos) {
    TLSlider* s = SliderN(n);
    // The range is set in loading state and before the position, so that the position meets the
    // new limits and not those of the previous operation.
    s->SetLoading(true);
    s->SetMinValue(0);
    s->SetMaxValue(std::max(0, max));
    s->SetLoading(false);
    s->SetSliderPos(pos);
    SliderLabels[n]->setText(label);
    SliderPanels[n]->show();
  };
  const int32_t w = FLayerWidth, h = FLayerHeight;
  switch (Code) {
    case 1:
      slider(1, QStringLiteral("- Transparence +"), 100, 100);
      CheckBox_ANDMode->show();
      break;
    case 2:
      CheckBox_ANDMode->show();
      Panel_Gradient->show();
      break;
    case 3:
      slider(1, QStringLiteral("- Feather Size +"), 100, 100);
      break;
    case 4:
    case 5:
      if (Code == 4)
        Panel_Shape->show();
      else {
        BitBtn3->show();
        CheckBox2->show();
      }
      for (QWidget* c : {CheckBox_ANDMode, CheckBox_TextureLike, CheckBox1}) c->show();
      slider(1, QStringLiteral("- Amount +"), 100, 100);
      // Sizes and positions are in full layer pixels. An 800 x 600 layer starts with a 400 x 300
      // shape centred at (400, 300).
      slider(2, QStringLiteral("- Width +"), w, w / 2);
      slider(3, QStringLiteral("- Height +"), h, h / 2);
      slider(4, QStringLiteral(" - Position (x)+"), w, w / 2);
      slider(5, QStringLiteral(" - Position (y)+"), h, h / 2);
      slider(6, QStringLiteral("- Fade Amount +"), 100, 0);
      break;
    default:
      break;
  }
  bool any = false;
  // isHidden is used because isVisible would be false for every panel until the window itself is
  // on screen, and this also runs from the constructor and before show().
  for (int n = 1; n <= 6; ++n) any = any || !SliderPanels[n]->isHidden();
  Panel_Sliders->setVisible(any);
  FUpdating = false;
}

void TFormLayerAlphaChannel::ComputeAlpha(TBitmap& P, TBitmap& A, TBitmap& R, bool FullSize) {
  // P and A are working copies: both may be shrunk here, and A is overwritten by the operation, so
  // callers must pass freshly decoded bitmaps.
  A.SetPixelFormat(pf24bit);
  const int32_t W = P.Width(), H = P.Height();
  double s = 1;
  const int32_t bw = std::max(1, PreviewBox.width()), bh = std::max(1, PreviewBox.height());
  if (!FullSize && W > 0 && H > 0 && (W > bw || H > bh)) {
    int32_t nw = bw, nh = bh;
    // The side that exceeds the box by the larger factor decides the scale. A 1000 x 500 layer in
    // a 356 x 296 box has factors 2.81 and 1.69, so it becomes 356 x 178 with s = 0.356. Layers
    // that already fit are not enlarged and keep s = 1.
    if (double(W) / bw > double(H) / bh) {
      nh = std::max(1, rnd(double(bw) * H / W));
      s = double(bw) / W;
    } else {
      nw = std::max(1, rnd(double(bh) * W / H));
      s = double(bh) / H;
    }
    ImgProc_Resize(P, nw, nh, -1);
    ImgProc_Resize(A, nw, nh, -1);
  }
  // Qt stacks override cursors, so this one needs its own restore below even when Apply has
  // already set one.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TAlphaChannelParams params = Params();
  TBitmap shapeFile;
  if (params.Operation == 5) {
    // The last chosen file is tried first, then a default in the shapes folder, then one in the
    // brushes folder. If none exists or loading fails, the bitmap is empty and the operation
    // leaves the alpha alone.
    QString name = G_ShapesLastFileName;
    if (name.isEmpty() || !FileRoad_Exists(name)) name = G_ShapesFolder + QStringLiteral("/1.jpg");
    if (!FileRoad_Exists(name)) name = G_BrushesFolder + QStringLiteral("/brush1.bmp");
    try {
      if (FileRoad_Exists(name)) ImgIO_LoadPicture(shapeFile, name, QString());
    } catch (...) {
      shapeFile.SetSize(0, 0);
    }
    // Points at a local bitmap, which is fine because the operation is finished before this
    // function returns.
    params.ShapeFile = &shapeFile;
  }
  params.DrawGradient = [this](TBitmap& Target, bool AND) {
    // The listener is taken off while the blend mode changes. Otherwise the change could call
    // GradientChanged, which renders, which comes back here without end.
    AlphaGradient->RemoveListener(&TFormLayerAlphaChannel::GradientChanged, this);
    AlphaGradient->SetBlendMode(AND ? 21 : 0);
    AlphaGradient->AddListener(&TFormLayerAlphaChannel::GradientChanged, this);
    const TRect all{0, 0, Target.Width(), Target.Height()};
    AlphaGradient->DrawOnBitmap(Target, all, all, 0, 1);
  };
  AlphaChannel_RunOperation(params, A, s);
  AlphaChannel_Combine(P, A, R);
  QApplication::restoreOverrideCursor();
}

void TFormLayerAlphaChannel::RenderPreview() {
  if (FUpdating) return;
  QElapsedTimer clock;
  clock.start();
  QLabel* values[7] = {nullptr, Label1b, Label2b, Label3b, Label4b, Label5b, Label6b};
  // The numbers are refreshed before the empty-layer test, so they follow the sliders even when
  // there is nothing to draw.
  for (int n = 1; n <= 6; ++n) values[n]->setText(QString::number(SliderN(n)->SliderPos()));
  if (FLayerPicture->Size() == 0) return;
  TBitmap p, a, r;
  // Each read leaves the stream position behind the data, so both streams are rewound before every
  // decode.
  FLayerPicture->SetPosition(0);
  ImgIO_BitmapFromStream(p, *FLayerPicture);
  FLayerAlpha->SetPosition(0);
  ImgIO_BitmapFromStream(a, *FLayerAlpha);
  ComputeAlpha(p, a, r, false);
  TBitmap shown;
  shown.SetPixelFormat(pf24bit);
  shown.SetSize(r.Width(), r.Height());
  const TRect all{0, 0, r.Width(), r.Height()};
  // A square is a tenth of the shorter side, at least one pixel: 17 for a 356 x 178 preview.
  if (G_Pixlib) G_Pixlib->DrawCheckerboard(shown, all, all, std::max(1, std::min(r.Width(), r.Height()) / 10), 0, 0);
  ImgProc_BlendOnto24(shown, r, TInclusiveRect::FromSize(r.Width(), r.Height()), false, 0, 0, 0, 0);
  // The copy gives the pixmap pixels of its own, as the bitmap goes away when this function ends.
  Image1->setPixmap(QPixmap::fromImage(shown.WrapQImage().copy()));
  // The scroll area doesn't resize its widget by default, so the label has to take the picture's
  // size itself.
  Image1->resize(shown.Width(), shown.Height());
  LastRenderMs = std::max<int32_t>(50, int32_t(clock.elapsed()));
}

void TFormLayerAlphaChannel::SliderMoving() {
  if (FUpdating) return;
  // The first move renders at once and starts the timer. Later moves do nothing themselves; each
  // tick renders with the positions the sliders have by then.
  if (!Timer_RefreshPreview->isActive()) {
    RenderPreview();
    Timer_RefreshPreview->start();
  }
}

void TFormLayerAlphaChannel::SliderReleased() {
  if (FUpdating) return;
  // The timer repeats, so it has to be stopped here or it would go on rendering after the drag.
  Timer_RefreshPreview->stop();
  RenderPreview();
}

void TFormLayerAlphaChannel::GradientChanged(TPegtopCustomColorGradient*) {
  // The bar is redrawn even while FUpdating is set; only the preview is held back.
  ShowGradientBar();
  RenderPreview();
}

void TFormLayerAlphaChannel::ShowGradientBar() {
  // Drawn at the bar's own size so that the key marks sit where a click finds them.
  const int32_t w = std::max(2, GradientBar1->width()), h = std::max(8, GradientBar1->height());
  TBitmap sample;
  sample.SetPixelFormat(pf24bit);
  // The lowest five rows are left free for the key marks. The minimum height of 8 keeps at least
  // three rows for the sample.
  sample.SetSize(w, h - 5);
  AlphaGradient->DrawSample(sample, false);
  QPixmap bar(w, h);
  bar.fill(Qt::white);
  QPainter p(&bar);
  p.drawImage(0, 0, sample.WrapQImage());
  p.setPen(Qt::black);
  const auto& keys = AlphaGradient->Color().Keys();
  for (int32_t i = 0; i < keys.Count(); ++i) {
    // Key positions run from 0 to 999 and map to pixels 0 to w - 1. On a bar 200 wide, position
    // 500 falls on pixel 500 * 199 / 999 = 99.
    const int32_t x = keys.Key(i)->Position() * (w - 1) / 999;
    p.setBrush(keys.Key(i) == FDragKey ? Qt::black : Qt::white);
    p.drawPolygon(QPolygon({QPoint(x, h - 6), QPoint(x - 3, h - 1), QPoint(x + 3, h - 1)}));
  }
  p.end();
  GradientBar1->setPixmap(bar);
}

int32_t TFormLayerAlphaChannel::BarPositionAt(int32_t X) const {
  // The reverse of the mapping in ShowGradientBar, limited to the valid range. Both round down, so
  // a round trip can lose a little: pixel 99 of 200 gives 496, not 500.
  return std::clamp(X * 999 / std::max(1, GradientBar1->width() - 1), 0, 999);
}

int32_t TFormLayerAlphaChannel::BarKeyAt(int32_t X) const {
  const auto& keys = AlphaGradient->Color().Keys();
  const int32_t w = std::max(2, GradientBar1->width());
  // A key counts as hit within four pixels. The strict comparison gives ties to the earlier key,
  // and -1 means none is near.
  int32_t best = -1, bestDistance = 5;
  for (int32_t i = 0; i < keys.Count(); ++i) {
    const int32_t d = std::abs(keys.Key(i)->Position() * (w - 1) / 999 - X);
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

void TFormLayerAlphaChannel::DirectionChanged() {
  const int32_t wp = Image_GradientPreview->Width(), hp = Image_GradientPreview->Height();
  const int32_t m = Image_GradientPreview->GripSize;
  // The far ends are pulled in by the grip size: with a width of 80 and a grip of 5, r is 74.
  const int32_t r = wp - m - 1, b = hp - m - 1;
  TPoint from, to;
  switch (Framebuttons1->Position) {
    case 0: from = {0, 0}; to = {r, b}; break;
    case 1: from = {r, 0}; to = {0, b}; break;
    case 3: from = {0, b}; to = {r, 0}; break;
    case 4: from = {r, b}; to = {0, 0}; break;
    case 5: from = {wp / 2, 0}; to = {wp / 2, b}; break;
    case 6: from = {wp / 2, b}; to = {wp / 2, 0}; break;
    case 7: from = {r, hp / 2}; to = {0, hp / 2}; break;
    case 8: from = {0, hp / 2}; to = {r, hp / 2}; break;
    default: return;
  }
  Image_GradientPreview->SetObjPoint(0, 0, from);
  Image_GradientPreview->SetObjPoint(0, 1, to);
  // Points moved from code are reported by hand, the same call that OnVectorialChanged makes.
  AlphaGradient->PreviewPointsChanged();
}

void TFormLayerAlphaChannel::ChooseShapeFile() {
  QString name = G_ShapesLastFileName.isEmpty() ? G_ShapesFolder : G_ShapesLastFileName;
  if (!PromptForFileName(name, QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp *.tif *.gif)"))) return;
  // Set before rendering, because ComputeAlpha takes the file name from this global. A cancelled
  // prompt has returned by now and changes neither global.
  G_ShapesLastFileName = name;
  G_ShapesFolder = QFileInfo(name).absolutePath();
  RenderPreview();
}

void TFormLayerAlphaChannel::Apply() {
  if (FLayerPicture->Size() == 0 || !G_CurrentProject || G_CurrentProject->CurrentImgLayerIndex < 1) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TBitmap p, a, r;
  FLayerPicture->SetPosition(0);
  ImgIO_BitmapFromStream(p, *FLayerPicture);
  FLayerAlpha->SetPosition(0);
  ImgIO_BitmapFromStream(a, *FLayerAlpha);
  // Calculated afresh from the full-size streams, not scaled up from the preview.
  ComputeAlpha(p, a, r, true);
  const int32_t i = G_CurrentProject->CurrentImgLayerIndex;
  // The undo record has to be taken before the store, while the layer still holds its old pixels.
  Undo_AddLayerRecord(i);
  Layers_StoreBitmap(i, r, true);
  Layers_MarkChanged(TLayerChange::ImagePixels, i, i);
  QApplication::restoreOverrideCursor();
  DialogApplied();
  // Comes last because closing saves the settings and leads to the deletion of this window.
  close();
}

void TFormLayerAlphaChannel::SaveSettings() {
  try {
    AlphaGradient->SaveToFile(GradientFile());
  } catch (...) {
    // The gradient is a convenience: a failed write loses only it.
  }
  // Saved on Cancel as well, since every close comes through here. A value of -1 is restored as no
  // operation.
  RegWriteInteger(Section, QStringLiteral("Last_Entry"), FOperation);
}

void TFormLayerAlphaChannel::closeEvent(QCloseEvent* Event) {
  // Close events can arrive more than once; the flag makes sure the settings are saved a single
  // time.
  if (!FClosed) {
    FClosed = true;
    Timer_RefreshPreview->stop();
    SaveSettings();
  }
  TEditDialog::closeEvent(Event);
}

bool TFormLayerAlphaChannel::eventFilter(QObject* Watched, QEvent* Event) {
  // The bar is made, and resized, before the gradient exists.
  if (Watched != GradientBar1 || !AlphaGradient) return TEditDialog::eventFilter(Watched, Event);
  auto& keys = AlphaGradient->Color().Keys();
  switch (Event->type()) {
    case QEvent::Resize:
      ShowGradientBar();
      break;
    case QEvent::MouseButtonPress: {
      const auto* e = static_cast<QMouseEvent*>(Event);
      if (e->button() != Qt::LeftButton) return true;
      const int32_t x = e->position().toPoint().x();
      if (const int32_t k = BarKeyAt(x); k >= 0) {
        // The key is held by pointer, not by index, because sorting during the drag can change its
        // index. ShowGradientBar paints this key's mark black.
        FDragKey = keys.Key(k);
        FDragStartX = x;
        FDragStartPosition = FDragKey->Position();
        ShowGradientBar();
        return true;
      }
      // A click away from the keys adds a grey key there; its level is asked for, starting at white.
      TInputQueryOptions o;
      o.MinValue = 0;
      o.MaxValue = 255;
      o.Value = 255;
      const QPoint corner = GradientBar1->mapToGlobal(QPoint(0, 0));
      // A cancelled query adds no key.
      if (InputQuery_GrayLevel(o, TPoint{corner.x(), corner.y()})) {
        const Byte v = Byte(std::clamp(rnd(o.Value), 0, 255));
        TPegtopColorKey* key = keys.Add();
        key->SetPosition(BarPositionAt(x));
        // The same level goes into all three colour bytes, so 128 gives 0x808080, a neutral grey.
        key->SetColor(TColor(v | (v << 8) | (v << 16)));
      }
      return true;
    }
    case QEvent::MouseMove:
      if (FDragKey) {
        const auto* e = static_cast<QMouseEvent*>(Event);
        // Moved by the distance dragged, so that a press without sideways motion keeps the position.
        const int32_t dx = e->position().toPoint().x() - FDragStartX;
        // Pixels are turned into position units: on a bar 200 wide, a drag of 20 pixels moves the
        // key by 20 * 999 / 199 = 100.
        FDragKey->SetPosition(FDragStartPosition + dx * 999 / std::max(1, GradientBar1->width() - 1));
        // Restores the order by position when the dragged key has passed a neighbour.
        keys.SortKeys();
      }
      return true;
    case QEvent::MouseButtonRelease:
      if (FDragKey) {
        TPegtopGradientKey* key = FDragKey;
        // Cleared before the redraw, so the mark goes back to white and later moves no longer drag
        // the key.
        FDragKey = nullptr;
        // Dropped well above or below the bar: the key goes, as long as one stays.
        const int32_t y = static_cast<QMouseEvent*>(Event)->position().toPoint().y();
        // For the bar's height of 18 this means above -18 or below 36, so small slips of the mouse
        // don't delete a key.
        const bool off = y < -GradientBar1->height() || y > 2 * GradientBar1->height();
        if (off && keys.Count() > 1)
          keys.Remove(key);
        else
          ShowGradientBar();
      }
      return true;
    default:
      break;
  }
  return TEditDialog::eventFilter(Watched, Event);
}
