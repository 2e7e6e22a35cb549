/*
 * Checks unit conversion, the flattening of Bezier curves and the making and releasing of the
 * global helper objects. The first two groups call free functions that write into an argument
 * passed in, so they compare that argument and need no fixture. The last group runs on a settings
 * fixture and works on global pointers, which outlive a test; both of its tests therefore release
 * what they made before they end.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "document/GlobalHelpers.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "tests/base/SettingsFixture.h"
#include "tests/support/TempFolder.h"

namespace {

struct TUnitCase {
  int32_t From, To;
  double Value, Resolution, Expected;
};

TEST(ConvertUnits, FollowsTheTable) {
  const TUnitCase cases[] = {
      {0, 1, 100, 120, 100.0 / 120},          {0, 2, 100, 120, 100.0 / 120 * 2.54},
      {0, 3, 100, 120, 100.0 / 120 * 25.4},   {2, 0, 2.54, 120, 120},
      {1, 0, 1, 96.5, 96},                    // 96.5 rounds to the even 96
      {1, 0, 1, 97.5, 98},                    {3, 2, 25, 0, 2.5},
      {2, 3, 2.5, 0, 25},                     {1, 1, 7.25, 0, 7.25},
  };
  for (const TUnitCase& c : cases) {
    // No row expects -1, so a conversion that leaves its result unwritten fails here.
    double result = -1;
    Conversions_ConvertUnits(c.From, result, c.To, c.Value, c.Resolution);
    EXPECT_DOUBLE_EQ(result, c.Expected) << c.From << "->" << c.To << " of " << c.Value;
  }
  // The table uses the unit codes 0 to 3. With a code outside them on either side, 4 or -1, the
  // result keeps the value it had.
  double untouched = 42;
  Conversions_ConvertUnits(4, untouched, 0, 1, 120);
  Conversions_ConvertUnits(0, untouched, -1, 1, 120);
  EXPECT_EQ(untouched, 42);
}

TEST(BezierFlatten, EndsAndTolerance) {
  TMyBezierPointArray points;
  const TPoint same[4] = {{5, 7}, {5, 7}, {5, 7}, {5, 7}};
  Bezier_Flatten(points, same, 2);
  EXPECT_EQ(points, (TMyBezierPointArray{{5, 7}, {5, 7}, {5, 7}}));

  const TPoint straight[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
  Bezier_Flatten(points, straight, 5);
  ASSERT_GE(points.size(), 3u);
  EXPECT_EQ(points.front(), (TPoint{0, 0}));
  EXPECT_EQ(points[points.size() - 1], (TPoint{30, 0}));
  // The end point comes twice, as the last two entries.
  EXPECT_EQ(points[points.size() - 2], (TPoint{30, 0}));

  const TPoint curve[4] = {{0, 0}, {0, 300}, {300, 300}, {300, 0}};
  TMyBezierPointArray zero, one;
  // A step of 0 must give the same points as a step of 1.
  Bezier_Flatten(zero, curve, 0);
  Bezier_Flatten(one, curve, 1);
  EXPECT_EQ(zero, one);
  EXPECT_GT(one.size(), 100u);  // grew past its first block
  // Neighbours lie at most 2 pixels apart, compared as squares. The loop stops before the last
  // point, which is the repeated end.
  for (size_t i = 1; i + 1 < one.size(); ++i) {
    const int64_t dx = one[i].X - one[i - 1].X, dy = one[i].Y - one[i - 1].Y;
    EXPECT_LE(dx * dx + dy * dy, 4) << i;
  }
}

// The helpers read and write settings: the hives go to a temporary folder.
class GlobalHelpers : public SettingsTest {};

TEST_F(GlobalHelpers, CreatedAndFreed) {
  CreateGlobalHelpers();
  ASSERT_TRUE(G_Pixlib && G_ImageEnProc && G_MemStream1 && G_MemStream2 && G_MemStream3 && G_ImgSource);
  ASSERT_TRUE(G_BitmapEditor);
  EXPECT_EQ(G_BitmapEditor->ImgSource, G_ImgSource.get());
  FreeGlobalHelpers();
  EXPECT_FALSE(G_Pixlib || G_ImageEnProc || G_MemStream1 || G_ImgSource || G_BitmapEditor);
}

TEST_F(GlobalHelpers, DamagedLastGradientStillStarts) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("LastGradient.gdt"));
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\x01\x02garbage that is no gradient at all");
  f.close();
  EXPECT_NO_THROW(Gradient_CreateProgramGradient(name));
  ASSERT_TRUE(G_Gradient);
  // Damaged and missing files both leave a usable gradient with two colour keys.
  EXPECT_EQ(G_Gradient->Color().KeyList().Count(), 2);
  Gradient_CreateProgramGradient(dir.File(QStringLiteral("missing.gdt")));
  EXPECT_EQ(G_Gradient->Color().KeyList().Count(), 2);
  G_Gradient.reset();
}

}  // namespace
