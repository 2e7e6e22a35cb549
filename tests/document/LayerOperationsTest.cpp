/*
 * Checks the operations on single layers and on the whole stack: adding, naming, inserting,
 * moving, deleting, duplicating, editing text, and committing a resize, rotation or transform.
 * Layers are addressed by index from 1, so a change in the stack must also renumber the undo
 * records, the group and the current index, and the tests compare these after each step. Pictures
 * are written to working files in the background, which is why tests wait for the saves before
 * they open or look for a file. An editing tool works from G_Output->WorkLayer, a copy made before
 * the edit, and Layers_CommitEditingTool turns the pending edit into the stored picture, with 1
 * for resize, 2 for rotation and 3 for transform.
 */
#include <gtest/gtest.h>
#include <tuple>

#include <QtCore/QFile>
#include <numbers>
#include <vector>

#include "DocumentFixture.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Editor_Functions.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/win/Dialogs.h"

namespace {

class LayerOperations : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    G_Output->Background->SetPixelFormat(pf24bit);
    G_Output->Background->SetSize(300, 200);
    G_LayerGroup.clear();
  }
  void TearDown() override {
    G_LayerGroup.clear();
    // Handlers capture locals of the test by reference, so none may outlive the test body.
    Editor_OnImageLayersChanged = nullptr;
    DocumentTest::TearDown();
  }

  // A 32-bit picture of one colour and one fourth byte.
  static void Fill(TBitmap& b, int w, int h, uint8_t grey, uint8_t alpha) {
    b.SetPixelFormat(pf32bit);
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = b.ScanLine(y) + x * 4;
        p[0] = p[1] = p[2] = grey;
        p[3] = alpha;
      }
  }

  // Position -1 puts the layer on top of the stack, any other value inserts it at that index. The
  // result is the new index, or -1 if the layer was refused.
  int Add(const QString& name, int w = 10, int h = 10, int x = 0, int y = 0, int position = -1) {
    TBitmap picture;
    Fill(picture, w, h, 100, 0);
    TKavroObject obj;
    obj.Name = name;
    obj.Bitmap = &picture;
    obj.X = x;
    obj.Y = y;
    return Layers_AddImageLayer(obj, true, position);
  }

  // Fills just the two fields that renumbering depends on; the record holds no picture and is not
  // meant to be undone.
  static void SetRecord(int slot, int layer) {
    G_CurrentProject->UndoRecords[slot].InUse = true;
    G_CurrentProject->UndoRecords[slot].LayerIndex = layer;
  }
  static int RecordLayer(int slot) { return G_CurrentProject->UndoRecords[slot].LayerIndex; }
};

}  // namespace

TEST_F(LayerOperations, NamesAreSafeAndUnique) {
  EXPECT_EQ(Add(QStringLiteral("a:b")), 1);
  EXPECT_EQ(G_Output->ImgLayer(1)->Name, QStringLiteral("a_b"));
  Add(QStringLiteral("Sky"));
  // Names are compared without regard to case but keep their own spelling. "sky" clashes with
  // "Sky" and becomes "sky1"; "SKY" clashes with "Sky", and "SKY1" with "sky1", so it ends as
  // "SKY2".
  Add(QStringLiteral("sky"));
  Add(QStringLiteral("SKY"));
  Add(QString());
  EXPECT_EQ(G_Output->ImgLayer(3)->Name, QStringLiteral("sky1"));
  EXPECT_EQ(G_Output->ImgLayer(4)->Name, QStringLiteral("SKY2"));
  EXPECT_EQ(G_Output->ImgLayer(5)->Name, QStringLiteral("New Layer"));
  EXPECT_TRUE(Layers_AnyNameUsed(QStringLiteral("SKY1")));
  EXPECT_FALSE(Layers_AnyNameUsed(QStringLiteral("sky3")));
}

TEST_F(LayerOperations, AddedLayerTakesTheObjectAndWritesItsWorkingFile) {
  TBitmap doubleWidth;  // colours left, transparency right
  doubleWidth.SetPixelFormat(pf24bit);
  doubleWidth.SetSize(200, 100);
  std::vector<int> changes;
  // Records each notification as three numbers, so one comparison proves both its content and that
  // it came only once.
  Editor_OnImageLayersChanged = [&](QObject*, TLayerChange kind, int first, int last) {
    changes.insert(changes.end(), {int(kind), first, last});
  };
  TKavroObject obj;
  obj.Name = QStringLiteral("Half");
  obj.Bitmap = &doubleWidth;
  obj.X = 250;  // the full picture width keeps it inside: 300 - 200
  obj.Y = -4;
  const int i = Layers_AddImageLayer(obj, false, -1);
  ASSERT_EQ(i, 1);
  const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
  // The 200-wide picture holds colours and transparency side by side, so the layer is 100 wide.
  EXPECT_EQ(l.GetWidth(), 100);
  EXPECT_EQ(l.GetHeight(), 100);
  // The position is limited by the width before halving: 250 becomes 300 - 200 = 100, not 300 -
  // 100 = 200. The negative top becomes 0.
  EXPECT_EQ(l.X, 100);
  EXPECT_EQ(l.Y, 0);
  EXPECT_FALSE(l.AlphaEditable);
  EXPECT_EQ(l.Picture->PixelFormat(), pf32bit);
  EXPECT_GT(l.ThumbStream->Size(), 0);
  EXPECT_EQ(changes, (std::vector<int>{3, 1, 1}));
  // The file is written in the background, so it can be read only after the saves have finished.
  BackgroundSave_WaitAll();
  TBitmap file;
  file.LoadFromFile(TempFile_LayerBitmapName(i));
  EXPECT_EQ(file.Width(), 100);
  // A layer that lets go of its picture reads it back from the working file.
  Layers_SetHeldInMemory(i, false, false);
  TBitmap back;
  Layers_LoadBitmap(true, i, back);
  // Asked for with true, the picture comes back in the side-by-side form it was added in, 24-bit
  // and 200 wide, though the file itself is 100 wide.
  EXPECT_EQ(back.PixelFormat(), pf24bit);
  EXPECT_EQ(back.Width(), 200);
}

// A new blank layer: filled and opaque, or white under full transparency; a filled one placed
// over a selection is transparent where the selection is not, its last row and column included.
TEST(BlankLayer, IsFilledOrClearAndTakesTheSelectionAsItsTransparency) {
  TBitmap clear;
  // Without filling, the colour argument has no effect: the pixels are white and fully
  // transparent.
  Layers_BlankPicture(clear, 3, 2, false, RGB(1, 2, 3), nullptr, {0, 0});
  ASSERT_EQ(clear.PixelFormat(), pf32bit);
  EXPECT_EQ(std::vector<uint8_t>(clear.ScanLine(1), clear.ScanLine(1) + 4),
            (std::vector<uint8_t>{255, 255, 255, ALPHA_TRANSPARENT}));
  // The mask: 8 x 6, selected (0) on columns 2..7 of rows 1..5.
  TBitmap mask(8, 6, pf8bit);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) mask.ScanLine(y)[x] = x >= 2 && y >= 1 ? 0 : 255;
  TBitmap filled;
  // At (4, 2) the 4 x 4 layer covers mask columns 4..7 and rows 2..5, all selected. Its pixel (3,
  // 3) falls on mask pixel (7, 5), the very last one, so a bound that is one too small would show
  // here.
  Layers_BlankPicture(filled, 4, 4, true, RGB(10, 20, 30), &mask, {4, 2});
  // Captures the bitmap by reference, so it also reads the result of the second call below.
  const auto pixel = [&filled](int x, int y) {
    return std::vector<uint8_t>(filled.ScanLine(y) + x * 4, filled.ScanLine(y) + x * 4 + 4);
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<uint8_t>{30, 20, 10, ALPHA_OPAQUE}));
  EXPECT_EQ(pixel(3, 3), (std::vector<uint8_t>{30, 20, 10, ALPHA_OPAQUE}));  // the mask's last column and row
  // Placed at (0, 0) the layer's first two columns and first row fall on unselected mask pixels.
  Layers_BlankPicture(filled, 4, 4, true, RGB(10, 20, 30), &mask, {0, 0});
  EXPECT_EQ(pixel(1, 2)[3], ALPHA_TRANSPARENT);
  EXPECT_EQ(pixel(2, 0)[3], ALPHA_TRANSPARENT);  // row 0 is not selected
  EXPECT_EQ(pixel(2, 2)[3], ALPHA_OPAQUE);
}

TEST_F(LayerOperations, LimitsRefuseTheNextLayer) {
  // Fills the stack directly through G_Output, which leaves out the pictures, names and files that
  // 500 real additions would make.
  for (int i = 0; i < LAYERS_MAX_IMAGE; ++i) G_Output->AddImgLayer();
  for (int i = 0; i < LAYERS_MAX_TEXT; ++i) G_Output->AddTxtLayer();
  // Has to exist before the refused calls, since each of them opens a message that needs an
  // answer.
  ScopedDialogAnswerer ok(mrOk);
  EXPECT_EQ(Add(QStringLiteral("one too many")), -1);
  Layers_AddTextLayer(nullptr);
  EXPECT_EQ(G_Output->ImgLayerCount(), 300);
  EXPECT_EQ(G_Output->TxtLayerCount(), 200);
  ASSERT_EQ(DialogLog().size(), 2u);
  EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("Reached Maximum Number of Layers (300)"));
  EXPECT_EQ(DialogLog()[1].Text, QStringLiteral("Reached Maximum Number of Layers (200)"));
}

TEST_F(LayerOperations, InsertMoveAndDeleteKeepRecordsAndGroupOnTheirLayers) {
  for (int i = 1; i <= 3; ++i) Add(QStringLiteral("L%1").arg(i));
  SetRecord(1, 1);
  SetRecord(2, 2);
  SetRecord(3, 3);
  SetRecord(4, 0);
  G_LayerGroup = {3, 1};
  // The new layer takes index 2, so old 2 and 3 become 3 and 4. Records and group entries naming
  // them go up by one, while 1 and the background's 0 stay.
  EXPECT_EQ(Add(QStringLiteral("Inserted"), 10, 10, 0, 0, 2), 2);
  // Saves still running for the shifted layers report by index: none may stay flagged.
  for (int pass = 0; pass < 250 && BackgroundSave_AnyLayerSaving(); ++pass) Editor_Wait(false, 20, -1);
  if (BackgroundSave_AnyLayerSaving()) {
    // FAIL leaves the test at once, so the stuck flags are cleared before it.
    for (int i = 1; i <= G_Output->ImgLayerCount(); ++i) G_Output->ImgLayer(i)->Saving = false;
    FAIL() << "a layer stayed flagged as saving";
  }
  EXPECT_EQ(G_Output->ImgLayer(3)->Name, QStringLiteral("L2"));
  EXPECT_EQ((std::vector<int>{RecordLayer(1), RecordLayer(2), RecordLayer(3), RecordLayer(4)}),
            (std::vector<int>{1, 3, 4, 0}));
  EXPECT_EQ(G_LayerGroup, (std::vector<int32_t>{4, 1}));

  Add(QStringLiteral("L5"));
  Add(QStringLiteral("L6"));
  for (int layer = 1; layer <= 6; ++layer) SetRecord(10 + layer, layer);
  G_LayerGroup = {2, 6, 4};
  // The stack is L1, Inserted, L2, L3, L5, L6. Moving 2 to 5 sends 2 to 5 and pulls 3, 4 and 5
  // down by one, while 1 and 6 keep their places. The group {2, 6, 4} therefore becomes {5, 6, 3},
  // still in its own order.
  Layers_MoveImageLayer(2, 5);
  EXPECT_EQ(G_Output->ImgLayer(5)->Name, QStringLiteral("Inserted"));
  EXPECT_EQ((std::vector<int>{RecordLayer(11), RecordLayer(12), RecordLayer(13), RecordLayer(14), RecordLayer(15),
                              RecordLayer(16)}),
            (std::vector<int>{1, 5, 2, 3, 4, 6}));
  EXPECT_EQ(G_LayerGroup, (std::vector<int32_t>{5, 6, 3}));
  Layers_MoveImageLayer(5, 7);  // out of range: nothing
  Layers_MoveImageLayer(0, 2);
  EXPECT_EQ(G_Output->ImgLayer(5)->Name, QStringLiteral("Inserted"));

  {
    ScopedDialogAnswerer no(mrNo);
    // With true the deletion asks first, and the answer No must leave all six layers.
    Layers_DeleteLayer(2, true);
    EXPECT_EQ(DialogLog().at(0).Text,
              QStringLiteral("Are you sure you want to delete the current Layer (this cannot be undone) ?"));
  }
  EXPECT_EQ(G_Output->ImgLayerCount(), 6);
  G_LayerGroup = {3, 5};
  // Layer 2 goes, so the entries 3 and 5 become 2 and 4 and still mean the same layers.
  Layers_DeleteLayer(2, false);  // not in the group: the group only follows
  EXPECT_EQ(G_LayerGroup, (std::vector<int32_t>{2, 4}));
  BackgroundSave_WaitAll();
  // The path is taken before the deletion, because afterwards index 2 belongs to the next layer.
  // Waiting for the saves first makes sure the file is there to be removed.
  const QString file = TempFile_LayerBitmapName(2);
  EXPECT_TRUE(QFile::exists(file));
  Layers_DeleteLayer(2, false);  // in the group: one entry fewer
  EXPECT_EQ(G_LayerGroup, (std::vector<int32_t>{3}));
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(G_Output->ImgLayerCount(), 4);
}

TEST_F(LayerOperations, DuplicatesGoJustAboveTheirSource) {
  Add(QStringLiteral("A"), 10, 10, 5, 6);
  Add(QStringLiteral("B"));
  G_Output->ImgLayer(1)->Transparency = 40;
  G_Output->ImgLayer(1)->BlendMode = 3;
  // The copy goes in at 2 and pushes B to 3. It takes over position, transparency and blend mode,
  // gets a name of its own and becomes the current layer.
  Layers_Duplicate(1);
  ASSERT_EQ(G_Output->ImgLayerCount(), 3);
  const TKavro_Output_Img_Layer& copy = *G_Output->ImgLayer(2);
  EXPECT_EQ(copy.Name, QStringLiteral("A1"));
  EXPECT_EQ(copy.Transparency, 40);
  EXPECT_EQ(copy.BlendMode, 3);
  EXPECT_EQ(copy.X, 5);
  EXPECT_EQ(copy.Y, 6);
  EXPECT_EQ(G_Output->ImgLayer(3)->Name, QStringLiteral("B"));
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 2);

  // The copy of the background goes on top of the stack at 4, not directly above its source.
  Layers_Duplicate(0);
  ASSERT_EQ(G_Output->ImgLayerCount(), 4);
  const TKavro_Output_Img_Layer& bg = *G_Output->ImgLayer(4);
  EXPECT_EQ(bg.Name, G_CurrentProject->BackgroundLayerName() + QStringLiteral("_Copy"));
  EXPECT_EQ(bg.X, 0);
  EXPECT_EQ(bg.Y, 0);
  EXPECT_EQ(bg.Picture->Width(), 300);
  // The 24-bit background has no fourth byte, so the copy must gain an opaque one, checked here at
  // the last pixel of the last row.
  EXPECT_EQ(bg.Picture->ScanLine(199)[299 * 4 + 3], ALPHA_OPAQUE);
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 4);
  // The two update locks must be released again after both duplications.
  EXPECT_EQ(G_UpdateLock1 + G_UpdateLock2, 0);
}

TEST_F(LayerOperations, RotationKeepsTheCentreAndCommitWritesTheFile) {
  const int i = Add(QStringLiteral("R"), 100, 50, 10, 10);
  G_CurrentProject->CurrentImgLayerIndex = i;
  // The work copy must be taken before the turn, since the preview and the later commit both start
  // from the unturned picture.
  G_Output->WorkLayer->Assign(*G_Output->ImgLayer(i));
  G_Output->WorkLayer->PendingCopy = true;
  // A quarter turn about the centre (60, 35) makes 100 x 50 into 50 x 100, so the corner becomes
  // 60 - 25 = 35 and 35 - 50 = -15. A rotated layer may lie partly outside the canvas, whereas an
  // added one is pushed inside.
  Layers_RotateLayer(i, TPoint{60, 35}, 0, std::numbers::pi / 2, false);
  const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
  EXPECT_EQ(l.GetWidth(), 50);
  EXPECT_EQ(l.GetHeight(), 100);
  EXPECT_EQ(l.X, 35);
  EXPECT_EQ(l.Y, -15);

  // The pending rotation committed: the working file holds the turned picture.
  G_Tool_RotateLayer = std::make_unique<TKavro_EditingTool_RotateLayer>();
  G_Tool_RotateLayer->Engaged = true;
  G_Tool_RotateLayer->OrigX = 10;
  G_Tool_RotateLayer->OrigY = 10;
  G_Tool_RotateLayer->Angle = std::numbers::pi / 2;
  int applied = 0;
  Editor_OnLayerTransformApplied = [&](int kind) { applied = kind; };
  // The commit turns the work copy from its original place. Turning the previewed picture once
  // more would give 100 x 50 again, which the size of the file rules out.
  Layers_CommitEditingTool(2);
  Editor_OnLayerTransformApplied = nullptr;
  EXPECT_EQ(applied, 2);
  EXPECT_FALSE(G_Tool_RotateLayer->Engaged);
  EXPECT_EQ(G_Tool_RotateLayer->Angle, 0);
  EXPECT_EQ(l.X, 35);
  EXPECT_EQ(l.Y, -15);
  BackgroundSave_WaitAll();
  TBitmap file;
  file.LoadFromFile(TempFile_LayerBitmapName(i));
  EXPECT_EQ(file.Width(), 50);
  EXPECT_EQ(file.Height(), 100);
  G_Tool_RotateLayer.reset();
}

TEST_F(LayerOperations, CommittedTransformIsStoredAndWritten) {
  const int i = Add(QStringLiteral("T"), 20, 10, 30, 40);
  G_CurrentProject->CurrentImgLayerIndex = i;
  G_Output->WorkLayer->Assign(*G_Output->ImgLayer(i));
  G_Tool_TransformLayer = std::make_unique<TKavro_EditingTool_TransformLayer>();
  // Needs the current index and the work copy set above. Corners are inclusive pixels: 30 + 20 - 1
  // = 49 and 40 + 10 - 1 = 49.
  G_Tool_TransformLayer->InitCorners();
  EXPECT_EQ(G_Tool_TransformLayer->OrigCorners[3], (TPoint{49, 49}));
  // Stretched to twice the width.
  G_Tool_TransformLayer->CornerOffsets = {TPoint{0, 0}, TPoint{39, 0}, TPoint{39, 9}, TPoint{0, 9}};
  G_Tool_TransformLayer->Engaged = true;
  Layers_CommitEditingTool(3);
  const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
  EXPECT_EQ(l.X, 30);
  EXPECT_EQ(l.Y, 40);
  // A lower bound, as the exact width depends on how the resampling rounds.
  EXPECT_GE(l.GetWidth(), 39);
  EXPECT_FALSE(G_Tool_TransformLayer->Engaged);
  // After the commit the corners are worked out anew from the stored result, so a following
  // transform starts from the new size.
  EXPECT_EQ(G_Tool_TransformLayer->OrigCorners[1].X, 30 + l.GetWidth() - 1);
  BackgroundSave_WaitAll();
  TBitmap file;
  file.LoadFromFile(TempFile_LayerBitmapName(i));
  EXPECT_EQ(file.Width(), l.GetWidth());
  G_Tool_TransformLayer.reset();
}

TEST_F(LayerOperations, OffsetAllMovesEveryLayerInOneUndoGroup) {
  Add(QStringLiteral("A"), 10, 10, 1, 2);
  Add(QStringLiteral("B"), 10, 10, 3, 4);
  G_Output->AddTxtLayer();
  G_Output->TxtLayer(1)->X = 7;
  // Set to a tiny area on purpose, so the checks below prove that it is reset to the whole canvas.
  G_WorkArea = {5, 5, 6, 6};
  // Records are expected from the next free undo slot on, and that slot's number also serves as
  // the group number.
  const int group = G_CurrentProject->UndoPosition + 1;
  int resized = 0;
  Editor_OnCanvasResized = [&](QObject*) { ++resized; };
  Layers_OffsetAndScaleAll(TLayersOffsetScale{5, 0, 1, 1}, true, true, group);
  Editor_OnCanvasResized = nullptr;
  EXPECT_EQ(G_Output->ImgLayer(1)->X, 6);
  EXPECT_EQ(G_Output->ImgLayer(2)->X, 8);
  EXPECT_EQ(G_Output->ImgLayer(2)->Y, 4);
  EXPECT_EQ(G_Output->TxtLayer(1)->X, 12);
  // Two image layers give two records of one group. The text layer moves as well but gets no
  // record, so the third slot stays unused.
  for (int slot = group; slot < group + 2; ++slot) {
    const TKavro_Undo_Record& r = G_CurrentProject->UndoRecords[slot];
    EXPECT_TRUE(r.InUse && r.GeometryOnly && r.AllLayers);
    EXPECT_EQ(r.Group, group);
  }
  EXPECT_EQ(G_CurrentProject->UndoRecords[group].LayerIndex, 1);
  EXPECT_EQ(G_CurrentProject->UndoRecords[group + 1].LayerIndex, 2);
  EXPECT_FALSE(G_CurrentProject->UndoRecords[group + 2].InUse);
  EXPECT_EQ(G_CurrentProject->CanvasWidth, 300);
  // The project keeps its right edge as the last column, 299, while G_WorkArea keeps the exclusive
  // 300.
  EXPECT_EQ(G_CurrentProject->WorkArea.Right, 299);
  EXPECT_EQ(G_CurrentProject->PictureBytes, 300 * 3 * 200);
  EXPECT_EQ(G_WorkArea.WorkArea_Right, 300);
  EXPECT_EQ(G_WorkArea.WorkArea_Bottom, 200);
  EXPECT_EQ(G_Mask->Width, 300);
  EXPECT_EQ(resized, 1);
}

TEST_F(LayerOperations, TextLayersAndCurrentIndexes) {
  TKavro_Output_Txt_Layer model;
  model.Text = QStringLiteral("Hello");
  Layers_AddTextLayer(&model);
  Layers_AddTextLayer(nullptr);
  Layers_AddTextLayer(nullptr);
  EXPECT_EQ(G_CurrentProject->CurrentTxtLayerIndex, 3);
  EXPECT_EQ(G_Output->TxtLayer(1)->Text, QStringLiteral("Hello"));
  G_CurrentProject->CurrentTxtLayerIndex = 1;
  // The current index follows the layer it names, so it moves from 1 to 3 with the text.
  Layers_MoveTextLayer(1, 3);
  EXPECT_EQ(G_Output->TxtLayer(3)->Text, QStringLiteral("Hello"));
  EXPECT_EQ(G_CurrentProject->CurrentTxtLayerIndex, 3);
  // An index above the count leaves the current text layer as it was. For image layers below, a
  // negative index selects the background, 0.
  Layers_SetCurrentTextLayer(9);
  EXPECT_EQ(G_CurrentProject->CurrentTxtLayerIndex, 3);
  {
    ScopedDialogAnswerer yes(mrYes);
    Layers_DeleteTextLayer(3);
    EXPECT_EQ(DialogLog().at(0).Text,
              QStringLiteral("Are you sure you want to delete the current Text layer (this cannot be undone) ?"));
  }
  EXPECT_EQ(G_Output->TxtLayerCount(), 2);
  Add(QStringLiteral("A"));
  Layers_SetCurrentImageLayer(7);
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 1);
  Layers_SetCurrentImageLayer(-3);
  EXPECT_EQ(G_CurrentProject->CurrentImgLayerIndex, 0);
  // The image range is 1..1 and the text range 1..2, which is everything left at this point.
  Layers_DeleteRange(true, true, 1, 1, 1, 2);
  EXPECT_EQ(G_Output->ImgLayerCount(), 0);
  EXPECT_EQ(G_Output->TxtLayerCount(), 0);
}

TEST_F(LayerOperations, ThePalettesTextValuesGoToTheLayerAndTheViewHearsOfTheCurrentOne) {
  struct Case {
    const char* what;
    int32_t current;  // before the edit
    bool shownBefore;
    bool shownAfter;
    bool told;
  };
  // The view is told when the edited layer was already current and is shown before or after the
  // edit. Picking another layer is not reported, even though it becomes the current one.
  const Case cases[] = {
      {"the current, shown layer changed", 2, true, true, true},
      {"the current layer hidden", 2, true, false, true},
      {"the current layer shown", 2, false, true, true},
      {"the current, hidden layer changed", 2, false, false, false},
      {"another layer picked", 1, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    while (G_Output->TxtLayerCount() > 0) G_Output->DeleteTxtLayer(1);
    Layers_AddTextLayer(nullptr);
    Layers_AddTextLayer(nullptr);
    G_Output->TxtLayer(2)->Visible = c.shownBefore;
    G_CurrentProject->CurrentTxtLayerIndex = c.current;
    int told = 0;
    // Installed after the layers were added and chosen, so only calls caused by the edit are
    // counted.
    Editor_OnTextLayersChanged = [&](QObject*, TLayerChange, int, int) { ++told; };
    TTextLayerEdit edit;
    edit.Visible = c.shownAfter;
    edit.X = 12;
    edit.Y = 34;
    edit.Transparency = 40;
    edit.CharWidth = 7;
    edit.FontHeight = 20;
    edit.Angle = 90;
    edit.Text = QStringLiteral("Title");
    Layers_EditTextLayer(2, edit);
    Editor_OnTextLayersChanged = nullptr;
    EXPECT_EQ(G_CurrentProject->CurrentTxtLayerIndex, 2);
    const TKavro_Output_Txt_Layer& t = *G_Output->TxtLayer(2);
    EXPECT_EQ(t.Visible, c.shownAfter);
    EXPECT_EQ(std::tuple(t.X, t.Y, t.Transparency, t.CharWidth, t.FontHeight, t.Angle),
              std::tuple(12, 34, 40, 7, 20, 90));
    EXPECT_EQ(t.Text, QStringLiteral("Title"));
    EXPECT_EQ(told, c.told ? 1 : 0);
  }
  // A layer that is not there changes nothing.
  Layers_EditTextLayer(5, TTextLayerEdit{});
  EXPECT_EQ(G_CurrentProject->CurrentTxtLayerIndex, 2);
  EXPECT_EQ(G_Output->TxtLayerCount(), 2);
}

TEST_F(LayerOperations, ThumbnailOfAnEmptyPictureChangesNothing) {
  TBitmap empty;
  Editor_MakeThumbnail(empty, 1, 1, false, false, true, clWhite, 0);
  EXPECT_EQ(empty.Width(), 0);
  TBitmap picture;
  Fill(picture, 240, 60, 10, ALPHA_TRANSPARENT);
  // The result fills the whole 120 x 90 box although the picture is four times as wide as high,
  // and it is 24-bit, hence the step of 3 below. The sample is the middle of the box, where the
  // picture's grey 10 would show if transparency were ignored.
  Editor_MakeThumbnail(picture, 120, 90, false, false, true, clWhite, 1);
  ASSERT_EQ(picture.Width(), 120);
  EXPECT_EQ(picture.Height(), 90);
  EXPECT_EQ(picture.ScanLine(45)[60 * 3], 255);  // transparent: the box colour shows
}

TEST_F(LayerOperations, CommittedResizeResamplesTheWorkCopy) {
  const int i = Add(QStringLiteral("M"), 20, 10, 3, 4);
  G_CurrentProject->CurrentImgLayerIndex = i;
  G_Output->WorkLayer->Assign(*G_Output->ImgLayer(i));
  // A copy taken while a save ran carries the flag; the commit must not bring it back.
  G_Output->WorkLayer->Saving = true;
  G_Output->WorkLayer->PendingCopy = true;
  TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
  BackgroundSave_WaitAll();
  // Only the recorded size and place change, as during a preview; the pixels are resampled at the
  // commit.
  l.StoredWidth = 40;  // the preview's size
  l.StoredHeight = 30;
  l.X = 1;
  Layers_CommitEditingTool(1);
  // The place comes from the layer, not from the work copy, which still holds 3.
  EXPECT_EQ(l.X, 1);
  EXPECT_EQ(l.Picture->Width(), 40);
  EXPECT_EQ(l.Picture->Height(), 30);
  EXPECT_FALSE(G_Output->WorkLayer->PendingCopy);
  // The layer's own save clears its flag (bounded here, so a stuck flag fails instead of hanging).
  for (int pass = 0; pass < 250 && l.Saving; ++pass) Editor_Wait(false, 20, -1);
  EXPECT_FALSE(l.Saving);
  l.Saving = false;
  TBitmap file;
  file.LoadFromFile(TempFile_LayerBitmapName(i));
  EXPECT_EQ(file.Width(), 40);

  // The factors are for width and height: 40 x 0.5 = 20 and 30 x 1.5 = 45.
  Layers_RescaleAll(0.5, 1.5);
  EXPECT_EQ(l.GetWidth(), 20);
  EXPECT_EQ(l.GetHeight(), 45);
  EXPECT_EQ(G_Output->Background->Width(), 300);  // the background is left to its own command
}
