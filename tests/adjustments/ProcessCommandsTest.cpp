// The Process and Transform commands that work in place, run through their menu entries: the
// pixels they leave, where layers go, and one undo step each.
#include <gtest/gtest.h>

#include <QtWidgets/QDialog>

#include <cmath>
#include <functional>

#include "AdjustmentsFixture.h"
#include "KG_Comps/FSpin.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "dialogs/InputQueryForms.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "mainwindow/FormMain.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "support/PictureCompare.h"

namespace {

// Runs commands on a picture and answers each message dialog with OK, keeping its text in
// Messages. The list is not cleared between commands, so the counts in the tests cover everything
// since SetUp.
class ProcessCommandsTest : public AdjustmentsTest {
 protected:
  void SetUp() override {
    AdjustmentsTest::SetUp();
    SetDialogAnswerer([this](const TDialogRequest& r) {
      Messages << r.Text;
      TDialogAnswer a;
      a.Result = mrOk;
      return a;
    });
  }
  // Waits for background saves to end before returning, so that the checks that follow do not run
  // alongside them.
  void Run(const char* Command) {
    Trigger(Command);
    BackgroundSave_WaitAll();
  }
  // Loads layer 1 as 4 bytes per pixel: blue, green, red and an inverted alpha, where 0 is opaque
  // and 255 transparent. Changes to P reach the layer through Layers_StoreBitmap.
  static void Layer(TBitmap& P) { Layers_LoadBitmap(false, 1, P); }
  QStringList Messages;
};

TEST_F(ProcessCommandsTest, FillsCoverTheWorkAreaOnlyAndUndo) {
  OpenPicture(20, 12);
  // Left, top, right and bottom, with the last two exclusive: the area covers columns 4 to 9 and
  // rows 2 to 7, which is why the changed box is held to 9 and 7 below.
  G_WorkArea = TWorkArea{4, 2, 10, 8};
  Form->WorkColor = RGB(10, 200, 30);
  const TRect area{4, 2, 10, 8};
  struct TFillCase {
    const char* Command;
    std::function<void(TBitmap&)> Fill;
    int Tolerance;  // the gradient is dithered
  };
  // Each expected picture is made by calling the drawing routine directly on a copy of the earlier
  // background, so the test checks that the command passes on the right area and colour.
  const std::vector<TFillCase> cases = {
      {"Fill1", [&](TBitmap& b) { G_Pixlib->BlendColor(b, 4, 2, 10, 8, RGB(10, 200, 30), 100, 0, false, 0); }, 0},
      {"FillGradient1", [&](TBitmap& b) { G_Gradient->DrawOnBitmap(b, area, area, 0, 1); }, 4},
  };
  for (const auto& [command, fill, tolerance] : cases) {
    TBitmap before, after, expected;
    Background(before);
    const int steps = UndoSteps();
    Run(command);
    EXPECT_EQ(UndoSteps(), steps + 1) << command;
    Background(after);
    expected.Assign(before);
    fill(expected);
    EXPECT_TRUE(PicturesEqual(expected, after, tolerance)) << command;
    EXPECT_EQ(ChangedBox(before, after).Left, 4) << command;
    EXPECT_LE(ChangedBox(before, after).Right, 9) << command;
    Trigger("Undo2");
    Background(after);
    EXPECT_TRUE(PicturesEqual(before, after)) << command;
  }
  // With no texture chosen the tile is blank white; inverted it is black.
  ASSERT_TRUE(G_TexturesShell);
  G_TexturesShell->SelectTexture(-1);
  G_TexturesShell->Inverted = true;
  G_TexturesShell->Colored = false;
  TBitmap before, after;
  Background(before);
  Run("FillTexture1");
  Background(after);
  // The green byte of pixel (5, 4), which lies inside the work area.
  EXPECT_EQ(after.ScanLine(4)[3 * 5 + 1], 0);
  EXPECT_EQ(ChangedBox(before, after).Left, 4);
  EXPECT_LE(ChangedBox(before, after).Right, 9);
  EXPECT_LE(ChangedBox(before, after).Bottom, 7);
}

TEST_F(ProcessCommandsTest, FillOnALayerKeepsToTheWorkAreaAndMakesItOpaque) {
  OpenPicture(20, 12, true);
  G_Output->ImgLayer(1)->X = 6;  // layer columns 0..13 lie over canvas 6..19
  G_WorkArea = TWorkArea{0, 0, 10, 12};
  Form->WorkColor = RGB(255, 0, 0);
  TBitmap before, after;
  Layer(before);
  Run("Fill1");
  Layer(after);
  for (int x = 0; x < after.Width(); ++x) {
    const uint8_t* a = after.ScanLine(5) + 4 * x;
    const uint8_t* b = before.ScanLine(5) + 4 * x;
    // The work area ends at canvas column 10 and the layer starts at 6, so the fill reaches layer
    // columns 0 to 3, since 10 - 6 = 4.
    if (x < 4) {
      EXPECT_EQ(a[2], 255) << x;
      EXPECT_EQ(a[3], 0) << x;  // opaque
    } else {
      EXPECT_EQ(std::vector<uint8_t>(a, a + 4), std::vector<uint8_t>(b, b + 4)) << x;
    }
  }
  // A layer wholly outside the work area stays as it was.
  G_Output->ImgLayer(1)->X = 12;
  Layer(before);
  Run("Fill1");
  Layer(after);
  // At X = 12 the layer begins to the right of the work area's edge at 10, so the two do not
  // overlap.
  EXPECT_TRUE(PicturesEqual(before, after));
}

TEST_F(ProcessCommandsTest, AlphaFillTakesTheUsersOpacity) {
  OpenPicture(8, 6, true);
  G_WorkArea = TWorkArea{0, 0, 8, 6};
  // The stored byte is 255 minus the typed opacity: 55 gives 200. All three runs use the same
  // layer, so each value must replace the one left by the run before instead of blending with it.
  for (const auto& [typed, stored] : {std::pair{"0", 255}, std::pair{"255", 0}, std::pair{"55", 200}}) {
    ScopedModalFormAnswerer answer([text = typed](QDialog& d) {
      auto* f = qobject_cast<TFormInputQuery_Edit1*>(&d);
      EXPECT_NE(f, nullptr);
      if (f) f->SpinEdit1->setText(QLatin1String(text));
      return 1;
    });
    // Enabled by hand, so the test does not depend on whatever else switches this entry on.
    Form->Command(QStringLiteral("AlphaFill1"))->setEnabled(true);
    Run("AlphaFill1");
    TBitmap after;
    Layer(after);
    EXPECT_EQ(after.ScanLine(3)[4 * 3 + 3], stored) << typed;
  }
}

TEST_F(ProcessCommandsTest, GammaConversionRunsOnFlatPicturesOnly) {
  OpenPicture(16, 8);
  TBitmap before, after;
  Background(before);
  Run("Print1");
  Background(after);
  // The exponent is about 1.22, which darkens the middle tones and leaves 0 and 255 alone: 128
  // becomes 255 * (128 / 255)^1.22, about 109.8, stored as 110.
  const double e = 2.2 / 1.8;
  for (int x = 0; x < 16; ++x) {
    const int v = before.ScanLine(4)[3 * x + 2];
    EXPECT_EQ(after.ScanLine(4)[3 * x + 2], int(std::nearbyint(255 * std::pow(v / 255.0, e)))) << v;
  }
  EXPECT_TRUE(Messages.isEmpty());
  // With a layer only the message comes.
  OpenPicture(16, 8, true);
  Background(before);
  const int steps = UndoSteps();
  Run("ConverttoPCScreen1");
  Background(after);
  EXPECT_TRUE(PicturesEqual(before, after));
  EXPECT_EQ(UndoSteps(), steps);
  // Messages was still empty after the flat picture, so this one text belongs to the refused run.
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("To adjust gamma you have to merge all Layers")));
}

TEST_F(ProcessCommandsTest, QuarterTurnsTurnTheBackgroundOrTheLayerWithItsAlpha) {
  OpenPicture(10, 6);
  TBitmap before, after;
  Background(before);
  Run("RotateLeft1");
  Background(after);
  ASSERT_EQ(after.Width(), 6);
  ASSERT_EQ(after.Height(), 10);
  // Counter-clockwise: the top-right corner comes to the top-left.
  EXPECT_EQ(std::vector<uint8_t>(after.ScanLine(0), after.ScanLine(0) + 3),
            std::vector<uint8_t>(before.ScanLine(0) + 3 * 9, before.ScanLine(0) + 3 * 10));
  // The work area has to follow the swapped dimensions, or it would still describe the 10 x 6
  // picture.
  EXPECT_EQ(G_WorkArea.WorkArea_Right, 6);
  EXPECT_EQ(G_WorkArea.WorkArea_Bottom, 10);
  Trigger("Undo2");
  Background(after);
  EXPECT_TRUE(PicturesEqual(before, after));

  OpenPicture(10, 6, true);
  TBitmap layer;
  Layer(layer);
  layer.ScanLine(0)[4 * 9 + 3] = 255;  // a transparent top-right pixel
  Layers_StoreBitmap(1, layer, true);
  Run("RotateRight1");
  Layer(after);
  ASSERT_EQ(after.Width(), 6);
  ASSERT_EQ(after.Height(), 10);
  // Clockwise: the top-right corner goes to the bottom-right.
  EXPECT_EQ(after.ScanLine(9)[4 * 5 + 3], 255);
  // The top-left corner goes to the top-right. Checking a second corner tells a turn from a
  // mirroring that happens to put the marked pixel in the right place.
  EXPECT_EQ(after.ScanLine(0)[4 * 5 + 3], layer.ScanLine(0)[3]);
}

TEST_F(ProcessCommandsTest, AutoCropOfTheBackgroundMovesTheLayersAlong) {
  OpenPicture(16, 10, true);
  // A white background with a dark block at 5..9 x 3..6.
  TBitmap& bg = *G_Output->Background;
  for (int y = 0; y < bg.Height(); ++y)
    for (int x = 0; x < bg.Width(); ++x) {
      uint8_t* p = bg.ScanLine(y) + 3 * x;
      p[0] = p[1] = p[2] = (x >= 5 && x < 10 && y >= 3 && y < 7) ? 20 : 255;
    }
  // The crop removes 5 columns on the left and 3 rows at the top, so the layer goes from (2, 1) to
  // (-3, -2) and stays over the same part of the picture.
  G_Output->ImgLayer(1)->X = 2;
  G_Output->ImgLayer(1)->Y = 1;
  // Index 0 selects the background; after OpenPicture with a layer, the layer is the current one,
  // as the second half relies on.
  G_CurrentProject->CurrentImgLayerIndex = 0;
  G_WorkArea = TWorkArea{0, 0, 16, 10};
  Run("Menu_AutoCrop");
  EXPECT_EQ(G_Output->Background->Width(), 5);
  EXPECT_EQ(G_Output->Background->Height(), 4);
  EXPECT_EQ(G_Output->ImgLayer(1)->X, 2 - 5);
  EXPECT_EQ(G_Output->ImgLayer(1)->Y, 1 - 3);

  // On a layer only its picture and position change.
  OpenPicture(16, 10, true);
  TBitmap layer;
  Layer(layer);
  for (int y = 0; y < layer.Height(); ++y)
    for (int x = 0; x < layer.Width(); ++x) {
      // Only the colour bytes are written, so the alpha stays as loaded. The dark block spans
      // columns 3 to 5 and rows 2 to 7, which gives the 3 x 6 result at (3, 2).
      uint8_t* p = layer.ScanLine(y) + 4 * x;
      p[0] = p[1] = p[2] = (x >= 3 && x < 6 && y >= 2 && y < 8) ? 0 : 255;
    }
  Layers_StoreBitmap(1, layer, true);
  G_WorkArea = TWorkArea{0, 0, 16, 10};
  TBitmap background;
  Background(background);
  Run("Menu_AutoCrop");
  Layer(layer);
  EXPECT_EQ(layer.Width(), 3);
  EXPECT_EQ(layer.Height(), 6);
  EXPECT_EQ(G_Output->ImgLayer(1)->X, 3);
  EXPECT_EQ(G_Output->ImgLayer(1)->Y, 2);
  TBitmap after;
  Background(after);
  EXPECT_TRUE(PicturesEqual(background, after));
}

TEST_F(ProcessCommandsTest, AutoRotateRefusesALayerAndStraightensTheBackground) {
  OpenPicture(16, 10, true);
  const int steps = UndoSteps();
  Run("menu_AutoRotate1");
  EXPECT_EQ(UndoSteps(), steps);
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_EQ(Messages[0], QStringLiteral("This operation can be applied only to the Background: select Background "
                                        "first from Layers Window"));
  // On the background: dark lines tilted by 4 degrees come out level, as one undo step.
  G_CurrentProject->CurrentImgLayerIndex = 0;
  TBitmap& bg = *G_Output->Background;
  bg.SetSize(200, 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) {
      // Shifts the pattern by about 7 rows per 100 columns, which is the tangent of 4 degrees.
      const double lifted = y + (x - 100) * std::tan(4 * 3.14159265358979 / 180);
      uint8_t* p = bg.ScanLine(y) + 3 * x;
      p[0] = p[1] = p[2] = std::fmod(lifted + 1000, 20) < 3 ? 0 : 255;
    }
  TImageEnProc measure(&bg);
  const double before = measure.SkewDetection(300, 15, 0.1, true);
  // Makes sure the detector sees the tilt beforehand; otherwise the final check could pass on a
  // picture it finds level anyway.
  ASSERT_GT(std::fabs(before), 3);
  Run("menu_AutoRotate1");
  // The count was taken before the refused attempt, so this also confirms that the refusal added
  // no step.
  EXPECT_EQ(UndoSteps(), steps + 1);
  EXPECT_EQ(Messages.size(), 1);
  // The background is fetched again through G_Output, so the measurement does not rely on bg still
  // naming the current bitmap.
  TImageEnProc after(G_Output->Background.get());
  EXPECT_LT(std::fabs(after.SkewDetection(300, 15, 0.1, true)), 0.5);
}

}  // namespace
