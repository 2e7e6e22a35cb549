#include "KG_Lib/BEMask.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/GBlur.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"

namespace {

// Red, green and blue of a pixel; pictures with fewer than three channels read as grey from byte 0.
inline void PixelRGB(const uint8_t* p, Byte kind, Byte& r, Byte& g, Byte& b) {
  if (kind >= 2) {
    r = p[2];
    g = p[1];
    b = p[0];
  } else {
    r = g = b = p[0];
  }
}

// The per-pixel loop of the builders that read the whole picture: Cell(pixel) gives each cell.
// An exception ends the loop silently.
template <class CellFn>
void FillCells(TBEMask& mask, const TBitmap& bitmap, int32_t bpp, CellFn&& cell) {
  try {
    // A cell reads its own pixel alone: the rows run in bands.
    BE_ParallelRows(0, bitmap.Height() - 1, int64_t(bitmap.Width()) * (bpp + 1) * 2, [&](int32_t y0, int32_t y1) {
      for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* p = bitmap.ScanLine(y);
        std::vector<uint8_t>& out = mask.Data[size_t(y)];
        for (int32_t x = 0; x < bitmap.Width(); ++x, p += bpp) out[size_t(x)] = cell(p);
      }
    });
  } catch (...) {
  }
}

// The means of the three colour bytes of W pixels Bpp bytes apart (255 less them when Invert).
template <int32_t Bpp>
void BrightnessRow(const uint8_t* __restrict p, int32_t w, bool invert, uint8_t* __restrict out) {
  const uint8_t flip = invert ? 255 : 0;
  for (int32_t x = 0; x < w; ++x, p += Bpp) out[x] = uint8_t(((p[0] + p[1] + p[2]) / 3) ^ flip);
}

}  // namespace

void TBEMask::SetLeft(int32_t x) {
  Left = x;
  Right = x + Width - 1;
}

void TBEMask::SetTop(int32_t y) {
  Top = y;
  Bottom = y + Height - 1;
}

Byte TBEMask::GetValue(int32_t x, int32_t y) const {
  if (y < 0 || size_t(y) >= Data.size() || x < 0 || size_t(x) >= Data[size_t(y)].size()) return 0;
  return Data[size_t(y)][size_t(x)];
}

void TBEMask::SizeTo(int32_t width, int32_t height) {
  // Each row made (and its pages first touched) by the band that owns it.
  Data.clear();
  Data.resize(size_t(std::max(0, height)));
  BE_ParallelRows(0, height - 1, int64_t(width) * 2, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) Data[size_t(y)].assign(size_t(width), 0);
  });
  Width = width;
  Height = height;
  Right = Left + Width - 1;
  Bottom = Top + Height - 1;
  Level = 8;
}

bool TBEMask::GridOverPicture(TBitmap* bitmap, Byte& kind, int32_t& bpp, int32_t& last) {
  if (!bitmap) return false;
  kind = BE_PixelFormatKind(*bitmap);
  if (kind == 4 || bitmap->Width() < 1 || bitmap->Height() < 1) return false;
  Left = Top = 0;
  SizeTo(bitmap->Width(), bitmap->Height());
  BE_PixelLayout(bpp, last, kind, false);
  return true;
}

void TBEMask::LoadFromGrayBitmap(TBitmap* bitmap) {
  if (!bitmap || bitmap->PixelFormat() != pf8bit) return;
  Width = bitmap->Width();
  Height = bitmap->Height();
  Right = Left + Width - 1;
  Bottom = Top + Height - 1;
  Level = 8;
  BE_BitmapToByteArray(Data, *bitmap);
}

void TBEMask::SaveToGrayBitmap(TBitmap* bitmap) const {
  if (!bitmap) return;
  bitmap->SetPixelFormat(pf8bit);
  BE_SetGrayPalette(*bitmap);
  BE_ByteArrayToBitmap(*bitmap, Data);
}

void TBEMask::LoadFromBrightness(TBitmap* bitmap, Byte mode, bool equalize) {
  if (!bitmap) return;
  const Byte kind = BE_PixelFormatKind(*bitmap);
  if (kind == 4) return;
  std::unique_ptr<TBitmap> equalized;
  const TBitmap* source = bitmap;
  if (equalize) {
    equalized = std::make_unique<TBitmap>();
    equalized->Assign(*bitmap);
    TImageEnProc proc(equalized.get());
    proc.HistAutoEqualize();
    source = equalized.get();
  }
  SizeTo(source->Width(), source->Height());
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  const int32_t n = last + 1;
  if (n == 3 && mode <= 1) {
    // The colour pictures' means as a plain row loop the compiler widens.
    const int32_t w = source->Width();
    BE_ParallelRows(0, source->Height() - 1, int64_t(w) * (bpp + 1) * 2, [&](int32_t y0, int32_t y1) {
      for (int32_t y = y0; y <= y1; ++y) {
        if (bpp == 3)
          BrightnessRow<3>(source->ScanLine(y), w, mode == 1, Data[size_t(y)].data());
        else
          BrightnessRow<4>(source->ScanLine(y), w, mode == 1, Data[size_t(y)].data());
      }
    });
    return;
  }
  // The channel count a constant, so the mean is a multiplication rather than a division a cell.
  auto fill = [&]<int32_t N>() {
    FillCells(*this, *source, bpp, [&](const uint8_t* p) -> Byte {
      int32_t s = 0;
      for (int32_t c = 0; c < N; ++c) s += p[c];
      const int32_t v = s / N;
      return mode == 0 ? Byte(v) : mode == 1 ? Byte(255 - v) : 0;
    });
  };
  switch (last) {
    case 0: fill.template operator()<1>(); break;
    case 1: fill.template operator()<2>(); break;
    default: fill.template operator()<3>(); break;
  }
}

void TBEMask::LoadFromColorRange(TBitmap* bitmap, TColor color, float precision, float saturationWeight,
                                 int32_t reserved, bool invert, int32_t /*reserved2*/) {
  float h0, l0, s0;
  BEColor_RGBToHSL(GetRValue(color), GetGValue(color), GetBValue(color), h0, l0, s0);
  Byte kind;
  int32_t bpp, last;
  if (!GridOverPicture(bitmap, kind, bpp, last)) return;
  FillCells(*this, *bitmap, bpp, [&](const uint8_t* p) {
    Byte r, g, b;
    PixelRGB(p, kind, r, g, b);
    const Byte cell =
        BE_RoundToByte(255.0L * BEColor_HueSimilarity(r, g, b, h0, s0, l0, precision, saturationWeight, float(reserved)));
    return invert ? Byte(255 - cell) : cell;
  });
}

void TBEMask::LoadFromSaturation(TBitmap* bitmap, bool invert, int32_t /*reserved*/) {
  Byte kind;
  int32_t bpp, last;
  if (!GridOverPicture(bitmap, kind, bpp, last)) return;
  FillCells(*this, *bitmap, bpp, [&](const uint8_t* p) {
    Byte r, g, b;
    PixelRGB(p, kind, r, g, b);
    float h, s, v;
    BEColor_ColorToHSV(h, s, v, (uint32_t(r) << 16) | (uint32_t(g) << 8) | b);
    const Byte cell = BE_RoundToByte(255.0L * s);
    return invert ? Byte(255 - cell) : cell;
  });
}

void TBEMask::LoadFromThreshold(TBitmap* bitmap, int32_t low, int32_t high, const std::array<Byte, 4>& channels,
                                bool invert, int32_t /*reserved*/) {
  Byte kind;
  int32_t bpp, last;
  if (!GridOverPicture(bitmap, kind, bpp, last)) return;
  int32_t enabled[4], count = 0;
  for (int32_t c = 0; c <= last; ++c)
    if (channels[size_t(c)] != 0) enabled[count++] = c;
  FillCells(*this, *bitmap, bpp, [&](const uint8_t* p) {
    int32_t s = 0;
    for (int32_t i = 0; i < count; ++i) s += p[enabled[i]];
    const int32_t m = count > 0 ? s / count : 0;
    const Byte cell = (low <= m && m <= high) ? 255 : 0;
    return invert ? Byte(255 - cell) : cell;
  });
}

void TBEMask::FillHoles() {
  if (Data.empty()) return;
  const int32_t rows = int32_t(Data.size()), cols = int32_t(Data[0].size());
  auto cell = [&](int32_t r, int32_t c) { return c < int32_t(Data[size_t(r)].size()) ? Data[size_t(r)][size_t(c)] : 0; };
  // F(n): inside once a run has closed (n counts the run edges met so far).
  auto inside = [](int32_t n) -> uint8_t { return n > 0 && n % 2 == 0; };
  std::vector<uint8_t> rowFlag(size_t(rows) * size_t(cols), 0), colFlag(size_t(rows) * size_t(cols), 0);
  auto at = [cols](int32_t r, int32_t c) { return size_t(r) * size_t(cols) + size_t(c); };

  // A set cell after an empty one opens a run; otherwise a set cell before an empty one closes
  // it. A run of one cell therefore opens but does not close.
  auto step = [](int32_t& n, bool set, bool prevEmpty, bool nextEmpty) {
    if (!set) return;
    if (n % 2 == 0 && prevEmpty)
      ++n;
    else if (n % 2 == 1 && nextEmpty)
      ++n;
  };
  // One line (a row or a column) of Length cells read through Get; Flag receives F(n) per cell.
  auto line = [&](int32_t length, const auto& get, const auto& flag) {
    int32_t n = get(0) > 0 ? 1 : 0;
    flag(0, inside(n));
    int32_t last = length - 1;  // the last set cell, or the end when none is set
    for (int32_t i = length - 1; i >= 0; --i)
      if (get(i) > 0) {
        last = i;
        break;
      }
    for (int32_t i = 1; i <= last - 1; ++i) {
      step(n, get(i) > 0, get(i - 1) == 0, get(i + 1) == 0);
      flag(i, inside(n));
    }
  };
  for (int32_t r = 0; r < rows; ++r)
    line(cols, [&](int32_t c) { return cell(r, c); }, [&](int32_t c, uint8_t v) { rowFlag[at(r, c)] = v; });
  for (int32_t c = 0; c < cols; ++c)
    line(rows, [&](int32_t r) { return cell(r, c); }, [&](int32_t r, uint8_t v) { colFlag[at(r, c)] = v; });
  if (Level != 1 && Level != 8) return;
  const uint8_t full = Level == 1 ? 1 : 255;
  for (int32_t r = 1; r < rows; ++r)
    for (int32_t c = 1; c < cols && c < int32_t(Data[size_t(r)].size()); ++c)
      if (rowFlag[at(r, c)] && colFlag[at(r, c)]) Data[size_t(r)][size_t(c)] = full;
}

void TBEMask::Invert() {
  if (Level != 1 && Level != 8) return;
  const uint8_t full = Level == 1 ? 1 : 255;
  const size_t cols = Data.empty() ? 0 : Data[0].size();
  for (auto& row : Data)
    for (size_t c = 0; c < cols && c < row.size(); ++c) row[c] = uint8_t(full - row[c]);
}

void TBEMask::Feather(float radius) {
  if (radius <= 0 || Data.empty()) return;
  TBitmap work;
  work.SetPixelFormat(pf8bit);
  BE_SetGrayPalette(work);
  BE_ByteArrayToBitmap(work, Data);
  GBlur_GaussianBlur(&work, radius);
  BE_BitmapToByteArray(Data, work);
}

namespace {}  // namespace

// The mix is at most 255 x 255, so it and (v + 1 + (v >> 8)) >> 8, which is v / 255 there, fit in
// 16 bits: blocks of a fixed count go in vectors.
void BE_MixRow(uint8_t* __restrict t, const uint8_t* __restrict s, const uint8_t* __restrict keep, int32_t n) {
  auto mix = [](uint8_t a, uint8_t b, uint8_t k) {
    const uint16_t v = uint16_t(uint16_t(a * k) + uint16_t((255 - k) * b));
    return uint8_t((v + 1 + (v >> 8)) >> 8);
  };
  int32_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int32_t j = 0; j < 32; ++j) t[i + j] = mix(t[i + j], s[i + j], keep[i + j]);
  for (; i < n; ++i) t[i] = mix(t[i], s[i], keep[i]);
}

void TBEMask::ApplyThroughMask(TBitmap* target, TBitmap* source, int32_t amount, Byte blendType, Byte placement,
                               Byte maskSense) {
  if (!source || !target) return;
  const Byte kind = BE_PixelFormatKind(*source);
  if (kind == 4) return;
  if (target->PixelFormat() != source->PixelFormat()) target->SetPixelFormat(source->PixelFormat());
  int32_t bpp, last;
  BE_PixelLayout(bpp, last, kind, false);
  const int32_t n = last + 1;

  const int32_t x0 = std::max(0, Left), y0 = std::max(0, Top);
  int32_t x1 = std::min(target->Width() - 1, Right), y1 = std::min(target->Height() - 1, Bottom);
  if (placement == 1) {
    x1 = std::min(source->Width() - 1, x1 - x0) + x0;
    y1 = std::min(source->Height() - 1, y1 - y0) + y0;
  } else {
    // Source has the picture's size; never read past it.
    x1 = std::min(x1, source->Width() - 1);
    y1 = std::min(y1, source->Height() - 1);
  }
  // Never read past the grid either.
  y1 = std::min<int64_t>(y1, int64_t(Top) + int64_t(Data.size()) - 1);
  if (x1 < x0 || y1 < y0) return;

  const bool pixelBlend = (blendType >= 18 && blendType <= 24) || blendType == 28;
  // The other types but the plain mix go channel by channel: their results by the pair of levels,
  // worked out once, before the share each cell keeps.
  std::vector<Byte> channelBlend;
  if (!pixelBlend && blendType != 0) {
    channelBlend.resize(65536);
    for (int32_t a = 0; a < 256; ++a)
      for (int32_t b = 0; b < 256; ++b)
        channelBlend[size_t(a * 256 + b)] = Tbitmapeditor::BlendChannel(a, b, blendType, 0);
  }
  // The share the target keeps, by the cell's level.
  std::array<int32_t, 256> keepOf;
  for (int32_t m = 0; m < 256; ++m)
    keepOf[size_t(m)] = ((maskSense == 0 ? 255 - m : m) * amount + (255 - amount) * 255) / 255;
  // Shares of a byte each (a share of 0 gives the source's byte, as the formula does) go through
  // the row mix.
  const bool byteShares = amount >= 0 && amount <= 255;
  // Rows in bands, unless the source is the target itself, where a row may read one written before.
  auto rows = [&](int32_t ya, int32_t yb) {
    std::vector<uint8_t> shares;
    for (int32_t y = ya; y <= yb; ++y) {
      if (blendType == 0 && bpp == 3 && n == 3) {
        // The plain mix of three-byte pixels, the merges' usual case, with the sizes fixed.
        const std::vector<uint8_t>& cells = Data[size_t(y - Top)];
        const int32_t xEnd = std::min<int64_t>(x1, int64_t(Left) + int64_t(cells.size()) - 1);
        if (xEnd < x0) continue;
        uint8_t* t = target->ScanLine(y) + x0 * 3;
        const uint8_t* s = placement == 1 ? source->ScanLine(y - y0) : source->ScanLine(y) + x0 * 3;
        const uint8_t* cell = cells.data() + (x0 - Left);
        if (byteShares && source != target) {
          const int32_t count = xEnd - x0 + 1;
          shares.resize(size_t(count) * 3);
          for (int32_t x = 0; x < count; ++x) {
            const uint8_t k = uint8_t(keepOf[cell[x]]);
            shares[size_t(x) * 3] = shares[size_t(x) * 3 + 1] = shares[size_t(x) * 3 + 2] = k;
          }
          BE_MixRow(t, s, shares.data(), count * 3);
          continue;
        }
        for (int32_t x = x0; x <= xEnd; ++x, t += 3, s += 3) {
          const int32_t keep = keepOf[*cell++];
          if (keep > 0)
            for (int32_t c = 0; c < 3; ++c) t[c] = Byte((t[c] * keep + (255 - keep) * s[c]) / 255);
          else
            for (int32_t c = 0; c < 3; ++c) t[c] = s[c];
        }
        continue;
      }
      // Cells are indexed from the mask's own origin, also when it lies left of or above the picture.
      const std::vector<uint8_t>& cells = Data[size_t(y - Top)];
      const int32_t xEnd = std::min<int64_t>(x1, int64_t(Left) + int64_t(cells.size()) - 1);
      if (blendType == 24 && bpp == 3 && n == 3 && byteShares) {
        // The similarity type of three-byte pixels has a row form in doubles.
        if (xEnd < x0) continue;
        const int32_t count = xEnd - x0 + 1;
        shares.resize(size_t(count));
        const uint8_t* cell = cells.data() + (x0 - Left);
        for (int32_t x = 0; x < count; ++x) shares[size_t(x)] = uint8_t(keepOf[cell[x]]);
        BE_SimilarityBlendRow(target->ScanLine(y) + x0 * 3,
                              placement == 1 ? source->ScanLine(y - y0) : source->ScanLine(y) + x0 * 3, shares.data(),
                              count);
        continue;
      }
      uint8_t* t = target->ScanLine(y) + x0 * bpp;
      const uint8_t* s = placement == 1 ? source->ScanLine(y - y0) : source->ScanLine(y) + x0 * bpp;
      for (int32_t x = x0; x <= xEnd; ++x, t += bpp, s += bpp) {
        const int32_t m = cells[size_t(x - Left)];
        const int32_t w = maskSense == 0 ? 255 - m : m;
        const int32_t keep = (w * amount + (255 - amount) * 255) / 255;
        if (pixelBlend) {
          // A cell keeping all of the target leaves its bytes as they are; the noisy type still
          // draws its number.
          if (keep == 255 && blendType != 28) continue;
          const uint32_t p = Tbitmapeditor::BlendPixel(BE_LoadPixel(t, std::min(bpp, 3)), BE_LoadPixel(s, std::min(bpp, 3)),
                                                       3, blendType, 0);
          for (int32_t c = 0; c < n; ++c) t[c] = Tbitmapeditor::KeepOver(t[c], BE_PixelByte(p, c), keep);
        } else if (blendType == 0) {
          // Type 0 is the plain mix; kept inline as it is by far the most used.
          for (int32_t c = 0; c < n; ++c) t[c] = Byte(keep > 0 ? (t[c] * keep + (255 - keep) * s[c]) / 255 : s[c]);
        } else {
          for (int32_t c = 0; c < n; ++c)
            t[c] = Tbitmapeditor::KeepOver(t[c], channelBlend[size_t(t[c] * 256 + s[c])], keep);
        }
      }
    }
  };
  try {
    if (source == target) {
      rows(y0, y1);
    } else if (pixelBlend) {
      // A pixel's blend costs a hundred times a mix, and none where its cell keeps the target:
      // threads take short runs of rows as they come free, so no band waits on a busier one.
      std::atomic<int32_t> next{y0};
      constexpr int32_t run = 8;
      BE_ParallelRows(y0, y1, int64_t(x1 - x0 + 1) * bpp * 100, [&](int32_t, int32_t) {
        for (int32_t y; (y = next.fetch_add(run)) <= y1;) rows(y, std::min(y1, y + run - 1));
      });
    } else {
      BE_ParallelRows(y0, y1, int64_t(x1 - x0 + 1) * bpp * 3, rows);
    }
  } catch (...) {
  }
}
