// The Resize dialog through Rescale Project and Change Canvas Size: linked size fields, the
// suggested method, each resampling row against the library's own kernel, canvas directions
// moving the layers, the printed size, one undo step, and sizes never below one pixel.
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

#include "AdjustmentsFixture.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Resample32bit.h"
#include "adjustments/FormResizeRescale.h"
#include "dialogs/FrameButtons.h"
#include "platform/vcl/SpeedButton.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

// Drives the resize dialog the way a user does, with menu commands, typed digits and button
// clicks, and checks the result on the document. One dialog serves both commands: "Modifica1"
// opens it on tab 0 to resample the picture, "ResizeCanvas1" on tab 1 to change the canvas around
// it. A test opens a picture, notes the state it will compare with, opens the dialog, types, then
// confirms with BitBtn1 or cancels with BitBtn2. Expected pixels come from calling the resampling
// library directly on a copy taken beforehand.
class ResizeDialogTest : public AdjustmentsTest {
 protected:
  // A test that stops at a failed ASSERT, or that never confirms, leaves the dialog open, so it is
  // closed here while the fixture's main form is still in use.
  void TearDown() override {
    if (Form->FormResizeRescale) Form->FormResizeRescale->close();
    AdjustmentsTest::TearDown();
  }
  // EXPECT does not end the test, so a null pointer can be returned; callers need their own
  // ASSERT_TRUE before using it.
  TFormResizeRescale* Open(const char* Command) {
    Trigger(Command);
    TFormResizeRescale* d = Form->FormResizeRescale;
    EXPECT_TRUE(d && d->isVisible());
    return d;
  }
  // The keys go to the spin box's inner line edit, so the value takes the path of real typing
  // instead of setValue. Selecting everything first makes the digits replace the old number;
  // otherwise they would be inserted into it.
  static void Type(QSpinBox* Spin, int Value) {
    auto* edit = Spin->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(Value));
  }
};

TEST_F(ResizeDialogTest, TypedWidthKeepsRatioSuggestsAndRescalesInOneUndoStep) {
  OpenPicture(100, 50);
  TBitmap before;
  Background(before);
  const int steps = UndoSteps();
  TFormResizeRescale* d = Open("Modifica1");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->PageControl1->currentIndex(), 0);
  // Width 50 of 100 is 50 percent, and the 2:1 ratio gives height 25.
  Type(d->UpDown1, 50);
  EXPECT_EQ(d->UpDown2->value(), 25);
  EXPECT_EQ(d->UpDown3->value(), 50);
  EXPECT_EQ(d->Combo_Resample->currentText(), QStringLiteral("Bicubic"));
  QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
  EXPECT_EQ(G_Output->Background->Width(), 50);
  EXPECT_EQ(G_Output->Background->Height(), 25);
  TBitmap expected;
  expected.Assign(before);
  Resample32bit_Stretch24bit(expected, 50, 25, 2, KernelBicubic);
  TBitmap after;
  Background(after);
  // The comparison should be about pixels alone, so the expected copy takes on the background's
  // pixel format first.
  expected.SetPixelFormat(after.PixelFormat());
  EXPECT_TRUE(PicturesEqual(expected, after));
  EXPECT_EQ(UndoSteps(), steps + 1);
  // Closing only posts the deletion. Deferred deletes wait for an event loop, so they are
  // delivered by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Form->FormResizeRescale, nullptr);  // released on close
  Trigger("Undo2");
  TBitmap undone;
  Background(undone);
  EXPECT_TRUE(PicturesEqual(before, undone));
}

TEST_F(ResizeDialogTest, SuggestedMethodFollowsTheSizeChange) {
  OpenPicture(100, 50);
  TFormResizeRescale* d = Open("Modifica1");
  ASSERT_TRUE(d);
  // The widths are typed one after another into the same dialog, yet each suggestion is judged
  // against the opened width of 100: 200 is an exact doubling, 50 an exact half, and the remaining
  // widths, the unchanged 100 included, expect Lanczos.
  const struct {
    int Width;
    const char* Row;
  } cases[] = {{150, "Lanczos"}, {200, "KG Quality Enlargement"}, {50, "Bicubic"}, {30, "Lanczos"}, {100, "Lanczos"}};
  for (const auto& c : cases) {
    Type(d->UpDown1, c.Width);
    EXPECT_EQ(d->Combo_Resample->currentText(), QLatin1String(c.Row)) << c.Width;
  }
}

// Each row against the resampler it names, including the pack's filters by their kernels.
TEST_F(ResizeDialogTest, EachResamplingRowUsesItsOwnKernel) {
  using Expect = void (*)(TBitmap&, int, int);
  const struct {
    int Row;
    Expect Run;
  } rows[] = {
      {0, [](TBitmap& b, int w, int h) { G_Pixlib->ResizeNearest(b, w, h); }},
      {1, [](TBitmap& b, int w, int h) { G_Pixlib->ResizeBilinear(b, w, h); }},
      {2, [](TBitmap& b, int w, int h) { TImageEnProc(&b).Resample(w, h, rfBilinear); }},
      {3, [](TBitmap& b, int w, int h) { Resample32bit_Stretch24bit(b, w, h, 2, KernelBicubic); }},
      {4, [](TBitmap& b, int w, int h) { Resample32bit_Stretch24bit(b, w, h, 3, KernelLanczos3); }},
      {5,
       [](TBitmap& b, int w, int h) {
         // Row 5 is the Lanczos result of row 4 followed by a noise pass over the whole picture.
         Resample32bit_Stretch24bit(b, w, h, 3, KernelLanczos3);
         Tbitmapeditor().RemoveRGBNoise(110, &b, BE_WholeRect(b));
       }},
      {6, [](TBitmap& b, int w, int h) { Resample32bit_Stretch24bit(b, w, h, 2, KernelMitchell); }},
      {7, [](TBitmap& b, int w, int h) { Resample32bit_Stretch24bit(b, w, h, 1.5, KernelBell); }},
      {8, [](TBitmap& b, int w, int h) { Resample32bit_Stretch24bit(b, w, h, 2, KernelBSpline); }},
  };
  OpenPicture(40, 30);
  TBitmap original;
  Background(original);
  std::vector<TBitmap> results(std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].Row);
    // The round before left the background at 57 by 43; without this reset the next kernel would
    // work on an already resampled picture.
    G_Output->Background->Assign(original);
    TFormResizeRescale* d = Open("Modifica1");
    ASSERT_TRUE(d);
    // Must be off before the row is chosen, or typing the width could replace that choice with the
    // suggested method.
    d->CheckBox_SuggestResample->setChecked(false);
    d->Combo_Resample->setCurrentIndex(rows[i].Row);
    Type(d->UpDown1, 57);
    QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    Background(results[i]);
    TBitmap expected;
    expected.Assign(original);
    expected.SetPixelFormat(pf24bit);
    // The linked height is 30 * 57 / 40 = 42.75, rounded to 43.
    rows[i].Run(expected, 57, 43);
    TBitmap got;
    got.Assign(results[i]);
    got.SetPixelFormat(pf24bit);
    EXPECT_EQ(got.Width(), 57);
    EXPECT_EQ(got.Height(), 43);
    EXPECT_TRUE(PicturesEqual(expected, got));
  }
  // The named kernels really differ from one another.
  // (Quality enlargement's noise pass may leave a smooth gradient as Lanczos made it.)
  for (size_t i = 2; i < std::size(rows); ++i)
    for (size_t j = i + 1; j < std::size(rows); ++j)
      if (rows[j].Row != 5) {
        EXPECT_FALSE(PicturesEqual(results[i], results[j])) << i << " " << j;
      }
}

TEST_F(ResizeDialogTest, CanvasDirectionMovesTheLayersBy) {
  // Going from 80x60 to 100x70 adds 20 columns and 10 rows. Position 2 splits them evenly, moving
  // the layer by 10 and 5; position 0 puts them all left and above, moving it by 20 and 10;
  // position 4 puts them right and below, so it stays.
  const struct {
    Byte Position;
    int Dx, Dy, Width, Height;
  } cases[] = {{2, 10, 5, 100, 70}, {0, 20, 10, 100, 70}, {4, 0, 0, 100, 70},
               // The edge directions grow one side only: top keeps the width, left the height.
               {5, 0, 10, 80, 70}, {8, 20, 0, 100, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Position));
    OpenPicture(80, 60, true);
    const int x = G_Output->ImgLayer(1)->X, y = G_Output->ImgLayer(1)->Y;
    TFormResizeRescale* d = Open("ResizeCanvas1");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->PageControl1->currentIndex(), 1);
    // Linked fields keep the 4:3 ratio, so 100 and 70 could not stand together.
    d->CheckBox1->setChecked(false);
    d->Framebuttons1->SetPosition(c.Position);
    Type(d->UpDown1, 100);
    Type(d->UpDown2, 70);
    QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(G_Output->Background->Width(), c.Width);
    EXPECT_EQ(G_Output->Background->Height(), c.Height);
    EXPECT_EQ(G_Output->ImgLayer(1)->X - x, c.Dx);
    EXPECT_EQ(G_Output->ImgLayer(1)->Y - y, c.Dy);
  }
}

TEST_F(ResizeDialogTest, TinyPercentageStillLeavesOnePixel) {
  OpenPicture(20, 10);
  TFormResizeRescale* d = Open("Modifica1");
  ASSERT_TRUE(d);
  // One percent of 20 by 10 is 0.2 by 0.1, and both fields stop at 1.
  Type(d->UpDown3, 1);
  EXPECT_EQ(d->UpDown1->value(), 1);
  EXPECT_EQ(d->UpDown2->value(), 1);
  QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
  EXPECT_EQ(G_Output->Background->Width(), 1);
  EXPECT_EQ(G_Output->Background->Height(), 1);
  // The resampler itself turns a zero size into one pixel.
  TBitmap b(8, 8, pf24bit);
  ImgProc_ResampleByFilter(b, 0, 0, rfLanczos3);
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.Height(), 1);
}

TEST_F(ResizeDialogTest, PrintedSizeAndCancelRestoresTheResolution) {
  OpenPicture(100, 50);
  const int32_t resolution = G_CurrentProject->ResolutionX;
  TFormResizeRescale* d = Open("Modifica1");
  ASSERT_TRUE(d);
  d->CB_Unit->setCurrentIndex(0);
  d->PageControl2->setCurrentIndex(1);
  Type(d->UpDown4, 300);
  // The project takes the typed resolution at once, before any confirmation, which is why Cancel
  // has to put the old one back.
  EXPECT_EQ(G_CurrentProject->ResolutionX, 300);
  d->CheckBox1->setChecked(false);
  Type(d->UpDown1, 3000);
  // 3000 pixels at 300 per inch are 10 inches, or 254.0 mm.
  EXPECT_TRUE(d->Lab_RealSizemm->text().startsWith(QStringLiteral("254.0 x "))) << d->Lab_RealSizemm->text().toStdString();
  EXPECT_TRUE(d->Lab_RealSizemm->text().endsWith(QStringLiteral(" mm")));
  QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
  EXPECT_EQ(G_CurrentProject->ResolutionX, resolution);
  EXPECT_EQ(G_Output->Background->Width(), 100);
}

}  // namespace

TEST_F(ResizeDialogTest, TheNineCanvasDirectionsShowTheirOwnGlyphsOnAStraightGrid) {
  OpenPicture(80, 60, true);
  TFormResizeRescale* d = Open("ResizeCanvas1");
  ASSERT_TRUE(d);
  TFrameButtons* f = d->Framebuttons1;
  // Laid out as the buttons should appear, so each can be compared with the top of its column for
  // x and the start of its row for y.
  const TSpeedButton* grid[3][3] = {{f->SpeedButton_TL, f->SpeedButton_T, f->SpeedButton_TR},
                                    {f->SpeedButton_L, f->SpeedButton_Center, f->SpeedButton_R},
                                    {f->SpeedButton_BL, f->SpeedButton_B, f->SpeedButton_BR}};
  QList<QImage> glyphs;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      const TSpeedButton* b = grid[row][column];
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      EXPECT_TRUE(b->isVisible());
      EXPECT_EQ(b->x(), grid[0][column]->x());
      EXPECT_EQ(b->y(), grid[row][0]->y());
      EXPECT_EQ(b->size(), grid[0][0]->size());
      ASSERT_FALSE(b->Glyph().isNull());
      // Images compare by content, which lets the list below find two equal glyphs.
      const QImage glyph = b->Glyph().toImage();
      EXPECT_FALSE(glyphs.contains(glyph)) << "two directions look alike";
      glyphs << glyph;
    }
}

// A keyboard user reaches the anchor as one stop of the Tab key and moves it with the arrow keys;
// a screen reader names each arrow.
TEST_F(ResizeDialogTest, TheAnchorIsOneTabStopMovedByTheArrowKeys) {
  OpenPicture(80, 60, true);
  TFormResizeRescale* d = Open("ResizeCanvas1");
  ASSERT_TRUE(d);
  TFrameButtons* f = d->Framebuttons1;
  // Keyboard focus exists only in an active window, so the Tab walk has to wait for activation.
  d->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d));
  // The limit of 40 ends the walk when the anchor is not in the Tab chain; the assertion after it
  // then reports that.
  for (int i = 0; i < 40 && QApplication::focusWidget() != f; ++i)
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), f) << "Tab never reaches the anchor";
  EXPECT_EQ(f->Position, 2);
  // Each step starts where the last one ended, so the order matters. From the centre the path runs
  // up to 5, left to 0, down through 8 to 3, right through 6 to 4, and up through 7 to 1. The
  // repeated Left at 0 and Up at 1 check that the anchor stops at the border without wrapping
  // round.
  const struct {
    Qt::Key Key;
    // 0 top-left, 1 top-right, 2 centre, 3 bottom-left, 4 bottom-right, 5 top, 6 bottom, 7 right, 8 left
    Byte Position;
  } steps[] = {{Qt::Key_Up, 5},    {Qt::Key_Left, 0},  {Qt::Key_Left, 0}, {Qt::Key_Down, 8}, {Qt::Key_Down, 3},
               {Qt::Key_Right, 6}, {Qt::Key_Right, 4}, {Qt::Key_Up, 7},   {Qt::Key_Up, 1},   {Qt::Key_Up, 1}};
  for (const auto& s : steps) {
    QTest::keyClick(f, s.Key);
    EXPECT_EQ(f->Position, s.Position) << "after key " << s.Key;
    EXPECT_TRUE(f->ButtonOf(s.Position)->Down());
  }
  QStringList names;
  for (Byte code = 0; code < 9; ++code) names << f->ButtonOf(code)->accessibleName();
  // Nine names must remain once duplicates are gone. A single unnamed button would still count as
  // distinct, hence the separate check for an empty name.
  names.removeDuplicates();
  EXPECT_EQ(names.size(), 9) << names.join(QLatin1Char(',')).toStdString();
  EXPECT_FALSE(names.contains(QString()));
}
