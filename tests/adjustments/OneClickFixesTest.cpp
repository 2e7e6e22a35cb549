// The one-click fixes through their menu commands: each changes the picture, leaves one undo
// step that brings it back, keeps a layer's alpha, and stays inside the selection.
#include <QtCore/QMetaObject>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <set>
#include <string>

#include "AdjustmentsFixture.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/OneClickFixes.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/BusyPump.h"
#include "platform/vcl/RowBands.h"
#include "support/PictureCompare.h"

namespace {

using OneClickFixesTest = AdjustmentsTest;

const char* const Commands[] = {
    "MenuItem_OneClick_QuickFix", "MenuItem_OneClick_AutoStretch", "MenuItem_OneClick_AutoDynamicRange",
    "MenuItem_OneClick_AutoAdaptiveFix", "MenuItem_AutoContrast", "MenuItem_AutoWhiteBalance",
    "MenuItem_AutoDecontrast", "MenuItem_SmartFlash_Strong", "MenuItem_SmartFlash_Normal",
    "MenuItem_SmartFlash_Subtle", "MenuItem_ReduceHilights_Strong", "MenuItem_ReduceHilights_Normal",
    "MenuItem_ReduceHilights_Subtle", "MenuItem_Gamma_Minus10", "MenuItem_Gamma_Minus20", "MenuItem_Gamma_Plus10",
    "MenuItem_Gamma_Plus20", "MenuItem_AutoColors", "MenuItem_AutoSkinTones", "MenuItem_AutoVegetationTones",
    "MenuItem_AutoSkyTones", "MenuItem_AutoSharpen", "MenuItem_ClarifySubtle", "MenuItem_ClarifyStrong",
    "MenuItem_RemoveJpegNoise", "MenuItem_RemovePixelationNoise", "MenuItem_RemoveLuminanceNoise",
    "MenuItem_RemoveChromaNoise", "MenuItem_RemoveNoiseBilateral", "MenuItem_AutoSmoothSkin",
    "MenuItem_ChromaticAberration", "MenuItem_Process_Negative", "MenuItem_Process_QuickGrayscale",
    "MenuItem_Process_Equalize",
};

TEST_F(OneClickFixesTest, EveryFixChangesThePictureAndUndoesInOneStep) {
  OpenPicture(64, 48);
  G_PaintColor = RGB(200, 180, 160);
  for (const char* name : Commands) {
    SCOPED_TRACE(name);
    TBitmap before;
    Background(before);
    const int steps = UndoSteps();
    Trigger(name);
    BackgroundSave_WaitAll();
    EXPECT_EQ(UndoSteps(), steps + 1);
    TBitmap after;
    Background(after);
    // These act on what a smooth gradient lacks (grain, colour fringes, a cast, shadows and
    // highlights to spread, noise a radius of (W + H) / 2000 can reach); the rest must change it.
    const std::set<std::string> contentDependent = {"MenuItem_AutoDecontrast", "MenuItem_AutoColors",
                                                    "MenuItem_RemoveJpegNoise", "MenuItem_RemoveLuminanceNoise",
                                                    "MenuItem_ChromaticAberration"};
    if (!contentDependent.count(name)) {
      EXPECT_FALSE(PicturesEqual(before, after)) << "unchanged";
    }
    Trigger("Undo2");
    TBitmap undone;
    Background(undone);
    EXPECT_TRUE(PicturesEqual(before, undone));
  }
}

TEST_F(OneClickFixesTest, OnALayerTheAlphaStaysAndTheSelectionLimitsTheFix) {
  OpenPicture(20, 10, true);
  G_Output->ImgLayer(1)->X = 5;  // the layer moved right by 5
  TBitmap before;
  Layers_LoadBitmap(false, 1, before);
  // Canvas columns 8..11 selected: layer columns 3..6.
  SelectColumns(20, 10, 8, 12);
  Trigger("MenuItem_Process_Negative");
  BackgroundSave_WaitAll();
  TBitmap after;
  Layers_LoadBitmap(false, 1, after);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint8_t* b = before.ScanLine(y) + 4 * x;
      const uint8_t* a = after.ScanLine(y) + 4 * x;
      ASSERT_EQ(a[3], b[3]) << x;
      ASSERT_EQ(a[0], x >= 3 && x < 7 ? 255 - b[0] : b[0]) << x << "," << y;
    }
}

// A fix with long stretches on one thread keeps the window answering: what the window was asked
// to do as the command started is done while the fix works, under the busy cursor, and until the
// fix is done the window still holds the picture as it was (the canvas may paint it meanwhile).
TEST_F(OneClickFixesTest, TheWindowAnswersWhileALongFixRuns) {
  struct TCase {
    const char* Command;
    bool Layer;
  };
  // Clarify and Quick Fix (whose status popup the fix shows meanwhile) measure on one thread.
  for (const TCase c : {TCase{"MenuItem_ClarifyStrong", false}, TCase{"MenuItem_OneClick_QuickFix", true}}) {
    SCOPED_TRACE(c.Command);
    OpenPicture(1500, 1000, c.Layer);
    const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
    TBitmap before;
    Layers_LoadBitmap(false, index, before);
    bool over = false, untouched = false;
    TLookDuringJob look(
        Form, [&] { return over; },
        [&] {
          TBitmap now;
          Layers_LoadBitmap(false, index, now);
          untouched = !over && PicturesEqual(before, now);
        });
    QAction* action = Form->Command(QLatin1String(c.Command));
    ASSERT_TRUE(RunMenuCommand(Form, action, [&] { look.Post(); }));
    over = true;
    QApplication::processEvents();
    BackgroundSave_WaitAll();
    EXPECT_TRUE(look.Looked());
    EXPECT_TRUE(look.BusyCursor());
    EXPECT_TRUE(untouched);
    TBitmap after;
    Layers_LoadBitmap(false, index, after);
    EXPECT_FALSE(PicturesEqual(before, after));
  }
}

TEST(OneClickFixSize, GrowsWithThePictureFromOneToSeven) {
  EXPECT_EQ(OneClickFix_Size(900, 799), 1);
  EXPECT_EQ(OneClickFix_Size(3000, 2000), 5);
  EXPECT_EQ(OneClickFix_Size(3000, 2950), 7);
  EXPECT_EQ(OneClickFix_Size(9000, 9000), 7);
}

}  // namespace
