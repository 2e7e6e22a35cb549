/*
 * Checks the builders that fill 256-entry tone tables and 256 x 256 pair tables, mostly against
 * single entries worked out by hand. A table is reused from call to call within a test, so each
 * expectation reads what the latest builder left in it. The last test instead recomputes whole
 * unsharp tables with a formula of its own and counts the entries that differ.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/BitmapEditor_PresetCurves.h"
#include "platform/vcl/Numeric.h"

namespace {
bool IsIdentity(const TbeToneTable& t) {
  for (int i = 0; i < 256; ++i)
    if (t[size_t(i)] != i) return false;
  return true;
}
// The row is the first level of the pair and takes 256 entries: row 200, column 100 is entry
// 51300.
uint8_t At(const TbeToneTable2D& t, int r, int c) { return t[size_t(r * 256 + c)]; }
}  // namespace

TEST(ToneTables, IdentityCasesOfEveryBuilder) {
  TbeToneTable t;
  Tbitmapeditor::GammaTable(t, 1.3f, 1.3f);
  EXPECT_TRUE(IsIdentity(t));
  Tbitmapeditor::LevelsTable(t, 0, 255);
  EXPECT_TRUE(IsIdentity(t));
  Tbitmapeditor::CurveTable(t, {{0, 0}, {255, 255}});
  EXPECT_TRUE(IsIdentity(t));
  Tbitmapeditor::ShadowHighlightTable(t, 0);
  EXPECT_TRUE(IsIdentity(t));
  Tbitmapeditor::ShadowsDarkTable(t, 0);
  EXPECT_TRUE(IsIdentity(t));
  Tbitmapeditor::FineTuningTable(t, 0, 0, 1.05f, 1.05f);
  EXPECT_TRUE(IsIdentity(t));
  Tbitmapeditor::MultiplyTable(t, 1.0);
  EXPECT_TRUE(IsIdentity(t));
  Tbitmapeditor::ToneShiftTable(t, 0, 1);
  EXPECT_TRUE(IsIdentity(t));
  Tbitmapeditor::PlainFunctionTable(t, nullptr);
  EXPECT_TRUE(IsIdentity(t));
}

TEST(ToneTables, GammaLevelsMultiplyAndFunctionValues) {
  TbeToneTable t;
  // An exponent of 0 turns every power into 1, entry 0 included, so the whole table is white.
  Tbitmapeditor::GammaTable(t, 0, 1.5f);
  for (auto v : t) EXPECT_EQ(v, 255);
  Tbitmapeditor::GammaTable(t, 2, 1);  // (i / 255)^2 x 255
  EXPECT_EQ(t[128], 64);               // 64.25
  EXPECT_EQ(t[255], 255);

  // Equal black and white points leave no range to stretch; the expected table is a hard step just
  // above the point.
  Tbitmapeditor::LevelsTable(t, 10, 10);
  EXPECT_EQ(t[9], 0);
  EXPECT_EQ(t[10], 0);
  EXPECT_EQ(t[11], 255);
  // (120 - 20) x 255 / 200 = 127.5, while 230 lies above the white point and is held at 255.
  Tbitmapeditor::LevelsTable(t, 20, 220);
  EXPECT_EQ(t[120], 128);  // 127.5, ties to even
  EXPECT_EQ(t[230], 255);

  Tbitmapeditor::MultiplyTable(t, 2.0);
  EXPECT_EQ(t[100], 200);
  EXPECT_EQ(t[200], 255);
  // Entry 0 gives 255.5, which no byte holds, so this also checks the upper limit.
  Tbitmapeditor::FunctionTable(t, [](float x) { return 255 - x + 0.5f; });
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(t[100], 156);  // 155.5 to even
  Tbitmapeditor::PlainFunctionTable(t, BE_CurveSoften);
  EXPECT_EQ(t[123], 127);  // the spline passes (123.07, 126.93)
}

TEST(ToneTables, ToneShiftKinds) {
  // Kind 0 moves towards white by the share 51 / 255: 100 + 155 x 0.2 = 131. Kind 2 scales the
  // level itself, 100 + 100 x 0.2 = 120, and kind 3 simply adds the shift.
  EXPECT_FLOAT_EQ(BE_ToneShift(0, 51, 100), 131);
  EXPECT_NEAR(BE_ToneShift(1, 51, 100), (255 * 100 + 155 * 2 * 51 * 100 / 255.0) / 255, 1e-4);
  EXPECT_FLOAT_EQ(BE_ToneShift(2, 51, 100), 120);
  EXPECT_FLOAT_EQ(BE_ToneShift(3, -51, 100), 49);
  EXPECT_FLOAT_EQ(BE_ToneShift(7, 51, 100), 100);
  // A shift this small must count as none: kind 3 would otherwise return 77.005, which the float
  // comparison rejects.
  for (uint8_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(BE_ToneShift(k, 0.005f, 77), 77);
  TbeToneTable t;
  Tbitmapeditor::ToneShiftTable(t, 200, 3);
  EXPECT_EQ(t[10], 210);
  EXPECT_EQ(t[100], 255);
}

TEST(ToneTables, SpreadAndUnsharpTables) {
  auto t2 = std::make_unique<TbeToneTable2D>();
  Tbitmapeditor::SpreadTable(*t2, 0);
  for (int c : {0, 77, 255}) EXPECT_EQ(At(*t2, 123, c), 123);
  Tbitmapeditor::SpreadTable(*t2, 255);
  EXPECT_EQ(At(*t2, 200, 100), 255);
  EXPECT_EQ(At(*t2, 100, 200), 0);
  Tbitmapeditor::SpreadTable(*t2, -128);
  EXPECT_EQ(At(*t2, 200, 100), 150);  // 200 + (100 x -128) div 255 = 200 - 50

  Tbitmapeditor::UnsharpTable(*t2, 100, 0, 0, 0, 1.0f);
  for (int r = 0; r < 256; ++r) ASSERT_EQ(At(*t2, r, r), r) << r;
  // e = 0.7, g = 1: m = round((60 / 255)^0.7 x 255) = round(92.6) = 93.
  EXPECT_EQ(At(*t2, 160, 100), 253);
  // The same distance with the levels swapped is subtracted: 100 - 93 = 7.
  EXPECT_EQ(At(*t2, 100, 160), 7);
  Tbitmapeditor::UnsharpTable(*t2, 200, 50, -100, 0, 2.0f);  // exponent below 0: stays within bytes
  EXPECT_EQ(At(*t2, 128, 10), 255);
}

// The table as first written, a power per pair of levels, against the one made per distance.
TEST(ToneTables, UnsharpTableGivesThePlainPairByPairTable) {
  // Limits a value before it becomes an integer, because a negative exponent makes the power grow
  // without bound as the distance nears 0. The limit also keeps a later product with a zero factor
  // at 0, where infinity times 0 would be NaN.
  auto bounded = [](long double v) -> int64_t {
    if (std::isnan(v)) return 0;
    if (v > 1e12L) return int64_t(1e12);
    if (v < -1e12L) return -int64_t(1e12);
    return Round(v);
  };
  struct TCase {
    int32_t Power, Lighten, Darken, Soften;
    float Base;
  };
  const TCase cases[] = {{40, 0, -20, 0, 2},    {80, 0, -50, 40, 3},    {100, 0, 0, 0, 1},
                         {200, 50, -100, 0, 2}, {170, 10, 10, 5, 1.5f}, {0, -60, 80, 255, 7}};
  auto table = std::make_unique<TbeToneTable2D>();
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Power);
    Tbitmapeditor::UnsharpTable(*table, k.Power, k.Lighten, k.Darken, k.Soften, k.Base);
    // Power 40 gives the exponent 1.3, and base 2 then gives a gain of about 2.46.
    const float e = float(1.7L - k.Power / 100.0L), g = float(Power(k.Base, e));
    // A setting below -50 would turn the sign of the effect, so the factor stops at 0: -60 / 50 +
    // 1 = -0.2 becomes 0.
    const float up = float(std::max<long double>((k.Lighten / 50.0L + 1) * g, 0));
    const float down = float(std::max<long double>((k.Darken / 50.0L + 1) * g, 0));
    const long double d = 4.0L * k.Soften + 255;
    int32_t wrong = 0;
    for (int r = 0; r < 256; ++r)
      for (int c = 0; c < 256; ++c) {
        // The sign tells which level is higher: positive differences take the lighten factor, the
        // others the darken factor.
        const int64_t m = c < r ? bounded(Power((r - c) / d, e) * 255) : -bounded(Power((c - r) / d, e) * 255);
        const int64_t v = r + (m > 0 ? bounded(m * (long double)up) : bounded(m * (long double)down));
        wrong += At(*table, r, c) != uint8_t(v > 255 ? 255 : (v < 0 ? 0 : v));
      }
    EXPECT_EQ(wrong, 0);
  }
}
