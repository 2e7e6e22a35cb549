// The document model's reports reach the window through the pointers the start wires.
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>

#include "UserPath.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/KavroSaveThread.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/Startup.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Messages.h"

namespace {

// The links the program's start makes, each fired as the model fires it.
class WiringTest : public UserPathTest {};

// The model's own operations on an open picture, and what each report makes the window show.
class ModelReportsTest : public UserPathTest {
 protected:
  // The fixture adds nothing of its own at start, so each test here begins with the window as the
  // base fixture leaves it.
  void SetUp() override { UserPathTest::SetUp(); }
  // Asks the command's action itself, so the answer does not depend on which menu or toolbar shows
  // it.
  bool Enabled(const char* Command) { return Form->Command(QLatin1String(Command))->isEnabled(); }
};

// The steps run in order on one open picture and lean on one another: the layer added first is the
// one deleted later, and the undo check needs the state that the layer steps leave.
TEST_F(ModelReportsTest, LayerUndoSelectionAndCanvasChangesShowInTheWindow) {
  QImage image(120, 80, QImage::Format_RGB32);
  image.fill(qRgb(200, 100, 50));
  // A fatal assertion inside a helper ends only the helper; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(OpenImage(image));
  TFormLayers& palette = *Form->FormLayers;
  // Later counts are taken relative to this one, so the test does not depend on how many rows an
  // opened picture brings.
  const int imageRows = palette.ListBox_LayersImg->count();

  TBitmap picture;
  picture.SetPixelFormat(pf32bit);
  picture.SetSize(20, 10);
  TKavroObject object;
  // The object holds a plain pointer to the local picture, which is declared first and therefore
  // outlives it.
  object.Bitmap = &picture;
  object.Name = QStringLiteral("added");
  const int32_t layer = Layers_AddImageLayer(object, true, -1);
  EXPECT_EQ(palette.ListBox_LayersImg->count(), imageRows + 1);
  EXPECT_EQ(palette.PageControl1->currentIndex(), 0);

  TKavro_Output_Txt_Layer text;
  text.Text = QStringLiteral("caption");
  Layers_AddTextLayer(&text);
  // Fatal, because the next line uses the item and a table cell that was never filled returns
  // null.
  ASSERT_NE(palette.Grid_LayersText->item(0, 0), nullptr);
  EXPECT_EQ(palette.Grid_LayersText->item(0, 0)->text(), QStringLiteral("caption"));
  EXPECT_EQ(palette.PageControl1->currentIndex(), 1) << "a new text layer turns the palette to its page";
  {
    // Says Yes to a question raised by the deletion; the braces end the answerer before the later
    // steps.
    ScopedDialogAnswerer yes(mrYes);
    Layers_DeleteTextLayer(1);
  }
  EXPECT_EQ(palette.Grid_LayersText->item(0, 0), nullptr) << "the grid keeps one empty row";
  Layers_DeleteLayer(layer, false);
  EXPECT_EQ(palette.ListBox_LayersImg->count(), imageRows);

  // Undo must be off here, or finding it on after the record is saved would prove nothing.
  EXPECT_FALSE(Enabled("Undo2"));
  Undo_AddLayerRecord(0, {.GeometryOnly = true, .Group = 0});
  EXPECT_TRUE(Enabled("Undo2")) << "a saved undo step offers Undo";

  // The ring keeps a selection only once there is one.
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Selection"), QStringLiteral("Select All (within Work Area)")}));
  // Switched off by hand, so that only the saving of the mask can account for the command being on
  // afterwards.
  Form->Command(QStringLiteral("UndoSelection"))->setEnabled(false);
  SelUndo_SaveMask();
  EXPECT_TRUE(Enabled("UndoSelection"));

  // 150 by 90 differs from the 120 by 80 picture opened above, so these numbers can reach the
  // title only through the report that follows.
  G_Output->Background->SetSize(150, 90);
  Layers_OffsetAndScaleAll(TLayersOffsetScale{}, false, false, 0);
  EXPECT_TRUE(Form->windowTitle().contains(QStringLiteral("150 X 90"))) << Form->windowTitle().toStdString();
}

TEST_F(WiringTest, ProjectsGetAndLoseTheirTabs) {
  G_ProjectsShell->AddProject(true);
  EXPECT_EQ(Form->TabPageControl->count(), 1);
  // Asks whether the tabs would show if the form did, which holds even while the form itself is
  // not on screen.
  EXPECT_TRUE(Form->TabPageControl->isVisibleTo(Form));
  EXPECT_TRUE(Form->TabPageControl->tabText(0).isEmpty());  // named when its file is known
  // The close question reads the shell's projects.
  G_ProjectsShell->Item(0)->ImgLayerCount = 2;
  G_ProjectsShell->Item(0)->SavedState = SAVEDSTATE_PICTURE;
  // With 2 image layers and the picture alone marked as saved, the answer is layers yes, picture
  // yes, project no.
  const TProjectSaveState state = Form->ProjectSaveState(0);
  EXPECT_TRUE(state.HasLayers && state.PictureSaved && !state.ProjectSaved);
  // Removing the only project must take its tab and also hide the emptied tab control.
  G_ProjectsShell->DeleteProject(0);
  EXPECT_EQ(Form->TabPageControl->count(), 0);
  EXPECT_FALSE(Form->TabPageControl->isVisibleTo(Form));
}

// The panel, the timer and the file toolbar are each checked after the start and again, reversed,
// after the apply, so a report that is not wired shows up in either half.
TEST_F(WiringTest, APendingLayerToolShowsApplyAndLocksTheToolbarsUntilApplied) {
  Editor_OnLayerTransformStarted(2);
  EXPECT_FALSE(Form->Panel_ApplyResize->isHidden());
  EXPECT_TRUE(Form->Timer_Layer_Operations->isActive());
  EXPECT_FALSE(Form->ToolBar_MenuFile->isEnabled());
  Editor_OnLayerTransformApplied(2);
  EXPECT_TRUE(Form->Panel_ApplyResize->isHidden());
  EXPECT_FALSE(Form->Timer_Layer_Operations->isActive());
  EXPECT_TRUE(Form->ToolBar_MenuFile->isEnabled() && Form->ToolBar_MenuEdit->isEnabled());
}

// The hooks are replaced by lambdas that refer to this test's local variables, so they are valid
// only until the test returns.
TEST_F(WiringTest, AnUndoStepCommitsAPendingLayerToolExceptDuringItsOwnDrag) {
  int commits = 0;
  bool dragging = false;
  ToolId tool = ToolId::RotateLayer;
  Form->CommitPendingLayerTool = [&] { ++commits; };
  Form->CanvasDragging = [&] { return dragging; };
  Form->CurrentToolId = [&] { return tool; };
  Editor_OnUndoRecordSaving(nullptr);
  dragging = true;
  Editor_OnUndoRecordSaving(nullptr);  // the rotate tool's own drag
  tool = ToolId::PaintBrush;
  Editor_OnUndoRecordSaving(nullptr);  // a brush drag commits the pending rotation first
  // The first call finds no drag and commits (1), the second is a drag of the rotate tool and does
  // not (still 1), the third is a drag with another tool and commits (2).
  EXPECT_EQ(commits, 2);
}

// The handler gets a null sender, so the page follows the kind set in the model. Page 1 is asked
// for before page 0, so the return to 0 is a real change.
TEST_F(WiringTest, LayerModeTurnsThePalettePage) {
  Layers_SetCurrentKind(true);
  Editor_OnLayerModeChanged(nullptr);
  EXPECT_EQ(Form->FormLayers->PageControl1->currentIndex(), 1);
  Layers_SetCurrentKind(false);
  Editor_OnLayerModeChanged(nullptr);
  EXPECT_EQ(Form->FormLayers->PageControl1->currentIndex(), 0);
}

TEST_F(WiringTest, TheSaveDoneMessageClearsTheSavingFlag) {
  G_InitialBitmapSaving = true;
  // The message is sent, not posted, so the flag can be read on the next line without running the
  // event loop.
  SendMessage(Form, WM_KAVRO_SAVEDONE, SAVEDONE_INITIAL, 0);
  EXPECT_FALSE(G_InitialBitmapSaving);
}

TEST_F(WiringTest, TheMaskDecidesTheSelectionCommands) {
  Form->SetCommandHandler(QStringLiteral("Inverti1"), [] {});
  G_Mask->Active = true;
  // Both calls pass the same null sender; the differing results can come only from the mask's
  // Active flag.
  G_Mask->OnMaskChanged(nullptr);
  EXPECT_TRUE(Form->Command(QStringLiteral("Inverti1"))->isEnabled());
  G_Mask->Active = false;
  G_Mask->OnMaskChanged(nullptr);
  EXPECT_FALSE(Form->Command(QStringLiteral("Inverti1"))->isEnabled());
}

TEST_F(WiringTest, TheCurrentObjectDecidesTheObjectCommands) {
  Form->SetCommandHandler(QStringLiteral("menu_Object_PromoteToLayer"), [] {});
  G_ObjectContainer->HasCurrent = true;
  G_ObjectContainer->OnCurrentObjectChanged(G_ObjectContainer.get());
  EXPECT_TRUE(Form->Command(QStringLiteral("menu_Object_PromoteToLayer"))->isEnabled());
  // The test leaves HasCurrent true before this call, so the report of clearing has to turn the
  // command off by itself.
  G_ObjectContainer->OnCurrentObjectCleared(G_ObjectContainer.get());
  EXPECT_FALSE(Form->Command(QStringLiteral("menu_Object_PromoteToLayer"))->isEnabled());
}

}  // namespace
