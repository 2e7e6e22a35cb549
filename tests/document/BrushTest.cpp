/*
 * Builds brushes and the global pattern profile from pictures in a temporary folder and compares
 * mask cells, derived numbers, events and stored settings with expected values. A mask cell works
 * as a transparency: 0 paints fully, 255 not at all. BaseMask holds the unturned shape, and
 * RotateMask turns it into RotatedMask, which MaskValue gives. Brush pictures have to be written
 * before a brush is created, since creating it already reads the list from G_LastFolder_Brushes.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <cmath>
#include <numbers>

#include "tests/base/SettingsFixture.h"
#include "document/KavroBrush.h"
#include "document/Kavro_Textures_Shell.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"

namespace {

// Rows above Split get (Top, Top, Top), the others (Bottom, Bottom, Bottom).
void WriteGrey(const QString& FileName, int32_t W, int32_t H, uint8_t Top, uint8_t Bottom, int32_t Split) {
  TBitmap b(W, H, pf24bit);
  for (int32_t y = 0; y < H; ++y) std::fill_n(b.ScanLine(y), size_t(W) * 3, y < Split ? Top : Bottom);
  b.SaveToFile(FileName);
}

// The first two bytes are the BMP signature, but 30 bytes in all are fewer than the headers need,
// so loading has to fail. A failed ASSERT_TRUE leaves only this helper; the calling test runs on.
void WriteGarbage(const QString& FileName) {
  QFile f(FileName);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("BM this is not a bitmap at all");
}

class Brush : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Folder = Tmp.File(QStringLiteral("brushes")) + QLatin1Char('/');
    QDir().mkpath(Folder);
    G_LastFolder_Brushes = Folder;
  }
  void TearDown() override {
    // A brush writes its settings when freed, so the global one has to go before
    // SettingsTest::TearDown runs.
    G_Brush.reset();
    G_LastFolder_Brushes.clear();
    G_InitialPatternFile.clear();
    G_PatternScale = 100;
    G_PatternAdaptToBrush = G_PatternInverted = false;
    SettingsTest::TearDown();
  }
  QString Folder;
};

TEST_F(Brush, DefaultsAndDerivedValues) {
  TKavroBrush brush;
  EXPECT_EQ(brush.Radius, 20);
  EXPECT_EQ(brush.BrushIndex, -1);
  EXPECT_EQ(brush.StepPixels, 3);  // round(0.15 x 20)
  EXPECT_FALSE(brush.DensityPartial);
  EXPECT_EQ(brush.Transparency, 0);
  ASSERT_EQ(brush.BaseMask.size(), 40u);
  ASSERT_EQ(brush.RotatedMask[39].size(), 40u);
  EXPECT_EQ(brush.BaseMaskValue(0, 0), 255);  // outside the circle
  brush.SetLargeSteps(true);
  EXPECT_EQ(brush.StepPixels, 6);  // round(3^1.6) = round(5.80)
  brush.SetDensity(40);
  EXPECT_TRUE(brush.DensityPartial);
  EXPECT_FLOAT_EQ(brush.DensityFactor, 0.4f);
  brush.SetOpacity(70);
  EXPECT_EQ(brush.Transparency, 30);
  EXPECT_FLOAT_EQ(brush.TransparencyFactor, 0.3f);
}

TEST_F(Brush, GeneratedMasks) {
  TKavroBrush brush;
  brush.SetHardness(50);
  brush.SetRadius(1);
  ASSERT_EQ(brush.BaseMask.size(), 2u);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(brush.MaskValue(i, j), 128) << i << j;  // 127.5 to even

  // Hardness 100: no jitter, a linear fall-off from 1 - opacity at the centre.
  struct TCase {
    int32_t Radius, Opacity;
  };
  // At radius 4 and opacity 100 the centre cell (4, 4) gives 0, cell (4, 6) has q = 0.5 and gives
  // 127.5, rounded to the even 128, and the corner (0, 0) has q = 1.41, which the minimum holds at
  // 255. Opacity 60 lifts the centre to 0.4 x 255 = 102.
  for (const TCase c : {TCase{4, 100}, TCase{6, 60}}) {
    brush.SetHardness(100);
    brush.SetOpacity(c.Opacity);
    brush.SetRadius(c.Radius);
    const int32_t R = c.Radius;
    ASSERT_EQ(brush.BaseMask.size(), size_t(2 * R));
    const double o = c.Opacity / 100.0;
    for (int32_t i = 0; i < 2 * R; ++i)
      for (int32_t j = 0; j < 2 * R; ++j) {
        const double q = std::sqrt(double((i - R) * (i - R) + (j - R) * (j - R))) / R;
        const double v = std::min(1.0, 1 - o + o * q);
        ASSERT_EQ(brush.BaseMaskValue(i, j), std::nearbyint(v * 255)) << R << ": " << i << "," << j;
        // The mask in use starts as an exact copy, border cells included: at radius 4 cell (7, 4)
        // keeps 191, while RotateMask(0) would put 255 there.
        ASSERT_EQ(brush.MaskValue(i, j), brush.BaseMaskValue(i, j));
      }
  }
}

TEST_F(Brush, SettersFireOnlyWhereTheyShould) {
  TKavroBrush brush;
  int shape = 0, params = 0;
  brush.OnBrushShapeChanged = [&](TKavroBrush* b) {
    EXPECT_EQ(b, &brush);
    ++shape;
  };
  brush.OnBrushParamsChanged = [&](TKavroBrush*) { ++params; };
  brush.SetRadius(20);
  EXPECT_EQ(shape + params, 0);
  brush.SetDensity(100);  // always recomputes
  EXPECT_EQ(params, 1);
  EXPECT_EQ(shape, 0);
  brush.SetRadius(8);
  EXPECT_EQ(shape, 1);
  EXPECT_EQ(brush.BaseMask.size(), 16u);
  brush.SetHardness(70);  // generated brush: a new mask
  EXPECT_EQ(shape, 2);
  brush.SetLargeSteps(true);  // no event
  // One came from SetDensity; the other two came with the changes of radius and hardness, which
  // fire this event as well as the shape event.
  EXPECT_EQ(params, 3);
}

TEST_F(Brush, BrushPicturesAndTheList) {
  WriteGrey(Folder + "a.bmp", 8, 8, 0, 255, 4);
  WriteGrey(Folder + "b.bmp", 8, 8, 51, 51, 0);
  WriteGarbage(Folder + "c.bmp");
  TKavroBrush brush;
  ASSERT_EQ(brush.BrushFiles->Count(), 3);
  // Radius 4 makes the mask 8 x 8, the size of the pictures, so a mask row matches a picture row.
  brush.SetRadius(4);
  brush.SetBrushIndex(0);
  // Rows first: the black top rows paint, the white bottom rows do not.
  for (int32_t x = 0; x < 8; ++x) {
    EXPECT_NEAR(brush.BaseMaskValue(0, x), 0, 8) << x;
    EXPECT_NEAR(brush.BaseMaskValue(7, x), 255, 8) << x;
  }
  // Grey 51 is 0.2 of white. Opacity 50 keeps 0.5 and adds 0.5 x 0.2, so a cell holds 0.6 x 255 =
  // 153.
  brush.SetOpacity(50);
  brush.SetBrushIndex(1);
  EXPECT_EQ(brush.MaskValue(3, 3), 153);  // 0.5 + 0.5 x 0.2

  // A damaged picture paints as the generated brush and is reported; the file stays.
  const QByteArray before = [&] {
    QFile f(Folder + "c.bmp");
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // The answerer has to stand before SetBrushIndex(2), whose failed load opens a message.
  ScopedDialogAnswerer answer(mrOk);
  // Hardness 100 takes the jitter out of the generated mask, so its centre can be checked as an
  // exact number.
  brush.SetHardness(100);
  brush.SetBrushIndex(2);
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_TRUE(DialogLog()[0].Text.contains("c.bmp")) << DialogLog()[0].Text.toStdString();
  EXPECT_EQ(brush.BaseMaskValue(4, 4), 128);  // the centre: 1 - 0.5
  QFile f(Folder + "c.bmp");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);

  // An index past the end of a reloaded, shorter list becomes -1.
  brush.BrushIndex = 5;
  int listed = 0;
  // The list event passes a null brush here, so a listener must not use its argument unchecked.
  brush.OnBrushListLoaded = [&](TKavroBrush* b) {
    EXPECT_EQ(b, nullptr);
    ++listed;
  };
  brush.LoadBrushList(Folder, true);
  EXPECT_EQ(brush.BrushIndex, -1);
  EXPECT_EQ(listed, 1);
  // A folder that does not exist leaves the list as it was.
  brush.LoadBrushList(Folder + "none/", true);
  EXPECT_EQ(brush.BrushFiles->Count(), 3);
}

TEST_F(Brush, SettingsRoundTripAndBadValues) {
  {
    TKavroBrush brush;
    brush.SetRadius(33);
    brush.SetStep(40);
    brush.SetOpacity(80);
    brush.SetDensity(70);
    brush.SetHardness(20);
    brush.SetDithering(10);
    brush.SetLargeSteps(true);
  }  // written when freed
  EXPECT_EQ(RegReadInteger("TKavroBrush", "Step_Perc", 0), 40);
  {
    TKavroBrush brush;
    EXPECT_EQ(brush.Radius, 33);
    EXPECT_EQ(brush.StepPercent, 40);
    EXPECT_EQ(brush.Opacity, 80);
    EXPECT_EQ(brush.Density, 70);
    EXPECT_EQ(brush.Hardness, 20);
    EXPECT_EQ(brush.DitheringAmount, 10);
    EXPECT_TRUE(brush.LargeSteps);
    EXPECT_EQ(brush.BaseMask.size(), 66u);
  }
  // The bad values go in after the second brush is freed, since its own writing would replace
  // them. Loading brings them into range: radius 0 to 1, hardness 300 to 100, opacity -5 to 0.
  RegWriteInteger("TKavroBrush", "Radius", 0);
  RegWriteInteger("TKavroBrush", "Hardness", 300);
  RegWriteInteger("TKavroBrush", "Opacity", -5);
  TKavroBrush brush;
  EXPECT_EQ(brush.Radius, 1);
  EXPECT_EQ(brush.Hardness, 100);
  EXPECT_EQ(brush.Opacity, 0);
  EXPECT_EQ(brush.BaseMask.size(), 2u);
}

TEST_F(Brush, RotationAndCopies) {
  TKavroBrush brush;
  brush.SetRadius(4);
  // The cells differ from one another and stop at 7 x 30 + 7 = 217, so a 255 after turning can
  // only mean that no cell was read.
  for (size_t i = 0; i < 8; ++i)
    for (size_t j = 0; j < 8; ++j) brush.BaseMask[i][j] = uint8_t(i * 30 + j);
  brush.RotateMask(0);
  // Even at angle 0 the outer ring comes out as 255; only rows and columns 1 to 6 are carried
  // over.
  for (int32_t i = 0; i < 8; ++i)
    for (int32_t j = 0; j < 8; ++j) {
      const bool inside = i > 0 && i < 7 && j > 0 && j < 7;
      ASSERT_EQ(brush.MaskValue(i, j), inside ? brush.BaseMaskValue(i, j) : 255) << i << "," << j;
    }
  brush.RotateMask(std::numbers::pi / 2);  // cell [i][j] reads [j][8 - i]
  EXPECT_EQ(brush.MaskValue(3, 2), brush.BaseMaskValue(2, 5));
  EXPECT_EQ(brush.MaskValue(5, 6), brush.BaseMaskValue(6, 3));
  EXPECT_EQ(brush.MaskValue(0, 3), 255);
  brush.RotateMask(0.3);
  EXPECT_EQ(brush.MaskValue(4, 4), 124);  // the centre stays

  brush.SetStep(50);
  brush.UsePattern = true;
  brush.BrushFiles->Add(QStringLiteral("x.bmp"));
  TKavroBrush copy;
  int events = 0;
  copy.OnBrushShapeChanged = [&](TKavroBrush*) { ++events; };
  // With false the copy gets the numbers, the flag and the turned mask, but neither the base mask
  // nor the file list, and its listener stays silent.
  copy.AssignFrom(brush, false);
  EXPECT_EQ(copy.Radius, 4);
  EXPECT_EQ(copy.StepPixels, brush.StepPixels);
  EXPECT_TRUE(copy.UsePattern);
  EXPECT_EQ(copy.RotatedMask, brush.RotatedMask);
  EXPECT_NE(copy.BaseMask, brush.BaseMask);
  EXPECT_EQ(copy.BrushFiles->Count(), 0);
  EXPECT_EQ(events, 0);
  copy.AssignFrom(brush, true);
  EXPECT_EQ(copy.BaseMask, brush.BaseMask);
  // Turning a copy whose radius and masks disagree stays inside its masks.
  TKavroBrush small;
  // The turned mask taken over is 8 x 8, while radius 30 would stand for 60 x 60 cells. RotateMask
  // has to go by the size of BaseMask, not by the radius.
  small.AssignFrom(brush, false);
  small.Radius = 30;
  small.RotateMask(1.0);
  EXPECT_EQ(small.RotatedMask.size(), small.BaseMask.size());
}

TEST_F(Brush, PatternProfile) {
  // No pattern file: 20 x 20 of grey 0; inverted, every value 255.
  Brush_BuildPatternProfile();
  ASSERT_EQ(G_PatternWidth, 20);
  ASSERT_EQ(G_PatternHeight, 20);
  EXPECT_EQ(G_PatternValues[19][19], 0);
  G_PatternInverted = true;
  Brush_BuildPatternProfile();
  EXPECT_EQ(G_PatternValues[0][0], 255);
  G_PatternInverted = false;

  G_InitialPatternFile = Tmp.File("pattern.bmp");
  WriteGrey(G_InitialPatternFile, 10, 6, 64, 64, 0);
  Brush_BuildPatternProfile();
  ASSERT_EQ(G_PatternWidth, 10);
  // G_PatternValues takes the column first, unlike the brush masks: [9][5] is the last cell of a
  // pattern 10 wide and 6 high.
  EXPECT_EQ(G_PatternValues[9][5], 128);  // round(sqrt(64 / 255) x 255) = round(127.75)
  G_PatternScale = 50;
  Brush_BuildPatternProfile();
  EXPECT_EQ(G_PatternWidth, 5);
  EXPECT_EQ(G_PatternHeight, 3);
  G_PatternAdaptToBrush = true;
  G_Brush = std::make_unique<TKavroBrush>();
  // Adapting multiplies the scale by radius / 120: 240 / 120 = 2, times 50 percent gives 1, so the
  // 10 x 6 picture returns to full size.
  G_Brush->SetRadius(240);  // twice 120
  Brush_BuildPatternProfile();
  EXPECT_EQ(G_PatternWidth, 10);
  EXPECT_EQ(G_PatternHeight, 6);

  // A damaged pattern picture: the plain pattern, and the user is told.
  WriteGarbage(G_InitialPatternFile);
  ScopedDialogAnswerer answer(mrOk);
  Brush_BuildPatternProfile();
  EXPECT_EQ(G_PatternWidth, 20);
  EXPECT_EQ(DialogLog().size(), 1u);
}

}  // namespace
