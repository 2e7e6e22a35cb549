#include "document/Kavro_Editor_BackgroundSave.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "document/KavroSaveThread.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/FileRoad.h"
#include "platform/win/Dialogs.h"

bool G_InitialBitmapSaving = false;
bool G_WaitInProgress = false;
bool G_DisplayGone = false;
QObject* G_MainFormRef = nullptr;
TFileCopy* G_FileCopy = nullptr;

namespace {

// Files whose last save failed, with the reason; GUI thread only.
QHash<QString, QString>& FailedFiles() {
  static QHash<QString, QString> files;
  return files;
}

// Passes of Editor_Wait while Busy holds; at least one pass when AtLeastOnce. A save that is
// over already is not slept for: that pass only lets the waiting messages run.
void WaitWhile(const std::function<bool()>& busy, int32_t sleepMs, bool atLeastOnce) {
  if (!busy()) {
    if (atLeastOnce) Editor_Wait(false, -1, -1);
    return;
  }
  do {
    Editor_Wait(false, sleepMs, -1);
  } while (busy());
}

bool LayerSaving(int32_t index) {
  return G_Output && index >= 0 && index <= G_Output->ImgLayerCount() && G_Output->ImgLayer(index)->Saving;
}

bool UndoSaving(int32_t slot) {
  if (!G_CurrentProject) return false;
  const TKavro_Undo_Record& r = G_CurrentProject->UndoRecords[slot];
  return r.Saving || r.SavingAux;
}

// Receives the completion messages of saves started without an owner window (before the main
// window exists, or in a program part that has none), so that their flags still clear.
QObject* FallbackOwner() {
  static auto* owner = [] {
    auto* w = new TMessageWindow<QObject>();
    w->OnWindowMessage = [](uint32_t msg, intptr_t wParam, intptr_t lParam) -> intptr_t {
      if (msg == WM_KAVRO_SAVEDONE) BackgroundSave_HandleSaveDone(wParam, lParam);
      return 0;
    };
    return w;
  }();
  return owner;
}

}  // namespace

void BackgroundSave_StartThread(const QString& FileName, const TBitmap& Bitmap, int32_t Code, QObject* Owner,
                                TThreadPriority Priority) {
  FailedFiles().remove(FileName);
  auto thread = std::make_unique<TKavroSaveThread>();
  thread->SetPriority(Priority);
  thread->OwnerWindow = Owner ? Owner : FallbackOwner();
  thread->StartSave(&Bitmap, FileName, WM_KAVRO_SAVEDONE, Code);
  thread.release();  // running: it frees itself
}

void BackgroundSave_Start(bool& Flag, const QString& FileName, const TBitmap& Bitmap, int32_t Code, QObject* Owner,
                          TThreadPriority Priority) {
  BackgroundSave_WaitFlag(Flag, FileName);
  Flag = true;
  try {
    BackgroundSave_StartThread(FileName, Bitmap, Code, Owner, Priority);
  } catch (...) {
    Flag = false;
    throw;
  }
}

void Project_SaveInitialBitmapAsync(const TBitmap& Bitmap, QObject* Owner) {
  BackgroundSave_Start(G_InitialBitmapSaving, TempFile_InitialBitmapName(), Bitmap, SAVEDONE_INITIAL, Owner,
                       tpNormal);
}

bool BackgroundSave_HandleSaveDone(intptr_t WParam, intptr_t LParam) {
  auto* thread = reinterpret_cast<TKavroSaveThread*>(LParam);
  // Messages keep coming until the thread sees its stop; only the first one counts.
  if (thread && !TKavroSaveThread::Stop(thread)) return false;
  const intptr_t code = WParam;
  if (code == SAVEDONE_INITIAL) {
    G_InitialBitmapSaving = false;
  } else if (code >= SAVEDONE_LAYER && code <= SAVEDONE_LAYER + 300) {
    const int32_t i = int32_t(code - SAVEDONE_LAYER);
    if (G_Output && i <= G_Output->ImgLayerCount()) G_Output->ImgLayer(i)->Saving = false;
  } else if (code >= SAVEDONE_UNDO + 1 && code <= SAVEDONE_UNDO + 1000) {
    if (G_CurrentProject) G_CurrentProject->UndoRecords[int32_t(code - SAVEDONE_UNDO)].Saving = 0;
  } else if (code >= SAVEDONE_UNDO_AUX && code <= SAVEDONE_UNDO_AUX + 1000) {
    const int32_t s = int32_t(code - SAVEDONE_UNDO_AUX);
    if (G_CurrentProject && s >= 1) G_CurrentProject->UndoRecords[s].SavingAux = 0;
  }
  if (thread && !thread->WriteSucceeded()) {
    FailedFiles().insert(thread->FileName, thread->WriteError());
    MessageDlg(thread->WriteError(), mtError, {mbOK}, 0);
  }
  return true;
}

bool BackgroundSave_FileFailed(const QString& FileName) { return FailedFiles().contains(FileName); }

void Editor_Wait(bool DisableMainForm, int32_t SleepBefore, int32_t SleepAfter) {
  QWidget* form = DisableMainForm ? qobject_cast<QWidget*>(G_MainFormRef) : nullptr;
  const bool disabled = form && form->isEnabled();
  if (disabled) form->setEnabled(false);
  G_WaitInProgress = true;
  struct TRestore {
    QWidget* Form;
    bool Disabled;
    ~TRestore() {
      if (Disabled && Form) Form->setEnabled(true);
      G_WaitInProgress = false;
    }
  } restore{form, disabled};
  if (SleepBefore >= 0) Sleep(SleepBefore);
  if (G_DisplayGone) {
    // Only the saves' reports: a worker's call or a window's event would talk to the display.
    QCoreApplication::sendPostedEvents(nullptr, TWinMessageEvent::EventType());
  } else {
    CheckSynchronize();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  if (SleepAfter >= 0) Sleep(SleepAfter);
}

void BackgroundSave_WaitFlag(const bool& Flag, const QString& FileName) {
  // Waits on the flag also when the file does not exist yet: a reader must not run before the
  // first save of a file has created it.
  WaitWhile([&Flag] { return Flag; }, 20, FileRoad_Exists(FileName));
}

void BackgroundSave_WaitProjectFile() { BackgroundSave_WaitFlag(G_InitialBitmapSaving, TempFile_InitialBitmapName()); }

void BackgroundSave_WaitLayer(int32_t LayerIndex, const QString& FileName) {
  // The layer is looked up on every pass: message handlers may change the stack while we wait.
  WaitWhile([LayerIndex] { return LayerSaving(LayerIndex); }, 20, FileRoad_Exists(FileName));
}

void BackgroundSave_WaitUndo(int32_t Slot) {
  if (Slot < 1 || Slot > UNDO_MAX_RECORDS || !G_CurrentProject) return;
  const bool exists = FileRoad_Exists(Undo_RecordFileName(Slot));
  WaitWhile([Slot] { return UndoSaving(Slot); }, 30, exists);
}

bool BackgroundSave_AnyUndoSaving() {
  if (!G_CurrentProject) return false;
  for (int32_t s = 1; s <= UNDO_MAX_RECORDS; ++s)
    if (UndoSaving(s)) return true;
  return false;
}

bool BackgroundSave_AnyLayerSaving() {
  if (!G_Output) return false;
  for (int32_t i = 1; i <= G_Output->ImgLayerCount(); ++i)
    if (G_Output->ImgLayer(i)->Saving) return true;
  return false;
}

void BackgroundSave_WaitAllUndo() { WaitWhile(BackgroundSave_AnyUndoSaving, 40, false); }

void BackgroundSave_WaitAllLayers() { WaitWhile(BackgroundSave_AnyLayerSaving, 40, false); }

void BackgroundSave_WaitAll() {
  BackgroundSave_WaitProjectFile();
  BackgroundSave_WaitAllUndo();
  BackgroundSave_WaitAllLayers();
}
