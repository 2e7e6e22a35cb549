// Passing the pixels of a rectangle through tone tables: one table on every channel, on the
// lightness only, or a mix of the two; four tables (per channel, then master); and the front ends
// that build the four tables from curves, functions or multipliers.
#include <algorithm>
#include <array>
#include <memory>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BELookupRows.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditorLoop.h"

namespace {

// The pixel scaled to the level Table[its grey level]: hue and saturation stay.
inline void ScaleToTable(const TbeToneTable& table, Byte b, Byte g, Byte r, Byte& ob, Byte& og, Byte& orr) {
  const Byte l = BEColor_GrayLevel(r, g, b);
  BEColor_ScaleRGB(b, g, r, l, table[l], ob, og, orr);
}

// One channel of TablePixelMixed: the table's level of C and the grey-scaled Scaled, Percent of the latter.
inline Byte MixedLevel(const TbeToneTable& table, int32_t percent, Byte c, Byte scaled) {
  return Byte((table[c] * (100 - percent) + percent * scaled) / 100);
}

// TablePixelMixed's channel result at [grey level x 256 + channel level]: a pixel then costs its
// grey level and three lookups instead of a division and three roundings.
std::unique_ptr<TbeToneTable2D> MixedRows(const TbeToneTable& table, int32_t percent) {
  auto rows = std::make_unique<TbeToneTable2D>();
  for (int32_t l = 0; l < 256; ++l) {
    const float f = BEColor_ScaleFactor(l, table[size_t(l)]);
    for (int32_t c = 0; c < 256; ++c)
      (*rows)[size_t(l * 256 + c)] = MixedLevel(table, percent, Byte(c), BEColor_ScaleByte(Byte(c), f));
  }
  return rows;
}

// Channel tables of blue, green and red side by side, as the mixed passes read them.
using TChannelTables = std::array<uint8_t, 3 * 256>;

TChannelTables ChannelTables(const TbeToneTable& b, const TbeToneTable& g, const TbeToneTable& r) {
  TChannelTables t;
  std::copy(b.begin(), b.end(), t.begin());
  std::copy(g.begin(), g.end(), t.begin() + 256);
  std::copy(r.begin(), r.end(), t.begin() + 512);
  return t;
}

// The colour bytes of In through the channel tables T, then through MixedRows, into Out.
inline void MixPixel(const uint8_t* __restrict t, const uint8_t* __restrict rows, const uint8_t* in, uint8_t* out) {
  const Byte b = t[in[0]], g = t[256 + in[1]], r = t[512 + in[2]];
  const uint8_t* m = rows + size_t(BEColor_GrayLevel(r, g, b)) * 256;
  out[0] = m[b];
  out[1] = m[g];
  out[2] = m[r];
}

// MixPixel of each grey (three equal bytes), three bytes a level.
using TGreyMix = std::array<uint8_t, 3 * 256>;

TGreyMix GreyMix(const uint8_t* t, const uint8_t* rows) {
  TGreyMix g;
  for (int32_t v = 0; v < 256; ++v) {
    const uint8_t p[3] = {Byte(v), Byte(v), Byte(v)};
    MixPixel(t, rows, p, g.data() + 3 * v);
  }
  return g;
}

// MixPixel over a row; a grey pixel (a sketch is all such pixels) takes its result from Grey. A
// plain function with restricted pointers: the stores cannot change the tables or the count.
void MixRow(const uint8_t* __restrict t, const uint8_t* __restrict rows, const uint8_t* __restrict grey,
            uint8_t* __restrict p, int32_t count, int32_t bpp) {
  for (int32_t i = 0; i < count; ++i, p += bpp) {
    if (p[0] == p[1] && p[1] == p[2]) {
      const uint8_t* g = grey + 3 * p[0];
      p[0] = g[0];
      p[1] = g[1];
      p[2] = g[2];
    } else {
      MixPixel(t, rows, p, p);
    }
  }
}

}  // namespace

void Tbitmapeditor::ApplyTable(const TbeToneTable& table, TBitmap* bitmap, const TInclusiveRect& rect) {
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f)) return;
  const TbeToneTable* tables[4] = {&table, &table, &table, &table};
  BE_LookupFrame(*this, f, tables, true);
}

void Tbitmapeditor::ApplyTableLightness(const TbeToneTable& table, TBitmap* bitmap, const TInclusiveRect& rect) {
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f) || f.Kind != 2) return;
  BE_ForEachRow(*this, f, true, [&](int32_t, uint8_t* row) {
    for (uint8_t* p = row + f.X0 * 3; p <= row + f.X1 * 3; p += 3) ScaleToTable(table, p[0], p[1], p[2], p[0], p[1], p[2]);
  });
}

uint32_t Tbitmapeditor::TablePixelMixed(uint32_t pixel, const TbeToneTable& table, int32_t percent) {
  const Byte b = BE_PixelByte(pixel, 0), g = BE_PixelByte(pixel, 1), r = BE_PixelByte(pixel, 2);
  Byte sb, sg, sr;
  ScaleToTable(table, b, g, r, sb, sg, sr);
  return BE_PixelFromBytes(MixedLevel(table, percent, b, sb), MixedLevel(table, percent, g, sg),
                           MixedLevel(table, percent, r, sr), BE_PixelByte(pixel, 3));
}

void Tbitmapeditor::ApplyTableMixed(const TbeToneTable& table, TBitmap* bitmap, int32_t percent,
                                    const TInclusiveRect& rect) {
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f) || f.Kind != 2) return;
  const auto rows = MixedRows(table, percent);
  TbeToneTable identity;
  IdentityTable(identity);
  const TChannelTables t = ChannelTables(identity, identity, identity);
  const TGreyMix grey = GreyMix(t.data(), rows->data());
  BE_ForEachRow(*this, f, true, [&](int32_t, uint8_t* row) {
    MixRow(t.data(), rows->data(), grey.data(), row + f.X0 * 3, f.X1 - f.X0 + 1, 3);
  });
}

void Tbitmapeditor::ApplyTableByMode(const TbeToneTable& table, TBitmap* bitmap, int32_t percent, Byte mode,
                                     const TInclusiveRect& rect) {
  switch (mode) {
    case 0: ApplyTable(table, bitmap, rect); break;
    case 1: ApplyTableLightness(table, bitmap, rect); break;
    case 2: ApplyTableMixed(table, bitmap, percent, rect); break;
    default: break;
  }
}

void Tbitmapeditor::ApplyToneTable(const TbeToneTable& table, TBitmap* bitmap, bool preserveLuminosity,
                                   const TInclusiveRect& rect) {
  ApplyTableByMode(table, bitmap, 50, preserveLuminosity ? 2 : 0, rect);
}

void Tbitmapeditor::ApplyChannelTables(const TbeToneTableSet& tables, TBitmap* bitmap, const TInclusiveRect& rect,
                                       Byte mode, bool preserveLuminosity) {
  TbeOpFrame f;
  if (!BeginOp(bitmap, rect, f)) return;
  const int32_t n = f.LastChannel + 1;
  const TbeToneTable& master = tables[3];
  // Luminosity and the master's lightness mix read three colour channels; with fewer channels
  // mode 1 passes each channel through its table and then the master, as mode 0 does.
  const bool colour = n >= 3;
  if (mode > 1) {
    BE_ForEachRow(*this, f, false, [](int32_t, uint8_t*) {});  // no pixel changes, progress as usual
    return;
  }
  if (mode == 0 || !colour) {
    TbeToneTable combined[3];
    for (int j = 0; j < 3; ++j)
      for (int v = 0; v < 256; ++v) combined[j][size_t(v)] = master[tables[size_t(j)][size_t(v)]];
    const TbeToneTable* t[4] = {&combined[0], &combined[1], &combined[2], &combined[2]};
    if (!(preserveLuminosity && colour)) {
      BE_LookupFrame(*this, f, t, false);
      return;
    }
    BE_ForEachRow(*this, f, false, [&](int32_t, uint8_t* row) {
      for (uint8_t* p = row + f.X0 * f.BytesPerPixel; p <= row + f.X1 * f.BytesPerPixel; p += f.BytesPerPixel) {
        const TbePixelValue old = BE_LoadPixel(p, 3);
        const TbePixelValue now = BE_PixelFromBytes(combined[0][p[0]], combined[1][p[1]], combined[2][p[2]]);
        BE_StorePixel(p, BE_TransferLuminance(old, now), 3);
      }
    });
    return;
  }
  // Each pixel through its channel tables, then TablePixelMixed with the master at 50.
  const auto masterRows = MixedRows(master, 50);
  const TChannelTables t = ChannelTables(tables[0], tables[1], tables[2]);
  if (!preserveLuminosity) {
    const TGreyMix grey = GreyMix(t.data(), masterRows->data());
    BE_ForEachRow(*this, f, false, [&](int32_t, uint8_t* row) {
      MixRow(t.data(), masterRows->data(), grey.data(), row + f.X0 * f.BytesPerPixel, f.X1 - f.X0 + 1, f.BytesPerPixel);
    });
    return;
  }
  auto mixed = [&](const uint8_t* p) {
    uint8_t now[3];
    MixPixel(t.data(), masterRows->data(), p, now);
    return BE_TransferLuminance(BE_LoadPixel(p, 3), BE_PixelFromBytes(now[0], now[1], now[2]));
  };
  // A pixel whose three bytes are equal (a sketch is all such pixels) takes its result from the
  // 256 worked out first.
  std::array<TbePixelValue, 256> grey;
  for (int32_t v = 0; v < 256; ++v) {
    const uint8_t p[3] = {Byte(v), Byte(v), Byte(v)};
    grey[size_t(v)] = mixed(p);
  }
  BE_ForEachRow(*this, f, false, [&](int32_t, uint8_t* row) {
    for (uint8_t* p = row + f.X0 * f.BytesPerPixel; p <= row + f.X1 * f.BytesPerPixel; p += f.BytesPerPixel)
      BE_StorePixel(p, p[0] == p[1] && p[1] == p[2] ? grey[p[0]] : mixed(p), 3);
  });
}

void Tbitmapeditor::CurvesPerChannel(TBitmap* bitmap, const TInclusiveRect& rect,
                                     const TCurveDoublePointsarray& redCurve, const TCurveDoublePointsarray& greenCurve,
                                     const TCurveDoublePointsarray& blueCurve,
                                     const TCurveDoublePointsarray& masterCurve, Byte mode) {
  TbeToneTableSet tables;
  const TCurveDoublePointsarray* curves[4] = {&blueCurve, &greenCurve, &redCurve, &masterCurve};
  for (size_t i = 0; i < 4; ++i) {
    if (curves[i]->size() < 2)
      IdentityTable(tables[i]);
    else
      CurveTable(tables[i], *curves[i]);
  }
  ApplyChannelTables(tables, bitmap, rect, mode, false);
}

void Tbitmapeditor::FunctionCurves(TBitmap* bitmap, const TInclusiveRect& rect, TbeToneFunction redFn,
                                   TbeToneFunction greenFn, TbeToneFunction blueFn, TbeToneFunction masterFn,
                                   Byte mode) {
  TbeToneTableSet tables;
  const TbeToneFunction fns[4] = {blueFn, greenFn, redFn, masterFn};
  for (size_t i = 0; i < 4; ++i) PlainFunctionTable(tables[i], fns[i]);  // unassigned: identity
  ApplyChannelTables(tables, bitmap, rect, mode, false);
}

void Tbitmapeditor::WhiteBalanceMultipliers(TBitmap* bitmap, const TInclusiveRect& rect,
                                            const std::array<double, 4>& factors, bool preserveLuminosity) {
  TbeToneTableSet tables;
  for (size_t i = 0; i < 3; ++i) MultiplyTable(tables[i], factors[i]);
  IdentityTable(tables[3]);
  ApplyChannelTables(tables, bitmap, rect, 0, preserveLuminosity);
}
