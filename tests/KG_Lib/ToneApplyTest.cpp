/*
 * Runs tone tables, 256-entry maps from an old byte to a new one, over pictures and compares the
 * bytes with formulas written out per pixel. A test fills a picture, keeps an untouched copy, lets
 * a Tbitmapeditor pass change the picture inside an inclusive rectangle, then hands both pictures
 * to MatchesPixelwise with a lambda that turns an old pixel into the expected one. Passes work in
 * place, so the copy has to be put back before the next pass unless the last one was expected to
 * change nothing. Pixel bytes run blue, green, red, with red at p[2].
 */
#include <gtest/gtest.h>

#include "KG_Lib/BEColor.h"
#include "KG_Lib/BEColorMix.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditor_PresetCurves.h"
#include "PixelOracle.h"
#include "support/VectorLevels.h"

namespace {
TbeToneTable Inverted() {
  TbeToneTable t;
  // No byte maps to itself, so a skipped byte shows. One mapped twice shows too, since it returns
  // to its old value: 60 gives 195, then 60 again.
  for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(255 - i);
  return t;
}
TbeToneTable Identity() {
  TbeToneTable t;
  Tbitmapeditor::IdentityTable(t);
  return t;
}
}  // namespace

TEST(ToneApply, ApplyTableOnEveryKindInsideTheRectangleOnly) {
  const TbeToneTable t = Inverted();
  struct Case {
    TPixelFormat f;
    // Bytes of a pixel that go through the table. It is 3 for pf32bit, so the fourth byte must
    // survive, and 2 for pf16bit, whose two bytes are looked up separately whatever colour bits
    // they hold.
    int channels;
    int w, h;
    TInclusiveRect rect;
    // The part of rect that lies on the picture. {-4, 5, 7, 50} on 20 x 12 pixels is cut to {0, 5,
    // 7, 11}.
    TInclusiveRect in;
  };
  // The large cases go through the pair tables; odd offsets and widths exercise the row tails.
  const Case cases[] = {
      {pf8bit, 1, 20, 12, {3, 2, 10, 7}, {3, 2, 10, 7}},
      {pf16bit, 2, 20, 12, {-4, 5, 7, 50}, {0, 5, 7, 11}},
      {pf24bit, 3, 20, 12, {1, 1, 18, 10}, {1, 1, 18, 10}},
      {pf32bit, 3, 20, 12, {0, 0, 19, 11}, {0, 0, 19, 11}},
      {pf8bit, 1, 1203, 1001, {5, 3, 1200, 999}, {5, 3, 1200, 999}},
      {pf24bit, 3, 701, 600, {1, 2, 698, 597}, {1, 2, 698, 597}},
      {pf32bit, 3, 611, 500, {3, 0, 608, 499}, {3, 0, 608, 499}},
      {pf16bit, 2, 801, 700, {1, 1, 798, 698}, {1, 1, 798, 698}},
  };
  // Both the 64-byte table steps (where this processor has them) and the byte and pair loops.
  for (const TVectorLevel level : VectorLevels()) {
    // Named, so that it lives until all cases have run at this level; an unnamed temporary would
    // end at once.
    const TVectorLevelScope scope(level);
    for (const Case& c : cases) {
      TBitmap b, before;
      MakeTestPicture(b, c.w, c.h, c.f);
      Copy(before, b);
      Tbitmapeditor ed;
      ed.ApplyTable(t, &b, c.rect);
      EXPECT_TRUE(MatchesPixelwise(before, b, c.in,
                                   [&](uint8_t* p) {
                                     for (int j = 0; j < c.channels; ++j) p[j] = t[p[j]];
                                   }))
          << "format " << c.f << " size " << c.w << " " << VectorLevel_Name(level);
    }
  }
}

TEST(ToneApply, IdentityTableByMode) {
  TBitmap b, before;
  // The two left columns hold a little blue and no green or red, at most 21 in row 7, to supply
  // pixels that are not black yet have a grey level of 0.
  MakePicture(b, 16, 8, pf24bit, [](int x, int y, int c) { return uint8_t(x < 2 ? (c == 0 ? 3 * y : 0) : x * 16 + c * 5 + y); });
  Copy(before, b);
  const TbeToneTable id = Identity();
  Tbitmapeditor ed;
  ed.ApplyTableByMode(id, &b, 50, 0, TInclusiveRect{0, 0, 15, 7});
  EXPECT_TRUE(PicturesEqual(before, b));
  for (Byte mode : {1, 2}) {
    Copy(b, before);
    ed.ApplyTableByMode(id, &b, 50, mode, TInclusiveRect{0, 0, 15, 7});
    // Only pixels whose grey level is 0 change: they are scaled to black (in mode 2 half of the
    // result comes from the plain table, which keeps them).
    EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 15, 7}, [&](uint8_t* p) {
      // At grey level 0 the scale factor is t[0] / max(1, 0) = 0, so even the identity table
      // blackens the pixel. Mode 2 at 50 percent averages that with the kept byte and drops the
      // fraction: blue 3 becomes 150 / 100 = 1.
      if (BEColor_GrayLevel(p[2], p[1], p[0]) == 0)
        for (int c = 0; c < 3; ++c) p[c] = mode == 1 ? 0 : uint8_t(p[c] * 50 / 100);
    })) << int(mode);
  }
  Copy(b, before);
  // The inverted table is used because an identity table could hide a mode that was applied after
  // all.
  ed.ApplyTableByMode(Inverted(), &b, 50, 3, TInclusiveRect{0, 0, 15, 7});
  EXPECT_TRUE(PicturesEqual(before, b)) << "unknown mode";
}

TEST(ToneApply, ToneTableMixedAndLightnessAgreeWithTheirFormulas) {
  TBitmap b, before, plain;
  MakeTestPicture(b, 17, 9, pf24bit);
  Copy(before, b);
  TbeToneTable t;
  Tbitmapeditor::GammaTable(t, 1, 1.6f);
  Tbitmapeditor ed;
  ed.ApplyToneTable(t, &b, false, TInclusiveRect{0, 0, 16, 8});
  // This ApplyTable result is the reference for both comparisons that follow.
  Copy(plain, before);
  ed.ApplyTable(t, &plain, TInclusiveRect{0, 0, 16, 8});
  EXPECT_TRUE(PicturesEqual(plain, b)) << "without preservation ApplyToneTable is ApplyTable";
  Copy(b, before);
  ed.ApplyTableMixed(t, &b, 0, TInclusiveRect{0, 0, 16, 8});
  EXPECT_TRUE(PicturesEqual(plain, b)) << "percent 0 is ApplyTable";

  Copy(b, before);
  ed.ApplyTableMixed(t, &b, 30, TInclusiveRect{2, 2, 10, 6});
  EXPECT_TRUE(MatchesPixelwise(before, b, {2, 2, 10, 6}, [&](uint8_t* p) {
    const Byte l = BEColor_GrayLevel(p[2], p[1], p[0]);
    Byte s[3];
    BEColor_ScaleRGB(p[0], p[1], p[2], l, t[l], s[0], s[1], s[2]);
    // The percentage is the share of the grey-scaled colour, and the division drops the fraction:
    // table level 120 and scaled level 101 give (8400 + 3030) / 100 = 114.
    for (int c = 0; c < 3; ++c) p[c] = Byte((t[p[c]] * 70 + 30 * s[c]) / 100);
  }));
  EXPECT_EQ(Tbitmapeditor::TablePixelMixed(0xAB102030u, t, 50) >> 24, 0xABu) << "bytes beyond red kept";

  TBitmap b32, before32;
  MakeTestPicture(b32, 9, 9, pf32bit);
  Copy(before32, b32);
  ed.ApplyTableLightness(t, &b32, TInclusiveRect{0, 0, 8, 8});
  ed.ApplyTableMixed(t, &b32, 50, TInclusiveRect{0, 0, 8, 8});
  EXPECT_TRUE(PicturesEqual(before32, b32)) << "lightness and mixed take 24-bit pictures only";
}

// The mixed pass over a picture of scattered colours, which meets most pairs of grey level and
// channel level, against the pixel formula: the table's level and the grey-scaled one mixed.
TEST(ToneApply, MixedTableOverManyColoursGivesThePixelFormula) {
  TBitmap b, before;
  MakeScatteredPicture(b, 613, 419, pf24bit);
  Copy(before, b);
  TbeToneTable gamma, levels;
  Tbitmapeditor::GammaTable(gamma, 1, 1.7f);
  Tbitmapeditor::LevelsTable(levels, 35, 210);
  Tbitmapeditor ed;
  for (const TbeToneTable* t : {&gamma, &levels})
    for (const int32_t percent : {1, 30, 50, 100}) {
      Copy(b, before);
      ed.ApplyTableMixed(*t, &b, percent, TInclusiveRect{1, 0, 611, 418});
      EXPECT_TRUE(MatchesPixelwise(before, b, {1, 0, 611, 418}, [&](uint8_t* p) {
        const Byte l = BEColor_GrayLevel(p[2], p[1], p[0]);
        // The quotient is narrowed to float before it multiplies the channel, and the product is
        // rounded and clamped before mixing; another order can differ by one level. With l = 100
        // and t[l] = 150 the factor is 1.5, so channel 200 scales to 300 and clamps to 255. If
        // t[200] is 220, 30 percent gives (15400 + 7650) / 100 = 230.
        const long double f = float((long double)(*t)[l] / std::max<int>(1, l));
        for (int c = 0; c < 3; ++c) {
          const long long scaled = std::clamp(std::llrintl(p[c] * f), 0LL, 255LL);
          p[c] = Byte(((*t)[p[c]] * (100 - percent) + percent * scaled) / 100);
        }
      })) << percent;
    }
}

TEST(ToneApply, ChannelTablesModesAndLuminosity) {
  // Tables 0 to 2 belong to the blue, green and red bytes, and table 3 is the master applied to
  // their results. All four differ, so a swapped table or order shows.
  TbeToneTableSet t;
  Tbitmapeditor::GammaTable(t[0], 1, 1.5f);
  Tbitmapeditor::LevelsTable(t[1], 20, 230);
  t[2] = Inverted();
  Tbitmapeditor::GammaTable(t[3], 1.3f, 1);
  TBitmap b, before;
  MakeTestPicture(b, 14, 11, pf32bit);
  Copy(before, b);
  Tbitmapeditor ed;
  ed.ApplyChannelTables(t, &b, TInclusiveRect{2, 3, 9, 8}, 0, false);
  EXPECT_TRUE(MatchesPixelwise(before, b, {2, 3, 9, 8}, [&](uint8_t* p) {
    for (int j = 0; j < 3; ++j) p[j] = t[3][t[size_t(j)][p[j]]];
  }));

  // Large areas go through pair tables, one per distinct pair of channel tables.
  for (TPixelFormat f : {pf16bit, pf24bit, pf32bit}) {
    TBitmap big, bigBefore;
    MakeTestPicture(big, 703, 500, f);
    Copy(bigBefore, big);
    ed.ApplyChannelTables(t, &big, TInclusiveRect{1, 0, 700, 499}, 0, false);
    const int channels = f == pf16bit ? 2 : 3;
    EXPECT_TRUE(MatchesPixelwise(bigBefore, big, {1, 0, 700, 499}, [&](uint8_t* p) {
      for (int j = 0; j < channels; ++j) p[j] = t[3][t[size_t(j)][p[j]]];
    })) << f;
  }

  Copy(b, before);
  ed.ApplyChannelTables(t, &b, TInclusiveRect{0, 0, 13, 10}, 1, true);
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 13, 10}, [&](uint8_t* p) {
    // The old pixel is read before the tables are applied, because BE_TransferLuminance needs it
    // beside the new colour. Mode 1 mixes the master in at 50 percent instead of looking each byte
    // up in it.
    const TbePixelValue old = BE_LoadPixel(p, 3);
    TbePixelValue v = BE_PixelFromBytes(t[0][p[0]], t[1][p[1]], t[2][p[2]]);
    v = BE_TransferLuminance(old, Tbitmapeditor::TablePixelMixed(v, t[3], 50));
    BE_StorePixel(p, v, 3);
  }));

  Copy(b, before);
  ed.ApplyChannelTables(t, &b, TInclusiveRect{0, 0, 13, 10}, 2, true);
  EXPECT_TRUE(PicturesEqual(before, b)) << "other modes keep the pixels";
}

TEST(ToneApply, FrontEndsBuildTheirTables) {
  TBitmap b, before;
  MakeTestPicture(b, 12, 10, pf24bit);
  Copy(before, b);
  Tbitmapeditor ed;
  const TCurveDoublePointsarray none;
  ed.CurvesPerChannel(&b, TInclusiveRect{0, 0, 11, 9}, none, none, none, none, 0);
  EXPECT_TRUE(PicturesEqual(before, b));
  ed.WhiteBalanceMultipliers(&b, TInclusiveRect{0, 0, 11, 9}, {1, 1, 1, 7}, false);
  EXPECT_TRUE(PicturesEqual(before, b));
  // The first multiplier acts on blue and saturates, so 200 becomes 255 and not 400. The fourth
  // has no effect here, whether 7 or 0. No copy is needed first, as both earlier calls left the
  // picture unchanged.
  ed.WhiteBalanceMultipliers(&b, TInclusiveRect{0, 0, 11, 9}, {2, 1, 1, 0}, false);
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 11, 9}, [](uint8_t* p) { p[0] = uint8_t(std::min(255, 2 * p[0])); }));

  Copy(b, before);
  // A null function leaves its channel as it is, so only the last one, the master, shapes all
  // three bytes.
  ed.FunctionCurves(&b, TInclusiveRect{0, 0, 11, 9}, nullptr, nullptr, nullptr, BE_CurveSoften, 0);
  TbeToneTable soft;
  Tbitmapeditor::PlainFunctionTable(soft, BE_CurveSoften);
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 11, 9}, [&](uint8_t* p) {
    for (int j = 0; j < 3; ++j) p[j] = soft[p[j]];
  }));

  Copy(b, before);
  const TCurveDoublePointsarray red = {{0, 255}, {255, 0}};
  // The first curve is red and changes p[2], whereas the first white balance multiplier changes
  // p[0]. The two points form a falling line, so 40 becomes 215.
  ed.CurvesPerChannel(&b, TInclusiveRect{0, 0, 11, 9}, red, none, none, none, 0);
  EXPECT_TRUE(MatchesPixelwise(before, b, {0, 0, 11, 9}, [](uint8_t* p) { p[2] = uint8_t(255 - p[2]); }));
}

// The tables per channel with the master's lightness mixed in, pixel by pixel as first written,
// against the pass that works out the 256 grey pixels once; grey pixels beside colour ones.
TEST(ToneApply, ChannelTablesWithTheMastersMixGiveThePlainPixelPass) {
  TbeToneTableSet tables;
  for (size_t i = 0; i < 4; ++i)
    Tbitmapeditor::FineTuningTable(tables[i], int32_t(10 * i), int32_t(240 - 20 * i), 1.05f, 0.8f + 0.1f * float(i));
  for (const int format : {pf24bit, pf32bit})
    for (const bool keepLuminosity : {false, true}) {
      SCOPED_TRACE(format * 10 + keepLuminosity);
      TBitmap pic, want;
      MakeTestPicture(pic, 97, 61, format);
      const int32_t bpp = pic.BitsPerPixel() / 8;
      for (int32_t y = 0; y < pic.Height(); ++y)
        for (int32_t x = y % 3; x < pic.Width(); x += 2) {
          // Every second pixel turns grey, from column 0, 1 or 2 depending on the row, so grey and
          // colour pixels alternate at shifting positions.
          uint8_t* p = pic.ScanLine(y) + x * bpp;
          p[1] = p[2] = p[0];
        }
      want.Assign(pic);
      TBitmap original;
      original.Assign(pic);
      const TInclusiveRect rect{2, 1, 90, 58};
      Tbitmapeditor().ApplyChannelTables(tables, &pic, rect, 1, keepLuminosity);
      for (int32_t y = rect.Top; y <= rect.Bottom; ++y)
        for (int32_t x = rect.Left; x <= rect.Right; ++x) {
          uint8_t* p = want.ScanLine(y) + x * bpp;
          // The reference works in place, so the old colour has to be loaded before the store
          // below overwrites it. Storing 3 bytes leaves the fourth byte of a 32-bit pixel alone.
          const TbePixelValue old = BE_LoadPixel(p, 3);
          TbePixelValue now = BE_PixelFromBytes(tables[0][p[0]], tables[1][p[1]], tables[2][p[2]]);
          now = Tbitmapeditor::TablePixelMixed(now, tables[3], 50);
          BE_StorePixel(p, keepLuminosity ? BE_TransferLuminance(old, now) : now, 3);
        }
      EXPECT_TRUE(PicturesEqual(pic, want));
      // Without this, a pass and a reference that both did nothing would count as agreement.
      EXPECT_FALSE(PicturesEqual(pic, original));
    }
}
