/*
 * Edits tone curves over an input and output range of 0..255 and draws them with a grid, captions
 * and an optional histogram. The mouse handlers change FWorkingPoints, a copy of the active
 * channel's list that is written back to FChannels after each edit. Redraw renders the bitmap and
 * requests a paint, while Changed also fires OnChangeCurve; paintEvent only copies the finished
 * bitmap. Drawing up to FlipBuffer uses rows that grow upwards, so the plot's base has the smaller
 * row number and the mouse code has to turn y round.
 */
#include "KG_Comps/RGBCurvesdiagrammer.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <cmath>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/SystemColors.h"

namespace {
// Histogram layer colours; green is the class library's clGreen.
constexpr TColor kLayerColors[4] = {clRed, clGreen, clBlue, clBlack};

// The straight line from corner to corner, where output equals input.
TCurveDoublePointsarray ResetList() { return {{0, 0}, {255, 255}}; }
}  // namespace

// Copies the margins alone: the plot rectangle is derived by UpdateGeometry, and Buffer must go on
// pointing at the owner's own bitmap.
void TCurveGraph::Assign(const TCurveGraph& Source) {
  Margin_Left = Source.Margin_Left;
  Margin_Right = Source.Margin_Right;
  Margin_Top = Source.Margin_Top;
  Margin_Bottom = Source.Margin_Bottom;
}

TRGBCurves::TRGBCurves(QWidget* parent) : QWidget(parent) {
  // ResetCurves runs before FGraph exists; this flag keeps it from rendering, and resizeEvent
  // checks it too.
  FCreating = true;
  resize(150, 150);
  setCursor(Qt::CrossCursor);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  FFont.Name = QStringLiteral("Times New Roman");
  FFont.SetSize(8);
  FBuffer = std::make_unique<TBitmap>(0, 0, pf24bit);
  ResetCurves();
  FGraph = std::make_unique<TCurveGraph>();
  // A borrowed pointer; FBuffer remains the owner.
  FGraph->Buffer = FBuffer.get();
  UpdateGeometry();
  FCreating = false;
}

TRGBCurves::~TRGBCurves() = default;

// ---- properties

void TRGBCurves::SetInterpLinear_Min(int32_t value) {
  // Limited to 0..100 and then to the other bound, so the minimum cannot pass the maximum: with a
  // maximum of 60, a value of 80 becomes 60.
  FInterpLinear_Min = std::min(EnsureRange(value, 0, 100), FInterpLinear_Max);
  Changed();
}

void TRGBCurves::SetInterpLinear_Max(int32_t value) {
  FInterpLinear_Max = std::max(EnsureRange(value, 0, 100), FInterpLinear_Min);
  Changed();
}

void TRGBCurves::SetCurveMode(Tcurvemode value) {
  FCurveMode = value;
  setCursor(value == cmViewFunction ? Qt::ArrowCursor : Qt::CrossCursor);
  Changed();
}

void TRGBCurves::SetFont(const TFont& value) {
  FFont = value;
  Redraw();
}

void TRGBCurves::SetPointSize(int32_t value) {
  if (value == FPointSize) return;
  FPointSize = std::max(1, value);
  Redraw();
}

void TRGBCurves::SetHistogramDisplayMode(TCurveHistogramDisplayMode value) {
  if (value == FHistogram.DisplayMode) return;
  FHistogram.DisplayMode = value;
  Redraw();
}

void TRGBCurves::SetHistogramRGBMode(TCurveHistogramRGBMode value) {
  if (value == FHistogram.RGBMode) return;
  FHistogram.RGBMode = value;
  Redraw();
}

void TRGBCurves::SetHistogramscalemode(TCurveHistogramScaleMode value) {
  FHistogram.ScaleMode = value;
  Redraw();
}

void TRGBCurves::SetGraph(const TCurveGraph& value) {
  FGraph->Assign(value);
  UpdateGeometry();
  Redraw();
}

void TRGBCurves::SetBorderFixed(Cardinal value) {
  FBorderFixed = value;
  UpdateGeometry();
  Redraw();
}

void TRGBCurves::SetShowVerticalCaptions(bool value) {
  if (value == FShowVerticalCaptions) return;
  FShowVerticalCaptions = value;
  Redraw();
}

void TRGBCurves::SetShowMedianLine(bool value) {
  if (value == FShowMedianLine) return;
  FShowMedianLine = value;
  Redraw();
}

void TRGBCurves::SetColor(TColor value) {
  FColor = value;
  Redraw();
}

// ---- channels and points

TCurveDoublePointsarray& TRGBCurves::ListOf(Byte Channel) {
  // Channels 1 to 3 have lists of their own; any other number, 4 included, shares list 0.
  return FChannels[Channel >= 1 && Channel <= 3 ? Channel : 0];
}

const TCurveDoublePointsarray& TRGBCurves::ChannelPoints(Byte Channel) const {
  return FChannels[Channel >= 1 && Channel <= 3 ? Channel : 0];
}

void TRGBCurves::StoreWorkingPoints() { ListOf(FActiveChannel) = FWorkingPoints; }

void TRGBCurves::LoadWorkingPoints() { FWorkingPoints = ListOf(FActiveChannel); }

// Resets the working copy together with all stored lists; if just one side were reset, the next
// store or load would bring old points back.
void TRGBCurves::ResetCurves() {
  FActiveChannel = 0;
  FDragState = 0;
  FSpline.clear();
  FWorkingPoints = ResetList();
  for (auto& list : FChannels) list = ResetList();
  if (!FCreating) Changed();
  if (OnChangeRGBMode) OnChangeRGBMode(this);
}

void TRGBCurves::SetActiveChannel(Byte Channel) {
  // Must come before FActiveChannel changes, or the points would be stored in the new channel's
  // list.
  StoreWorkingPoints();
  FActiveChannel = Channel;
  // Larger numbers leave the viewed channel as it was.
  if (Channel <= 4) FViewChannel = Channel;
  LoadWorkingPoints();
  Redraw();
  if (OnChangeRGBMode) OnChangeRGBMode(this);
}

// Coordinates are compared with a tolerance of 0.01, since they may come from a drag as fractions.
bool TRGBCurves::PointExists(double X, double Y) const {
  const float x = float(X), y = float(Y);
  for (const auto& p : FWorkingPoints)
    if (std::fabs(p.X - x) < 0.01 && std::fabs(p.Y - y) < 0.01) return true;
  return false;
}

void TRGBCurves::AddPoint(TPoint P) { AddPointXY(P.X, P.Y); }

// Returns true when nothing was added, because the point or its x is already taken, and false
// after an insertion. Adding x 100 to points at 0 and 255 puts it at index 1, which also becomes
// FCurrentIndex.
bool TRGBCurves::AddPointXY(double X, double Y) {
  if (PointExists(X, Y)) return true;
  // A second point of the same x would make the curve's spline divide by zero.
  for (const auto& p : FWorkingPoints)
    if (std::fabs(p.X - X) < 0.01) return true;
  // In x order, also before the first point: a curve's points must keep increasing in x.
  size_t at = 0;
  while (at < FWorkingPoints.size() && FWorkingPoints[at].X < X) ++at;
  FWorkingPoints.insert(FWorkingPoints.begin() + std::ptrdiff_t(at), TCurveDoublePoint{X, Y});
  FCurrentIndex = int32_t(at);
  StoreWorkingPoints();
  return false;
}

void TRGBCurves::DeletePoint(int32_t Index) {
  // Two points always remain, the least that still makes a curve.
  if (FWorkingPoints.size() < 3 || Index < 0 || Index >= int32_t(FWorkingPoints.size())) return;
  FWorkingPoints.erase(FWorkingPoints.begin() + Index);
  StoreWorkingPoints();
}

// Does nothing when the target equals an existing point, the moved one included. It does not check
// the order in x; the caller has to keep x between the neighbours, as mouseMoveEvent does.
void TRGBCurves::MovePoint(int32_t Index, double X, double Y) {
  if (Index < 0 || Index >= int32_t(FWorkingPoints.size()) || PointExists(X, Y)) return;
  FWorkingPoints[size_t(Index)] = {X, Y};
  ListOf(FActiveChannel) = FWorkingPoints;
}

// ---- drawing

void TRGBCurves::Redraw() {
  // While FLoading is set, neither this nor Changed draws or notifies; Loaded ends that with one
  // full rebuild.
  if (FLoading) return;
  RenderBuffer();
  PaintBuffer();
}

void TRGBCurves::Changed() {
  if (FLoading) return;
  Rebuild();
  PaintBuffer();
}

void TRGBCurves::Rebuild() {
  RenderBuffer();
  if (OnChangeCurve) OnChangeCurve(this);
}

void TRGBCurves::Loaded() {
  FLoading = false;
  Rebuild();
}

void TRGBCurves::PaintBuffer() { update(); }

// Derives the plot rectangle and the pixels per curve unit from the widget's size. With width 300,
// border 4 and side margins 20 and 21, the plot is 255 wide, the x scale 1 and PlotLeft 22. It
// must run after each change of size, border or margins, since drawing and mouse code both use
// these values.
void TRGBCurves::UpdateGeometry() {
  if (!FGraph) return;
  TCurveGraph& g = *FGraph;
  const int32_t B = int32_t(FBorderFixed);
  g.PlotWidth = width() - B - g.Margin_Left - g.Margin_Right;
  g.PlotHeight = height() - B - g.Margin_Top - g.Margin_Bottom;
  g.PlotLeft = g.Margin_Left + B / 2;
  g.PlotBase = g.Margin_Top + B / 2;
  g.PlotRight = g.PlotLeft + g.PlotWidth;
  g.PlotTop = g.PlotBase + g.PlotHeight;
  FXScale = float(g.PlotWidth) / 255.0f;
  FYScale = float(g.PlotHeight) / 255.0f;
}

// A control smaller than its fixed border has no plot to map the mouse to.
bool TRGBCurves::PlotUsable() const { return FXScale > 0 && FYScale > 0; }

// Maps curve units to the bitmap as it is before the flip, where a larger y means a larger row.
TPoint TRGBCurves::ToBuffer(double X, double Y) const {
  return {int32_t(Round(X * double(FXScale))) + FGraph->PlotLeft, int32_t(Round(Y * double(FYScale))) + FGraph->PlotBase};
}

// The order matters: histogram, grid and curves are drawn upside down and turned by FlipBuffer,
// while the captions follow the flip so that their text stands upright. Histogram and grid come
// before the curves, which stay on top.
void TRGBCurves::RenderBuffer() {
  const int32_t W = width(), H = height();
  if (W == 0 || H == 0) return;
  // The widget's size may have changed since the last render.
  UpdateGeometry();
  FBuffer->SetSize(W, H);
  TCanvas& c = FBuffer->Canvas();
  c.Brush.Style = bsSolid;
  c.Brush.Color = ColorToRGB(FColor);
  c.Pen.Style = psSolid;
  c.Pen.Color = clBlack;
  c.Pen.Width = 1;
  c.Rectangle(0, 0, W, H);
  if (ShowHistogram && FHistogram.Computed) DrawHistogram(c);
  DrawGrid(c);
  DrawCurves(c);
  FlipBuffer();
  DrawCaptions(c);
}

// Draws each chosen channel's 256 counts as one polygon, all on a common scale so that the layers
// can be compared.
void TRGBCurves::DrawHistogram(TCanvas& Canvas) {
  const TCurveGraph& g = *FGraph;
  int64_t peak = 0, meanMax = 0;
  for (int i = 0; i < 4; ++i) {
    peak = std::max(peak, FHistogram.Peaks[size_t(i)]);
    meanMax = std::max(meanMax, FHistogram.Means[size_t(i)]);
  }
  // Automatic mode turns logarithmic when the largest mean is at most a fifth of the peak: with a
  // peak of 1000, a mean of 150 does and one of 300 does not.
  const bool logScale = FHistogram.ScaleMode == HSmLog ||
                        (FHistogram.ScaleMode == HSmauto && (long double)meanMax <= 0.2L * (long double)peak);
  // A linear scale of an empty histogram has nothing to show.
  if (!logScale && peak <= 0) return;
  const float xStep = float(g.PlotRight - g.PlotLeft) / 255.0f;
  // With peak 1024 and a plot 200 high, each doubling takes 20 pixels, so a count of 32 rises 100.
  // The inner limits keep log2 away from 0 and the divisor at 1 or more.
  const long double yStep =
      logScale ? (long double)(g.PlotTop - g.PlotBase) / std::max(std::log2((long double)std::max<int64_t>(peak, 1)), 1.0L)
               : (long double)(g.PlotTop - g.PlotBase) / (long double)peak;

  const int order[4] = {2, 1, 0, 3};  // blue, green, red, grey
  const TCurveHistogramRGBMode selectors[4] = {HmRed, HmGreen, HmBlue, HmGray};
  for (int layer : order) {
    if (FHistogram.RGBMode != HmAll && FHistogram.RGBMode != selectors[layer]) continue;
    const TColor color = kLayerColors[layer];
    std::vector<TPoint> poly;
    // 256 counts plus the three points that close the outline.
    poly.reserve(259);
    for (int k = 0; k < 256; ++k) {
      const int64_t count = FHistogram.Counts[size_t(layer)][size_t(k)];
      const long double v = logScale ? std::log2((long double)std::max<int64_t>(count, 1)) : (long double)count;
      poly.push_back({int32_t(Round((long double)k * xStep)) + g.PlotLeft, int32_t(Round(v * yStep)) + g.PlotBase});
    }
    // Goes down to the base at the right, back along it to the left, and up to the first count.
    poly.push_back({int32_t(Round(255.0L * xStep)) + g.PlotLeft, g.PlotBase});
    poly.push_back({g.PlotLeft, g.PlotBase});
    poly.push_back({g.PlotLeft, poly[0].Y});

    Canvas.Pen.Width = 1;
    Canvas.Pen.Style = psSolid;
    Canvas.Pen.Color = color;
    Canvas.Brush.Style = bsSolid;
    Canvas.Brush.Color = color;
    switch (FHistogram.DisplayMode) {
      case HDmLines: Canvas.Polyline(poly); break;
      case HDmFilled: Canvas.Polygon(poly); break;
      case HDmTransparent: {
        // The layer is drawn alone on a bitmap of the same size, so that its pixels can be mixed
        // with what FBuffer already holds.
        TBitmap temp(FBuffer->Width(), FBuffer->Height(), pf24bit);
        TCanvas& t = temp.Canvas();
        t.Brush.Style = bsSolid;
        t.Brush.Color = ColorToRGB(FColor);
        t.FillRect(Rect(0, 0, temp.Width(), temp.Height()));
        t.Pen = Canvas.Pen;
        t.Brush = Canvas.Brush;
        // When all layers are shown, grey comes last and gets just its outline; a filled grey
        // would tint the three colours under it.
        if (!(layer == 3 && FHistogram.RGBMode == HmAll)) {
          // The fill goes without a pen, because the Polyline below draws the outline in either
          // case.
          t.Pen.Style = psClear;
          t.Polygon(poly);
          t.Pen.Style = psSolid;
        }
        t.Polyline(poly);
        for (int32_t y = 0; y < temp.Height(); ++y) {
          const uint8_t* s = temp.ScanLine(y);
          uint8_t* d = FBuffer->ScanLine(y);
          for (int32_t x = 0; x < temp.Width(); ++x, s += 3, d += 3) {
            // 24-bit rows store blue, green, red, so the bytes are taken in reverse.
            const TColor px = RGB(s[2], s[1], s[0]);
            // Copies over only pixels in a layer colour; the background and anything else leave
            // FBuffer untouched.
            if (px != clBlack && px != clRed && px != clGreen && px != clBlue) continue;
            for (int b = 0; b < 3; ++b) d[b] = RGBCurves_BlendHistogramLayer(s[b], d[b]);
          }
        }
        break;
      }
    }
  }
}

// Draws the frame and the dash-dotted lines and also notes where each line lies, for DrawCaptions
// to use later. Lines stand 64 curve units apart: a plot 255 wide has them at 64, 128 and 192,
// which fill entries 1 to 3 between the two fixed ends.
void TRGBCurves::DrawGrid(TCanvas& Canvas) {
  const TCurveGraph& g = *FGraph;
  FBottomCaptions.assign(5, TPoint{});
  FLeftCaptions.assign(5, TPoint{});
  FBottomCaptions[0] = {g.PlotLeft, g.PlotBase};
  FBottomCaptions[4] = {g.PlotRight, g.PlotBase};
  FLeftCaptions[0] = {g.PlotLeft, g.PlotBase};
  FLeftCaptions[4] = {g.PlotLeft, g.PlotTop};
  int32_t stepX = int32_t(Round(64.0f * FXScale)), stepY = int32_t(Round(64.0f * FYScale));
  // On a very small plot the step rounds to 0, and the remainder below would divide by zero.
  if (stepX == 0) stepX = 1;
  if (stepY == 0) stepY = 1;

  Canvas.Brush.Style = bsClear;
  Canvas.Pen.Color = clBlack;
  Canvas.Pen.Width = 0;
  Canvas.Pen.Style = psSolid;
  Canvas.Rectangle(g.PlotLeft, g.PlotBase, g.PlotRight, g.PlotTop);

  Canvas.Pen.Style = psDashDot;
  size_t next = 1;
  for (int32_t col = g.PlotLeft + 1; col <= g.PlotRight - 1; ++col) {
    if ((col - g.PlotLeft) % stepX != 0) continue;
    Canvas.MoveTo(col, g.PlotBase);
    Canvas.LineTo(col, g.PlotTop);
    if (next < FBottomCaptions.size()) FBottomCaptions[next++] = {col, g.PlotTop};
  }
  next = 1;
  for (int32_t row = g.PlotBase + 1; row <= g.PlotTop - 1; ++row) {
    if ((row - g.PlotBase) % stepY != 0) continue;
    Canvas.MoveTo(g.PlotLeft, row);
    Canvas.LineTo(g.PlotRight, row);
    if (next < FLeftCaptions.size()) FLeftCaptions[next++] = {g.PlotLeft, row};
  }
  // The diagonal of a curve that changes nothing.
  if (FShowMedianLine) {
    Canvas.Pen.Style = psDash;
    Canvas.MoveTo(g.PlotLeft, g.PlotBase);
    Canvas.LineTo(g.PlotRight, g.PlotTop);
  }
  Canvas.Pen.Style = psSolid;
}

void TRGBCurves::DrawCurves(TCanvas& Canvas) {
  switch (FCurveMode) {
    case cmPHPEditPoints: DrawEditCurve(Canvas); break;
    case cmViewFunction: DrawFunctionCurves(Canvas); break;
    case cmNoCurves: break;
  }
}

// Uses the working copy, so the marks belong to the active channel.
void TRGBCurves::DrawPoints(TCanvas& Canvas) {
  Canvas.Pen.Style = psSolid;
  Canvas.Pen.Width = 2;
  Canvas.Pen.Color = clBlack;
  // Half the size, rounded down: size 7 gives a circle reaching 3 pixels each way.
  const int32_t h = FPointSize / 2;
  for (const auto& p : FWorkingPoints) {
    const TBrush saved = Canvas.Brush;
    Canvas.Brush.Style = bsSolid;
    Canvas.Brush.Color = clBlack;
    const TPoint b = ToBuffer(p.X, p.Y);
    Canvas.Ellipse(b.X - h, b.Y - h, b.X + h, b.Y + h);
    Canvas.Brush = saved;
  }
}

void TRGBCurves::DrawEditCurve(TCanvas& Canvas) {
  DrawPoints(Canvas);
  // Rebuilt on each draw, since any edit of the points makes the old spline invalid; the values
  // below are read from it.
  RGBCurvesmath_BuildSpline(FSpline, FWorkingPoints);
  Canvas.Pen.Width = 1;
  Canvas.Pen.Style = psSolid;
  Canvas.Pen.Color = FActiveChannel == 1 ? clRed : FActiveChannel == 2 ? clGreen : FActiveChannel == 3 ? clBlue : clBlack;
  auto v = [&](int i) { return RGBCurvesmath_SplineValueByte(FSpline, FWorkingPoints, i, LongShare(), ShortShare()); };
  // Each value serves as the end of one segment and the start of the next, so 256 values make 255
  // segments.
  int32_t prev = v(0);
  for (int i = 0; i < 255; ++i) {
    const int32_t next = v(i + 1);
    const TPoint a = ToBuffer(i, prev), b = ToBuffer(i + 1, next);
    Canvas.MoveTo(a.X, a.Y);
    Canvas.LineTo(b.X, b.Y);
    prev = next;
  }
}

const TCurveValueFunction& TRGBCurves::FunctionOf(Byte Channel) const {
  switch (Channel) {
    case 1: return RedFunction;
    case 2: return GreenFunction;
    case 3: return BlueFunction;
    default: return MasterFunction;
  }
}

// Plots the functions the owner has assigned instead of the edited points; a channel without a
// function is skipped.
void TRGBCurves::DrawFunctionCurves(TCanvas& Canvas) {
  Canvas.Pen.Width = 0;
  Canvas.Pen.Style = psSolid;
  // Channel 4 shows the red, green and blue curves together.
  const std::vector<Byte> shown = FViewChannel == 4 ? std::vector<Byte>{1, 2, 3} : std::vector<Byte>{FViewChannel};
  for (Byte ch : shown) {
    if (ch > 3) continue;
    const TCurveValueFunction& f = FunctionOf(ch);
    if (!f) continue;
    Canvas.Pen.Color = ch == 1 ? clRed : ch == 2 ? clGreen : ch == 3 ? clBlue : clBlack;
    // A function may return values beyond the plot; they are held at its edge.
    auto v = [&](int j) { return int32_t(std::clamp<int64_t>(Round(f(float(j))), 0, 255)); };
    for (int j = 0; j < 255; ++j) {
      const TPoint a = ToBuffer(j, v(j)), b = ToBuffer(j + 1, v(j + 1));
      Canvas.MoveTo(a.X, a.Y);
      Canvas.LineTo(b.X, b.Y);
    }
  }
}

// Swaps row r with row H - 1 - r through a spare row. Stopping at H / 2 keeps each pair from being
// swapped back, and the middle row of an odd height stays in place.
void TRGBCurves::FlipBuffer() {
  const int32_t H = FBuffer->Height();
  // Three bytes per pixel, so just the pixels of a row are moved and no padding after them.
  const int32_t bytes = FBuffer->Width() * 3;
  std::vector<uint8_t> row(size_t(std::max(0, bytes)));
  for (int32_t r = 0; r < H / 2; ++r) {
    uint8_t* a = FBuffer->ScanLine(r);
    uint8_t* b = FBuffer->ScanLine(H - 1 - r);
    std::copy(a, a + bytes, row.begin());
    std::copy(b, b + bytes, a);
    std::copy(row.begin(), row.end(), b);
  }
}

void TRGBCurves::DrawCaptions(TCanvas& Canvas) {
  const TCurveGraph& g = *FGraph;
  const int32_t H = height();
  Canvas.Brush.Style = bsClear;
  Canvas.Font = FFont;
  // The widest label gives one measure for centring them all.
  const int32_t wt = Canvas.TextWidth(QStringLiteral("255")), ht = Canvas.TextHeight(QStringLiteral("255"));
  // Gives 0, 64, 128, 192 and 255; the minimum turns the fifth label from 256 into 255. Rows are
  // now counted from the top, hence H minus the noted row.
  for (size_t i = 0; i < FBottomCaptions.size(); ++i)
    Canvas.TextOut(FBottomCaptions[i].X - wt / 2, H - g.PlotBase, QString::number(std::min<size_t>(255, 64 * i)));
  if (FShowVerticalCaptions)
    for (size_t i = 1; i < FLeftCaptions.size(); ++i)
      Canvas.TextOut(g.PlotLeft - wt - 2, H - FLeftCaptions[i].Y - ht / 2, QString::number(std::min<size_t>(255, 64 * i)));
}

void TRGBCurves::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The sizes differ while no render has been made for the current size, for example during
  // loading; white then covers the widget, as its opaque attribute demands.
  if (FBuffer->Width() == width() && FBuffer->Height() == height()) p.drawImage(0, 0, BitmapToQImage(*FBuffer));
  else p.fillRect(rect(), QColor(Qt::white));
  // The painter ends before the handler is called, so the handler can open one of its own on the
  // widget.
  p.end();
  if (OnPaint) OnPaint(this);
}

void TRGBCurves::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!FCreating && !FLoading) Rebuild();
}

// ---- mouse

void TRGBCurves::mousePressEvent(QMouseEvent* event) {
  // 0 means no drag, 1 an existing point held by the mouse and 2 a point just added. Only state 1
  // moves a point, so a new one has to be pressed again before it can be dragged.
  FDragState = 0;
  // A scale of 0 must not reach the divisions below.
  if (FCurveMode != cmPHPEditPoints || !PlotUsable()) return;
  const QPoint pt = event->position().toPoint();
  const TCurveGraph& g = *FGraph;
  // Clicks in the border band count as the nearest edge of the plot, so that every point of a
  // curve stays within 0..255 and in x order.
  const int32_t x = int32_t(std::clamp<int64_t>(Round((pt.x() - g.PlotLeft) / FXScale), 0, 255));
  const int32_t y = int32_t(std::clamp<int64_t>(Round((height() - pt.y() - g.PlotBase) / FYScale), 0, 255));
  int32_t hit = -1;
  // Only x counts, within 6 curve units, so a press far above or below a point still takes it. The
  // first match wins.
  for (size_t i = 0; i < FWorkingPoints.size(); ++i)
    if (std::fabs(FWorkingPoints[i].X - x) < 6) {
      hit = int32_t(i);
      break;
    }
  FCurrentIndex = hit >= 0 ? hit : int32_t(FWorkingPoints.size());
  if (event->button() != Qt::LeftButton) {
    // Neither this nor the adding below redraws; the Changed call on release shows the result.
    if (hit >= 0 && (Options & Opt_Allow_RemovePoints)) DeletePoint(hit);
  } else if (hit >= 0) {
    FDragState = 1;
    FPressPos = {x, y};
  } else if (Options & Opt_Allow_AddPoints) {
    FDragState = 2;
    AddPoint({x, y});
  }
}

void TRGBCurves::mouseMoveEvent(QMouseEvent* event) {
  if (!PlotUsable()) return;
  const QPoint pt = event->position().toPoint();
  const TCurveGraph& g = *FGraph;
  // Kept as fractions and not clamped yet; the limits depend on the neighbouring points.
  const float fx = float(pt.x() - g.PlotLeft) / FXScale;
  const float fy = float(height() - pt.y() - g.PlotBase) / FYScale;
  bool nearPoint = false;
  for (const auto& p : FWorkingPoints)
    if (std::fabs(p.X - fx) < 7) nearPoint = true;
  // Updated on each move, also with no button down, thanks to mouse tracking.
  setCursor(nearPoint ? Qt::PointingHandCursor : FCurveMode == cmViewFunction ? Qt::ArrowCursor : Qt::CrossCursor);
  if (FDragState != 1) return;
  const int32_t i = FCurrentIndex;
  const int32_t last = int32_t(FWorkingPoints.size()) - 1;
  if (i < 0 || i > last) return;
  // One unit of distance to each neighbour keeps x increasing: between points at 50 and 100 the
  // range is 51 to 99. The first and last points are bounded by 0 and 255 on their outer side.
  const double lo = i == 0 ? 0 : FWorkingPoints[size_t(i - 1)].X + 1;
  const double hi = i == last ? 255 : FWorkingPoints[size_t(i + 1)].X - 1;
  // Read again after the handler, which can thereby limit the move to one axis or forbid it.
  TCurveCanMoveType canMove = cmoBoth;
  if (OnMovePoint) OnMovePoint(this, FPressPos, i, canMove);
  if (canMove == cmoNone) return;
  double nx = FPressPos.X, ny = FPressPos.Y;
  if (canMove == cmoBoth || canMove == cmoHorizontal) nx = std::max(lo, std::min<double>(fx, hi));
  if (canMove == cmoBoth || canMove == cmoVertical) ny = std::clamp<double>(fy, 0, 255);
  MovePoint(i, nx, ny);
  // Fires OnChangeCurve on every step of the drag, so listeners follow it live.
  Changed();
}

void TRGBCurves::mouseReleaseEvent(QMouseEvent*) {
  FDragState = 0;
  // Runs on every release, also when no point changed, and shows what the press added or removed.
  Changed();
}
