#pragma once
// Worker threads as the class library had them, over std::thread.
//
// The GUI thread is the thread that runs the Qt event loop (the process's main thread).
// Synchronize hands a call to it and blocks the worker until it ran; the GUI thread runs queued
// calls from its event loop and from CheckSynchronize, which WaitFor calls while it waits, so a
// GUI thread waiting for a worker that synchronises cannot deadlock.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread {
 public:
  // A thread created running starts once construction is complete: build such threads through
  // NewThread<T>(...) (a base constructor cannot start Execute before the derived part exists).
  explicit TThread(bool CreateSuspended);
  // Terminates and waits for a running thread. A subclass whose Execute uses its own members must
  // call Terminate() and WaitFor() in its own destructor, before those members go.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts a thread created suspended; raises EThread when it was started already.
  void Start();
  // Starts a thread that was never started; nothing otherwise.
  void Resume();
  // Sets the flag that Execute polls.
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  bool Suspended() const { return !FStarted; }
  bool Finished() const { return FFinished; }
  // Waits until Execute and OnTerminate have run; returns ReturnValue. On the GUI thread it keeps
  // running synchronised calls meanwhile. Not for FreeOnTerminate threads.
  int32_t WaitFor();

  TThreadPriority Priority() const { return FPriority; }
  // Best effort: lowering works everywhere, raising only where the system allows it.
  void SetPriority(TThreadPriority Value);

  // The exception that escaped Execute, if any (kept, never rethrown by the thread).
  std::exception_ptr FatalException() const { return FFatalException; }

  // Runs Method on the GUI thread and returns when it ran; runs it at once on the GUI thread.
  // An exception raised by Method is raised again in the caller.
  static void Synchronize(const std::function<void()>& Method);

  // Tells the running threads that free themselves to stop and waits until each has ended and been
  // freed, at most Milliseconds; true when none is left. Done as the application object goes.
  static bool WaitForFreeThreads(int32_t Milliseconds);

  // Called by NewThread after construction: starts the thread unless it was created suspended.
  void AfterConstruction();

  bool FreeOnTerminate = false;
  // Called on the GUI thread (through Synchronize) after Execute returned.
  std::function<void(TThread*)> OnTerminate;
  int32_t ReturnValue = 0;

 protected:
  virtual void Execute() = 0;

 private:
  void ThreadProc();

  std::thread FThread;
  std::mutex FJoinLock;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FFinished{false};
  std::atomic<TThreadPriority> FPriority{tpNormal};
  std::atomic<int> FNativeId{0};
  bool FCreateSuspended;
  std::exception_ptr FFatalException;
};

template <class T, class... Args>
T* NewThread(Args&&... args) {
  T* thread = new T(std::forward<Args>(args)...);
  thread->AfterConstruction();
  return thread;
}

// Runs the synchronised calls queued so far; only on the GUI thread (false elsewhere). Returns
// whether any call ran.
bool CheckSynchronize();
// True on the GUI thread.
bool IsMainThread();
// Sets the calling thread's priority, best effort (the GUI thread during a canvas drag).
void SetCurrentThreadPriority(TThreadPriority Priority);

// A recursive lock, like the class library's critical section. Also usable with std::lock_guard.
class TCriticalSection {
 public:
  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  bool TryEnter() { return FMutex.try_lock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex FMutex;
};

// Suspends the calling thread for Milliseconds (nothing for 0 or less).
void Sleep(int32_t Milliseconds);
