#pragma once
// Writes one picture to a working file on a short-lived worker thread. The GUI thread copies the
// picture into the thread's memory stream (StartSave), the thread writes the file and then posts
// WM_KAVRO_SAVEDONE (first parameter the completion code, second the thread) to its owner window
// every BackgroundSave_NotifyInterval milliseconds until the owner stops it (Stop).
#include <QtCore/QString>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/vcl/Thread.h"
#include "platform/win/Messages.h"

class QObject;
class TBitmap;
class TMemoryStream;

constexpr uint32_t WM_KAVRO_SAVEDONE = WM_USER + 147;

// Completion codes: 1 the initial picture, 2000 + i image layer i, 2301 + s undo slot s,
// 3302 + s the second saving flag of undo slot s (never sent).
constexpr int32_t SAVEDONE_INITIAL = 1;
constexpr int32_t SAVEDONE_LAYER = 2000;
constexpr int32_t SAVEDONE_UNDO = 2301;
constexpr int32_t SAVEDONE_UNDO_AUX = 3302;

// Pause between two completion messages; tests shorten it.
extern int32_t BackgroundSave_NotifyInterval;

class TKavroSaveThread : public TThread {
 public:
  // Suspended, lower priority, an empty stream.
  TKavroSaveThread();
  ~TKavroSaveThread() override;

  // Copies Bitmap into the stream on the GUI thread, then starts writing; the caller may change
  // or free Bitmap as soon as it returns.
  void StartSave(const TBitmap* ABitmap, const QString& AFileName, uint32_t AMsg, int32_t ACode);
  void CopyToStream();
  // Asks a running save thread to end; false when Thread is not a save thread that still runs
  // (a completion message that arrives after the thread was stopped is to be ignored).
  static bool Stop(TKavroSaveThread* Thread);
  // Stops every save thread and runs the GUI thread's queued calls until each has been freed (at
  // most TimeoutMs): the end of a session, or of a test, leaves none behind. GUI thread only.
  static void EndAll(int32_t TimeoutMs = 10000);
  // Save threads not yet freed.
  static int32_t AliveCount();

  // Whether the file was written (valid once the first completion message arrived).
  bool WriteSucceeded() const { return Written.load(std::memory_order_acquire) && Succeeded; }
  // Why the write failed.
  QString WriteError() const { return Written.load(std::memory_order_acquire) ? Error : QString(); }

  std::unique_ptr<TMemoryStream> Stream;
  QString FileName;
  const TBitmap* Bitmap = nullptr;
  int32_t Code = 0;
  uint32_t Msg = 0;
  QObject* OwnerWindow = nullptr;

 protected:
  void Execute() override;
  void NotifyDone();

 private:
  // Set by Stop and EndAll. Not the thread's terminate request: a thread stopped before it ran
  // must still run, to write its file and free itself.
  std::atomic<bool> StopAsked{false};
  // Succeeded and Error are set once by the worker, before Written.
  std::atomic<bool> Written{false};
  bool Succeeded = false;
  QString Error;
};
