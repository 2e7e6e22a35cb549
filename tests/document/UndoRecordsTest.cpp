/*
 * Follows undo steps from their file names to the restored layer. A step is a record in a ring of
 * numbered slots, starting at 1, with UndoPosition naming the newest; it keeps the layer's
 * geometry and, unless it is geometry-only, the picture, held in memory up to Undo_MemoryLimit and
 * otherwise in an undo file. Those files may be written in the background, so tests wait for the
 * saves before they look for one. Layers also have working files, which restoring relies on. The
 * clock, the memory limit and the notification handlers are globals, and a test that changes one
 * puts it back.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>

#include <memory>
#include <vector>

#include "DocumentFixture.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_Undo_Defs.h"
#include "document/Kavro_Output.h"
#include "base/Globals.h"
#include "platform/vcl/Bitmap.h"
#include "support/PictureCompare.h"

namespace {

// Records of layers 1..3 in slots 1..3 (no pictures needed).
void PutRecord(int slot, int layer, bool allLayers = false, int group = 0) {
  // Writes the slot directly, without Undo_AddLayerRecord, so UndoPosition does not move and the
  // test sets it itself. The fresh record assigned first clears whatever the slot held.
  TKavro_Undo_Record& r = G_CurrentProject->UndoRecords[slot];
  r = TKavro_Undo_Record();
  r.InUse = true;
  r.LayerIndex = layer;
  r.AllLayers = allLayers;
  r.Group = group;
}

// Only the name, the place and the stored size are set. A test that needs pixels fills the layer's
// Picture or writes its working file itself.
void AddLayer(const QString& name, int x, int y, int w, int h) {
  TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(G_Output->AddImgLayer());
  l.Name = name;
  l.X = x;
  l.Y = y;
  l.StoredWidth = w;
  l.StoredHeight = h;
}

}  // namespace

using UndoRecords = DocumentTest;

TEST_F(UndoRecords, NamesCarryTheClockAndStayUniqueWithinOneSecond) {
  // A stopped clock makes both names fall into the same second, which leaves only the digits after
  // the stamp to tell them apart.
  Undo_Clock = [] { return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2)); };
  const QString first = Undo_NewFileName();
  const QString second = Undo_NewFileName();
  Undo_Clock = [] { return QDateTime::currentDateTime(); };
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\$undo_2024_03_07_09_05_02\\d*\\.undo$")).match(first).hasMatch())
      << first.toStdString();
  // No file was written between the two: still two names.
  EXPECT_NE(first, second);
  EXPECT_TRUE(second.startsWith(QStringLiteral("$undo_2024_03_07_09_05_02")));
}

TEST_F(UndoRecords, NamesSkipExistingFiles) {
  Undo_Clock = [] { return QDateTime(QDate(2031, 1, 2), QTime(3, 4, 5)); };
  QFile f(Undo_FileNameOf(QStringLiteral("$undo_2031_01_02_03_04_05")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // The digit follows the seconds directly: 05 and then 1 give the 051 at the end.
  EXPECT_EQ(Undo_NewFileName(), QStringLiteral("$undo_2031_01_02_03_04_051.undo"));
  Undo_Clock = [] { return QDateTime::currentDateTime(); };
}

TEST_F(UndoRecords, FileNameOfPutsTheNameInTheTemporaryFolder) {
  EXPECT_EQ(Undo_FileNameOf(QStringLiteral("$undo_x.undo")), G_InstanceTempFolder + QStringLiteral("$undo_x.undo"));
  // The extension is added only when the name lacks it, so both forms of a name lead to one file.
  EXPECT_EQ(Undo_FileNameOf(QStringLiteral("plain")), G_InstanceTempFolder + QStringLiteral("plain.undo"));
}

TEST_F(UndoRecords, FillRecordTakesTheLayerGeometry) {
  G_Output->Background->SetSize(50, 40);
  AddLayer(QStringLiteral("a"), 7, 8, 9, 10);
  TKavro_Undo_Record r;
  Undo_FillRecord(1, true, false, r, 4);
  EXPECT_TRUE(r.InUse);
  EXPECT_EQ((std::vector<int>{r.X, r.Y, r.Width, r.Height, r.Group}), (std::vector<int>{7, 8, 9, 10, 4}));
  EXPECT_TRUE(r.GeometryOnly);
  // Index 0 stands for the background, which lies at 0, 0 and gives its own size, 50 x 40.
  Undo_FillRecord(0, false, false, r, 0);
  EXPECT_EQ((std::vector<int>{r.X, r.Y, r.Width, r.Height}), (std::vector<int>{0, 0, 50, 40}));
  Undo_FillRecord(5, false, false, r, 0);  // no such layer
  EXPECT_TRUE(r.InUse);
  // The record still held the background's width of 50, so 0 shows that a missing layer clears the
  // old geometry instead of leaving it.
  EXPECT_EQ(r.Width, 0);
}

TEST_F(UndoRecords, DroppingALayerClearsItsSlotsInPlace) {
  PutRecord(1, 1);
  PutRecord(2, 2);
  PutRecord(3, 3);
  PutRecord(4, 0);
  PutRecord(5, 3, true, 2);  // an all-layers step linked to slot 2, which holds the deleted layer
  PutRecord(6, 1, true, 1);  // linked to slot 1: stays linked
  G_CurrentProject->UndoPosition = 3;
  // Records of layer 2 go, those of layer 3 are renumbered to 2, and those of layer 1 and the
  // background (0) stay as they are.
  Undo_DropLayerRecords(2);
  const TKavro_Undo_Records& t = G_CurrentProject->UndoRecords;
  EXPECT_EQ(t[1].LayerIndex, 1);
  EXPECT_FALSE(t[2].InUse);
  // The former layer 3 is now layer 2, still in its own slot, so that the undo position and the
  // groups name the same steps as before.
  EXPECT_TRUE(t[3].InUse);
  EXPECT_EQ(t[3].LayerIndex, 2);
  EXPECT_EQ(t[4].LayerIndex, 0);
  EXPECT_EQ(t[5].LayerIndex, 2);
  // Its group named slot 2, which is now empty. The step is cut loose and becomes a plain step of
  // its own layer, with -1 for no group, so that undoing it does not reach into a cleared slot.
  EXPECT_FALSE(t[5].AllLayers);
  EXPECT_EQ(t[5].Group, -1);
  EXPECT_TRUE(t[6].AllLayers);
  EXPECT_EQ(t[6].Group, 1);
  EXPECT_EQ(G_CurrentProject->UndoPosition, 3);
}

TEST_F(UndoRecords, StepsWrapRoundTheRingAndRestoreTheRightLayer) {
  G_Output->Background->SetSize(8, 8);
  AddLayer(QStringLiteral("one"), 0, 0, 4, 4);
  AddLayer(QStringLiteral("two"), 0, 0, 4, 4);
  for (int i = 1; i <= 2; ++i) {  // working files, so that restoring finds the layers
    TBitmap b(4, 4, pf32bit);
    b.SaveToFile(TempFile_LayerBitmapName(i));
  }
  int saving = 0, saved = 0;
  Editor_OnUndoRecordSaving = [&](QObject*) { ++saving; };
  Editor_OnUndoRecordSaved = [&](QObject*) { ++saved; };
  // The depth is raised to the full ring, so that steps are overwritten by the wrap alone and not
  // dropped earlier by a smaller depth.
  G_CurrentProject->UndoDepth = UNDO_MAX_RECORDS;
  // Geometry-only steps: layer 1 at x = step number, then layer 2.
  for (int step = 1; step <= UNDO_MAX_RECORDS + 2; ++step) {
    const int layer = step <= UNDO_MAX_RECORDS ? 1 : 2;
    G_Output->ImgLayer(layer)->X = step;
    Undo_AddLayerRecord(layer, {.GeometryOnly = true, .Group = 0});
  }
  // The handlers capture local counters by reference, so they must be gone before the test
  // returns.
  Editor_OnUndoRecordSaving = nullptr;
  Editor_OnUndoRecordSaved = nullptr;
  EXPECT_EQ(saving, UNDO_MAX_RECORDS + 2);
  EXPECT_EQ(saved, saving);
  // The ring has 1000 slots: step 1001 goes into slot 1 and step 1002 into slot 2, where the
  // position now stands. Slot 3 still holds step 3, the oldest one left.
  EXPECT_EQ(G_CurrentProject->UndoPosition, 2);
  const TKavro_Undo_Records& t = G_CurrentProject->UndoRecords;
  EXPECT_EQ(t[1].LayerIndex, 2);
  EXPECT_EQ(t[2].X, 1002);
  EXPECT_EQ(t[3].LayerIndex, 1);
  EXPECT_EQ(t[3].X, 3);

  // Layer 1 is deleted: its records go, layer 2's records now name layer 1 and still restore it
  // (its working file follows its name, not its place).
  G_Output->DeleteImgLayer(1);
  Undo_DropLayerRecords(1);
  EXPECT_FALSE(t[3].InUse);
  ASSERT_EQ(t[2].LayerIndex, 1);
  // Moved away first, so that the 1002 below can only come from the record. In the same way
  // sizeChanged starts as true, to show that restoring sets it.
  G_Output->ImgLayer(1)->X = 0;
  bool sizeChanged = true;
  Undo_RestoreRecord(G_CurrentProject->UndoPosition, sizeChanged);
  EXPECT_FALSE(sizeChanged);
  EXPECT_EQ(G_Output->ImgLayer(1)->X, 1002);
}

TEST_F(UndoRecords, PictureStepRestoresLayerAndBackground) {
  // Pictures are kept in memory while there is room, else in their undo files; a step taken
  // with room and another without both come back.
  struct TCase {
    const char* Road;
    int64_t Limit;
    bool InMemory;
  };
  const int64_t savedLimit = Undo_MemoryLimit;
  for (const TCase& c : {TCase{"memory", savedLimit, true}, TCase{"undo files", 0, false}}) {
    SCOPED_TRACE(c.Road);
    Undo_MemoryLimit = c.Limit;
    // The second round must not find the steps of the first, whose pictures were held in memory.
    G_CurrentProject->ResetUndo();
    while (G_Output->ImgLayerCount() > 0) G_Output->DeleteImgLayer(1);
    G_Output->Background->SetPixelFormat(pf24bit);
    MakeTestPicture(*G_Output->Background, 12, 10, pf24bit);
    TBitmap before;
    before.Assign(*G_Output->Background);
    Undo_AddLayerRecord(0, {.Group = 0});
    // Remembered because the layer step below moves the position on, and this step is restored
    // last.
    const int backgroundSlot = G_CurrentProject->UndoPosition;
    // A step without room may still be on its way to the disk, so a running save counts as well as
    // a finished file. With room there must be neither.
    EXPECT_EQ(QFile::exists(Undo_RecordFileName(backgroundSlot)) || BackgroundSave_AnyUndoSaving(), !c.InMemory);
    // The background changes size after the step.
    G_Output->Background->SetSize(3, 3);

    AddLayer(QStringLiteral("paint"), 2, 3, 0, 0);
    TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(1);
    MakeTestPicture(*layer.Picture, 6, 5, pf32bit);
    layer.InMemory = true;
    // The working file is written before the step, as a layer in use would have one; the painting
    // below replaces both the picture and this file.
    layer.Picture->SaveToFile(TempFile_LayerBitmapName(1));
    TBitmap original;
    original.Assign(*layer.Picture);
    Undo_AddLayerRecord(1, {.Group = 0});
    const int layerSlot = G_CurrentProject->UndoPosition;
    // The layer is painted over and moved.
    layer.Picture->Canvas().Brush.Color = clRed;
    layer.Picture->Canvas().FillRect(Rect(0, 0, 6, 5));
    layer.Picture->SaveToFile(TempFile_LayerBitmapName(1));
    layer.X = 40;

    bool sizeChanged = false;
    Undo_RestoreRecord(layerSlot, sizeChanged);
    EXPECT_FALSE(sizeChanged);
    EXPECT_EQ(layer.X, 2);
    // A picture held by the step goes straight back into the layer. From an undo file the layer is
    // restored on disk only, and Layers_LoadBitmap below has to fetch it.
    EXPECT_EQ(layer.InMemory, c.InMemory);
    TBitmap restored;
    Layers_LoadBitmap(false, 1, restored);
    EXPECT_TRUE(PicturesEqual(original, restored));
    // The working file follows: what reads it (a project save) finds the restored picture.
    BackgroundSave_WaitAll();
    TBitmap working;
    // Read only after the wait above, since restoring may leave the working file to a background
    // save.
    working.LoadFromFile(TempFile_LayerBitmapName(1));
    EXPECT_TRUE(PicturesEqual(original, working));

    Undo_RestoreRecord(backgroundSlot, sizeChanged);
    // The background was cut to 3 x 3 after its step, so going back to 12 x 10 is a change of
    // size, while the layer's restore was not.
    EXPECT_TRUE(sizeChanged);
    EXPECT_TRUE(PicturesEqual(before, *G_Output->Background));
  }
  Undo_MemoryLimit = savedLimit;
}

TEST_F(UndoRecords, StepsBeyondTheMemoryLimitGoToTheirFilesAndStillComeBack) {
  // Room for two pictures of the background: the third step sends the oldest to its file.
  G_Output->Background->SetPixelFormat(pf24bit);
  MakeTestPicture(*G_Output->Background, 40, 30, pf24bit);
  const int64_t savedLimit = Undo_MemoryLimit;
  // A row is 40 pixels of 3 bytes, 120 bytes, so the limit is 2 * 120 * 30 = 7200 bytes, and a
  // third picture of 3600 no longer fits.
  Undo_MemoryLimit = 2 * int64_t(G_Output->Background->BytesPerLine()) * 30;
  std::vector<std::shared_ptr<TBitmap>> states;
  for (int step = 0; step < 3; ++step) {
    states.push_back(std::make_shared<TBitmap>());
    // Copied before the painting, as the step is: states[0] belongs to slot 1, states[1] to slot 2
    // and so on, hence slot - 1 below.
    states.back()->Assign(*G_Output->Background);
    Undo_AddLayerRecord(0, {.Group = 0});
    // Each step paints another colour, so no two states are alike and a picture from the wrong
    // slot would be noticed.
    G_Output->Background->Canvas().Brush.Color = TColor(0x102030 * (step + 1));
    G_Output->Background->Canvas().FillRect(Rect(step, step, 20, 20));
  }
  EXPECT_LE(Editor_HeldPictureBytes(), Undo_MemoryLimit);
  EXPECT_FALSE(Undo_HoldsPicture(1));
  EXPECT_TRUE(Undo_HoldsPicture(2));
  EXPECT_TRUE(Undo_HoldsPicture(3));
  BackgroundSave_WaitAll();
  EXPECT_TRUE(QFile::exists(Undo_RecordFileName(1)));
  // Undone from the newest back, so the last restore is the one that must read its picture from
  // the file.
  for (int slot = 3; slot >= 1; --slot) {
    bool sizeChanged = false;
    Undo_RestoreRecord(slot, sizeChanged);
    EXPECT_TRUE(PicturesEqual(*states[size_t(slot - 1)], *G_Output->Background)) << "slot " << slot;
  }
  Undo_MemoryLimit = savedLimit;
}

TEST_F(UndoRecords, GeometryOnlyStepKeepsThePicture) {
  AddLayer(QStringLiteral("moved"), 5, 6, 0, 0);
  TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(1);
  MakeTestPicture(*layer.Picture, 4, 4, pf32bit);
  layer.Picture->SaveToFile(TempFile_LayerBitmapName(1));
  layer.InMemory = true;
  Undo_AddLayerRecord(1, {.GeometryOnly = true, .Group = 0});
  // A geometry-only step stores no picture, so it is given no undo file.
  EXPECT_TRUE(G_CurrentProject->UndoRecords[1].FileName.isEmpty());
  layer.X = 50;
  bool sizeChanged = false;
  Undo_RestoreRecord(1, sizeChanged);
  EXPECT_EQ(layer.X, 5);
  // Restoring the place must not drop the picture from memory, as it would if the step were
  // treated as one with a picture.
  EXPECT_TRUE(layer.InMemory);
}

TEST_F(UndoRecords, GeometryStepOfALayerWhoseFirstSaveStillRunsIsRestoredWhenTheSaveEnds) {
  AddLayer(QStringLiteral("new"), 5, 6, 0, 0);
  TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(1);
  MakeTestPicture(*layer.Picture, 4, 4, pf32bit);
  const QString working = TempFile_LayerBitmapName(1);
  // With Saving set and no working file, the layer looks as it does while its very first save is
  // still running.
  QFile::remove(working);
  layer.Saving = true;
  Undo_AddLayerRecord(1, {.GeometryOnly = true, .Group = 0});
  layer.X = 50;
  // The save ends a moment after the undo asked for the step.
  QTimer::singleShot(40, [&] {
    // The file is written before Saving is cleared, so whoever waits for the flag finds the file
    // complete.
    layer.Picture->SaveToFile(working);
    layer.Saving = false;
  });
  bool sizeChanged = false;
  // The timer fires on this same thread, so the restore has to let events run while it waits; a
  // wait that blocked the thread would never see the save end.
  Undo_RestoreRecord(1, sizeChanged);
  EXPECT_EQ(layer.X, 5);
}
