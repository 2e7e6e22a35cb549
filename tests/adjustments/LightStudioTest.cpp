// The light studio from the Filters menu: slider ranges per effect, the light placed with the
// mouse on the preview and burnt in by Apply with the library's light, stacked Applies, Ok as one
// undo step, and the applying method's percent.
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include "AdjustmentsFixture.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/FormFilters.h"
#include "adjustments/FormFilters_LightStudio.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "support/PictureCompare.h"
#include "support/WidgetInput.h"

namespace {

// Each test opens the studio through its menu command. The window may still be open when a test
// ends or fails early, so TearDown closes it before the base fixture takes the main window down.
class LightStudioTest : public AdjustmentsTest {
 protected:
  void TearDown() override {
    if (Form->FormFilters_LightStudio) Form->FormFilters_LightStudio->close();
    // A deferred delete normally waits for the event loop. Sending those events here, with nullptr
    // for every receiver, destroys closed windows before the base TearDown goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AdjustmentsTest::TearDown();
  }
  // ASSERT cannot be used in a function that returns a value, so a failed open is only noted here.
  // Each caller has to stop on a null result with ASSERT_TRUE(d).
  TFormFilters_LightStudio* Open() {
    Trigger("MenuStudioLuci1");
    TFormFilters_LightStudio* d = Form->FormFilters_LightStudio;
    EXPECT_TRUE(d && d->isVisible());
    return d;
  }
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex. Sending the
  // signal by hand runs what the window ties to a real pick.
  static void Choose(QComboBox* Box, int Index) {
    Box->setCurrentIndex(Index);
    Q_EMIT Box->activated(Index);
  }
};

TEST_F(LightStudioTest, SliderRangesFollowTheEffectAndTheLayerSize) {
  OpenPicture(1000, 500);
  TFormFilters_LightStudio* d = Open();
  ASSERT_TRUE(d);
  Choose(d->ComboBox_SelectLightEffect, 0);
  // The light may lie outside the layer by 30 % of its size on each side: for width 1000 that
  // gives -300 to 1300, for height 500 it gives -150 to 650.
  EXPECT_EQ(d->Slider[0]->minimum(), -300);
  EXPECT_EQ(d->Slider[0]->maximum(), 1300);
  EXPECT_EQ(d->Slider[1]->minimum(), -150);
  EXPECT_EQ(d->Slider[1]->maximum(), 650);
  EXPECT_EQ(d->Slider[3]->maximum(), 280);
  EXPECT_EQ(d->Label[3]->text(), QStringLiteral("- Ray width +"));
  Choose(d->ComboBox_SelectLightEffect, 1);
  // 1118 is the layer's diagonal, the root of 1000² + 500². The 280 of the first effect matches a
  // quarter of it, and the 186 of the third a sixth.
  EXPECT_EQ(d->Slider[3]->maximum(), 1118);
  EXPECT_EQ(d->Slider[4]->maximum(), 1118);
  // Releasing the minor axis above the major one raises the major axis.
  d->Slider[4]->setValue(20);
  d->Slider[3]->setValue(50);
  EXPECT_EQ(d->Slider[4]->value(), 50);
  Choose(d->ComboBox_SelectLightEffect, 2);
  // isVisibleTo asks whether the panel itself is hidden within the window, whatever the state of
  // the window on the screen.
  EXPECT_FALSE(d->Panel_Slider[2]->isVisibleTo(d));
  EXPECT_EQ(d->Slider[3]->maximum(), 186);
  EXPECT_EQ(d->Slider[4]->minimum(), 1);
  EXPECT_EQ(d->Slider[4]->maximum(), 150);
  EXPECT_EQ(d->Label[4]->text(), QStringLiteral("- Spikes +"));
  // The applying method's percent shows for any method but "Full".
  EXPECT_FALSE(d->Edit1->isVisibleTo(d));
  d->ComboBox2->setCurrentIndex(1);
  EXPECT_TRUE(d->Edit1->isVisibleTo(d));
  EXPECT_TRUE(d->Label10->isVisibleTo(d));
  d->ComboBox2->setCurrentIndex(0);
  EXPECT_FALSE(d->Label10->isVisibleTo(d));
  EXPECT_TRUE(d->Panel_Slider[7]->isVisibleTo(d));
}

TEST_F(LightStudioTest, LightPlacedOnThePreviewIsBurntInWhereItWasPut) {
  OpenPicture(60, 40);
  TBitmap before;
  Background(before);
  // Counted before the window opens, so that any step added by placing or applying the light would
  // show in the final count.
  const int steps = UndoSteps();
  TFormFilters_LightStudio* d = Open();
  ASSERT_TRUE(d);
  Choose(d->ComboBox_SelectLightEffect, 1);
  d->Slider[3]->setValue(6);
  d->Slider[4]->setValue(12);
  d->Slider[2]->setValue(30);
  d->Slider[7]->setValue(40);
  EXPECT_FALSE(d->BitBtn2->isEnabled());
  // After this button a pixel of the preview box is a pixel of the picture, so the click at (15,
  // 25) must set the position sliders to just 15 and 25. SpeedButton4 makes clicks place the
  // light.
  QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
  QTest::mouseClick(d->SpeedButton4, Qt::LeftButton);
  SendClick(d->Image1, {15, 25});
  EXPECT_EQ(d->Slider[0]->value(), 15);
  EXPECT_EQ(d->Slider[1]->value(), 25);
  QTest::mouseClick(d->btnApply, Qt::LeftButton);
  EXPECT_TRUE(d->BitBtn2->isEnabled());
  EXPECT_EQ(d->Slider[7]->value(), 0);  // the next light starts without darkening

  TBitmap expected;
  // The light is drawn on a copy, as the untouched picture is needed again for the check after
  // Undo.
  expected.Assign(before);
  expected.SetPixelFormat(pf24bit);
  // The spot takes the major axis first, then the minor axis and the angle, while the sliders have
  // the minor axis (3) before the major one (4).
  TLightSpot spot{12, 6, 30};
  // The darkening is passed as the literal -40, the negative of slider 7, because Apply has
  // already set that slider back to 0. The colour and the other sliders can still be read from the
  // window.
  G_Pixlib->LightEffect(0, expected, 0, 0, 60, 40, 15, 25, d->Shape_Color->Color(), d->Slider[6]->value(),
                        d->Slider[5]->value(), d->Slider[8]->value(), 0, -40, spot, TLightBeam{}, TLightRays{});
  QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
  TBitmap after;
  Background(after);
  // The library draws on 24 bits. The result goes back to the background's own format before the
  // two pictures are compared.
  expected.SetPixelFormat(after.PixelFormat());
  EXPECT_TRUE(PicturesEqual(expected, after));
  EXPECT_EQ(UndoSteps(), steps + 1);
  Trigger("Undo2");
  TBitmap undone;
  Background(undone);
  EXPECT_TRUE(PicturesEqual(before, undone));
}

TEST_F(LightStudioTest, LightDraggedOnAScrolledPreviewLandsWhereTheMouseIsReleased) {
  OpenPicture(800, 600);
  TBitmap before;
  Background(before);
  TFormFilters_LightStudio* d = Open();
  ASSERT_TRUE(d);
  QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
  Choose(d->ComboBox_SelectLightEffect, 1);
  d->Slider[3]->setValue(8);
  d->Slider[4]->setValue(20);
  // The picture point at the box's corner, then the preview moved by a drag: the light goes to
  // the picture point under the mouse, not the box's.
  QTest::mouseClick(d->SpeedButton4, Qt::LeftButton);
  SendClick(d->Image1, {0, 0});
  // The box's corner need not be picture point (0, 0) when an 800 x 600 picture is shown unscaled,
  // so its position is read from the sliders and used as the origin for the sums below.
  const int x0 = d->Slider[0]->value(), y0 = d->Slider[1]->value();
  QTest::mouseClick(d->SpeedButton3, Qt::LeftButton);
  // Dragging from (200, 200) to (100, 150) pulls the picture 100 left and 50 up, so the box's
  // corner then shows picture point (x0 + 100, y0 + 50).
  SendPress(d->Image1, {200, 200});
  SendMove(d->Image1, {150, 170});
  SendMove(d->Image1, {100, 150});
  SendRelease(d->Image1, {100, 150});
  EXPECT_EQ(d->Slider[0]->value(), x0);  // a drag in move mode leaves the light alone
  QTest::mouseClick(d->SpeedButton4, Qt::LeftButton);
  SendPress(d->Image1, {10, 10});
  SendMove(d->Image1, {30, 20});
  // The release point differs from the last move at (30, 20), so the expected position holds only
  // if the release itself places the light.
  SendRelease(d->Image1, {40, 30});
  const int x = x0 + 100 + 40, y = y0 + 50 + 30;
  EXPECT_EQ(d->Slider[0]->value(), x);
  EXPECT_EQ(d->Slider[1]->value(), y);
  QTest::mouseClick(d->btnApply, Qt::LeftButton);
  TBitmap expected;
  expected.Assign(before);
  expected.SetPixelFormat(pf24bit);
  TLightSpot spot{20, 8, d->Slider[2]->value()};
  // Slider 7 was not touched in this test, so the darkening is 0.
  G_Pixlib->LightEffect(0, expected, 0, 0, 800, 600, x, y, d->Shape_Color->Color(), d->Slider[6]->value(),
                        d->Slider[5]->value(), d->Slider[8]->value(), 0, 0, spot, TLightBeam{}, TLightRays{});
  QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
  TBitmap after;
  Background(after);
  expected.SetPixelFormat(after.PixelFormat());
  EXPECT_TRUE(PicturesEqual(expected, after));
}

TEST_F(LightStudioTest, AColourTriedInTheChooserShowsInThePreviewUntilCancelled) {
  OpenPicture(60, 40);
  TFormFilters_LightStudio* d = Open();
  ASSERT_TRUE(d);
  Choose(d->ComboBox_SelectLightEffect, 1);
  d->Slider[0]->setValue(30);
  d->Slider[1]->setValue(20);
  d->Slider[6]->setValue(100);
  d->Shape_Color->SetColor(0xFFFFFF);
  const TColor kept = d->Shape_Color->Color();
  // Reads the preview at the point where the light was just placed, the middle of the 60 x 40
  // picture, where a change of its colour has to show.
  const auto centre = [d] { return d->Image1->pixmap().toImage().pixel(30, 20); };
  const QRgb before = centre();
  // Starting from the old colour makes the EXPECT_NE below fail if the chooser never offers a
  // colour to try.
  QRgb tried = before;
  {
    ScopedDialogAnswerer answer([&](const TDialogRequest& r) {
      if (r.Kind == dkChooseColor && r.ColorTried) {
        // TColor holds red in its low byte, so 0x0000FF is pure red. The pixel is read inside the
        // answerer, while the chooser is still open, since cancelling brings the old preview back.
        r.ColorTried(0x0000FF);
        tried = centre();
      }
      // An answer left at its defaults stands for a cancelled dialog.
      return TDialogAnswer{};
    });
    QTest::mouseClick(d->Shape_Color, Qt::LeftButton);
  }
  EXPECT_NE(tried, before);
  EXPECT_GT(qRed(tried), qBlue(tried));
  EXPECT_EQ(d->Shape_Color->Color(), kept);
  EXPECT_EQ(centre(), before);
}

TEST_F(LightStudioTest, ClickAtTheFittedCentrePutsTheLightInTheMiddleAndAppliesStack) {
  OpenPicture(800, 600);
  TFormFilters_LightStudio* d = Open();
  ASSERT_TRUE(d);
  QTest::mouseClick(d->SpeedButton2, Qt::LeftButton);
  QTest::mouseClick(d->SpeedButton4, Qt::LeftButton);
  ASSERT_TRUE(d->SpeedButton2->isChecked());
  // A preview narrower than the box shows that the picture was scaled to fit, so the click has to
  // be aimed at the middle of the image and not of the box.
  ASSERT_LT(d->Image1->width(), TFormFilters_LightStudio::PreviewBoxWidth);
  SendClick(d->Image1, {d->Image1->width() / 2, d->Image1->height() / 2});
  // One pixel of the scaled preview covers more than one picture pixel, hence the tolerance of 2.
  EXPECT_NEAR(d->Slider[0]->value(), 400, 2);
  EXPECT_NEAR(d->Slider[1]->value(), 300, 2);
  Choose(d->ComboBox_SelectLightEffect, 1);
  d->Slider[3]->setValue(40);
  d->Slider[4]->setValue(40);
  QTest::mouseClick(d->btnApply, Qt::LeftButton);
  // A second light elsewhere: both show in the result.
  d->Slider[0]->setValue(100);
  d->Slider[1]->setValue(100);
  QTest::mouseClick(d->btnApply, Qt::LeftButton);
  // Taken after both Applies and before Ok: until Ok the lights exist only in the window, and the
  // document's background is unchanged.
  TBitmap before;
  Background(before);
  QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
  TBitmap after;
  Background(after);
  const TInclusiveRect changed = ChangedBox(before, after);
  // One box round all changes must reach from the light at 100 to the one at about 400. Had the
  // second Apply replaced the first, the right edge would stay near 100. Half the axis of 40 is
  // asked for, so faint edges do not matter.
  EXPECT_LE(changed.Left, 100 - 20);
  EXPECT_GE(changed.Right, 400 + 20);
}

// A long Apply keeps the window answering: what the window was asked as Apply was clicked is done
// while the light is burnt in, under the busy cursor.
TEST_F(LightStudioTest, TheWindowAnswersWhileALongApplyRuns) {
  OpenPicture(1500, 1000);
  TFormFilters_LightStudio* d = Open();
  ASSERT_TRUE(d);
  // Answered alone would also hold for a window that caught up after the work, so DuringApply
  // checks the moment as well.
  const TApplyWatch watch = ClickApplyWatched(*d);
  EXPECT_TRUE(watch.Answered);
  EXPECT_TRUE(watch.DuringApply);
  EXPECT_TRUE(watch.BusyCursor);
}

}  // namespace
