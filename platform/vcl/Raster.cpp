#include "platform/vcl/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Pixel centres exactly on an edge count as inside.
constexpr double Eps = 1e-9;

int32_t FirstCentreAtOrAfter(double v) { return int32_t(std::ceil(v - 0.5 - Eps)); }
int32_t LastCentreAtOrBefore(double v) { return int32_t(std::floor(v - 0.5 + Eps)); }

// The centres of a box with rounded corners in edge coordinates (pixel x spans x .. x + 1): the
// first and last pixel of row Y, false when the row misses the shape.
bool RoundBoxRow(double L, double T, double R, double B, double Rx, double Ry, int32_t Y, int32_t& X0, int32_t& X1) {
  if (R <= L || B <= T) return false;
  const double yc = Y + 0.5;
  if (yc < T - Eps || yc > B + Eps) return false;
  Rx = std::clamp(Rx, 0.0, (R - L) / 2);
  Ry = std::clamp(Ry, 0.0, (B - T) / 2);
  double dy = 0;
  if (yc < T + Ry)
    dy = T + Ry - yc;
  else if (yc > B - Ry)
    dy = yc - (B - Ry);
  double inset = 0;
  if (Ry > 0 && dy > 0) {
    const double q = std::min(1.0, dy / Ry);
    inset = Rx * (1 - std::sqrt(std::max(0.0, 1 - q * q)));
  }
  X0 = FirstCentreAtOrAfter(L + inset);
  X1 = LastCentreAtOrBefore(R - inset);
  return X0 <= X1;
}

struct TRoundBox {
  double L, T, R, B, Rx, Ry;
  // The box moved outwards by D on every side, its corner radii with it.
  TRoundBox Grown(double D) const {
    return {L - D, T - D, R + D, B + D, std::max(0.0, Rx + D), std::max(0.0, Ry + D)};
  }
  bool Row(int32_t Y, int32_t& X0, int32_t& X1) const { return RoundBoxRow(L, T, R, B, Rx, Ry, Y, X0, X1); }
};

void Bresenham(TRasterRuns& Out, TPoint A, TPoint B) {
  int32_t cx = A.X, cy = A.Y;
  const int32_t dx = std::abs(B.X - cx), dy = -std::abs(B.Y - cy);
  const int32_t sx = cx < B.X ? 1 : -1, sy = cy < B.Y ? 1 : -1;
  int32_t err = dx + dy;
  while (!(cx == B.X && cy == B.Y)) {
    Out.Add(cy, cx, cx + 1);
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      cx += sx;
    }
    if (e2 <= dx) {
      err += dx;
      cy += sy;
    }
  }
}

// Every pixel centre within Width / 2 of the segment: per row, the union of the two end discs and
// the band along the segment, which is one run since the shape is convex.
void Capsule(TRasterRuns& Out, TPoint A, TPoint B, int32_t Width) {
  const double r = Width / 2.0;
  // An even width has no middle pixel: the band sits half a pixel to the top left.
  const double shift = Width % 2 == 0 ? -0.5 : 0.0;
  const double ax = A.X + shift, ay = A.Y + shift, bx = B.X + shift, by = B.Y + shift;
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy, len = std::sqrt(len2);
  const int32_t y0 = int32_t(std::floor(std::min(ay, by) - r)) - 1, y1 = int32_t(std::ceil(std::max(ay, by) + r)) + 1;
  for (int32_t y = y0; y <= y1; ++y) {
    double lo = 1e300, hi = -1e300;
    const auto take = [&](double a, double b) {
      if (a > b) return;
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    };
    for (const auto& [px, py] : {std::pair{ax, ay}, std::pair{bx, by}}) {
      const double h = r * r - (y - py) * (y - py);
      if (h >= 0) take(px - std::sqrt(h), px + std::sqrt(h));
    }
    if (len2 > 0) {
      // Distance from the line: |(x - ax) dy - (y - ay) dx| <= r len.
      double a1 = -1e300, b1 = 1e300;
      if (dy != 0) {
        const double u = ax + ((y - ay) * dx - r * len) / dy, v = ax + ((y - ay) * dx + r * len) / dy;
        a1 = std::min(u, v);
        b1 = std::max(u, v);
      } else if (std::abs((y - ay) * dx) > r * len) {
        a1 = 1, b1 = 0;
      }
      // Projection within the segment: 0 <= (x - ax) dx + (y - ay) dy <= len2.
      double a2 = -1e300, b2 = 1e300;
      if (dx != 0) {
        const double u = ax - (y - ay) * dy / dx, v = ax + (len2 - (y - ay) * dy) / dx;
        a2 = std::min(u, v);
        b2 = std::max(u, v);
      } else {
        const double t = (y - ay) * dy;
        if (t < 0 || t > len2) a2 = 1, b2 = 0;
      }
      take(std::max(a1, a2), std::min(b1, b2));
    }
    if (lo > hi) continue;
    const int32_t x0 = int32_t(std::ceil(lo - Eps)), x1 = int32_t(std::floor(hi + Eps));
    if (x0 <= x1) Out.Add(y, x0, x1 + 1);
  }
}

}  // namespace

void TRasterRuns::Add(int32_t Y, int32_t X0, int32_t X1) {
  if (X1 <= X0) return;
  if (!FRuns.empty()) {
    const TRasterRun& last = FRuns.back();
    if (Y < last.Y || (Y == last.Y && X0 < last.X0)) FSorted = false;
  }
  FRuns.push_back({Y, X0, X1});
}

const std::vector<TRasterRun>& TRasterRuns::Runs() {
  if (!FSorted)
    std::sort(FRuns.begin(), FRuns.end(), [](const TRasterRun& a, const TRasterRun& b) {
      return a.Y != b.Y ? a.Y < b.Y : a.X0 < b.X0;
    });
  FSorted = true;
  size_t n = 0;
  for (size_t i = 0; i < FRuns.size(); ++i) {
    if (n > 0 && FRuns[n - 1].Y == FRuns[i].Y && FRuns[i].X0 <= FRuns[n - 1].X1)
      FRuns[n - 1].X1 = std::max(FRuns[n - 1].X1, FRuns[i].X1);
    else
      FRuns[n++] = FRuns[i];
  }
  FRuns.resize(n);
  return FRuns;
}

TRect TRasterRuns::Bounds() const {
  if (FRuns.empty()) return {0, 0, 0, 0};
  TRect r{FRuns[0].X0, FRuns[0].Y, FRuns[0].X1, FRuns[0].Y + 1};
  for (const TRasterRun& run : FRuns) {
    r.Left = std::min(r.Left, run.X0);
    r.Right = std::max(r.Right, run.X1);
    r.Top = std::min(r.Top, run.Y);
    r.Bottom = std::max(r.Bottom, run.Y + 1);
  }
  return r;
}

bool TRasterRuns::Contains(int32_t X, int32_t Y) {
  for (const TRasterRun& run : Runs())
    if (run.Y == Y && X >= run.X0 && X < run.X1) return true;
  return false;
}

void Raster_Line(TRasterRuns& Out, TPoint A, TPoint B, int32_t Width) {
  if (Width <= 1)
    Bresenham(Out, A, B);
  else
    Capsule(Out, A, B, Width);
}

void Raster_PolygonFill(TRasterRuns& Out, const std::vector<TPoint>& Points) {
  if (Points.size() < 3) return;
  int32_t top = Points[0].Y, bottom = Points[0].Y;
  for (const TPoint& p : Points) {
    top = std::min(top, p.Y);
    bottom = std::max(bottom, p.Y);
  }
  std::vector<double> crossings;
  for (int32_t y = top; y < bottom; ++y) {
    // Vertices lie on pixel corners, the row is sampled at its centres: no vertex is ever hit.
    const double yc = y + 0.5;
    crossings.clear();
    for (size_t i = 0; i < Points.size(); ++i) {
      const TPoint a = Points[i], b = Points[(i + 1) % Points.size()];
      if ((a.Y < yc) == (b.Y < yc)) continue;
      crossings.push_back(a.X + (yc - a.Y) * double(b.X - a.X) / double(b.Y - a.Y));
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Centres from the left crossing up to, not including, the right one.
      const int32_t x0 = int32_t(std::ceil(crossings[i] - 0.5)), x1 = int32_t(std::ceil(crossings[i + 1] - 0.5));
      Out.Add(y, x0, x1);
    }
  }
}

void Raster_RoundRect(TRasterRuns* Fill, TRasterRuns* Pen, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                      int32_t CornerW, int32_t CornerH, int32_t PenWidth) {
  if (X2 < X1) std::swap(X1, X2);
  if (Y2 < Y1) std::swap(Y1, Y2);
  if (X2 - X1 < 1 || Y2 - Y1 < 1) return;
  const TRoundBox box{double(X1), double(Y1), double(X2), double(Y2), std::abs(CornerW) / 2.0, std::abs(CornerH) / 2.0};
  const int32_t w = std::max(1, PenWidth);
  // The pen runs along the centres of the box's outer pixels and reaches Width / 2 to either side;
  // an even width has no middle pixel, so its path sits half a pixel to the top left.
  TRoundBox path = box.Grown(-0.5);
  if (w % 2 == 0) path = {path.L - 0.5, path.T - 0.5, path.R - 0.5, path.B - 0.5, path.Rx, path.Ry};
  const TRoundBox outer = path.Grown(w / 2.0), inner = path.Grown(-w / 2.0);
  const int32_t top = Pen ? int32_t(std::floor(outer.T)) - 1 : Y1, bottom = Pen ? int32_t(std::ceil(outer.B)) + 1 : Y2;
  for (int32_t y = top; y < bottom; ++y) {
    int32_t i0 = 0, i1 = -1;
    if (!Pen) {
      if (Fill && box.Row(y, i0, i1)) Fill->Add(y, i0, i1 + 1);
      continue;
    }
    int32_t o0 = 0, o1 = -1;
    if (!outer.Row(y, o0, o1)) continue;
    if (!inner.Row(y, i0, i1)) {
      Pen->Add(y, o0, o1 + 1);
      continue;
    }
    Pen->Add(y, o0, i0);
    Pen->Add(y, i1 + 1, o1 + 1);
    if (Fill) Fill->Add(y, i0, i1 + 1);
  }
}

const uint8_t* Raster_HatchPattern(TBrushStyle Style) {
  static const uint8_t Horizontal[8] = {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00};
  static const uint8_t Vertical[8] = {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08};
  static const uint8_t FDiagonal[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
  static const uint8_t BDiagonal[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
  static const uint8_t Cross[8] = {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08};
  static const uint8_t DiagCross[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
  switch (Style) {
    case bsHorizontal: return Horizontal;
    case bsVertical: return Vertical;
    case bsFDiagonal: return FDiagonal;
    case bsBDiagonal: return BDiagonal;
    case bsCross: return Cross;
    case bsDiagCross: return DiagCross;
    default: return nullptr;
  }
}

bool Raster_BrushPaints(TBrushStyle Style, int32_t X, int32_t Y) {
  if (Style == bsClear) return false;
  const uint8_t* rows = Raster_HatchPattern(Style);
  if (!rows) return true;
  return (rows[Y & 7] >> (7 - (X & 7))) & 1;
}
