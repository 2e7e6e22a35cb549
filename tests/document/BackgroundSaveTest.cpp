#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QWidget>

#include "DocumentFixture.h"
#include "document/KavroSaveThread.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Output.h"
#include "base/Globals.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/TextFile.h"
#include "platform/win/Dialogs.h"
#include "support/PictureCompare.h"
#include "support/ProcessUntil.h"

namespace {

// Records what reaches a window: the codes of the completion messages and their threads.
struct TRecordingWindow {
  TMessageWindow<QObject> Window;
  std::vector<int> Codes;
  std::vector<TKavroSaveThread*> Threads;
  bool StopThem = true;
  TRecordingWindow() {
    Window.OnWindowMessage = [this](uint32_t msg, intptr_t w, intptr_t l) -> intptr_t {
      if (msg != WM_KAVRO_SAVEDONE) return 0;
      Codes.push_back(int(w));
      Threads.push_back(reinterpret_cast<TKavroSaveThread*>(l));
      if (StopThem) TKavroSaveThread::Stop(reinterpret_cast<TKavroSaveThread*>(l));
      return 0;
    };
  }
};

int AddLayer(const QString& name) {
  const int i = G_Output->AddImgLayer();
  G_Output->ImgLayer(i)->Name = name;
  return i;
}

}  // namespace

using BackgroundSave = DocumentTest;

TEST_F(BackgroundSave, LargeLayerIsWrittenAndReportedWithItsCode) {
  const int index = AddLayer(QStringLiteral("big"));
  ASSERT_EQ(index, 1);
  for (int i = 0; i < 2; ++i) AddLayer(QStringLiteral("l%1").arg(i + 2));
  TBitmap picture;
  MakeTestPicture(picture, 2000, 1500, pf32bit);
  TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(3);
  const QString file = TempFile_LayerBitmapName(3);
  const int before = SaveDoneMessages();
  BackgroundSave_Start(layer.Saving, file, picture, SAVEDONE_LAYER + 3, Owner(), tpNormal);
  EXPECT_TRUE(layer.Saving);
  // The caller may change the picture at once; the file gets the picture as it was.
  TBitmap expected;
  expected.Assign(picture);
  picture.SetSize(1, 1);
  BackgroundSave_WaitLayer(3, file);
  EXPECT_FALSE(layer.Saving);
  EXPECT_GT(SaveDoneMessages(), before);
  TBitmap written;
  written.LoadFromFile(file);
  EXPECT_TRUE(PicturesEqual(expected, written));
  EXPECT_FALSE(BackgroundSave_FileFailed(file));
}

TEST_F(BackgroundSave, ThreadKeepsNotifyingUntilStoppedAndMessagesCarryTheirCodes) {
  TRecordingWindow window;
  window.StopThem = false;
  TBitmap picture(4, 4, pf24bit);
  auto* thread = new TKavroSaveThread();
  thread->OwnerWindow = &window.Window;
  thread->StartSave(&picture, Temp.File(QStringLiteral("undo200.undo")), WM_KAVRO_SAVEDONE, SAVEDONE_UNDO + 200);
  ASSERT_TRUE(ProcessUntil([&] { return window.Codes.size() >= 3; }));
  EXPECT_EQ(window.Codes[0], 2501);
  EXPECT_EQ(window.Threads[0], thread);
  EXPECT_TRUE(thread->WriteSucceeded());
  EXPECT_TRUE(TKavroSaveThread::Stop(thread));
  EXPECT_FALSE(TKavroSaveThread::Stop(thread));  // a second stop is a stale message's
  const size_t stopped = window.Codes.size();
  // Once stopped it ends; at most the message it was sending when stopped still arrives.
  Sleep(4 * BackgroundSave_NotifyInterval);
  QCoreApplication::processEvents();
  EXPECT_LE(window.Codes.size(), stopped + 1);
}

TEST_F(BackgroundSave, FailedWriteIsReportedAndTheFileIsUnusable) {
  const int index = AddLayer(QStringLiteral("lost"));
  TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(index);
  TBitmap picture(8, 8, pf32bit);
  ScopedDialogAnswerer answer(mrOk);
  // The folder is gone before the thread writes.
  const QString file = Temp.File(QStringLiteral("gone/layer.bmp"));
  BackgroundSave_Start(layer.Saving, file, picture, SAVEDONE_LAYER + index, Owner(), tpNormal);
  BackgroundSave_WaitLayer(index, file);
  // The flag clears (nobody waits for ever), but the failure is kept and the user is told.
  EXPECT_FALSE(layer.Saving);
  EXPECT_TRUE(BackgroundSave_FileFailed(file));
  ASSERT_EQ(DialogLog().size(), 1u);
  // The words name the working folder, not the program's own file name in it.
  EXPECT_EQ(DialogLog()[0].Text,
            QStringLiteral("The working folder \"%1\" is gone").arg(Temp.File(QStringLiteral("gone"))));
  // A later save of the same file that succeeds makes it usable again.
  QDir().mkpath(Temp.File(QStringLiteral("gone")));
  BackgroundSave_Start(layer.Saving, file, picture, SAVEDONE_LAYER + index, Owner(), tpNormal);
  BackgroundSave_WaitLayer(index, file);
  EXPECT_FALSE(BackgroundSave_FileFailed(file));
}

TEST_F(BackgroundSave, ReaderOfAFailedLayerFileGetsAnError) {
  const int index = AddLayer(QStringLiteral("bad"));
  const QString file = TempFile_LayerBitmapName(index);
  // Something that cannot be replaced stands where the working file goes.
  ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/x")));
  TBitmap picture(8, 8, pf32bit);
  ScopedDialogAnswerer answer(mrOk);
  BackgroundSave_Start(G_Output->ImgLayer(index)->Saving, file, picture, SAVEDONE_LAYER + index, Owner(), tpNormal);
  BackgroundSave_WaitLayer(index, file);
  ASSERT_TRUE(BackgroundSave_FileFailed(file));
  TBitmap read;
  EXPECT_THROW(Layers_LoadBitmap(false, index, read), EInOutError);
}

TEST_F(BackgroundSave, WaitingCoversTheFirstSaveOfAFile) {
  // The file does not exist yet when the reader comes: it still waits for the running save.
  const int index = AddLayer(QStringLiteral("first"));
  TBitmap picture;
  MakeTestPicture(picture, 800, 600, pf32bit);
  const QString file = TempFile_LayerBitmapName(index);
  ASSERT_FALSE(QFile::exists(file));
  BackgroundSave_Start(G_Output->ImgLayer(index)->Saving, file, picture, SAVEDONE_LAYER + index, Owner(), tpNormal);
  BackgroundSave_WaitLayer(index, file);
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_FALSE(G_Output->ImgLayer(index)->Saving);
}

TEST_F(BackgroundSave, InitialPictureAndUndoSavesAreAwaitedTogether) {
  TBitmap picture;
  MakeTestPicture(picture, 300, 200, pf24bit);
  G_Output->Background->Assign(picture);
  Project_SaveInitialBitmapAsync(picture, Owner());
  EXPECT_TRUE(G_InitialBitmapSaving);
  // No room in memory: the undo pictures go to their files.
  const int64_t savedLimit = Undo_MemoryLimit;
  Undo_MemoryLimit = 0;
  for (int i = 0; i < 5; ++i) Undo_AddLayerRecord(0, {.Group = 0});
  Undo_MemoryLimit = savedLimit;
  EXPECT_TRUE(BackgroundSave_AnyUndoSaving());
  BackgroundSave_WaitAll();
  EXPECT_FALSE(G_InitialBitmapSaving);
  EXPECT_FALSE(BackgroundSave_AnyUndoSaving());
  EXPECT_TRUE(QFile::exists(TempFile_InitialBitmapName()));
  for (int s = 1; s <= 5; ++s) EXPECT_TRUE(QFile::exists(Undo_RecordFileName(s))) << s;
}

TEST_F(BackgroundSave, EditorWaitDisablesTheMainFormForOnePass) {
  QWidget form;
  QObject* saved = G_MainFormRef;
  G_MainFormRef = &form;
  bool enabledInside = true, waitingInside = false;
  QMetaObject::invokeMethod(
      &form, [&] { enabledInside = form.isEnabled(); waitingInside = G_WaitInProgress; }, Qt::QueuedConnection);
  Editor_Wait(true, -1, -1);
  G_MainFormRef = saved;
  EXPECT_FALSE(enabledInside);
  EXPECT_TRUE(waitingInside);
  EXPECT_TRUE(form.isEnabled());
  EXPECT_FALSE(G_WaitInProgress);
}

TEST_F(BackgroundSave, SavesWithoutAnOwnerWindowStillClearTheirFlags) {
  TBitmap picture(16, 16, pf24bit);
  Project_SaveInitialBitmapAsync(picture, nullptr);
  EXPECT_TRUE(G_InitialBitmapSaving);
  BackgroundSave_WaitProjectFile();
  EXPECT_FALSE(G_InitialBitmapSaving);
  EXPECT_TRUE(QFile::exists(TempFile_InitialBitmapName()));
}
