// The Filters dialog driven as a user does: menu command, controls, Apply, Ok or Cancel; the
// picture must match the library operation run with the same values, and undo in one step.
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <cstring>
#include <functional>

#include "AdjustmentsFixture.h"
#include "KG_Comps/HSVColorBox.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/FilterCatalogue.h"
#include "adjustments/FilterDispatcher.h"
#include "adjustments/FilterOperations.h"
#include "adjustments/FormFilters.h"
#include "dialogs/FormGradients.h"
#include "dialogs/FormQuickBrowse.h"
#include "dialogs/FormTexture.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/BusyPump.h"
#include "platform/vcl/RowBands.h"
#include "platform/win/Dialogs.h"
#include "support/PictureCompare.h"
#include "support/ProcessUntil.h"
#include "support/WidgetInput.h"

namespace {

class FiltersDialogTest : public AdjustmentsTest {
 protected:
  TFormFilters* Dialog() const { return Form->FormFilters; }
  void ApplyAndOk() {
    QTest::mouseClick(Dialog()->btnApply, Qt::LeftButton);
    ASSERT_TRUE(Dialog()->BitBtn2->isEnabled());
    QTest::mouseClick(Dialog()->BitBtn2, Qt::LeftButton);
    BackgroundSave_WaitAll();
  }
};

struct TFilterCase {
  const char* Command;
  int32_t Id;
  std::function<void(TFormFilters&)> Set;
  std::function<void(TBitmap&)> Expected;  // the library operation on the whole picture
};

TEST_F(FiltersDialogTest, OkGivesTheLibraryOperationWithTheDialogsValues) {
  const std::vector<TFilterCase> cases = {
      {"MenuItem_Filter_3001", 3001, [](TFormFilters&) {},
       [](TBitmap& b) { G_Pixlib->InvertChannels(b, 0, 0, b.Width(), b.Height(), 1); }},
      {"MenuItem_Filter_4001", 4001,
       [](TFormFilters& d) {
         d.Slider[0]->setValue(70);
         d.CB_FilterBlendMode->setCurrentIndex(3);
       },
       [](TBitmap& b) { G_Pixlib->BoostColors(b, 0, 0, b.Width(), b.Height(), 3, 70, 0.5); }},
      {"MenuItem_Filter_10006", 10006, [](TFormFilters& d) { d.Slider[0]->setValue(3); },
       [](TBitmap& b) { G_Pixlib->GaussianBlur(b, 0, 0, b.Width(), b.Height(), 3); }},
      {"MenuItem_Filter_2016", 2016, [](TFormFilters& d) { d.Slider[0]->setValue(100); },
       [](TBitmap& b) { G_BitmapEditor->Threshold(&b, BE_WholeRect(b), 100, 100); }},
      {"MenuItem_Filter_3017", 3017,
       [](TFormFilters& d) {
         d.Slider[0]->setValue(40);
         d.Slider[1]->setValue(180);
       },
       [](TBitmap& b) { G_Pixlib->ThresholdGreen(b, 0, 0, b.Width(), b.Height(), 40, 180); }},
      {"MenuItem_Filter_13009", 13009, [](TFormFilters& d) { d.Slider[0]->setValue(4); },
       [](TBitmap& b) { G_Pixlib->Mosaic(b, 4, 0, 0, b.Width(), b.Height()); }},
      {"MenuItem_Filter_6002", 6002, [](TFormFilters&) {},
       [](TBitmap& b) {
         // No preset chosen: "Sharpen more (3x3)" with its divisor.
         const TConvolutionPreset& p = ConvolutionPresets()[0];
         Tbitmapeditor::TbeKernel5x5 k{};
         int32_t divisor = p.Divisor;
         std::vector<int32_t> v(p.Kernel.begin(), p.Kernel.end());
         v.push_back(p.Divisor);
         Tbitmapeditor::MakeConvolutionKernel(k, divisor, v);
         G_BitmapEditor->Convolve(&b, BE_WholeRect(b), p.Divisor, k);
       }},
      {"MenuItem_Filter_4011", 4011,
       [](TFormFilters& d) {
         d.UpDownTwist[0]->setValue(0);
         d.UpDownTwist[2]->setValue(255);
       },
       [](TBitmap& b) {
         G_Pixlib->ColorTwisting(b, 0, 0, b.Width(), b.Height(), {0, 0, 255, 0, 255, 0, 0, 0, 255});
       }},
  };
  OpenPicture(40, 30);
  for (const TFilterCase& c : cases) {
    SCOPED_TRACE(c.Command);
    TBitmap before, expected;
    Background(before);
    expected.Assign(before);
    Trigger(c.Command);
    ASSERT_TRUE(Dialog() && Dialog()->isVisible());
    EXPECT_EQ(Dialog()->CurrentFilterId(), c.Id);
    c.Set(*Dialog());
    c.Expected(expected);
    const int steps = UndoSteps();
    ApplyAndOk();
    EXPECT_FALSE(Dialog() && Dialog()->isVisible());
    TBitmap after;
    Background(after);
    EXPECT_TRUE(PicturesEqual(expected, after));
    EXPECT_EQ(UndoSteps(), steps + 1);
    Trigger("Undo2");
    TBitmap undone;
    Background(undone);
    EXPECT_TRUE(PicturesEqual(before, undone)) << "undo";
  }
}

// Threshold takes each pixel's grey as the library weighs it: a blue or red of 150 lies on a
// rounding edge of its weight, where a grey worked out in single precision is a level off.
TEST_F(FiltersDialogTest, ThresholdSplitsAtTheLibrarysGrey) {
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(0, 0, 150));
  image.setPixel(1, 0, qRgb(150, 0, 0));
  OpenImage(image);
  for (const int level : {10, 11, 42, 43}) {
    SCOPED_TRACE(level);
    Trigger("MenuItem_Filter_2016");
    ASSERT_TRUE(Dialog() && Dialog()->isVisible());
    Dialog()->Slider[0]->setValue(level);
    ApplyAndOk();
    TBitmap after;
    Background(after);
    for (int x = 0; x < 2; ++x) {
      const QRgb c = image.pixel(x, 0);
      const int grey = BE_WeightedGray(Byte(qBlue(c)), Byte(qGreen(c)), Byte(qRed(c)));
      for (int k = 0; k < 3; ++k) EXPECT_EQ(after.ScanLine(0)[x * 3 + k], grey <= level ? 0 : 255) << "pixel " << x;
    }
    Trigger("Undo2");
  }
}

// A long Apply whose work is too small to be split into bands still keeps the window answering:
// what the window was asked to do when Apply was clicked is done while Apply runs, under the busy
// cursor, not after it. Find Edges 2 traces its edges on one thread.
TEST_F(FiltersDialogTest, TheWindowAnswersWhileALongApplyRuns) {
  OpenPicture(1500, 1000);
  Trigger("MenuItem_Filter_2015");
  const TApplyWatch watch = ClickApplyWatched(*Dialog());
  EXPECT_TRUE(watch.Answered);
  EXPECT_TRUE(watch.DuringApply);
  EXPECT_TRUE(watch.BusyCursor);
}

TEST_F(FiltersDialogTest, CancelAfterApplyAsksAndLeavesThePictureAlone) {
  OpenPicture(30, 20);
  TBitmap before;
  Background(before);
  Trigger("MenuItem_Filter_3001");
  QTest::mouseClick(Dialog()->btnApply, Qt::LeftButton);
  EXPECT_EQ(Dialog()->ApplyCount, 1);
  // "No" keeps the dialog open.
  SetDialogAnswerer([](const TDialogRequest&) { return TDialogAnswer{mrNo, {}, {}}; });
  ClearDialogLog();
  QTest::mouseClick(Dialog()->BitBtn1, Qt::LeftButton);
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].Text,
            QStringLiteral("You have some changes pending: Are you sure you want to exit without applying?"));
  EXPECT_TRUE(Dialog()->isVisible());
  SetDialogAnswerer([](const TDialogRequest&) { return TDialogAnswer{mrYes, {}, {}}; });
  QTest::mouseClick(Dialog()->BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(Dialog() && Dialog()->isVisible());
  TBitmap after;
  Background(after);
  EXPECT_TRUE(PicturesEqual(before, after));
}

TEST_F(FiltersDialogTest, TwoAppliesStackAndOkIsOneUndoStep) {
  OpenPicture(30, 20);
  TBitmap before, twice;
  Background(before);
  twice.Assign(before);
  G_Pixlib->GaussianBlur(twice, 0, 0, 30, 20, 2);
  G_Pixlib->GaussianBlur(twice, 0, 0, 30, 20, 2);
  Trigger("MenuItem_Detail_GaussianBlur");
  Dialog()->Slider[0]->setValue(2);
  QTest::mouseClick(Dialog()->btnApply, Qt::LeftButton);
  const int steps = UndoSteps();
  ApplyAndOk();
  TBitmap after;
  Background(after);
  EXPECT_TRUE(PicturesEqual(twice, after));
  EXPECT_EQ(UndoSteps(), steps + 1);
}

// A photo large enough to be cut into several bands (each at least 256 KB of work) gets through
// Selective Bilateral the bytes it gets on one thread: every band reads the detail map at its
// own rows of the picture.
TEST_F(FiltersDialogTest, SelectiveBilateralOnABandedPictureGivesTheOneThreadBytes) {
  // Stripes of fine detail between smooth ones, so that each row's detail differs from its neighbours'.
  QImage photo(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) {
      const uint32_t k = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
      photo.setPixel(x, y, (y / 23) % 2 ? qRgb(x / 3, 90, y / 2) : qRgb(int(k >> 24), int(k >> 16) & 255, 120));
    }
  OpenImage(photo);
  TBitmap before;
  Background(before);
  auto filtered = [&](int32_t threads, TBitmap& out) {
    BE_SetMaxThreads(threads);
    G_BitmapEditor->ImgSource->Threads = threads;
    Trigger("MenuItem_Detail_SelectiveBilateral");
    ASSERT_TRUE(Dialog() && Dialog()->isVisible());
    Dialog()->Slider[0]->setValue(4);
    Dialog()->Slider[2]->setValue(30);
    ApplyAndOk();
    Background(out);
    PressShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), Form);
    TBitmap undone;
    Background(undone);
    EXPECT_TRUE(PicturesEqual(before, undone)) << "undo";
  };
  TBitmap one, many;
  filtered(1, one);
  filtered(8, many);
  BE_SetMaxThreads(0);
  G_BitmapEditor->ImgSource->Threads = 0;
  EXPECT_FALSE(PicturesEqual(before, one));
  EXPECT_TRUE(PicturesEqual(one, many));
}

// The previews between and after the Applies draw on the picture the dialog keeps: Ok must still
// store what was applied, on the background and on a layer, in either view.
TEST_F(FiltersDialogTest, PreviewsBetweenAppliesLeaveTheAppliedPictureToOk) {
  struct TCase {
    bool Layer, ActualSize;
  };
  for (const TCase c : {TCase{false, false}, TCase{false, true}, TCase{true, false}, TCase{true, true}}) {
    SCOPED_TRACE(testing::Message() << "layer " << c.Layer << " actual size " << c.ActualSize);
    // Larger than the preview box, so that the actual size shows a part.
    OpenPicture(600, 450, c.Layer);
    const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
    TBitmap before, twice;
    Layers_LoadBitmap(false, index, before);
    twice.Assign(before);
    twice.SetPixelFormat(pf24bit);
    G_Pixlib->GaussianBlur(twice, 0, 0, 600, 450, 2);
    G_Pixlib->GaussianBlur(twice, 0, 0, 600, 450, 2);
    Trigger("MenuItem_Detail_GaussianBlur");
    QToolButton* view = c.ActualSize ? Dialog()->SpeedButton1 : Dialog()->SpeedButton2;
    QToolButton* other = c.ActualSize ? Dialog()->SpeedButton2 : Dialog()->SpeedButton1;
    QTest::mouseClick(view, Qt::LeftButton);
    Dialog()->Slider[0]->setValue(2);
    QTest::mouseClick(Dialog()->btnApply, Qt::LeftButton);
    QTest::mouseClick(other, Qt::LeftButton);
    QTest::mouseClick(view, Qt::LeftButton);
    const int steps = UndoSteps();
    ApplyAndOk();
    TBitmap after;
    Layers_LoadBitmap(false, index, after);
    ASSERT_EQ(after.PixelFormat(), before.PixelFormat());
    TBitmap colours;
    colours.Assign(after);
    colours.SetPixelFormat(pf24bit);
    EXPECT_TRUE(PicturesEqual(twice, colours));
    if (c.Layer) {
      for (int y = 0; y < 450; y += 7)
        for (int x = 0; x < 600; x += 5) ASSERT_EQ(after.ScanLine(y)[4 * x + 3], before.ScanLine(y)[4 * x + 3]);
    }
    EXPECT_EQ(UndoSteps(), steps + 1);
    Trigger("Undo2");
    TBitmap undone;
    Layers_LoadBitmap(false, index, undone);
    EXPECT_TRUE(PicturesEqual(before, undone)) << "undo";
  }
}

// Mirror and Buttonize work on the whole picture. On one larger than the preview box, where the
// actual size shows only a part, each preview must leave the rest of the picture as it was: Apply
// and Ok give the formula on every pixel.
TEST_F(FiltersDialogTest, WholePictureEffectsOnAPictureLargerThanThePreviewFollowTheirFormula) {
  constexpr int W = 997, H = 613;
  struct TCase {
    const char* Command;
    std::function<void(TFormFilters&)> Set;
    std::function<void(const TBitmap& Before, TBitmap& Expected, const TFormFilters&)> Expected;
  };
  // Each mirror type as the place each pixel is copied from.
  auto mirror = [](int Type, std::function<QPoint(int, int)> From) {
    return TCase{"MenuItem_Filter_13001", [Type](TFormFilters& d) { d.Slider[0]->setValue(Type); },
                 [From](const TBitmap& before, TBitmap& expected, const TFormFilters&) {
                   for (int y = 0; y < H; ++y)
                     for (int x = 0; x < W; ++x) {
                       const QPoint f = From(x, y);
                       std::memcpy(expected.ScanLine(y) + 3 * x, before.ScanLine(f.y()) + 3 * f.x(), 3);
                     }
                 }};
  };
  const std::vector<TCase> cases = {
      mirror(0, [](int x, int y) { return QPoint(std::max(x, W - 1 - x), y); }),
      mirror(1, [](int x, int y) { return QPoint(std::min(x, W - 1 - x), y); }),
      mirror(2, [](int x, int y) { return QPoint(x, std::max(y, H - 1 - y)); }),
      mirror(3, [](int x, int y) { return QPoint(x, std::min(y, H - 1 - y)); }),
      {"MenuItem_Filter_7001",
       [](TFormFilters& d) {
         d.Slider[0]->setValue(12);
         QTest::mouseClick(d.rgButtonizeLightPosition->Button(2), Qt::LeftButton);
       },
       [](const TBitmap&, TBitmap& expected, const TFormFilters& d) {
         G_Pixlib->Buttonize(expected, 0, 0, W, H, 12, 2, d.Shape_Color->Color());
       }},
  };
  OpenPicture(W, H);
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Command << " " << &c - cases.data());
    TBitmap before, expected;
    Background(before);
    expected.Assign(before);
    Trigger(c.Command);
    ASSERT_TRUE(Dialog() && Dialog()->isVisible());
    QTest::mouseClick(Dialog()->SpeedButton1, Qt::LeftButton);
    c.Set(*Dialog());
    c.Expected(before, expected, *Dialog());
    ApplyAndOk();
    TBitmap after;
    Background(after);
    EXPECT_TRUE(PicturesEqual(expected, after));
    PressShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), Form);
  }
}

TEST_F(FiltersDialogTest, ASelectionLimitsTheEffectToItsMask) {
  OpenPicture(30, 20);
  TBitmap before;
  Background(before);
  // Columns 10..19 fully selected, the rest not.
  TBitmap mask(30, 20, pf8bit);
  G_Pixlib->SetGrayPalette(mask);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) mask.ScanLine(y)[x] = x >= 10 && x < 20 ? 0 : 255;
  G_Mask->SetSize(30, 20, true, true, true);
  G_Mask->SetMaskBitmap(&mask, false, true);
  G_Mask->Active = true;
  Trigger("MenuItem_Filter_3001");
  // The applying method and colour mask cannot let the effect out of the selection.
  Dialog()->ComboBox2->setCurrentIndex(1);
  Dialog()->Edit1->setValue(100);
  ApplyAndOk();
  TBitmap after;
  Background(after);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      const uint8_t* b = before.ScanLine(y) + 3 * x;
      const uint8_t* a = after.ScanLine(y) + 3 * x;
      const int expected = x >= 10 && x < 20 ? 255 - b[2] : b[2];
      ASSERT_EQ(a[2], expected) << x << "," << y;
      ASSERT_EQ(a[1], b[1]);
      ASSERT_EQ(a[0], b[0]);
    }
}

TEST_F(FiltersDialogTest, OkOnALayerChangesItsColoursAndKeepsItsAlpha) {
  OpenPicture(20, 10, true);
  ASSERT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  TBitmap before;
  Layers_LoadBitmap(false, 1, before);
  Trigger("MenuItem_Filter_3001");
  ApplyAndOk();
  TBitmap after;
  Layers_LoadBitmap(false, 1, after);
  ASSERT_EQ(after.BitsPerPixel(), 32);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint8_t* b = before.ScanLine(y) + 4 * x;
      const uint8_t* a = after.ScanLine(y) + 4 * x;
      ASSERT_EQ(a[2], 255 - b[2]);
      ASSERT_EQ(a[1], b[1]);
      ASSERT_EQ(a[3], b[3]);
    }
}

TEST_F(FiltersDialogTest, SliderRangesFollowTheFilterAndKeepUserValuesBetweenEqualRanges) {
  OpenPicture(30, 20);
  Trigger("MenuItem_Filter_3016");
  TFormFilters& d = *Dialog();
  d.Slider[0]->setValue(60);
  d.Slider[1]->setValue(200);
  d.SelectFilter(3017);
  EXPECT_EQ(d.Slider[0]->value(), 60);
  EXPECT_EQ(d.Slider[1]->value(), 200);
  // Min dragged above max pushes max up.
  d.Slider[0]->setValue(220);
  EXPECT_EQ(d.Slider[1]->value(), 220);
  d.SelectFilter(2012);  // Edge Size [0, 15]: moved to its minimum
  EXPECT_EQ(d.Slider[0]->minimum(), 0);
  EXPECT_EQ(d.Slider[0]->maximum(), 15);
  EXPECT_EQ(d.Slider[0]->value(), 0);
  EXPECT_EQ(d.Label[0]->text(), QStringLiteral("- Edge Size +"));
  EXPECT_FALSE(d.Panel_Slider[2]->isVisibleTo(&d));
  d.SelectFilter(4001);
  EXPECT_EQ(d.Slider[1]->value(), 50);
  EXPECT_TRUE(d.CB_FilterBlendMode->isVisibleTo(&d));
  // An id outside the tree selects no node and still sets its controls.
  d.SelectFilter(10001);
  EXPECT_EQ(d.TreeView1->selectedItems().size(), 0);
  EXPECT_EQ(d.Label[1]->text(), QStringLiteral("- Contours Intensity +"));
}

TEST_F(FiltersDialogTest, FilterSimulationRowSetsColourAndMemo) {
  OpenPicture(30, 20);
  Trigger("MenuItem_Filter_4013");
  TFormFilters& d = *Dialog();
  d.CB_FilterSim->setCurrentIndex(1);
  GrabToPng(&d, QStringLiteral("filters-dialog-filter-sim"));
  EXPECT_EQ(d.Shape_Color->Color(), RGB(245, 237, 239));
  EXPECT_TRUE(d.memoFilterSim->isVisibleTo(&d));
  EXPECT_EQ(d.memoFilterSim->toPlainText(), QStringLiteral("Kodak Wratten #1A UV: \nUV Skylight Filter"));
  d.CB_FilterSim->setCurrentIndex(65);
  EXPECT_EQ(d.Shape_Color->Color(), RGB(251, 125, 0));
  // A colour of one's own makes the list "Custom" again.
  d.Shape_Color->SetColor(RGB(1, 2, 3));
  EXPECT_EQ(d.CB_FilterSim->currentIndex(), 0);
  EXPECT_FALSE(d.memoFilterSim->isVisibleTo(&d));
}

TEST_F(FiltersDialogTest, NothingToApplyOutsideTheWorkAreaKeepsOkDisabled) {
  OpenPicture(30, 20);
  G_WorkArea = TWorkArea{0, 0, 0, 0};
  Trigger("MenuItem_Filter_3001");
  ClearDialogLog();
  QTest::mouseClick(Dialog()->btnApply, Qt::LeftButton);
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("Nothing to Apply; Please check that the layer you are editing does "
                                                "show inside the Work Area / Selected Area"));
  EXPECT_FALSE(Dialog()->BitBtn2->isEnabled());
}

TEST_F(FiltersDialogTest, EveryCatalogueFilterHasAnEnabledCommand) {
  OpenPicture(30, 20);
  for (const TFilterCategory& c : FilterCatalogue())
    for (const TFilterCatalogueEntry& e : c.Filters) {
      QAction* a = Form->Command(QStringLiteral("MenuItem_Filter_%1").arg(e.Id));
      if (a) {
        EXPECT_TRUE(a->isEnabled()) << e.Id;
      }
    }
  // A filter command whose code names no declared filter would stay disabled.
  for (const QString& name : Form->CommandNames()) {
    if (!name.startsWith(QStringLiteral("MenuItem_Filter_"))) continue;
    const QAction* a = Form->Command(name);
    EXPECT_TRUE(FindFilterOperation(a->property("Code").toInt())) << name.toStdString();
    EXPECT_TRUE(a->isEnabled()) << name.toStdString();
  }
  // "Threshold Blue.." opens the blue threshold; the next opening gets its own dialog.
  Trigger("MenuItem_Filter_3018");
  TFormFilters* first = Dialog();
  EXPECT_EQ(first->CurrentFilterId(), 3018);
  EXPECT_EQ(first->label_FilterName->text(), QStringLiteral("Threshold BLUE"));
  first->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Dialog(), nullptr);
  Trigger("MenuItem_Filter_3017");
  ASSERT_TRUE(Dialog());
  EXPECT_EQ(Dialog()->CurrentFilterId(), 3017);
}

// A category "stone" of two small textures, current in the textures shell; the folder with a
// trailing separator.
QString MakeTextures(const TempFolder& Temp) {
  const QString folder = Temp.File(QStringLiteral("textures/stone"));
  QDir().mkpath(folder);
  const QColor colours[2] = {QColor(200, 40, 10), QColor(10, 90, 220)};
  for (int i = 0; i < 2; ++i) {
    QImage tile(6, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) tile.setPixelColor(x, y, colours[i].darker(100 + 20 * ((x + y) % 3)));
    EXPECT_TRUE(tile.save(folder + QStringLiteral("/t%1.png").arg(i + 1)));
  }
  G_TexturesShell->OpenFolder(folder);
  G_TexturesShell->SelectTexture(0);
  return folder + QLatin1Char('/');
}

TEST_F(FiltersDialogTest, TheHsvBoxGivesTheColourTheFilterUses) {
  OpenPicture(30, 20);
  Form->WorkColor = RGB(0, 0, 255);
  Trigger("MenuItem_Filter_4016");
  TFormFilters& d = *Dialog();
  // The box starts at the drawing colour.
  EXPECT_EQ(d.HSVBox1->Color(), RGB(0, 0, 255));
  EXPECT_TRUE(d.HSVBox1->isVisibleTo(&d));
  d.Slider[0]->setValue(100);
  const QPoint at(d.HSVBox1->width() / 3, d.HSVBox1->height() / 4);
  const TColor chosen = d.HSVBox1->ColorAt(at);
  QTest::mouseClick(d.HSVBox1, Qt::LeftButton, {}, at);
  EXPECT_EQ(d.Shape_Color->Color(), chosen);
  EXPECT_NE(chosen, RGB(0, 0, 255));
  TBitmap expected;
  Background(expected);
  G_Pixlib->BlendColor(expected, 0, 0, expected.Width(), expected.Height(), chosen, 100, 0, false, 0);
  ApplyAndOk();
  TBitmap after;
  Background(after);
  EXPECT_TRUE(PicturesEqual(expected, after));
}

TEST_F(FiltersDialogTest, TheHsvBoxMakesTheFilterSimulationCustomAndFollowsItsRows) {
  OpenPicture(30, 20);
  Trigger("MenuItem_Filter_4013");
  TFormFilters& d = *Dialog();
  d.CB_FilterSim->setCurrentIndex(65);
  EXPECT_EQ(d.HSVBox1->Color(), RGB(251, 125, 0));
  QTest::mouseClick(d.HSVBox1, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(d.CB_FilterSim->currentIndex(), 0);
  EXPECT_FALSE(d.memoFilterSim->isVisibleTo(&d));
}

TEST_F(FiltersDialogTest, TheTextureFilterBorrowsTheTexturePaletteAndUsesItsTexture) {
  OpenPicture(30, 20);
  MakeTextures(Temp);
  const bool rolledDown = Form->FormTexture && Form->FormTexture->RolledDown;
  Trigger("MenuItem_Filter_12001");
  TFormFilters& d = *Dialog();
  auto* palette = qobject_cast<TFormTexture*>(Form->FormTexture);
  ASSERT_TRUE(palette);
  EXPECT_EQ(palette->parentWidget(), d.Panel_AddOn);
  EXPECT_TRUE(d.Panel_AddOn->isVisibleTo(&d));
  EXPECT_TRUE(palette->isVisibleTo(&d));
  EXPECT_TRUE(palette->Panel_Color->isVisibleTo(palette));
  EXPECT_FALSE(palette->btn_Apply->isVisibleTo(palette));
  GrabToPng(&d, QStringLiteral("filters-dialog-texture"));
  // Inside the panel and whole.
  EXPECT_TRUE(d.Panel_AddOn->rect().contains(palette->geometry())) << palette->x() << " " << palette->y();
  // The user picks the second texture and inverts it in the palette.
  palette->ComboBox1->setCurrentIndex(0);
  G_TexturesShell->SelectTexture(1);
  QTest::mouseClick(palette->CheckBox_TextureInverted, Qt::LeftButton);
  ASSERT_TRUE(G_TexturesShell->Inverted);
  d.Slider[0]->setValue(80);
  TBitmap expected, tile;
  Background(expected);
  Textures_PrepareFillTexture(tile, true, G_TexturesShell->Colored);
  const TRect all{0, 0, expected.Width(), expected.Height()};
  G_Pixlib->BlendTexture(Byte(G_TexturesShell->BlendMode), expected, all, 80, tile);
  ApplyAndOk();
  TBitmap after;
  Background(after);
  EXPECT_TRUE(PicturesEqual(expected, after));
  // Closing the dialog gives the palette back to the desktop, shown only when it was before.
  EXPECT_TRUE(palette->isWindow());
  EXPECT_EQ(palette->isVisible(), Form->PaletteVisibleTextures);
  EXPECT_FALSE(palette->btn_Apply->isHidden());
  // Rolled up or down as it was before the dialog borrowed it.
  EXPECT_EQ(palette->RolledDown, rolledDown);
}

TEST_F(FiltersDialogTest, GradientFiltersBorrowTheGradientsPaletteAndOthersGiveItBack) {
  OpenPicture(30, 20);
  Trigger("MenuItem_Filter_5002");
  TFormFilters& d = *Dialog();
  auto* gradients = qobject_cast<TFormGradients*>(Form->FormGradients);
  ASSERT_TRUE(gradients);
  EXPECT_EQ(gradients->parentWidget(), d.Panel_AddOn);
  EXPECT_FALSE(gradients->Panel_Geometry->isVisibleTo(gradients));
  d.SelectFilter(5001);
  EXPECT_TRUE(gradients->Panel_Geometry->isVisibleTo(gradients));
  // A texture filter swaps the palettes; any other filter takes both out.
  d.SelectFilter(7002);
  EXPECT_TRUE(gradients->isWindow());
  ASSERT_TRUE(Form->FormTexture);
  EXPECT_EQ(Form->FormTexture->parentWidget(), d.Panel_AddOn);
  d.SelectFilter(3001);
  EXPECT_TRUE(Form->FormTexture->isWindow());
  EXPECT_FALSE(d.Panel_AddOn->isVisibleTo(&d));
}

TEST_F(FiltersDialogTest, EachOpeningBuildsAFreshDialogOverTheCurrentLayer) {
  OpenPicture(30, 20);
  Trigger("MenuItem_Filter_3001");
  QPointer<TFormFilters> first = Dialog();
  first->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
  EXPECT_EQ(Dialog(), nullptr);
  // The picture changes between two openings: the second works on the new one.
  TBitmap& background = *G_Output->Background;
  for (int y = 0; y < background.Height(); ++y) background.ScanLine(y)[2] = 17;
  TBitmap expected;
  Background(expected);
  G_Pixlib->InvertChannels(expected, 0, 0, expected.Width(), expected.Height(), 1);
  Trigger("MenuItem_Filter_3001");
  ASSERT_TRUE(Dialog());
  ApplyAndOk();
  TBitmap after;
  Background(after);
  EXPECT_TRUE(PicturesEqual(expected, after));
}

TEST_F(FiltersDialogTest, TheTexturePictureOpensTheQuickBrowserAndAPickChangesTheTexture) {
  OpenPicture(30, 20);
  const QString folder = MakeTextures(Temp);
  Form->FloatingWindowsAnchored = false;
  ASSERT_FALSE(G_FormQuickBrowse);
  EXPECT_EQ(Form->Image_Texture->toolTip(), QStringLiteral("Click To Browse Textures.."));
  QTest::mouseClick(Form->Image_Texture, Qt::LeftButton);
  ASSERT_TRUE(G_FormQuickBrowse);
  TFormQuickBrowse& picker = *G_FormQuickBrowse;
  EXPECT_EQ(picker.Kind, 1);
  EXPECT_EQ(picker.Folder(), folder);
  TThumbsBrowser& browser = *picker.ThumbsBrowser1;
  ASSERT_TRUE(ProcessUntil([&] {
    auto* texture = qobject_cast<TFormTexture*>(Form->FormTexture);
    return texture && texture->Browsing && browser.ShownThumbsCount() == 2 && !browser.IsLoading();
  }));
  // Shown, the Texture palette stands beside the browser, on its right or else on its left.
  EXPECT_TRUE(Form->FormTexture->isVisible());
  const QRect b = picker.frameGeometry();
  EXPECT_TRUE(Form->FormTexture->x() == b.left() + b.width() + 1 ||
              Form->FormTexture->x() == b.left() - Form->FormTexture->width() - 1)
      << Form->FormTexture->x() << " " << b.left() << " " << b.width();
  EXPECT_EQ(Form->FormTexture->y(), b.top());
  const TRect r = browser.ThumbRect(1);
  QTest::mouseClick(&browser, Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  EXPECT_EQ(G_TexturesShell->LastTextureFile, folder + QStringLiteral("t2.png"));
  EXPECT_EQ(G_TexturesShell->GetTile().Width(), 6);
  QTest::mouseClick(picker.BitBtn1, Qt::LeftButton);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(G_FormQuickBrowse);
  EXPECT_FALSE(qobject_cast<TFormTexture*>(Form->FormTexture)->Browsing);
  EXPECT_TRUE(Form->FormTexture->isVisible());
}

}  // namespace
