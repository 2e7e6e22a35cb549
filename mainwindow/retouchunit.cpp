/*
 * Draws one brush stroke into a bitmap, normally on a worker thread. Prepare must come first;
 * RunStroke then queues pointer positions in Points, joins them into segments and lays dabs along
 * each one. PlaceDab clips a dab into G_DabRect, PaintDab picks the painter for the current tool,
 * and ForEachDabPixel hands that painter the pixels to change in place. After each segment
 * ComputeRefreshRect, UpdateView and ShowStroke carry the change to the screen, in that order, as
 * each uses the result of the one before. Mask and strength values run backwards throughout: 0 is
 * full effect, 255 is none.
 */
#include "mainwindow/retouchunit.h"

#include <QtCore/QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "KG_Lib/Mypix.h"
#include "document/GlobalHelpers.h"
#include "document/KavroBrush.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Clone.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_PaintBrush_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "mainwindow/CanvasImage.h"
#include "mainwindow/CanvasTools.h"
#include "mainwindow/PK_WinTab.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Numeric.h"
#include "platform/win/Pointer.h"

// The dab being painted, in image coordinates with inclusive edges, plus the offsets into the
// brush mask. PlaceDab writes it and ForEachDabPixel reads it.
TDabRect G_DabRect;
Tretouchthread* G_RetouchThread = nullptr;
std::array<int32_t, 9> G_RetouchKernel{};
int32_t G_RetouchKernelDivisor = 1;

namespace {

// A steady clock, so the differences SampleCursor takes cannot turn negative when the system time
// is changed.
uint64_t TickCount() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

int32_t RoundI(double v) { return int32_t(Round(v)); }

// 255 - (255 - m) x F, the scaling of a mask value toward "no effect" that every painter uses.
int32_t Toward255(int32_t m, double F) { return RoundI(255.0 - (255 - m) * F); }

}  // namespace

// Any mode outside 15 to 20 leaves the previous kernel in force. Each kernel's sum equals its
// divisor, so a flat area keeps its value: mode 15 gives 16 - 8 = 8, divided by 8.
void Retouch_SetKernel(int32_t Mode) {
  static const std::array<int32_t, 9> kernels[6] = {
      {-1, -1, -1, -1, 16, -1, -1, -1, -1}, {1, 1, 1, 1, 0, 1, 1, 1, 1},   {-1, -1, -1, 0, 1, 0, 1, 1, 1},
      {1, 1, 1, 0, 1, 0, -1, -1, -1},       {-1, 0, 1, -1, 1, 1, -1, 0, 1}, {1, 0, -1, 1, 1, -1, 1, 0, -1}};
  static const int32_t divisors[6] = {8, 8, 1, 1, 1, 1};
  if (Mode < 15 || Mode > 20) return;
  G_RetouchKernel = kernels[Mode - 15];
  G_RetouchKernelDivisor = divisors[Mode - 15];
}

// New value of a pixel's fourth byte, which holds transparency (0 opaque, 255 clear), when paint
// lands on it. Strength 255 returns Alpha unchanged and Strength 0 returns 0. Between them the
// curve is gentler than a straight line: Alpha 255 with Strength 128 gives f = 55 and so 200, not
// 128.
uint8_t Retouch_AlphaEntry(int32_t Alpha, int32_t Strength) {
  const double k = (255 - Strength) / 255.0;
  const double e = 1 + 2.4 * std::sqrt(Alpha / 255.0) * k;
  const int32_t f = k <= 0 ? 0 : RoundI(255 * std::pow(k, e));
  return uint8_t(Alpha - (Alpha * f) / 255);
}

// Lowers the strength value, which means more colour, where the pixel is rather transparent. Up to
// Alpha 127 the base is 1 and Strength comes back unchanged; at Alpha 255 the factor is
// (127/255)^1.5, so 200 becomes 70.
uint8_t Retouch_StrengthEntry(int32_t Strength, int32_t Alpha) {
  const double base = std::min(255, 382 - Alpha) / 255.0;
  return uint8_t(std::clamp(RoundI(Strength * std::pow(base, 0.5 + Alpha / 255.0)), 0, 255));
}

// Created suspended, so that Prepare can fill the fields before Execute reads them.
Tretouchthread::Tretouchthread() : TThread(true) {}

Tretouchthread::~Tretouchthread() {
  Terminate();
  // A thread that was never started would never end, so only a running one is waited for. The wait
  // must come before the brush is freed, because RunStroke uses it to the end.
  if (!Suspended() && !Finished()) WaitFor();
  // The brush writes its settings when freed: that belongs on the GUI thread.
  Brush.reset();
}

// Sets up a stroke that starts at image point X, Y. AImage and ATarget are kept as plain pointers,
// so both must stay alive until the stroke has ended.
void Tretouchthread::Prepare(TCanvasImage* AImage, TBitmap* ATarget, const TKavroBrush& ABrush,
                             const TKavro_EditingTool_PaintBrush& Tool, int32_t X, int32_t Y) {
  Brush = std::make_unique<TKavroBrush>();
  Brush->AssignFrom(ABrush, Tool.RotateBrushes);
  StopPainting = Tool.StopPainting;
  RotateBrushes = Tool.RotateBrushes;
  PaintingPrecision = Tool.PaintingPrecision;
  Image = AImage;
  Target = ATarget;
  if (Target) {
    TargetWidth = Target->Width();
    TargetHeight = Target->Height();
    // A 24-bit target is painted as the whole picture, with no offset; a 32-bit one is a layer
    // with its own position, transparency and blend mode.
    if (Target->PixelFormat() == pf24bit) {
      BytesPerPixel = 3;
      LayerX = LayerY = LayerTransparency = LayerBlendMode = 0;
    } else if (Target->PixelFormat() == pf32bit) {
      BytesPerPixel = 4;
      const int32_t index = G_CurrentProject ? G_CurrentProject->CurrentImgLayerIndex : 0;
      // Layer numbers run from 1 to the layer count here; 0 stands for no layer.
      if (G_Output && index > 0 && index <= G_Output->ImgLayerCount()) {
        const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(index);
        LayerX = l.X;
        LayerY = l.Y;
        LayerTransparency = l.Transparency;
        LayerBlendMode = l.BlendMode;
      }
    }
    TargetRows.resize(size_t(TargetHeight));
    // The row addresses are taken once for the whole stroke, so the bitmap must not be resized or
    // reallocated while it runs.
    for (int32_t y = 0; y < TargetHeight; ++y) TargetRows[size_t(y)] = Target->ScanLine(y);
  }
  BuildBrushRows();
  // All four points begin at the press point, so the first segment starts where the button went
  // down.
  Cur = SegEnd = SegStart = SegPrev = {X, Y};
  Points.assign(100, TPoint{});
  PointCount = 0;
  // RunStroke sees an empty queue when LastIndex equals PointCount - 1, which -1 and 0 satisfy at
  // the start.
  LastIndex = -1;
  PressureScale = 350;
  UsePressure = true;
}

// The pen pressure that counts as full effect. Prepare sets it back to 350, so a call made before
// Prepare is lost.
void Tretouchthread::SetPressureScale(int32_t Value) { PressureScale = std::max(100, std::min(1000, Value)); }

// Keeps pointers into RotatedMask, so it must run again after each RotateMask. The first index is
// x, the second y. BrushSide is the shorter side; an empty mask gives 0, and PlaceDab then rejects
// every dab.
void Tretouchthread::BuildBrushRows() {
  BrushRows.clear();
  BrushSide = 0;
  if (!Brush) return;
  BrushSide = int32_t(Brush->RotatedMask.size());
  for (const auto& column : Brush->RotatedMask) {
    BrushRows.push_back(column.data());
    BrushSide = std::min(BrushSide, int32_t(column.size()));
  }
}

// Works out the powers for all 256 x 256 pairs before the stroke, so the painters only look them
// up. The index order differs: AlphaTable is [transparency][strength], StrengthTable is
// [strength][transparency].
void Tretouchthread::BuildTables() {
  AlphaTable.assign(256, {});
  StrengthTable.assign(256, {});
  for (int32_t a = 0; a < 256; ++a)
    for (int32_t s = 0; s < 256; ++s) {
      AlphaTable[size_t(a)][size_t(s)] = Retouch_AlphaEntry(a, s);
      StrengthTable[size_t(s)][size_t(a)] = Retouch_StrengthEntry(s, a);
    }
}

// Gives 1.0 without an active tablet, otherwise the share of full pressure: 175 on the scale of
// 350 gives 0.5, and anything above the scale stays at 1.0. It is read anew for each dab that is
// not clipped away.
double Tretouchthread::PressureFactor() {
  if (!UsePressure || !Tablet || !Tablet->Active()) return 1.0;
  if (!Tablet->InProximity()) {
    // The pen left the tablet: the stroke ends.
    Terminate();
    return 1.0;
  }
  QThread::yieldCurrentThread();
  const int32_t pressure = Tablet->NormalPressure();
  QThread::yieldCurrentThread();
  return std::min(double(pressure) / PressureScale, 1.0);
}

// FRan lets the stroke be drawn once only, by this method or by DrawPendingEnd, whichever sets it
// first.
void Tretouchthread::Execute() {
  if (!FRan.exchange(true)) RunStroke();
}

// Draws the stroke on the caller's thread when a release point is stored but Execute never got to
// run.
void Tretouchthread::DrawPendingEnd() {
  if (FHasEndPoint && !FRan.exchange(true)) RunStroke();
}

void Tretouchthread::RunStroke() {
  if (!Image || !Target) return;
  BuildTables();
  Elapsed = 4;
  LastTick = TickCount();
  bool first = true;
  try {
    bool ending = false;
    for (;;) {
      // Points already queued are drawn even after Terminate. The release point is taken only once
      // the queue is empty, so it comes last, and the next time the queue runs dry the loop ends.
      if (LastIndex == PointCount - 1) {
        if (Terminated()) {
          if (ending || !TakeEndPoint()) break;
          ending = true;
        } else {
          const int32_t before = PointCount;
          Synchronize([this] { SampleCursor(); });
          if (PointCount == before) {
            // Nothing new: the pointer is read again after a short rest.
            if (!Terminated()) QThread::usleep(500);
            continue;
          }
        }
      }
      ++LastIndex;
      Cur = SegEnd = Points[size_t(LastIndex)];
      int32_t dx = SegEnd.X - SegStart.X, dy = SegEnd.Y - SegStart.Y;
      double dist = std::sqrt(double(dx) * dx + double(dy) * dy);
      if (!std::isfinite(dist)) {
        // A segment that cannot be measured is laid outside the picture.
        Cur = SegStart = SegEnd = {-Radius, -Radius};
        dx = dy = 0;
        dist = 0;
      }
      // At least one pixel, as the distance is divided by it below.
      const double step = std::max(1, Brush->StepPixels);
      // The release point is always drawn to: it is where the user let go.
      const bool forced = first || (ending && LastIndex == PointCount - 1);
      // With StopPainting, a point no further than one step from the last accepted one is dropped.
      // SegStart stays put meanwhile, so slow movement adds up: with a step of 5, a point 3 away
      // is dropped and the next, 6 away, is drawn.
      bool accept = forced || !StopPainting || step * 1.0 < dist;
      // Compares the lengths along each axis with those of the last accepted segment. After a move
      // of 20 across, one of 6 is dropped because 20 - 6 = 14 exceeds 6, while one of 12 passes
      // because 8 does not exceed 12.
      if (accept && !Brush->LargeSteps && StopPainting && !forced) {
        // A sharp turn back against the last segment is a jitter of the pointer.
        if (std::abs(std::abs(dx) - std::abs(SegStart.X - SegPrev.X)) > dist ||
            std::abs(std::abs(dy) - std::abs(SegStart.Y - SegPrev.Y)) > dist)
          accept = false;
      }
      if (!accept) continue;
      // The dabs are spread evenly over the segment, so the real spacing can differ from the step:
      // 12 pixels with a step of 5 gives 2 dabs, 6 apart. LargeSteps puts a single dab at the
      // segment's end.
      const int32_t count = Brush->LargeSteps ? 1 : std::max(1, RoundI(dist / step));
      const double stepX = double(dx) / count, stepY = double(dy) / count;
      if (RotateBrushes) {
        const double angle = Editor_SegmentAngle(SegEnd.X, SegEnd.Y, SegStart.X, SegStart.Y);
        if (angle != 0) {
          // Turning the mask may move its columns, so the row pointers are rebuilt before the next
          // dab.
          Brush->RotateMask(angle);
          BuildBrushRows();
        }
      }
      const double slope = dx != 0 ? double(dy) / dx : 0;
      // The first point may be sampled only after the pointer left the press point: the press
      // point gets its dab too, so the stroke starts where the button went down.
      const int32_t lastK = first && (dx != 0 || dy != 0) ? 0 : 1;
      // Runs from the new point back toward the old one. It normally stops at k = 1, because k = 0
      // is SegStart, which the previous segment already painted.
      for (int32_t k = count; k >= lastK; --k) {
        // Steps along the longer axis and derives the other from the slope, which keeps the dabs
        // on the line after rounding. For dx 10, dy 4 and two dabs they land at (10, 4) and (5, 2)
        // from the start.
        if (dx != 0 && dy != 0 && std::abs(dx) > std::abs(dy)) {
          Cur.X = SegStart.X + RoundI(k * stepX);
          Cur.Y = SegStart.Y + RoundI((Cur.X - SegStart.X) * slope);
        } else if (dx != 0 && dy != 0) {
          Cur.Y = SegStart.Y + RoundI(k * stepY);
          Cur.X = SegStart.X + RoundI((1 / slope) * (Cur.Y - SegStart.Y));
        } else {
          Cur = {SegStart.X + RoundI(k * stepX), SegStart.Y + RoundI(k * stepY)};
        }
        PlaceDab();
      }
      // The segment's rectangle grown by the radius, within the target.
      const double cx = (SegStart.X + SegEnd.X) / 2.0, cy = (SegStart.Y + SegEnd.Y) / 2.0;
      const double hx = std::abs(SegEnd.X - SegStart.X) / 2.0 + Radius, hy = std::abs(SegEnd.Y - SegStart.Y) / 2.0 + Radius;
      int32_t left = RoundI(cx - hx), right = RoundI(cx + hx), top = RoundI(cy - hy), bottom = RoundI(cy + hy);
      left = std::max(LayerX, left);
      right = std::min(LayerX + TargetWidth - 1, right);
      top = std::max(LayerY, top);
      bottom = std::min(LayerY + TargetHeight - 1, bottom);
      ComputeRefreshRect(TInclusiveRect::FromEdges(left, top, right, bottom));
      UpdateView();
      // Synchronize makes the stroke wait for the GUI thread, so the screen is not refreshed for
      // every segment: in a batch of points 10 to 29 that happens at 10 and 20, if those points
      // are accepted.
      if (first || LastIndex == BatchStart || LastIndex == (BatchStart + BatchEnd) / 2)
        Synchronize([this] { ShowStroke(); });
      first = false;
      // Reached only for accepted points, so a dropped point never becomes the start of a segment.
      SegPrev = SegStart;
      SegStart = SegEnd;
    }
  } catch (...) {
    Sleep(100);
  }
  ReleaseStroke();
}

// Forgets the cached addresses, which may not outlive the bitmap and the mask. UpdateView asks the
// bitmap for its rows when TargetRows is empty.
void Tretouchthread::ReleaseStroke() {
  TargetRows.clear();
  BrushRows.clear();
}

// Runs on the GUI thread while the stroke waits in Synchronize, so Points and the counters need no
// lock. It adds nothing once the thread is terminated.
void Tretouchthread::SampleCursor() {
  if (Terminated() || !Image) return;
  NowTick = TickCount();
  Elapsed = int64_t(NowTick - LastTick);
  LastTick = NowTick;
  const double p = std::sqrt(PaintingPrecision / 100.0);
  const double r = std::max(std::pow(std::min(Radius / 240.0, 1.0), 2), 0.05);
  // After an accepted point SegStart already stands on it, so both lengths are 0 and s is 0.5.
  // Only a dropped point leaves a length to judge.
  const bool painted = LastIndex < 0 || Points[size_t(LastIndex)] == SegStart;
  const int32_t ax = painted ? 0 : std::abs(SegEnd.X - SegStart.X), ay = painted ? 0 : std::abs(SegEnd.Y - SegStart.Y);
  // Diagonal or no movement gives 0.5; a move along one axis gives 0 (10 across: 0.5 - 10/11 is
  // negative). The + 1 avoids dividing by zero.
  const double s = std::max(0.5 - double(std::abs(ax - ay)) / (ax + ay + 1), 0.0);
  const int32_t K = RoundI(20 * p * (1 - r) * s + 1);
  int64_t n;
  if (Brush->LargeSteps) {
    n = 1;
  } else {
    // The more time has passed since the last batch, the fewer reads. Precision 25, a small radius
    // and s = 0.5 give K = 6; after 40 ms that makes 120 - 40 + 2 = 82 reads, and from 120 ms on
    // just 2.
    n = std::max<int64_t>(RoundI(20.0 * K - double(Elapsed)), 0) + 2;
    if (RotateBrushes) n = std::max<int64_t>(1, n / 2);
  }
  for (int64_t i = 0; i < n; ++i) {
    QThread::yieldCurrentThread();
    const QPoint client = Image->mapFromGlobal(Pointer_GetCursorPos());
    QThread::yieldCurrentThread();
    const TPoint at = ClientToImage(client.x(), client.y());
    if (PointCount >= int32_t(Points.size())) Points.resize(Points.size() + 1000);
    Points[size_t(PointCount++)] = at;
  }
  BatchStart = LastIndex + 1;
  BatchEnd = PointCount;
}

// Snapping is done here so that sampled points and the release point land on the same grid.
TPoint Tretouchthread::ClientToImage(int32_t ClientX, int32_t ClientY) const {
  int32_t x = View_ScreenToImageX(ClientX), y = View_ScreenToImageY(ClientY);
  if (G_CurrentProject && G_CurrentProject->SnapToGrid) Editor_SnapToGrid(x, y);
  return {x, y};
}

// Stores the point before raising the flag, so the thread that sees the flag also sees the whole
// point. Call it before Terminate: a terminated stroke with an empty queue ends at once if no
// release point is there.
void Tretouchthread::EndAt(int32_t ClientX, int32_t ClientY) {
  FEndPoint = ClientToImage(ClientX, ClientY);
  FHasEndPoint.store(true, std::memory_order_release);
}

// Clears the flag as it reads it, so the point is used once at most. A click released before the
// first sample still has PointCount 0 and is queued, which gives it its dab.
bool Tretouchthread::TakeEndPoint() {
  if (!FHasEndPoint.exchange(false, std::memory_order_acquire)) return false;
  // Once something was painted, a release where the stroke already stands adds nothing.
  if (PointCount > 0 && SegStart == FEndPoint) return false;
  if (PointCount >= int32_t(Points.size())) Points.resize(Points.size() + 1000);
  Points[size_t(PointCount++)] = FEndPoint;
  return true;
}

// Centres a square of 2 x Radius on Cur and clips it to the work area, the target and the brush
// mask. With Radius 10 at x = 100 it spans 90 to 109; a left limit of 95 moves DabLeft to 95 and
// sets DabOffsetX to 5, so the mask is still read at the right cell.
void Tretouchthread::PlaceDab() {
  TDabRect& d = G_DabRect;
  const int32_t R = Radius;
  d.DabLeft = Cur.X - R;
  d.DabTop = Cur.Y - R;
  d.DabRight = d.DabLeft + 2 * R - 1;
  d.DabBottom = d.DabTop + 2 * R - 1;
  d.DabOffsetX = d.DabOffsetY = 0;
  const TWorkArea& a = G_WorkArea;
  const int32_t minX = std::max(a.WorkArea_Left, LayerX), minY = std::max(a.WorkArea_Top, LayerY);
  if (minX > d.DabLeft) {
    d.DabOffsetX = minX - d.DabLeft;
    d.DabLeft = minX;
  }
  if (minY > d.DabTop) {
    d.DabOffsetY = minY - d.DabTop;
    d.DabTop = minY;
  }
  // The work area's right and bottom edges are exclusive, the dab's are inclusive.
  if (d.DabRight >= a.WorkArea_Right) d.DabRight = a.WorkArea_Right - 1;
  if (d.DabBottom >= a.WorkArea_Bottom) d.DabBottom = a.WorkArea_Bottom - 1;
  if (d.DabRight - LayerX >= TargetWidth) d.DabRight = LayerX + TargetWidth - 1;
  if (d.DabBottom - LayerY >= TargetHeight) d.DabBottom = LayerY + TargetHeight - 1;
  // A brush mask smaller than the radius asks for paints no cell it does not have.
  d.DabRight = std::min(d.DabRight, d.DabLeft - d.DabOffsetX + BrushSide - 1);
  d.DabBottom = std::min(d.DabBottom, d.DabTop - d.DabOffsetY + BrushSide - 1);
  if (d.DabRight < d.DabLeft || d.DabBottom < d.DabTop) return;
  ++DabCount;
  PaintDab(PressureFactor());
}

namespace {

// The density test's draws; any uniform source will do.
thread_local std::minstd_rand DensityRandom(20061);

}  // namespace

// P is the pressure factor, 1.0 for full effect. The paint brush lays plain colour in edit mode 0
// and goes to the texture and retouch painter in any other; tools not listed paint nothing.
void Tretouchthread::PaintDab(double P) {
  if (BytesPerPixel != 3 && BytesPerPixel != 4) return;
  switch (G_CurrentToolId) {
    case ToolId::EraseLayer: PaintEraseRestore(P); break;
    case ToolId::PaintBrush:
      if (G_EditMode == 0)
        PaintColour(P);
      else
        PaintTextureRetouch(P);
      break;
    case ToolId::HistoryBrush: PaintHistory(P); break;
    case ToolId::CloneBrush: PaintClone(P); break;
    default: break;
  }
}

// The pixels of the dab inside the target, the selection and the brush density, with the brush
// mask value m (pattern applied); fully transparent mask cells are skipped unless KeepFull.
template <class TPixelFn>
void Tretouchthread::ForEachDabPixel(bool KeepFull, TPixelFn&& Pixel) {
  // Pixel receives both coordinate pairs: x, y in the image, for the selection and the patterns,
  // and tx, ty in the target, for the bitmap rows.
  const TDabRect d = G_DabRect;
  const int32_t bpp = BytesPerPixel;
  const bool masked = G_Mask && G_Mask->Active;
  const bool partialDensity = Brush->Density < 100;
  const double density = Brush->Density / 100.0;
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const bool pattern = Brush->UsePattern && G_PatternWidth > 0 && G_PatternHeight > 0 &&
                       int32_t(G_PatternValues.size()) >= G_PatternWidth;
  for (int32_t y = d.DabTop; y <= d.DabBottom; ++y) {
    const int32_t ty = y - LayerY;
    if (ty < 0 || ty >= TargetHeight) continue;
    uint8_t* row = TargetRows[size_t(ty)];
    const int32_t my = d.DabOffsetY + y - d.DabTop;
    for (int32_t x = d.DabLeft; x <= d.DabRight; ++x) {
      const int32_t tx = x - LayerX;
      if (tx < 0 || tx >= TargetWidth) continue;
      // Cells is indexed by x first, then y. A pixel beyond its bounds counts as not selected.
      if (masked && (size_t(x) >= G_Mask->Cells.size() || size_t(y) >= G_Mask->Cells[size_t(x)].size() ||
                     G_Mask->Cells[size_t(x)][size_t(y)] == 0))
        continue;
      // A density of 30 lets about 30 pixels in 100 through, drawn afresh for each dab, so
      // overlapping dabs gradually fill the gaps.
      if (partialDensity && uniform(DensityRandom) > density) continue;
      int32_t m = BrushRows[size_t(d.DabOffsetX + x - d.DabLeft)][size_t(my)];
      if (!KeepFull && m == 255) continue;
      // The pattern can only weaken the dab: m = 55 with a pattern value of 128 gives 55 + 128 x
      // 200 / 255 = 155. Image coordinates keep the pattern in line from dab to dab.
      if (pattern) m = std::min(255, m + G_PatternValues[size_t(x % G_PatternWidth)][size_t(y % G_PatternHeight)] * (255 - m) / 255);
      Pixel(row + size_t(tx) * size_t(bpp), m, x, y, tx, ty);
    }
  }
}

// Changes only the transparency byte of a layer and leaves its colours, which is why restoring can
// bring erased pixels back. A 24-bit target has no such byte and is left alone.
void Tretouchthread::PaintEraseRestore(double P) {
  if (BytesPerPixel != 4) return;
  const float eraseAmount = Stroke.EraseAmount;
  const bool restore = Stroke.RestoreMode;
  ForEachDabPixel(true, [&](uint8_t* px, int32_t m, int32_t, int32_t, int32_t, int32_t) {
    if (!restore) {
      m = Toward255(m, eraseAmount);
      const int32_t s = Toward255(m, P);
      // Moves transparency toward 255: an opaque pixel (0) with s = 51 becomes -51 + 255 = 204,
      // and s = 255 changes nothing.
      px[3] = uint8_t((px[3] - 255) * s / 255 + 255);
    } else {
      const int32_t s = Toward255(m, P);
      px[3] = AlphaTable[px[3]][size_t(s)];
    }
  });
}

void Tretouchthread::PaintColour(double P) {
  const bool alpha = Stroke.PaintAlpha && BytesPerPixel == 4;
  const float intensity = Stroke.PaintIntensity;
  ForEachDabPixel(false, [&](uint8_t* px, int32_t m, int32_t, int32_t, int32_t, int32_t) {
    m = RoundI((1 - intensity) * 255.0 + intensity * m);
    int32_t s = Toward255(m, P);
    if (alpha) {
      // The strength must be looked up with the old transparency, so this comes before px[3] is
      // overwritten.
      const int32_t s2 = StrengthTable[size_t(s)][px[3]];
      px[3] = AlphaTable[px[3]][size_t(s)];
      s = s2;
    }
    int32_t r, g, b;
    // Turns the strength into a percentage of paint: s = 0 gives 100, s = 51 gives 80, s = 255
    // gives 0. The -1 values stand where the clone painter passes a source colour.
    Editor_ApplyToolToPixel(r, g, b, -1, -1, -1, px[0], px[1], px[2], 100 - RoundI(s / 2.55), 0);
    px[0] = uint8_t(b);
    px[1] = uint8_t(g);
    px[2] = uint8_t(r);
  });
}

void Tretouchthread::PaintTextureRetouch(double P) {
  const int32_t mode = G_EditMode;
  const bool alpha = Stroke.PaintAlpha && BytesPerPixel == 4;
  TBitmap* source = Stroke.Source;
  const int32_t sourceBpp = source && !source->Empty() ? source->BitsPerPixel() / 8 : 0;
  TBitmap* texture = G_WorkBitmap.get();
  const bool textureMode = mode == 1 && texture && !texture->Empty() && G_TextureWidth > 0 && G_TextureHeight > 0 &&
                           texture->BitsPerPixel() >= 24;
  const bool convolve = Stroke.Convolve;
  if (convolve) {
    if (!source || !texture || source->Empty() || texture->Empty()) return;
    const TWorkArea& a = G_WorkArea;
    // Runs once per dab, before the pixel loop, which then takes its new colours from Source. The
    // centre is given in target coordinates.
    G_Pixlib->ConvolveSpot(*source, *texture,
                           TRect{a.WorkArea_Left, a.WorkArea_Top, a.WorkArea_Right - 1, a.WorkArea_Bottom - 1},
                           G_RetouchKernel, G_RetouchKernelDivisor, Cur.X - LayerX, Cur.Y - LayerY, Radius);
  }
  const int32_t paintAmountPct = G_PaintAmount;
  ForEachDabPixel(false, [&](uint8_t* px, int32_t m, int32_t x, int32_t y, int32_t tx, int32_t ty) {
    int32_t s = Toward255(m, P);
    int32_t k[3];
    if (convolve) {
      if (tx >= source->Width() || ty >= source->Height()) return;
      const uint8_t* kp = source->ScanLine(ty) + size_t(tx) * size_t(sourceBpp);
      k[0] = kp[0];
      k[1] = kp[1];
      k[2] = kp[2];
    } else {
      if (alpha) {
        const int32_t s2 = StrengthTable[size_t(s)][px[3]];
        px[3] = AlphaTable[px[3]][size_t(s)];
        s = s2;
      }
      int32_t r2 = -1, g2 = -1, b2 = -1;
      if (textureMode) {
        // The texture is tiled from the image's origin, not from the dab, so neighbouring dabs
        // join without a seam.
        const uint8_t* tp = texture->ScanLine(y % G_TextureHeight) + size_t(x % G_TextureWidth) * size_t(texture->BitsPerPixel() / 8);
        b2 = tp[0];
        g2 = tp[1];
        r2 = tp[2];
      }
      int32_t r, g, b;
      Editor_ApplyToolToPixel(r, g, b, r2, g2, b2, px[0], px[1], px[2], paintAmountPct, Byte(mode));
      k[0] = b;
      k[1] = g;
      k[2] = r;
    }
    // Mixes the new colour k with the old pixel: k = 200 over 100 with s = 51 gives 200 - 20 =
    // 180.
    for (int c = 0; c < 3; ++c) px[c] = uint8_t((k[c] * 255 + (px[c] - k[c]) * s) / 255);
  });
}

// Blends the pixels of Stroke.Source back into the target at the same position. Transparency is
// blended too, but only when both bitmaps have four bytes per pixel.
void Tretouchthread::PaintHistory(double P) {
  TBitmap* source = Stroke.Source;
  const int32_t sourceBpp = source && !source->Empty() ? source->BitsPerPixel() / 8 : 0;
  if (sourceBpp < 3) return;
  const int32_t bytes = BytesPerPixel == 4 && sourceBpp == 4 ? 4 : 3;
  ForEachDabPixel(false, [&](uint8_t* px, int32_t m, int32_t, int32_t, int32_t tx, int32_t ty) {
    if (tx >= source->Width() || ty >= source->Height()) return;
    const int32_t s = Toward255(m, P);
    const uint8_t* h = source->ScanLine(ty) + size_t(tx) * size_t(sourceBpp);
    for (int c = 0; c < bytes; ++c) px[c] = uint8_t((h[c] * (255 - s) + px[c] * s) / 255);
  });
}

void Tretouchthread::PaintClone(double P) {
  TBitmap* source = Stroke.Source;
  const int32_t sourceBpp = source && !source->Empty() ? source->BitsPerPixel() / 8 : 0;
  if (sourceBpp < 3) return;
  const bool alpha = Stroke.PaintAlpha && BytesPerPixel == 4;
  // The fixed distance from painted point to source point: origin (50, 50) and source (80, 60)
  // give (30, 10), so pixel (100, 100) is read from (130, 110).
  const TPoint cloneShift{G_CloneSource.X - G_CloneOrigin.X, G_CloneSource.Y - G_CloneOrigin.Y};
  const float cloneAmount = Stroke.CloneAmount;
  ForEachDabPixel(false, [&](uint8_t* px, int32_t m, int32_t x, int32_t y, int32_t, int32_t) {
    const int32_t sx = x + cloneShift.X, sy = y + cloneShift.Y;
    // Tested before the transparency is touched, so a pixel without a source stays wholly
    // unchanged.
    if (sx < 0 || sy < 0 || sx >= source->Width() || sy >= source->Height()) return;
    m = Toward255(m, cloneAmount);
    int32_t s = Toward255(m, P);
    if (alpha) {
      const int32_t s2 = StrengthTable[size_t(s)][px[3]];
      px[3] = AlphaTable[px[3]][size_t(s)];
      s = s2;
    }
    const uint8_t* sp = source->ScanLine(sy) + size_t(sx) * size_t(sourceBpp);
    int32_t r, g, b;
    Editor_ApplyToolToPixel(r, g, b, sp[2], sp[1], sp[0], px[0], px[1], px[2], 100 - RoundI(s / 2.55), 21);
    px[0] = uint8_t(b);
    px[1] = uint8_t(g);
    px[2] = uint8_t(r);
  });
}

// Turns the segment's image rectangle into view pixels and clips it to View_Rect. A segment
// outside the view ends up with Right below Left or Bottom below Top, which the drawing methods
// test for.
void Tretouchthread::ComputeRefreshRect(const TInclusiveRect& Picture) {
  RefreshRectF = {View_ImageToScreenXF(float(Picture.Left)), View_ImageToScreenYF(float(Picture.Top)),
                  View_ImageToScreenXF(float(Picture.Right)), View_ImageToScreenYF(float(Picture.Bottom))};
  RefreshRect = TInclusiveRect::FromEdges(RoundI(RefreshRectF.Left), RoundI(RefreshRectF.Top),
                                          RoundI(RefreshRectF.Right), RoundI(RefreshRectF.Bottom));
  const TInclusiveRect& v = View_Rect;
  RefreshRectF.Left = std::max(RefreshRectF.Left, float(v.Left));
  RefreshRectF.Top = std::max(RefreshRectF.Top, float(v.Top));
  RefreshRectF.Right = std::min(RefreshRectF.Right, float(v.Right));
  RefreshRectF.Bottom = std::min(RefreshRectF.Bottom, float(v.Bottom));
  RefreshRect.Left = std::max(RefreshRect.Left, v.Left);
  RefreshRect.Top = std::max(RefreshRect.Top, v.Top);
  RefreshRect.Right = std::min(RefreshRect.Right, v.Right);
  RefreshRect.Bottom = std::min(RefreshRect.Bottom, v.Bottom);
}

// Redraws the refreshed part of the view bitmap from the target. A 24-bit picture is rendered
// directly at zoom 1 and above, and by StretchToView on the GUI thread below that; a 32-bit layer
// is blended over G_Display's bitmap pixel by pixel.
void Tretouchthread::UpdateView() {
  TBitmap* view = G_Output ? G_Output->View.get() : nullptr;
  if (!view || view->Empty() || !Target) return;
  TInclusiveRect r = RefreshRect;
  r.Right = std::min(r.Right, view->Width() - 1);
  r.Bottom = std::min(r.Bottom, view->Height() - 1);
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  if (r.Right < r.Left || r.Bottom < r.Top) return;
  if (BytesPerPixel == 3) {
    if (View_Zoom >= 1)
      View_RenderZoomedRect(r, *view, *Target);
    else
      Synchronize([this] { StretchToView(); });
    return;
  }
  const TBitmap* display = G_Display ? G_Display->Bitmap.get() : nullptr;
  if (!display || display->Empty() || view->BitsPerPixel() != 24) return;
  try {
    for (int32_t sy = r.Top; sy <= r.Bottom; ++sy) {
      const int32_t iy = View_ScreenToImageY(sy), ly = iy - LayerY;
      if (ly < 0 || ly >= TargetHeight || iy < 0 || iy >= display->Height()) continue;
      uint8_t* out = view->ScanLine(sy);
      const uint8_t* base = display->ScanLine(iy);
      const uint8_t* top = TargetRows.empty() ? Target->ScanLine(ly) : TargetRows[size_t(ly)];
      for (int32_t sx = r.Left; sx <= r.Right; ++sx) {
        const int32_t ix = View_ScreenToImageX(sx), lx = ix - LayerX;
        if (lx < 0 || lx >= TargetWidth || ix < 0 || ix >= display->Width()) continue;
        const uint8_t* t = top + size_t(lx) * 4;
        const uint8_t* b = base + size_t(ix) * 3;
        // Percentage of the background that stays, from the pixel's and the layer's transparency:
        // t[3] = 102 is 40, and with a layer at 50 that makes 40 x 50 / 100 + 50 = 70.
        const int32_t keep = RoundI(t[3] / 2.55) * (100 - LayerTransparency) / 100 + LayerTransparency;
        int32_t R, G, B;
        G_Pixlib->BlendPixel(Byte(LayerBlendMode), keep, t[2], t[1], t[0], b[2], b[1], b[0], R, G, B);
        uint8_t* o = out + size_t(sx) * 3;
        o[0] = uint8_t(std::clamp(B, 0, 255));
        o[1] = uint8_t(std::clamp(G, 0, 255));
        o[2] = uint8_t(std::clamp(R, 0, 255));
      }
    }
  } catch (...) {
  }
}

void Tretouchthread::StretchToView() {
  TBitmap* view = G_Output ? G_Output->View.get() : nullptr;
  if (!view || !Target) return;
  const TInclusiveRect& r = RefreshRect;
  if (r.Right < r.Left || r.Bottom < r.Top) return;
  // The edges of the view pixel after the last one are converted, because the source rectangle
  // excludes its right and bottom edges.
  const TRect source{View_ScreenToImageX(r.Left), View_ScreenToImageY(r.Top), View_ScreenToImageX(r.Right + 1),
                     View_ScreenToImageY(r.Bottom + 1)};
  G_Pixlib->StretchRect(true, *Target, *view, source, ExclusiveOf(r));
}

// Runs on the GUI thread and brings the shown picture up to date. The brush circle is drawn only
// on the shown picture, never in the view bitmap, so copying FShownBox back from the view removes
// the old circle.
void Tretouchthread::ShowStroke() {
  TBitmap* view = G_Output ? G_Output->View.get() : nullptr;
  if (!Image || !view) return;
  TBitmap& shown = Image->Picture();
  const int32_t h = RoundI(Radius * View_Zoom);
  const QPoint centre(View_ImageToScreenX(SegEnd.X), View_ImageToScreenY(SegEnd.Y));
  // Only the refreshed part and the last circles' square are copied from the view.
  const bool sameSize = shown.Width() == view->Width() && shown.Height() == view->Height();
  if (!sameSize) {
    Image->SetPicture(*view);
  } else {
    const TRect refreshed = ExclusiveOf(RefreshRect);
    if (refreshed.Right > refreshed.Left && refreshed.Bottom > refreshed.Top)
      shown.Canvas().CopyRect(refreshed, view->Canvas(), refreshed);
    if (FShownBox.Right >= FShownBox.Left) shown.Canvas().CopyRect(FShownBox, view->Canvas(), FShownBox);
  }
  // An empty box, Right below Left, means no circle is on the picture; the next call then has none
  // to remove.
  FShownBox = {0, 0, -1, -1};
  if (LastIndex == BatchStart) {
    const TRubberPen pen{pmXor, TColor(0x808080), 1};
    const TRect box{centre.x() - h, centre.y() - h, centre.x() + h, centre.y() + h};
    RubberBand_Ellipse(shown.Canvas(), pen, box);
    // Leaves a pixel of margin around the outline; right and bottom take 2 because they are
    // exclusive.
    FShownBox = {box.Left - 1, box.Top - 1, box.Right + 2, box.Bottom + 2};
    if (G_CurrentToolId == ToolId::CloneBrush) {
      TPoint src{G_CloneSource.X + SegEnd.X - G_CloneOrigin.X, G_CloneSource.Y + SegEnd.Y - G_CloneOrigin.Y};
      // In source mode 0 the source point is in its layer's coordinates and must be converted to
      // the image's before the pointer's travel is added.
      if (G_CloneSourceMode == 0) {
        src = {Layers_LayerToImageX(G_CloneSource.X, G_CloneSourceLayer) + SegEnd.X - G_CloneOrigin.X,
               Layers_LayerToImageY(G_CloneSource.Y, G_CloneSourceLayer) + SegEnd.Y - G_CloneOrigin.Y};
      }
      const QPoint c2(View_ImageToScreenX(src.X), View_ImageToScreenY(src.Y));
      const TRect box2{c2.x() - h, c2.y() - h, c2.x() + h, c2.y() + h};
      RubberBand_Ellipse(shown.Canvas(), pen, box2);
      // One box covers both circles, so the next call removes them with a single copy.
      FShownBox = {std::min(FShownBox.Left, box2.Left - 1), std::min(FShownBox.Top, box2.Top - 1),
                   std::max(FShownBox.Right, box2.Right + 2), std::max(FShownBox.Bottom, box2.Bottom + 2)};
    }
  }
  // Paints at once instead of queueing an update, so the screen is current before the stroke goes
  // on.
  Image->repaint();
}
