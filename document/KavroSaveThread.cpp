#include "document/KavroSaveThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <atomic>
#include <set>

#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Streams.h"

int32_t BackgroundSave_NotifyInterval = 40;

namespace {

// Save threads started and not yet stopped; GUI thread only.
std::set<TKavroSaveThread*>& RunningThreads() {
  static std::set<TKavroSaveThread*> threads;
  return threads;
}

// Save thread objects not yet freed, on any thread.
std::atomic<int32_t> g_Alive{0};

}  // namespace

TKavroSaveThread::TKavroSaveThread() : TThread(true), Stream(std::make_unique<TMemoryStream>()) {
  SetPriority(tpLower);
  // Freed through a call queued behind its own completion messages (see Execute), so that a
  // message still waiting in the queue never names a freed thread.
  FreeOnTerminate = false;
  ++g_Alive;
}

TKavroSaveThread::~TKavroSaveThread() {
  RunningThreads().erase(this);
  Terminate();
  WaitFor();
  --g_Alive;
}

void TKavroSaveThread::EndAll(int32_t TimeoutMs) {
  for (TKavroSaveThread* t : RunningThreads()) t->StopAsked.store(true);
  RunningThreads().clear();
  QElapsedTimer clock;
  clock.start();
  while (g_Alive.load() > 0 && clock.elapsed() < TimeoutMs) {
    CheckSynchronize();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    if (g_Alive.load() > 0) QThread::msleep(1);
  }
}

int32_t TKavroSaveThread::AliveCount() { return g_Alive.load(); }

void TKavroSaveThread::StartSave(const TBitmap* ABitmap, const QString& AFileName, uint32_t AMsg, int32_t ACode) {
  Bitmap = ABitmap;
  FileName = AFileName;
  Msg = AMsg;
  Code = ACode;
  Synchronize([this] { CopyToStream(); });
  Bitmap = nullptr;
  RunningThreads().insert(this);
  try {
    Resume();
  } catch (...) {
    RunningThreads().erase(this);
    throw;
  }
}

void TKavroSaveThread::CopyToStream() {
  Stream->Clear();
  if (Bitmap) Bitmap->SaveToStream(*Stream);
}

bool TKavroSaveThread::Stop(TKavroSaveThread* Thread) {
  if (!Thread || RunningThreads().erase(Thread) == 0) return false;
  Thread->StopAsked.store(true);
  return true;
}

void TKavroSaveThread::Execute() {
  QString error;
  // Every file saved here is a working file: a failure names the working folder, not the file.
  const int64_t size = Stream->Size();
  Succeeded = WriteFileAtomicBy(
      FileName, size, [this, size](TStream& s) { s.WriteBuffer(Stream->Memory(), size); }, &error,
      FileFault_WorkingFileText);
  // The copy of a picture is let go once written, not when the GUI thread gets round to the thread.
  Stream = std::make_unique<TMemoryStream>();
  Error = error;
  Written.store(true, std::memory_order_release);
  QObject* owner = OwnerWindow;
  // Without an owner nobody would stop the notifications: the thread just ends.
  while (owner && !StopAsked.load()) NotifyDone();
  // Queued on the GUI thread behind the messages posted above (one event queue per thread), and
  // not on the owner, which may be gone by then.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [this] { delete this; }, Qt::QueuedConnection);
}

void TKavroSaveThread::NotifyDone() {
  SetPriority(tpLower);
  PostMessage(OwnerWindow, Msg, Code, reinterpret_cast<intptr_t>(this));
  Sleep(BackgroundSave_NotifyInterval);
}
