// The window follows the picture: after each command, dialog, tool step, undo, redo or tab switch
// the Layers palette, the current-layer label and the command states show the model as it is,
// without a row click or a menu opening. Everything runs through the window the program's own
// start-up makes, and through visible, enabled menu items, buttons and shortcuts.
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QMenu>

#include "UserSteps.h"

#include "KG_Comps/CheckCombo.h"
#include "KG_Comps/FSpin.h"
#include "KG_Comps/RGBCurvesdiagrammer.h"
#include "UserPath.h"
#include "adjustments/FormCorrections.h"
#include "adjustments/FormFilters.h"
#include "adjustments/FormResizeRescale.h"
#include "adjustments/FormTransformations.h"
#include "base/RecentLists.h"
#include "dialogs/FormAddText.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormNewLayer.h"
#include "dialogs/FormProgramOptions.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/Startup.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "production/BatchProcessor.h"
#include "production/FormBatch_Resize.h"

namespace {

// The picture's colour at (X, Y) of a 24- or 32-bit bitmap.
TColor PixelOf(const TBitmap& B, int X, int Y) {
  const uint8_t* p = B.ScanLine(Y) + X * (B.BitsPerPixel() / 8);
  return TColor(p[2] | (p[1] << 8) | (p[0] << 16));
}

// The pixels of Image equal to Colour: their bounding box (empty when none).
QRect BoxOfColour(const QImage& Image, QRgb Colour) {
  QRect box;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x)
      if ((Image.pixel(x, y) & 0xFFFFFF) == (Colour & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
  return box;
}

class WindowFollowsModelTest : public UserPathTest {
 protected:
  void TearDown() override {
    // A batch run ends before the window does.
    for (int i = 0; i < 6000 && Form && Form->BatchWorker && !Form->BatchWorker->Finished(); ++i) QTest::qWait(5);
    UserPathTest::TearDown();
  }
  TFormLayers& Palette() { return *Form->FormLayers; }
  bool Run(std::initializer_list<const char*> Path) {
    QStringList p;
    for (const char* s : Path) p << QString::fromUtf8(s);
    return RunMenu(Form, p);
  }

  // A picture file of W x H: its left half Left, its right half Right; opened through the File menu.
  void OpenTwoColourPicture(const QString& Name, int W, int H, QRgb Left, QRgb Right) {
    QImage image(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) image.setPixel(x, y, x < W / 2 ? Left : Right);
    const QString file = Temp.File(Name);
    ASSERT_TRUE(image.save(file));
    OpenPicture(file);
    ASSERT_TRUE(Project_IsOpen());
  }

  // Layer > Image Layer > New Blank Layer.., filled with Colour, W x H.
  void AddFilledLayer(int W, int H, TColor Colour) { ::AddFilledLayer(Form, W, H, Colour); }

  // The text tool clicked on the canvas; the add-text window answered with Text.
  void AddTextLayer(const QString& Text) { ::AddTextLayer(Form, Text); }

  // The current image layer's size as the model has it (the background for 0).
  static QSize CurrentLayerSize() {
    const int32_t i = G_CurrentProject->CurrentImgLayerIndex;
    if (i <= 0) return QSize(G_Output->Background->Width(), G_Output->Background->Height());
    TBitmap picture;
    Layers_LoadBitmap(false, i, picture);
    return QSize(picture.Width(), picture.Height());
  }

  QImage ShownPreview() { return Palette().Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

  // The palette's W, H and preview show the current image layer as the model has it now.
  void ExpectPaletteShowsCurrentLayer(const QString& Step) {
    SCOPED_TRACE(Step.toStdString());
    QApplication::processEvents();
    TFormLayers& p = Palette();
    const QSize size = CurrentLayerSize();
    EXPECT_EQ(p.IntEdit_ImgLayer_Width->value(), size.width());
    EXPECT_EQ(p.IntEdit_ImgLayer_Height->value(), size.height());
    const QImage shown = ShownPreview();
    ASSERT_FALSE(shown.isNull());
    TBitmap expected;
    Layers_DrawThumbnail(G_CurrentProject->CurrentImgLayerIndex, expected, shown.width(), clWhite, 0, shown.height());
    EXPECT_EQ(shown, expected.WrapQImage().convertToFormat(QImage::Format_RGB32));
  }

  void ClickTab(int Index) {
    QTabBar* bar = Form->TabPageControl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Index).center());
    QApplication::processEvents();
  }

  static void TypeInto(QSpinBox* Spin, int Value) {
    auto* edit = Spin->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(Value));
  }

  static void ApplyAndOk(TAdjustmentDialog* Dialog) {
    ASSERT_TRUE(Dialog && Dialog->isVisible());
    ClickButton(Dialog->btnApply);
    ClickButton(Dialog->BitBtn2);
    BackgroundSave_WaitAll();
  }

  // A batch resize to Percent of every open project, started from the batch tool bar.
  void BatchResize(int Percent) {
    if (!Form->ToolBar_MenuBatch->isVisible()) Run({"View", "Batch Toolbar"});
    ScopedModalFormAnswerer answer([=](QDialog& d) {
      if (auto* r = qobject_cast<TFormBatch_Resize*>(&d)) {
        r->FSpinEdit3->selectAll();
        QTest::keyClicks(r->FSpinEdit3, QString::number(Percent));
        QTest::mouseClick(r->BitBtn1, Qt::LeftButton);
      }
      return d.result();
    });
    TCheckedComboBox* combo = Form->BatchScriptCombo;
    combo->UncheckAll();
    combo->SetChecked(int(combo->Items().indexOf(QStringLiteral("Resize"))), true);
    QApplication::processEvents();
    QWidget* start = Form->ToolBar_MenuBatch->widgetForAction(Form->Command(QStringLiteral("Start1")));
    ASSERT_TRUE(start && start->isVisible()) << "the batch bar has no room for its Start button";
    ASSERT_TRUE(ClickToolButton(Form->ToolBar_MenuBatch, QStringLiteral("Start")));
    for (int i = 0; i < 6000 && Form->BatchWorker && !Form->BatchWorker->Finished(); ++i) QTest::qWait(5);
    QTest::qWait(20);
  }
};

// Each command that changes the picture leaves the palette showing the changed layer, its size
// and its preview, with no row clicked.
TEST_F(WindowFollowsModelTest, ThePaletteShowsTheCurrentLayerAfterEveryPictureChangingCommand) {
  OpenTwoColourPicture(QStringLiteral("a.png"), 60, 40, qRgb(255, 0, 0), qRgb(0, 0, 255));
  ExpectPaletteShowsCurrentLayer(QStringLiteral("open"));
  const struct {
    const char* Step;
    std::function<void()> Do;
  } steps[] = {
      {"rescale", [&] {
         Run({"Edit", "Rescale Project.."});
         TFormResizeRescale* d = Form->FormResizeRescale;
         ASSERT_TRUE(d && d->isVisible());
         TypeInto(d->UpDown1, 30);
         ClickButton(d->BitBtn1);
       }},
      {"canvas size", [&] {
         Run({"Edit", "Change Canvas Size.."});
         TFormResizeRescale* d = Form->FormResizeRescale;
         ASSERT_TRUE(d && d->isVisible());
         d->CheckBox1->setChecked(false);
         TypeInto(d->UpDown1, 36);
         TypeInto(d->UpDown2, 24);
         ClickButton(d->BitBtn1);
       }},
      {"rotate left", [&] { Run({"Transform", "Rotate 90° Left"}); }},
      {"rotate right", [&] { ClickToolButton(Form->ToolBar_MenuEdit, QStringLiteral("Rotate 90° Right")); }},
      {"rotate 180", [&] { Run({"Transform", "Rotate 180°"}); }},
      {"crop", [&] {
         Run({"Edit", "WORK AREA", "Aspect Ratio", "1:1 Aspect Ratio (square)"});
         Run({"Edit", "Crop to Work Area"});
       }},
      {"filter", [&] {
         Run({"Detail/Noise/Lens", "Gaussian Blur.."});
         ApplyAndOk(Form->FormFilters);
       }},
      {"correction", [&] { Run({"Process", "Negative"}); }},
      {"transformation", [&] {
         Run({"Transform", "Flip Horizontal.."});
         ApplyAndOk(Form->FormTransformations);
       }},
      {"undo", [&] { PressShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), Form); }},
      {"redo", [&] { PressShortcut(QKeySequence(QStringLiteral("Ctrl+Y")), Form); }},
  };
  for (const auto& s : steps) {
    s.Do();
    ExpectPaletteShowsCurrentLayer(QLatin1String(s.Step));
    if (HasFatalFailure()) return;
  }
  // A layer smaller than the picture, current: the commands on it show it too.
  AddFilledLayer(12, 6, RGB(0, 200, 0));
  ExpectPaletteShowsCurrentLayer(QStringLiteral("new layer"));
  Run({"Transform", "Flip Horizontal.."});
  ApplyAndOk(Form->FormTransformations);
  ExpectPaletteShowsCurrentLayer(QStringLiteral("layer transformation"));
  Run({"Transform", "Rotate 90° Left"});
  ExpectPaletteShowsCurrentLayer(QStringLiteral("layer rotation"));
  PressShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), Form);
  ExpectPaletteShowsCurrentLayer(QStringLiteral("layer undo"));
  // Another project and back: the tab switch shows the layer again.
  OpenTwoColourPicture(QStringLiteral("b.png"), 30, 50, qRgb(0, 255, 0), qRgb(0, 0, 0));
  ExpectPaletteShowsCurrentLayer(QStringLiteral("second project"));
  ClickTab(0);
  ExpectPaletteShowsCurrentLayer(QStringLiteral("tab switch"));
}

// A picture or layer wider than the size edits' typing limit shows its own size, and a step of the
// edit is one pixel from it, not from the limit.
TEST_F(WindowFollowsModelTest, ThePaletteShowsSizesBeyondTheTypingLimit) {
  OpenTwoColourPicture(QStringLiteral("wide.png"), 12000, 4, qRgb(255, 0, 0), qRgb(0, 0, 255));
  ExpectPaletteShowsCurrentLayer(QStringLiteral("background"));
  Run({"Layer", "Image Layer", "New Copy From", "Background"});
  ASSERT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  ExpectPaletteShowsCurrentLayer(QStringLiteral("copy of the background"));
  QSpinBox* width = Palette().IntEdit_ImgLayer_Width;
  width->stepDown();
  QApplication::processEvents();
  EXPECT_EQ(CurrentLayerSize().width(), 11999);
}

// A batch run's resize shows in the palette of the project it ran on.
TEST_F(WindowFollowsModelTest, ThePaletteShowsTheSizeABatchResizeGave) {
  OpenTwoColourPicture(QStringLiteral("a.png"), 60, 40, qRgb(255, 0, 0), qRgb(0, 0, 255));
  BatchResize(50);
  if (IsSkipped()) return;
  EXPECT_EQ(G_Output->Background->Width(), 30);
  ExpectPaletteShowsCurrentLayer(QStringLiteral("batch resize"));
}

// A layer smaller than the picture shows at its aspect over the checkerboard, once, and its
// transparent parts as the board: never a white block beside a black one.
TEST_F(WindowFollowsModelTest, ThePreviewDrawsTheLayerAtItsAspectOverTheCheckerboard) {
  OpenTwoColourPicture(QStringLiteral("a.png"), 60, 40, qRgb(255, 0, 0), qRgb(0, 0, 255));
  AddFilledLayer(12, 6, RGB(0, 200, 0));
  const auto expectLayerOnBoard = [this](const char* Step) {
    SCOPED_TRACE(Step);
    QApplication::processEvents();
    const QImage shown = ShownPreview();
    ASSERT_FALSE(shown.isNull());
    const QRect layer = BoxOfColour(shown, qRgb(0, 200, 0));
    ASSERT_FALSE(layer.isEmpty());
    // Twice as wide as high, one block, on the checkerboard's two greys.
    EXPECT_NEAR(double(layer.width()) / layer.height(), 2.0, 0.1);
    int board = 0, other = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        if (layer.contains(x, y)) continue;
        const QRgb c = shown.pixel(x, y) & 0xFFFFFF;
        (c == 0xFFFFFF || c == 0x808080 ? board : other)++;
      }
    EXPECT_GT(board, 0);
    EXPECT_EQ(other, 0);
  };
  expectLayerOnBoard("new layer");
  Run({"Transform", "Flip Horizontal.."});
  ApplyAndOk(Form->FormTransformations);
  expectLayerOnBoard("transformation");
  // A blank layer is all board.
  ScopedModalFormAnswerer answer([](QDialog& d) {
    auto& f = static_cast<TFormNewLayer&>(d);
    f.cb_Filled->setChecked(false);
    f.BitBtn1->click();
    return int32_t(mrOk);
  });
  Run({"Layer", "Image Layer", "New Blank Layer.."});
  QApplication::processEvents();
  const QImage blank = ShownPreview();
  for (int y = 0; y < blank.height(); ++y)
    for (int x = 0; x < blank.width(); ++x) {
      const QRgb c = blank.pixel(x, y) & 0xFFFFFF;
      ASSERT_TRUE(c == 0xFFFFFF || c == 0x808080) << x << "," << y;
    }
}

// Back on a project's tab, every visible layer is drawn and the palette has the layer's size.
TEST_F(WindowFollowsModelTest, SwitchingBackToAProjectDrawsEveryLayer) {
  OpenTwoColourPicture(QStringLiteral("a.png"), 60, 40, qRgb(255, 0, 0), qRgb(0, 0, 255));
  AddFilledLayer(12, 6, RGB(0, 200, 0));
  const TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(1);
  const int x = layer.X + 3, y = layer.Y + 2;
  Run({"Edit", "Copy"});
  Run({"File", "New", "From Current Object"});
  Run({"File", "New", "From Current Object"});
  ASSERT_EQ(G_ProjectsShell->Count(), 3);
  ClickTab(0);
  ASSERT_EQ(G_ProjectsShell->ActiveIndex, 0);
  ASSERT_TRUE(G_Output->Composition && !G_Output->Composition->Empty());
  EXPECT_EQ(PixelOf(*G_Output->Composition, x, y), RGB(0, 200, 0));
  EXPECT_EQ(Palette().IntEdit_ImgLayer_Width->value(), 12);
  EXPECT_EQ(Palette().IntEdit_ImgLayer_Height->value(), 6);
}

// Commands and the buttons bound to them follow the state as it changes, not when a menu opens.
TEST_F(WindowFollowsModelTest, CommandsFollowTheStateWithoutAMenuOpening) {
  QAction* paste = Form->Command(QStringLiteral("Pasteasnewlayer1"));
  // Nothing to paste at the start.
  EXPECT_FALSE(paste->isEnabled());
  OpenTwoColourPicture(QStringLiteral("a.png"), 60, 40, qRgb(255, 0, 0), qRgb(0, 0, 255));
  EXPECT_FALSE(paste->isEnabled());
  AddTextLayer(QStringLiteral("Hello"));
  ASSERT_EQ(G_Output->TxtLayerCount(), 1);
  EXPECT_TRUE(Palette().button_TextLayer_Delete->isEnabled());
  EXPECT_TRUE(Palette().button_TextLayer_Convert->isEnabled());
  // An object: pasting is possible, after opening another picture and after switching back too.
  Run({"Edit", "Copy"});
  EXPECT_TRUE(paste->isEnabled());
  OpenTwoColourPicture(QStringLiteral("b.png"), 30, 50, qRgb(0, 255, 0), qRgb(0, 0, 0));
  auto* button = Form->findChild<QToolButton*>(QStringLiteral("toolbutton_paste"));
  ASSERT_TRUE(button);
  EXPECT_TRUE(paste->isEnabled());
  EXPECT_TRUE(button->isEnabled());
  ClickTab(0);
  EXPECT_TRUE(button->isEnabled());
  const int32_t layers = G_Output->ImgLayerCount();
  PressShortcut(QKeySequence(QStringLiteral("Ctrl+V")), Form);
  EXPECT_EQ(G_Output->ImgLayerCount(), layers + 1);
}

// The grid, guides and snap switches the project's options turn on show as on in the tool bar and
// the View menu at once.
TEST_F(WindowFollowsModelTest, TheViewSwitchesFollowTheProjectsOptions) {
  OpenTwoColourPicture(QStringLiteral("a.png"), 60, 40, qRgb(255, 0, 0), qRgb(0, 0, 255));
  {
    ScopedModalFormAnswerer options([](QDialog& d) {
      auto& f = static_cast<TFormProgramOptions&>(d);
      for (QCheckBox* box : {f.CheckBox_GridShow_Project, f.CheckBox_GuidesShow_Project, f.CheckBox_GridSnap_Project})
        box->setChecked(true);
      f.Button_Apply->click();
      return d.result();
    });
    ASSERT_TRUE(Run({"Options", "Current Project.."}));
  }
  ASSERT_TRUE(G_CurrentProject->ShowGrid);
  for (const char* name :
       {"ToolButton_ShowGrid", "ShowGrid1", "ToolButton_ShowGuides", "ShowGuides1", "ToolButton_Snap"})
    EXPECT_TRUE(Form->Command(QLatin1String(name))->isChecked()) << name;
}

// The pictures opened are listed under File, also at the next start.
TEST_F(WindowFollowsModelTest, OpenedPicturesAreListedUnderFileAcrossStarts) {
  OpenTwoColourPicture(QStringLiteral("first.png"), 20, 20, qRgb(255, 0, 0), qRgb(0, 0, 255));
  OpenTwoColourPicture(QStringLiteral("second.png"), 20, 20, qRgb(255, 0, 0), qRgb(0, 0, 255));
  EXPECT_TRUE(MenuItemEnabled(Form, {QStringLiteral("File"), QStringLiteral("Last Opened Files"), QStringLiteral("second.png")}));
  // A new start of the program finds them again, the latest first.
  SetModalFormAnswerer({});
  SetDialogAnswerer([](const TDialogRequest&) { return TDialogAnswer{mrNo, {}, {}}; });
  Kavro_Finish(Form);
  Form = Kavro_Start({});
  ASSERT_TRUE(Form);
  QApplication::processEvents();
  QMenu* recent = Form->Command(QStringLiteral("MenuItem_File_LastFiles"))->menu();
  Q_EMIT Form->MenuOf(QStringLiteral("File1"))->aboutToShow();
  QStringList captions;
  for (QAction* a : recent->actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{QStringLiteral("second.png"), QStringLiteral("first.png")}));
  EXPECT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Last Opened Files"), QStringLiteral("first.png")}));
  EXPECT_TRUE(Project_IsOpen());
}

// Gamma & Levels and Curves show the picture's histogram as they open.
TEST_F(WindowFollowsModelTest, CorrectionRowsOpenWithTheirHistograms) {
  OpenTwoColourPicture(QStringLiteral("a.png"), 60, 40, qRgb(255, 0, 0), qRgb(0, 0, 255));
  const auto counted = [](const TRGBCurves* Box) {
    int64_t n = 0;
    for (const auto& channel : Box->Histogram().Counts)
      for (int64_t c : channel) n += c;
    return Box->Histogram().Computed && n > 0;
  };
  Run({"Exposure", "Gamma / Levels.."});
  ASSERT_TRUE(Form->FormCorrections && Form->FormCorrections->isVisible());
  EXPECT_TRUE(counted(Form->FormCorrections->HistogramBox1));
  ClickButton(Form->FormCorrections->BitBtn1);
  Run({"Exposure", "Curves.."});
  ASSERT_TRUE(Form->FormCorrections && Form->FormCorrections->isVisible());
  EXPECT_TRUE(counted(Form->FormCorrections->RGBCurves1));
  ClickButton(Form->FormCorrections->BitBtn1);
}

// Typing into the text grid changes the text layer, and the current-layer label with it.
TEST_F(WindowFollowsModelTest, TheLayerLabelFollowsTextTypedIntoThePalette) {
  OpenTwoColourPicture(QStringLiteral("a.png"), 60, 40, qRgb(255, 0, 0), qRgb(0, 0, 255));
  AddTextLayer(QStringLiteral("Hello"));
  ASSERT_EQ(Form->Label_layer->text(), QStringLiteral("Hello"));
  QTableWidget* grid = Palette().Grid_LayersText;
  // The user works in the palette while typing.
  grid->window()->activateWindow();
  QApplication::setActiveWindow(grid->window());
  grid->setCurrentCell(0, 0);
  grid->editItem(grid->item(0, 0));
  auto* editor = grid->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("World"));
  // The palette writes what was typed after a pause.
  for (int i = 0; i < 500 && G_Output->TxtLayer(1)->Text != QLatin1String("World"); ++i) QTest::qWait(10);
  ASSERT_EQ(G_Output->TxtLayer(1)->Text, QStringLiteral("World"));
  QApplication::processEvents();
  EXPECT_EQ(Form->Label_layer->text(), QStringLiteral("World"));
}

// The desktop picker can pick, and the paste commands are usable as soon as there is something
// to paste.
TEST_F(WindowFollowsModelTest, ThePickerAndThePasteCommandsAreUsableWhenTheyCanAct) {
  OpenTwoColourPicture(QStringLiteral("a.png"), 60, 40, qRgb(255, 0, 0), qRgb(0, 0, 255));
  EXPECT_TRUE(Form->SpeedButton_PickColorFromDesktop->isEnabled());
  QImage picture(8, 4, QImage::Format_RGB32);
  picture.fill(qRgb(10, 20, 30));
  QGuiApplication::clipboard()->setImage(picture);
  QApplication::processEvents();
  int32_t layers = G_Output->ImgLayerCount();
  PressShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")), Form);
  EXPECT_EQ(G_Output->ImgLayerCount(), layers + 1);
  Run({"Edit", "Copy"});
  auto* button = Form->findChild<QToolButton*>(QStringLiteral("toolbutton_paste"));
  ASSERT_TRUE(button);
  EXPECT_TRUE(button->isEnabled());
  layers = G_Output->ImgLayerCount();
  ASSERT_TRUE(ClickButton(button));
  EXPECT_EQ(G_Output->ImgLayerCount(), layers + 1);
}

}  // namespace
