// The Corrections dialog as a user drives it (menu entry, list, sliders, Apply, Ok) and its effect
// routine against the library operations it names, on small pictures.
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolBar>

#include <functional>
#include <set>

#include "AdjustmentsFixture.h"
#include "KG_Comps/PictureComboBox.h"
#include "KG_Comps/RGBCurvesdiagrammer.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/FormCorrections.h"
#include "adjustments/FormFilters.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/BusyPump.h"
#include "platform/vcl/RowBands.h"
#include "platform/win/Dialogs.h"
#include "support/PictureCompare.h"
#include "support/ProcessUntil.h"

namespace {

// Calls Seen for every event of one type the object gets.
class TEventWatch : public QObject {
 public:
  TEventWatch(QObject* Watched, QEvent::Type Type, std::function<void()> Seen)
      : FType(Type), FSeen(std::move(Seen)) {
    Watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == FType) FSeen();
    return false;
  }

 private:
  QEvent::Type FType;
  std::function<void()> FSeen;
};

class CorrectionsDialogTest : public AdjustmentsTest {
 protected:
  void TearDown() override {
    if (Form->FormCorrections) {
      Form->FormCorrections->ApplyCount = 0;
      Form->FormCorrections->close();
    }
    AdjustmentsTest::TearDown();
  }
  TFormCorrections* Dialog() const { return Form->FormCorrections; }
  TFormCorrections& Open(const char* Command) {
    Trigger(Command);
    EXPECT_TRUE(Dialog() && Dialog()->isVisible());
    return *Dialog();
  }
  // The effect routine over the whole of a copy of Picture, as Apply runs it.
  void Run(TFormCorrections& d, const TBitmap& Picture, TBitmap& Out) {
    Out.Assign(Picture);
    TBitmap untouched;
    untouched.Assign(Picture);
    d.RunCorrection(Out, untouched, false, true, 0, 0, 1, TRect{0, 0, Out.Width(), Out.Height()});
  }
  static void Picture(TBitmap& b) { MakeTestPicture(b, 24, 16, pf24bit); }
};

TEST_F(CorrectionsDialogTest, EveryCorrectionAtItsResetPositionLeavesThePictureAlone) {
  OpenPicture(24, 16);
  TFormCorrections& d = Open("MenuItem_BrightnessContrast");
  TBitmap picture, out;
  Picture(picture);
  // Grey, invert and palette change the picture by their nature.
  const std::set<int32_t> changing{crGrayscale, crInvert, crOptimizePalette};
  for (int32_t code : TFormCorrections::RowCodes) {
    if (changing.count(code)) continue;
    d.SetupCorrectionControls(code);
    Run(d, picture, out);
    EXPECT_TRUE(PicturesEqual(picture, out, 1)) << "code " << code;
  }
}

struct TEngineCase {
  int32_t Code;
  std::function<void(TFormCorrections&)> Set;
  std::function<void(TBitmap&, const TInclusiveRect&)> Expected;
};

TEST_F(CorrectionsDialogTest, EachCodeRunsItsLibraryOperationWithTheSliderValues) {
  OpenPicture(24, 16);
  TFormCorrections& d = Open("MenuItem_BrightnessContrast");
  Tbitmapeditor& ed = *G_BitmapEditor;
  Tmypix& pix = *G_Pixlib;
  auto sliders = [](TFormCorrections& f, int a, int b, int c) {
    f.Slider[0]->setValue(a);
    f.Slider[1]->setValue(b);
    f.Slider[2]->setValue(c);
  };
  const std::vector<TEngineCase> cases = {
      {crGrayscale, [](TFormCorrections&) {},  // 30, 60, 10: weights that sum to 1
       [&](TBitmap& b, const TInclusiveRect&) {
         pix.GrayscaleWeighted(b, 0, 0, b.Width(), b.Height(), 0.3, 0.6, 0.1);
       }},
      {crMultipliers, [&](TFormCorrections& f) { sliders(f, 120, 100, 80); },
       [&](TBitmap& b, const TInclusiveRect& r) {
         ed.WhiteBalanceMultipliers(&b, r, {0.8, 1.0, 1.2, 1.0}, false);
       }},
      {crBrightnessContrast, [&](TFormCorrections& f) { sliders(f, -10, 0, 0); },
       [&](TBitmap& b, const TInclusiveRect& r) { ed.Brightness(&b, r, 0, -10); }},
      {crBalanceRGB, [&](TFormCorrections& f) { sliders(f, 51, 0, 0); },  // zone All halves the values
       [&](TBitmap& b, const TInclusiveRect& r) {
         ed.ColorBalance(&b, r, {0, 0, 25, 0}, {}, {}, {});
       }},
      {crBalanceCMY, [&](TFormCorrections& f) { sliders(f, 40, 0, 0); },
       [&](TBitmap& b, const TInclusiveRect& r) {
         ed.ColorBalance(&b, r, {0, 0, -20, 0}, {}, {}, {});
       }},
      {crChannels, [&](TFormCorrections& f) { sliders(f, 30, -20, 10); },
       [&](TBitmap& b, const TInclusiveRect& r) {
         ed.AdjustChannels(&b, r, false, {10, -20, 30, 0});
       }},
      {crSaturationRGB,
       [&](TFormCorrections& f) {
         f.CheckBox1->setChecked(false);
         sliders(f, 50, 20, -30);
       },
       [&](TBitmap& b, const TInclusiveRect& r) {
         ed.SaturationRGB(&b, r, false, {-30, 20, 50, 0});
       }},
      {crInvert, [](TFormCorrections&) {},
       [&](TBitmap& b, const TInclusiveRect&) { pix.InvertColors(b, 0, 0, b.Width(), b.Height()); }},
      {crFineTuning, [&](TFormCorrections& f) { sliders(f, 20, 30, 40); },
       [&](TBitmap& b, const TInclusiveRect& r) {
         ed.LevelsFineTuning(&b, r, 1, {0, 0, 0, 40}, {0, 0, 0, 30}, {0, 0, 0, 20}, 1.05f);
       }},
      {crGammaLevels, [&](TFormCorrections& f) { sliders(f, 0, 10, 200); },
       [&](TBitmap& b, const TInclusiveRect& r) { ed.Levels(&b, r, 200, 10); }},
      {crHueSaturation, [&](TFormCorrections& f) { sliders(f, 40, 20, 30); },
       [&](TBitmap& b, const TInclusiveRect& r) { ed.HueSaturation(&b, r, 0.1, 0.3, 40); }},
      {crTemperature, [&](TFormCorrections& f) { sliders(f, 100, 0, 0); },
       // The warmest column against the neutral one (195, 192, 194).
       [&](TBitmap& b, const TInclusiveRect& r) {
         ed.WhiteBalanceMultipliers(&b, r, {0 / 194.0, 71 / 192.0, 255 / 195.0, 1}, true);
       }},
  };
  TBitmap picture, out, expected;
  Picture(picture);
  for (const TEngineCase& c : cases) {
    d.SetupCorrectionControls(c.Code);
    c.Set(d);
    Run(d, picture, out);
    expected.Assign(picture);
    c.Expected(expected, BE_WholeRect(expected));
    EXPECT_TRUE(PicturesEqual(expected, out)) << "code " << c.Code;
    EXPECT_FALSE(PicturesEqual(picture, out)) << "code " << c.Code << " changed nothing";
  }
}

TEST_F(CorrectionsDialogTest, MasterLevelsApplyOnceWhenAColourChannelIsSet) {
  OpenPicture(24, 16);
  TFormCorrections& d = Open("MenuItem_GammaLevels");
  d.Slider[1]->setValue(40);   // master black
  d.ComboBox_HistoLevels->setCurrentIndex(1);  // red
  d.Slider[1]->setValue(20);
  d.Slider[2]->setValue(230);
  TBitmap picture, out, expected;
  Picture(picture);
  Run(d, picture, out);
  expected.Assign(picture);
  const TInclusiveRect r = BE_WholeRect(picture);
  G_BitmapEditor->Levels(&expected, r, 255, 40);
  G_BitmapEditor->LevelsPerChannel(&expected, r, 0xFFE6FFFF, 0x00140000);
  EXPECT_TRUE(PicturesEqual(expected, out));
  // Back on the master channel the sliders show its stored values.
  d.ComboBox_HistoLevels->setCurrentIndex(0);
  EXPECT_EQ(d.Slider[1]->value(), 40);
  EXPECT_EQ(d.Slider[2]->value(), 255);
}

// After Apply both histograms count the applied picture (the source at rest), not the one before;
// they are counted after Apply returns, and a second Apply before they arrive shows its own.
TEST_F(CorrectionsDialogTest, LevelsHistogramsShowTheAppliedPictureAfterApply) {
  OpenPicture(600, 400);
  TFormCorrections& d = Open("MenuItem_GammaLevels");
  const auto before = d.HistogramPreview->Histogram().Counts;
  auto countsOfResult = [&d] {
    TBitmap preview, source;
    TbeHistogram stats;
    ImgProc_FitPreview(*d.Result, preview, TAdjustmentDialog::PreviewBoxWidth - 5,
                       TAdjustmentDialog::PreviewBoxHeight - 5);
    Corrections_MakeHistogramSource(preview, source, stats);
    TRGBCurves counted(nullptr);
    counted.CalcHistogram(&source);
    return counted.Histogram().Counts;
  };
  for (const auto& [black, white] : {std::pair{60, 180}, std::pair{20, 120}}) {
    d.Slider[1]->setValue(black);
    d.Slider[2]->setValue(white);
    QTest::mouseClick(d.btnApply, Qt::LeftButton);
  }
  ASSERT_TRUE(d.BitBtn2->isEnabled());
  EXPECT_EQ(d.ApplyCount, 2);
  const auto expected = countsOfResult();
  EXPECT_NE(before, expected);
  EXPECT_TRUE(ProcessUntil([&] { return d.HistogramPreview->Histogram().Counts == expected; }, 20000));
  EXPECT_EQ(expected, d.HistogramBox1->Histogram().Counts);
  // The stale notice of the first Apply changes nothing later.
  QTest::qWait(50);
  EXPECT_EQ(expected, d.HistogramPreview->Histogram().Counts);
  EXPECT_EQ(expected, d.HistogramBox1->Histogram().Counts);
}

// Levels puts its sliders back to their start as its bands start, and the window paints them beside
// the bands (the picture is large enough for them to pump); Ok waits for the result.
TEST_F(CorrectionsDialogTest, LevelsPaintsItsSlidersBackBesideItsBands) {
  OpenPicture(2000, 1600);
  TFormCorrections& d = Open("MenuItem_GammaLevels");
  d.Slider[1]->setValue(10);
  d.Slider[2]->setValue(200);
  QApplication::processEvents();
  bool applying = false, paintedBeside = false;
  TEventWatch watch(d.Slider[2], QEvent::Paint, [&] {
    if (applying && !d.BitBtn2->isEnabled() && d.Slider[2]->value() == 255) paintedBeside = true;
  });
  QObject::connect(d.btnApply, &QAbstractButton::released, &d, [&] { applying = true; });
  // After the dialog's own Apply.
  QObject::connect(d.btnApply, &QAbstractButton::clicked, &d, [&] { applying = false; });
  const TBandsWaitPump was = BE_WaitPump();
  BusyPump_Install();
  EXPECT_TRUE(ClickButton(d.btnApply));
  BE_SetWaitPump(was);
  EXPECT_TRUE(paintedBeside);
  EXPECT_TRUE(d.BitBtn2->isEnabled());
  EXPECT_EQ(d.Slider[1]->value(), 0);
  EXPECT_EQ(d.Slider[2]->value(), 255);
  EXPECT_EQ(d.ValueLabel[2]->text(), QStringLiteral("255"));
}

// A value label is as wide as the widest value of its slider's range, in every correction: no value
// is cut, and a new value changes no layout.
TEST_F(CorrectionsDialogTest, ValueLabelsHoldEveryValueOfTheirRange) {
  OpenPicture(24, 16);
  TFormCorrections& d = Open("MenuItem_GammaLevels");
  for (int row = 0; row < int(TFormCorrections::RowCodes.size()); ++row) {
    const int32_t code = TFormCorrections::RowCodes[size_t(row)];
    if (code == crHeader) continue;
    // As the user picks the row from the list.
    d.ComboBox1->setCurrentIndex(row);
    Q_EMIT d.ComboBox1->activated(row);
    ASSERT_EQ(d.CurrentCode(), code);
    for (size_t i = 0; i < 4; ++i) {
      if (d.Panel_Slider[i]->isHidden()) continue;
      QLabel& label = *d.ValueLabel[i];
      const int width = label.width();
      for (const int value : {d.Slider[i]->minimum(), d.Slider[i]->maximum()}) {
        d.Slider[i]->setValue(value);
        QApplication::processEvents();
        EXPECT_EQ(label.text(), QString::number(value));
        EXPECT_GE(width, label.sizeHint().width()) << "code " << code << ", value " << value;
        EXPECT_EQ(label.width(), width) << "code " << code << ", value " << value;
      }
    }
  }
}

TEST_F(CorrectionsDialogTest, CalibrateAndReplaceFollowTheirColours) {
  OpenPicture(24, 16);
  TFormCorrections& d = Open("MenuItem_CalibrateColor");
  EXPECT_EQ(d.ComboBox1->currentIndex(), 17);
  EXPECT_FALSE(d.GroupBox_ReplaceColors->isHidden());
  EXPECT_FALSE(d.RadioGroup_CalibrateOptions->isHidden());
  EXPECT_TRUE(d.GroupBox_Sliders->isHidden());
  TBitmap picture, out, expected;
  Picture(picture);
  const TInclusiveRect r = BE_WholeRect(picture);
  // Equal colours: nothing.
  d.Shape_SourceColor->SetColor(RGB(90, 90, 90));
  d.Shape_DestColor->SetColor(RGB(90, 90, 90));
  Run(d, picture, out);
  EXPECT_TRUE(PicturesEqual(picture, out));
  // Target range: grey level 170 is the dark range (mode 1), 171 the light one (mode 2).
  d.RadioGroup_CalibrateOptions->SetItemIndex(1);
  for (const auto& [grey, mode] : {std::pair{170, 1}, std::pair{171, 2}}) {
    d.Shape_SourceColor->SetColor(RGB(Byte(grey), Byte(grey), Byte(grey)));
    d.Shape_DestColor->SetColor(RGB(Byte(grey + 20), Byte(grey), Byte(grey - 10)));
    Run(d, picture, out);
    expected.Assign(picture);
    G_BitmapEditor->CalibrateColor(&expected, r, Byte(mode), {-10, 0, 20, 0});
    EXPECT_TRUE(PicturesEqual(expected, out)) << grey;
  }
  // "To Gray >" weighs 30, 60, 10.
  d.Shape_SourceColor->SetColor(RGB(200, 100, 50));
  QTest::mouseClick(d.BitBtn3, Qt::LeftButton);
  EXPECT_EQ(d.Shape_DestColor->Color(), RGB(125, 125, 125));
  QTest::mouseClick(d.BitBtn7, Qt::LeftButton);
  EXPECT_EQ(d.Shape_DestColor->Color(), RGB(200, 100, 50));
}

// The colour a colour box paints in its middle, as the screen shows it.
TColor Painted(QWidget& Box) {
  const QImage shot = Box.grab().toImage();
  const QRgb c = shot.pixel(shot.width() / 2, shot.height() / 2);
  return RGB(Byte(qRed(c)), Byte(qGreen(c)), Byte(qBlue(c)));
}

TEST_F(CorrectionsDialogTest, ColourBoxesPaintEachColourTheyTakeApplyIncluded) {
  OpenPicture(24, 16);
  TFormCorrections& d = Open("MenuItem_CalibrateColor");
  // The same colour again, another, and back: a box that skipped a change would show the one before.
  const TColor a = RGB(200, 100, 50), b = RGB(20, 140, 220);
  for (const TColor c : {a, a, b, a}) {
    d.Shape_SourceColor->SetColor(c);
    EXPECT_EQ(Painted(*d.Shape_SourceColor), c);
  }
  // "To Gray >", then Apply: the target becomes the source, on the screen too.
  QTest::mouseClick(d.BitBtn3, Qt::LeftButton);
  QTest::mouseClick(d.btnApply, Qt::LeftButton);
  EXPECT_EQ(d.Shape_SourceColor->Color(), RGB(125, 125, 125));
  EXPECT_EQ(Painted(*d.Shape_SourceColor), RGB(125, 125, 125));
  EXPECT_EQ(Painted(*d.Shape_DestColor), RGB(125, 125, 125));
}

TEST_F(CorrectionsDialogTest, TheListSetsUpTheControlsOfEachRow) {
  OpenPicture(24, 16);
  TFormCorrections& d = Open("MenuItem_SaturationRGB");
  // Linked sliders follow each other.
  d.Slider[1]->setValue(40);
  EXPECT_EQ(d.Slider[0]->value(), 40);
  EXPECT_EQ(d.Slider[2]->value(), 40);
  // The COLOR header selects the first row of its code: the EXPOSURE header; nothing shows.
  d.ComboBox1->setCurrentIndex(14);
  Q_EMIT d.ComboBox1->activated(14);
  EXPECT_EQ(d.ComboBox1->currentIndex(), 0);
  EXPECT_EQ(d.CurrentCode(), crHeader);
  EXPECT_TRUE(d.GroupBox_Sliders->isHidden());
  EXPECT_TRUE(d.Panel_RgbCurves->isHidden());
  // Optimize Palette lifts a slider standing at 0 to its new minimum.
  d.SetupCorrectionControls(crMultipliers);
  d.Slider[0]->setValue(0);
  d.SetupCorrectionControls(crOptimizePalette);
  EXPECT_EQ(d.Slider[0]->value(), 4);
  EXPECT_EQ(d.CaptionLabel[0]->text(), QStringLiteral("- Number of Colors +"));
  d.SetupCorrectionControls(crCurves);
  EXPECT_FALSE(d.Panel_RgbCurves->isHidden());
  EXPECT_FALSE(d.TBToolbar_RGBCurves_Mode->isHidden());
  EXPECT_TRUE(d.Panel_HistogramPreview->isHidden());
  EXPECT_EQ(d.Panel1->text(), QStringLiteral("Curves"));
}

TEST_F(CorrectionsDialogTest, TheDynamizerMapIsMadeOncePerZoneSize) {
  OpenPicture(60, 40);
  TFormCorrections& d = Open("MenuItem_CurvesDynamizer");
  d.RefreshPreview();
  const int32_t made = d.Engine.MapsBuilt;
  d.RefreshPreview();
  EXPECT_EQ(d.Engine.MapsBuilt, made);
  d.Slider[3]->setValue(19);  // the same zone size of 1 pixel on this small picture
  EXPECT_EQ(d.Engine.MapsBuilt, made);
  d.Slider[3]->setValue(100);
  EXPECT_GT(d.Engine.MapsBuilt, made);
}

// A long Apply keeps the window answering: what the window was asked as Apply was clicked is done
// while the correction runs, under the busy cursor. The dynamizer makes its map on one thread.
TEST_F(CorrectionsDialogTest, TheWindowAnswersWhileALongApplyRuns) {
  OpenPicture(1500, 1000);
  TFormCorrections& d = Open("MenuItem_CurvesDynamizer");
  const TApplyWatch watch = ClickApplyWatched(d);
  EXPECT_TRUE(watch.Answered);
  EXPECT_TRUE(watch.DuringApply);
  EXPECT_TRUE(watch.BusyCursor);
}

// A close asked while Apply runs waits for it: it would free the picture the Apply writes. Then the
// dialog closes as any closing after an Apply does, with the question about the pending changes.
TEST_F(CorrectionsDialogTest, AClosingAskedDuringApplyWaitsForIt) {
  OpenPicture(1500, 1000);
  TFormCorrections& d = Open("MenuItem_CurvesDynamizer");
  QPointer<TFormCorrections> dialog(&d);
  ClearDialogLog();
  bool askedDuringApply = false;
  QObject::connect(d.btnApply, &QAbstractButton::released, &d, [&] {
    QMetaObject::invokeMethod(
        &d,
        [&] {
          askedDuringApply = !d.BitBtn2->isEnabled();
          d.close();
        },
        Qt::QueuedConnection);
  });
  ASSERT_TRUE(ClickApplyWatched(d).DuringApply);
  EXPECT_TRUE(askedDuringApply);
  ASSERT_TRUE(ProcessUntil([&] { return !dialog || !dialog->isVisible(); }));
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].Text,
            QStringLiteral("You have some changes pending: Are you sure you want to exit without applying?"));
}

TEST_F(CorrectionsDialogTest, OkStoresTheAppliedGreyInOneUndoStep) {
  OpenPicture(24, 16);
  TBitmap before;
  Background(before);
  const int steps = UndoSteps();
  TFormCorrections& d = Open("MenuItem_ConvertGrayscale");
  EXPECT_FALSE(d.BitBtn2->isEnabled());
  QTest::mouseClick(d.btnApply, Qt::LeftButton);
  EXPECT_TRUE(d.BitBtn2->isEnabled());
  EXPECT_EQ(d.Slider[0]->value(), 30);
  EXPECT_EQ(d.Label15->text(), QStringLiteral("Applied: 0"));
  QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
  BackgroundSave_WaitAll();
  EXPECT_FALSE(d.isVisible());
  TBitmap after, expected;
  Background(after);
  expected.Assign(before);
  G_Pixlib->GrayscaleWeighted(expected, 0, 0, expected.Width(), expected.Height(), 0.3, 0.6, 0.1);
  EXPECT_TRUE(PicturesEqual(expected, after));
  EXPECT_EQ(UndoSteps(), steps + 1);
  Trigger("Undo2");
  Background(after);
  EXPECT_TRUE(PicturesEqual(before, after));
}

TEST_F(CorrectionsDialogTest, ClosingAsksOnlyAfterAnApply) {
  OpenPicture(24, 16);
  int asked = 0;
  SetDialogAnswerer([&](const TDialogRequest&) {
    ++asked;
    TDialogAnswer a;
    a.Result = mrNo;
    return a;
  });
  TFormCorrections& d = Open("MenuItem_InvertColors");
  d.close();
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(d.isVisible());
  Open("MenuItem_InvertColors");
  QTest::mouseClick(d.btnApply, Qt::LeftButton);
  d.close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(d.isVisible());  // "No" keeps it open
}

}  // namespace
