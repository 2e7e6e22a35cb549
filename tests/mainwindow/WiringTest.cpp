// The document model's reports reach the window through the pointers the start wires.
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>

#include "MainWindowFixture.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "document/KavroMask.h"
#include "document/KavroObject_Container.h"
#include "document/KavroSaveThread.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "mainwindow/Startup.h"
#include "platform/win/Messages.h"

namespace {

class WiringTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ProjectsShell_Initialize();
    G_Mask = std::make_unique<TKavroMask>();
    G_ObjectContainer = std::make_unique<TKavroObject_Container>();
    Form = NewForm();
    Startup_CreatePalettes(Form.get());
    WireEditorCallbacks(Form.get());
  }
  void TearDown() override {
    delete Form->FormLayers;
    delete Form->FormTools;
    Form.reset();
    G_ObjectContainer.reset();
    G_Mask.reset();
    ProjectsShell_Finalize();
    MainWindowTest::TearDown();
  }
  std::unique_ptr<TTestMainForm> Form;
};

TEST_F(WiringTest, EveryPointerOfTheTableIsSet) {
  const bool set[] = {
      bool(G_ProjectsShell->OnProjectAdded),  bool(G_ProjectsShell->OnProjectRemoved),
      bool(Layers_OnImageLayerPanelUpdated),  bool(Layers_OnTextLayerPanelUpdated),
      bool(Editor_OnCanvasResized),           bool(Editor_OnLayerModeChanged),
      bool(Editor_OnLayerTransformStarted),   bool(Editor_OnLayerTransformApplied),
      bool(Editor_OnImageLayerAdded),         bool(Editor_OnImageLayersDeleted),
      bool(Editor_OnImageLayerStateChanged),  bool(Editor_OnImageLayersChanged),
      bool(Editor_OnImageLayersRedrawn),      bool(Editor_OnCurrentImageLayerSet),
      bool(Editor_OnTextLayerAdded),          bool(Editor_OnTextLayersDeleted),
      bool(Editor_OnTextLayersChanged),       bool(Editor_OnTextLayersRedrawn),
      bool(Editor_OnCurrentTextLayerSet),     bool(Editor_OnLayerGroupChanged),
      bool(Editor_OnUndoRecordSaving),        bool(Editor_OnUndoRecordSaved),
      bool(Editor_OnSelectionUndoSaving),     bool(Editor_OnSelectionUndoSaved),
      bool(G_Mask->OnMaskChanged),            bool(Form->ProjectSaveState),
      bool(G_ObjectContainer->OnCurrentObjectChanged), bool(G_ObjectContainer->OnCurrentObjectCleared),
  };
  for (size_t i = 0; i < std::size(set); ++i) EXPECT_TRUE(set[i]) << "pointer " << i;
}

TEST_F(WiringTest, ProjectsGetAndLoseTheirTabs) {
  Form->Projects = 1;
  G_ProjectsShell->AddProject(true);
  EXPECT_EQ(Form->TabPageControl->count(), 1);
  EXPECT_TRUE(Form->TabPageControl->isVisibleTo(Form.get()));
  EXPECT_TRUE(Form->TabPageControl->tabText(0).isEmpty());  // named when its file is known
  // The close question reads the shell's projects.
  G_ProjectsShell->Item(0)->ImgLayerCount = 2;
  G_ProjectsShell->Item(0)->SavedState = SAVEDSTATE_PICTURE;
  const TProjectSaveState state = Form->ProjectSaveState(0);
  EXPECT_TRUE(state.HasLayers && state.PictureSaved && !state.ProjectSaved);
  Form->Projects = 0;
  G_ProjectsShell->DeleteProject(0);
  EXPECT_EQ(Form->TabPageControl->count(), 0);
  EXPECT_FALSE(Form->TabPageControl->isVisibleTo(Form.get()));
}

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

TEST_F(WiringTest, AnUndoStepCommitsAPendingLayerToolExceptDuringItsOwnDrag) {
  int commits = 0;
  bool dragging = false;
  int tool = 36;
  Form->CommitPendingLayerTool = [&] { ++commits; };
  Form->CanvasDragging = [&] { return dragging; };
  Form->CurrentToolId = [&] { return tool; };
  Editor_OnUndoRecordSaving(nullptr);
  dragging = true;
  Editor_OnUndoRecordSaving(nullptr);  // the rotate tool's own drag
  tool = 30;
  Editor_OnUndoRecordSaving(nullptr);  // a brush drag commits the pending rotation first
  EXPECT_EQ(commits, 2);
}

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
  SendMessage(Form.get(), WM_KAVRO_SAVEDONE, SAVEDONE_INITIAL, 0);
  EXPECT_FALSE(G_InitialBitmapSaving);
}

TEST_F(WiringTest, TheMaskDecidesTheSelectionCommands) {
  Form->SetCommandHandler(QStringLiteral("Inverti1"), [] {});
  G_Mask->Active = true;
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
  G_ObjectContainer->OnCurrentObjectCleared(G_ObjectContainer.get());
  EXPECT_FALSE(Form->Command(QStringLiteral("menu_Object_PromoteToLayer"))->isEnabled());
}

}  // namespace
