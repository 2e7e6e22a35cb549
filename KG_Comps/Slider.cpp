/*
 * A slider widget that draws itself into an off-screen bitmap and keeps one integer position
 * between a minimum and a maximum. ThumbAt turns the position into a pixel and PositionAt turns a
 * pixel back; painting and mouse handling rely on them. Dragging reports through OnChanging, held
 * back by a timer and a flag shared between sliders. Releasing the mouse, the keys and the wheel
 * report through OnChange, or through OnChanging if no OnChange is set. SetSliderPos repaints but
 * calls neither.
 */
#include "KG_Comps/Slider.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionFocusRect>

#include "KG_Comps/CompsPaint.h"
#include "platform/vcl/Accessibility.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/SystemColors.h"
#include "platform/win/Dialogs.h"

namespace {
// One flag for every slider of the program: set when a slider is created and on every tick of any
// slider's timer, cleared when a dragged slider reports OnChanging.
bool GSliderThrottle = false;
}  // namespace

TLSlider::TLSlider(QWidget* parent) : QWidget(parent) {
  FTimer = new QTimer(this);
  FTimer->setInterval(90);
  connect(FTimer, &QTimer::timeout, this, &TLSlider::TimerTick);
  GSliderThrottle = true;
  // The Tab key reaches it and the arrow keys move it; a screen reader names it by its caption.
  setFocusPolicy(Qt::StrongFocus);
  SetSliderControl(this);
  SetDefaults();
}

TLSlider::~TLSlider() = default;

// The resize comes before FUnitsLength, which is a quarter of the new height: 32 / 4 = 8. While
// automatic sizing stays on, the first paint replaces the 8 x 15 thumb.
void TLSlider::SetDefaults() {
  FOrientation = orHorz;
  FPanelState = TLsliderPanelState::None;
  FPanelwidth = 1;
  FShowText = true;
  FTransparent = false;
  FShowUnits = true;
  FUnits = 10;
  FIncrement = 1;
  FUseDefaultStyle = true;
  FAutoSlider = true;
  FSliderWidth = 8;
  FSliderHeight = 15;
  FSliderColor = clBtnFace;
  FSliderBorderColor = clGray;
  FSliderLongLineColor = clGray;
  FBackColor = clBtnFace;
  FSliderPos = 50;
  FMinValue = 0;
  FMaxValue = 100;
  resize(250, 32);
  FUnitsLength = height() / 4;
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLSlider::Changed() { update(); }

void TLSlider::SetOrientation(TLSliderOrientation value) {
  if (value == FOrientation) return;
  FOrientation = value;
  // Turning a 250 x 32 slider makes it 32 x 250 and swaps the thumb's sides to match; while
  // FLoading is set, sizes are left as they are.
  if (!FLoading) {
    std::swap(FSliderWidth, FSliderHeight);
    resize(height(), width());
  }
  Changed();
}

void TLSlider::SetPanelState(TLsliderPanelState value) {
  FPanelState = value;
  Changed();
}

void TLSlider::SetPanelwidth(Byte value) {
  FPanelwidth = value > 2 ? 2 : value;
  Changed();
}

void TLSlider::SetShowText(bool value) {
  FShowText = value;
  Changed();
}

void TLSlider::SetShowUnits(bool value) {
  FShowUnits = value;
  Changed();
}

// Zero is refused with a message because DrawUnits divides by FUnits.
void TLSlider::SetUnits(Byte value) {
  if (value == 0)
    Application_MessageBox(QStringLiteral("Sorry - At least one unit is necessary! Use ShowUnits() to disable units"),
                           QStringLiteral("Error"), MB_OK | MB_ICONERROR);
  else
    FUnits = value;
  Changed();
}

void TLSlider::SetUnitsLength(int32_t value) {
  FUnitsLength = value;
  Changed();
}

void TLSlider::SetUseDefaultStyle(bool value) {
  FUseDefaultStyle = value;
  Changed();
}

void TLSlider::SetAutoSlider(bool value) {
  FAutoSlider = value;
  if (value) {
    FSliderWidth = Byte(width() / 10);
    FSliderHeight = Byte(height() / 8);
    Changed();
  }
}

// Caps the thumb of a horizontal slider at half the widget, and turns automatic sizing off, since
// paintEvent would otherwise replace the width just set.
void TLSlider::SetSliderWidth(Byte value) {
  const int32_t limit = FOrientation == orVert ? height() : width() / 2;
  FSliderWidth = Byte(std::min<int32_t>(value, limit));
  FAutoSlider = false;
  Changed();
}

void TLSlider::SetSliderHeight(Byte value) {
  const int32_t limit = FOrientation == orVert ? width() : height();
  FSliderHeight = Byte(std::min<int32_t>(value, limit));
  FAutoSlider = false;
  Changed();
}

void TLSlider::SetSliderColor(TColor value) {
  FSliderColor = value;
  Changed();
}

void TLSlider::SetSliderBorderColor(TColor value) {
  FSliderBorderColor = value;
  Changed();
}

void TLSlider::SetSliderLongLineColor(TColor value) {
  FSliderLongLineColor = value;
  Changed();
}

void TLSlider::SetBackColor(TColor value) {
  FBackColor = value;
  Changed();
}

// A value outside the range is dropped, not clamped as in MoveTo: with 0 to 100, setting 120
// leaves the position alone.
void TLSlider::SetSliderPos(int32_t value) {
  if (value >= FMinValue && value <= FMaxValue) FSliderPos = value;
  Changed();
}

// Outside loading, a minimum above the current maximum is ignored, so going from 0..100 to
// 200..300 means setting the maximum first. The position is pulled into the new range without a
// callback.
void TLSlider::SetMinValue(int32_t value) {
  if (value > FMaxValue && !FLoading) return;
  FMinValue = value;
  if (FSliderPos < FMinValue) FSliderPos = FMinValue;
  Changed();
}

void TLSlider::SetMaxValue(int32_t value) {
  if (value < FMinValue && !FLoading) return;
  FMaxValue = value;
  if (FSliderPos > FMaxValue) FSliderPos = FMaxValue;
  Changed();
}

void TLSlider::SetOnGetSliderBMP(TLSliderGetExternalBitmapEvent value) {
  FOnGetSliderBMP = std::move(value);
  Changed();
}

void TLSlider::LimitPosition() {
  if (FSliderPos < FMinValue) FSliderPos = FMinValue;
  if (FSliderPos > FMaxValue) FSliderPos = FMaxValue;
}

void TLSlider::TimerTick() { GSliderThrottle = true; }

// The thumb centre on a track of Extent pixels with a thumb Thumb pixels long.
uint16_t TLSlider::ThumbAt(int32_t extent, int32_t thumb) const {
  if (FMaxValue - FMinValue <= 0) return 1;
  // The thumb's centre travels extent - thumb pixels, starting half a thumb in. For width 250,
  // thumb 25 and position 40 of 0..100: 225 * 40 / 100 = 90, plus 12 gives 102. The product is
  // taken in 64 bits so that a large range does not overflow it.
  const long double share = (long double)(int64_t(extent - thumb) * (int64_t(FSliderPos) - FMinValue)) /
                            (long double)(int64_t(FMaxValue) - FMinValue);
  return uint16_t(Round(share) + thumb / 2);
}

// A track without length (a control no wider than its thumb) maps every point to the position
// the slider already has.
int32_t TLSlider::PositionAt(int32_t coord, int32_t extent, int32_t thumb) const {
  const int32_t track = extent - thumb;
  if (track <= 0) return FSliderPos;
  // The inverse of ThumbAt: 102 - 12 = 90, and 90 * 100 / 225 = 40. A point off the track gives a
  // position out of range, such as -5 for pixel 0, so the caller has to clamp.
  return int32_t(FMinValue + Round((long double)(int64_t(coord - thumb / 2) * (int64_t(FMaxValue) - FMinValue)) /
                                   (long double)track));
}

uint16_t TLSlider::ThumbX() const { return ThumbAt(width(), FSliderWidth); }
uint16_t TLSlider::ThumbY() const { return ThumbAt(height(), FSliderHeight); }
int32_t TLSlider::PositionFromX(int32_t X) const { return PositionAt(X, width(), FSliderWidth); }
int32_t TLSlider::PositionFromY(int32_t Y) const { return PositionAt(Y, height(), FSliderHeight); }

void TLSlider::DrawUnits(TCanvas& canvas) {
  const int32_t L = FUnitsLength % 256;
  canvas.Pen.Color = ColorToRGB(FSliderLongLineColor);
  canvas.Pen.Style = psSolid;
  canvas.Pen.Width = 1;
  // Draws FUnits + 1 marks, two pixels thick and spaced over the same travel as the thumb's
  // centre. With the numbers above and 10 units, the last mark is at 225 * 10 / 10 + 12 = 237,
  // where the thumb stands at the maximum.
  for (int32_t i = 0; i <= FUnits; ++i) {
    if (FOrientation == orHorz) {
      const int32_t x = (width() - FSliderWidth) * i / FUnits + FSliderWidth / 2;
      canvas.MoveTo(x, L);
      canvas.LineTo(x, 2 * L);
      canvas.MoveTo(x + 1, L);
      canvas.LineTo(x + 1, 2 * L);
    } else {
      const int32_t y = (height() - FSliderHeight) * i / FUnits + FSliderHeight / 2;
      canvas.MoveTo(L, y);
      canvas.LineTo(2 * L, y);
      canvas.MoveTo(L, y + 1);
      canvas.LineTo(2 * L, y + 1);
    }
  }
}

void TLSlider::DrawThumb(TCanvas& canvas) {
  if (FOnGetSliderBMP) FOnGetSliderBMP(nullptr);
  const int32_t W = width(), H = height();
  const int32_t sw2 = FSliderWidth / 2, sh2 = FSliderHeight / 2;
  TRect track = FOrientation == orHorz ? Rect(sw2, sh2, W - sw2, FSliderHeight / 6 + 3)
                                       : Rect(sw2, sh2, FSliderWidth / 6 + 3, H - sh2);
  const TColor line = ColorToRGB(FSliderLongLineColor);
  Frame3D(canvas, track, line, line, 1);

  TRect t;
  if (FOrientation == orHorz) {
    // Keeps the right edge on the widget: a 24 pixel thumb at the maximum of a 250 pixel slider
    // has its centre at 238, which is cut to 237 so that the edge lands on 249, the last column.
    const int32_t c = std::min<int32_t>(ThumbX(), W - sw2 - 1);
    t = Rect(c - sw2, 0, c + sw2, FSliderHeight);
  } else {
    const int32_t c = std::min<int32_t>(ThumbY(), H - sh2 - 1);
    t = Rect(0, c - sh2, FSliderWidth, c + sh2);
  }
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = ColorToRGB(FSliderColor);
  canvas.Pen.Style = psSolid;
  canvas.Pen.Width = 1;
  canvas.Pen.Color = ColorToRGB(FSliderBorderColor);
  canvas.Polygon({{t.Left, t.Top}, {t.Right, t.Top}, {t.Right, t.Bottom}, {t.Left, t.Bottom}});
  canvas.Polyline({{t.Left, t.Bottom}, {t.Left, t.Top}, {t.Right, t.Top}});
  canvas.Polyline({{t.Right, t.Top}, {t.Right, t.Bottom}, {t.Left, t.Bottom}});
}

void TLSlider::paintEvent(QPaintEvent*) {
  // Recomputed on each paint so that the thumb follows the widget's size; the mouse handlers test
  // against the sizes left by the last paint.
  if (FAutoSlider) {
    FSliderWidth = Byte(width() / 10);
    FSliderHeight = Byte(height() / 5);
  }
  const int32_t W = width(), H = height();
  if (W <= 0 || H <= 0) return;
  // Everything up to the panel frame is drawn here and copied to the widget in one step, so no
  // half-drawn state shows. The frame comes after the thumb, and the focus rectangle goes on top
  // of the copied image.
  TBitmap buffer(W, H, pf24bit);
  TCanvas& canvas = buffer.Canvas();
  canvas.Brush.Color = ColorToRGB(FBackColor);
  canvas.Brush.Style = bsSolid;
  canvas.FillRect(Rect(0, 0, W, H));
  if (FShowUnits) DrawUnits(canvas);
  DrawThumb(canvas);

  TRect r = Rect(0, 0, W, H);
  const TColor shadow = ColorToRGB(clBtnShadow), light = ColorToRGB(clBtnHighlight);
  switch (FPanelState) {
    case TLsliderPanelState::Lowered: Frame3D(canvas, r, shadow, light, FPanelwidth); break;
    case TLsliderPanelState::Raised: Frame3D(canvas, r, light, shadow, FPanelwidth); break;
    case TLsliderPanelState::Group:
      Frame3D(canvas, r, shadow, light, 1);
      r = Rect(1, 1, W - 1, H - 1);
      Frame3D(canvas, r, light, shadow, 1);
      break;
    case TLsliderPanelState::InvGroup:
      Frame3D(canvas, r, light, shadow, 1);
      r = Rect(1, 1, W - 1, H - 1);
      Frame3D(canvas, r, shadow, light, 1);
      break;
    default: break;
  }
  QPainter p(this);
  p.drawImage(0, 0, BitmapToQImage(buffer));
  if (hasFocus()) {
    QStyleOptionFocusRect o;
    o.initFrom(this);
    o.backgroundColor = TColorToQColor(ColorToRGB(FBackColor));
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
  }
}

void TLSlider::mousePressEvent(QMouseEvent* event) {
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  if (FDragging) return;
  const QPoint pt = event->position().toPoint();
  // Only a press within half a thumb of its centre starts a drag. A press beside it changes
  // nothing yet; the release does the step.
  const bool onThumb = FOrientation == orHorz ? std::abs(pt.x() - int32_t(ThumbX())) <= FSliderWidth / 2
                                              : std::abs(pt.y() - int32_t(ThumbY())) <= FSliderHeight / 2;
  if (onThumb) FDragging = true;
}

void TLSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!FDragging) {
    LimitPosition();
    return;
  }
  // Restarts a running timer, so the tick comes 90 ms after the last move. During steady movement
  // this slider's timer stays silent, and OnChanging fires again on the first move after a pause
  // or after another slider's tick.
  FTimer->start();
  const QPoint pt = event->position().toPoint();
  FSliderPos = FOrientation == orHorz ? PositionFromX(pt.x()) : PositionFromY(pt.y());
  FSliderPos = EnsureRange(FSliderPos, FMinValue, FMaxValue);
  if (OnChanging && GSliderThrottle) {
    OnChanging(this, FSliderPos, TSlider{1});
    GSliderThrottle = false;
  }
  LimitPosition();
  repaint();
}

// Without a drag, the click moves one increment toward the pointer, whatever the distance; a
// release exactly at the centre steps down. The callback ignores the throttle flag, so the final
// position is reported even if the last moves were held back.
void TLSlider::mouseReleaseEvent(QMouseEvent* event) {
  FTimer->stop();
  if (!FDragging) {
    const QPoint pt = event->position().toPoint();
    const bool after = FOrientation == orHorz ? int32_t(ThumbX()) < pt.x() : int32_t(ThumbY()) < pt.y();
    FSliderPos = after ? FSliderPos + FIncrement : FSliderPos - FIncrement;
  }
  LimitPosition();
  repaint();
  if (OnChange) OnChange(this, FSliderPos, TSlider{1});
  else if (OnChanging) OnChanging(this, FSliderPos, TSlider{1});
  FDragging = false;
}

// Clamps before painting, so a step past the end stops there, and reports even if the position did
// not change.
void TLSlider::MoveTo(int32_t Position) {
  FSliderPos = Position;
  LimitPosition();
  repaint();
  if (OnChange) OnChange(this, FSliderPos, TSlider{1});
  else if (OnChanging) OnChanging(this, FSliderPos, TSlider{1});
}

// Uses only the sign: 120 and 240 both move one increment, and a positive delta lowers the
// position, as the Up key does.
void TLSlider::WheelStep(int32_t WheelDelta) {
  MoveTo(WheelDelta > 0 ? FSliderPos - FIncrement : FSliderPos + FIncrement);
}

void TLSlider::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: MoveTo(FSliderPos - FIncrement); break;
    case Qt::Key_Right:
    case Qt::Key_Down: MoveTo(FSliderPos + FIncrement); break;
    case Qt::Key_Home: MoveTo(FMinValue); break;
    case Qt::Key_End: MoveTo(FMaxValue); break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void TLSlider::wheelEvent(QWheelEvent* event) {
  const QPoint d = event->angleDelta();
  const int32_t delta = d.y() != 0 ? d.y() : d.x();
  // Needed because WheelStep would take 0 for a downward turn.
  if (delta == 0) return;
  WheelStep(delta);
  event->accept();
}
