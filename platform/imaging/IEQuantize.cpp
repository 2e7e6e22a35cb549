#include "platform/imaging/IEQuantize.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <climits>
#include <mutex>
#include <unordered_map>

#include "platform/imaging/IEBitmap.h"
#include "platform/vcl/RowBands.h"

namespace {

constexpr int kBins = 32;  // 5 bits per channel for the median-cut histogram

struct TBin {
  uint32_t Count = 0;
  uint64_t Sum[3] = {0, 0, 0};  // red, green, blue
};

struct TBox {
  int Lo[3];
  int Hi[3];  // inclusive bin ranges of red, green, blue
  uint64_t Count = 0;
};

inline int BinIndex(int r, int g, int b) { return (r * kBins + g) * kBins + b; }

void Shrink(TBox& box, const std::vector<TBin>& hist) {
  int lo[3] = {kBins, kBins, kBins}, hi[3] = {-1, -1, -1};
  uint64_t count = 0;
  for (int r = box.Lo[0]; r <= box.Hi[0]; ++r)
    for (int g = box.Lo[1]; g <= box.Hi[1]; ++g)
      for (int b = box.Lo[2]; b <= box.Hi[2]; ++b) {
        const uint32_t n = hist[size_t(BinIndex(r, g, b))].Count;
        if (!n) continue;
        count += n;
        const int v[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
          lo[c] = std::min(lo[c], v[c]);
          hi[c] = std::max(hi[c], v[c]);
        }
      }
  box.Count = count;
  if (count)
    for (int c = 0; c < 3; ++c) {
      box.Lo[c] = lo[c];
      box.Hi[c] = hi[c];
    }
}

// Splits Box at the population median of its longest side; false when it is a single bin.
bool Split(TBox& box, TBox& other, const std::vector<TBin>& hist) {
  int axis = 0;
  for (int c = 1; c < 3; ++c)
    if (box.Hi[c] - box.Lo[c] > box.Hi[axis] - box.Lo[axis]) axis = c;
  if (box.Hi[axis] == box.Lo[axis]) return false;
  std::array<uint64_t, kBins> plane{};
  for (int r = box.Lo[0]; r <= box.Hi[0]; ++r)
    for (int g = box.Lo[1]; g <= box.Hi[1]; ++g)
      for (int b = box.Lo[2]; b <= box.Hi[2]; ++b) {
        const int v[3] = {r, g, b};
        plane[size_t(v[axis])] += hist[size_t(BinIndex(r, g, b))].Count;
      }
  uint64_t acc = 0;
  int cut = box.Lo[axis];
  for (int i = box.Lo[axis]; i < box.Hi[axis]; ++i) {
    acc += plane[size_t(i)];
    cut = i;
    if (acc * 2 >= box.Count) break;
  }
  other = box;
  box.Hi[axis] = cut;
  other.Lo[axis] = cut + 1;
  Shrink(box, hist);
  Shrink(other, hist);
  return true;
}

inline int Dist(TColor c, int r, int g, int b) {
  const int dr = GetRValue(c) - r, dg = GetGValue(c) - g, db = GetBValue(c) - b;
  return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

// The nearest palette colour of each 6-bit cell, found the first time a pixel meets the cell. The
// cache is shared by every band: a cell's answer is the same whoever finds it, so a slot written
// twice gets the same value, and each band no longer searches the cells the others found.
class TNearest {
 public:
  explicit TNearest(const std::vector<TColor>& palette) : Pal(palette), Cache(size_t(1) << 18) {
    for (std::atomic<int16_t>& slot : Cache) slot.store(-1, std::memory_order_relaxed);
    for (size_t i = 0; i < Pal.size() && i < 256; ++i)
      Exact[Key(GetRValue(Pal[i]), GetGValue(Pal[i]), GetBValue(Pal[i]))] = true;
  }
  // The nearest colour's index, plus Holder when a palette colour lies in the cell (only then can
  // the pixel be one of the palette's own colours).
  static constexpr int Holder = 256;
  int Find(int r, int g, int b) const {
    const uint32_t key = Key(r, g, b);
    std::atomic<int16_t>& slot = Cache[key];
    int16_t found = slot.load(std::memory_order_relaxed);
    if (found < 0) {
      // The centre of the 6-bit cell stands for every colour in it.
      const int cr = (r & ~3) | 2, cg = (g & ~3) | 2, cb = (b & ~3) | 2;
      int best = 0, bestDist = INT_MAX;
      for (size_t i = 0; i < Pal.size(); ++i) {
        const int d = Dist(Pal[i], cr, cg, cb);
        if (d < bestDist) {
          bestDist = d;
          best = int(i);
        }
      }
      found = int16_t(best | (Exact[key] ? Holder : 0));
      slot.store(found, std::memory_order_relaxed);
    }
    return found;
  }

 private:
  static uint32_t Key(int r, int g, int b) {
    return (uint32_t(r >> 2) << 12) | (uint32_t(g >> 2) << 6) | uint32_t(b >> 2);
  }
  const std::vector<TColor>& Pal;
  mutable std::vector<std::atomic<int16_t>> Cache;
  std::bitset<size_t(1) << 18> Exact;
};

// The palette's own colours (0xRRGGBB) by their first index, in a small open table: the mapping
// asks for every pixel whose colour differs from the one before, and a general hash map's look-up
// cost more than the rest of the pixel's work.
class TExactColours {
 public:
  explicit TExactColours(const std::vector<TColor>& palette) {
    Keys.fill(Empty);
    for (size_t i = 0; i < palette.size() && i < 256; ++i) {
      const TColor c = palette[i];
      const uint32_t key = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
      uint32_t s = Slot(key);
      while (Keys[s] != Empty && Keys[s] != key) s = (s + 1) & (Size - 1);
      if (Keys[s] == Empty) {
        Keys[s] = key;
        Index[s] = uint8_t(i);
      }
    }
  }
  // The index of Key in the palette, or -1 when it is none of its colours.
  int Find(uint32_t key) const {
    for (uint32_t s = Slot(key);; s = (s + 1) & (Size - 1)) {
      if (Keys[s] == key) return Index[s];
      if (Keys[s] == Empty) return -1;
    }
  }

 private:
  static constexpr uint32_t Size = 1024, Empty = 0xFFFFFFFFu;  // at most 256 colours: a quarter full
  static uint32_t Slot(uint32_t key) { return (key * 2654435761u) >> 22; }
  std::array<uint32_t, Size> Keys;
  std::array<uint8_t, Size> Index{};
};

}  // namespace

std::vector<TColor> IE_MedianCutPalette(const TIEBitmap& picture, int32_t maxColors) {
  maxColors = std::clamp(maxColors, 1, 256);
  std::vector<TColor> palette;
  const int32_t w = picture.Width(), h = picture.Height();
  // Few colours: keep them exactly.
  {
    std::unordered_map<uint32_t, int> seen;
    bool few = true;
    for (int32_t y = 0; y < h && few; ++y) {
      const uint8_t* p = picture.ScanLine(y);
      uint32_t last = 0xFFFFFFFF;
      for (int32_t x = 0; x < w; ++x, p += 3) {
        const uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        if (v == last) continue;
        last = v;
        if (seen.emplace(v, 0).second) {
          if (int32_t(seen.size()) > maxColors) {
            few = false;
            break;
          }
          palette.push_back(RGB(p[2], p[1], p[0]));
        }
      }
    }
    if (few) {
      if (palette.empty()) palette.push_back(clBlack);
      return palette;
    }
    palette.clear();
  }
  // Each band counts into its own histogram; the counts and sums are whole numbers, so the merged
  // histogram is the same whatever the bands were.
  std::vector<TBin> hist(size_t(kBins * kBins * kBins));
  std::mutex histLock;
  BE_ParallelRows(0, h - 1, int64_t(w) * 12, [&](int32_t y0, int32_t y1) {
    std::vector<TBin> band(hist.size());
    for (int32_t y = y0; y <= y1; ++y) {
      const uint8_t* p = picture.ScanLine(y);
      for (int32_t x = 0; x < w; ++x, p += 3) {
        TBin& bin = band[size_t(BinIndex(p[2] >> 3, p[1] >> 3, p[0] >> 3))];
        ++bin.Count;
        bin.Sum[0] += p[2];
        bin.Sum[1] += p[1];
        bin.Sum[2] += p[0];
      }
    }
    const std::lock_guard<std::mutex> hold(histLock);
    for (size_t i = 0; i < hist.size(); ++i) {
      hist[i].Count += band[i].Count;
      for (int c = 0; c < 3; ++c) hist[i].Sum[c] += band[i].Sum[c];
    }
  });
  std::vector<TBox> boxes(1);
  boxes[0] = TBox{{0, 0, 0}, {kBins - 1, kBins - 1, kBins - 1}, 0};
  Shrink(boxes[0], hist);
  while (int32_t(boxes.size()) < maxColors) {
    // The box with the most pixels times its longest side goes next.
    int pick = -1;
    uint64_t best = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const TBox& b = boxes[i];
      const int side = std::max({b.Hi[0] - b.Lo[0], b.Hi[1] - b.Lo[1], b.Hi[2] - b.Lo[2]});
      const uint64_t score = b.Count * uint64_t(side);
      if (side > 0 && score > best) {
        best = score;
        pick = int(i);
      }
    }
    if (pick < 0) break;
    TBox other{};
    if (!Split(boxes[size_t(pick)], other, hist)) break;
    boxes.push_back(other);
  }
  for (const TBox& b : boxes) {
    uint64_t n = 0, s[3] = {0, 0, 0};
    for (int r = b.Lo[0]; r <= b.Hi[0]; ++r)
      for (int g = b.Lo[1]; g <= b.Hi[1]; ++g)
        for (int bl = b.Lo[2]; bl <= b.Hi[2]; ++bl) {
          const TBin& bin = hist[size_t(BinIndex(r, g, bl))];
          n += bin.Count;
          for (int c = 0; c < 3; ++c) s[c] += bin.Sum[c];
        }
    if (n) palette.push_back(RGB(uint8_t((s[0] + n / 2) / n), uint8_t((s[1] + n / 2) / n), uint8_t((s[2] + n / 2) / n)));
  }
  if (palette.empty()) palette.push_back(clBlack);
  return palette;
}

struct TIEPaletteMapper::TParts {
  explicit TParts(const std::vector<TColor>& palette) : Palette(palette), Exact(Palette), Nearest(Palette) {}
  const std::vector<TColor> Palette;
  const TExactColours Exact;
  const TNearest Nearest;
};

TIEPaletteMapper::TIEPaletteMapper(const std::vector<TColor>& palette) : Parts(std::make_unique<TParts>(palette)) {}

TIEPaletteMapper::~TIEPaletteMapper() = default;

uint8_t TIEPaletteMapper::Index(uint8_t r, uint8_t g, uint8_t b) const {
  const int n = Parts->Nearest.Find(r, g, b);
  // Only a cell holding a palette colour can hold the pixel's own colour.
  const int i = (n & TNearest::Holder) ? Parts->Exact.Find(uint32_t(r) << 16 | uint32_t(g) << 8 | b) : -1;
  return uint8_t(i >= 0 ? i : n & 255);
}

std::vector<uint8_t> IE_MapToPalette(const TIEBitmap& picture, const std::vector<TColor>& palette, bool dither) {
  const int32_t w = picture.Width(), h = picture.Height();
  std::vector<uint8_t> out(size_t(w) * size_t(h));
  if (w == 0 || h == 0 || palette.empty()) return out;
  if (!dither) {
    // Rows are independent; the bands share the mapper and its cache of nearest colours.
    const TIEPaletteMapper mapper(palette);
    BE_ParallelRows(0, h - 1, int64_t(w) * 8, [&](int32_t y0, int32_t y1) {
      for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t* p = picture.ScanLine(y);
        uint8_t* o = out.data() + size_t(y) * size_t(w);
        uint32_t last = 0xFFFFFFFF;
        uint8_t lastIdx = 0;
        for (int32_t x = 0; x < w; ++x, p += 3) {
          const uint32_t v = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
          if (v != last) {
            lastIdx = mapper.Index(p[2], p[1], p[0]);
            last = v;
          }
          o[x] = lastIdx;
        }
      }
    });
    return out;
  }
  const TExactColours exact(palette);
  TNearest nearest(palette);
  // Floyd-Steinberg: 7/16 right, 3/16 below left, 5/16 below, 1/16 below right.
  std::vector<int32_t> errCur(size_t(w + 2) * 3, 0), errNext(size_t(w + 2) * 3, 0);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* p = picture.ScanLine(y);
    uint8_t* o = out.data() + size_t(y) * size_t(w);
    std::fill(errNext.begin(), errNext.end(), 0);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      int v[3];
      for (int c = 0; c < 3; ++c) {
        // Channel c is red, green, blue; the row holds blue, green, red.
        const int src = p[2 - c];
        v[c] = std::clamp(src + (errCur[size_t(x + 1) * 3 + size_t(c)] + 8) / 16, 0, 255);
      }
      const uint32_t key = uint32_t(v[0]) << 16 | uint32_t(v[1]) << 8 | uint32_t(v[2]);
      const int i = exact.Find(key);
      const uint8_t idx = uint8_t(i >= 0 ? i : nearest.Find(v[0], v[1], v[2]) & 255);
      o[x] = idx;
      const TColor pc = palette[idx];
      const int got[3] = {GetRValue(pc), GetGValue(pc), GetBValue(pc)};
      for (int c = 0; c < 3; ++c) {
        const int e = v[c] - got[c];
        errCur[size_t(x + 2) * 3 + size_t(c)] += e * 7;
        errNext[size_t(x) * 3 + size_t(c)] += e * 3;
        errNext[size_t(x + 1) * 3 + size_t(c)] += e * 5;
        errNext[size_t(x + 2) * 3 + size_t(c)] += e;
      }
    }
    errCur.swap(errNext);
  }
  return out;
}
