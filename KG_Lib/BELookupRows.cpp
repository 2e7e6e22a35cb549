#include "KG_Lib/BELookupRows.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "KG_Lib/BitmapEditorLoop.h"

namespace {

// Below this many bytes the pair tables (128 KB each) cost more to build than they save.
constexpr int64_t PairTableMinBytes = int64_t(1) << 20;

template <int BPP>
void BytesRow(uint8_t* __restrict p, size_t n, const TbeToneTable* t) {
  for (size_t i = 0; i < n; i += BPP)
    for (int c = 0; c < BPP; ++c) p[i + size_t(c)] = t[c][p[i + size_t(c)]];
}

// One 8-byte word at byte W of a period: four pairs, the pair at byte W + 2K starting at pixel
// byte (W + 2K) mod BPP.
using PairTables = const uint16_t* const*;  // by the pixel byte a pair starts at

template <int BPP, size_t W, size_t... K>
inline void PairWord(uint8_t* __restrict p, PairTables pairs, std::index_sequence<K...>) {
  uint64_t v;
  std::memcpy(&v, p + W, 8);
  const uint64_t r = ((uint64_t(pairs[(W + 2 * K) % BPP][(v >> (16 * K)) & 0xFFFF]) << (16 * K)) | ...);
  std::memcpy(p + W, &r, 8);
}

template <int BPP, size_t... Words>
inline void PairPeriod(uint8_t* __restrict p, PairTables pairs, std::index_sequence<Words...>) {
  (PairWord<BPP, 8 * Words>(p, pairs, std::make_index_sequence<4>{}), ...);
}

template <int BPP>
void PairsRow(uint8_t* __restrict p, size_t n, PairTables pairs, const TbeToneTable* t) {
  // A period of whole pixels and whole words: 8 bytes, or 24 for three-byte pixels.
  constexpr size_t Period = BPP == 3 ? 24 : 8;
  const uint16_t* local[4] = {pairs[0], pairs[1], pairs[2], pairs[3]};
  size_t i = 0;
  for (; i + Period <= n; i += Period) PairPeriod<BPP>(p + i, local, std::make_index_sequence<Period / 8>{});
  BytesRow<BPP>(p + i, n - i, t);
}

}  // namespace

TbeLookupRows::TbeLookupRows(const TbeToneTable* const* tables, int bytesPerPixel, int channels,
                             int64_t pixelsPerCall)
    : Bpp(bytesPerPixel) {
  for (int c = 0; c < 4; ++c) {
    if (c < channels)
      PerByte[c] = *tables[c];
    else
      for (int i = 0; i < 256; ++i) PerByte[c][size_t(i)] = uint8_t(i);
  }
  if (Bpp != 2 && ByteTables_WholeTablePermutes()) {
    const TbeToneTable* own[4] = {&PerByte[0], &PerByte[1], &PerByte[2], &PerByte[3]};
    Wide = ByteTables_For(Bpp, std::min(channels, Bpp), own);
    UseWide = true;
    return;
  }
  if (pixelsPerCall * Bpp < PairTableMinBytes) return;
  // Pairs start at even byte offsets: pixel byte 0 only, except 3-byte (0, 2, 1) and 4-byte (0, 2).
  // Pairs of the same two tables share one pair table (one table on every channel: one in all).
  Pairs.reset(new uint16_t[size_t(Bpp) * 65536]);
  int built = 0;
  int source[4][2];
  for (int s = 0; s < Bpp; ++s) {
    PairTable[s] = nullptr;
    if ((Bpp == 2 && s == 1) || (Bpp == 4 && (s & 1))) continue;
    const int lo = s, hi = (s + 1) % Bpp;
    for (int k = 0; k < built && !PairTable[s]; ++k)
      if (PerByte[source[k][0]] == PerByte[lo] && PerByte[source[k][1]] == PerByte[hi])
        PairTable[s] = Pairs.get() + size_t(k) * 65536;
    if (PairTable[s]) continue;
    uint16_t* out = Pairs.get() + size_t(built) * 65536;
    source[built][0] = lo;
    source[built][1] = hi;
    ++built;
    for (int h = 0; h < 256; ++h)
      for (int l = 0; l < 256; ++l) out[h * 256 + l] = uint16_t(PerByte[lo][size_t(l)] | (PerByte[hi][size_t(h)] << 8));
    PairTable[s] = out;
  }
}

TbeLookupRows::~TbeLookupRows() = default;

void TbeLookupRows::Apply(uint8_t* row, int32_t count) const {
  if (count <= 0) return;
  const size_t n = size_t(count) * size_t(Bpp);
  if (UseWide) return ByteTables_Run(Wide, row, n);
  if (Pairs) {
    switch (Bpp) {
      case 1: PairsRow<1>(row, n, PairTable, PerByte); return;
      case 2: PairsRow<2>(row, n, PairTable, PerByte); return;
      case 3: PairsRow<3>(row, n, PairTable, PerByte); return;
      case 4: PairsRow<4>(row, n, PairTable, PerByte); return;
    }
  }
  switch (Bpp) {
    case 1: BytesRow<1>(row, n, PerByte); return;
    case 2: BytesRow<2>(row, n, PerByte); return;
    case 3: BytesRow<3>(row, n, PerByte); return;
    case 4: BytesRow<4>(row, n, PerByte); return;
  }
}

void BE_LookupFrame(Tbitmapeditor& editor, const TbeOpFrame& f, const TbeToneTable* const* tables, bool guarded) {
  const int32_t count = f.X1 - f.X0 + 1;
  const TbeLookupRows lookup(tables, f.BytesPerPixel, f.LastChannel + 1, int64_t(count) * (f.Y1 - f.Y0 + 1));
  BE_ForEachRow(editor, f, guarded, [&](int32_t, uint8_t* row) { lookup.Apply(row + f.X0 * f.BytesPerPixel, count); });
}
