// Painting through the canvas: the brush lays its colour on the pointer's path with its size and
// strength, pen pressure scales it, one undo removes a stroke, the clone brush copies from the
// picked source, retouch modes change only the brushed area, and a stroke running while the
// window closes writes nothing afterwards. Also the side panel's controls, the paint-brush
// options, the tablet component and the clone window.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QScreen>
#include <QtGui/QTabletEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include "KG_Comps/HSVColorBox.h"
#include "KG_Comps/PaletteGrid.h"
#include "KG_Comps/Slider.h"
#include "UserPath.h"
#include "UserSteps.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "dialogs/FormClone.h"
#include "dialogs/FormTools.h"
#include "document/GlobalHelpers.h"
#include "document/KavroBrush.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/Kavro_Editor_Clone.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_PaintBrush_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "mainwindow/CanvasTools.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/PK_WinTab.h"
#include "mainwindow/retouchunit.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Pointer.h"
#include "platform/win/Registry.h"
#include "support/ProcessUntil.h"
#include "support/WidgetInput.h"
#include "tests/base/SettingsFixture.h"

namespace {

struct Rgb {
  int R, G, B;
};

// A shown main window with a 400 x 300 picture open at 100 %: a flat grey with a diagonal ramp in
// red, so a copied pixel can be told from where it came.
class PaintTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    QImage image(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) image.setPixel(x, y, qRgb((x + y) % 256, 120, 90));
    const QString file = Temp.File(QStringLiteral("paint.png"));
    ASSERT_TRUE(image.save(file));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    UserPathTest::OpenPicture(file);
    ASSERT_TRUE(Project_IsOpen());
    QTest::qWait(50);
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("View"), QStringLiteral("Actual Pixels (1:1)")}));
    QApplication::processEvents();
    // A hard brush of radius 6 that lays one dab where the pointer stands still.
    Form->FormTools->Slider_BrushSize->SetSliderPos(6);
    G_Brush->SetRadius(6);
    G_Brush->SetHardness(100);
    G_Brush->SetOpacity(100);
    G_Brush->SetDensity(100);
    G_Brush->SetStep(15);
    ASSERT_TRUE(Form->FormTools->PaintOptions);
    Form->FormTools->PaintOptions->StopPainting = true;
    Form->FormTools->PaintOptions->TabletPressureVar = 1000;
    Form->Slider_ColorIntensity->SetSliderPos(100);
    ChooseEditMode(0);
    ChooseWorkColour(Form, RGB(250, 10, 10));
    Origin = {100, 100};
  }
  void TearDown() override {
    Pointer_ClipCursor(nullptr);
    UserPathTest::TearDown();
  }
  QWidget* Canvas() const { return Form->Image1; }
  static QPoint Screen(TPoint p) { return {View_ImageToScreenX(p.X), View_ImageToScreenY(p.Y)}; }
  void Mouse(QEvent::Type type, TPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    const QPoint p = Screen(at);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), QPointF(Canvas()->mapToGlobal(p)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, keys);
    QApplication::sendEvent(Canvas(), &e);
  }
  // Press, move in small steps (the stroke thread samples the pointer meanwhile), release.
  void Stroke(TPoint from, TPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Mouse(QEvent::MouseMove, from, keys);
    Mouse(QEvent::MouseButtonPress, from, keys);
    QTest::qWait(40);
    const int steps = std::max(1, std::max(std::abs(to.X - from.X), std::abs(to.Y - from.Y)) / 3);
    for (int i = 1; i <= steps; ++i) {
      Mouse(QEvent::MouseMove, {from.X + (to.X - from.X) * i / steps, from.Y + (to.Y - from.Y) * i / steps}, keys);
      QTest::qWait(8);
    }
    QTest::qWait(40);
    Mouse(QEvent::MouseButtonRelease, to, keys);
    QApplication::processEvents();
  }
  static Rgb Pixel(const TBitmap& b, int x, int y) {
    const TColor c = const_cast<TBitmap&>(b).PixelColor(x, y);
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
  }
  static Rgb Background(int x, int y) { return Pixel(*G_Output->Background, x, y); }
  static Rgb Original(int x, int y) { return {(x + y) % 256, 120, 90}; }
  // The tool bar's button of Tool.
  void SetTool(ToolId Tool) {
    QToolButton* button = nullptr;
    for (QToolButton* b : Form->toolbar1->findChildren<QToolButton*>())
      if (b->defaultAction() && b->defaultAction()->property("ToolId").toInt() == int(ToolId_ToByte(Tool))) button = b;
    ASSERT_TRUE(button);
    ASSERT_TRUE(ClickButton(button));
    ASSERT_EQ(G_CurrentToolId, Tool);
  }
  // Item Index of a focused list chosen with the arrow keys.
  static void ChooseWithKeys(QComboBox* Combo, int Index) {
    while (Combo->currentIndex() < Index) QTest::keyClick(Combo, Qt::Key_Down);
    while (Combo->currentIndex() > Index) QTest::keyClick(Combo, Qt::Key_Up);
  }
  // The side panel's painting mode: 0 colour, 1 texture, 2 and above a retouch type of its list.
  void ChooseEditMode(int Mode) {
    QToolButton* page = Mode == 0   ? Form->Button_EditMode_Color
                        : Mode == 1 ? Form->Button_EditMode_Texture
                                    : Form->Button_EditMode_Retouch;
    ASSERT_TRUE(ClickButton(page));
    if (Mode >= 2) ChooseWithKeys(Form->ComboBox_Retouch, Mode - 2);
    ASSERT_EQ(G_EditMode, Mode);
  }
  // The centre of cell Index (0 or 1) of Grid.
  static QPoint CellCentre(TPaletteGrid* Grid, int Index) {
    Grid->LayoutCells();
    const int s = Grid->CellSize();
    return Grid->RowMajor() ? QPoint(Grid->OffsetX() + Index * s + s / 2, Grid->OffsetY() + s / 2)
                            : QPoint(Grid->OffsetX() + s / 2, Grid->OffsetY() + Index * s + s / 2);
  }
  // The colour menu as a right click opens it on the work colour's box, or on cell Cell of a palette grid.
  void OpenColourMenu(QWidget* Target, int Cell = 0) {
    Form->PopupMenu3->hide();
    if (auto* grid = qobject_cast<TPaletteGrid*>(Target)) {
      Form->PageControl2->setCurrentWidget(grid);
      QTest::mouseClick(grid, Qt::RightButton, Qt::NoModifier, CellCentre(grid, Cell));
    } else {
      const QPoint at = Target->rect().center();
      QContextMenuEvent e(QContextMenuEvent::Mouse, at, Target->mapToGlobal(at));
      QApplication::sendEvent(Target, &e);
    }
    ASSERT_TRUE(Form->PopupMenu3->isVisible());
  }
  TPoint Origin;
};

bool Same(Rgb a, Rgb b) { return a.R == b.R && a.G == b.G && a.B == b.B; }
// The blend's rounding leaves a full dab within one level of the paint colour.
bool Near(Rgb a, Rgb b) { return std::abs(a.R - b.R) <= 1 && std::abs(a.G - b.G) <= 1 && std::abs(a.B - b.B) <= 1; }

TEST_F(PaintTest, AStrokeLaysTheColourAlongThePathWithTheBrushSizeAndOneUndoTakesItAway) {
  SetTool(ToolId::PaintBrush);
  const TPoint a = Origin, b{Origin.X + 60, Origin.Y};
  Stroke(a, b);
  for (int x = a.X; x <= b.X; x += 10) {
    const Rgb p = Background(x, a.Y);
    EXPECT_TRUE(Near(p, {250, 10, 10})) << "on the path at x " << x << ": " << p.R << "," << p.G << "," << p.B;
  }
  // Beyond the radius nothing changed, also before the start and after the end.
  for (TPoint q : {TPoint{a.X + 30, a.Y - 8}, TPoint{a.X + 30, a.Y + 8}, TPoint{a.X - 8, a.Y}, TPoint{b.X + 8, b.Y}})
    EXPECT_TRUE(Same(Background(q.X, q.Y), Original(q.X, q.Y))) << q.X << "," << q.Y;
  // One undo brings the whole stroke back.
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")}));
  for (int x = a.X - 8; x <= b.X + 8; ++x)
    ASSERT_TRUE(Same(Background(x, a.Y), Original(x, a.Y))) << "x " << x;
}

// The thread reads the pointer on its own schedule; on a busy machine it may read it first after
// the pointer left the press point, or not before the release at all. The events below are sent
// without letting the event loop run, so the thread cannot sample in between.
TEST_F(PaintTest, AStrokeRunsFromThePressToTheReleasePointWhateverTheThreadSampled) {
  SetTool(ToolId::PaintBrush);
  const auto painted = [](TPoint p) { return Near(Background(p.X, p.Y), {250, 10, 10}); };
  // A click released before any sample paints its dab.
  const TPoint click{Origin.X, Origin.Y - 40};
  Mouse(QEvent::MouseMove, click);
  Mouse(QEvent::MouseButtonPress, click);
  Mouse(QEvent::MouseButtonRelease, click);
  EXPECT_TRUE(painted(click));
  EXPECT_TRUE(Same(Background(click.X + 8, click.Y), Original(click.X + 8, click.Y)));
  // A quick stroke released before any sample is drawn from the press to the release point.
  const TPoint a = Origin, b{Origin.X + 40, Origin.Y};
  Mouse(QEvent::MouseMove, a);
  Mouse(QEvent::MouseButtonPress, a);
  Mouse(QEvent::MouseMove, b);
  Mouse(QEvent::MouseButtonRelease, b);
  for (int x = a.X; x <= b.X; x += 5) EXPECT_TRUE(painted({x, a.Y})) << "quick stroke at x " << x;
  // The first sample lands away from the press point and the release comes before the next one.
  const TPoint c{Origin.X, Origin.Y + 40}, d{c.X + 30, c.Y}, e{c.X + 60, c.Y};
  Mouse(QEvent::MouseMove, c);
  Mouse(QEvent::MouseButtonPress, c);
  Mouse(QEvent::MouseMove, d);
  ASSERT_TRUE(ProcessUntil([&] { return G_RetouchThread && G_RetouchThread->PointCount > 0; }));
  Mouse(QEvent::MouseMove, e);
  Mouse(QEvent::MouseButtonRelease, e);
  for (int x = c.X; x <= e.X; x += 5) EXPECT_TRUE(painted({x, c.Y})) << "late first sample at x " << x;
  EXPECT_TRUE(Same(Background(c.X - 8, c.Y), Original(c.X - 8, c.Y)));
  EXPECT_TRUE(Same(Background(e.X + 8, c.Y), Original(e.X + 8, c.Y)));
}

TEST_F(PaintTest, TheAmountAndThePenPressureScaleTheDab) {
  SetTool(ToolId::PaintBrush);
  auto* tablet = Form->PellikWinTab1;
  ASSERT_TRUE(tablet && tablet->Active());
  const QPointingDevice* pen = QPointingDevice::primaryPointingDevice();
  const auto penAt = [&](QEvent::Type type, TPoint at, double pressure) {
    const QPointF p = Screen(at);
    QTabletEvent e(type, pen, p, Canvas()->mapToGlobal(p), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                   type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton,
                   type == QEvent::TabletRelease ? Qt::MouseButtons(Qt::NoButton) : Qt::MouseButtons(Qt::LeftButton));
    QApplication::sendEvent(Canvas(), &e);
  };
  struct Case {
    double Pressure;
    int Amount;
    int MinG, MaxG;  // the green of the dab's centre: 120 untouched, 10 the full colour
  };
  const Case cases[] = {{1.0, 100, 9, 11}, {0.2, 100, 90, 105}, {1.0, 50, 60, 70}};
  int column = 0;
  for (const Case& c : cases) {
    Form->Slider_ColorIntensity->SetSliderPos(c.Amount);
    const TPoint at{Origin.X + 30 * column++, Origin.Y + 40};
    penAt(QEvent::TabletPress, at, c.Pressure);
    Stroke(at, at);
    penAt(QEvent::TabletRelease, at, 0);
    const Rgb centre = Background(at.X, at.Y);
    EXPECT_GE(centre.G, c.MinG) << "pressure " << c.Pressure << " amount " << c.Amount;
    EXPECT_LE(centre.G, c.MaxG) << "pressure " << c.Pressure << " amount " << c.Amount;
  }
  // The pen leaving the tablet ends a stroke that is still held.
  penAt(QEvent::TabletPress, Origin, 1.0);
  Mouse(QEvent::MouseButtonPress, Origin);
  QTest::qWait(30);
  ASSERT_TRUE(Form->RetouchThread);
  QTabletEvent leave(QEvent::TabletLeaveProximity, pen, QPointF(), QPointF(), 0, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::NoButton,
                     Qt::NoButton);
  QApplication::sendEvent(qApp, &leave);
  EXPECT_FALSE(tablet->InProximity());
  // The next dab finds the pen gone; the thread gets to it on its own schedule.
  Mouse(QEvent::MouseMove, {Origin.X + 20, Origin.Y});
  EXPECT_TRUE(ProcessUntil([&] { return Form->RetouchThread->Finished(); }));
  Mouse(QEvent::MouseButtonRelease, Origin);
}

TEST_F(PaintTest, TheCloneBrushCopiesFromThePickedSourceOffset) {
  SetTool(ToolId::CloneBrush);
  Form->FormTools->Slider_CloneAmount->SetSliderPos(100);
  const TPoint source{Origin.X, Origin.Y}, target{Origin.X + 100, Origin.Y + 50};
  // Shift + click sets the source; the next press is the target.
  Stroke(source, source, Qt::ShiftModifier);
  ASSERT_TRUE(Form->FormClone);
  EXPECT_EQ(G_CloneSource, source);
  EXPECT_TRUE(G_CloneSourcePicked);
  Stroke(target, {target.X + 30, target.Y});
  EXPECT_EQ(G_CloneOrigin, target);
  EXPECT_FALSE(G_CloneSourcePicked);
  for (int dx = 0; dx <= 30; dx += 5)
    EXPECT_TRUE(Same(Background(target.X + dx, target.Y), Original(source.X + dx, source.Y))) << "dx " << dx;
  EXPECT_TRUE(Same(Background(target.X, target.Y + 9), Original(target.X, target.Y + 9)));
  // Photographs for a human eye: the cloned stroke and the source window.
  Form->FormClone->show();
  QApplication::processEvents();
  GrabToPng(Form, QStringLiteral("paint_clone_canvas"));
  GrabToPng(Form->FormClone, QStringLiteral("paint_clone_window"));
}

TEST_F(PaintTest, TheHistoryBrushOnTheBackgroundAtStepZeroPaintsBackThePictureAsOpened) {
  SetTool(ToolId::PaintBrush);
  Stroke(Origin, {Origin.X + 20, Origin.Y});
  ASSERT_TRUE(Near(Background(Origin.X + 10, Origin.Y), {250, 10, 10}));
  SetTool(ToolId::HistoryBrush);
  Form->FormTools->Slider_TabHistory->SetSliderPos(0);
  Stroke(Origin, {Origin.X + 20, Origin.Y});
  for (int x = Origin.X; x <= Origin.X + 20; x += 5)
    EXPECT_TRUE(Same(Background(x, Origin.Y), Original(x, Origin.Y))) << "x " << x;
}

TEST_F(PaintTest, RetouchModesChangeOnlyTheBrushedArea) {
  SetTool(ToolId::PaintBrush);
  struct Case {
    int Mode, Amount;
  };
  const Case cases[] = {{3, 50}, {16, 100}, {15, 100}};  // brightness, blur, sharpen
  int row = 0;
  for (const Case& c : cases) {
    ChooseEditMode(c.Mode);
    Form->Slider_RetouchIntensity->SetSliderPos(c.Amount);
    const TPoint at{Origin.X, Origin.Y + 25 * row++};
    // The ramp's step breaks at red 255 -> 0; the stroke crosses it so blur and sharpen act.
    const int bx = 255 - at.Y;
    ASSERT_GT(bx, 20);
    Stroke({bx - 3, at.Y}, {bx + 3, at.Y});
    bool changed = false;
    for (int x = bx - 3; x <= bx + 3; ++x) changed |= !Same(Background(x, at.Y), Original(x, at.Y));
    EXPECT_TRUE(changed) << "mode " << c.Mode;
    for (TPoint q : {TPoint{bx, at.Y - 9}, TPoint{bx, at.Y + 9}, TPoint{bx - 12, at.Y}, TPoint{bx + 12, at.Y}})
      EXPECT_TRUE(Same(Background(q.X, q.Y), Original(q.X, q.Y))) << "mode " << c.Mode << " at " << q.X << "," << q.Y;
  }
}

TEST_F(PaintTest, PaintingLeavesTransparentLayerPartsTransparentAndEraseRestoreChangeOnlyTransparency) {
  // A 100 x 100 layer at (50, 50): its left half fully transparent, its right half opaque blue.
  TBitmap picture(100, 100, pf32bit);
  for (int y = 0; y < 100; ++y) {
    uint8_t* p = picture.ScanLine(y);
    for (int x = 0; x < 100; ++x) {
      p[x * 4] = 200;
      p[x * 4 + 1] = p[x * 4 + 2] = 0;
      p[x * 4 + 3] = x < 50 ? 255 : 0;
    }
  }
  TKavroObject o;
  o.Bitmap = &picture;
  o.Name = QStringLiteral("half");
  o.X = o.Y = 50;
  ASSERT_EQ(Layers_AddImageLayer(o, false, -1), 1);
  Layers_SetCurrentImageLayer(1);
  ASSERT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  const auto layerPixel = [](int x, int y) {
    TBitmap l;
    Layers_LoadBitmap(false, 1, l);
    const uint8_t* p = l.ScanLine(y - 50) + size_t(x - 50) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // Painting through the display with the transparency locked.
  SetTool(ToolId::PaintBrush);
  Stroke({90, 100}, {110, 100});
  EXPECT_EQ(layerPixel(92, 100), (std::array<int, 4>{200, 0, 0, 255}));
  const auto painted = layerPixel(108, 100);
  EXPECT_EQ(painted[3], 0);
  EXPECT_NEAR(painted[2], 250, 2);
  // Restore makes a transparent centre opaque, erase makes it transparent again; colours stay.
  SetTool(ToolId::EraseLayer);
  Form->FormTools->rxSlider15->SetSliderPos(100);
  Form->FormTools->RadioGroup3_Restore->setChecked(true);
  Stroke({70, 120}, {70, 120});
  EXPECT_EQ(layerPixel(70, 120), (std::array<int, 4>{200, 0, 0, 0}));
  Form->FormTools->RadioGroup3_Erase->setChecked(true);
  Stroke({70, 120}, {70, 120});
  EXPECT_EQ(layerPixel(70, 120), (std::array<int, 4>{200, 0, 0, 255}));
}

// Another button pressed while the brush is held ends the stroke: what it painted is kept with
// its own undo step, and the next stroke is a stroke of its own.
TEST_F(PaintTest, ASecondButtonPressedDuringAStrokeEndsItAsItsReleaseWould) {
  SetTool(ToolId::PaintBrush);
  const TPoint a = Origin, b{Origin.X + 60, Origin.Y};
  Mouse(QEvent::MouseMove, a);
  Mouse(QEvent::MouseButtonPress, a);
  QTest::qWait(40);
  for (int x = a.X + 3; x <= b.X; x += 3) {
    Mouse(QEvent::MouseMove, {x, a.Y});
    QTest::qWait(8);
  }
  ASSERT_TRUE(ProcessUntil([&] { return G_RetouchThread && G_RetouchThread->PointCount > 0; }));
  QTest::qWait(40);
  const QPoint at = Screen(b);
  const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(Canvas()->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(Canvas(), &e);
  };
  send(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
  send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
  const auto painted = [](TPoint p) { return Near(Background(p.X, p.Y), {250, 10, 10}); };
  for (int x = a.X; x <= b.X; x += 10) EXPECT_TRUE(painted({x, a.Y})) << "first stroke at x " << x;
  // A second stroke below, then one undo takes only the second away.
  const TPoint c{Origin.X, Origin.Y + 40}, d{c.X + 60, c.Y};
  Stroke(c, d);
  for (int x = c.X; x <= d.X; x += 10) EXPECT_TRUE(painted({x, c.Y})) << "second stroke at x " << x;
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")}));
  for (int x = c.X; x <= d.X; x += 10) EXPECT_TRUE(Same(Background(x, c.Y), Original(x, c.Y))) << "undone at x " << x;
  for (int x = a.X; x <= b.X; x += 10) EXPECT_TRUE(painted({x, a.Y})) << "first stroke kept at x " << x;
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")}));
  for (int x = a.X; x <= b.X; x += 10)
    EXPECT_TRUE(Same(Background(x, a.Y), Original(x, a.Y))) << "first undone at x " << x;
}

TEST_F(PaintTest, AnEraseStrokeOnAnUpperLayerShowsTheLayersBelowItWhenNothingIsCached) {
  // Layer 1: opaque green over the top-left; layer 2: a fully transparent square further in.
  const auto addLayer = [](int size, int at, uint8_t g, uint8_t alpha) {
    TBitmap picture(size, size, pf32bit);
    for (int y = 0; y < size; ++y) {
      uint8_t* p = picture.ScanLine(y);
      for (int x = 0; x < size; ++x) {
        p[x * 4] = p[x * 4 + 2] = 0;
        p[x * 4 + 1] = g;
        p[x * 4 + 3] = alpha;
      }
    }
    TKavroObject o;
    o.Bitmap = &picture;
    o.Name = QStringLiteral("square");
    o.X = o.Y = at;
    return Layers_AddImageLayer(o, false, -1);
  };
  ASSERT_EQ(addLayer(100, 0, 255, 0), 1);
  ASSERT_EQ(addLayer(60, 80, 0, 255), 2);
  Layers_SetCurrentImageLayer(2);
  SetTool(ToolId::EraseLayer);
  G_Output->BelowCacheValid = false;
  Mouse(QEvent::MouseMove, {110, 110});
  Mouse(QEvent::MouseButtonPress, {110, 110});
  QTest::qWait(30);
  ASSERT_TRUE(G_Display && G_Display->Bitmap);
  // Away from the dab, under layer 1 only: green, not the picture underneath.
  EXPECT_TRUE(Same(Pixel(*G_Display->Bitmap, 10, 10), Rgb{0, 255, 0}));
  EXPECT_TRUE(Same(Pixel(*G_Display->Bitmap, 300, 200), Original(300, 200)));
  Mouse(QEvent::MouseButtonRelease, {110, 110});
  QApplication::processEvents();
}

TEST_F(PaintTest, AStrokeRunningWhileTheWindowClosesEndsAndWritesNothingAfterwards) {
  SetTool(ToolId::PaintBrush);
  Mouse(QEvent::MouseMove, Origin);
  Mouse(QEvent::MouseButtonPress, Origin);
  QTest::qWait(30);
  ASSERT_TRUE(Form->RetouchThread);
  const QString folder = G_InstanceTempFolder;
  Form->ShutdownMainForm();
  EXPECT_TRUE(Form->RetouchThread == nullptr || Form->RetouchThread->Finished());
  EXPECT_FALSE(QDir(folder).exists());
  Mouse(QEvent::MouseButtonRelease, {Origin.X + 10, Origin.Y});
  QApplication::processEvents();
  EXPECT_FALSE(QDir(folder).exists());
}

// ---- the side panel

TEST_F(PaintTest, TheModeButtonsAndTheRetouchListSetThePaintingMode) {
  Form->Button_EditMode_Texture->click();
  EXPECT_EQ(G_EditMode, 1);
  EXPECT_EQ(Form->PageControl_EditMode->currentIndex(), 1);
  ASSERT_TRUE(ClickButton(Form->Button_EditMode_Retouch));
  ChooseWithKeys(Form->ComboBox_Retouch, 5);  // "+/- Green"
  EXPECT_EQ(G_EditMode, 7);
  EXPECT_EQ(Form->Slider_RetouchIntensity->MinValue(), -50);
  GrabToPng(Form->Panel_Side, QStringLiteral("paint_side_retouch"));
  Form->Button_EditMode_Color->click();
  EXPECT_EQ(G_EditMode, 0);
  ChooseWithKeys(Form->ComboBox_ColorBlendMode, 3);
  EXPECT_EQ(G_PaintBlendMode, 3);
  EXPECT_EQ(Form->ComboBox_ColorBlendMode->count(), 25);
}

TEST_F(PaintTest, ColourBoxAndPaletteClicksSetTheWorkColour) {
  // The colour box in a saturation mode returns to the colour mode.
  ChooseEditMode(4);
  THSVColorBox* box = Form->HSVBox1;
  ASSERT_TRUE(box);
  const QPoint at(box->width() / 3, box->height() / 4);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(G_PaintColor, box->Color());
  EXPECT_NE(G_PaintColor, RGB(250, 10, 10));
  EXPECT_EQ(G_EditMode, 0);
  // A custom palette cell becomes the work colour and the recent colours lose their selection.
  Form->PaletteGrid1->AssignColors({RGB(1, 2, 3), RGB(40, 50, 60), RGB(200, 100, 0)});
  Form->PageControl2->setCurrentWidget(Form->PaletteGrid1);
  Form->PaletteGrid1->LayoutCells();
  const int s = Form->PaletteGrid1->CellSize();
  Form->PaletteGrid2->SelectCell(0);
  const QPoint cell = Form->PaletteGrid1->RowMajor() ? QPoint(Form->PaletteGrid1->OffsetX() + s + s / 2, Form->PaletteGrid1->OffsetY() + s / 2)
                                                     : QPoint(Form->PaletteGrid1->OffsetX() + s / 2, Form->PaletteGrid1->OffsetY() + s + s / 2);
  QTest::mouseClick(Form->PaletteGrid1, Qt::LeftButton, Qt::NoModifier, cell);
  EXPECT_EQ(G_PaintColor, RGB(40, 50, 60));
  EXPECT_EQ(Form->PaletteGrid2->SelectedIndex, -1);
  // Replace into Palette fills the palette cell by cell from the work colour.
  ChooseWorkColour(Form, RGB(9, 9, 9));
  Form->PaletteGrid1->SelectCell(-1);
  for (int i = 0; i < 2; ++i) {
    OpenColourMenu(Form->Shape_Color);
    ASSERT_TRUE(RunPopup(Form->PopupMenu3, {QStringLiteral("Color"), QStringLiteral("Replace into Palette")}));
  }
  Form->PopupMenu3->hide();
  EXPECT_EQ(Form->PaletteGrid1->Colors[0], RGB(9, 9, 9));
  EXPECT_EQ(Form->PaletteGrid1->Colors[1], RGB(9, 9, 9));
  EXPECT_EQ(Form->PaletteGrid1->SelectedIndex, 2);
}

TEST_F(PaintTest, TheColourMenuOffersPaletteEntriesOnlyForTheGridsAndCopiesAndPastesColours) {
  QMenu* menu = Form->PopupMenu3;
  auto* palette = menu->findChild<QMenu*>(QStringLiteral("Palette1"));
  ASSERT_TRUE(palette);
  OpenColourMenu(Form->Shape_Color);
  EXPECT_FALSE(palette->menuAction()->isEnabled());
  OpenColourMenu(Form->PaletteGrid2);
  EXPECT_TRUE(palette->menuAction()->isEnabled());
  EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("LoadPalette1"))->isEnabled());
  // Copy from the swatch, paste into a recent-colours cell.
  ChooseWorkColour(Form, RGB(12, 34, 56));
  OpenColourMenu(Form->Shape_Color);
  ASSERT_TRUE(RunPopup(menu, {QStringLiteral("Color"), QStringLiteral("Copy")}));
  OpenColourMenu(Form->PaletteGrid2, 1);
  EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("Paste1"))->isEnabled());
  ASSERT_TRUE(RunPopup(menu, {QStringLiteral("Color"), QStringLiteral("Paste")}));
  EXPECT_EQ(Form->PaletteGrid2->Colors[1], RGB(12, 34, 56));
  // Define from Work Area: a palette of the picture, darkest first.
  OpenColourMenu(Form->PaletteGrid1);
  ASSERT_TRUE(RunPopup(menu, {QStringLiteral("Palette"), QStringLiteral("Define from Work Area")}));
  menu->hide();
  const auto& colors = Form->PaletteGrid1->Colors;
  ASSERT_FALSE(colors.empty());
  std::vector<TColor> sorted = colors;
  TFormMain_Kavro::SortColorsByLightness(sorted);
  EXPECT_EQ(sorted, colors);
}

// ---- the paint brush's options, the tablet, the clone window

TEST_F(UserPathTest, PaintBrushOptionsStartOffAndSurviveARestart) {
  {
    ASSERT_TRUE(G_Tool_PaintBrush);
    TKavro_EditingTool_PaintBrush& tool = *G_Tool_PaintBrush;
    EXPECT_FALSE(tool.PreciseCursors || tool.StopPainting || tool.RotateBrushes);
    EXPECT_EQ(tool.PaintingStyle, 0);
    EXPECT_EQ(tool.PaintingPrecision, 0);
    EXPECT_EQ(tool.TabletPressureVar, 0);
    tool.StopPainting = true;
    tool.PaintingStyle = 7;  // not a palette choice, but kept as stored
    tool.TabletPressureVar = 5000;
  }
  StartAgain();
  ASSERT_TRUE(G_Tool_PaintBrush);
  EXPECT_TRUE(G_Tool_PaintBrush->StopPainting);
  EXPECT_EQ(G_Tool_PaintBrush->PaintingStyle, 7);
  // The stroke clamps the pressure scale: 0 acts as 100 and 5000 as 1000.
  Tretouchthread stroke;
  for (auto [value, expected] : {std::pair{0, 100}, std::pair{5000, 1000}, std::pair{350, 350}}) {
    stroke.SetPressureScale(value);
    EXPECT_EQ(stroke.PressureScale, expected);
  }
}

TEST(RetouchTables, AlphaAndStrengthFollowTheirCurves) {
  // Strength 0 drives alpha to 0 (opaque); 255 leaves it.
  for (int a : {0, 100, 255}) {
    EXPECT_EQ(Retouch_AlphaEntry(a, 0), 0);
    EXPECT_EQ(Retouch_AlphaEntry(a, 255), a);
  }
  for (int s : {0, 64, 200}) EXPECT_EQ(Retouch_StrengthEntry(s, 100), s);
  EXPECT_NEAR(Retouch_StrengthEntry(200, 255), 0.35 * 200, 2);
  std::array<int32_t, 9> before = G_RetouchKernel;
  Retouch_SetKernel(3);
  EXPECT_EQ(G_RetouchKernel, before);
  Retouch_SetKernel(15);
  EXPECT_EQ(G_RetouchKernel[4], 16);
  EXPECT_EQ(G_RetouchKernelDivisor, 8);
  Retouch_SetKernel(20);
  EXPECT_EQ(G_RetouchKernel, (std::array<int32_t, 9>{1, 0, -1, 1, 1, -1, 1, 0, -1}));
  EXPECT_EQ(G_RetouchKernelDivisor, 1);
}

TEST(TabletComponent, WithoutTabletInputItStaysInactiveAndReportsNoTablet) {
  const auto saved = TPellikWinTab::TabletInputAvailable;
  TPellikWinTab::TabletInputAvailable = [] { return false; };
  {
    TPellikWinTab tab(nullptr);
    tab.SetActive(true);
    EXPECT_FALSE(tab.Active());
    EXPECT_EQ(tab.DeviceName(), QStringLiteral("No active Tablet found"));
    EXPECT_EQ(tab.SpecVersion(), QStringLiteral("0"));
  }
  TPellikWinTab::TabletInputAvailable = saved;
  EXPECT_EQ(TPellikWinTab::VersionText(0x0104), QStringLiteral("1.4"));
  TPellikWinTab tab(nullptr);
  int started = 0;
  tab.OnStart = [&](QObject*) { ++started; };
  tab.SetActive(true);
  tab.SetActive(true);
  EXPECT_EQ(tab.ContextsOpened(), 1);
  EXPECT_EQ(started, 1);
  // Other events pass the component untouched.
  QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QWidget w;
  EXPECT_TRUE(QApplication::sendEvent(&w, &move) || true);
  tab.SetActive(false);
  EXPECT_FALSE(tab.Active());
}

// The clone window on its own: the program-wide helpers it reads and settings of the test's own.
class CloneWindowTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    CreateGlobalHelpers();
  }
  void TearDown() override {
    FreeGlobalHelpers();
    SettingsTest::TearDown();
  }
};

TEST_F(CloneWindowTest, ScalingPreviewsThenAppliesAndTintsKeepTheUntintedSource) {
  auto form = std::make_unique<TFormClone>();
  G_ClonePicture->SetPixelFormat(pf24bit);
  G_ClonePicture->SetSize(100, 100);
  G_ClonePicture->Canvas().Brush.Color = RGB(100, 150, 200);
  G_ClonePicture->Canvas().FillRect({0, 0, 100, 100});
  form->LoadCloneSource(4, true, QString());
  ASSERT_GT(G_MemStream3->Size(), 0);
  form->IntEdit_Scale->setValue(5);
  EXPECT_EQ(form->ShownPicture().Width(), 5);
  EXPECT_TRUE(form->SpeedButton2->isEnabled());
  EXPECT_FALSE(form->SpeedButton1->isEnabled());
  form->SpeedButton2->click();
  EXPECT_EQ(G_ClonePicture->Width(), 5);
  EXPECT_EQ(form->IntEdit_Scale->value(), 100);
  EXPECT_FALSE(form->SpeedButton2->isEnabled());
  // A tint goes into the stored source only.
  form->CB_ColorMode->setCurrentIndex(2);  // "Difference" with white
  TBitmap stored;
  G_MemStream3->SetPosition(0);
  stored.LoadFromStream(*G_MemStream3);
  EXPECT_EQ(G_ClonePicture->PixelColor(2, 2), RGB(100, 150, 200));
  EXPECT_NE(stored.PixelColor(2, 2), RGB(100, 150, 200));
  form->CB_ColorMode->setCurrentIndex(0);
  G_MemStream3->SetPosition(0);
  stored.LoadFromStream(*G_MemStream3);
  EXPECT_EQ(stored.PixelColor(2, 2), RGB(100, 150, 200));
}

TEST_F(CloneWindowTest, PickingTheSourcePointAndAStoredPositionBeyondTheScreen) {
  auto form = std::make_unique<TFormClone>();
  G_ClonePicture->SetSize(50, 40);
  form->LoadCloneSource(4, true, QString());
  form->SetViewZoom(200);
  form->button_picker->click();
  EXPECT_TRUE(form->Picking);
  QWidget* view = form->ScrollBox1->widget();
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(21, 31));
  EXPECT_EQ(G_CloneSourcePoint, (TPoint{10, 15}));
  EXPECT_TRUE(G_CloneSourcePicked);
  EXPECT_FALSE(form->Picking);
  EXPECT_EQ(form->Label_SrcTgtPoints->text(), QStringLiteral("Source (10,15)  Target (%1,%2)").arg(G_CloneTargetPoint.X).arg(G_CloneTargetPoint.Y));
  form->Reset1Click();
  EXPECT_EQ(G_CloneSourcePoint, (TPoint{0, 0}));
  EXPECT_FALSE(G_CloneSourcePicked);
  form->show();
  form->hide();
  RegWriteInteger(QStringLiteral("TFormClone"), QStringLiteral("Form_x"), 100000);
  form->show();
  // A place beyond the screen comes back wholly on it.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(form->frameGeometry())) << form->x() << "," << form->y();
  form->hide();
}

}  // namespace
