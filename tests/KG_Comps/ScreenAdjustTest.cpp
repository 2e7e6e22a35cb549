/*
 * Checks how the ScreenAdjust functions fit forms, fonts and colours to the screen, the desktop
 * font and the current skin. The tests put a pretended screen in place with
 * ScreenAdjust_SetScreenForTests, run one calculation and then read its results from globals such
 * as ScreenAdjust_ScaleX, ScreenAdjust_FontSize and BackgroundColor. Because those globals outlive
 * a test, the screen has to be set before the calculation, and the fixture recomputes the values
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "base/Kavro_GlobalOptions.h"
#include "platform/skin/SkinData.h"
#include "platform/vcl/SystemColors.h"
#include "support/TempFolder.h"
#include "platform/win/Registry.h"
#include "kg_paths.h"

namespace {

class ScreenAdjustTest : public ::testing::Test {
 protected:
  // HKEY_CURRENT_USER is backed by a file in the test's own folder, so settings left by one test
  // do not reach the next.
  void SetUp() override { Registry_SetHiveFile(HKEY_CURRENT_USER, Temp.File(QStringLiteral("hkcu.reg"))); }
  void TearDown() override {
    // The screen is changed before ScreenAdjust_Initialize runs, since that call derives the
    // global values from it.
    ScreenAdjust_SetScreenForTests(0, 0, 0);
    ScreenAdjust_Initialize();
    G_GlobalOptions.reset();
    Registry_SetHiveFile(HKEY_CURRENT_USER, QString());
  }
  // A fixture member is destroyed after TearDown, so the folder still exists while the hive file
  // is being detached from it.
  TempFolder Temp;
};

}  // namespace

TEST_F(ScreenAdjustTest, ScaleFactorsAndFontSizeFollowTheScreen) {
  // Both axes share one factor, set by the tighter side: unreduced, 1920 x 1080 gives 1080 / 600 =
  // 1.8, not 1920 / 800 = 2.4. Reducing brings that 1.8 down to 1.368.
  struct Case {
    int W, H;
    bool Reduce;
    double Scale;
  } cases[] = {{800, 600, true, 1.0}, {1024, 768, true, 1.024}, {1920, 1080, true, 1.368}, {1920, 1080, false, 1.8}};
  for (const Case& c : cases) {
    ScreenAdjust_SetScreenForTests(c.W, c.H, 96);
    ScreenAdjust_CalcScaleFactors(c.Reduce);
    EXPECT_NEAR(ScreenAdjust_ScaleX, c.Scale, 1e-9) << c.W;
    EXPECT_NEAR(ScreenAdjust_ScaleY, c.Scale, 1e-9) << c.W;
  }
  EXPECT_EQ(ScreenAdjust_CalcFontSize(true, 96, 1.0, 1.0, 1.0), 8);
  EXPECT_EQ(ScreenAdjust_CalcFontSize(true, 96, 1.8, 1.8, 1.0), 9);
  EXPECT_EQ(ScreenAdjust_CalcFontSize(true, 96, 2.5, 2.5, 1.0), 11);
  // With the first argument false the size stays at 8, even at the scale that gave 11 above.
  EXPECT_EQ(ScreenAdjust_CalcFontSize(false, 96, 2.5, 2.5, 1.0), 8);
}

// The skin's texts grow with a larger desktop font, in proportion to the desktop font the windows
// were laid out for; a smaller one leaves them at their least.
TEST_F(ScreenAdjustTest, TheSkinsFontFollowsALargerDesktopFont) {
  const QFont desktop = QApplication::font();
  struct Case {
    double Points;
    int32_t Skin;
  } cases[] = {{9, 8}, {7, 8}, {11.25, 10}, {13.5, 12}};
  // The expected size is 8/9 of the desktop's: 11.25 points give 10 and 13.5 give 12. 7 points
  // would give about 6.2, so the least size of 8 applies.
  for (const Case& c : cases) {
    QFont f = desktop;
    f.setPointSizeF(c.Points);
    QApplication::setFont(f);
    ScreenAdjust_SetScreenForTests(1280, 800, 96);
    ScreenAdjust_Initialize();
    EXPECT_EQ(ScreenAdjust_FontSize, c.Skin) << c.Points;
  }
  // The application font is shared by the whole process and has to be put back for later tests.
  QApplication::setFont(desktop);
}

TEST_F(ScreenAdjustTest, ScalingHonoursTheTagsAndAdjustsSlidersAndComboBoxes) {
  ScreenAdjust_SetScreenForTests(1920, 1080, 96);
  QWidget form;
  form.resize(400, 300);
  auto* fixed = new QLabel(&form);
  fixed->setGeometry(10, 10, 50, 20);
  // Tag 1234 keeps a control out of scaling altogether, while 998 further down holds only the
  // width: the height still goes from 20 to 27 (27.36 rounded).
  SetControlTag(fixed, 1234);
  auto* keepWidth = new QLabel(&form);
  keepWidth->setGeometry(100, 100, 50, 20);
  SetControlTag(keepWidth, 998);
  auto* slider = new TLSlider(&form);
  slider->SetSliderWidth(20);
  slider->SetSliderHeight(8);
  auto* combo = new QComboBox(&form);
  combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
  combo->setCurrentIndex(-1);
  ScreenAdjust_ScaleForm(&form, true, true);
  EXPECT_EQ(form.width(), 547);  // 400 x 1.368
  EXPECT_EQ(fixed->geometry(), QRect(10, 10, 50, 20));
  EXPECT_EQ(keepWidth->width(), 50);
  EXPECT_EQ(keepWidth->height(), 27);
  EXPECT_EQ(keepWidth->x(), 137);  // Round(100.49 x 1.368)
  EXPECT_EQ(slider->SliderWidth(), 27);
  EXPECT_EQ(slider->SliderHeight(), 11);
  EXPECT_EQ(slider->UnitsLength(), 3);
  EXPECT_EQ(slider->toolTip(), QString::number(slider->SliderPos()));
  EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(ScreenAdjustTest, TheColourSetComesFromTheSkinOrFromTheDesktop) {
  G_GlobalOptions = std::make_unique<TKavro_GlobalOptions>();
  G_GlobalOptions->GL_OPT_APPEARENCE_SKINENABLED = false;
  ScreenAdjust_LoadSkinColors(nullptr);
  EXPECT_EQ(BackgroundColor, ColorToRGB(clBtnFace));
  EXPECT_EQ(ThumbCaptionColor, clBlack);

  TSkinStore store(QStringLiteral(KG_SOURCE_DIR "/resources/skins/"));
  // Fatal on failure, because the loop and the load of skin 2 below rely on indexes 0 to 3.
  ASSERT_EQ(store.Count(), 4);
  TSkinData skin;
  G_GlobalOptions->GL_OPT_APPEARENCE_SKINENABLED = true;
  for (int index = 0; index < 4; ++index) {
    ASSERT_TRUE(skin.LoadFromStore(store, index)) << index;
    for (const char* entry : {"ButtonFace", "TitleTextActive", "ButtonHilight", "ButtonShadow", "Menu"})
      EXPECT_TRUE(skin.HasColor(QLatin1String(entry))) << index << entry;
    // A "${" left in the style sheet would be a placeholder that no colour had replaced.
    EXPECT_FALSE(skin.StyleSheet().contains(QLatin1String("${"))) << index;
  }
  ASSERT_TRUE(skin.LoadFromStore(store, 2));
  G_GlobalOptions->GL_OPT_APPEARENCE_SKINCURRENT = 2;
  ScreenAdjust_LoadSkinColors(&skin);
  EXPECT_EQ(BackgroundColor, skin.Colors(QStringLiteral("ButtonFace")));
  EXPECT_EQ(EditBackColor, RGB(180, 225, 170));
  EXPECT_EQ(SliderThumbColor, RGB(126, 212, 112));
  EXPECT_EQ(ThumbFrameColor, skin.Colors(QStringLiteral("Menu")));
  // The gauge is the background at 35 percent, channel by channel: a channel of 200 becomes 70.
  EXPECT_EQ(GaugeColor, RGB(Byte(std::nearbyint(GetRValue(BackgroundColor) * 0.35)),
                            Byte(std::nearbyint(GetGValue(BackgroundColor) * 0.35)),
                            Byte(std::nearbyint(GetBValue(BackgroundColor) * 0.35))));
}
