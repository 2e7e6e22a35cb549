// Undo and redo of the main window over the current project's undo ring: pictures and positions
// come back exactly, all-layers steps go back as one, the ends of the ring do nothing, and the
// commands' enabled state follows.
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QKeySequence>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <vector>

#include "KG_Comps/Slider.h"
#include "UserPath.h"
#include "UserSteps.h"
#include "dialogs/FormProgramOptions.h"
#include "dialogs/FormTools.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"
#include "platform/win/ModalForms.h"
#include "support/PictureCompare.h"

namespace {

// What undo and redo give back: both pictures and the layers' positions.
struct TState {
  std::shared_ptr<TBitmap> Background = std::make_shared<TBitmap>();
  std::vector<std::shared_ptr<TBitmap>> Layers;
  std::vector<TPoint> Positions;
};

class UndoRedoTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    // The refreshes are counted on the way to the window's own.
    Form->RefreshView = [this, refresh = Form->RefreshView](bool Full, bool Fit) {
      ++Refreshes;
      if (refresh) refresh(Full, Fit);
    };
    // A picture with transparency opens as a white background with one layer.
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(qRgba(40, 80, 120, 200));
    OpenImage(image);
    if (HasFatalFailure()) return;
    ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  }

  // One paint step: the layer's pixels all become one value per channel (background: colours).
  static void Paint(int32_t Index, uint8_t Value) {
    Undo_AddLayerRecord(Index);
    TBitmap picture;
    Layers_LoadBitmap(false, Index, picture);
    const int bytes = picture.BitsPerPixel() / 8;
    for (int y = 0; y < picture.Height(); ++y) {
      uint8_t* row = picture.ScanLine(y);
      for (int x = 0; x < picture.Width() * bytes; ++x)
        if (bytes != 4 || x % 4 != 3) row[x] = uint8_t(Value + x % bytes);
    }
    if (Index == 0)
      G_Output->Background->Assign(picture);
    else
      Layers_StoreBitmap(Index, picture, true);
  }
  // A geometry-only step: the layer moves.
  static void Move(int32_t Index, int32_t Dx) {
    Undo_AddLayerRecord(Index, {.GeometryOnly = true});
    G_Output->ImgLayer(Index)->X += Dx;
  }
  static TState State() {
    TState s;
    s.Background->Assign(*G_Output->Background);
    for (int32_t i = 1; i <= G_Output->ImgLayerCount(); ++i) {
      auto picture = std::make_shared<TBitmap>();
      Layers_LoadBitmap(false, i, *picture);
      s.Layers.push_back(picture);
      s.Positions.push_back(TPoint{G_Output->ImgLayer(i)->X, G_Output->ImgLayer(i)->Y});
    }
    return s;
  }
  static void ExpectState(const TState& Expected, const char* When) {
    const TState now = State();
    EXPECT_TRUE(PicturesEqual(*Expected.Background, *now.Background)) << When;
    ASSERT_EQ(now.Layers.size(), Expected.Layers.size()) << When;
    for (size_t i = 0; i < now.Layers.size(); ++i) {
      EXPECT_TRUE(PicturesEqual(*Expected.Layers[i], *now.Layers[i])) << When << ", layer " << i + 1;
      EXPECT_EQ(now.Positions[i].X, Expected.Positions[i].X) << When << ", layer " << i + 1;
      EXPECT_EQ(now.Positions[i].Y, Expected.Positions[i].Y) << When << ", layer " << i + 1;
    }
  }
  // Edit > Undo and Edit > Redo.
  void MenuUndo() { ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")})); }
  void MenuRedo() { ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Redo")})); }
  // The keys of Undo and Redo, which stay with the window where the items are disabled.
  void UndoKey() { PressShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), Form); }
  void RedoKey() { PressShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), Form); }
  void ExpectButtons(bool Undo, bool Redo, const char* When) const {
    EXPECT_EQ(Form->Command(QStringLiteral("Undo2"))->isEnabled(), Undo) << When;
    EXPECT_EQ(Form->Command(QStringLiteral("ToolButton_Undo"))->isEnabled(), Undo) << When;
    EXPECT_EQ(Form->Command(QStringLiteral("Redo2"))->isEnabled(), Redo) << When;
    EXPECT_EQ(Form->Command(QStringLiteral("ToolButton_Redo"))->isEnabled(), Redo) << When;
    EXPECT_EQ(Form->Gauge_Undobuffer->value(), G_CurrentProject->UndoPosition) << When;
  }

  int Refreshes = 0;
};

TEST_F(UndoRedoTest, StepsAreUndoneAndRedoneExactlyAndTheEndsDoNothing) {
  ExpectButtons(false, false, "opened");
  std::vector<TState> states{State()};
  Paint(1, 10);
  states.push_back(State());
  ExpectButtons(true, false, "after a step");
  Move(1, 7);
  states.push_back(State());
  Paint(0, 200);
  states.push_back(State());
  Paint(1, 90);
  states.push_back(State());
  ASSERT_EQ(G_CurrentProject->UndoPosition, 4);

  for (int k = 3; k >= 0; --k) {
    MenuUndo();
    ExpectState(states[size_t(k)], "undo");
    EXPECT_EQ(G_CurrentProject->UndoPosition, k);
  }
  ExpectButtons(false, true, "all undone");
  const int refreshes = Refreshes;
  UndoKey();  // at the oldest step
  ExpectState(states[0], "undo at the oldest step");
  EXPECT_EQ(G_CurrentProject->UndoPosition, 0);
  EXPECT_EQ(Refreshes, refreshes);

  for (int k = 1; k <= 4; ++k) {
    Form->Command(QLatin1String(k % 2 ? "Redo2" : "ToolButton_Redo"))->trigger();
    ExpectState(states[size_t(k)], "redo");
    EXPECT_EQ(G_CurrentProject->UndoPosition, k);
    ExpectButtons(true, k < 4, "redo");
  }
  RedoKey();  // at the newest step
  ExpectState(states[4], "redo at the newest step");
  EXPECT_EQ(G_CurrentProject->UndoPosition, 4);

  // Undone twice and a new step taken: it replaces the next slot and the undone step after it is
  // dropped, so redo cannot put an old state over the new edit.
  Form->Command(QStringLiteral("ToolButton_Undo"))->trigger();
  Form->Command(QStringLiteral("Undo2"))->trigger();
  const TState edited = [] {
    Paint(1, 150);
    return State();
  }();
  EXPECT_EQ(G_CurrentProject->UndoPosition, 3);
  ExpectButtons(true, false, "new step after undo");
  RedoKey();
  ExpectState(edited, "redo after a new step does nothing");
  MenuUndo();
  ExpectState(states[2], "undo of the new step");
}

TEST_F(UndoRedoTest, AnAllLayersStepGoesBackAndForthAsOne) {
  Layers_Duplicate(1);
  ASSERT_EQ(G_Output->ImgLayerCount(), 2);
  Paint(2, 60);
  const TState before = State();
  const int32_t positionBefore = G_CurrentProject->UndoPosition;

  // A canvas resize: the background's record opens the group, every layer's record joins it.
  const int32_t group = positionBefore + 1;
  Undo_AddLayerRecord(0, {.AllLayers = true, .Group = group});
  G_Output->Background->SetSize(30, 16);
  TLayersOffsetScale shift;
  shift.dx = 4;
  shift.dy = 3;
  Layers_OffsetAndScaleAll(shift, true, true, group);
  ASSERT_EQ(G_CurrentProject->UndoPosition, positionBefore + 3);
  const TState after = State();
  EXPECT_EQ(G_CurrentProject->CanvasWidth, 30);

  MenuUndo();
  ExpectState(before, "one undo");
  EXPECT_EQ(G_CurrentProject->UndoPosition, positionBefore);
  EXPECT_EQ(G_CurrentProject->CanvasWidth, 20);
  EXPECT_EQ(G_CurrentProject->CanvasHeight, 10);

  MenuRedo();
  ExpectState(after, "one redo");
  EXPECT_EQ(G_CurrentProject->UndoPosition, positionBefore + 3);
  EXPECT_EQ(G_CurrentProject->CanvasWidth, 30);
  ExpectButtons(true, false, "group redone");
}

TEST_F(UndoRedoTest, TheWalkWrapsAroundAFullRingAndStopsAtItsEnds) {
  G_CurrentProject->UndoDepth = 3;
  std::vector<TState> states{State()};
  for (uint8_t v : {20, 40, 60, 80}) {
    Paint(1, v);
    states.push_back(State());
  }
  ASSERT_EQ(G_CurrentProject->UndoPosition, 1);  // the fourth step overwrote the first
  for (int k = 3; k >= 1; --k) {
    MenuUndo();
    ExpectState(states[size_t(k)], "undo");
  }
  // The oldest step kept is undone; the slot before it holds the newest step to redo.
  ExpectButtons(false, true, "ring undone");
  UndoKey();
  ExpectState(states[1], "undo at the oldest step of a full ring");
  for (int k = 2; k <= 4; ++k) {
    MenuRedo();
    ExpectState(states[size_t(k)], "redo");
  }
  EXPECT_EQ(G_CurrentProject->UndoPosition, 1);
  ExpectButtons(true, false, "ring redone");
  RedoKey();
  ExpectState(states[4], "redo at the newest step of a full ring");
  EXPECT_EQ(G_CurrentProject->UndoPosition, 1);
}

TEST_F(UndoRedoTest, ANewStepMovesTheHistorySlider) {
  ASSERT_TRUE(Form->FormTools);
  TLSlider& slider = *Form->FormTools->Slider_TabHistory;
  for (uint8_t v : {30, 50, 70}) Paint(1, v);
  EXPECT_GE(slider.MaxValue(), 3);
  EXPECT_EQ(slider.SliderPos(), 3);
  EXPECT_EQ(slider.toolTip(), QStringLiteral("3"));
  // Not while the history brush is dragged on the canvas.
  G_CurrentToolId = ToolId::HistoryBrush;
  Form->PressHeld = true;
  Paint(1, 90);
  Form->PressHeld = false;
  EXPECT_EQ(slider.SliderPos(), 3);
  EXPECT_EQ(Form->Gauge_Undobuffer->value(), 4);
}

// A smaller undo depth typed in Options > Current Project.. while steps are undone keeps the
// newest steps: all that were undone can be redone, and the oldest steps to undo give way.
TEST_F(UndoRedoTest, ASmallerDepthWithStepsUndoneKeepsTheStepsToRedo) {
  AddFilledLayer(Form, 6, 4, RGB(200, 30, 30));
  ClickLayerRow(Form, 2);
  // Twelve moves of the small layer, each to a place other than the one before.
  const char* const places[] = {"Align Right",         "Align Bottom",    "Align Left",
                                "Align Top",           "Center",          "Align Bottom Right",
                                "Align Top Left",      "Align Top Right", "Align Bottom Left",
                                "Center Horizontally", "Align Top",       "Align Right"};
  std::vector<TState> states{State()};
  for (const char* place : places) {
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Layer"), QStringLiteral("Image Layer"), QStringLiteral("Position"),
                               QLatin1String(place)}));
    states.push_back(State());
  }
  for (int k = 0; k < 3; ++k) UndoKey();
  ExpectState(states[9], "three undone");
  {
    ScopedModalFormAnswerer options([](QDialog& d) {
      auto& f = static_cast<TFormProgramOptions&>(d);
      f.Edit_UndoBufferMax_Project->setValue(10);
      f.Button_Apply->click();
      return d.result();
    });
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Options"), QStringLiteral("Current Project..")}));
  }
  ASSERT_EQ(G_CurrentProject->UndoDepth, 10);
  for (int k = 10; k <= 12; ++k) {
    RedoKey();
    ExpectState(states[size_t(k)], "redo");
  }
  ExpectButtons(true, false, "all redone");
  for (int k = 11; k >= 2; --k) {
    UndoKey();
    ExpectState(states[size_t(k)], "undo");
  }
  ExpectButtons(false, true, "the oldest kept step undone");
}

}  // namespace
