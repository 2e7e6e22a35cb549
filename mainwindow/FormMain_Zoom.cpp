// The view state: zoom, scroll position, centring, and the layout of the picture in the picture
// area with its scroll bars; the zoom controls and the scroll handlers.
#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <array>
#include <cmath>

#include "KG_Comps/Slider.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "mainwindow/CanvasImage.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

namespace {

int32_t RoundInt(double v) { return int32_t(std::nearbyint(v)); }

// The zoom of each preset of the zoom box; item 0 shows the current zoom.
constexpr std::array<float, 13> PresetZooms{0, 0.25f, 0.5f, 0.75f, 1, 2, 3, 4, 5, 10, 20, 30, 40};

// The picture the view shows: the layer stack's background (none without one).
bool PictureSize(int32_t& W, int32_t& H) {
  if (!G_Output || !G_Output->Background) return false;
  W = G_Output->Background->Width();
  H = G_Output->Background->Height();
  return true;
}

// The page-up and page-down step of a bar; the bar's own page step is the size of its thumb.
const char* const LargeChangeProperty = "LargeChange";

// The thumb of Bar covers Page units; as with the system's scroll bars, a thumb of Page units
// ends at the range's end, so the last position is Max - Page + 1.
void View_SetScrollPage(QScrollBar* Bar, int32_t Min, int32_t Max, int32_t Page) {
  Bar->setRange(Min, std::max(Min, Max - std::max(Page, 1) + 1));
  Bar->setPageStep(Page);
}

// One bar of the layout: Size picture pixels, Visible of them on screen, the view's scroll value.
void SetScrollBar(QScrollBar* Bar, int32_t Size, int32_t Visible, int32_t& Scroll) {
  const int32_t min = -(Size / 2), max = Size + Size / 2;
  View_SetScrollPage(Bar, min, max, std::max(0, std::min(Visible, max - min)));
  Scroll = std::max(min, std::min(max, Scroll));
  if (Bar->value() != Scroll) {
    const QSignalBlocker block(Bar);
    Bar->setValue(Scroll);
  }
  Bar->setSingleStep(std::max(1, RoundInt(Size / 50.0)));
  Bar->setProperty(LargeChangeProperty, std::max(1, RoundInt(Size / 20.0)));
}

}  // namespace

void TFormMain_Kavro::BuildView() {
  ComboBox_Zoom->clear();
  ComboBox_Zoom->addItem(QStringLiteral("100%"));
  for (const char* text : {"25%", "50%", "75%", "100%", "200%", "300%", "400%", "500%", "1000%", "2000%", "3000%", "4000%"})
    ComboBox_Zoom->addItem(QLatin1String(text));
  ComboBox_Zoom->setCurrentIndex(0);
  ComboBox_Zoom->setToolTip(QStringLiteral("Choose Preset Zoom Factor"));
  connect(ComboBox_Zoom, &QComboBox::activated, this, [this](int) { ComboBox_ZoomClick(); });
  Slider_zoom->SetMaxValue(View_ZoomToSliderPos(View_MaxZoom));
  Slider_zoom->SetMinValue(View_ZoomToSliderPos(View_MinZoom));
  Slider_zoom->SetSliderPos(100);
  Slider_zoom->OnChange = [this](QObject*, int32_t& Position, TSlider) { Slider_zoomChange(Position); };

  // A scroll bar reports the system's scroll codes: tracking while the thumb is dragged, the end
  // code when it is let go.
  for (QScrollBar* bar : {ScrollBar1, ScrollBar2}) {
    const bool horz = bar == ScrollBar1;
    auto report = [this, horz](TScrollCode code, int32_t pos) {
      if (horz)
        ScrollBar1Scroll(code, pos);
      else
        ScrollBar2Scroll(code, pos);
    };
    connect(bar, &QAbstractSlider::actionTriggered, this, [bar, report](int action) {
      TScrollCode code = scPosition;
      const int32_t large = bar->property(LargeChangeProperty).toInt();
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
        case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
        case QAbstractSlider::SliderPageStepAdd:
          code = scPageDown;
          if (large > 0) bar->setSliderPosition(bar->value() + large);
          break;
        case QAbstractSlider::SliderPageStepSub:
          code = scPageUp;
          if (large > 0) bar->setSliderPosition(bar->value() - large);
          break;
        case QAbstractSlider::SliderToMinimum: code = scTop; break;
        case QAbstractSlider::SliderToMaximum: code = scBottom; break;
        case QAbstractSlider::SliderMove: code = scTrack; break;
        default: break;
      }
      report(code, bar->sliderPosition());
    });
    connect(bar, &QAbstractSlider::sliderReleased, this, [bar, report] { report(scEndScroll, bar->sliderPosition()); });
  }

  // The View menu's zoom items and the canvas popup's.
  SetCommandHandler(QStringLiteral("ActualPixels111"), [this] { ActualPixels111Click(); });
  SetCommandHandler(QStringLiteral("FittoScreen1"), [this] { FittoScreen1Click(); });
  for (auto [name, caption] : {std::pair{"ZoomIn1", "Zoom In"}, std::pair{"ZoomOut1", "Zoom Out"}, std::pair{"MoveTo1", "Move To"}}) {
    auto* a = new QAction(QLatin1String(caption), this);
    a->setObjectName(QLatin1String(name));
    FCommands[a->objectName()] = a;
  }
  SetCommandHandler(QStringLiteral("ZoomIn1"), [this] { ZoomIn1Click(); });
  SetCommandHandler(QStringLiteral("ZoomOut1"), [this] { ZoomOut1Click(); });
  SetCommandHandler(QStringLiteral("MoveTo1"), [this] { MoveTo1Click(); });
  // The tool bar's two zoom buttons are commands of their own.
  SetCommandHandler(QStringLiteral("ToolButton_Zoom1_1"), [this] { ActualPixels111Click(); });
  SetCommandHandler(QStringLiteral("ToolButton_ZoomFit"), [this] { FittoScreen1Click(); });

  BuildRender();
  RefreshView = [this](bool ActivateAfter, bool SkipRecompose) { RefreshViewNow(ActivateAfter, SkipRecompose); };
}

// ---- geometry

// The canvas row holds the vertical band beside the picture area; its column the horizontal band
// above it. Sizes are read from the row, so that a band shown or hidden a moment ago counts at
// once, before the layout has placed the widgets again.
QSize TFormMain_Kavro::ViewAreaFullSize() const {
  const QWidget* column = Panel_PicBackground->parentWidget();
  const QWidget* row = column->parentWidget();
  QSize size = row->size();
  // A panel docked in the row beside the canvas (the Quick Fix panel) takes its own width.
  for (const QWidget* w : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != column && w != Panel_Vert_ScrollAndRuler && !w->isHidden() && !w->isWindow())
      size.rwidth() -= w->minimumWidth() == w->maximumWidth() ? w->maximumWidth() : w->width();
  return size;
}

int32_t TFormMain_Kavro::ViewAreaWidth() const {
  const int32_t band = Panel_Vert_ScrollAndRuler->isHidden() ? 0 : Panel_Vert_ScrollAndRuler->maximumWidth();
  return ViewAreaFullSize().width() - band;
}

int32_t TFormMain_Kavro::ViewAreaHeight() const {
  const int32_t band = Panel_Horz_ScrollAndRuler->isHidden() ? 0 : Panel_Horz_ScrollAndRuler->maximumHeight();
  return ViewAreaFullSize().height() - band;
}

// The picture area with the rulers but without either scroll bar: what the view decides on, so
// that the bars shown a moment ago do not change the decision.
static QSize AreaWithoutScrollBars(const TFormMain_Kavro& Form) {
  const QSize full = Form.ViewAreaFullSize();
  return QSize(full.width() - (Form.RulerBox_Y->isHidden() ? 0 : Form.RulerBand),
               full.height() - (Form.RulerBox_X->isHidden() ? 0 : Form.RulerBand));
}

bool TFormMain_Kavro::NeedsHorzScrollBar(float Zoom) const {
  int32_t W = 0, H = 0;
  if (!PictureSize(W, H)) return false;
  const double width = W * double(Zoom);
  const int32_t area = AreaWithoutScrollBars(*this).width();
  if (width > area) return true;
  // A vertical bar takes its width from the area.
  return NeedsVertScrollBar(Zoom, false) && width > area - ScrollBand;
}

bool TFormMain_Kavro::NeedsVertScrollBar(float Zoom, bool HorzBar) const {
  int32_t W = 0, H = 0;
  if (!PictureSize(W, H)) return false;
  return H * double(Zoom) > AreaWithoutScrollBars(*this).height() - (HorzBar ? ScrollBand : 0);
}

void TFormMain_Kavro::LayoutView(float Zoom) {
  int32_t W = 0, H = 0;
  if (!PictureSize(W, H)) return;
  const double z = Zoom;
  const bool horz = NeedsHorzScrollBar(Zoom);
  const bool vert = NeedsVertScrollBar(Zoom, horz);
  if (horz == ScrollBar1->isHidden() || vert == ScrollBar2->isHidden())
    ShowRulersAndScrollbars(true, horz ? 0 : 1, vert ? 0 : 1, 2);

  const int32_t areaW = ViewAreaWidth(), areaH = ViewAreaHeight();
  const int32_t excessW = RoundInt(areaW - W * z), excessH = RoundInt(areaH - H * z);
  const bool centred = G_GlobalOptions && G_GlobalOptions->GL_OPT_APPEARENCE_PICTURECENTERED;
  View_OffsetX = View_OffsetY = 0;
  if (horz) {
    View_VisibleWidth = RoundInt(areaW / z);
    View_Rect.Left = 0;
    View_Rect.Right = areaW - 1;
  } else {
    if (centred) View_OffsetX = excessW / 2;
    View_VisibleWidth = W;
    View_Rect.Left = View_OffsetX;
    View_Rect.Right = RoundInt(W * z) + View_OffsetX - 1;
  }
  if (vert) {
    View_VisibleHeight = RoundInt(areaH / z);
    View_Rect.Top = 0;
    View_Rect.Bottom = areaH - 1;
  } else {
    if (centred) View_OffsetY = excessH / 2;
    View_VisibleHeight = H;
    View_Rect.Top = View_OffsetY;
    View_Rect.Bottom = RoundInt(H * z) + View_OffsetY - 1;
  }
  View_RectWidth = View_Rect.Width();
  View_RectHeight = View_Rect.Height();

  if (horz)
    SetScrollBar(ScrollBar1, W, View_VisibleWidth, View_ScrollX);
  else
    View_ScrollX = 0;
  if (vert)
    SetScrollBar(ScrollBar2, H, View_VisibleHeight, View_ScrollY);
  else
    View_ScrollY = 0;
}

// ---- zoom

void TFormMain_Kavro::SetZoom(float Zoom) {
  View_Zoom = Zoom;
  UpdateZoomControls();
  if (Project_IsOpen()) LayoutView(Zoom);
  if (OnCloneViewZoom) OnCloneViewZoom(RoundInt(double(Zoom) * 100));
}

void TFormMain_Kavro::UpdateZoomControls() {
  const QSignalBlocker block(ComboBox_Zoom);
  auto change = std::move(Slider_zoom->OnChange);
  Slider_zoom->OnChange = nullptr;
  const QString text = QString::number(RoundInt(double(View_Zoom) * 100)) + QLatin1Char('%');
  ComboBox_Zoom->setItemText(0, text);
  Slider_zoom->setToolTip(text);
  ComboBox_Zoom->setCurrentIndex(0);
  Slider_zoom->SetSliderPos(
      std::max(Slider_zoom->MinValue(), std::min(Slider_zoom->MaxValue(), View_ZoomToSliderPos(View_Zoom))));
  Slider_zoom->OnChange = std::move(change);
}

void TFormMain_Kavro::ZoomAt(int32_t ImageX, int32_t ImageY, float Zoom) {
  SetZoom(std::min(Zoom, View_MaxZoom));
  const int32_t cx = View_ScreenToImageX(ViewAreaWidth() / 2);
  const int32_t cy = View_ScreenToImageY(ViewAreaHeight() / 2);
  View_ScrollX += ImageX - cx;
  View_ScrollY += ImageY - cy;
  if (RefreshView) RefreshView(false, true);
  for (auto [bar, value] : {std::pair{ScrollBar1, View_ScrollX}, std::pair{ScrollBar2, View_ScrollY}}) {
    const QSignalBlocker block(bar);
    bar->setValue(value);
  }
}

void TFormMain_Kavro::ZoomKeepingCentre(float Zoom) {
  ZoomAt(View_ScreenToImageX(View_RectWidth / 2 + View_OffsetX), View_ScreenToImageY(View_RectHeight / 2 + View_OffsetY),
         Zoom);
}

void TFormMain_Kavro::ZoomToFit(bool Always) {
  int32_t W = 0, H = 0;
  if (!PictureSize(W, H) || W == 0 || H == 0) return;
  const QSize area = AreaWithoutScrollBars(*this);
  const int32_t a = std::max(1, area.width()), b = std::max(1, area.height());
  if (!Always && a >= W && b >= H) return;
  const double z = double(W) / a > double(H) / b ? double(a) / W - 0.005 : double(b) / H - 0.005;
  SetZoom(float(std::max(z, 0.005)));
}

void TFormMain_Kavro::ZoomToFitAndCentre(bool Always) {
  ZoomToFit(Always);
  int32_t W = 0, H = 0;
  if (!PictureSize(W, H)) return;
  ZoomAt(W / 2, H / 2, View_Zoom);
}

void TFormMain_Kavro::UpdateZoomLimits() {
  int32_t W = 0, H = 0;
  if (!PictureSize(W, H) || W == 0 || H == 0) return;
  View_MaxZoom = float(std::min(std::max(42 - 15 * RoundInt((W + H) / 2000.0), 12), 40));
  Slider_zoom->SetMaxValue(View_ZoomToSliderPos(View_MaxZoom));
  Slider_zoom->SetMinValue(View_ZoomToSliderPos(View_MinZoom));
  if (View_Zoom > View_MaxZoom)
    SetZoom(View_MaxZoom);
  else if (View_Zoom < View_MinZoom)
    SetZoom(View_MinZoom);
}

void TFormMain_Kavro::ScrollToAndRefresh(int32_t X, int32_t Y) {
  View_ScrollX = X;
  View_ScrollY = Y;
  if (RefreshView) RefreshView(false, true);
}

// ---- handlers

void TFormMain_Kavro::ZoomIn1Click() {
  ZoomAt(PressPoint.X, PressPoint.Y, View_Zoom * 2);
  Slider_zoom->setFocus();
}

void TFormMain_Kavro::ZoomOut1Click() {
  ZoomAt(PressPoint.X, PressPoint.Y, View_Zoom * 0.5f);
  Slider_zoom->setFocus();
}

void TFormMain_Kavro::MoveTo1Click() { ZoomAt(PressPoint.X, PressPoint.Y, View_Zoom); }

void TFormMain_Kavro::ActualPixels111Click() { ZoomKeepingCentre(1); }

void TFormMain_Kavro::FittoScreen1Click() { ZoomToFitAndCentre(true); }

void TFormMain_Kavro::ComboBox_ZoomClick() {
  const int index = ComboBox_Zoom->currentIndex();
  if (index < 0 || index >= int(PresetZooms.size())) return;
  ZoomKeepingCentre(index == 0 ? View_Zoom : PresetZooms[size_t(index)]);
}

void TFormMain_Kavro::Slider_zoomChange(int32_t Position) {
  Slider_zoomChange(Position, Image1->mapFromGlobal(QCursor::pos()), QGuiApplication::mouseButtons(),
                    QGuiApplication::queryKeyboardModifiers());
}

void TFormMain_Kavro::Slider_zoomChange(int32_t Position, QPoint Mouse, Qt::MouseButtons Buttons,
                                        Qt::KeyboardModifiers Shift) {
  // A dragged slider reports again when it is let go.
  if (Buttons & Qt::LeftButton) return;
  const float z = View_SliderPosToZoom(Position);
  if (std::fabs(double(z) - View_Zoom) <= 0.000001) return;
  const int32_t x = Mouse.x(), y = Mouse.y();
  if ((Shift & Qt::ControlModifier) && x >= 0 && x <= Image1->width() && y >= 0 && y <= Image1->height()) {
    const int32_t ix = View_ScreenToImageX(x), iy = View_ScreenToImageY(y);
    ZoomAt(ix, iy, z);
    const int32_t sx = View_ImageToScreenX(ix), sy = View_ImageToScreenY(iy);
    ScrollToAndRefresh(sx + ScrollBar1->value() - Image1->width() / 2, sy + ScrollBar2->value() - Image1->height() / 2);
    return;
  }
  ZoomKeepingCentre(z);
}

namespace {

// The view follows a dragged thumb only by more than one and a half small steps; other codes
// always move it. Returns whether it moved.
bool FollowScroll(const QScrollBar* Bar, TFormMain_Kavro::TScrollCode ScrollCode, int32_t ScrollPos, int32_t& Scroll) {
  if (ScrollCode == TFormMain_Kavro::scTrack && std::abs(ScrollPos - Scroll) <= 1.5 * Bar->singleStep()) return false;
  Scroll = ScrollPos;
  return true;
}

}  // namespace

void TFormMain_Kavro::ScrollBar1Scroll(TScrollCode ScrollCode, int32_t& ScrollPos) {
  if (FollowScroll(ScrollBar1, ScrollCode, ScrollPos, View_ScrollX) && RefreshView) RefreshView(false, true);
  // User input stays out, so that a drag of the thumb does not run this handler within itself.
  if (ScrollCode == scTrack) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormMain_Kavro::ScrollBar2Scroll(TScrollCode ScrollCode, int32_t& ScrollPos) {
  if (FollowScroll(ScrollBar2, ScrollCode, ScrollPos, View_ScrollY) && RefreshView) RefreshView(false, true);
  if (ScrollCode == scTrack) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
