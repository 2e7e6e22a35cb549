/*
 * Computes new work-area rectangles and translates between dialog file types and object kinds,
 * working from the arguments alone. The square and aspect commands share a placing step that
 * either centres the result or keeps the area's corner. The kind mappings come in opposite pairs,
 * so a number changed in one function must change in its partner too.
 */
#include "mainwindow/EditCommands.h"

#include <algorithm>

#include "platform/vcl/Numeric.h"

uint8_t G_ImportAsFrames = 0;

namespace {

int32_t Width(const TWorkArea& A) { return A.WorkArea_Right - A.WorkArea_Left; }
int32_t Height(const TWorkArea& A) { return A.WorkArea_Bottom - A.WorkArea_Top; }

// Whether the area spans the whole height or the whole width: the new one is then centred.
bool Spans(const TWorkArea& A, int32_t W, int32_t H) {
  return (A.WorkArea_Top == 0 && A.WorkArea_Bottom == H) || (A.WorkArea_Left == 0 && A.WorkArea_Right == W);
}

TWorkAreaPlace Placed(const TWorkArea& A, int32_t W, int32_t H, int32_t NW, int32_t NH) {
  if (Spans(A, W, H)) return {(W - NW) / 2, (H - NH) / 2, NW, NH};
  return {A.WorkArea_Left, A.WorkArea_Top, NW, NH};
}

}  // namespace

TWorkAreaPlace WorkArea_GrowBy(const TWorkArea& A, int32_t Dx, int32_t Dy, bool Grow) {
  const int32_t s = Grow ? 1 : -1;
  // Growing an area from 10 to 50 by 5 gives left 5 and width 50; shrinking it gives 15 and 30.
  return {A.WorkArea_Left - s * Dx, A.WorkArea_Top - s * Dy, Width(A) + s * 2 * Dx, Height(A) + s * 2 * Dy};
}

TWorkAreaPlace WorkArea_Square(const TWorkArea& A, int32_t W, int32_t H) {
  const int32_t s = std::min(Width(A), Height(A));
  return Placed(A, W, H, s, s);
}

TWorkAreaPlace WorkArea_Aspect(const TWorkArea& A, int32_t W, int32_t H, double Ratio) {
  // The long side over the short one, so 1.5 and 1 / 1.5 ask for the same shape; Ratio must not be
  // zero.
  const double b = Ratio >= 1 ? Ratio : 1 / Ratio;
  const int32_t w = Width(A), h = Height(A);
  int32_t nw, nh;
  if (h < w) {
    nw = w;
    nh = int32_t(Round(w / b));
    // The limit is measured from the area's present top, even if the result is centred later. With
    // top 50, a 300 x 100 area, ratio 1.5 and H 200, the height 200 is cut to 150 and the width
    // becomes 225.
    if (A.WorkArea_Top + nh > H) {
      nh = H - A.WorkArea_Top;
      nw = int32_t(Round(nh * b));
    }
  } else {
    nh = h;
    nw = int32_t(Round(h / b));
    if (A.WorkArea_Left + nw > W) {
      nw = W - A.WorkArea_Left;
      nh = int32_t(Round(nw * b));
    }
  }
  return Placed(A, W, H, nw, nh);
}

TWorkAreaPlace WorkArea_SameRatio(const TWorkArea& A, double R) {
  const int32_t w = Width(A), h = Height(A);
  if (R > 1) return {A.WorkArea_Left, A.WorkArea_Top, w, int32_t(Round(w / R))};
  return {A.WorkArea_Left, A.WorkArea_Top, int32_t(Round(R * h)), h};
}

int32_t Objects_OpenFilterOfKind(int32_t Kind) {
  switch (Kind) {
    case 6: return 5;
    case 4: return 4;
    case 5: return 3;
    case 1: return 2;
    default: return 1;
  }
}

int32_t Objects_KindOfOpenFilter(int32_t Filter) {
  switch (Filter) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 5;
    case 4: return 4;
    case 5: return 6;
    default: return 2;
  }
}

// Save types are numbered apart from open types: kind 5 is type 2 here but type 3 when opening.
int32_t Objects_SaveFilterOfKind(int32_t Kind) {
  switch (Kind) {
    case 6: return 4;
    case 4: return 3;
    case 5: return 2;
    case 1: return 1;
    default: return 0;
  }
}

int32_t Objects_KindOfSaveFilter(int32_t Filter) {
  switch (Filter) {
    case 1: return 1;
    case 2: return 5;
    case 3: return 4;
    case 4: return 6;
    default: return 1;
  }
}
