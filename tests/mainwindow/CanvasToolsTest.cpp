// The canvas's mouse through the main window: drags land on the picture pixels under the pointer
// at every zoom, the work-area tool draws, resizes and moves the work area and the crop follows it
// with one undo step; tools are chosen by their buttons with their options page and stored
// options; the popup, the wheel and the keys; and the geometry the work-area tool computes.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <numbers>
#include <vector>

#include "DragSteps.h"
#include "KG_Comps/FSpin.h"
#include "KG_Comps/PaletteGrid.h"
#include "KG_Comps/Slider.h"
#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "UserPath.h"
#include "UserSteps.h"
#include "adjustments/FormColorZoom.h"
#include "adjustments/FormFilters.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/RegistrySettings.h"
#include "dialogs/FormAddText.h"
#include "dialogs/FormGradients.h"
#include "dialogs/FormQuickBrowse.h"
#include "dialogs/FormSelectionTransform.h"
#include "dialogs/FormSizePreview.h"
#include "dialogs/FormTexture.h"
#include "dialogs/FormTools.h"
#include "dialogs/InputQueryForms.h"
#include "dialogs/PaletteFrame.h"
#include "document/GlobalHelpers.h"
#include "document/KavroBrush.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "mainwindow/CanvasImage.h"
#include "mainwindow/CanvasTools.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SystemColors.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Messages.h"
#include "platform/win/ModalForms.h"
#include "platform/win/Pointer.h"
#include "support/PictureCompare.h"
#include "support/ProcessUntil.h"
#include "support/WidgetInput.h"

namespace {

// ---- geometry of the work-area tool and the drag constraints

struct ReleaseCase {
  const char* What;
  TWorkArea Area;
  int32_t Hit;
  TPoint Press, Pointer;
  TWorkArea Expected;
};

TEST(WorkAreaGeometry, ReleaseGivesTheRectangleOfEachKindOfDrag) {
  const int32_t W = 1000, H = 500;
  const ReleaseCase cases[] = {
      {"a click without movement: the whole picture", {10, 10, 50, 50}, 0, {30, 30}, {30, 30}, {0, 0, W, H}},
      {"a new rectangle drawn backwards", {0, 0, W, H}, 0, {80, 60}, {20, 10}, {20, 10, 81, 61}},
      {"the bottom-right corner of a wide 400 x 200 area 40 to the right", {100, 100, 500, 300}, 12, {499, 299}, {539, 299},
       {100, 100, 540, 320}},
      {"moved past the right edge: stops there, same size", {100, 100, 300, 200}, 13, {150, 150}, {1150, 160}, {800, 110, 1000, 210}},
      {"moved past the top-left: stops at 0, 0", {100, 100, 300, 200}, 13, {150, 150}, {0, 0}, {0, 0, 200, 100}},
      {"the top edge dragged below the bottom", {100, 100, 300, 200}, 1, {0, 0}, {0, 250}, {100, 199, 300, 251}},
      {"the right edge dragged onto the left one", {100, 100, 300, 200}, 4, {0, 0}, {100, 150}, {0, 0, W, H}},
      {"a corner drag past the right edge by 30 keeps the aspect", {600, 100, 1000, 300}, 12, {999, 299}, {1029, 299},
       {600, 100, 1000, 300}},
  };
  for (const ReleaseCase& c : cases) {
    TPoint start = c.Press;
    TCropDrag crop;
    WorkArea_CaptureDrag(crop, c.Hit, c.Area, start);
    if (c.Hit >= 9 && c.Hit <= 12) WorkArea_DragRect(crop, c.Hit, c.Area, start, c.Pointer);
    const TWorkArea r = WorkArea_ReleaseRect(crop, c.Hit, c.Area, start, c.Pointer, W, H);
    EXPECT_EQ(std::tuple(r.WorkArea_Left, r.WorkArea_Top, r.WorkArea_Right, r.WorkArea_Bottom),
              std::tuple(c.Expected.WorkArea_Left, c.Expected.WorkArea_Top, c.Expected.WorkArea_Right, c.Expected.WorkArea_Bottom))
        << c.What;
  }
}

TEST(DragConstraints, ShiftSnapsLinesSquaresAndTheCropAspect) {
  struct Case {
    ToolId Tool;
    TPoint Pointer, Expected;
  };
  const TWorkArea area{0, 0, 200, 100};  // 201 x 101 as the aspect counts it
  const Case cases[] = {
      {ToolId::Line, {30, 10}, {30, 0}},   // |dx| > |dy|: horizontal
      {ToolId::Line, {10, 10}, {0, 10}},   // |dy| >= |dx|: vertical
      {ToolId::LineSelection, {-5, -40}, {0, -40}},
      {ToolId::Rectangle, {30, -10}, {30, -30}},  // a square on the pointer's side
      {ToolId::EllipseSelection, {-10, 25}, {-25, 25}},
      {ToolId::Crop, {40, 5}, {40, 20}},      // the crop keeps the work area's aspect: Round(101 x 40 / 201) = 20
      {ToolId::Lasso, {40, 5}, {40, 5}},       // the lasso is free
  };
  for (const Case& c : cases) {
    TPoint p = c.Pointer;
    Tools_ConstrainDrag(c.Tool, 0, area, {0, 0}, p);
    EXPECT_EQ(p, c.Expected) << "tool " << int(c.Tool);
  }
}

TEST(DragConstraints, MarginsAndHandleTolerancesFollowTheZoom) {
  EXPECT_EQ(Tools_AutoScrollMargin(1), 12);
  EXPECT_EQ(Tools_AutoScrollMargin(2), 10);
  EXPECT_EQ(Tools_AutoScrollMargin(4), 8);
  EXPECT_EQ(Tools_AutoScrollMargin(16), 8);
  EXPECT_EQ(Tools_HandleTolerance(1), 4);
  EXPECT_EQ(Tools_HandleTolerance(2), 2);
  // Round(4 / 16) would be 0 and no handle could ever be hit.
  EXPECT_EQ(Tools_HandleTolerance(16), 1);
  EXPECT_TRUE(Tools_PointNear({10, 10}, {10, 10}, Tools_HandleTolerance(16)));
}

TEST(PointerFilter, KeepsTheLatestPositionInsideTheConfinement) {
  Pointer_InstallFilter();
  Pointer_SetCursorPos({500, 500});
  EXPECT_EQ(Pointer_GetCursorPos(), QPoint(500, 500));
  const QRect box(100, 100, 50, 40);
  Pointer_ClipCursor(&box);
  EXPECT_EQ(Pointer_GetCursorPos(), QPoint(149, 139));
  Pointer_SetCursorPos({10, 120});
  EXPECT_EQ(Pointer_GetCursorPos(), QPoint(100, 120));
  Pointer_ClipCursor(nullptr);
  Pointer_SetCursorPos({10, 120});
  EXPECT_EQ(Pointer_GetCursorPos(), QPoint(10, 120));
}

TEST(SizePreview, PlacedByItsBottomRightCornerAndClosingByItself) {
  auto* popup = new TFormSizePreview_Brush(nullptr);
  FormSizePreview_Brush = popup;
  TBitmap picture(10, 10, pf24bit);
  popup->ShowPicture(picture, 300, 400, 256, 1, true, 60);
  EXPECT_EQ(popup->pos(), QPoint(44, 144));
  EXPECT_EQ(popup->width(), 256);
  // Pictures coming faster than the interval keep it open.
  QTest::qWait(40);
  popup->ShowPicture(picture, 300, 400, 256, 1, true, 60);
  QTest::qWait(40);
  EXPECT_EQ(FormSizePreview_Brush, popup);
  // Two quiet ticks (the first sees the new width) close and free it.
  QTRY_VERIFY_WITH_TIMEOUT(FormSizePreview_Brush == nullptr, 2000);
}

// ---- through the window

// A shown main window with an 800 x 600 picture open.
class CanvasTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    QImage image(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, 77));
    const QString file = Temp.File(QStringLiteral("canvas.png"));
    ASSERT_TRUE(image.save(file));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    UserPathTest::OpenPicture(file);
    ASSERT_TRUE(Project_IsOpen());
    // The window and its palettes settle their layout before the view is measured.
    QTest::qWait(100);
    Form->RefreshView(true, false);
  }
  void TearDown() override {
    Pointer_ClipCursor(nullptr);
    UserPathTest::TearDown();
  }
  QWidget* Canvas() const { return Form->Image1; }
  static QPoint Screen(TPoint p) { return {View_ImageToScreenX(p.X), View_ImageToScreenY(p.Y)}; }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers keys = Qt::NoModifier) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), QPointF(Canvas()->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, keys);
    QApplication::sendEvent(Canvas(), &e);
  }
  // Hover, press, move in steps (the drag engine ticks at each step), release.
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Mouse(QEvent::MouseMove, from, Qt::NoButton, keys);
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, keys);
    for (int i = 1; i <= 3; ++i) {
      const QPoint at = from + (to - from) * i / 3;
      Mouse(QEvent::MouseMove, at, Qt::LeftButton, keys);
      EXPECT_TRUE(WaitForDragTick(*Form, at));
    }
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, keys);
  }
  static std::tuple<int, int, int, int> Area() {
    return {G_WorkArea.WorkArea_Left, G_WorkArea.WorkArea_Top, G_WorkArea.WorkArea_Right, G_WorkArea.WorkArea_Bottom};
  }
};

TEST_F(CanvasTest, ACropDragLandsOnThePicturePixelsAtEveryZoomAndOneUndoBringsThePictureBack) {
  for (float zoom : {0.25f, 1.0f, 8.0f}) {
    ZoomTo(Form, zoom);
    QApplication::processEvents();
    ASSERT_FLOAT_EQ(View_Zoom, zoom);
    ChooseTool(Form, ToolId::Crop);
    ASSERT_EQ(G_CurrentToolId, ToolId::Crop);
    // Corners on picture pixels the view shows (at 25 % every fourth pixel has a screen pixel),
    // away from the work area's frame.
    const TPoint a = zoom < 1 ? TPoint{60, 40} : TPoint{View_ScreenToImageX(40), View_ScreenToImageY(40)};
    const TPoint b{a.X + (zoom < 8 ? 200 : 12), a.Y + (zoom < 8 ? 120 : 8)};
    ASSERT_EQ(View_ScreenToImageX(Screen(a).x()), a.X);
    ASSERT_EQ(View_ScreenToImageX(Screen(b).x()), b.X);
    Drag(Screen(a), Screen(b));
    EXPECT_EQ(Area(), std::tuple(a.X, a.Y, b.X + 1, b.Y + 1)) << "zoom " << zoom;
    EXPECT_FALSE(Form->PressHeld);
    EXPECT_FALSE(Form->Timer_Display->isActive());
    EXPECT_FALSE(Form->DragPriorityRaised);
    if (zoom != 8.0f) G_WorkArea = {0, 0, 800, 600};
  }
  // Crop to it from the canvas popup's command; one undo brings the whole picture back.
  Form->Command(QStringLiteral("CroptoWorkArea1"))->trigger();
  const int cw = std::get<2>(Area()), ch = std::get<3>(Area());
  EXPECT_EQ(G_Output->Background->Width(), cw);
  EXPECT_EQ(G_Output->Background->Height(), ch);
  EXPECT_EQ(G_CurrentProject->CanvasWidth, cw);
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")}));
  EXPECT_EQ(G_Output->Background->Width(), 800);
  EXPECT_EQ(G_Output->Background->Height(), 600);
  EXPECT_EQ(G_Output->Background->PixelColor(123, 45), RGB(123, 45, 77));
}

TEST_F(CanvasTest, TheWorkAreaIsResizedByItsCornerAndMovedWithShift) {
  ZoomTo(Form, 1);
  ChooseTool(Form, ToolId::Crop);
  // The Tools palette shows the tool's page: the column and the view settle before measuring.
  QTest::qWait(100);
  // Around the middle of the view, away from the edges where the drag scrolls the view.
  const int cx = View_ScreenToImageX(Form->ViewAreaWidth() / 2), cy = View_ScreenToImageY(Form->ViewAreaHeight() / 2);
  G_WorkArea = {cx - 100, cy - 50, cx + 100, cy + 50};
  // Shift over the inside: the move, same size.
  const QPoint inside = Screen({cx, cy});
  Mouse(QEvent::MouseMove, inside, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_EQ(G_WorkAreaHit, WORKAREA_HIT_INSIDE);
  Drag(inside, inside + QPoint(-60, 20), Qt::ShiftModifier);
  EXPECT_EQ(Area(), std::tuple(cx - 160, cy - 30, cx + 40, cy + 70));
  // The bottom-right corner keeps the aspect 2 : 1.
  const QPoint corner = Screen({cx + 39, cy + 69});
  Mouse(QEvent::MouseMove, corner, Qt::NoButton);
  EXPECT_EQ(G_WorkAreaHit, WORKAREA_HIT_BOTTOMRIGHT);
  Drag(corner, corner + QPoint(40, 0));
  EXPECT_EQ(Area(), std::tuple(cx - 160, cy - 30, cx + 80, cy + 90));
  // The palette's read-out follows the work area.
  EXPECT_EQ(Form->FormTools->Label_WA_Size->text(), QStringLiteral("Work Area = 240 x 120"));
}

TEST_F(CanvasTest, EachToolIsChosenByItsButtonWithItsOptionsPage) {
  struct Case {
    const char* Button;
    ToolId Tool;
    const char* Page;
  };
  const Case cases[] = {
      {"speedbutton_none", ToolId::None, "Panel_TabInfo"},
      {"speedbutton_CropMode", ToolId::Crop, "Panel_TabInfo"},
      {"speedbutton_EraseLayer", ToolId::EraseLayer, "Panel_TabEraseLayer"},
      {"speedbutton_MoveSelection", ToolId::MoveSelection, "Panel_TabInfo"},
      {"speedbutton_SelectbyColor", ToolId::SelectByColor, "Panel_TabMagicWand"},
      {"speedbutton_SelectbyMagicWand", ToolId::MagicWand, "Panel_TabMagicWand"},
      {"Speedbutton_SelectbyLasso", ToolId::Lasso, "Panel_TabGeometricDrawing"},
      {"Speedbutton_SelectbyPolygon", ToolId::PolygonLasso, "Panel_TabGeometricDrawing"},
      {"speedbutton_SelectbyPainting", ToolId::SelectByPainting, "Panel_TabPaintBrush"},
      {"RegPolygon1", ToolId::RegularPolygonSelection, "Panel_TabGeometricDrawing"},
      {"speedbutton_pickColor", ToolId::PickColor, "Panel_TabInfo"},
      {"speedbutton_Text", ToolId::Text, "Panel_TabInfo"},
      {"speedbutton_Line", ToolId::Line, "Panel_TabGeometricDrawing"},
      {"speedbutton_RegularPolygon", ToolId::RegularPolygon, "Panel_TabGeometricDrawing"},
      {"speedbutton_Bezier", ToolId::Bezier, "Panel_TabGeometricDrawing"},
      {"speedbutton_Fill", ToolId::Fill, "Panel_TabFillReplace"},
      {"speedbutton_Replace", ToolId::ReplaceColor, "Panel_TabFillReplace"},
      {"speedbutton_Paint", ToolId::PaintBrush, "Panel_TabPaintBrush"},
      {"speedbutton_HistoryBrush", ToolId::HistoryBrush, "Panel_TabHistory"},
      {"speedbutton_Clone", ToolId::CloneBrush, "Panel_TabClone"},
      {"speedbutton_ObjectStamp", ToolId::ObjectStamp, "Panel_TabObjectStampTool"},
      {"speedbutton_Deform", ToolId::Deformer, "Panel_TabDeform"},
  };
  TFormTools* tools = nullptr;
  for (const Case& c : cases) {
    QAction* button = Form->Command(QLatin1String(c.Button));
    ASSERT_TRUE(button) << c.Button;
    button->setEnabled(true);
    button->trigger();
    tools = Form->FormTools;
    ASSERT_TRUE(tools);
    EXPECT_EQ(G_CurrentToolId, c.Tool) << c.Button;
    EXPECT_EQ(tools->CurrentPage()->objectName(), QLatin1String(c.Page)) << c.Button;
    EXPECT_TRUE(tools->CurrentPage()->isVisible()) << c.Button;
    // The tool's button shows down.
    const char* shown = c.Tool >= ToolId::FreeHandSelection && c.Tool <= ToolId::BezierSelection ? "SpeedButton_GeomSelections" : c.Button;
    EXPECT_TRUE(Form->Command(QLatin1String(shown))->isChecked()) << c.Button;
  }
  // The regular polygon shows "Filled" and the sides; the line neither.
  ChooseTool(Form, ToolId::RegularPolygon);
  EXPECT_TRUE(tools->CheckBox_TabDrawing_Filled->isEnabled());
  EXPECT_TRUE(tools->UpDown_Sides->isVisible());
  ChooseTool(Form, ToolId::Line);
  EXPECT_FALSE(tools->CheckBox_TabDrawing_Filled->isEnabled());
  EXPECT_FALSE(tools->UpDown_Sides->isVisible());
  // The brush panel: painting tools, and outlines only with "Use Brush".
  ChooseTool(Form, ToolId::Rectangle);
  EXPECT_FALSE(tools->Panel_Brush->isVisible());
  tools->CheckBox_TabDrawing_UseBrush->click();
  EXPECT_TRUE(tools->Panel_Brush->isVisible());
  EXPECT_FALSE(tools->UpDown_pensize->isEnabled());
  ChooseTool(Form, ToolId::PaintBrush);
  EXPECT_TRUE(tools->Panel_Brush->isVisible());
  // The move-layer button keeps the rotate tool.
  ChooseTool(Form, ToolId::RotateLayer);
  ASSERT_TRUE(ClickButton(Form->toolbar1->findChild<QToolButton*>(QStringLiteral("speedbutton_movelayer"))));
  EXPECT_EQ(G_CurrentToolId, ToolId::RotateLayer);
}

// The Tools palette shows each tool family's own page, drawn; a picture of each goes to the
// temporary folder for a human look.
TEST_F(CanvasTest, TheToolsPaletteShowsEachFamilysOwnPage) {
  const std::pair<ToolId, const char*> families[] = {{ToolId::Crop, "work_area"},   {ToolId::EraseLayer, "erase_layer"}, {ToolId::MagicWand, "magic_wand"}, {ToolId::RegularPolygon, "drawing"},
                                                  {ToolId::PaintBrush, "paint_brush"}, {ToolId::Fill, "fill"},       {ToolId::HistoryBrush, "history"},   {ToolId::CloneBrush, "clone"},
                                                  {ToolId::ObjectStamp, "object_stamp"}, {ToolId::Deformer, "deformer"}};
  // The eraser works on a layer above the background.
  AddFilledLayer(Form, 40, 30, RGB(1, 2, 3));
  std::vector<std::pair<const char*, QImage>> shown;
  for (auto [tool, name] : families) {
    ChooseTool(Form, tool);
    // The whole palette, whatever height the test window gave it.
    TFormTools& tools = *Form->FormTools;
    if (!tools.RolledDown) tools.RollDown();
    tools.resize(tools.width(), std::max(tools.height(), tools.sizeHint().height()));
    QApplication::processEvents();
    QWidget* page = tools.CurrentPage();
    ASSERT_TRUE(page && page->isVisible()) << name;
    const QImage picture = tools.grab().toImage();
    // The page's place in the palette holds more than its background.
    const QRect place = QRect(page->mapTo(&tools, QPoint(0, 0)), page->size()) & picture.rect();
    ASSERT_FALSE(place.isEmpty()) << name;
    const QRgb first = picture.pixel(place.topLeft());
    bool drawn = false;
    for (int y = place.top(); y <= place.bottom() && !drawn; ++y)
      for (int x = place.left(); x <= place.right() && !drawn; ++x) drawn = picture.pixel(x, y) != first;
    EXPECT_TRUE(drawn) << name;
    for (const auto& [other, earlier] : shown) EXPECT_NE(picture, earlier) << name << " looks like " << other;
    shown.emplace_back(name, picture);
    GrabToPng(&tools, QStringLiteral("tools_palette_%1").arg(QLatin1String(name)));
  }
}

TEST_F(CanvasTest, DrawingOptionsAreKeptPerToolGroupInTheSettings) {
  TFormTools& tools = *Form->FormTools;
  ChooseTool(Form, ToolId::Rectangle);
  tools.UpDown_pensize->setValue(7);
  tools.CheckBox_TabDrawing_AAlias->setChecked(false);
  tools.FillItems[3]->trigger();
  // The same group: saved and read back as they are on screen.
  ChooseTool(Form, ToolId::Line);
  EXPECT_EQ(RegReadInteger(QStringLiteral("Drawing_Tools"), QStringLiteral("Pen_Size"), 0), 7);
  EXPECT_FALSE(RegReadBool(QStringLiteral("Drawing_Tools"), QStringLiteral("Use_Antialias"), true));
  EXPECT_EQ(RegReadInteger(QStringLiteral("Drawing_Tools"), QStringLiteral("Fill_Mode"), 0), 3);
  EXPECT_EQ(tools.UpDown_pensize->value(), 7);
  // The selections keep their own.
  ChooseTool(Form, ToolId::Lasso);
  tools.UpDown_pensize->setValue(3);
  tools.CheckBox_TabDrawing_AAlias->setChecked(true);
  ChooseTool(Form, ToolId::Crop);
  EXPECT_EQ(RegReadInteger(QStringLiteral("Drawing_Selections"), QStringLiteral("Pen_Size"), 0), 3);
  ChooseTool(Form, ToolId::Arrow);
  EXPECT_EQ(tools.UpDown_pensize->value(), 7);
  EXPECT_FALSE(tools.CheckBox_TabDrawing_AAlias->isChecked());
  EXPECT_TRUE(tools.FillItems[3]->isChecked());
  // A stored fill mode beyond the items is read as the last one.
  ChooseTool(Form, ToolId::Crop);
  RegWriteInteger(QStringLiteral("Drawing_Tools"), QStringLiteral("Fill_Mode"), 9);
  ChooseTool(Form, ToolId::Ellipse);
  EXPECT_TRUE(tools.FillItems[4]->isChecked());
}

TEST_F(CanvasTest, TheRightClickPopupZoomsAtThePressPoint) {
  ZoomTo(Form, 1);
  ChooseTool(Form, ToolId::None);
  const QPoint at = Screen({300, 200});
  Mouse(QEvent::MouseButtonPress, at, Qt::RightButton);
  EXPECT_TRUE(Form->PopupMenu_RightClick->isVisible());
  Form->PopupMenu_RightClick->hide();
  Mouse(QEvent::MouseButtonRelease, at, Qt::RightButton);
  // The work area is whole: nothing to crop.
  EXPECT_FALSE(Form->Command(QStringLiteral("CroptoWorkArea1"))->isEnabled());
  Form->Command(QStringLiteral("ZoomIn1"))->trigger();
  EXPECT_FLOAT_EQ(View_Zoom, 2);
  // The picture point pressed is now in the middle of the view.
  EXPECT_NEAR(View_ScreenToImageX(Form->ViewAreaWidth() / 2), 300, 1);
  Form->Command(QStringLiteral("ZoomOut1"))->trigger();
  EXPECT_FLOAT_EQ(View_Zoom, 1);
}

TEST_F(CanvasTest, ARefusedCropLeavesNoUndoStep) {
  const int steps = G_CurrentProject->UndoPosition;
  QString said;
  ScopedDialogAnswerer answer([&](const TDialogRequest& r) {
    said = r.Text;
    TDialogAnswer ok;
    ok.Result = mrOk;
    return ok;
  });
  // The work area is whole: the background cannot be cropped.
  QAction* crop = Form->Command(QStringLiteral("CropBackground1"));
  ASSERT_TRUE(crop->isEnabled());
  crop->trigger();
  EXPECT_EQ(said, QStringLiteral("Cannot crop the whole Background : select a smaller area using the Work Area tool"));
  EXPECT_EQ(G_CurrentProject->UndoPosition, steps);
  EXPECT_EQ(G_Output->Background->Width(), 800);
}

TEST_F(CanvasTest, PickColorOfTheCanvasMenuTakesThePixelUnderThePointer) {
  ZoomTo(Form, 1);
  QApplication::processEvents();
  const QPoint at = Screen({300, 200});
  Mouse(QEvent::MouseMove, at, Qt::NoButton);
  Mouse(QEvent::MouseButtonPress, at, Qt::RightButton);
  ASSERT_TRUE(Form->PopupMenu_RightClick->isVisible());
  QAction* pick = nullptr;
  for (QAction* a : Form->PopupMenu_RightClick->actions())
    if (QString(a->text()).remove(QLatin1Char('&')) == QStringLiteral("Pick Color")) pick = a;
  ASSERT_NE(pick, nullptr) << "the canvas menu offers \"Pick Color\"";
  EXPECT_TRUE(pick->isVisible() && pick->isEnabled());
  pick->trigger();
  Form->PopupMenu_RightClick->hide();
  Mouse(QEvent::MouseButtonRelease, at, Qt::RightButton);
  EXPECT_EQ(G_PaintColor, RGB(300 % 256, 200 % 256, 77));
}

// A colour picked from the picture goes to the front of the recent colours; the others keep
// their order and the last one drops out when it is new.
TEST_F(CanvasTest, APickedColourMovesToTheFrontOfTheRecentColours) {
  ZoomTo(Form, 1);
  ChooseTool(Form, ToolId::PickColor);
  // The picture's pixel (x, y) is RGB(x, y, 77).
  const TPoint red{10, 20}, green{30, 40}, blue{50, 60}, other{70, 80};
  const auto colour = [](TPoint p) { return RGB(p.X, p.Y, 77); };
  const struct {
    TPoint Picked;
    std::vector<TPoint> Expected;
  } cases[] = {
      {blue, {blue, red, green}}, {green, {green, red, blue}}, {other, {other, red, green}}, {red, {red, green, blue}}};
  for (const auto& c : cases) {
    Form->PaletteGrid2->Colors = {colour(red), colour(green), colour(blue)};
    Mouse(QEvent::MouseMove, Screen(c.Picked), Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, Screen(c.Picked));
    Mouse(QEvent::MouseButtonRelease, Screen(c.Picked));
    std::vector<TColor> expected;
    for (TPoint p : c.Expected) expected.push_back(colour(p));
    EXPECT_EQ(Form->PaletteGrid2->Colors, expected) << c.Picked.X;
  }
}

TEST_F(CanvasTest, ThePixelMagnifierFollowsTheColourToolsWhileTheOptionIsOn) {
  ZoomTo(Form, 1);
  QApplication::processEvents();
  ASSERT_TRUE(G_GlobalOptions);
  G_GlobalOptions->GL_OPT_OTHER_ENABLEPIXELMAGNIFICATION = true;
  QAction* tool = Form->Command(QStringLiteral("speedbutton_pickColor"));
  ASSERT_TRUE(tool && tool->isEnabled());
  tool->trigger();
  ASSERT_EQ(G_CurrentToolId, ToolId::PickColor);
  Mouse(QEvent::MouseMove, Screen({300, 200}), Qt::NoButton);
  ASSERT_TRUE(FormColorZoom);
  EXPECT_TRUE(FormColorZoom->isVisible());
  // Its wheel steps the zoom slider, as the canvas's would.
  const int before = Form->Slider_zoom->SliderPos();
  QWheelEvent wheel(QPointF(5, 5), FormColorZoom->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(FormColorZoom.data(), &wheel);
  EXPECT_EQ(Form->Slider_zoom->SliderPos(), before + Form->Slider_zoom->Increment());
  // Off again: the next move closes it.
  G_GlobalOptions->GL_OPT_OTHER_ENABLEPIXELMAGNIFICATION = false;
  Mouse(QEvent::MouseMove, Screen({310, 200}), Qt::NoButton);
  EXPECT_TRUE(!FormColorZoom || !FormColorZoom->isVisible());
  delete FormColorZoom.data();
}

TEST_F(CanvasTest, TheBrushCircleGoesWhenThePointerLeavesTheCanvas) {
  ZoomTo(Form, 1);
  QApplication::processEvents();
  QAction* tool = Form->Command(QStringLiteral("speedbutton_Paint"));
  ASSERT_TRUE(tool && tool->isEnabled());
  tool->trigger();
  ASSERT_EQ(G_CurrentToolId, ToolId::PaintBrush);
  const QPoint at = Screen({5, 5});
  Mouse(QEvent::MouseMove, at, Qt::NoButton);
  const TBitmap& shown = Form->Image1->Picture();
  ASSERT_FALSE(PicturesEqual(*G_Output->View, shown)) << "the circle is drawn while the pointer is on the canvas";
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Canvas(), &leave);
  EXPECT_TRUE(PicturesEqual(*G_Output->View, Form->Image1->Picture()));
}

TEST_F(CanvasTest, ChoosingAGradientRetouchBringsUpTheGradientsPalette) {
  Form->Button_EditMode_Retouch->click();
  for (int index : {11, 12}) {
    if (Form->FormGradients) Form->FormGradients->hide();
    Form->ComboBox_Retouch->setCurrentIndex(index);
    Q_EMIT Form->ComboBox_Retouch->activated(index);
    ASSERT_TRUE(Form->FormGradients) << index;
    EXPECT_TRUE(Form->FormGradients->isVisible()) << index;
    EXPECT_EQ(G_EditMode, index + 2);
  }
}

TEST_F(CanvasTest, WheelAndKeysScrollAndCtrlZooms) {
  ZoomTo(Form, 2);
  QApplication::processEvents();
  const int32_t y0 = View_ScrollY, x0 = View_ScrollX;
  SendWheel(Canvas(), {50, 50}, -120);
  EXPECT_GT(View_ScrollY, y0);
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(Form, &right);
  EXPECT_GT(View_ScrollX, x0);
  QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::ControlModifier);
  QApplication::sendEvent(Form, &minus);
  EXPECT_FLOAT_EQ(View_Zoom, 1);
  QWheelEvent zoomIn(QPointF(50, 50), QPointF(Canvas()->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Canvas(), &zoomIn);
  EXPECT_FLOAT_EQ(View_Zoom, 1.25f);
}

TEST_F(CanvasTest, AClickOfTheTextToolOpensTheAddTextWindowAtThePressPointAndAddsItsText) {
  ChooseTool(Form, ToolId::Text);
  const TPoint at{120, 80};
  const QPoint p = Screen(at);
  QPoint asked{-1, -1};
  ScopedModalFormAnswerer answer([&asked](QDialog& d) {
    auto& f = static_cast<TFormAddText&>(d);
    asked = {f.SpinEdit_X->value(), f.SpinEdit_Y->value()};
    f.Edit_Text->setText(QStringLiteral("Hi"));
    f.BitBtn4->click();
    return int32_t(mrOk);
  });
  Mouse(QEvent::MouseMove, p, Qt::NoButton);
  Mouse(QEvent::MouseButtonPress, p);
  Mouse(QEvent::MouseButtonRelease, p);
  QApplication::processEvents();
  // The picture point of the pressed screen pixel (below 100 % one pixel covers more than one).
  EXPECT_EQ(asked, QPoint(View_ScreenToImageX(p.x()), View_ScreenToImageY(p.y())));
  ASSERT_EQ(G_Output->TxtLayerCount(), 1);
  EXPECT_EQ(G_Output->TxtLayer(1)->Text, QStringLiteral("Hi"));
}

TEST_F(CanvasTest, ThePointerReadoutShowsPositionAndColourAndPanningChangesNoPicture) {
  ZoomTo(Form, 1);
  ChooseTool(Form, ToolId::Crop);
  Mouse(QEvent::MouseMove, Screen({123, 45}), Qt::NoButton);
  EXPECT_EQ(Form->Label_X->text(), QStringLiteral(" X: 123"));
  EXPECT_EQ(Form->Label_Y->text(), QStringLiteral(" Y: 45"));
  EXPECT_EQ(Form->Label_Red->text(), QStringLiteral(" R: 123"));
  EXPECT_EQ(Form->Label_Blue->text(), QStringLiteral(" B: 77"));
  // The pick-colour tool takes that colour at the press.
  ChooseTool(Form, ToolId::PickColor);
  Mouse(QEvent::MouseButtonPress, Screen({123, 45}));
  EXPECT_EQ(G_PaintColor, RGB(123, 45, 77));
  Mouse(QEvent::MouseButtonRelease, Screen({123, 45}));
  // Ctrl + Alt + left pans; the work area and the picture stay.
  ZoomTo(Form, 4);
  ChooseTool(Form, ToolId::Crop);
  G_WorkArea = {0, 0, 800, 600};
  const int32_t x0 = View_ScrollX;
  Drag(QPoint(200, 200), QPoint(100, 200), Qt::ControlModifier | Qt::AltModifier);
  EXPECT_GT(View_ScrollX, x0);
  // The release ended the pan: the pointer moving on scrolls nothing.
  const int32_t x1 = View_ScrollX;
  Mouse(QEvent::MouseMove, QPoint(40, 200), Qt::NoButton);
  EXPECT_EQ(View_ScrollX, x1);
  EXPECT_EQ(Area(), std::tuple(0, 0, 800, 600));
}


// ---- outline tools, colour selections and fills through the canvas

class ShapeTest : public CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    ZoomTo(Form, 1);
    QApplication::processEvents();
    G_EditMode = 0;
    Form->Slider_ColorIntensity->SetSliderPos(100);
    ChooseWorkColour(Form, RGB(10, 200, 30));
    G_EditMode = 0;
    // A picture point the view shows, away from the work area's edges.
    Origin = {View_ScreenToImageX(60), View_ScreenToImageY(60)};
    // The selection's notifications as the program's start wires them: they keep the selection
    // commands and their undo buttons enabled as the mask changes.
  }
  static bool Selected(int x, int y) { return G_Mask->Cells[size_t(x)][size_t(y)] != 0; }
  void SetTool(ToolId Tool) {
    ChooseTool(Form, Tool);
    ASSERT_EQ(G_CurrentToolId, Tool);
  }
  void DragPicture(TPoint a, TPoint b, Qt::KeyboardModifiers keys = Qt::NoModifier) { Drag(Screen(a), Screen(b), keys); }
  TPoint Origin;
};

TEST_F(ShapeTest, RectangleAndEllipseSelectionsCombineByTheirMode) {
  SetTool(ToolId::RectangleSelection);
  const TPoint a = Origin, b{Origin.X + 40, Origin.Y + 30};
  DragPicture(a, b);
  ASSERT_TRUE(G_Mask->Active);
  EXPECT_TRUE(Selected(a.X + 1, a.Y + 1));
  EXPECT_TRUE(Selected(b.X - 1, b.Y - 1));
  EXPECT_FALSE(Selected(b.X + 3, b.Y + 3));
  EXPECT_FALSE(Selected(a.X - 3, a.Y));
  // Ctrl adds a second rectangle; the mode box shows "=" again afterwards.
  const TPoint c{Origin.X + 100, Origin.Y}, d{Origin.X + 120, Origin.Y + 20};
  DragPicture(c, d, Qt::ControlModifier);
  EXPECT_TRUE(Selected(a.X + 1, a.Y + 1));
  EXPECT_TRUE(Selected(c.X + 5, c.Y + 5));
  EXPECT_EQ(Form->ComboBox_SelMode->currentIndex(), 0);
  // Alt takes a part away.
  DragPicture({a.X - 5, a.Y - 5}, {a.X + 10, b.Y + 5}, Qt::AltModifier);
  EXPECT_FALSE(Selected(a.X + 3, a.Y + 3));
  EXPECT_TRUE(Selected(a.X + 20, a.Y + 3));
  // A click without movement leaves the selection as it is.
  const TMaskArray before = G_Mask->Cells;
  DragPicture({Origin.X + 200, Origin.Y + 100}, {Origin.X + 200, Origin.Y + 100});
  EXPECT_EQ(G_Mask->Cells, before);
  // An ellipse: its middle, not the corners of its box.
  SetTool(ToolId::EllipseSelection);
  DragPicture(Origin, {Origin.X + 60, Origin.Y + 40});
  EXPECT_TRUE(Selected(Origin.X + 30, Origin.Y + 20));
  EXPECT_FALSE(Selected(Origin.X + 2, Origin.Y + 2));
  EXPECT_FALSE(Selected(Origin.X + 58, Origin.Y + 38));
}

TEST_F(ShapeTest, ThePolygonLassoClosesAtItsFirstVertex) {
  SetTool(ToolId::PolygonLasso);
  const TPoint v[] = {Origin, {Origin.X + 50, Origin.Y}, {Origin.X + 50, Origin.Y + 50}};
  for (const TPoint& p : v) {
    Mouse(QEvent::MouseButtonPress, Screen(p));
    Mouse(QEvent::MouseButtonRelease, Screen(p));
    EXPECT_TRUE(Form->CanvasDrag);  // the polygon goes on
  }
  Mouse(QEvent::MouseButtonPress, Screen({Origin.X + 1, Origin.Y + 1}));
  Mouse(QEvent::MouseButtonRelease, Screen({Origin.X + 1, Origin.Y + 1}));
  EXPECT_FALSE(Form->CanvasDrag);
  ASSERT_TRUE(G_Mask->Active);
  EXPECT_TRUE(Selected(Origin.X + 40, Origin.Y + 10));   // inside the triangle
  EXPECT_FALSE(Selected(Origin.X + 10, Origin.Y + 40));  // beyond its diagonal
}

// A shape of several presses ends as its tool says: the polygon lasso at a right click, a curve at
// its fourth press (its two ends, then its two control points).
TEST_F(ShapeTest, AClickSequenceEndsWhereItsShapeEnds) {
  const struct {
    ToolId Tool;
    Qt::MouseButton Last;
  } cases[] = {{ToolId::PolygonLasso, Qt::RightButton}, {ToolId::BezierSelection, Qt::LeftButton}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Tool));
    SetTool(c.Tool);
    for (int k = 0; k < 4; ++k) {
      const QPoint at = Screen({Origin.X + 40 * (k % 2), Origin.Y + 20 * k});
      const Qt::MouseButton button = k == 3 ? c.Last : Qt::LeftButton;
      Mouse(QEvent::MouseButtonPress, at, button);
      Mouse(QEvent::MouseButtonRelease, at, button);
      if (k < 3) {
        EXPECT_TRUE(Form->CanvasDrag) << "press " << k;
      }
    }
    EXPECT_FALSE(Form->CanvasDrag);
    EXPECT_TRUE(G_Mask->Active);
  }
}

// Another project shown while a shape is half done ends it as letting go would: a curve or polygon
// between its presses goes unfinished and a held outline is let go where the pointer is. The drag
// stops, the pointer is free for the menus and the tabs, and the new project is drawn.
TEST_F(ShapeTest, AnotherProjectShownMidShapeEndsTheShapeAndFreesThePointer) {
  enum class Left { Unchanged, Painted, Selected };
  const struct {
    ToolId Tool;
    int Presses;   // presses let go before the switch; 0: the button is held, the pointer moved
    Left Project;  // the first project afterwards
  } cases[] = {{ToolId::Bezier, 2, Left::Unchanged},       {ToolId::BezierSelection, 2, Left::Unchanged},
               {ToolId::PolygonLasso, 2, Left::Unchanged}, {ToolId::PolygonLasso, 3, Left::Unchanged},
               {ToolId::RegularPolygon, 0, Left::Painted}, {ToolId::RectangleSelection, 0, Left::Selected}};
  QMenuBar* bar = Form->menuBar();
  ASSERT_TRUE(bar);
  // A click through the window, as the window system delivers it: a widget holding the mouse takes it.
  const auto clickInWindow = [this](QWidget* W, QPoint At) {
    QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, {}, W->mapTo(Form, At));
    QApplication::processEvents();
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tool " << int(c.Tool) << ", " << c.Presses << " presses");
    ASSERT_EQ(G_ProjectsShell->ActiveIndex, 0);
    Form->Command(QStringLiteral("Disattiva1"))->trigger();
    TBitmap before;
    before.Assign(*G_Output->Background);
    SetTool(c.Tool);
    const TPoint corners[] = {Origin, {Origin.X + 40, Origin.Y}, {Origin.X + 40, Origin.Y + 30}};
    if (c.Presses == 0) {
      Mouse(QEvent::MouseButtonPress, Screen(corners[0]));
      Mouse(QEvent::MouseMove, Screen(corners[2]), Qt::LeftButton);
      EXPECT_TRUE(WaitForDragTick(*Form, Screen(corners[2])));
    } else {
      for (int k = 0; k < c.Presses; ++k) {
        Mouse(QEvent::MouseButtonPress, Screen(corners[k]));
        Mouse(QEvent::MouseButtonRelease, Screen(corners[k]));
      }
      Mouse(QEvent::MouseMove, Screen({Origin.X, Origin.Y + 50}), Qt::NoButton);
    }
    ASSERT_TRUE(Form->Timer_Display->isActive());
    // A second start hands a picture over meanwhile; it opens and is shown.
    const QString other = Temp.File(QStringLiteral("other%1.png").arg(++n));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(200, 30, 10 * n));
    ASSERT_TRUE(picture.save(other));
    const QByteArray bytes = other.toUtf8();
    TCopyDataStruct data;
    data.cbData = uint32_t(bytes.size());
    data.lpData = bytes.constData();
    SendMessage(Form, WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
    ASSERT_TRUE(ProcessUntil([&] { return G_CurrentProject && G_CurrentProject->FileName == other; }));
    QTest::qWait(50);
    // The held button comes up on the canvas at last: it was let go already and does nothing.
    if (c.Presses == 0) Mouse(QEvent::MouseButtonRelease, Screen(corners[2]));
    EXPECT_FALSE(Form->Timer_Display->isActive());
    EXPECT_FALSE(Form->CanvasDrag);
    EXPECT_FALSE(Pointer_IsClipped());
    EXPECT_EQ(Pointer_Captured(), nullptr);
    EXPECT_EQ(G_Output->Background->PixelColor(5, 5), RGB(200, 30, 10 * n)) << "the new picture is untouched";
    EXPECT_TRUE(ProcessUntil([&] {
      return Form->Image1->Picture().PixelColor(View_ImageToScreenX(5), View_ImageToScreenY(5)) == RGB(200, 30, 10 * n);
    })) << "the canvas shows the new picture";
    // The pointer is free: a click on the menu bar opens its menu.
    QAction* file = bar->actions().value(0);
    ASSERT_TRUE(file);
    clickInWindow(bar, bar->actionGeometry(file).center());
    EXPECT_TRUE(ProcessUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
    QApplication::processEvents();
    // The first project's tab brings it back; the other one is closed again.
    QTabBar* tabs = Form->TabPageControl->tabBar();
    clickInWindow(tabs, tabs->tabRect(0).center());
    ASSERT_TRUE(ProcessUntil([] { return G_ProjectsShell->ActiveIndex == 0 && Project_IsOpen(); }));
    ClickProjectTab(Form, 1);
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Close File")}));
    ASSERT_EQ(G_ProjectsShell->Count(), 1);
    EXPECT_EQ(PicturesEqual(*G_Output->Background, before, 0), c.Project != Left::Painted);
    EXPECT_EQ(G_Mask->Active, c.Project == Left::Selected);
  }
}

TEST_F(ShapeTest, DrawingToolsPaintTheirShapeAndOneUndoTakesItBack) {
  TFormTools& tools = *Form->FormTools;
  SetTool(ToolId::Rectangle);
  tools.CheckBox_TabDrawing_Filled->setChecked(false);
  tools.CheckBox_TabDrawing_AAlias->setChecked(false);
  tools.UpDown_pensize->setValue(1);
  const TColor inside = G_Output->Background->PixelColor(Origin.X + 10, Origin.Y + 10);
  DragPicture(Origin, {Origin.X + 30, Origin.Y + 20});
  const TColor paint = RGB(10, 200, 30);
  EXPECT_EQ(G_Output->Background->PixelColor(Origin.X, Origin.Y), paint);
  EXPECT_EQ(G_Output->Background->PixelColor(Origin.X + 15, Origin.Y), paint);
  // Right column and bottom row of the drag rectangle are left out.
  EXPECT_EQ(G_Output->Background->PixelColor(Origin.X + 29, Origin.Y + 10), paint);
  EXPECT_EQ(G_Output->Background->PixelColor(Origin.X + 15, Origin.Y + 19), paint);
  EXPECT_EQ(G_Output->Background->PixelColor(Origin.X + 10, Origin.Y + 10), inside);
  EXPECT_NE(G_Output->Background->PixelColor(Origin.X + 30, Origin.Y + 10), paint);
  EXPECT_NE(G_Output->Background->PixelColor(Origin.X + 15, Origin.Y + 20), paint);
  // A one-pixel line keeps its end pixel.
  SetTool(ToolId::Line);
  tools.CheckBox_TabDrawing_AAlias->setChecked(false);
  const TPoint l0{Origin.X, Origin.Y + 50}, l1{Origin.X + 25, Origin.Y + 50};
  DragPicture(l0, l1);
  for (int x : {l0.X, l0.X + 12, l1.X}) EXPECT_EQ(G_Output->Background->PixelColor(x, l0.Y), paint) << x;
  EXPECT_NE(G_Output->Background->PixelColor(l1.X + 1, l0.Y), paint);
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")}));
  EXPECT_NE(G_Output->Background->PixelColor(l0.X + 12, l0.Y), paint);
  EXPECT_EQ(G_Output->Background->PixelColor(Origin.X + 15, Origin.Y), paint);
}

// A click on the canvas with no tool starts nothing, and leaves nothing running either: the next
// tool's first press is a first press, with its undo step.
TEST_F(ShapeTest, AClickWithNoToolLeavesTheNextToolsFirstPressWhole) {
  ASSERT_TRUE(ClickToolButton(Form->toolbar1, QStringLiteral("No tool selected")));
  Mouse(QEvent::MouseButtonPress, Screen(Origin));
  Mouse(QEvent::MouseButtonRelease, Screen(Origin));
  ASSERT_TRUE(ClickToolButton(Form->toolbar1, QStringLiteral("Rectangle tool")));
  TFormTools& tools = *Form->FormTools;
  tools.CheckBox_TabDrawing_Filled->setChecked(false);
  tools.CheckBox_TabDrawing_AAlias->setChecked(false);
  tools.UpDown_pensize->setValue(1);
  const TColor before = G_Output->Background->PixelColor(Origin.X, Origin.Y);
  DragPicture(Origin, {Origin.X + 30, Origin.Y + 20});
  EXPECT_EQ(G_Output->Background->PixelColor(Origin.X, Origin.Y), RGB(10, 200, 30));
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")}));
  EXPECT_EQ(G_Output->Background->PixelColor(Origin.X, Origin.Y), before);
}

TEST_F(ShapeTest, ARectangleOnATransparentLayerMakesTheLayerOpaqueWhereItLies) {
  TBitmap clear(120, 80, pf32bit);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) clear.ScanLine(y)[x * 4 + 3] = 255;  // fully transparent
  TKavroObject o;
  o.Name = QStringLiteral("L");
  o.Bitmap = &clear;
  o.X = Origin.X - 10;
  o.Y = Origin.Y - 10;
  Layers_SetCurrentImageLayer(Layers_AddImageLayer(o, true, -1));
  TFormTools& tools = *Form->FormTools;
  SetTool(ToolId::Rectangle);
  tools.CheckBox_TabDrawing_Filled->setChecked(false);
  tools.CheckBox_TabDrawing_AAlias->setChecked(false);
  tools.UpDown_pensize->setValue(1);
  DragPicture(Origin, {Origin.X + 30, Origin.Y + 20});
  TBitmap layer;
  Layers_LoadBitmap(false, G_CurrentProject->CurrentImgLayerIndex, layer);
  const auto at = [&](int x, int y) { return layer.ScanLine(y - o.Y) + (x - o.X) * 4; };
  // On the outline the layer holds the colour and is opaque; inside and outside it stays clear.
  for (const TPoint p : {TPoint{Origin.X, Origin.Y}, TPoint{Origin.X + 15, Origin.Y}, TPoint{Origin.X + 29, Origin.Y + 10}}) {
    EXPECT_EQ(at(p.X, p.Y)[3], 0) << p.X << "," << p.Y;
    EXPECT_EQ(RGB(at(p.X, p.Y)[2], at(p.X, p.Y)[1], at(p.X, p.Y)[0]), RGB(10, 200, 30));
  }
  EXPECT_EQ(at(Origin.X + 10, Origin.Y + 10)[3], 255);
  EXPECT_EQ(at(Origin.X - 5, Origin.Y - 5)[3], 255);
}

TEST_F(ShapeTest, AFilledRectangleWithAHatchPaintsThePatternInside) {
  TFormTools& tools = *Form->FormTools;
  SetTool(ToolId::Rectangle);
  tools.CheckBox_TabDrawing_Filled->setChecked(true);
  tools.CheckBox_TabDrawing_AAlias->setChecked(false);
  tools.UpDown_pensize->setValue(1);
  tools.FillItems[3]->setChecked(true);  // "Fill 4": cross hatch
  const TPoint a{Origin.X + 3, Origin.Y + 3}, b{a.X + 40, a.Y + 30};
  TBitmap before;
  before.Assign(*G_Output->Background);
  DragPicture(a, b);
  const TColor paint = RGB(10, 200, 30);
  for (int y = a.Y + 1; y < b.Y - 1; ++y)
    for (int x = a.X + 1; x < b.X - 1; ++x) {
      // The pattern lies on the picture's own grid of 8: column 4 and row 3 of every cell.
      const bool hatch = x % 8 == 4 || y % 8 == 3;
      EXPECT_EQ(G_Output->Background->PixelColor(x, y), hatch ? paint : before.PixelColor(x, y)) << x << "," << y;
    }
  tools.FillItems[0]->setChecked(true);
  tools.CheckBox_TabDrawing_Filled->setChecked(false);
}

TEST_F(ShapeTest, TheWandSelectsTheConnectedPatchAndTheFillPaintsIt) {
  // A red patch of 20 x 10 and a second one not connected to it.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      G_Output->Background->Canvas().SetPixels(Origin.X + x, Origin.Y + y, RGB(255, 0, 0));
      G_Output->Background->Canvas().SetPixels(Origin.X + 40 + x, Origin.Y + y, RGB(255, 0, 0));
    }
  Layers_MarkChanged(TLayerChange::ImagePixels, 0, 0);
  Form->RefreshView(true, false);
  SetTool(ToolId::MagicWand);
  Form->FormTools->rxSlider3->SetSliderPos(0);
  const QPoint at = Screen({Origin.X + 5, Origin.Y + 5});
  Mouse(QEvent::MouseButtonPress, at);
  Mouse(QEvent::MouseButtonRelease, at);
  ASSERT_TRUE(G_Mask->Active);
  EXPECT_TRUE(Selected(Origin.X, Origin.Y));
  EXPECT_TRUE(Selected(Origin.X + 19, Origin.Y + 9));
  EXPECT_FALSE(Selected(Origin.X + 20, Origin.Y));
  EXPECT_FALSE(Selected(Origin.X + 45, Origin.Y + 5));
  // The colour range takes both patches.
  SetTool(ToolId::SelectByColor);
  Form->FormTools->rxSlider3->SetSliderPos(0);
  Mouse(QEvent::MouseButtonPress, at);
  Mouse(QEvent::MouseButtonRelease, at);
  EXPECT_TRUE(Selected(Origin.X + 45, Origin.Y + 5));
  // The fill at tolerance 0 paints the first patch only; the selection keeps it in.
  G_Mask->Active = false;
  SetTool(ToolId::Fill);
  Form->FormTools->rxSlider6->SetSliderPos(0);
  Mouse(QEvent::MouseButtonPress, at);
  Mouse(QEvent::MouseButtonRelease, at);
  const TColor paint = RGB(10, 200, 30);
  EXPECT_EQ(G_Output->Background->PixelColor(Origin.X + 19, Origin.Y + 9), paint);
  EXPECT_EQ(G_Output->Background->PixelColor(Origin.X + 45, Origin.Y + 5), RGB(255, 0, 0));
  EXPECT_NE(G_Output->Background->PixelColor(Origin.X + 20, Origin.Y + 5), paint);
}

TEST_F(ShapeTest, SelectionCommandsSelectAllInvertAndUndo) {
  EXPECT_FALSE(Form->Command(QStringLiteral("Inverti1"))->isEnabled());
  G_WorkArea = {Origin.X, Origin.Y, Origin.X + 20, Origin.Y + 10};
  Form->Command(QStringLiteral("SelectAll1"))->trigger();
  ASSERT_TRUE(G_Mask->Active);
  EXPECT_TRUE(Selected(Origin.X, Origin.Y));
  EXPECT_TRUE(Selected(Origin.X + 19, Origin.Y + 9));
  EXPECT_FALSE(Selected(Origin.X + 20, Origin.Y));
  EXPECT_EQ(G_WorkArea.WorkArea_Right, 800);  // the work area is whole again
  EXPECT_TRUE(Form->Command(QStringLiteral("Inverti1"))->isEnabled());
  Form->Command(QStringLiteral("Inverti1"))->trigger();
  EXPECT_FALSE(Selected(Origin.X, Origin.Y));
  EXPECT_TRUE(Selected(Origin.X + 20, Origin.Y));
  Form->Command(QStringLiteral("UndoSelection"))->trigger();
  EXPECT_TRUE(Selected(Origin.X, Origin.Y));
  EXPECT_FALSE(Selected(Origin.X + 20, Origin.Y));
  Form->Command(QStringLiteral("RedoSelection"))->trigger();
  EXPECT_FALSE(Selected(Origin.X, Origin.Y));
  // Disabled, the selection is kept but off.
  Form->Command(QStringLiteral("Disattiva1"))->trigger();
  EXPECT_FALSE(G_Mask->Active);
}

TEST_F(ShapeTest, SelectionRedoWrapsFromTheLastRingFileToTheFirst) {
  Form->Command(QStringLiteral("SelectAll1"))->trigger();
  // Twenty changes fill the ring: the position is at its last file, 20.
  while (G_SelUndoPosition < 20) Form->Command(QStringLiteral("Inverti1"))->trigger();
  QAction* redo = Form->Command(QStringLiteral("RedoSelection"));
  ASSERT_TRUE(redo->isEnabled()) << "the file after 20 is 1, and it exists";
  redo->trigger();
  EXPECT_EQ(G_SelUndoPosition, 1);
}

// ---- the rest of the Selection menu, the transform dialog, painting a selection, the palettes

// With the program's helpers (pixel effects, textures, gradient, brush) and a textures folder of
// two tiles.
class SelectionMenuTest : public ShapeTest {
 protected:
  void SetUp() override {
    G_LastFolder_Texture = Temp.File(QStringLiteral("textures/stone")) + QLatin1Char('/');
    QDir().mkpath(G_LastFolder_Texture);
    for (const auto& [name, color] : {std::pair{"a.png", qRgb(200, 10, 10)}, std::pair{"b.png", qRgb(10, 10, 200)}}) {
      QImage tile(8, 8, QImage::Format_RGB32);
      tile.fill(color);
      for (int i = 0; i < 8; ++i) tile.setPixel(i, i, qRgb(255, 255, 255));
      ASSERT_TRUE(tile.save(G_LastFolder_Texture + QLatin1String(name)));
    }
    if (!G_Pixlib) {
      CreateGlobalHelpers();
      OwnHelpers = true;
    }
    if (!G_Gradient) Gradient_CreateProgramGradient(QString()), OwnGradient = true;
    if (!G_Brush) G_Brush = std::make_unique<TKavroBrush>(), OwnBrush = true;
    ShapeTest::SetUp();
    // A library of its own over the test's folder; the palette the project brought up listens to
    // the one it replaces, so it goes first.
    delete Form->FormTexture;
    Form->FormTexture = nullptr;
    Form->Command(QStringLiteral("Textures1"))->setChecked(false);
    G_LastFolder_Texture = Temp.File(QStringLiteral("textures")) + QLatin1Char('/');
    std::swap(KeptShell, G_TexturesShell);
    G_TexturesShell = std::make_unique<TKavro_Textures_Shell>();
  }
  void TearDown() override {
    SetDialogAnswerer(nullptr);
    SetModalFormAnswerer(nullptr);
    if (G_FormQuickBrowse) delete G_FormQuickBrowse;
    if (Form->FormSelectionTransform) delete Form->FormSelectionTransform.data();
    ShapeTest::TearDown();
    G_TexturesShell = std::move(KeptShell);
    if (OwnBrush) G_Brush.reset();
    if (OwnGradient) G_Gradient.reset();
    if (OwnHelpers) FreeGlobalHelpers();
  }
  // A selection of the rectangle (right and bottom exclusive) through Select All.
  void SelectRect(int l, int t, int r, int b) {
    G_WorkArea = {l, t, r, b};
    Form->Command(QStringLiteral("SelectAll1"))->trigger();
  }
  static uint8_t MaskAt(int x, int y) { return G_Mask->MaskBitmap->ScanLine(y)[x]; }
  // Shows a palette through its Window menu item (a checked item hides it first).
  void ShowPaletteByItem(const char* Item, TPaletteFrame* const& Palette) {
    QAction* a = Form->Command(QLatin1String(Item));
    ASSERT_TRUE(a) << Item;
    if (Palette && Palette->isVisible() && a->isChecked()) return;
    if (a->isChecked()) {
      ASSERT_TRUE(RunMenuCommand(Form, a)) << Item;
    }
    ASSERT_TRUE(RunMenuCommand(Form, a)) << Item;
  }
  bool Enabled(const char* name) const { return Form->Command(QLatin1String(name))->isEnabled(); }
  bool OwnHelpers = false, OwnGradient = false, OwnBrush = false;
  std::unique_ptr<TKavro_Textures_Shell> KeptShell;
};

TEST_F(SelectionMenuTest, ImproveSharpnessSelectsTheDetailedAreasBeforeTheUnsharpMask) {
  ASSERT_FALSE(G_Mask->Active);
  ScopedModalFormAnswerer doTask([](QDialog&) { return mrOk; });
  QAction* task = Form->Command(QStringLiteral("ImproveSharpness1"));
  ASSERT_TRUE(task && task->isEnabled());
  task->trigger();
  EXPECT_TRUE(G_Mask->Active) << "the sharpening lands on the detailed areas only";
  ASSERT_TRUE(Form->FormFilters);
  EXPECT_TRUE(Form->FormFilters->isVisible());
  Form->FormFilters->close();
}

TEST_F(SelectionMenuTest, CommandsNeedingASelectionFollowIt) {
  const char* const needing[] = {"Salva1", "Applicasfumatura1", "FillHoles1", "Ridefinisci1", "Equalize2",
                                 "EditSelectioninaNewProject1"};
  for (const char* name : needing) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_TRUE(Enabled("Importa1"));
  SelectRect(Origin.X, Origin.Y, Origin.X + 20, Origin.Y + 10);
  for (const char* name : needing) EXPECT_TRUE(Enabled(name)) << name;
  // The layer's alpha can be taken only from a layer above the background.
  Form->MenuOf(QStringLiteral("Maschera1"))->aboutToShow();
  EXPECT_FALSE(Enabled("SelectCurrentLayerMask1"));
}

TEST_F(SelectionMenuTest, SaveLoadFillGapsAndFeather) {
  // A frame: selected ring around an unselected hole.
  SelectRect(Origin.X, Origin.Y, Origin.X + 30, Origin.Y + 30);
  G_WorkArea = {Origin.X + 10, Origin.Y + 10, Origin.X + 20, Origin.Y + 20};
  // Alt takes the inner square away.
  SetTool(ToolId::RectangleSelection);
  DragPicture({Origin.X + 10, Origin.Y + 10}, {Origin.X + 20, Origin.Y + 20}, Qt::AltModifier);
  ASSERT_EQ(MaskAt(Origin.X + 15, Origin.Y + 15), 255);
  ASSERT_EQ(MaskAt(Origin.X + 5, Origin.Y + 15), 0);
  G_WorkArea = {0, 0, 800, 600};

  const QString file = Temp.File(QStringLiteral("frame.bmp"));
  SetDialogAnswerer([&](const TDialogRequest&) {
    TDialogAnswer a;
    a.Result = mrOk;
    a.FileNames = {file};
    a.Value = file;
    return a;
  });
  Form->Command(QStringLiteral("Salva1"))->trigger();
  ASSERT_TRUE(QFileInfo(file).isFile());
  TBitmap saved;
  saved.LoadFromFile(file);
  EXPECT_EQ(saved.PixelFormat(), pf8bit);
  EXPECT_EQ(saved.Width(), 800);

  Form->Command(QStringLiteral("FillHoles1"))->trigger();
  EXPECT_EQ(MaskAt(Origin.X + 15, Origin.Y + 15), 0);
  EXPECT_TRUE(Selected(Origin.X + 15, Origin.Y + 15));

  // Loading brings the frame back and opens the transform dialog.
  Form->Command(QStringLiteral("Importa1"))->trigger();
  EXPECT_EQ(MaskAt(Origin.X + 15, Origin.Y + 15), 255);
  EXPECT_EQ(MaskAt(Origin.X + 5, Origin.Y + 15), 0);
  EXPECT_EQ(G_LastFolder_Selections, Temp.Path() + QLatin1Char('/'));
  ASSERT_TRUE(Form->FormSelectionTransform);
  EXPECT_TRUE(Form->FormSelectionTransform->isVisible());
  Form->FormSelectionTransform->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Form->FormSelectionTransform);

  // A damaged file: a clear message and the selection as it was.
  const QString bad = Temp.File(QStringLiteral("bad.bmp"));
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("BMnot a picture");
  f.close();
  QStringList messages;
  SetDialogAnswerer([&](const TDialogRequest& r) {
    TDialogAnswer a;
    a.Result = mrOk;
    if (r.Kind == dkOpenFile) a.FileNames = {bad}, a.Value = bad;
    else messages << r.Text;
    return a;
  });
  Form->Command(QStringLiteral("Importa1"))->trigger();
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(MaskAt(Origin.X + 5, Origin.Y + 15), 0);
  EXPECT_FALSE(Form->FormSelectionTransform);

  // Feather softens the inner edge of the ring; the radius is remembered.
  ScopedModalFormAnswerer radius([](QDialog& d) {
    auto& q = dynamic_cast<TFormInputQuery_Edit1&>(d);
    EXPECT_EQ(q.windowTitle(), QStringLiteral("Apply Feather"));
    q.SpinEdit1->setText(QStringLiteral("3"));
    return 1;
  });
  Form->Command(QStringLiteral("Applicasfumatura1"))->trigger();
  const uint8_t edge = MaskAt(Origin.X + 10, Origin.Y + 15);
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
  EXPECT_EQ(RegReadFloat(QStringLiteral("Settings_General"), QStringLiteral("selection_feather"), 1), 3);
  EXPECT_EQ(MaskAt(Origin.X + 300, Origin.Y + 300), 255);
}

TEST_F(SelectionMenuTest, SelectionsFromThePictureTakeWhatTheyName) {
  // A bright red patch and a green one on the darker picture.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      G_Output->Background->Canvas().SetPixels(Origin.X + x, Origin.Y + y, RGB(255, 0, 0));
      G_Output->Background->Canvas().SetPixels(Origin.X + 40 + x, Origin.Y + y, RGB(0, 200, 0));
    }
  Layers_MarkChanged(TLayerChange::ImagePixels, 0, 0);
  Form->RefreshView(true, false);
  // Threshold over red 250..255: the patch is selected, the rest not.
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& q = dynamic_cast<TFormInputQuery_Slider3&>(d);
      q.Slider1->SetSliderPos(250);
      q.SliderMoved(q.Slider1);
      q.ComboBox_Extra->setCurrentIndex(1);
      return 1;
    });
    Form->Command(QStringLiteral("SelectChannelThreshold1"))->trigger();
  }
  ASSERT_TRUE(G_Mask->Active);
  EXPECT_EQ(MaskAt(Origin.X + 5, Origin.Y + 5), 0);
  EXPECT_EQ(MaskAt(Origin.X + 5, Origin.Y + 50), 255);
  // "Red..": strongest on the patch; green pixels stay out.
  {
    ScopedModalFormAnswerer answer([](QDialog& d) { return dynamic_cast<TFormInputQuery_Edit1&>(d).windowTitle() == "Selectivity" ? 1 : 2; });
    Form->Command(QStringLiteral("Red1"))->trigger();
  }
  EXPECT_LT(MaskAt(Origin.X + 10, Origin.Y + 5) + 100, MaskAt(Origin.X + 50, Origin.Y + 5));
  EXPECT_GT(MaskAt(Origin.X + 50, Origin.Y + 5), 200);
  // A cancelled query leaves the selection as it was.
  const TMaskArray before = G_Mask->Cells;
  {
    ScopedModalFormAnswerer cancel([](QDialog&) { return 2; });
    Form->Command(QStringLiteral("Green1"))->trigger();
  }
  EXPECT_EQ(G_Mask->Cells, before);
  // "Project to > Selection": bright selected more strongly than dark.
  Form->Command(QStringLiteral("Makeaselectionfromcurrentproject1"))->trigger();
  G_Output->Background->Canvas().SetPixels(0, 0, RGB(255, 255, 255));
  EXPECT_LT(MaskAt(Origin.X + 5, Origin.Y + 5), MaskAt(0, 599));
}

TEST_F(SelectionMenuTest, TheTransformDialogPreviewsAndCancelKeepsTheSelection) {
  SelectRect(Origin.X, Origin.Y, Origin.X + 40, Origin.Y + 20);
  Form->Command(QStringLiteral("Ridefinisci1"))->trigger();
  auto* dialog = qobject_cast<TFormSelectionTransform*>(Form->FormSelectionTransform.data());
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(Form->isEnabled());  // the dialog holds the window
  const TInclusiveRect start = G_Mask->Bounds;
  // OK at the start positions changes nothing.
  int refreshes = 0;
  const auto refresh = Form->RefreshView;
  Form->RefreshView = [&](bool a, bool b) {
    ++refreshes;
    refresh(a, b);
  };
  dialog->Slider_Rotate->SetSliderPos(90);
  int32_t pos = 90;
  dialog->Slider_Rotate->OnChange(dialog->Slider_Rotate, pos, TSlider{});
  EXPECT_GT(refreshes, 0);
  EXPECT_EQ(dialog->Label6->text(), QStringLiteral("90 \u00B0"));
  EXPECT_EQ(G_Mask->Bounds, start);  // the preview put the selection back
  QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(G_Mask->Bounds, start);
  EXPECT_TRUE(Form->isEnabled());
  Form->RefreshView = refresh;
  // A fresh dialog: width 50 %, OK.
  Form->Command(QStringLiteral("Ridefinisci1"))->trigger();
  dialog = qobject_cast<TFormSelectionTransform*>(Form->FormSelectionTransform.data());
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->Slider_Width->SliderPos(), 100);
  dialog->Slider_Width->SetSliderPos(50);
  QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
  EXPECT_NEAR(G_Mask->Bounds.Width(), 20, 1);
  EXPECT_NEAR(G_Mask->Bounds.Height(), 20, 1);
  Form->Command(QStringLiteral("UndoSelection"))->trigger();
  EXPECT_EQ(G_Mask->Bounds, start);
}

TEST_F(SelectionMenuTest, PaintingASelectionMarksTheBrushWithinTheWorkArea) {
  G_Brush->SetBrushIndex(-1);
  G_Brush->SetRadius(4);
  G_Brush->SetHardness(100);
  G_WorkArea = {Origin.X, Origin.Y, Origin.X + 100, Origin.Y + 100};
  SetTool(ToolId::SelectByPainting);
  const TPoint a{Origin.X + 2, Origin.Y + 20}, b{Origin.X + 60, Origin.Y + 20};
  // A dab at every tick: small steps paint a continuous band.
  const auto paint = [&] {
    Mouse(QEvent::MouseMove, Screen(a));
    Mouse(QEvent::MouseButtonPress, Screen(a));
    for (int x = a.X; x <= b.X; x += 4) {
      Mouse(QEvent::MouseMove, Screen({x, a.Y}), Qt::LeftButton);
      EXPECT_TRUE(WaitForDragTick(*Form, Screen({x, a.Y})));
    }
  };
  paint();
  Mouse(QEvent::MouseButtonRelease, Screen(b));
  ASSERT_TRUE(G_Mask->Active);
  EXPECT_TRUE(Selected(Origin.X + 30, Origin.Y + 20));
  EXPECT_TRUE(Selected(Origin.X + 30, Origin.Y + 18));
  EXPECT_FALSE(Selected(Origin.X + 30, Origin.Y + 30));
  EXPECT_FALSE(Selected(Origin.X - 1, Origin.Y + 20));  // never outside the work area
  // A second pass in "+" over the painted cells inverts none of them on the display.
  Form->ComboBox_SelMode->setCurrentIndex(1);
  paint();
  const TColor shown = Layers_ShownPicture().PixelColor(Origin.X + 30, Origin.Y + 20);
  EXPECT_EQ(G_Display->Bitmap->PixelColor(Origin.X + 30, Origin.Y + 20), shown);
  Mouse(QEvent::MouseButtonRelease, Screen(b));
  Form->ComboBox_SelMode->setCurrentIndex(0);
  EXPECT_TRUE(Selected(Origin.X + 30, Origin.Y + 20));
}

TEST_F(SelectionMenuTest, WithUseBrushTheOutlineIsPaintedByTheBrush) {
  TFormTools& tools = *Form->FormTools;
  SetTool(ToolId::Rectangle);
  tools.CheckBox_TabDrawing_Filled->setChecked(false);
  tools.CheckBox_TabDrawing_UseBrush->setChecked(true);
  const TPoint a = Origin, b{Origin.X + 80, Origin.Y + 60};
  const TColor outside = G_Output->Background->PixelColor(a.X - 2, a.Y + 30);
  const TColor middle = G_Output->Background->PixelColor(a.X + 40, a.Y + 30);
  DragPicture(a, b);
  // The brush is wider than the one-pixel pen: it reaches beyond the rectangle's edge.
  EXPECT_NE(G_Output->Background->PixelColor(a.X - 2, a.Y + 30), outside);
  EXPECT_EQ(G_Output->Background->PixelColor(a.X + 40, a.Y + 30), middle);
  tools.CheckBox_TabDrawing_UseBrush->setChecked(false);
}

TEST_F(SelectionMenuTest, TheTexturePaletteOpensFromTheViewMenuAndFillsAtItsScale) {
  QAction* item = Form->Command(QStringLiteral("Textures1"));
  ASSERT_TRUE(item->isEnabled());
  if (item->isChecked()) item->trigger();
  item->trigger();
  auto* palette = qobject_cast<TFormTexture*>(Form->FormTexture);
  ASSERT_TRUE(palette);
  ASSERT_TRUE(palette->isVisible());
  EXPECT_TRUE(item->isChecked());
  EXPECT_EQ(palette->ComboBox1->currentText(), QStringLiteral("stone"));
  EXPECT_EQ(palette->windowTitle(), QStringLiteral("Texture - a.png"));
  ASSERT_TRUE(palette->btn_Apply->isEnabled());
  // Scale 200 %: each texture pixel covers 2 x 2 picture pixels from the work area's origin.
  palette->Slider_TextureScaling->SetSliderPos(200);
  int32_t pos = 200;
  palette->Slider_TextureScaling->OnChange(palette->Slider_TextureScaling, pos, TSlider{});
  EXPECT_EQ(G_TexturesShell->Scale, 200);
  G_WorkArea = {0, 0, 64, 64};
  QTest::mouseClick(palette->btn_Apply, Qt::LeftButton);
  const TColor red = RGB(200, 10, 10);
  // At 100 % (9, 1) would lie on the white diagonal of the second tile.
  const auto near = [](TColor a, TColor b) {
    return std::abs(GetRValue(a) - GetRValue(b)) < 30 && std::abs(GetGValue(a) - GetGValue(b)) < 30 &&
           std::abs(GetBValue(a) - GetBValue(b)) < 30;
  };
  EXPECT_TRUE(near(G_Output->Background->PixelColor(9, 1), red));
  EXPECT_FALSE(near(G_Output->Background->PixelColor(6, 6), red));
  EXPECT_GT(GetGValue(G_Output->Background->PixelColor(6, 6)), 128);  // the white diagonal
  EXPECT_TRUE(near(G_Output->Background->PixelColor(40, 20), red));
  EXPECT_EQ(G_Output->Background->PixelColor(70, 70), RGB(70, 70, 77));  // outside the work area
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")}));
  EXPECT_EQ(G_Output->Background->PixelColor(9, 1), RGB(9, 1, 77));
  // A plain click on the view opens the picker; clicking its second thumbnail picks that texture.
  QTest::mouseClick(palette->Image_Texture, Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_TRUE(G_FormQuickBrowse);
  EXPECT_TRUE(palette->Browsing);
  TThumbsBrowser& browser = *G_FormQuickBrowse->ThumbsBrowser1;
  ASSERT_TRUE(ProcessUntil([&] { return browser.ShownThumbsCount() == 2 && !browser.IsLoading(); }));
  const TRect r = browser.ThumbRect(1);
  QTest::mouseClick(&browser, Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  EXPECT_EQ(QFileInfo(G_TexturesShell->LastTextureFile).fileName(), QStringLiteral("b.png"));
  EXPECT_EQ(palette->windowTitle(), QStringLiteral("Texture - b.png"));
  // Hiding the palette closes the picker; showing it again shows the library's settings.
  item->trigger();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(G_FormQuickBrowse);
  G_TexturesShell->Scale = 150;
  item->trigger();
  ASSERT_TRUE(Form->FormTexture);
  EXPECT_EQ(qobject_cast<TFormTexture*>(Form->FormTexture)->Slider_TextureScaling->SliderPos(), 150);
}

TEST_F(SelectionMenuTest, DraggingTheTextureMarkerShiftsTheTile) {
  ShowPaletteByItem("Textures1", Form->FormTexture);
  auto* palette = qobject_cast<TFormTexture*>(Form->FormTexture);
  ASSERT_TRUE(palette);
  TTextureView& view = *palette->Image_Texture;
  // Marker at the tile's origin; dragged past the right edge it stops at the last pixel.
  const QPoint start = view.ToView({0, 0}), to(view.width() + 50, view.ToView({0, 4}).y());
  QTest::mousePress(&view, Qt::LeftButton, {}, start);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), view.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&view, &move);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
  EXPECT_FALSE(G_FormQuickBrowse);  // a drag is no click
  EXPECT_EQ(G_TexturesShell->ShiftX, int(std::nearbyint(7.0 / 8 * 100)));
  EXPECT_EQ(G_TexturesShell->ShiftY, 50);
}

TEST_F(SelectionMenuTest, TheGradientsPaletteFillsTheWorkAreaWithTheGradient) {
  ShowPaletteByItem("MenuGradienti1", Form->FormGradients);
  auto* palette = qobject_cast<TFormGradients*>(Form->FormGradients);
  ASSERT_TRUE(palette);
  ASSERT_TRUE(palette->btn_Apply->isEnabled());
  G_WorkArea = {0, 0, 100, 10};
  QTest::mouseClick(palette->btn_Apply, Qt::LeftButton);
  // The program's gradient runs from black to white across the work area.
  const TColor left = G_Output->Background->PixelColor(0, 5), right = G_Output->Background->PixelColor(99, 5);
  EXPECT_LT(GetRValue(left), 20);
  EXPECT_GT(GetRValue(right), 235);
  EXPECT_EQ(G_Output->Background->PixelColor(150, 5), RGB(150, 5, 77));  // outside: untouched
}

// ---- the layer tools on the canvas

class LayerToolsCanvasTest : public CanvasTest {
 protected:
  // A 200 x 100 layer at 300, 250, made current.
  TKavro_Output_Img_Layer& AddLayer() {
    TBitmap picture(200, 100, pf32bit);
    for (int y = 0; y < 100; ++y) std::fill_n(picture.ScanLine(y), 200 * 4, uint8_t(200));
    TKavroObject o;
    o.Name = QStringLiteral("L");
    o.Bitmap = &picture;
    o.X = 300;
    o.Y = 250;
    const int32_t i = Layers_AddImageLayer(o, true, -1);
    Layers_SetCurrentImageLayer(i);
    TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
    l.KeepProportions = false;
    return l;
  }
  static std::tuple<int, int, int, int> Geometry(const TKavro_Output_Img_Layer& l) {
    return {l.X, l.Y, l.GetWidth(), l.GetHeight()};
  }
  // The pending resize, rotation or transform is applied by the Apply button, then one undo step.
  void ApplyAndUndo(const TKavro_Output_Img_Layer& l, const char* What) {
    Form->button_applyresize->click();
    QApplication::processEvents();
    EXPECT_FALSE(G_Tool_MoveLayer->Engaged || G_Tool_RotateLayer->Engaged || G_Tool_TransformLayer->Engaged) << What;
    const auto applied = Geometry(l);
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")}));
    EXPECT_EQ(Geometry(l), std::tuple(300, 250, 200, 100)) << What << ": undo after " << std::get<2>(applied) << " x "
                                                          << std::get<3>(applied);
  }
};

TEST_F(LayerToolsCanvasTest, MoveResizeRotateAndTransformByTheirHandlesAtTwoZoomsWithOneUndoEach) {
  TKavro_Output_Img_Layer& l = AddLayer();
  for (float zoom : {1.0f, 2.0f}) {
    ZoomTo(Form, zoom);
    QApplication::processEvents();
    ASSERT_FLOAT_EQ(View_Zoom, zoom);
    const int d = 40;  // screen pixels dragged
    const int img = int(d / zoom);

    // Move: a drag inside the layer, away from its handles.
    Form->Command(QStringLiteral("speedbutton_movelayer"))->trigger();
    ASSERT_EQ(G_CurrentToolId, ToolId::MoveLayer);
    Drag(Screen({340, 280}), Screen({340, 280}) + QPoint(d, d / 2));
    EXPECT_EQ(Geometry(l), std::tuple(300 + img, 250 + img / 2, 200, 100)) << "move at zoom " << zoom;
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")}));
    EXPECT_EQ(Geometry(l), std::tuple(300, 250, 200, 100)) << "undo of the move at zoom " << zoom;

    // Resize by the right-middle handle.
    const TPoint right = G_Tool_MoveLayer->GetRightMidPoint();
    ASSERT_EQ(right, (TPoint{499, 300}));
    Drag(Screen(right), Screen(right) + QPoint(d, 0));
    EXPECT_TRUE(G_Tool_MoveLayer->Engaged);
    EXPECT_EQ(Geometry(l), std::tuple(300, 250, 200 + img, 100)) << "resize at zoom " << zoom;
    ApplyAndUndo(l, "resize");

    // Rotate: the handle dragged round to straight below the centre is a quarter turn.
    Form->Command(QStringLiteral("menuPopupRight_LayerTool_Rotate"))->trigger();
    ASSERT_EQ(G_CurrentToolId, ToolId::RotateLayer);
    const TPoint centre = G_Tool_RotateLayer->GetLayerCentre(), handle = G_Tool_RotateLayer->GetHandlePoint();
    ASSERT_EQ(handle.Y, centre.Y);
    Drag(Screen(handle), Screen({centre.X, centre.Y + (handle.X - centre.X)}));
    EXPECT_NEAR(G_Tool_RotateLayer->Angle, std::numbers::pi / 2, 0.03) << "zoom " << zoom;
    EXPECT_NEAR(l.GetWidth(), 100, 2) << "rotate at zoom " << zoom;
    EXPECT_NEAR(l.GetHeight(), 200, 2) << "rotate at zoom " << zoom;
    ApplyAndUndo(l, "rotate");

    // Transform: the bottom-right corner pulled out widens and deepens the layer.
    Form->Command(QStringLiteral("menuPopupRight_LayerTool_Transform"))->trigger();
    ASSERT_EQ(G_CurrentToolId, ToolId::TransformLayer);
    const TPoint corner{499, 349};
    Mouse(QEvent::MouseMove, Screen(corner), Qt::NoButton);
    Drag(Screen(corner), Screen(corner) + QPoint(d, d / 2));
    EXPECT_TRUE(G_Tool_TransformLayer->Engaged);
    EXPECT_NEAR(l.GetWidth(), 200 + img, 2) << "transform at zoom " << zoom;
    EXPECT_NEAR(l.GetHeight(), 100 + img / 2, 2) << "transform at zoom " << zoom;
    ApplyAndUndo(l, "transform");
  }
}

}  // namespace

// ---- repaints during a drag

// The bounding rectangles of the canvas's paint events.
class TPaintRecorder : public QObject {
 public:
  std::vector<QRect> Painted;
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) Painted.push_back(static_cast<QPaintEvent*>(Event)->region().boundingRect());
    return false;
  }
};

class DragRepaintTest : public SelectionMenuTest {
 protected:
  void SetUp() override {
    SelectionMenuTest::SetUp();
    G_CurrentProject->ShowGuides = false;
    G_CurrentProject->ShowGrid = false;
    Form->Image1->installEventFilter(&Recorder);
  }
  void TearDown() override {
    Form->Image1->removeEventFilter(&Recorder);
    SelectionMenuTest::TearDown();
  }
  void Zoom(float z) {
    ZoomTo(Form, z);
    Settle();
  }
  // The tool's palette page and the view's layout settle before the pointer is placed.
  void UseTool(ToolId Tool) {
    SetTool(Tool);
    Settle();
  }
  void Settle() {
    QTest::qWait(50);
    Form->RefreshView(true, false);
    QApplication::processEvents();
  }
  // Press at From, then move in Steps to To, the drag engine ticking at each step; the paint events
  // of the moves after the first are recorded. The button stays down.
  void PressAndMove(TPoint From, TPoint To, int Steps = 6) {
    Mouse(QEvent::MouseMove, Screen(From), Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, Screen(From));
    QTest::qWait(20);
    const auto step = [&](int i) {
      const QPoint at = Screen({From.X + (To.X - From.X) * i / Steps, From.Y + (To.Y - From.Y) * i / Steps});
      Mouse(QEvent::MouseMove, at, Qt::LeftButton);
      EXPECT_TRUE(WaitForDragTick(*Form, at));
      QTest::qWait(20);
    };
    step(1);
    Recorder.Painted.clear();
    for (int i = 2; i <= Steps; ++i) step(i);
  }
  // Every recorded repaint lay within Bound (screen) and none covered the whole canvas.
  void ExpectBoundedRepaints(const QRect& Bound) {
    ASSERT_FALSE(Recorder.Painted.empty());
    for (const QRect& r : Recorder.Painted) {
      EXPECT_TRUE(Bound.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
      EXPECT_LT(r.width() * r.height(), Canvas()->width() * Canvas()->height() / 4);
    }
  }
  // A whole repaint of the view from the display picture: the picture area's background with the
  // display picture drawn at the view's zoom and scroll.
  void WholeRepaint(TBitmap& Whole) const {
    const QWidget& area = *Form->Panel_PicBackground;
    Whole.SetPixelFormat(pf24bit);
    Whole.Canvas().Brush.Style = bsSolid;
    Whole.Canvas().Brush.Color = QColorToTColor(area.palette().color(area.backgroundRole()));
    Whole.SetSize(G_Output->View->Width(), G_Output->View->Height());
    View_RenderPicture(Whole, *G_Display->Bitmap);
  }
  // What the canvas shows now equals a whole repaint from the display picture.
  void ExpectShownAsWholeRepaint(const char* What) {
    TBitmap whole;
    WholeRepaint(whole);
    EXPECT_TRUE(PicturesEqual(Form->Image1->Picture(), whole)) << What;
  }
  static QRect ScreenBox(TPoint a, TPoint b, int Margin) {
    return QRect(Screen(a), Screen(b)).normalized().adjusted(-Margin, -Margin, Margin, Margin);
  }
  TPaintRecorder Recorder;
};

TEST_F(DragRepaintTest, OutlinesRepaintAroundTheRubberBandAndShowWhatAWholeRepaintShows) {
  const struct {
    ToolId Tool;
    float Zoom;
  } cases[] = {{ToolId::RectangleSelection, 1}, {ToolId::Ellipse, 3}, {ToolId::EllipseSelection, 0.5f}, {ToolId::Lasso, 2},
               {ToolId::LineSelection, 1}};
  TFormTools& tools = *Form->FormTools;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Tool));
    Zoom(c.Zoom);
    UseTool(c.Tool);
    tools.CheckBox_TabDrawing_Filled->setChecked(false);
    tools.CheckBox_TabDrawing_AAlias->setChecked(false);
    tools.UpDown_pensize->setValue(1);
    const TPoint a{View_ScreenToImageX(View_Rect.Left + 40), View_ScreenToImageY(View_Rect.Top + 40)};
    const TPoint b{a.X + int(60 / c.Zoom), a.Y + int(40 / c.Zoom)};
    PressAndMove(a, b);
    ExpectBoundedRepaints(ScreenBox(a, b, 8 + int(c.Zoom) * 2));
    if (c.Zoom >= 1) ExpectShownAsWholeRepaint("mid-drag");
    Mouse(QEvent::MouseButtonRelease, Screen(b));
    QApplication::processEvents();
  }
  // The last rectangle selection (tool 14 at zoom 1 ran first, then others replaced it) and the
  // line drawn by tool 11 became a selection; the free-hand lasso too.
  EXPECT_TRUE(G_Mask->Active);
}

TEST_F(DragRepaintTest, ARectangleSelectionDragEndsWithTheRectangleSelected) {
  Zoom(2);
  UseTool(ToolId::RectangleSelection);
  const TPoint a{View_ScreenToImageX(30), View_ScreenToImageY(30)}, b{a.X + 50, a.Y + 30};
  PressAndMove(a, b);
  ExpectBoundedRepaints(ScreenBox(a, b, 12));
  Mouse(QEvent::MouseButtonRelease, Screen(b));
  ASSERT_TRUE(G_Mask->Active);
  // The rectangle from the press to the release point, without its right column and bottom row.
  const TPoint s = a, e = b;
  EXPECT_TRUE(Selected(s.X, s.Y));
  EXPECT_TRUE(Selected(e.X - 1, e.Y - 1));
  EXPECT_FALSE(Selected(e.X, e.Y - 1));
  EXPECT_FALSE(Selected(e.X - 1, e.Y));
  // The release repaints the whole view from the picture: no rubber band is left on it.
  TBitmap shown;
  shown.Assign(*G_Output->View);
  Form->RefreshView(true, false);
  EXPECT_TRUE(PicturesEqual(shown, *G_Output->View));
}

TEST_F(DragRepaintTest, PaintingASelectionRepaintsTheBrushSquareOnly) {
  Zoom(1);
  G_Brush->SetBrushIndex(-1);
  G_Brush->SetRadius(5);
  G_Brush->SetHardness(100);
  UseTool(ToolId::SelectByPainting);
  const TPoint a{View_ScreenToImageX(40), View_ScreenToImageY(60)}, b{a.X + 90, a.Y};
  PressAndMove(a, b, 10);
  ExpectBoundedRepaints(ScreenBox(a, b, 5 + 3));
  ExpectShownAsWholeRepaint("painted cells");
  Mouse(QEvent::MouseButtonRelease, Screen(b));
  ASSERT_TRUE(G_Mask->Active);
  EXPECT_TRUE(Selected(a.X + 45, a.Y));
  EXPECT_FALSE(Selected(a.X + 45, a.Y + 10));
}

TEST_F(DragRepaintTest, MovingASelectionRepaintsItsOldAndNewPlaceAndMovesItByTheDrag) {
  Zoom(1);
  UseTool(ToolId::RectangleSelection);
  const TPoint a{View_ScreenToImageX(30), View_ScreenToImageY(30)}, b{a.X + 30, a.Y + 20};
  PressAndMove(a, b);
  Mouse(QEvent::MouseButtonRelease, Screen(b));
  ASSERT_TRUE(G_Mask->Active);
  Form->RefreshView(true, false);
  const TInclusiveRect placed = G_Mask->Bounds;
  UseTool(ToolId::MoveSelection);
  const TPoint from{a.X + 10, a.Y + 10}, to{from.X + 40, from.Y + 25};
  PressAndMove(from, to);
  // The old and the new place of the 30 x 20 selection, never the whole view.
  ExpectBoundedRepaints(ScreenBox(a, {b.X + 40, b.Y + 25}, 4));
  // The moved selection shows inverted at its new place, as a whole repaint of the step shows it.
  TBitmap whole;
  WholeRepaint(whole);
  const TBitmap& display = *G_Display->Bitmap;
  for (int y = View_Rect.Top; y <= View_Rect.Bottom; ++y)
    for (int x = View_Rect.Left; x <= View_Rect.Right; ++x) {
      const int ix = View_ScreenToImageX(x), iy = View_ScreenToImageY(y);
      const int sx = ix - (to.X - from.X), sy = iy - (to.Y - from.Y);
      if (ix < 0 || iy < 0 || ix >= display.Width() || iy >= display.Height() || sx < 0 || sy < 0 ||
          sx >= display.Width() || sy >= display.Height() || !Selected(sx, sy))
        continue;
      uint8_t* p = whole.ScanLine(y) + x * 3;
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(255 - p[k]);
    }
  EXPECT_TRUE(PicturesEqual(*G_Output->View, whole));
  const TColor picture = G_Display->Bitmap->PixelColor(a.X + 45, a.Y + 30);
  const TColor inverted = RGB(255 - GetRValue(picture), 255 - GetGValue(picture), 255 - GetBValue(picture));
  EXPECT_EQ(G_Output->View->PixelColor(View_ImageToScreenX(a.X + 45), View_ImageToScreenY(a.Y + 30)), inverted);
  Mouse(QEvent::MouseButtonRelease, Screen(to));
  EXPECT_EQ(G_Mask->Bounds,
            TInclusiveRect::FromEdges(placed.Left + 40, placed.Top + 25, placed.Right + 40, placed.Bottom + 25))
      << placed.Left << "," << placed.Top;
  EXPECT_TRUE(Selected(placed.Left + 40, placed.Top + 25));
  EXPECT_TRUE(Selected(placed.Right + 40, placed.Bottom + 25));
  EXPECT_FALSE(Selected(placed.Left + 39, placed.Top + 25));
  EXPECT_FALSE(Selected(placed.Left + 5, placed.Top + 5));
}
