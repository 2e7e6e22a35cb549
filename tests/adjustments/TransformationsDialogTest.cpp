// The transformations dialog from the Transform menu: every transformation through the dialog
// against the engine and the library, identity settings, a rotation line drawn on the preview,
// linked borders, borders on the background moving the other layers, a layer keeping its new
// size and alpha, and Ok as one undo step.
#include <QtTest/QTest>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "AdjustmentsFixture.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/FormTransformations.h"
#include "adjustments/Transformations.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"
#include "support/ProcessUntil.h"
#include "support/WidgetInput.h"

namespace {

class TransformationsDialogTest : public AdjustmentsTest {
 protected:
  void TearDown() override {
    if (Form->FormTransformations) Form->FormTransformations->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AdjustmentsTest::TearDown();
  }
  TFormTransformations* Open(int Id) {
    Trigger(("MenuItem_Transform_" + std::to_string(Id)).c_str());
    TFormTransformations* d = Form->FormTransformations;
    EXPECT_TRUE(d && d->isVisible());
    return d;
  }
  static void ClickEntry(TFormTransformations* d, const QString& Name) {
    const QList<QTreeWidgetItem*> items = d->TreeView1->findItems(Name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    QTreeWidget* tree = d->TreeView1;
    const QRect r = tree->visualItemRect(items[0]);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
  }
  static void ApplyAndOk(TFormTransformations* d) {
    QTest::mouseClick(d->btnApply, Qt::LeftButton);
    ASSERT_TRUE(d->BitBtn2->isEnabled());
    QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
  }
};

struct TCase {
  int Id;
  std::array<int32_t, 4> S;
};

TEST_F(TransformationsDialogTest, EveryTransformationThroughTheDialogGivesTheEnginesPixels) {
  const TCase cases[] = {{0, {}},          {1, {}},           {2, {10, 30, 90, 0}}, {3, {60, 0, 0, 0}},
                         {4, {20, 0, 0, 0}}, {5, {4, 6, 8, 2}}, {6, {300, 0, 0, 0}},  {7, {5, -4, 60, 40}},
                         {8, {40, 0, 0, 0}}, {9, {10, -10, 50, 20}}, {10, {8, 40, 0, 0}}, {11, {}},
                         {12, {10, -5, 40, 30}}, {13, {20, -10, 5, 0}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    OpenPicture(40, 30);
    TBitmap before;
    Background(before);
    const int steps = UndoSteps();
    TFormTransformations* d = Open(c.Id);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->CurrentId(), c.Id);
    for (int i = 0; i < 4; ++i)
      if (d->Slider[size_t(i)]->isVisibleTo(d)) d->Slider[size_t(i)]->setValue(c.S[size_t(i)]);
    TTransformSettings s = d->CurrentSettings();
    ApplyAndOk(d);
    TBitmap expected;
    expected.Assign(before);
    TLayersOffsetScale last;
    Transformations_Transform(s, expected, nullptr, 1.0, false, last);
    TBitmap after;
    Background(after);
    expected.SetPixelFormat(after.PixelFormat());
    EXPECT_TRUE(PicturesEqual(expected, after));
    EXPECT_EQ(UndoSteps(), steps + 1);
    Trigger("MenuItem_File_Close");
  }
}

// Each Apply starts from the last one's result, and Ok stores what the Applies made in one undo
// step, on the background and on a layer with alpha.
TEST_F(TransformationsDialogTest, SecondApplyStartsFromTheFirstAndOkStoresBoth) {
  for (const bool onLayer : {false, true}) {
    SCOPED_TRACE(onLayer);
    OpenPicture(40, 30, onLayer);
    const int32_t index = onLayer ? 1 : 0;
    TBitmap before;
    Layers_LoadBitmap(onLayer, index, before);
    const int steps = UndoSteps();
    TFormTransformations* d = Open(6);
    ASSERT_TRUE(d);
    d->Slider[0]->setValue(300);
    const TTransformSettings first = d->CurrentSettings();
    QTest::mouseClick(d->btnApply, Qt::LeftButton);
    d->Slider[0]->setValue(-450);
    const TTransformSettings second = d->CurrentSettings();
    ApplyAndOk(d);
    TBitmap expected;
    expected.Assign(before);
    TLayersOffsetScale last;
    // On the layer the colours are compared by size: its alpha rides along.
    expected.SetPixelFormat(pf24bit);
    for (const TTransformSettings& s : {first, second})
      Transformations_Transform(s, expected, nullptr, 1.0, false, last);
    TBitmap after;
    Layers_LoadBitmap(onLayer, index, after);
    if (!onLayer) {
      expected.SetPixelFormat(after.PixelFormat());
      EXPECT_TRUE(PicturesEqual(expected, after));
    } else {
      EXPECT_EQ(after.Width(), expected.Width());
      EXPECT_EQ(after.Height(), expected.Height());
    }
    EXPECT_EQ(UndoSteps(), steps + 1);
    Trigger("Undo2");
    TBitmap undone;
    Layers_LoadBitmap(onLayer, index, undone);
    EXPECT_TRUE(PicturesEqual(before, undone));
    Trigger("MenuItem_File_Close");
  }
}

TEST_F(TransformationsDialogTest, EngineUsesTheLibraryOperationsWithTheSlidersValues) {
  TBitmap source;
  MakeTestPicture(source, 24, 16, pf24bit);
  TLayersOffsetScale shift;
  TBitmap result;
  auto run = [&](int Id, std::array<int32_t, 4> S, double Scale = 1.0) -> const TBitmap& {
    TTransformSettings s;
    s.Id = Id;
    s.S = S;
    result.Assign(source);
    Transformations_Transform(s, result, nullptr, Scale, false, shift);
    return result;
  };
  TBitmap e;
  e.Assign(source);
  G_Pixlib->FlipHorizontal(e);
  EXPECT_TRUE(PicturesEqual(e, run(0, {})));
  e.Assign(source);
  G_Pixlib->AddBorders(e, 3, 5, 7, 9, 0xFFFFFF);
  EXPECT_TRUE(PicturesEqual(e, run(5, {3, 5, 7, 9})));
  EXPECT_EQ(shift.dx, 3);
  EXPECT_EQ(shift.dy, 5);
  // Strength 10 at half scale: amplitude 15, the picture 15 taller at each side.
  EXPECT_EQ(run(2, {10, 50, 0, 0}, 0.5).Height(), 16 + 30);
  e.Assign(source);
  G_Pixlib->MirrorTile(e);
  EXPECT_TRUE(PicturesEqual(e, run(11, {})));
  e.Assign(source);
  ImgProc_RotateRadians(e, false, TPoint{12, 8}, -1, -std::numbers::pi / 2);
  e.SetPixelFormat(pf24bit);
  EXPECT_TRUE(PicturesEqual(e, run(6, {900, 0, 0, 0})));
  // Identity settings leave the picture alone.
  for (int id : {5, 6, 12, 13}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(PicturesEqual(source, run(id, {})));
  }
  EXPECT_TRUE(PicturesEqual(source, run(14, {50, 50, 50, 50})));
}

// A rotation's part is worked out alone from the source where it is: the colours, and a layer's
// alpha as 24-bit grey or 8-bit grey, give the pixels of the whole turned picture there.
TEST_F(TransformationsDialogTest, ARotatedPartIsThatPartOfTheWholeRotation) {
  TBitmap colours, grey8;
  MakeTestPicture(colours, 90, 70, pf24bit);
  grey8.Assign(colours);
  ImgProc_ToGrey8(grey8);
  TBitmap grey24;
  grey24.Assign(grey8);
  G_Pixlib->Gray8ToRGB24(grey24);
  TTransformSettings s;
  s.Id = 6;
  s.S = {300, 0, 0, 0};
  const TRect parts[] = {{0, 0, 90, 70}, {10, 5, 60, 40}, {70, 50, 200, 200}};
  for (const TBitmap* source : {&colours, &grey24, &grey8}) {
    TBitmap whole;
    whole.Assign(*source);
    if (whole.PixelFormat() == pf8bit) G_Pixlib->Gray8ToRGB24(whole);
    TLayersOffsetScale last;
    Transformations_Transform(s, whole, source == &colours ? nullptr : &whole, 1.0, source != &colours, last);
    for (const TRect& r : parts) {
      SCOPED_TRACE(testing::Message() << source->BitsPerPixel() << " bits, part " << r.Left << "," << r.Top);
      TBitmap part;
      ASSERT_TRUE(Transformations_TransformPart(s, *source, part, r));
      const int32_t right = std::min(r.Right, whole.Width()), bottom = std::min(r.Bottom, whole.Height());
      TBitmap expected(right - r.Left, bottom - r.Top, pf24bit);
      G_Pixlib->CopyRectPixels(whole, expected, TRect{0, 0, expected.Width(), expected.Height()},
                               TRect{r.Left, r.Top, right, bottom});
      EXPECT_EQ(part.PixelFormat(), pf24bit);
      EXPECT_TRUE(PicturesEqual(expected, part));
    }
  }
  // Other transformations, and a half turn, are worked out over the whole picture only.
  TBitmap part;
  for (const auto& [id, angle] : {std::pair{5, 0}, std::pair{4, 20}, std::pair{6, 1800}}) {
    s.Id = id;
    s.S = {angle, 0, 0, 0};
    EXPECT_FALSE(Transformations_TransformPart(s, colours, part, TRect{0, 0, 10, 10})) << id;
  }
}

// After Apply the fitted preview shows the applied picture, as the dialog opened on it anew
// shows it; it arrives after Apply returns. On the background and on a layer with alpha.
TEST_F(TransformationsDialogTest, TheFittedPreviewAfterApplyShowsTheAppliedPicture) {
  for (const bool onLayer : {false, true}) {
    SCOPED_TRACE(onLayer);
    OpenPicture(600, 400, onLayer);
    TFormTransformations* d = Open(6);
    ASSERT_TRUE(d);
    const auto shown = [](TFormTransformations* Dialog) {
      return Dialog->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QTest::mouseClick(d->SpeedButton2, Qt::LeftButton);
    ASSERT_TRUE(d->SpeedButton2->isChecked());
    d->Slider[0]->setValue(300);
    const QImage before = shown(d);
    QTest::mouseClick(d->btnApply, Qt::LeftButton);
    EXPECT_EQ(d->Slider[0]->value(), 0);
    ASSERT_TRUE(ProcessUntil([&] { return shown(d) != before; }, 20000));
    const QImage afterApply = shown(d);
    QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
    TFormTransformations* again = Open(6);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->SpeedButton2->isChecked());
    EXPECT_EQ(again->Slider[0]->value(), 0);
    EXPECT_EQ(afterApply, shown(again));
    again->close();
    Trigger("MenuItem_File_Close");
  }
}

TEST_F(TransformationsDialogTest, DropShadowOnTheBackgroundGrowsByOffsetAndSoftness) {
  TBitmap b;
  MakeTestPicture(b, 400, 300, pf24bit);
  TTransformSettings s;
  s.Id = 9;
  s.S = {10, -10, 50, 0};
  TLayersOffsetScale last;
  Transformations_Transform(s, b, nullptr, 1.0, false, last);
  EXPECT_EQ(b.Width(), 460);
  EXPECT_EQ(b.Height(), 360);
  // The black shadow shows right of the picture (x 400..430), the white back colour beyond it.
  const uint8_t* shadow = b.ScanLine(200) + size_t(405) * 3;
  const uint8_t* back = b.ScanLine(200) + size_t(455) * 3;
  EXPECT_LT(shadow[0] + shadow[1] + shadow[2], 150);
  EXPECT_GT(back[0] + back[1] + back[2], 600);
}

TEST_F(TransformationsDialogTest, LineDrawnOnThePreviewSetsTheRotation) {
  EXPECT_NEAR(Transformations_LineAngle(110, 60, 10, 10, 0), -std::atan(0.5), 1e-6);
  EXPECT_NEAR(Transformations_LineAngle(110, 110, 10, 10, 1), std::numbers::pi / 4, 1e-6);
  EXPECT_FLOAT_EQ(Transformations_LineAngle(10, 110, 10, 10, 1), 0);
  OpenPicture(200, 120);
  TFormTransformations* d = Open(6);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Slider[0]->minimum(), -1800);
  EXPECT_EQ(d->Slider[0]->maximum(), 1800);
  d->Slider[0]->setValue(125);
  EXPECT_EQ(d->Slider[0]->toolTip(), QStringLiteral("12.5"));
  QTest::mouseClick(d->SpeedButton_Rotate_ToHorz, Qt::LeftButton);
  EXPECT_EQ(d->Slider[0]->value(), 0);
  const QImage plain = d->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
  SendPress(d->Image1, {10, 10});
  SendMove(d->Image1, {10, 90});
  // The XOR line shows while the mouse moves and the one before is wiped out.
  const auto shown = [d] { return d->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32); };
  EXPECT_NE(shown().pixel(10, 50), plain.pixel(10, 50));
  SendMove(d->Image1, {110, 60});
  EXPECT_EQ(shown().pixel(10, 50), plain.pixel(10, 50));
  EXPECT_NE(shown().pixel(60, 35), plain.pixel(60, 35));
  SendRelease(d->Image1, {110, 60});
  EXPECT_EQ(d->Slider[0]->value(), -266);
  EXPECT_FALSE(d->SpeedButton_Rotate_ToHorz->isChecked());
}

TEST_F(TransformationsDialogTest, LinkedBordersResetAndRowsFollowTheTransformation) {
  OpenPicture(40, 30);
  TFormTransformations* d = Open(5);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->CheckBox_Linked->isVisible());
  EXPECT_TRUE(d->Panel_Color->isVisible());
  d->Slider[1]->setValue(20);
  for (QSlider* s : d->Slider) EXPECT_EQ(s->value(), 20);
  ClickEntry(d, QStringLiteral("Wave Horz"));
  EXPECT_EQ(d->CurrentId(), 2);
  EXPECT_FALSE(d->Panel_Slider[3]->isVisible());
  EXPECT_FALSE(d->CheckBox_Linked->isVisible());
  d->Slider[0]->setValue(30);
  d->Slider[2]->setValue(90);
  QTest::mouseClick(d->Button_Reset, Qt::LeftButton);
  EXPECT_EQ(d->Slider[0]->value(), 0);
  EXPECT_EQ(d->Slider[1]->value(), 1);
  EXPECT_EQ(d->Slider[2]->value(), 0);
  ClickEntry(d, QStringLiteral("Drop Shadow"));
  EXPECT_TRUE(d->Panel_Color->isVisible());  // the background is current
  ClickEntry(d, QStringLiteral("Flip Vertical"));
  EXPECT_FALSE(d->Panel_Sliders->isVisible());
}

TEST_F(TransformationsDialogTest, BordersOnTheBackgroundMoveTheOtherLayers) {
  OpenPicture(50, 40, true);
  G_CurrentProject->CurrentImgLayerIndex = 0;
  TKavro_Output_Img_Layer* layer = G_Output->ImgLayer(1);
  ASSERT_TRUE(layer);
  const int32_t x0 = layer->X, y0 = layer->Y;
  const int steps = UndoSteps();
  TFormTransformations* d = Open(5);
  ASSERT_TRUE(d);
  d->CheckBox_Linked->setChecked(false);
  for (int round = 0; round < 2; ++round) {
    d->Slider[0]->setValue(30);
    d->Slider[1]->setValue(10);
    QTest::mouseClick(d->btnApply, Qt::LeftButton);
    EXPECT_EQ(d->Slider[0]->value(), 0);
  }
  QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
  EXPECT_EQ(G_Output->Background->Width(), 110);
  EXPECT_EQ(G_Output->Background->Height(), 60);
  EXPECT_EQ(layer->X, x0 + 60);
  EXPECT_EQ(layer->Y, y0 + 20);
  EXPECT_GT(UndoSteps(), steps);
  // One undo puts back the background and the layer's place together.
  Trigger("Undo2");
  EXPECT_EQ(G_Output->Background->Width(), 50);
  EXPECT_EQ(layer->X, x0);
}

TEST_F(TransformationsDialogTest, ALayerKeepsItsNewSizeAndTransparentMargins) {
  OpenPicture(30, 20, true);
  ASSERT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  TFormTransformations* d = Open(2);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->Panel_Color->isVisible());
  d->Slider[0]->setValue(2);
  d->Slider[1]->setValue(50);
  ApplyAndOk(d);
  TBitmap after;
  Layers_LoadBitmap(false, 1, after);
  ASSERT_EQ(after.BitsPerPixel(), 32);
  EXPECT_EQ(after.Width(), 30);
  EXPECT_EQ(after.Height(), 20 + 12);
  // The top row of the added margin is transparent; the middle keeps the layer's alpha.
  EXPECT_EQ(after.ScanLine(0)[3], 255);
  EXPECT_LT(after.ScanLine(16)[size_t(15) * 4 + 3], 255);

  // Drop shadow on a layer: no colour row, and the result carries an alpha of its own.
  TFormTransformations* again = Open(9);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->Panel_Color->isVisible());
}

TEST_F(TransformationsDialogTest, LensDistortionOfTheDetailMenuOpensTheLensCorrection) {
  OpenPicture(40, 30);
  QAction* lens = Form->Command(QStringLiteral("LensDistortion1"));
  ASSERT_TRUE(lens);
  EXPECT_TRUE(lens->isEnabled());
  TBitmap before;
  Background(before);
  const int steps = UndoSteps();
  Trigger("LensDistortion1");
  TFormTransformations* d = Form->FormTransformations;
  ASSERT_TRUE(d && d->isVisible());
  EXPECT_EQ(d->CurrentId(), 13);
  // Opening alone changes nothing; the dialog's Ok stores the correction as one step.
  TBitmap shown;
  Background(shown);
  EXPECT_TRUE(PicturesEqual(before, shown));
  EXPECT_EQ(UndoSteps(), steps);
  d->Slider[0]->setValue(20);
  ApplyAndOk(d);
  EXPECT_EQ(UndoSteps(), steps + 1);
}

}  // namespace
