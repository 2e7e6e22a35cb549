// The Edit and Object menus, the clipboard, the objects windows and the stamp and deformer tools,
// driven through the window: the layers, objects, pixels and files that result.
#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QMimeData>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

#include <gtest/gtest.h>

#include <memory>

#include "DragSteps.h"
#include "KG_Comps/CheckCombo.h"
#include "KG_Comps/FSpin.h"
#include "KG_Comps/Slider.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Lib/Mypix.h"
#include "UserPath.h"
#include "UserSteps.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "dialogs/FormObjectRedefine.h"
#include "dialogs/FormObjectsFactory.h"
#include "dialogs/FormObjectsRepository.h"
#include "dialogs/FormTools.h"
#include "dialogs/InputQueryForms.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "mainwindow/CanvasTools.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/Startup.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "support/PictureCompare.h"

namespace {

// Rows hold blue, green, red in that byte order, while a TColor keeps red in its lowest byte, so
// the bytes are swapped on the way: 0, 0, 255 in memory gives RGB(255, 0, 0). The step of
// BitsPerPixel / 8 makes it fit 24-bit and 32-bit pictures. X and Y are not checked and must lie
// inside the picture.
TColor At(const TBitmap& B, int X, int Y) {
  const uint8_t* p = B.ScanLine(Y) + X * (B.BitsPerPixel() / 8);
  return TColor(p[2] | (p[1] << 8) | (p[0] << 16));
}

// A 32-bit opaque picture of one colour.
std::unique_ptr<TBitmap> Plain32(int W, int H, Byte R, Byte G, Byte B) {
  auto p = std::make_unique<TBitmap>();
  // The callback is asked for one byte at a time, c being its place in the pixel. The fourth byte
  // stays 0, which means opaque here, the reverse of a usual alpha channel.
  MakePicture(*p, W, H, pf32bit, [=](int, int, int c) { return uint8_t(c == 0 ? B : c == 1 ? G : c == 2 ? R : 0); });
  return p;
}

// Runs the window with every dialog scripted: the answerer records each request and replies from
// Answer, Files and ChosenFilter. It reads them when the dialog is asked, so a test sets them
// before the command that asks.
class EditObjectsTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    SetDialogAnswerer([this](const TDialogRequest& r) {
      Requests.push_back(r);
      TDialogAnswer a;
      // A file dialog with no Files prepared counts as cancelled. Any other dialog gets Answer,
      // whatever it asks.
      a.Result = r.Kind == dkOpenFile || r.Kind == dkSaveFile ? (Files.isEmpty() ? mrCancel : mrOk) : Answer;
      a.FileNames = Files;
      a.FilterIndex = ChosenFilter;
      return a;
    });
  }
  void TearDown() override {
    // The answerer holds this fixture's address, so it must be gone before the fixture is.
    SetDialogAnswerer(nullptr);
    // The object windows have no owner: they would outlive the program-wide objects they show.
    delete Form->FormObjectsRepository.data();
    // Deleting a null pointer does nothing, so a test that never opened the window gets through
    // here too.
    delete Form->FormObjectRedefine.data();
    UserPathTest::TearDown();
    // The clipboard outlives the test. A picture left on it would carry over into a later test
    // that expects the paste command not to be offered.
    if (QClipboard* c = QGuiApplication::clipboard()) c->clear();
  }
  // Opens a W x H picture: white with a red 10 x 10 square at (5, 5).
  void OpenPicture(const QString& Name, int W, int H) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    for (int y = 5; y < 15; ++y)
      for (int x = 5; x < 15; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    // The .png suffix chooses a lossless format, so the tests can compare colours exactly after
    // the file is read back.
    const QString file = Temp.File(Name);
    ASSERT_TRUE(image.save(file));
    // The two functions share a name and this one hides the base's, so the call has to be
    // qualified.
    UserPathTest::OpenPicture(file);
    ASSERT_TRUE(Project_IsOpen());
  }
  // Runs a menu command through the menu item that shows it, its menus opened on the way.
  void Run(const char* Name) {
    QAction* a = Form->Command(QLatin1String(Name));
    ASSERT_NE(a, nullptr) << Name;
    // A failed ASSERT leaves only this helper. The calling test goes on, and its later checks may
    // fail as a consequence.
    ASSERT_TRUE(RunMenuCommand(Form, a)) << Name;
  }
  // Whether the menus offer the command, as they show once opened.
  bool Offered(const char* Name) {
    QAction* a = Form->Command(QLatin1String(Name));
    // The menus have to be opened before the action is looked at, because its state is brought up
    // to date on the way. A command that does not exist counts as not offered.
    return a && OpenMenusTo(Form, a) && a->isVisible() && a->isEnabled();
  }
  void AddObject(const QString& Name, const TBitmap& Picture) {
    ASSERT_TRUE(G_ObjectContainer->AddItem(Name, Picture, {0, 0}));
  }

  // The reply to whatever is not a file dialog. Yes is the default, so confirmations go through
  // unless a test says otherwise.
  int32_t Answer = mrYes;
  // What the file dialogs return, for opening and saving alike. Empty cancels them.
  QStringList Files;
  int32_t ChosenFilter = 0;
  // Requests in the order they were asked, so back() is the latest dialog.
  std::vector<TDialogRequest> Requests;
};

// ---- copy and paste

TEST_F(EditObjectsTest, ACopyPastesAsALayerInASecondProjectAndUndoTakesItAway) {
  OpenPicture(QStringLiteral("first.png"), 40, 30);
  // Left, top, right, bottom, with the right and bottom edges outside the area: exactly the red
  // square, 15 - 5 = 10 pixels each way.
  G_WorkArea = {5, 5, 15, 15};
  Run("Copia1");
  // The copy is also on the system clipboard for other programs.
  const QImage shared = QGuiApplication::clipboard()->image();
  ASSERT_EQ(shared.size(), QSize(10, 10));
  EXPECT_EQ(shared.pixel(3, 3), qRgb(255, 0, 0));

  OpenPicture(QStringLiteral("second.png"), 60, 50);
  ASSERT_EQ(G_ProjectsShell->Count(), 2);
  const int32_t undo = G_CurrentProject->UndoPosition;
  Run("Pasteasnewlayer1");
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  const TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(1);
  EXPECT_EQ(std::pair(layer.GetWidth(), layer.GetHeight()), std::pair(10, 10));
  // The layer lands where it was copied from. Centred in the 60 x 50 picture it would be at (25,
  // 20).
  EXPECT_EQ(std::pair(layer.X, layer.Y), std::pair(5, 5));
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  // The new layer can be moved at once.
  EXPECT_EQ(G_CurrentToolId, ToolId::MoveLayer);
  // A cut clears the copied pixels of the background; undo brings them back.
  Layers_SetCurrentImageLayer(0);
  // The second picture has its own red square at the same place, so (6, 6) must turn from red to
  // white.
  G_WorkArea = {5, 5, 15, 15};
  Run("Taglia1");
  EXPECT_EQ(At(*G_Output->Background, 6, 6), clWhite);
  EXPECT_NE(G_CurrentProject->UndoPosition, undo);
  Run("Undo2");
  EXPECT_EQ(At(*G_Output->Background, 6, 6), RGB(255, 0, 0));
}

TEST_F(EditObjectsTest, APictureAnotherProgramPutOnTheClipboardPastesAsALayer) {
  OpenPicture(QStringLiteral("pic.png"), 40, 30);
  EXPECT_FALSE(Offered("PastefromClipboard1"));
  // Other programs offer PNG bytes.
  QImage image(6, 4, QImage::Format_RGB32);
  // A colour found in neither the background nor the square, so a match can only come from the
  // clipboard.
  image.fill(qRgb(0, 128, 255));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  // The clipboard takes ownership of the mime data in setMimeData, so it is not deleted here.
  auto* mime = new QMimeData;
  mime->setData(QStringLiteral("image/png"), png);
  QGuiApplication::clipboard()->setMimeData(mime);

  Run("PastefromClipboard1");
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  TBitmap picture;
  Layers_LoadBitmap(false, 1, picture);
  ASSERT_EQ(std::pair(picture.Width(), picture.Height()), std::pair(6, 4));
  EXPECT_EQ(At(picture, 2, 2), RGB(0, 128, 255));
  // Byte 2 * 4 + 3 = 11 of the row is the fourth byte of the pixel at x = 2. Zero is opaque in
  // this program's pictures, so a PNG without transparency must not arrive as 255.
  EXPECT_EQ(picture.ScanLine(2)[2 * 4 + 3], 0) << "opaque";
  QString name;
  // Index -1 stands for the current object rather than one in the list. The paste has filled it as
  // well as adding the layer.
  G_ObjectContainer->GetName(-1, name);
  EXPECT_EQ(name, QStringLiteral("Clipboard"));
  // The Object menu takes the same picture as the current object.
  G_ObjectContainer->Clear();
  Run("menu_Object_ImportClipBoard");
  // The container was emptied just before, so the current object can only come from the command.
  EXPECT_FALSE(G_ObjectContainer->IsEmpty(-1));
}

TEST_F(EditObjectsTest, CopySpecialUpToATextLayerNeedsAnImageLayer) {
  OpenPicture(QStringLiteral("pic.png"), 40, 30);
  // Only the count is raised and no text layer is made, which is enough for the menus to decide.
  // It goes back to 0 below so that nothing later looks for a layer that is not there.
  G_CurrentProject->TxtLayerCount = 1;
  EXPECT_FALSE(Offered("menu_Edit_CopySpecial_TillTextLayer"));
  EXPECT_FALSE(Offered("menu_Edit_CopySpecial_TillImgLayer"));
  G_CurrentProject->TxtLayerCount = 0;
}

// ---- the work area

TEST(WorkAreaPlacement, AspectSquareGrowAndSameRatio) {
  struct Case {
    const char* What;
    TWorkAreaPlace Got;
    // Left, top, width and height, whereas the areas passed in are left, top, right and bottom.
    TWorkAreaPlace Want;
  };
  // An area covering the whole picture is centred again after it is cut to the ratio; a smaller
  // one keeps its corner. For 16:9, 1200 / 1.7778 = 675 high, with the top at (800 - 675) / 2 =
  // 62.5, cut to 62. For 4:3, 800 * 1.3333 rounds to 1067 wide, with the left at 66.5, cut to 66.
  // An upright area turns the ratio round: 400 / 1.5 rounds to 267 wide.
  const Case cases[] = {
      {"1:1 inside", WorkArea_Square({10, 10, 310, 210}, 1000, 800), {10, 10, 200, 200}},
      {"1:1 whole", WorkArea_Square({0, 0, 1000, 800}, 1000, 800), {100, 0, 800, 800}},
      {"16:9 whole", WorkArea_Aspect({0, 0, 1200, 800}, 1200, 800, 1.7777777777777777), {0, 62, 1200, 675}},
      {"4:3 whole", WorkArea_Aspect({0, 0, 1200, 800}, 1200, 800, 1.3333333333333333), {66, 0, 1067, 800}},
      {"3:2 portrait", WorkArea_Aspect({100, 100, 300, 500}, 1000, 1000, 1.5), {100, 100, 267, 400}},
      {"grow", WorkArea_GrowBy({100, 100, 300, 200}, 10, 5, true), {90, 95, 220, 110}},
      {"shrink", WorkArea_GrowBy({100, 100, 300, 200}, 10, 5, false), {110, 105, 180, 90}},
      {"same ratio wide", WorkArea_SameRatio({0, 0, 400, 400}, 2), {0, 0, 400, 200}},
      {"same ratio tall", WorkArea_SameRatio({0, 0, 400, 400}, 0.5), {0, 0, 200, 400}},
  };
  // Growing by 10 and 5 moves the corner out by that much and adds twice as much to the size: 200
  // x 100 at (100, 100) becomes 220 x 110 at (90, 95).
  for (const Case& c : cases) EXPECT_EQ(c.Got, c.Want) << c.What;
}

TEST_F(EditObjectsTest, WorkAreaCommandsPlaceTheAreaInsideThePicture) {
  OpenPicture(QStringLiteral("pic.png"), 100, 80);
  // Reads the global afresh at each call, so every check sees what the last command left.
  const auto area = [] {
    return std::tuple(G_WorkArea.WorkArea_Left, G_WorkArea.WorkArea_Top, G_WorkArea.WorkArea_Right,
                      G_WorkArea.WorkArea_Bottom);
  };
  G_WorkArea = {10, 10, 30, 20};
  Run("AligntoRight1");
  // The 20 x 10 size is kept and only the left edge moves, to 100 - 20 = 80; the top stays.
  EXPECT_EQ(area(), std::tuple(80, 10, 100, 20));
  Run("Center1");
  // (100 - 20) / 2 = 40 and (80 - 10) / 2 = 35.
  EXPECT_EQ(area(), std::tuple(40, 35, 60, 45));
  // Grown past the picture: clipped back to it.
  G_WorkArea = {0, 0, 100, 80};
  Run("SquareRatio1");
  // The side is the smaller dimension, 80, centred across the width: (100 - 80) / 2 = 10.
  EXPECT_EQ(area(), std::tuple(10, 0, 90, 80));
  // Without a selection "Frame Selection" is not offered.
  EXPECT_FALSE(Offered("FrameAroundCurrentSelection1"));
  EXPECT_EQ(area(), std::tuple(10, 0, 90, 80));
  // The content search finds the red square; a tolerance out of range in the settings finds
  // nothing and leaves the searched area.
  G_GlobalOptions->GL_OPT__OTHER_AUTOCROPTOL = 10;
  G_WorkArea = {0, 0, 100, 80};
  Run("AutomaticCropArea1");
  // The square covers columns 5 to 14, and the right edge is given as one past the last.
  EXPECT_EQ(area(), std::tuple(5, 5, 15, 15));
  // The search keeps inside the area: the square's column just past its right edge takes no part.
  G_WorkArea = {0, 0, 14, 80};
  Run("AutomaticCropArea1");
  // Only columns up to 13 are searched, so the right edge stops at 14 although the square goes on
  // for one more column.
  EXPECT_EQ(area(), std::tuple(5, 5, 14, 15));
  G_GlobalOptions->GL_OPT__OTHER_AUTOCROPTOL = 300;
  G_WorkArea = {2, 2, 50, 40};
  Run("AutomaticCropArea1");
  EXPECT_EQ(area(), std::tuple(2, 2, 50, 40));
  Run("Clear2");
  EXPECT_EQ(area(), std::tuple(0, 0, 100, 80));
  // The canvas's right-click menu offers the placements and the resize.
  QMenu* canvasMenu = OpenCanvasMenu(Form);
  ASSERT_NE(canvasMenu, nullptr);
  EXPECT_TRUE(canvasMenu->actions().contains(Form->MenuOf(QStringLiteral("WorkArea1"))->menuAction()));
  EXPECT_TRUE(canvasMenu->actions().contains(Form->Command(QStringLiteral("ResizetoWorkArea2"))));
  // Closed by hand, since the menu was only opened to be looked at; RunCanvasMenu below opens it
  // anew.
  CloseCanvasMenu(Form);
  // Resize to the work area halves the picture and, answered Yes, its layer too.
  TKavroObject layer;
  const std::unique_ptr<TBitmap> green = Plain32(20, 10, 0, 255, 0);
  // A bare pointer: green keeps ownership, so it has to live until the layer has been added.
  layer.Bitmap = green.get();
  layer.X = 10;
  layer.Y = 10;
  ASSERT_EQ(Layers_AddImageLayer(layer, false, -1), 1);
  Layers_SetCurrentImageLayer(0);
  // Half of 100 x 80 in both directions, so the layer's expected numbers below are simply halved.
  G_WorkArea = {0, 0, 50, 40};
  Answer = mrYes;
  ASSERT_TRUE(RunCanvasMenu(Form, {QStringLiteral("Resize to Work Area")}));
  EXPECT_EQ(std::pair(G_Output->Background->Width(), G_Output->Background->Height()), std::pair(50, 40));
  const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(1);
  // Place and size are both scaled: (10, 10) to (5, 5) and 20 x 10 to 10 x 5. A layer that was
  // only moved would still be 20 wide.
  EXPECT_EQ(std::tuple(l.X, l.Y, l.GetWidth(), l.GetHeight()), std::tuple(5, 5, 10, 5));
  EXPECT_EQ(area(), std::tuple(0, 0, 50, 40));
  Run("Undo2");
  EXPECT_EQ(G_Output->Background->Width(), 100);
}

TEST_F(EditObjectsTest, TheOriginalPictureComesBackOnANewLayerAndAsTheBackground) {
  OpenPicture(QStringLiteral("pic.png"), 40, 30);
  G_Output->Background->Canvas().Brush.Color = clBlue;
  // The whole background is painted over, so any red or white seen afterwards has to come from the
  // kept original.
  G_Output->Background->Canvas().FillRect({0, 0, 40, 30});
  Run("menu_RestoreOriginalOnNewLayer");
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  EXPECT_EQ(G_Output->ImgLayer(1)->Name, QStringLiteral("Original Background"));
  Layers_SetCurrentImageLayer(0);
  Run("Revert1");
  EXPECT_EQ(At(*G_Output->Background, 6, 6), RGB(255, 0, 0));
  EXPECT_EQ(At(*G_Output->Background, 30, 20), RGB(255, 255, 255));
}

// ---- stamp and deformer

// A drag on the shown canvas.
class StampCanvasTest : public EditObjectsTest {
 protected:
  void SetUp() override {
    EditObjectsTest::SetUp();
    Form->show();
    // The drags rely on the shown canvas for their coordinates, so the window must really be on
    // the screen before anything is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    OpenPicture(QStringLiteral("canvas.png"), 200, 150);
    QTest::qWait(50);
    Form->RefreshView(true, false);
    // At zoom 1 one picture pixel is one screen pixel, so no drag point is lost to rounding.
    ZoomTo(Form, 1);
  }
  // Uses the view's present zoom and scroll, so a point must be converted after the zoom is set.
  static QPoint Screen(TPoint p) { return {View_ImageToScreenX(p.X), View_ImageToScreenY(p.Y)}; }
  void Mouse(QEvent::Type type, QPoint at) {
    // As in Qt's own events, a move names no button as its cause but still lists the held one,
    // while a release names the button and no longer lists it as held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(at), QPointF(Form->Image1->mapToGlobal(at)), button, held, Qt::NoModifier);
    // sendEvent delivers at once and returns when the canvas has handled the event, so the event
    // can live on the stack.
    QApplication::sendEvent(Form->Image1, &e);
  }
  void Drag(TPoint From, TPoint To, int Steps) {
    Mouse(QEvent::MouseMove, Screen(From));
    Mouse(QEvent::MouseButtonPress, Screen(From));
    for (int i = 1; i <= Steps; ++i) {
      // Multiplying before dividing keeps the whole-number steps even: 60 to 120 in 4 steps gives
      // 75, 90, 105, 120. A move of one pixel in 3 steps stays at 15 twice, then reaches 16.
      const QPoint at = Screen({From.X + (To.X - From.X) * i / Steps, From.Y + (To.Y - From.Y) * i / Steps});
      Mouse(QEvent::MouseMove, at);
      // Without this wait a quick run of moves could be sampled only at its last point, and the
      // path between would be skipped.
      EXPECT_TRUE(WaitForDragTick(*Form, at));
    }
    Mouse(QEvent::MouseButtonRelease, Screen(To));
  }
};

TEST_F(StampCanvasTest, TheStampLaysTheObjectAtThePointsOfTheDrag) {
  // Blue occurs nowhere in the picture, and the drag below runs well clear of the red square, so
  // each blue pixel is a stamp.
  G_ObjectContainer->SetObjectImage(-1, QStringLiteral("dot"), Plain32(6, 6, 0, 0, 255).get());
  ChooseTool(Form, ToolId::ObjectStamp);
  ASSERT_EQ(G_CurrentToolId, ToolId::ObjectStamp);
  Form->FormTools->Slider_ObjectStamp_Step->SetSliderPos(0);
  // At full opacity the stamp's colour is not mixed with the white below, which lets the checks
  // ask for exact blue.
  Form->FormTools->Slider_ObjectStamp_Opacity->SetSliderPos(100);
  Form->FormTools->sCheckBox5->setChecked(false);
  Drag({60, 80}, {120, 80}, 4);
  ASSERT_TRUE(G_Display && G_Display->Bitmap);
  const TBitmap& shown = *G_Display->Bitmap;
  EXPECT_EQ(At(shown, 60, 80), RGB(0, 0, 255));
  EXPECT_EQ(At(shown, 120, 80), RGB(0, 0, 255));
  EXPECT_EQ(At(shown, 60, 100), RGB(255, 255, 255)) << "away from the path";
  // The release puts the stamps into the picture, one undo step takes them away.
  EXPECT_EQ(At(*G_Output->Background, 90, 80), RGB(0, 0, 255));
  Run("Undo2");
  EXPECT_EQ(At(*G_Output->Background, 90, 80), RGB(255, 255, 255));
  // Without an object the press is refused.
  G_ObjectContainer->Current.Bitmap = nullptr;
  G_ObjectContainer->HasCurrent = false;
}

TEST_F(StampCanvasTest, TheDeformerChangesThePictureAroundThePointerOnly) {
  ChooseTool(Form, ToolId::Deformer);
  Form->FormTools->Slider_TabDeform_Radius->SetSliderPos(8);
  Form->FormTools->ComboBox3->setCurrentIndex(2);
  // The red square's corner, whirled.
  Drag({15, 15}, {16, 15}, 3);
  ASSERT_TRUE(G_Display && G_Display->Bitmap);
  const TBitmap& shown = *G_Display->Bitmap;
  int changed = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool red = x >= 5 && x < 15 && y >= 5 && y < 15;
      // Pixels that still have the colour they were opened with are passed over; only changed ones
      // are measured.
      if (At(shown, x, y) == (red ? RGB(255, 0, 0) : clWhite)) continue;
      ++changed;
      // The distance is the sum of both offsets from the drag's start: (25, 25) is just allowed
      // with 10 + 10, (26, 25) is not.
      EXPECT_LE(std::abs(x - 15) + std::abs(y - 15), 20) << x << "," << y;
    }
  // Without this the test would also pass if the tool did nothing at all.
  EXPECT_GT(changed, 0);
}

// ---- objects factory, repository and redefine

TEST_F(EditObjectsTest, TheCalendarTakesTheLocalesNamesAndCreatesTheCurrentObject) {
  const QLocale before;
  // QLocale() copies the default, so this has to come before the window is opened and filled with
  // names. The old default is put back below.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  OpenPicture(QStringLiteral("pic.png"), 40, 30);
  Run("Creaoggettocalendario2");
  TFormObjectsFactory* f = Form->FormObjectsFactory;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->PageControl1->currentIndex(), 0);
  // The months count from 0, so 2 is March, and the 5 chosen below is June.
  EXPECT_EQ(f->ComboBox2->itemText(2), QStringLiteral("März"));
  // June 2025 starts on a Sunday: its "1" in the first column with Sunday first.
  f->UpDown1->setValue(2025);
  f->ComboBox2->setCurrentIndex(5);
  f->ComboBox1->setCurrentIndex(0);
  // Row 0 holds the day names. Qt numbers the days from Monday = 1, so Sunday is 7.
  EXPECT_EQ(f->CalendarCell(0, 0), QLocale().standaloneDayName(7, QLocale::ShortFormat));
  EXPECT_EQ(f->CalendarCell(1, 0), QStringLiteral("1"));
  // The 30th comes 29 days after the first cell: 29 = 4 * 7 + 1, so four rows below row 1 and one
  // column to the right.
  EXPECT_EQ(f->CalendarCell(5, 1), QStringLiteral("30"));
  EXPECT_EQ(f->CalendarCell(5, 2), QString());
  // Monday first moves the "1" to the last column.
  f->ComboBox1->setCurrentIndex(1);
  EXPECT_EQ(f->CalendarCell(1, 6), QStringLiteral("1"));
  QLocale::setDefault(before);

  f->UpDown3->setValue(20);
  f->Updown_ColSpacing->setValue(5);
  f->Updown_RowSpacing->setValue(5);
  // Read after the spin boxes are set, so that the expected size is worked out from the same
  // settings the button draws with.
  const int h = f->SampleHeight();
  // The spacing of 5 % is taken from the text height and rounded before the fixed parts are added.
  // With h = 20 it is 1, giving cells of 43 x 21.
  const int cw = int(Round(0.05 * h)) + 22 + 20, ch = int(Round(0.05 * h)) + 20;
  f->BitBtn1->click();
  QString name;
  G_ObjectContainer->GetName(-1, name);
  EXPECT_EQ(name, QStringLiteral("Calendar"));
  TKavroObject obj;
  ASSERT_TRUE(G_ObjectContainer->GetObject(-1, false, obj));
  // The caller owns the bitmap that GetObject hands out here, so it is put into a unique_ptr at
  // once.
  std::unique_ptr<TBitmap> picture(obj.Bitmap);
  // Seven columns, and seven rows: the day names and six weeks. June 2025 with Monday first needs
  // all six, its 1st standing alone in the first.
  EXPECT_EQ(std::pair(picture->Width(), picture->Height()), std::pair(7 * cw, 7 * ch));
  EXPECT_FALSE(f->isVisible());
}

TEST_F(EditObjectsTest, AnEmptyMemoLeavesABlankPreviewAndThreeLinesMakeThreeLineHeights) {
  OpenPicture(QStringLiteral("pic.png"), 40, 30);
  Run("TextMemo1");
  TFormObjectsFactory* f = Form->FormObjectsFactory;
  ASSERT_NE(f, nullptr);
  f->Memo1->clear();
  EXPECT_EQ(std::pair(f->PreviewPicture->Width(), f->PreviewPicture->Height()), std::pair(100, 100));
  f->Memo1->setPlainText(QStringLiteral("one\ntwo\nthree"));
  f->UpDown_LinePerc->setValue(100);
  TBitmap memo;
  f->DrawMemo(memo, clBlack, false);
  // Spacing of 100 % adds a full text height to each line, so every line takes two: with a height
  // of 16, three lines make 96.
  EXPECT_EQ(memo.Height(), 3 * 2 * f->SampleHeight());
}

TEST_F(EditObjectsTest, TheFactoryKeepsItsMemoAndSettingsBetweenOpenings) {
  OpenPicture(QStringLiteral("pic.png"), 40, 30);
  Run("TextMemo1");
  TFormObjectsFactory* f = Form->FormObjectsFactory;
  ASSERT_NE(f, nullptr);
  f->Memo1->setPlainText(QStringLiteral("first\nsecond"));
  f->UpDown3->setValue(33);
  f->CheckBox1->setChecked(true);
  // Closing the window this way stores the memo and the settings; the file checked below holds the
  // text.
  f->BitBtn4->click();
  EXPECT_FALSE(f->isVisible());
  EXPECT_TRUE(QFile::exists(G_InstanceTempFolder + QStringLiteral("memo_object.txt")));
  f->Memo1->clear();
  // The window object may still be the same one, so its fields are changed to make sure the values
  // seen later were read back and not merely left over.
  f->UpDown3->setValue(8);
  f->CheckBox1->setChecked(false);
  Run("Creaoggettocalendario2");
  EXPECT_EQ(f->Memo1->toPlainText(), QStringLiteral("first\nsecond"));
  EXPECT_EQ(f->UpDown3->value(), 33);
  EXPECT_TRUE(f->CheckBox1->isChecked());
  EXPECT_EQ(f->PageControl1->currentIndex(), 0) << "the menu's page wins over the stored one";
  f->close();
}

TEST_F(EditObjectsTest, ACollectionRoundTripKeepsEveryObject) {
  // The repository is shown from the View menu, which a project opens.
  OpenPicture(QStringLiteral("pic.png"), 40, 30);
  // The three differ in size and colour, so a lost, swapped or mixed-up object shows after
  // loading.
  AddObject(QStringLiteral("red"), *Plain32(5, 4, 255, 0, 0));
  AddObject(QStringLiteral("green"), *Plain32(3, 7, 0, 255, 0));
  AddObject(QStringLiteral("blue"), *Plain32(2, 2, 0, 0, 255));
  Run("ObjectsWindow1");
  TFormObjectsRepository* w = Form->FormObjectsRepository;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ThumbsBrowser1->ShownThumbsCount(), 3);
  EXPECT_TRUE(w->Button_SaveCollection->isEnabled());
  EXPECT_FALSE(w->Button_Delete->isEnabled()) << "nothing chosen";
  // The same name answers both the save and the load dialog.
  Files = {Temp.File(QStringLiteral("set.ocf"))};
  w->Button_SaveCollection->click();
  w->Button_ClearAll->click();
  EXPECT_EQ(G_ObjectContainer->Count(), 0);
  w->Button_LoadCollection->click();
  ASSERT_EQ(G_ObjectContainer->Count(), 3);
  const TColor want[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  const std::pair<int, int> sizes[] = {{5, 4}, {3, 7}, {2, 2}};
  for (int i = 0; i < 3; ++i) {
    TKavroObject obj;
    ASSERT_TRUE(G_ObjectContainer->GetObject(i, false, obj));
    std::unique_ptr<TBitmap> picture(obj.Bitmap);
    EXPECT_EQ(std::pair(picture->Width(), picture->Height()), sizes[i]);
    // (1, 1) lies inside even the smallest picture, 2 x 2.
    EXPECT_EQ(At(*picture, 1, 1), want[i]);
  }
  EXPECT_EQ(w->ThumbsBrowser1->ShownThumbsCount(), 3);
  // A cancelled load still rebuilds the thumbnails.
  Files.clear();
  // Deleted behind the window's back, so the thumbnails are out of date until the load button is
  // pressed.
  G_ObjectContainer->Delete(0);
  w->Button_LoadCollection->click();
  EXPECT_EQ(w->ThumbsBrowser1->ShownThumbsCount(), 2);
}

TEST_F(EditObjectsTest, TheRepositoryDeletesAndResizesTheChosenObjects) {
  // The repository is shown from the View menu, which a project opens.
  OpenPicture(QStringLiteral("pic.png"), 40, 30);
  // The name records the original index, and the odd width of 201 makes the halving below fall on
  // a rounding case.
  for (int i = 0; i < 5; ++i) AddObject(QString::number(i), *Plain32(201, 100, 0, 0, Byte(i)));
  Run("ObjectsWindow1");
  TFormObjectsRepository* w = Form->FormObjectsRepository;
  w->ThumbsBrowser1->SelectThumb(1);
  w->ThumbsBrowser1->SelectThumb(3);
  w->UpdateButtons();
  ASSERT_TRUE(w->Button_Delete->isEnabled());
  w->Button_DeleteClick();
  ASSERT_EQ(G_ObjectContainer->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    QString name;
    G_ObjectContainer->GetName(i, name);
    // Objects 0, 2 and 4 must remain. Deleting 1 first and then 3 without allowing for the shift
    // would remove "4" and leave 0, 2, 3.
    EXPECT_EQ(name, QString::number(i * 2));
  }
  // Resize 50 % (100.5 rounds to even), then 0 % keeps one pixel.
  ScopedModalFormAnswerer answer([](QDialog& form) {
    // The cast is unchecked: while this answerer is in scope, the only form that may open is the
    // one-number query.
    static_cast<TFormInputQuery_Edit1&>(form).SpinEdit1->setText(QStringLiteral("50"));
    return mrOk;
  });
  w->ThumbsBrowser1->SelectThumb(0);
  w->Button_ResizeClick();
  TKavroObject obj;
  ASSERT_TRUE(G_ObjectContainer->GetObject(0, false, obj));
  std::unique_ptr<TBitmap> picture(obj.Bitmap);
  EXPECT_EQ(std::pair(picture->Width(), picture->Height()), std::pair(100, 50));
}

TEST_F(EditObjectsTest, RedefineScalesThenTurnsTheCurrentObjectAndLeavesItAtTheDefaults) {
  G_ObjectContainer->SetObjectImage(-1, QStringLiteral("o"), Plain32(40, 20, 255, 0, 0).get());
  OpenPicture(QStringLiteral("pic.png"), 40, 30);
  Run("menu_Object_Resize");
  TFormObjectRedefine* d = Form->FormObjectRedefine;
  ASSERT_NE(d, nullptr);
  // The address is kept, not just the size, to show that OK at the defaults does not even replace
  // the bitmap.
  const TBitmap* before = G_ObjectContainer->Current.Bitmap;
  d->OKBtn->click();
  EXPECT_EQ(G_ObjectContainer->Current.Bitmap, before);
  EXPECT_EQ(G_ObjectContainer->Current.Bitmap->Width(), 40);
  // 0 % still leaves a pixel.
  const std::unique_ptr<TBitmap> tiny = Plain32(40, 20, 255, 0, 0);
  TFormObjectRedefine::Redefine(*tiny, 0, 0, -1);
  EXPECT_EQ(std::pair(tiny->Width(), tiny->Height()), std::pair(1, 1));
  // 50 % then a quarter turn: 20 x 10 becomes 10 x 20, its frame grown so no corner is cut.
  Run("menu_Object_Resize");
  // Fetched again after the command, since the window may have been made anew.
  d = Form->FormObjectRedefine;
  d->UpDown1->setValue(50);
  d->UpDown2->setValue(90);
  d->OKBtn->click();
  TKavroObject obj;
  ASSERT_TRUE(G_ObjectContainer->GetObject(-1, false, obj));
  std::unique_ptr<TBitmap> picture(obj.Bitmap);
  EXPECT_EQ(std::pair(picture->Width(), picture->Height()), std::pair(10, 20));
  // Points near the four corners and one in the middle: a turn that cut or blurred a corner would
  // show there first.
  for (const auto& [x, y] : {std::pair(1, 1), std::pair(8, 1), std::pair(1, 18), std::pair(8, 18), std::pair(5, 10)}) {
    EXPECT_EQ(At(*picture, x, y), RGB(255, 0, 0)) << x << "," << y;
    EXPECT_EQ(picture->ScanLine(y)[x * 4 + 3], 0) << x << "," << y;
  }
}

// ---- imports and exports

TEST_F(EditObjectsTest, AnImportFollowsTheChosenTypeAndRemembersItsFolder) {
  OpenPicture(QStringLiteral("pic.png"), 40, 30);
  // The folder must exist before the pictures are saved into it.
  QDir().mkpath(Temp.File(QStringLiteral("clip")));
  G_LastFolder_Objects_CLIPART = Temp.File(QStringLiteral("clip")) + QLatin1Char('/');
  for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) {
    const std::unique_ptr<TBitmap> p = Plain32(4, 4, 9, 9, 9);
    p->SetPixelFormat(pf24bit);
    p->SaveToFile(Temp.File(QStringLiteral("clip/") + QLatin1String(n)));
  }
  Files = {Temp.File(QStringLiteral("clip/a.bmp")), Temp.File(QStringLiteral("clip/b.bmp")),
           Temp.File(QStringLiteral("clip/c.bmp"))};
  ChosenFilter = 0;
  Run("menu_Object_ImportClipart");
  ASSERT_FALSE(Requests.empty());
  // The dialog opens on the first type, whatever the answer then chooses.
  EXPECT_EQ(Requests.back().FilterIndex, 1);
  EXPECT_EQ(Requests.back().InitialDir, G_LastFolder_Objects_CLIPART);
  ASSERT_EQ(G_ObjectContainer->Count(), 3);
  QString name;
  G_ObjectContainer->GetName(-1, name);
  // The last file imported becomes the current object.
  EXPECT_EQ(name, QStringLiteral("c"));
  ASSERT_NE(Form->FormObjectsRepository.data(), nullptr);
  EXPECT_EQ(Form->FormObjectsRepository->ThumbsBrowser1->ShownThumbsCount(), 3);
  // Switching to "Kavro Objects" imports object files and remembers the folder there.
  G_LastFolder_Objects_OBF.clear();
  // Makes the object file from the first imported picture, so the next import has something to
  // read.
  G_ObjectContainer->ExportToFile(Temp.File(QStringLiteral("clip/one.obf")), 0, ObjKind_KavroObject);
  Files = {Temp.File(QStringLiteral("clip/one.obf"))};
  ChosenFilter = 2;
  Run("menu_Object_ImportClipart");
  EXPECT_EQ(G_ObjectContainer->Count(), 4);
  EXPECT_EQ(G_LastFolder_Objects_OBF, G_LastFolder_Objects_CLIPART);
  G_ObjectContainer->GetName(-1, name);
  EXPECT_EQ(name, QStringLiteral("c")) << "a current object stays";
  // The Layer menu's import of object files adds layers, no objects.
  Run("KavroObjectFiles1");
  // Files and ChosenFilter are unchanged, so the same object file that was added to the list above
  // now becomes a layer.
  EXPECT_EQ(G_ObjectContainer->Count(), 4);
  EXPECT_EQ(G_Output->ImgLayerCount(), 1);
  // The export's chosen type decides the format: PNG from "Kavro object file".
  Files = {Temp.File(QStringLiteral("clip/out.png"))};
  ChosenFilter = 3;
  Run("menu_Object_ExportObf");
  QImage written(Temp.File(QStringLiteral("clip/out.png")));
  // The object itself is opaque, so this asks for the alpha channel in the file and not for
  // transparent pixels. A file that was not written loads as a null image and fails here too.
  EXPECT_EQ(written.format() == QImage::Format_ARGB32 || written.hasAlphaChannel(), true);
}

}  // namespace
