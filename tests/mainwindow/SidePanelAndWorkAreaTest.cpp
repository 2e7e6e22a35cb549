// The work area's handle hit test, the palettes' layout keys, the new-version question and the
// side panel's painting mode and colours.
#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include "KG_Comps/PaletteGrid.h"
#include "KG_Comps/Slider.h"
#include "MainWindowFixture.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "base/RegistrySettings.h"
#include "base/VersionCheck.h"

namespace {

// A ready project and a work area of 10,20 - 110,220 at zoom 1 (tolerance 8).
class WorkAreaTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ProjectsShell_Initialize();
    G_CurrentProject = G_ProjectsShell->AddProject(true);
    G_CurrentProject->Ready = true;
    G_WorkArea = {10, 20, 110, 220};
    View_Zoom = 1;
  }
  void TearDown() override {
    // The current project is cleared before the shell is finalized, so no code that runs meanwhile
    // finds the test's project through the global.
    G_CurrentProject = nullptr;
    ProjectsShell_Finalize();
    View_Zoom = 0;
    MainWindowTest::TearDown();
  }
};

// The distance must be below the tolerance: y 27 is 7 from the top edge at 20 and gives 1, while x
// 2 is 8 from the left edge at 10 and gives 0. Codes 1 to 4 are top, bottom, left and right, 9 to
// 12 the corners and 13 the inside. A corner lies on two edges at once, so it has to be tested
// before them.
TEST_F(WorkAreaTest, HitTestFindsCornersBeforeEdgesAndTheInsideOnlyWhenAsked) {
  struct Case {
    int WithInside, X, Y, Code;
  };
  const Case cases[] = {
      {0, 10, 20, 9},     // exactly on the top-left corner: the corner, not an edge
      {0, 110, 220, 12},  // bottom-right
      {0, 110, 20, 10},   {0, 10, 220, 11},  {0, 3, 100, 3},    {0, 117, 100, 4},
      {0, 60, 27, 1},     {0, 60, 213, 2},   {0, 2, 100, 0},    // 8 away: no longer near
      {0, 60, 100, 0},    {1, 60, 100, 13},  {1, 10, 100, 3},   // an edge wins over the inside
      {1, 200, 100, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WorkArea_HitTest(c.WithInside, c.X, c.Y), c.Code) << c.X << "," << c.Y << " inside " << c.WithInside;
  // A larger zoom narrows the handles: at 8 the tolerance is 2.
  View_Zoom = 8;
  EXPECT_EQ(WorkArea_HitTest(0, 11, 100), 3);
  EXPECT_EQ(WorkArea_HitTest(0, 12, 100), 0);
  // No project, no frame.
  G_CurrentProject->Ready = false;
  // The point lies exactly on the corner, at distance 0 whatever the zoom, so only the cleared
  // Ready flag can turn the answer into 0.
  EXPECT_EQ(WorkArea_HitTest(0, 10, 20), 0);
}

TEST_F(MainWindowTest, FloatingWindowFlagsGoThroughTheLayoutKeys) {
  Layout_ReadFloatingWindows();  // no keys yet: all stay visible
  EXPECT_TRUE(G_FloatingWindows_Visible_Tools && G_FloatingWindows_Visible_Layers && G_FloatingWindows_Visible_Histogram &&
              G_FloatingWindows_Visible_Gradients && G_FloatingWindows_Visible_Textures);
  G_FloatingWindows_Visible_Layers = false;
  G_FloatingWindows_Visible_Textures = false;
  Layout_WriteFloatingWindows();
  // The default passed is true, so a false result proves that the key was written.
  EXPECT_FALSE(RegReadBool(QStringLiteral("Options_Layout"), QStringLiteral("FloatingWindows_Visible_Textures"), true));
  // The flags go back to true before the second read; the false values checked below can then only
  // come from the stored keys.
  G_FloatingWindows_Visible_Tools = G_FloatingWindows_Visible_Layers = G_FloatingWindows_Visible_Histogram =
      G_FloatingWindows_Visible_Gradients = G_FloatingWindows_Visible_Textures = true;
  Layout_ReadFloatingWindows();
  EXPECT_FALSE(G_FloatingWindows_Visible_Layers);
  EXPECT_FALSE(G_FloatingWindows_Visible_Textures);
  EXPECT_TRUE(G_FloatingWindows_Visible_Tools);
}

TEST_F(MainWindowTest, WithoutANewerBuildTheVersionQuestionIsNotAsked) {
  G_NewVersionFound = false;
  EXPECT_EQ(Editor_AskNewVersion(), 658);
}

TEST_F(MainWindowTest, EditModeShowsItsPageAndSetsTheRetouchRange) {
  auto form = NewForm();
  form->SetEditMode(7);
  EXPECT_EQ(form->EditMode, 7);
  EXPECT_EQ(form->PageControl_EditMode->currentIndex(), 2);
  EXPECT_TRUE(form->Button_EditMode_Retouch->isChecked());
  EXPECT_EQ(form->ComboBox_Retouch->currentText(), QStringLiteral("+/- Green"));
  EXPECT_EQ(form->Slider_RetouchIntensity->MinValue(), -50);
  EXPECT_EQ(form->Slider_RetouchIntensity->MaxValue(), 50);
  form->SetEditMode(15);  // "Sharpen": an amount again
  EXPECT_EQ(form->Slider_RetouchIntensity->MinValue(), 0);
  EXPECT_EQ(form->Slider_RetouchIntensity->MaxValue(), 100);
  // A position left below zero by the -50 to 50 range would lie outside the new one.
  EXPECT_GE(form->Slider_RetouchIntensity->SliderPos(), 0);
}

TEST_F(MainWindowTest, AColourChoiceLeavesRetouchModesExceptRedEye) {
  auto form = NewForm();
  form->SetEditMode(4);  // "+/- Saturation"
  // The first flag sends the colour to G_PaintColor, the second to G_ColorizeColor. Here only the
  // work colour is set, and that alone ends the retouch mode.
  form->SetPaintColor(RGB(200, 10, 20), true, false);
  EXPECT_EQ(G_PaintColor, RGB(200, 10, 20));
  EXPECT_EQ(form->EditMode, 0);
  EXPECT_EQ(form->PageControl_EditMode->currentIndex(), 0);
  EXPECT_EQ(form->Shape_Color->toolTip(), QStringLiteral("R: 200 G: 10 B: 20"));
  form->SetEditMode(2);  // "Anti Red-Eye" stays
  form->SetPaintColor(RGB(1, 2, 3), true, false);
  EXPECT_EQ(form->EditMode, 2);
  // The eye colour is painted at least 60 % light; the work colour does not move.
  form->SetPaintColor(RGB(255, 0, 0), false, true);
  // Light is the mean of the largest and smallest channel: red has (255 + 0) / 2, or 50 %. At 60 %
  // the mean is 153, so with 255 kept the other two channels rise to 51.
  EXPECT_EQ(G_ColorizeColor, RGB(255, 51, 51));
  EXPECT_EQ(G_PaintColor, RGB(1, 2, 3));
  EXPECT_EQ(TFormMain_Kavro::LightenEyeColor(RGB(0, 0, 0)), RGB(153, 153, 153));
  // The mean is (200 + 240) / 2 = 220, about 86 % of 255, so the colour passes unchanged.
  EXPECT_EQ(TFormMain_Kavro::LightenEyeColor(RGB(200, 220, 240)), RGB(200, 220, 240));
}

TEST_F(MainWindowTest, AStoredPaintingModeOutsideTheModesStartsInColourMode) {
  // The key is written before the form is made, since the form takes its first mode from it.
  RegWriteInteger(QStringLiteral("Settings_General"), QStringLiteral("Last_EditMode"), 250);
  auto form = NewForm();
  EXPECT_EQ(form->EditMode, 0);
  EXPECT_EQ(form->PageControl_EditMode->currentIndex(), 0);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, DroppedLocalFilesGoToTheOpenRoadInOrder) {
  auto form = NewForm();
  // The events keep only a pointer to this data, so it has to outlive both of them.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/pics/b.jpg")), QUrl(QStringLiteral("https://example.org/x.png")),
                QUrl::fromLocalFile(QStringLiteral("/pics/a b.png"))});
  // A drop reaches the window the drag entered.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.get(), &drop);
  // One drop makes one entry that holds both files; the web address between them is left out and
  // the space in the second name survives.
  ASSERT_EQ(form->Opened.size(), 1);
  EXPECT_EQ(form->Opened[0], (QStringList{QStringLiteral("/pics/b.jpg"), QStringLiteral("/pics/a b.png")}));
  // A drop with no local file opens nothing.
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.org/x.png"))});
  QDragEnterEvent refusedEnter(QPoint(5, 5), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.get(), &refusedEnter);
  EXPECT_FALSE(refusedEnter.isAccepted());
  QDropEvent refused(QPointF(5, 5), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.get(), &refused);
  // This is still the entry of the first drop: the refused one adds not even an empty list.
  EXPECT_EQ(form->Opened.size(), 1);
}

}  // namespace
