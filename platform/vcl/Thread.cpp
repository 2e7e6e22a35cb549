#include "platform/vcl/Thread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <set>
#include <system_error>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/vcl/SysUtils.h"

namespace {

struct TSyncRequest {
  const std::function<void()>* Method = nullptr;
  std::exception_ptr Error;
  bool Done = false;
};

// One lock and one condition for the call queue and for thread ends, so that a waiting GUI thread
// wakes for either. Allocated once and never freed: workers may still wait on it at exit.
struct TSyncState {
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<TSyncRequest*> Queue;
  // Threads that free themselves: still running (terminable), and between their removal from that
  // set and the end of their own deletion.
  std::set<TThread*> FreeRunning;
  int FreeEnding = 0;
  bool FreeWaitAtExit = false;
};

TSyncState& Sync() {
  static TSyncState* state = new TSyncState;
  return *state;
}

// Static initialisation runs on the process's main thread, which is the GUI thread.
const std::thread::id g_MainThreadId = std::this_thread::get_id();

int NiceOf(TThreadPriority p) {
  switch (p) {
    case tpIdle: return 19;
    case tpLowest: return 10;
    case tpLower: return 5;
    case tpNormal: return 0;
    case tpHigher: return -5;
    case tpHighest: return -10;
    case tpTimeCritical: return -15;
  }
  return 0;
}

int CurrentTid() { return int(::syscall(SYS_gettid)); }

void ApplyPriority(int tid, TThreadPriority p) {
  // Linux keeps a nice value per thread; raising it back may be refused, which is fine.
  if (tid != 0) ::setpriority(PRIO_PROCESS, id_t(tid), NiceOf(p));
}

void WakeMainThread() {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
}

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == g_MainThreadId; }

void SetCurrentThreadPriority(TThreadPriority Priority) { ApplyPriority(CurrentTid(), Priority); }

bool CheckSynchronize() {
  if (!IsMainThread()) return false;
  TSyncState& s = Sync();
  bool ran = false;
  for (;;) {
    TSyncRequest* request;
    {
      std::lock_guard<std::mutex> lock(s.Lock);
      if (s.Queue.empty()) break;
      request = s.Queue.front();
      s.Queue.pop_front();
    }
    try {
      (*request->Method)();
    } catch (...) {
      request->Error = std::current_exception();
    }
    {
      // The request lives on the worker's stack: not touched once Done is set.
      std::lock_guard<std::mutex> lock(s.Lock);
      request->Done = true;
    }
    s.Changed.notify_all();
    ran = true;
  }
  return ran;
}

// Threads that free themselves may still be working as the application object goes (a preview of
// a picture still loading), and the statics they use are destroyed after it: they are told to stop
// and waited for, with the calls they hand to the GUI thread run meanwhile.
bool TThread::WaitForFreeThreads(int32_t Milliseconds) {
  TSyncState& s = Sync();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
  std::unique_lock<std::mutex> lock(s.Lock);
  for (TThread* t : s.FreeRunning) t->Terminate();
  while (!s.FreeRunning.empty() || s.FreeEnding > 0) {
    if (IsMainThread() && !s.Queue.empty()) {
      lock.unlock();
      CheckSynchronize();
      lock.lock();
      continue;
    }
    if (s.Changed.wait_until(lock, deadline) == std::cv_status::timeout) return false;
  }
  return true;
}

namespace {

void WaitForFreeThreadsAtExit() { TThread::WaitForFreeThreads(10000); }

}  // namespace

void TThread::Synchronize(const std::function<void()>& Method) {
  if (!Method) return;
  if (IsMainThread()) {
    Method();
    return;
  }
  TSyncState& s = Sync();
  TSyncRequest request;
  request.Method = &Method;
  {
    std::lock_guard<std::mutex> lock(s.Lock);
    s.Queue.push_back(&request);
  }
  s.Changed.notify_all();
  WakeMainThread();
  {
    std::unique_lock<std::mutex> lock(s.Lock);
    s.Changed.wait(lock, [&] { return request.Done; });
  }
  if (request.Error) std::rethrow_exception(request.Error);
}

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended) {}

TThread::~TThread() {
  const bool self = FThread.joinable() && FThread.get_id() == std::this_thread::get_id();
  if (FStarted && !FFinished && !self) {
    Terminate();
    WaitFor();
  }
  std::lock_guard<std::mutex> lock(FJoinLock);
  if (FThread.joinable()) {
    if (self)
      FThread.detach();  // freed by its own thread on termination
    else
      FThread.join();
  }
}

void TThread::AfterConstruction() {
  if (!FCreateSuspended) Start();
}

void TThread::Start() {
  if (FStarted.exchange(true))
    throw EThread(QStringLiteral("Cannot call Start on a running or suspended thread"));
  // The worker waits for this lock so that FThread is assigned before it can end (and free itself).
  std::lock_guard<std::mutex> lock(FJoinLock);
  const bool freeThread = FreeOnTerminate;
  if (freeThread) {
    TSyncState& s = Sync();
    std::lock_guard<std::mutex> sync(s.Lock);
    s.FreeRunning.insert(this);
    if (!s.FreeWaitAtExit && QCoreApplication::instance()) {
      s.FreeWaitAtExit = true;
      qAddPostRoutine(WaitForFreeThreadsAtExit);
    }
  }
  try {
    FThread = std::thread([this] { ThreadProc(); });
  } catch (const std::system_error& e) {
    FStarted = false;
    if (freeThread) {
      TSyncState& s = Sync();
      std::lock_guard<std::mutex> sync(s.Lock);
      s.FreeRunning.erase(this);
    }
    throw EThread(QStringLiteral("Thread creation error: ") + QString::fromLocal8Bit(e.what()));
  }
}

void TThread::Resume() {
  if (!FStarted) Start();
}

void TThread::ThreadProc() {
  { std::lock_guard<std::mutex> lock(FJoinLock); }
  FNativeId = CurrentTid();
  ApplyPriority(FNativeId, FPriority);
  try {
    if (!FTerminated) Execute();
  } catch (...) {
    FFatalException = std::current_exception();
  }
  if (OnTerminate) {
    try {
      Synchronize([this] { OnTerminate(this); });
    } catch (...) {
      if (!FFatalException) FFatalException = std::current_exception();
    }
  }
  // Read before Finished is set: from then on a waiter may free the object.
  const bool freeThread = FreeOnTerminate;
  TSyncState& s = Sync();
  bool counted = false;
  {
    std::lock_guard<std::mutex> lock(s.Lock);
    FFinished = true;
    counted = freeThread && s.FreeRunning.erase(this) > 0;
    if (counted) ++s.FreeEnding;
  }
  s.Changed.notify_all();
  if (!freeThread) return;
  delete this;
  if (!counted) return;
  {
    std::lock_guard<std::mutex> lock(s.Lock);
    --s.FreeEnding;
  }
  s.Changed.notify_all();
}

int32_t TThread::WaitFor() {
  if (!FStarted) return ReturnValue;
  if (FThread.get_id() == std::this_thread::get_id()) throw EThread(QStringLiteral("Thread cannot wait for itself"));
  TSyncState& s = Sync();
  {
    std::unique_lock<std::mutex> lock(s.Lock);
    const bool main = IsMainThread();
    while (!FFinished) {
      if (main && !s.Queue.empty()) {
        lock.unlock();
        CheckSynchronize();
        lock.lock();
        continue;
      }
      s.Changed.wait(lock);
    }
  }
  std::lock_guard<std::mutex> lock(FJoinLock);
  if (FThread.joinable()) FThread.join();
  return ReturnValue;
}

void TThread::SetPriority(TThreadPriority Value) {
  FPriority = Value;
  if (!FFinished) ApplyPriority(FNativeId, Value);
}

void Sleep(int32_t Milliseconds) {
  if (Milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}
