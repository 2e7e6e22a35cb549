/*
 * Selects pixels by colour, merges bitmaps through a mask and works out the rectangle an operation
 * covers. Both colour tools start in Prepare, which clips the rectangle, reads the seed colour and
 * lays out the cells of G_WorkMask, and they leave their result there as ones and zeros. The
 * merging functions share Weight and Mix, so in all of them a mode other than 0 inverts the mask.
 * Selection_UpdateWorkRect leaves its answer in G_ProcessRect, with inclusive edges plus exclusive
 * ends.
 */
#include "document/Kavro_Editor_Selection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/KavroMask.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"

TProcessRect G_ProcessRect;
// Used as a queue despite its name: points are read at the head and added at the tail.
std::vector<TPoint> G_FloodStack1;
// The start of each picture row during a fill. The pointers lead into the picture, so they mean
// nothing once it is changed or freed.
std::vector<const uint8_t*> G_FloodStack2;

namespace {

// Gives 0 for any other format; Prepare turns that down and the merging functions assert against
// it.
int32_t PixelBytes(const TBitmap& Bitmap) {
  switch (Bitmap.PixelFormat()) {
    case pf8bit: return 1;
    case pf24bit: return 3;
    case pf32bit: return 4;
    default: return 0;
  }
}

// The tolerance at a pixel: the base tolerance, shrinking with the distance from the seed (counted
// in eighths of the work area) when the falloff is on.
class TTolerance {
 public:
  // The tolerance is scaled by 1.5, so an option of 20 gives T0 = 30, and a FalloffStrength of 100
  // gives F = 1.
  TTolerance(const TSelectionOptions& Options, int32_t SeedX, int32_t SeedY)
      // Beyond 255 every colour matches anyway; the cap only keeps the arithmetic in range.
      : T0(int32_t(std::nearbyint(std::clamp(Options.Tolerance * 1.5, -1.0, 1e6)))),
        F(Options.FalloffStrength / 100.0),
        Falloff(Options.DistanceFalloff),
        SX(SeedX),
        SY(SeedY),
        UnitX(Unit(G_WorkArea.WorkArea_Right)),
        UnitY(Unit(G_WorkArea.WorkArea_Bottom)) {}

  int32_t At(int32_t x, int32_t y) const {
    if (!Falloff) return T0;
    // With WorkArea_Right at 792, UnitX is 792 / 8 + 1 = 100. At strength 100 and T0 = 30, a pixel
    // 50 columns from the seed gets (1 - 0.5) * 30 = 15. From 100 columns on the result is held at
    // 0, where only the exact seed colour matches.
    const double u = (SX - x) / UnitX, v = (SY - y) / UnitY;
    return int32_t(std::nearbyint(std::max((1 - std::sqrt(u * u + v * v) * F) * T0, 0.0)));
  }

 private:
  // An eighth of the work area's extent plus one; a work area that is not set counts as one pixel.
  static double Unit(int32_t Extent) { return std::max(Extent / 8.0 + 1, 1.0); }

  int32_t T0;
  double F;
  bool Falloff;
  int32_t SX, SY;
  double UnitX, UnitY;
};

struct TSeedColor {
  int32_t B = 0, G = 0, R = 0;
  // Each channel has to be within the tolerance by itself. The fourth byte of a 32-bit pixel is
  // not compared.
  bool Matches(const uint8_t* p, int32_t Tol) const {
    return std::abs(p[0] - B) <= Tol && std::abs(p[1] - G) <= Tol && std::abs(p[2] - R) <= Tol;
  }
};

// Common preparation of both tools. False when nothing can be taken: a picture of another format,
// a seed outside the picture, or a rectangle that is empty once clipped to the picture.
bool Prepare(const TBitmap& Picture, int32_t SeedX, int32_t SeedY, TInclusiveRect& Rect, TSeedColor& Seed) {
  // The old cells go first, so a refusal below leaves an empty result instead of the previous one.
  Selection_ClearWandStack();
  const int32_t bpp = PixelBytes(Picture);
  if (bpp < 3 || SeedX < 0 || SeedY < 0 || SeedX >= Picture.Width() || SeedY >= Picture.Height()) return false;
  Rect.Left = std::max(Rect.Left, 0);
  Rect.Top = std::max(Rect.Top, 0);
  Rect.Right = std::min(Rect.Right, Picture.Width() - 1);
  Rect.Bottom = std::min(Rect.Bottom, Picture.Height() - 1);
  if (Rect.Right < Rect.Left || Rect.Bottom < Rect.Top) return false;
  // The seed has to lie in the picture but may lie outside Rect; the wand, which must start from
  // it, checks that itself.
  const uint8_t* p = Picture.ScanLine(SeedY) + size_t(SeedX) * bpp;
  Seed = {p[0], p[1], p[2]};
  G_WorkMask.OriginX = Rect.Left;
  G_WorkMask.OriginY = Rect.Top;
  G_WorkMask.WorkBounds = Rect;
  // Cells are stored by column, then row. A rectangle from (10, 5) to (19, 8) gives 10 columns of
  // 4 cells, and picture pixel (12, 6) is cell [2][1].
  G_WorkMask.WorkCells.assign(size_t(Rect.Right - Rect.Left + 1),
                              std::vector<uint8_t>(size_t(Rect.Bottom - Rect.Top + 1), 0));
  return true;
}

}  // namespace

void Selection_ClearWandStack() {
  G_WorkMask.WorkCells.clear();
  // Clearing alone would keep the outer vector's capacity; this asks for it to be given back.
  G_WorkMask.WorkCells.shrink_to_fit();
  G_WorkMask.WorkBounds = TInclusiveRect::FromEdges(0, 0, 0, 0);
}

// Tests each pixel of the clipped rectangle by itself, whether or not it connects to the seed.
// WorkBounds stays the whole clipped rectangle, not the extent of the matches.
void Selection_ColorRangeScan(const TBitmap& Picture, int32_t SeedX, int32_t SeedY, const TInclusiveRect& Rect,
                              const TSelectionOptions& Options) {
  TInclusiveRect rect = Rect;
  TSeedColor seed;
  if (!Prepare(Picture, SeedX, SeedY, rect, seed)) return;
  const TTolerance tolerance(Options, SeedX, SeedY);
  const int32_t bpp = PixelBytes(Picture);
  for (int32_t y = rect.Top; y <= rect.Bottom; ++y) {
    const uint8_t* row = Picture.ScanLine(y);
    for (int32_t x = rect.Left; x <= rect.Right; ++x)
      if (seed.Matches(row + size_t(x) * bpp, tolerance.At(x, y)))
        G_WorkMask.WorkCells[size_t(x - rect.Left)][size_t(y - rect.Top)] = 1;
  }
}

// Floods breadth first from the seed through the four direct neighbours, so areas that touch only
// at a corner are not joined. A pixel is marked when it leaves the queue, not when it enters, so
// it can be queued more than once and the later copies are skipped.
void Selection_MagicWandFill(const TBitmap& Picture, int32_t SeedX, int32_t SeedY, const TInclusiveRect& Rect,
                             const TSelectionOptions& Options) {
  TInclusiveRect rect = Rect;
  TSeedColor seed;
  if (!Prepare(Picture, SeedX, SeedY, rect, seed)) return;
  // A seed clipped away would index cells outside the array, so the cells Prepare made are dropped
  // and nothing is selected.
  if (SeedX < rect.Left || SeedX > rect.Right || SeedY < rect.Top || SeedY > rect.Bottom) {
    Selection_ClearWandStack();
    return;
  }
  const TTolerance tolerance(Options, SeedX, SeedY);
  const int32_t bpp = PixelBytes(Picture);
  G_FloodStack1.clear();
  G_FloodStack1.resize(FLOOD_STACK_SIZE);
  G_FloodStack2.resize(size_t(Picture.Height()));
  for (int32_t y = 0; y < Picture.Height(); ++y) G_FloodStack2[size_t(y)] = Picture.ScanLine(y);

  TMaskArray& cells = G_WorkMask.WorkCells;
  // The bounds start inside out, so the first pixel taken sets all four.
  int32_t minX = rect.Right, maxX = rect.Left, minY = rect.Bottom, maxY = rect.Top;
  // Both ends are inclusive: with only the seed waiting, head and tail are 0, and the queue is
  // empty once head passes tail.
  size_t head = 0, tail = 0;
  G_FloodStack1[0] = TPoint{SeedX, SeedY};

  const auto tryQueue = [&](int32_t x, int32_t y) {
    // This test must precede the colour test, which reads the picture at (x, y).
    if (x < rect.Left || x > rect.Right || y < rect.Top || y > rect.Bottom) return;
    if (!seed.Matches(G_FloodStack2[size_t(y)] + size_t(x) * bpp, tolerance.At(x, y))) return;
    if (tail + 1 == G_FloodStack1.size()) {
      // The end is reached: move the pending points down; when they fill the queue, grow it.
      const size_t pending = tail + 1 - head;
      std::copy(G_FloodStack1.begin() + ptrdiff_t(head), G_FloodStack1.begin() + ptrdiff_t(tail + 1),
                G_FloodStack1.begin());
      head = 0;
      // With 8 slots, head 5 and tail 7, three points move to 0..2 and tail becomes 2. If nothing
      // is pending, tail wraps to the largest size_t and the increment below brings it back to 0.
      tail = pending - 1;
      if (tail + 1 == G_FloodStack1.size()) G_FloodStack1.resize(G_FloodStack1.size() * 2);
    }
    G_FloodStack1[++tail] = TPoint{x, y};
  };

  while (head <= tail) {
    // Taken by copy, because tryQueue can move the queue's contents or reallocate it while the
    // point is still in use.
    const TPoint p = G_FloodStack1[head++];
    uint8_t& cell = cells[size_t(p.X - rect.Left)][size_t(p.Y - rect.Top)];
    if (cell == 1) continue;
    cell = 1;
    minX = std::min(minX, p.X);
    maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y);
    maxY = std::max(maxY, p.Y);
    tryQueue(p.X - 1, p.Y);
    tryQueue(p.X + 1, p.Y);
    tryQueue(p.X, p.Y - 1);
    tryQueue(p.X, p.Y + 1);
  }
  // Only the bounds shrink to the filled pixels. The cells still count from OriginX and OriginY,
  // the corner of the clipped rectangle, so they must be indexed from there.
  G_WorkMask.WorkBounds = TInclusiveRect::FromEdges(minX, minY, maxX, maxY);
}

// ---- Merging through the mask ----

namespace {

inline uint8_t Mix(uint8_t Source, uint8_t Target, int32_t W) { return ImgProc_MixAlpha(W, Source, Target); }

// A mask byte of 200 weighs 200 in mode 0 and 55 in any other mode.
inline int32_t Weight(int32_t Mode, uint8_t m) { return Mode == 0 ? m : 255 - m; }

// Target pixel (x, y) from Source pixel (x - dx, y - dy) for x in Left..Right, y in Top..Bottom,
// weighted by the mask at (x, y). Channels: how many bytes of each pixel to mix.
void MixRect(int32_t Mode, const TBitmap& Source, TBitmap& Target, const TBitmap& Mask, TInclusiveRect r, int32_t dx,
             int32_t dy, int32_t Channels, bool SkipSelected) {
  const int32_t sb = PixelBytes(Source), tb = PixelBytes(Target), mb = PixelBytes(Mask);
  // Source and Target need the same pixel size. The mask may have one or three bytes per pixel;
  // only the first is read.
  KG_ASSERT(sb >= 3 && sb == tb && (mb == 1 || mb == 3), "Assertion failure");
  // Clips to all three bitmaps at once. A Source 50 wide with dx = 30 covers Target columns 30 to
  // 79; if nothing overlaps, the loops do not run.
  r.Left = std::max({r.Left, 0, dx});
  r.Top = std::max({r.Top, 0, dy});
  r.Right = std::min({r.Right, Target.Width() - 1, Mask.Width() - 1, Source.Width() - 1 + dx});
  r.Bottom = std::min({r.Bottom, Target.Height() - 1, Mask.Height() - 1, Source.Height() - 1 + dy});
  for (int32_t y = r.Top; y <= r.Bottom; ++y) {
    // The __restrict promise requires that the rows do not overlap, so Source and Target must be
    // separate bitmaps.
    const uint8_t* __restrict s = Source.ScanLine(y - dy);
    uint8_t* __restrict t = Target.ScanLine(y);
    const uint8_t* __restrict m = Mask.ScanLine(y);
    for (int32_t x = r.Left; x <= r.Right; ++x) {
      const uint8_t mv = m[size_t(x) * mb];
      // With SkipSelected a zero mask byte leaves Target alone in every mode, even where the
      // inverted weight would be 255.
      if (SkipSelected && mv == 0) continue;
      const int32_t w = Weight(Mode, mv);
      const uint8_t* sp = s + size_t(x - dx) * sb;
      uint8_t* tp = t + size_t(x) * tb;
      for (int32_t c = 0; c < Channels; ++c) tp[c] = Mix(sp[c], tp[c], w);
    }
  }
}

}  // namespace

void Selection_ApplyThroughMask(int32_t Mode, const TBitmap& Source, TBitmap& Target, const TInclusiveRect& Rect,
                                const TBitmap& Mask) {
  // Three channels are mixed, so the fourth byte of a 32-bit Target keeps its value.
  MixRect(Mode, Source, Target, Mask, Rect, 0, 0, 3, true);
}

void Selection_ApplyToLayerThroughMask(int32_t LayerIndex, int32_t Mode, TBitmap& Target, const TBitmap& Mask,
                                       const TBitmap& Source) {
  KG_ASSERT(Target.PixelFormat() == pf32bit, "Assertion failure");
  const TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(LayerIndex);
  // Target lies at the layer's position as well: shift both onto the canvas.
  TInclusiveRect r = TInclusiveRect::FromBounds(layer.X, layer.Y, Target.Width(), Target.Height());
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min({r.Right, Mask.Width() - 1, layer.X + Source.Width() - 1});
  r.Bottom = std::min({r.Bottom, Mask.Height() - 1, layer.Y + Source.Height() - 1});
  const int32_t mb = PixelBytes(Mask);
  KG_ASSERT(Source.PixelFormat() == pf32bit && (mb == 1 || mb == 3), "Assertion failure");
  // x and y are canvas positions, which the mask uses directly, while Source and Target are read
  // relative to the layer. For a layer at X = -20, canvas column 0 is layer column 20.
  for (int32_t y = r.Top; y <= r.Bottom; ++y) {
    const uint8_t* s = Source.ScanLine(y - layer.Y);
    uint8_t* t = Target.ScanLine(y - layer.Y);
    const uint8_t* m = Mask.ScanLine(y);
    for (int32_t x = r.Left; x <= r.Right; ++x) {
      const int32_t w = Weight(Mode, m[size_t(x) * mb]);
      const uint8_t* sp = s + size_t(x - layer.X) * 4;
      uint8_t* tp = t + size_t(x - layer.X) * 4;
      // The fourth byte is mixed as well, so the layer's transparency follows the mask.
      for (int32_t c = 0; c < 4; ++c) tp[c] = Mix(sp[c], tp[c], w);
    }
  }
}

// Brings Keep back into Target where an edit reached beyond the selection. Keep is read at
// Target's own byte offsets, so it must have the same pixel format and cover Rect. Rect is in
// layer coordinates, has exclusive right and bottom edges and is not clipped here, so it must lie
// within both bitmaps.
void Selection_ConfineLayerEdit(int32_t LayerIndex, const TBitmap& Keep, TBitmap& Target, const TRect& Rect) {
  const TBitmap& mask = *G_Mask->MaskBitmap;
  const TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(LayerIndex);
  const int32_t bpp = Target.BitsPerPixel() / 8, mbpp = std::max(1, mask.BitsPerPixel() / 8);
  const int32_t cols = int32_t(G_Mask->Cells.size());
  for (int32_t y = Rect.Top; y < Rect.Bottom; ++y) {
    const int32_t cy = y + layer.Y;
    if (cy < 0 || cy >= mask.Height()) continue;
    uint8_t* p = Target.ScanLine(y);
    const uint8_t* k = Keep.ScanLine(y);
    const uint8_t* m = mask.ScanLine(cy);
    for (int32_t x = Rect.Left; x < Rect.Right; ++x) {
      const int32_t cx = x + layer.X;
      if (cx < 0 || cx >= mask.Width()) continue;
      // A nonzero cell keeps the edit in full. Elsewhere Keep is weighted by 255 less the mask
      // byte: 255 where the mask is 0, 55 where it is 200. The size checks let positions beyond
      // the cells fall through to the mask byte.
      if (cx < cols && cy < int32_t(G_Mask->Cells[size_t(cx)].size()) && G_Mask->Cells[size_t(cx)][size_t(cy)] != 0)
        continue;
      const int32_t w = Weight(1, m[size_t(cx) * size_t(mbpp)]);
      for (int32_t c = 0; c < std::min(bpp, 3); ++c) {
        const size_t i = size_t(x) * size_t(bpp) + size_t(c);
        p[i] = Mix(k[i], p[i], w);
      }
    }
  }
}

void Selection_ApplyAtOffsetThroughMask(int32_t Mode, const TBitmap& Source, TBitmap& Target, int32_t OffsetY,
                                        int32_t OffsetX, const TInclusiveRect& Rect, const TBitmap& Mask) {
  // The offsets arrive as Y, then X, but MixRect takes X first. Zero mask bytes are not skipped
  // here, so in an inverted mode they mix with weight 255.
  MixRect(Mode, Source, Target, Mask, Rect, OffsetX, OffsetY, 3, false);
}

// ---- Working rectangle ----

void Selection_SelectionBounds(int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom, bool WithinWorkArea,
                               int32_t& EndX, int32_t& EndY) {
  const TInclusiveRect b = G_Mask ? G_Mask->Bounds : TInclusiveRect{};
  Left = b.Left;
  Top = b.Top;
  Right = b.Right;
  Bottom = b.Bottom;
  if (WithinWorkArea) {
    // The work area's right and bottom are one past its last pixel, hence the - 1 below. A
    // selection of columns 10 to 50 against a work area starting at 60 gives Left 60 and Right 50,
    // so callers must take Right below Left as empty.
    Left = std::max(Left, G_WorkArea.WorkArea_Left);
    Top = std::max(Top, G_WorkArea.WorkArea_Top);
    Right = std::min(Right, G_WorkArea.WorkArea_Right - 1);
    Bottom = std::min(Bottom, G_WorkArea.WorkArea_Bottom - 1);
  }
  EndX = Right + 1;
  EndY = Bottom + 1;
}

// An active selection comes first, then the work area, then the whole background picture. An
// inactive mask is ignored even when UseSelection is set.
void Selection_UpdateWorkRect(bool WithinWorkArea, bool UseSelection) {
  TProcessRect& r = G_ProcessRect;
  if (UseSelection && G_Mask && G_Mask->Active) {
    Selection_SelectionBounds(r.Left, r.Top, r.Right, r.Bottom, WithinWorkArea, r.EndX, r.EndY);
    return;
  }
  if (WithinWorkArea) {
    r.Left = G_WorkArea.WorkArea_Left;
    r.Top = G_WorkArea.WorkArea_Top;
    r.Right = G_WorkArea.WorkArea_Right - 1;
    r.Bottom = G_WorkArea.WorkArea_Bottom - 1;
  } else {
    const TBitmap* canvas = G_Output ? G_Output->Background.get() : nullptr;
    r.Left = 0;
    r.Top = 0;
    // Without a canvas Right becomes -1 and EndX 0, so a loop from Left up to EndX does nothing.
    r.Right = (canvas ? canvas->Width() : 0) - 1;
    r.Bottom = (canvas ? canvas->Height() : 0) - 1;
  }
  r.EndX = r.Right + 1;
  r.EndY = r.Bottom + 1;
}
