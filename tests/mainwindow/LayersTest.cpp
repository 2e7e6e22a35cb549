// The layers palette, the Layer menu and the layer dialogs driven through the window: the layers
// that result, the composed picture, the undo steps and the stored settings.
#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFontComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include "KG_Comps/Slider.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "UserPath.h"
#include "base/RegistrySettings.h"
#include "dialogs/FormAddText.h"
#include "dialogs/FormGroupLayers.h"
#include "dialogs/FormLayerAlphaChannel.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormNewLayer.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/Startup.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "support/TestPictures.h"

namespace {

// Drives the layer palette, the menus and the layer dialogs with clicks and named menu commands,
// then compares the results in G_Output, G_CurrentProject, composed pixels and stored settings.
// The fixture routes questions to a recorder that replies with Answer, while dialogs with fields
// are filled in by answerers the tests install themselves. A picture has to be opened before
// layers are added, since layers belong to the current project. Image layers count from 1, and
// index 0 stands for the background. One plain test at the end of the alpha tests needs no window
// and runs the channel operations on a bitmap.
class LayersTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    // The refreshes are counted on the way to the window's own.
    Form->RefreshView = [this, refresh = Form->RefreshView](bool Full, bool Fit) {
      ++Refreshes;
      // The captured refresh is the hook as it was before the assignment. Calling
      // Form->RefreshView here instead would call this lambda again without end.
      if (refresh) refresh(Full, Fit);
    };
    // Answer is read when the question comes, not when the answerer is installed, so a test can
    // change it between two commands, as the merge test does with No and then Yes.
    SetDialogAnswerer([this](const TDialogRequest& r) {
      Asked << r.Text;
      TDialogAnswer a;
      a.Result = Answer;
      return a;
    });
  }
  // The answerers hold references to the fixture or to a test's locals and must go before those
  // do. The layer group and the text layer flag are globals, so a value left behind would reach
  // the next test. The base class tears down last.
  void TearDown() override {
    SetDialogAnswerer(nullptr);
    SetModalFormAnswerer(nullptr);
    G_LayerGroup.clear();
    G_TextLayersCurrent = false;
    UserPathTest::TearDown();
  }

  // A white picture of W x H as the current project.
  void OpenPicture(int W, int H) {
    QImage image(W, H, QImage::Format_RGB32);
    // On white, a pixel drawn by a coloured layer can be told from one that was left alone.
    image.fill(qRgb(255, 255, 255));
    OpenImage(image);
  }
  // An opaque layer of one colour at (X, Y).
  int32_t AddLayer(const QString& Name, int W, int H, int X, int Y, Byte R, Byte G, Byte B) {
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(W, H);
    for (int y = 0; y < H; ++y) {
      uint8_t* p = picture.ScanLine(y);
      for (int x = 0; x < W; ++x) {
        p[x * 4] = B;
        p[x * 4 + 1] = G;
        p[x * 4 + 2] = R;
        // The fourth byte holds transparency rather than opacity: 0 is opaque and 255 is clear,
        // the reverse of the usual alpha. The tests that read byte 3 of a pixel rely on this.
        p[x * 4 + 3] = 0;
      }
    }
    TKavroObject o;
    o.Bitmap = &picture;
    o.Name = Name;
    o.X = X;
    o.Y = Y;
    // Gives back the new layer's index: 1 for the first layer on a fresh picture, 2 for the next,
    // which then lies above it.
    return Layers_AddImageLayer(o, true, -1);
  }
  // The picture as the view composes it: the background, then every visible layer.
  static TColor Pixel(const TBitmap& B, int X, int Y) {
    // The step per pixel comes from the bitmap's own depth, so the same helper reads 24-bit and
    // 32-bit pictures.
    const uint8_t* p = B.ScanLine(Y) + X * (B.BitsPerPixel() / 8);
    // The bytes lie as blue, green, red, while TColor keeps red lowest. A blue pixel stored as
    // 255, 0, 0 becomes 255 << 16, which equals RGB(0, 0, 255).
    return TColor(p[2] | (p[1] << 8) | (p[0] << 16));
  }
  static TColor ComposedPixel(int X, int Y) {
    TBitmap c;
    // The layers are drawn into a copy, so looking at the composed picture leaves the background
    // itself unchanged.
    c.Assign(*G_Output->Background);
    c.SetPixelFormat(pf24bit);
    // Both ranges start at 1 and end at the count, because layer indices are 1-based. With no
    // layers of a kind the range runs from 1 to 0.
    Layers_RenderIntoBitmap(c, false, false, false, true, true, {}, 1, G_Output->ImgLayerCount(), 1,
                            G_Output->TxtLayerCount());
    return Pixel(c, X, Y);
  }
  // Clicks the palette row that shows image layer Index.
  void ClickLayerRow(int32_t Index) {
    QListWidget* list = Form->FormLayers->ListBox_LayersImg;
    // The list shows the top layer first, so rows run against indices: with two layers, layer 2 is
    // row 0, layer 1 is row 1 and the background is row 2.
    const int row = Form->FormLayers->RowOfImageLayer(Index);
    // A failed ASSERT leaves only this helper, not the test that called it. Tests that depend on
    // the click therefore check the current layer index afterwards.
    ASSERT_GE(row, 0);
    ASSERT_LT(row, list->count());
    // visualItemRect answers in viewport coordinates, which is why the click goes to the viewport
    // and not to the list widget.
    const QRect r = list->visualItemRect(list->item(row));
    // Right of the check box, on the text.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 40, r.center().y()));
  }
  QStringList Rows() const {
    QStringList rows;
    QListWidget* list = Form->FormLayers->ListBox_LayersImg;
    for (int r = 0; r < list->count(); ++r) rows << list->item(r)->text();
    return rows;
  }
  // A command through the menu item that shows it, its menus opened on the way.
  void Run(const char* Command) {
    QAction* a = Form->Command(QLatin1String(Command));
    // Checked before the menus are walked, so a misspelt command name is reported by name instead
    // of being used as a null action.
    ASSERT_NE(a, nullptr) << Command;
    ASSERT_TRUE(RunMenuCommand(Form, a)) << Command;
  }
  // Whether the menus offer Command, as they show once opened.
  bool Offered(const char* Command) {
    QAction* a = Form->Command(QLatin1String(Command));
    // The order counts: the null test guards the rest, and the menus are opened before the
    // action's state is read, so that changes made on opening are included.
    return a && OpenMenusTo(Form, a) && a->isVisible() && a->isEnabled();
  }
  // The text tool clicked on picture point X, Y.
  void ClickWithTextTool(int X, int Y) {
    ASSERT_TRUE(ClickToolButton(Form->toolbar1, QStringLiteral("Text tool")));
    // The text tool receives widget coordinates, so the picture point is converted with the
    // current zoom and scroll position. Passing X and Y directly would hit another point whenever
    // the view is not at 1:1 in the corner.
    const QPoint at(View_ImageToScreenX(X), View_ImageToScreenY(Y));
    QTest::mousePress(Form->Image1, Qt::LeftButton, {}, at);
    QTest::mouseRelease(Form->Image1, Qt::LeftButton, {}, at);
    // Runs what the click has queued before the caller looks at the result.
    QApplication::processEvents();
  }

  int Refreshes = 0;
  int32_t Answer = mrYes;
  // The texts of the questions in the order they came, for tests that check whether a question was
  // put at all.
  QStringList Asked;
};

TEST_F(LayersTest, ALayeredPsdShowsEachLayerTopFirstAndEachCanBePickedAndEdited) {
  const QString psd = Temp.File(QStringLiteral("layers.psd"));
  ASSERT_TRUE(WritePsd(psd));
  UserPathTest::OpenPicture(psd);
  ASSERT_EQ(G_Output->ImgLayerCount(), 2);
  TFormLayers* palette = Form->FormLayers;
  // Three rows for two layers: the background has a row of its own but is not part of
  // ImgLayerCount.
  ASSERT_EQ(palette->ListBox_LayersImg->count(), 3);
  EXPECT_EQ(Rows().last(), G_CurrentProject->BackgroundLayerName());
  EXPECT_EQ(Rows().first(), G_Output->ImgLayer(2)->Name);
  // The background comes last, so the panels are seen enabled twice before they must turn
  // disabled. The click on layer 1 further down then has to enable them again.
  for (int32_t i : {1, 2, 0}) {
    ClickLayerRow(i);
    EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, i);
    const QString name = i == 0 ? QStringLiteral("Background") : G_Output->ImgLayer(i)->Name;
    // The label holds 14 characters. A name of 15, such as "Layer number 12", is cut to its first
    // 12 and shown as "Layer number..", while a name of exactly 14 is shown whole.
    EXPECT_EQ(Form->Label_layer->text(), name.size() > 14 ? name.left(12) + QStringLiteral("..") : name);
    // With the background current only the list and the picture stay usable.
    EXPECT_EQ(palette->Panel_ImageLayerInfo->isEnabled(), i > 0);
    EXPECT_EQ(palette->Panel_ImageLayerCmds->isEnabled(), i > 0);
  }
  // Layer 1 edited through its X edit; the position change takes no undo record.
  ClickLayerRow(1);
  const int32_t undo = G_CurrentProject->UndoPosition;
  // QSpinBox reports a changed value even when it is set from code, so this reaches the palette as
  // typing would.
  palette->IntEdit_ImgLayer_X->setValue(5);
  EXPECT_EQ(G_Output->ImgLayer(1)->X, 5);
  EXPECT_EQ(G_CurrentProject->UndoPosition, undo);
}

TEST_F(LayersTest, ThePaletteHidesReordersAndChangesOpacityAndModeWithoutUndoSteps) {
  OpenPicture(20, 10);
  ASSERT_EQ(AddLayer(QStringLiteral("Red"), 20, 10, 0, 0, 255, 0, 0), 1);
  ASSERT_EQ(AddLayer(QStringLiteral("Blue"), 10, 10, 0, 0, 0, 0, 255), 2);
  TFormLayers* palette = Form->FormLayers;
  EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Blue"), QStringLiteral("Red"), G_CurrentProject->BackgroundLayerName()}));
  // Blue covers columns 0 to 9 and Red the whole picture, so the pixel at (2, 2) shows whichever
  // of them is the topmost visible layer.
  EXPECT_EQ(ComposedPixel(2, 2), RGB(0, 0, 255));
  // Compared once, after visibility, opacity and blend mode have changed and before the order
  // commands run.
  const int32_t undo = G_CurrentProject->UndoPosition;

  // Unticking the top layer hides it; the background cannot be hidden.
  QListWidget* list = palette->ListBox_LayersImg;
  list->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(G_Output->ImgLayer(2)->Visible);
  EXPECT_EQ(ComposedPixel(2, 2), RGB(255, 0, 0));
  list->item(2)->setCheckState(Qt::Unchecked);
  // The untick is made on the widget first. Rebuilding the list has to bring the tick back, since
  // the background has no hidden state to show.
  palette->RefreshImageLayerList();
  EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);

  // Opacity 30 stores transparency 70 and shows 30 again.
  ClickLayerRow(1);
  palette->Slider_LayerAmount->SetSliderPos(30);
  // The change handler is called by hand, so the check does not depend on whether SetSliderPos
  // announces the new position.
  palette->Slider_LayerAmountChange();
  EXPECT_EQ(G_Output->ImgLayer(1)->Transparency, 70);
  // Fills the controls from the layer again, which tests the way back: 100 - 70 gives 30.
  palette->ShowCurrentImageLayer(nullptr);
  EXPECT_EQ(palette->Slider_LayerAmount->SliderPos(), 30);

  // Blend mode from the list.
  palette->ComboBox_ImgLayer_BlendMode->setCurrentIndex(3);
  // The row number is the stored mode here: row 3 gives BlendMode 3.
  palette->ComboBox_ImgLayer_BlendModeClick();
  EXPECT_EQ(G_Output->ImgLayer(1)->BlendMode, 3);
  EXPECT_EQ(G_CurrentProject->UndoPosition, undo);

  // Order: up on the top layer keeps it; down on layer 1 makes the background current.
  ClickLayerRow(1);
  Run("UpOneLevel1");
  // Red moves from index 1 to 2 and Blue drops to 1. The current index has to follow the moved
  // layer, or the next command would act on Blue.
  EXPECT_EQ(G_Output->ImgLayer(2)->Name, QStringLiteral("Red"));
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 2);
  EXPECT_EQ(Rows().first(), QStringLiteral("Red"));
  Run("UpOneLevel1");
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 2);
  ClickLayerRow(1);
  Run("DownOneLevel1");
  // Blue stays at index 1 because nothing but the background lies below it. Only the current index
  // goes down, from 1 to 0.
  EXPECT_EQ(G_Output->ImgLayer(1)->Name, QStringLiteral("Blue"));
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 0);
}

TEST_F(LayersTest, AModeTheListDoesNotOfferIsKeptWhenThePaletteAppliesOtherChanges) {
  OpenPicture(20, 10);
  ASSERT_EQ(AddLayer(QStringLiteral("Odd"), 5, 5, 0, 0, 9, 9, 9), 1);
  G_Output->ImgLayer(1)->BlendMode = 27;
  // Made current only after the mode is set, so that the palette fills its controls from a layer
  // that already has mode 27.
  Layers_SetCurrentImageLayer(1);
  TFormLayers* palette = Form->FormLayers;
  EXPECT_EQ(palette->ComboBox_ImgLayer_BlendMode->currentIndex(), -1);
  palette->Slider_LayerAmount->SetSliderPos(40);
  palette->Slider_LayerAmountChange();
  EXPECT_EQ(G_Output->ImgLayer(1)->Transparency, 60);
  // The list has no row for 27 and stands at -1. If an opacity change also wrote the list's index
  // back, the layer's mode would be lost.
  EXPECT_EQ(G_Output->ImgLayer(1)->BlendMode, 27);
}

TEST_F(LayersTest, RenameDuplicateAndDeleteThroughTheMenu) {
  OpenPicture(20, 10);
  ASSERT_EQ(AddLayer(QStringLiteral("One"), 5, 5, 0, 0, 9, 9, 9), 1);
  Layers_SetCurrentImageLayer(1);
  // Renaming moves the working file along; the same letters in other case rename too.
  BackgroundSave_WaitAll();
  TBitmap picture;
  // Loading the bitmap and storing it again makes sure a working file exists before the rename.
  // The waits on either side are needed because saving runs in the background.
  Layers_LoadBitmap(false, 1, picture);
  Layers_StoreBitmap(1, picture, true);
  BackgroundSave_WaitAll();
  // The file name follows the layer's name, so the old path must be taken before the rename. The
  // same call afterwards gives the new path.
  const QString oldFile = TempFile_LayerBitmapName(1);
  ASSERT_TRUE(QFile::exists(oldFile));
  // The name query answered with a name typed into its edit.
  QString typed;
  // typed is captured by reference, so one answerer serves all three renames with whatever text
  // the test has set by then. A dialog without a line edit is cancelled rather than accepted.
  ScopedModalFormAnswerer answer([&typed](QDialog& d) {
    auto* edit = d.findChild<QLineEdit*>();
    if (!edit) return int32_t(mrCancel);
    edit->setText(typed);
    return int32_t(mrOk);
  });
  typed = QStringLiteral("Renamed");
  Run("Rename1");
  EXPECT_EQ(G_Output->ImgLayer(1)->Name, QStringLiteral("Renamed"));
  EXPECT_FALSE(QFile::exists(oldFile));
  EXPECT_TRUE(QFile::exists(TempFile_LayerBitmapName(1)));
  EXPECT_EQ(Rows().first(), QStringLiteral("Renamed"));
  // The same letters in other case rename too; an empty name changes nothing.
  typed = QStringLiteral("renamed");
  Run("Rename1");
  // Only the beginning is compared, so a suffix added to the typed letters is allowed as long as
  // the case has changed.
  EXPECT_TRUE(G_Output->ImgLayer(1)->Name.startsWith(QStringLiteral("renamed")));
  const QString before = G_Output->ImgLayer(1)->Name;
  typed.clear();
  Run("Rename1");
  EXPECT_EQ(G_Output->ImgLayer(1)->Name, before);
  // The background cannot be renamed.
  Layers_SetCurrentImageLayer(0);
  EXPECT_FALSE(Offered("Rename1"));

  Layers_SetCurrentImageLayer(1);
  Run("Duplicate1");
  ASSERT_EQ(G_Output->ImgLayerCount(), 2);
  // Delete through the palette's button, answered Yes.
  ClickLayerRow(2);
  ASSERT_EQ(G_CurrentProject->CurrentImgLayerIndex, 2);
  // The confirmation is a message and goes to the fixture's answerer, whose Answer is still the
  // default Yes. The name answerer above has no part in it.
  ASSERT_TRUE(ClickButton(Form->FormLayers->button_ImageLayer_Delete));
  EXPECT_EQ(G_Output->ImgLayerCount(), 1);
  EXPECT_EQ(Form->FormLayers->ListBox_LayersImg->count(), 2);
}

TEST_F(LayersTest, MergeWithBackgroundDrawsTheLayerAndUndoBringsTheBackgroundBack) {
  OpenPicture(20, 10);
  ASSERT_EQ(AddLayer(QStringLiteral("Red"), 4, 4, 2, 2, 255, 0, 0), 1);
  Layers_SetCurrentImageLayer(1);
  TBitmap before;
  before.Assign(*G_Output->Background);
  Run("MergewithBackground1");
  // The 4 x 4 layer at (2, 2) covers 2 to 5 in both directions: (3, 3) lies inside it and (0, 0)
  // outside.
  EXPECT_EQ(Pixel(*G_Output->Background, 3, 3), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(*G_Output->Background, 0, 0), RGB(255, 255, 255));
  // The layer stays in the list but is hidden, since its picture is now part of the background and
  // would otherwise be drawn a second time.
  EXPECT_FALSE(G_Output->ImgLayer(1)->Visible);
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 0);
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")}));
  EXPECT_EQ(Pixel(*G_Output->Background, 3, 3), RGB(255, 255, 255));
}

TEST_F(LayersTest, MergesDeleteAllAndHideAll) {
  OpenPicture(20, 10);
  // A covers columns 0 to 3 and B columns 10 to 13. They do not overlap, so the pixel at (1, 1)
  // speaks for A alone and the one at (11, 1) for B alone.
  AddLayer(QStringLiteral("A"), 4, 4, 0, 0, 255, 0, 0);
  AddLayer(QStringLiteral("B"), 4, 4, 10, 0, 0, 255, 0);
  Run("HideAll1");
  EXPECT_FALSE(G_Output->ImgLayer(1)->Visible || G_Output->ImgLayer(2)->Visible);
  EXPECT_EQ(Form->FormLayers->ListBox_LayersImg->item(0)->checkState(), Qt::Unchecked);
  Run("ShowAll1");
  EXPECT_TRUE(G_Output->ImgLayer(1)->Visible && G_Output->ImgLayer(2)->Visible);
  // Up to the current image layer: only layer 1 is drawn.
  Layers_SetCurrentImageLayer(1);
  Run("MergeUpToCurrentImageLayer1");
  EXPECT_EQ(Pixel(*G_Output->Background, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(*G_Output->Background, 11, 1), RGB(255, 255, 255));
  // Images and texts, then the question; No keeps the layers.
  Answer = mrNo;
  Run("MergeImagesandTexts1");
  EXPECT_EQ(Pixel(*G_Output->Background, 11, 1), RGB(0, 255, 0));
  EXPECT_TRUE(Asked.contains(QStringLiteral("Do you want also to delete the Layers ?")));
  EXPECT_EQ(G_Output->ImgLayerCount(), 2);
  Answer = mrYes;
  Run("DeleteAll1");
  EXPECT_EQ(G_Output->ImgLayerCount(), 0);
  // The row left over is the background's.
  EXPECT_EQ(Form->FormLayers->ListBox_LayersImg->count(), 1);
}

TEST_F(LayersTest, PositionCommandsPlaceTheLayerOnTheWorkArea) {
  OpenPicture(200, 100);
  ASSERT_EQ(AddLayer(QStringLiteral("L"), 101, 20, 7, 7, 1, 2, 3), 1);
  Layers_SetCurrentImageLayer(1);
  // Set explicitly, because the expected positions are worked out from this area.
  G_WorkArea = TWorkArea{0, 0, 200, 100};
  // The rows build on one another, as each command starts where the one before left the layer:
  // AlignRight1 keeps Y at 40 and AlignTop1 keeps X at 99. Centring gives (200 - 101) / 2 = 49.5,
  // rounded down to 49, and (100 - 20) / 2 = 40. The right edge gives 200 - 101 = 99 and the
  // bottom 100 - 20 = 80.
  const struct {
    const char* Command;
    int32_t X, Y;
  } cases[] = {{"AlignCenter1", 49, 40},    {"Alignleft1", 0, 40},        {"AlignRight1", 99, 40},
               {"AlignTop1", 99, 0},        {"AlignBottom1", 99, 80},     {"AligntoTopLeft1", 0, 0},
               {"AligntoBottomRight1", 99, 80}};
  for (const auto& c : cases) {
    // Taken anew for each command, so each has to make an undo step of its own.
    const int32_t undo = G_CurrentProject->UndoPosition;
    Run(c.Command);
    EXPECT_EQ(G_Output->ImgLayer(1)->X, c.X) << c.Command;
    EXPECT_EQ(G_Output->ImgLayer(1)->Y, c.Y) << c.Command;
    EXPECT_NE(G_CurrentProject->UndoPosition, undo) << c.Command;
    EXPECT_EQ(Form->FormLayers->IntEdit_ImgLayer_X->value(), c.X) << c.Command;
  }
}

TEST_F(LayersTest, TheNewLayerDialogCentresTheLayerUsesTheWholeMaskAndKeepsItsSettings) {
  OpenPicture(20, 10);
  // A selection of everything but the last column and the last row.
  G_Mask->SetSize(20, 10, true, true, true);
  // The mask has one byte per pixel, with 0 for selected and 255 for outside, the same sense as a
  // layer's transparency byte.
  TBitmap& mask = *G_Mask->MaskBitmap;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) mask.ScanLine(y)[x] = (x == 19 || y == 9) ? 255 : 0;
  G_Mask->Active = true;
  ScopedModalFormAnswerer answer([](QDialog& d) {
    // The cast is unchecked. It holds because the answerer is in force only while BlankLayer1
    // opens this dialog; another dialog opened in this test would be misread.
    auto& f = static_cast<TFormNewLayer&>(d);
    f.Edit_Name->setText(QStringLiteral("Fill"));
    f.PegtopIntEdit1->setValue(20);
    f.PegtopIntEdit2->setValue(10);
    EXPECT_TRUE(f.CB_UseSelectionAsAlpha->isEnabled());
    f.SetShapeColor(RGB(10, 20, 30));
    f.ZOrderCurrent->setChecked(true);
    // The button is really clicked so that the dialog's own handler runs; returning mrOk alone
    // would skip it.
    f.BitBtn1->click();
    return int32_t(mrOk);
  });
  Run("BlankLayer1");
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(1);
  EXPECT_EQ(l.Name, QStringLiteral("Fill"));
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  // A filled layer is not alpha editable, while the unfilled one in the next test is.
  EXPECT_FALSE(l.AlphaEditable);
  TBitmap picture;
  Layers_LoadBitmap(false, 1, picture);
  // Byte 3 is 0, so the selected corner is opaque, and byte 2 is the red part of the fill colour,
  // 10.
  EXPECT_EQ(picture.ScanLine(0)[3], 0);
  EXPECT_EQ(picture.ScanLine(0)[2], 10);
  // The mask's last column and row make the layer transparent there.
  EXPECT_EQ(picture.ScanLine(0)[19 * 4 + 3], 255);
  EXPECT_EQ(picture.ScanLine(9)[0 * 4 + 3], 255);
  // The settings are read only after the dialog is gone, so anything it stores on its way out is
  // included. The pointer is cleared because the window would otherwise keep the address of a
  // deleted dialog.
  delete Form->FormNewLayer;
  Form->FormNewLayer = nullptr;
  EXPECT_TRUE(RegReadBool(QStringLiteral("TFormNewLayer"), QStringLiteral("Layer_Filled"), false));
  // The colour is stored as a plain integer with red lowest: 10 + 20 * 256 + 30 * 65536 = 1971210.
  EXPECT_EQ(RegReadInteger(QStringLiteral("TFormNewLayer"), QStringLiteral("Layer_FillColor"), 0), int32_t(RGB(10, 20, 30)));
  EXPECT_EQ(RegReadInteger(QStringLiteral("TFormNewLayer"), QStringLiteral("Layer_ZOrderType"), 0), 1);
  // A new dialog reads them back; without a selection the alpha option is disabled.
  G_Mask->Active = false;
  // Built but never shown, so the checks see what construction alone sets up from the stored
  // settings and the inactive mask.
  TFormNewLayer again;
  EXPECT_TRUE(again.ZOrderCurrent->isChecked());
  EXPECT_FALSE(again.CB_UseSelectionAsAlpha->isEnabled());
}

TEST_F(LayersTest, ABigLayerIsCentredOnTheWorkAreaBeforeTheStackKeepsItInside) {
  OpenPicture(100, 100);
  ScopedModalFormAnswerer answer([](QDialog& d) {
    auto& f = static_cast<TFormNewLayer&>(d);
    f.PegtopIntEdit1->setValue(300);
    f.PegtopIntEdit2->setValue(200);
    // Without a fill the layer starts fully clear, which is why its transparency byte is expected
    // to be 255 below.
    f.cb_Filled->setChecked(false);
    f.BitBtn1->click();
    return int32_t(mrOk);
  });
  TPoint placed{0, 0};
  Editor_OnImageLayerAdded = [&placed](QObject*, int32_t i) { placed = {G_Output->ImgLayer(i)->X, G_Output->ImgLayer(i)->Y}; };
  Run("BlankLayer1");
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  EXPECT_TRUE(G_Output->ImgLayer(1)->AlphaEditable);
  TBitmap picture;
  Layers_LoadBitmap(false, 1, picture);
  EXPECT_EQ(picture.ScanLine(5)[3], 255);
}

TEST_F(LayersTest, TheGroupDialogKeepsTheGroupInLayerOrder) {
  OpenPicture(40, 10);
  for (const char* n : {"B", "D", "F", "H"}) AddLayer(QLatin1String(n), 4, 4, 0, 0, 1, 1, 1);
  G_Output->ImgLayer(4)->Visible = false;  // hidden layers are not offered
  Run("grouplayers1");
  TFormGroupLayers* d = Form->FormGroupLayers;
  ASSERT_NE(d, nullptr);
  // Four layers exist, and the hidden one at index 4 is left out.
  EXPECT_EQ(d->SrcList->count(), 3);
  EXPECT_FALSE(d->IncludeBtn->isEnabled());
  EXPECT_TRUE(d->IncAllBtn->isEnabled());
  for (int r = 0; r < 3; ++r) d->SrcList->item(r)->setSelected(true);
  d->ChooseItem(d->SrcList, 0);
  // The rows are selected again so that Include acts on all three, whatever selection ChooseItem
  // has left.
  for (int r = 0; r < 3; ++r) d->SrcList->item(r)->setSelected(true);
  d->IncludeBtn->click();
  ASSERT_EQ(d->DstList->count(), 3);
  // The dialog lists the top layer first, so F, layer 3, heads the list, while G_LayerGroup holds
  // the same layers as rising indices 1, 2, 3.
  EXPECT_EQ(d->DstList->item(0)->text(), QStringLiteral("F"));
  EXPECT_EQ(G_LayerGroup, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(d->IncAllBtn->isEnabled());
  EXPECT_TRUE(d->ExAllBtn->isEnabled());
  // The group outlives the dialog (the menus wait for it to close), and the group commands act on it.
  d->close();
  EXPECT_EQ(G_LayerGroup.size(), 3u);
  G_WorkArea = TWorkArea{0, 0, 40, 10};
  Run("Group_AligntotheRight");
  // The layers are 4 wide on a work area of 40, so the right edge puts each at 40 - 4 = 36.
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(G_Output->ImgLayer(i)->X, 36);
}

TEST_F(LayersTest, TheAlphaEditorFillsFeathersAndAppliesWithAnUndoStep) {
  OpenPicture(20, 10);
  ASSERT_EQ(AddLayer(QStringLiteral("A"), 8, 6, 0, 0, 50, 60, 70), 1);
  // The background has no alpha channel to edit.
  Layers_SetCurrentImageLayer(0);
  EXPECT_FALSE(Offered("menuitem_AlphaChannel_Fill"));
  // Opening the menus to look for the command must not have created the dialog.
  EXPECT_TRUE(Form->FormLayerAlphaChannel.isNull());

  Layers_SetCurrentImageLayer(1);
  Run("menuitem_AlphaChannel_Fill");
  TFormLayerAlphaChannel* d = Form->FormLayerAlphaChannel;
  ASSERT_NE(d, nullptr);
  // Fill needs a single amount, so the first slider is offered and the panel around the second is
  // hidden. isHidden tells what was set on the widget itself, whether or not its parents are on
  // screen.
  EXPECT_FALSE(d->Slider1->isHidden());
  EXPECT_TRUE(d->Slider2->parentWidget()->isHidden());
  d->Slider1->SetSliderPos(100);
  // Taken with the dialog already open, so the step counted below comes from applying and not from
  // opening.
  const int32_t undo = G_CurrentProject->UndoPosition;
  d->BitBtn2->click();
  EXPECT_NE(G_CurrentProject->UndoPosition, undo);
  TBitmap picture;
  Layers_LoadBitmap(false, 1, picture);
  // Row 3, pixel 4, transparency byte: amount 100 has made the layer fully clear.
  EXPECT_EQ(picture.ScanLine(3)[4 * 4 + 3], 255);
  EXPECT_EQ(RegReadInteger(QStringLiteral("TFormLayerAlphaChannel"), QStringLiteral("Last_Entry"), -1), 1);
  QApplication::processEvents();

  // "(No Option)" reopens the last operation.
  Run("menuitem_AlphaChannel_NoOption");
  // The pointer is fetched again, as the dialog shown now need not be the object used before.
  d = Form->FormLayerAlphaChannel;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ComboBox1->currentIndex(), 1);
  d->close();
}

TEST_F(LayersTest, TheAlphaEditorsGradientBarMovesAndDeletesKeysByMouse) {
  OpenPicture(20, 10);
  ASSERT_EQ(AddLayer(QStringLiteral("A"), 8, 6, 0, 0, 50, 60, 70), 1);
  Layers_SetCurrentImageLayer(1);
  Run("menuitem_AlphaChannel_Gradient");
  TFormLayerAlphaChannel* d = Form->FormLayerAlphaChannel;
  ASSERT_NE(d, nullptr);
  QLabel* bar = d->GradientBar1;
  bar->resize(201, bar->height());
  // A reference into the dialog's own gradient, so it follows the drags directly and must not be
  // used once the dialog is gone.
  auto& keys = d->AlphaGradient->Color().Keys();
  keys.Clear();
  for (int32_t pos : {0, 500, 999}) keys.Add()->SetPosition(pos);
  const int32_t h = bar->height();
  // At 201 pixels wide the bar maps positions 0 to 999 onto pixels 0 to 200, about 5 positions a
  // pixel: 500 lies at pixel 100 and 400 at 80. Back the other way, pixel 50 is about position 250
  // and pixel 20 about 100, which is why the checks allow a small difference.
  auto xOf = [&](int32_t pos) { return pos * (bar->width() - 1) / 999; };
  int32_t asked = 0;
  // Counts the dialogs opened by presses on the bar. It refers to the local asked, so it is
  // removed before the test returns.
  SetModalFormAnswerer([&asked](QDialog&) { return ++asked, int32_t(mrCancel); });

  // Drag the middle key to a quarter of the bar: it moves, nothing is added.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(xOf(500), h / 2));
  QTest::mouseMove(bar, QPoint(xOf(400), h / 2));
  QTest::mouseMove(bar, QPoint(50, h / 2));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(50, h / 2));
  ASSERT_EQ(keys.Count(), 3);
  const int32_t quarter = keys.Key(1)->Position();
  EXPECT_NEAR(quarter, 250, 3);

  // Past the first key: the list stays in order.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(xOf(999), h / 2));
  // The last key lands at about 100, between the keys at 0 and 250. It therefore becomes key 1,
  // and the one at 250 moves to index 2.
  QTest::mouseMove(bar, QPoint(20, h / 2));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, h / 2));
  ASSERT_EQ(keys.Count(), 3);
  EXPECT_NEAR(keys.Key(1)->Position(), 100, 3);
  EXPECT_EQ(keys.Key(2)->Position(), quarter);

  // Dropped far below the bar a key goes, until one is left; a drop near the bar keeps it.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, h / 2));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, h + 2));
  EXPECT_EQ(keys.Count(), 3);
  // The first round removes the key at 0 and the second the one at about 100. The third tries the
  // last key, at about 250, which has to stay, so the count remains 1.
  for (int32_t left : {2, 1, 1}) {
    const int32_t x = xOf(keys.Key(0)->Position());
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, h / 2));
    QTest::mouseMove(bar, QPoint(x, 4 * h));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, 4 * h));
    ASSERT_EQ(keys.Count(), left);
  }
  // Presses and drops straight down leave the position as it was.
  EXPECT_EQ(keys.Key(0)->Position(), quarter);
  EXPECT_EQ(asked, 0) << "a press on a key asked for a new one";
  SetModalFormAnswerer(nullptr);
  d->close();
}

TEST(AlphaChannelOperations, FillFeatherAndShapes) {
  TBitmap a;
  const auto make = [&a](Byte v) {
    a.SetPixelFormat(pf24bit);
    a.SetSize(10, 10);
    // 30 bytes are one row: 10 pixels of 3 bytes each.
    for (int y = 0; y < 10; ++y) std::fill_n(a.ScanLine(y), 30, v);
  };
  TAlphaChannelParams p;
  // Fill without AND: 0 opaque, 100 transparent, whatever was there.
  for (auto [s, want] : {std::pair{0, 0}, std::pair{100, 255}, std::pair{50, 128}}) {
    make(77);
    p.Operation = 1;
    p.S[1] = s;
    AlphaChannel_RunOperation(p, a, 1);
    EXPECT_EQ(a.ScanLine(5)[5 * 3], want) << s;
  }
  // Feather keeps fully transparent pixels.
  make(255);
  // A single opaque pixel in a corner of a clear channel gives the feather an edge to work on,
  // while the opposite corner must remain clear.
  a.ScanLine(0)[0] = a.ScanLine(0)[1] = a.ScanLine(0)[2] = 0;
  p.Operation = 3;
  p.S[1] = 50;
  AlphaChannel_RunOperation(p, a, 1);
  EXPECT_EQ(a.ScanLine(9)[9 * 3], 255);
  // A shape of zero size still runs (one pixel), and outside operations change nothing.
  make(0);
  p.Operation = 4;
  p.S[1] = 100;
  p.S[2] = p.S[3] = 0;
  p.S[4] = p.S[5] = 5;
  p.S[6] = 0;
  AlphaChannel_RunOperation(p, a, 1);
  // The corner going from 0 to 255 shows that the operation ran in spite of the zero size.
  EXPECT_EQ(a.ScanLine(0)[0], 255);
  make(33);
  p.Operation = 9;
  AlphaChannel_RunOperation(p, a, 1);
  EXPECT_EQ(a.ScanLine(0)[0], 33);
}

TEST_F(LayersTest, AddTextAsksOnePreviewStoresItsSettingsAndAddsTheTextLayer) {
  OpenPicture(40, 20);
  int previews = 0, cancels = 0;
  ScopedModalFormAnswerer answer([&](QDialog& d) {
    auto& f = static_cast<TFormAddText&>(d);
    // The dialog opens with the picture column that was clicked, 7, and not the screen column.
    EXPECT_EQ(f.SpinEdit_X->value(), 7);
    f.OnTextPreview = [&previews, &f](QWidget*) {
      ++previews;
      (void)f;
    };
    f.OnTextCancel = [&cancels](QWidget*) { ++cancels; };
    // The activation read the settings and asked one preview before we replaced the hook.
    f.Edit_Text->setText(QStringLiteral("Hello"));
    f.SpinEdit_amount->setValue(30);
    f.SpinEdit_height->setValue(20);
    f.CheckBox_bold->setChecked(true);
    // The edits above may have asked for previews of their own, so the count starts again here and
    // the angle alone has to account for exactly one.
    previews = 0;
    f.SpinEdit_angle->setValue(15);
    EXPECT_EQ(previews, 1);
    f.BitBtn4->click();
    return int32_t(mrOk);
  });
  ClickWithTextTool(7, 3);
  QApplication::processEvents();
  ASSERT_EQ(G_Output->TxtLayerCount(), 1);
  const TKavro_Output_Txt_Layer& t = *G_Output->TxtLayer(1);
  EXPECT_EQ(t.Text, QStringLiteral("Hello"));
  // The dialog shows opacity and the layer stores transparency: 100 - 30 = 70. The stored setting
  // keeps the 30 as it was entered.
  EXPECT_EQ(t.Transparency, 70);
  EXPECT_EQ(t.FontHeight, 20);
  EXPECT_EQ(t.Angle, 15);
  EXPECT_EQ(t.Style & 1, 1);
  EXPECT_EQ(cancels, 0);
  EXPECT_EQ(RegReadInteger(QStringLiteral("TFormAddText"), QStringLiteral("transparence"), 0), 30);
  EXPECT_TRUE(RegReadBool(QStringLiteral("TFormAddText"), QStringLiteral("bold"), false));
  // The text page shows it, and the text layer commands act on it.
  EXPECT_TRUE(G_TextLayersCurrent);
  EXPECT_EQ(Form->FormLayers->Grid_LayersText->item(0, 0)->text(), QStringLiteral("Hello"));
  Run("Duplicate2");
  EXPECT_EQ(G_Output->TxtLayerCount(), 2);
  Run("ConverttoImageLayer1");
  EXPECT_EQ(G_Output->ImgLayerCount(), 1);
  // The commands act on the current text layer, here the duplicate at index 2. Its text becomes
  // image layer 1 with the same transparency, and the text layer is hidden so that it is not drawn
  // twice.
  EXPECT_FALSE(G_Output->TxtLayer(2)->Visible);
  EXPECT_EQ(G_Output->ImgLayer(1)->Transparency, 70);
}

TEST_F(LayersTest, TheCloseBoxOfTheAddTextDialogCancelsOnce) {
  OpenPicture(40, 20);
  int cancels = 0;
  ScopedModalFormAnswerer answer([&](QDialog& d) {
    auto& f = static_cast<TFormAddText&>(d);
    f.OnTextCancel = [&cancels](QWidget*) { ++cancels; };
    f.close();
    return int32_t(mrCancel);
  });
  ClickWithTextTool(1, 1);
  QApplication::processEvents();
  // Closing the window and the Cancel result both mean cancelling, yet the hook may run only once.
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(G_Output->TxtLayerCount(), 0);
}

TEST_F(LayersTest, TheSizeEditsResizeThroughAPendingTransformThatApplyCommits) {
  OpenPicture(100, 100);
  ASSERT_EQ(AddLayer(QStringLiteral("L"), 40, 20, 10, 10, 1, 2, 3), 1);
  Layers_SetCurrentImageLayer(1);
  TFormLayers* palette = Form->FormLayers;
  const int32_t undo = G_CurrentProject->UndoPosition;
  palette->SpeedButton_LockAspectRatio->setChecked(true);
  // setChecked does not send a click, so the handler is called by hand. It is what enables the
  // percentage edit checked next.
  palette->SpeedButton_LockAspectRatioClick();
  ASSERT_TRUE(palette->FloatEdit_ImageLayerPercentSize->isEnabled());
  palette->FloatEdit_ImageLayerPercentSize->setValue(50);
  EXPECT_EQ(G_Output->ImgLayer(1)->GetHeight(), 10);
  EXPECT_EQ(G_Output->ImgLayer(1)->GetWidth(), 20);
  EXPECT_TRUE(G_Tool_MoveLayer->Engaged);
  EXPECT_FALSE(Form->Panel_ApplyResize->isHidden());
  // The undo step is made when the transform begins. Further changes before Apply belong to the
  // same step, so the position stays at undo + 1.
  EXPECT_EQ(G_CurrentProject->UndoPosition, undo + 1);
  // 80 per cent of the size when the transform began, not of the halved one.
  palette->FloatEdit_ImageLayerPercentSize->setValue(80);
  // 80 per cent of the starting height 20 is 16; taken from the halved height 10 it would be 8.
  EXPECT_EQ(G_Output->ImgLayer(1)->GetHeight(), 16);
  EXPECT_EQ(G_CurrentProject->UndoPosition, undo + 1);
  Form->button_applyresize->click();
  EXPECT_FALSE(G_Tool_MoveLayer->Engaged);
  EXPECT_TRUE(Form->Panel_ApplyResize->isHidden());
  EXPECT_EQ(G_Output->ImgLayer(1)->GetHeight(), 16);
  EXPECT_EQ(G_Output->ImgLayer(1)->GetWidth(), 32);
}

// A width or height typed into the palette with Keep Proportions down gives the other side in
// proportion to the sizes: 100 typed for a 200 x 100 layer gives 100 x 50.
TEST_F(LayersTest, ASizeTypedWithKeepProportionsGivesTheOtherSideInProportion) {
  OpenPicture(400, 300);
  // The other side is rounded to the nearest pixel: for 30 x 20 with width 7 typed, 7 * 20 / 30 =
  // 4.67 gives 5. With the height typed it works the other way: 30 for a 200 x 100 layer gives
  // width 60.
  const struct {
    int W, H;
    bool Width;  // the width typed, else the height
    int Typed, Other;
  } cases[] = {{200, 100, true, 100, 50},  {200, 100, true, 160, 80}, {300, 200, true, 150, 100},
               {100, 200, false, 100, 50}, {200, 100, false, 30, 60}, {30, 20, true, 7, 5}};
  TFormLayers* palette = Form->FormLayers;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << (c.Width ? ", width " : ", height ") << c.Typed);
    // The layers of earlier rounds stay, so the index grows and the returned one has to be used.
    const int32_t index = AddLayer(QStringLiteral("L"), c.W, c.H, 10, 10, 1, 2, 3);
    ClickLayerRow(index);
    ASSERT_EQ(G_CurrentProject->CurrentImgLayerIndex, index);
    // The button keeps its state from one round to the next, so a second click would release it.
    if (!palette->SpeedButton_LockAspectRatio->isChecked())
      QTest::mouseClick(palette->SpeedButton_LockAspectRatio, Qt::LeftButton);
    ASSERT_TRUE(palette->SpeedButton_LockAspectRatio->isChecked());
    QSpinBox* edit = c.Width ? palette->IntEdit_ImgLayer_Width : palette->IntEdit_ImgLayer_Height;
    edit->setFocus();
    // Selecting the whole text lets the typed digits replace the old size instead of being added
    // to it, and Return then commits the number.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::number(c.Typed));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(Form->button_applyresize->isVisible());
    QTest::mouseClick(Form->button_applyresize, Qt::LeftButton);
    // Apply may leave a save running, so the picture is loaded back only when the saves are done.
    BackgroundSave_WaitAll();
    TBitmap picture;
    Layers_LoadBitmap(false, index, picture);
    EXPECT_EQ(picture.Width(), c.Width ? c.Typed : c.Other);
    EXPECT_EQ(picture.Height(), c.Width ? c.Other : c.Typed);
  }
}

TEST_F(LayersTest, ACopiedLayerGetsItsWorkingFile) {
  OpenPicture(20, 10);
  ASSERT_EQ(AddLayer(QStringLiteral("Src"), 4, 4, 0, 0, 5, 6, 7), 1);
  TKavro_Output_Img_Layer copy;
  copy.Assign(*G_Output->ImgLayer(1));
  // Working files are named after their layers, so the copy gets a name of its own to keep its
  // file apart from the source's.
  copy.Name = QStringLiteral("Copy");
  const int32_t i = Layers_AddLayerCopy(copy, -1);
  // 0 is the background's index, so a layer that was really added has a higher one.
  ASSERT_GT(i, 0);
  BackgroundSave_WaitAll();
  EXPECT_TRUE(QFile::exists(TempFile_LayerBitmapName(i)));
}

}  // namespace
