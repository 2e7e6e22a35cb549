/*
 * Exercises worker threads against the GUI thread, which here is the thread running the tests.
 * Workers hand calls over with Synchronize, and these run only while the GUI thread serves them,
 * either in ProcessUntil or inside WaitFor. Most tests give the body to a TLambdaThread, set
 * OnTerminate while it is still suspended, then start it and wait. The threads that free
 * themselves are followed through static flags instead, because their objects may be gone at any
 * moment after Start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/Thread.h"
#include "tests/platform/ThreadTestHelpers.h"

TEST(Thread, SynchronizeRunsOnTheGuiThreadThroughTheEventLoop) {
  ASSERT_TRUE(IsMainThread());
  // The call adds 1 on the GUI thread and 100 anywhere else, so a final 1 means it ran once and in
  // the right place.
  std::atomic<int> onGui{0}, offGui{0};
  TLambdaThread* t = NewThread<TLambdaThread>(
      [&](TLambdaThread&) {
        if (!IsMainThread()) ++offGui;
        TThread::Synchronize([&] { onGui += IsMainThread() ? 1 : 100; });
      },
      false);
  // Keeps the event loop turning; a plain blocking wait would leave the worker stuck in
  // Synchronize.
  EXPECT_TRUE(ProcessUntil([&] { return t->Finished(); }));
  EXPECT_EQ(offGui, 1);
  EXPECT_EQ(onGui, 1);
  delete t;
}

TEST(Thread, WaitForOnTheGuiThreadServesSynchronisedCalls) {
  int calls = 0;  // touched on the GUI thread only
  bool terminateOnGui = false;
  TLambdaThread t([&](TLambdaThread& self) {
    // Each round blocks the worker until the GUI thread has run the call. If WaitFor slept without
    // serving calls, both threads would wait for each other forever.
    for (int i = 0; i < 20; ++i) TThread::Synchronize([&] { ++calls; });
    self.ReturnValue = 42;
  });
  t.OnTerminate = [&](TThread*) { terminateOnGui = IsMainThread(); };
  t.Start();
  EXPECT_EQ(t.WaitFor(), 42);
  EXPECT_EQ(calls, 20);
  EXPECT_TRUE(terminateOnGui);
  EXPECT_TRUE(t.Finished());
  // A finished thread cannot be started again.
  EXPECT_THROW(t.Start(), EThread);
}

TEST(Thread, TerminateEndsThePollingLoopAndDestroyWaits) {
  std::atomic<int> rounds{0};
  auto body = [&](TLambdaThread& self) {
    while (!self.Terminated()) {
      ++rounds;
      Sleep(1);
    }
  };
  TLambdaThread t(body);
  t.Start();
  // Makes sure that the loop has been entered, so Terminate stops a running body and not one that
  // has yet to begin.
  ASSERT_TRUE(ProcessUntil([&] { return rounds > 0; }));
  t.Terminate();
  t.WaitFor();
  EXPECT_TRUE(t.Terminated());

  // Destroying a running thread object terminates it and waits for it.
  auto* running = NewThread<TLambdaThread>(body, false);
  ASSERT_TRUE(ProcessUntil([&] { return rounds > 1; }));
  delete running;

  // A thread terminated before it starts never runs Execute.
  bool ran = false;
  TLambdaThread skipped([&](TLambdaThread&) { ran = true; });
  skipped.Terminate();
  skipped.Start();
  skipped.WaitFor();
  EXPECT_FALSE(ran);
}

TEST(Thread, ExceptionsAreKeptOrPassedBackToTheWorker) {
  bool terminated = false;
  // An exception that leaves the body is stored in FatalException instead of ending the program,
  // and OnTerminate still runs.
  TLambdaThread failing([](TLambdaThread&) { throw EKavroError(QStringLiteral("disc full")); });
  failing.OnTerminate = [&](TThread*) { terminated = true; };
  failing.Start();
  failing.WaitFor();
  EXPECT_TRUE(terminated);
  ASSERT_TRUE(failing.FatalException());
  try {
    // Rethrowing brings back the original type with its message.
    std::rethrow_exception(failing.FatalException());
  } catch (const EKavroError& e) {
    EXPECT_EQ(e.Message, QStringLiteral("disc full"));
  }

  // An exception in a synchronised call is raised again in the worker.
  bool caught = false;
  TLambdaThread syncing([&](TLambdaThread&) {
    try {
      TThread::Synchronize([] { throw EKavroError(QStringLiteral("on gui")); });
    } catch (const EKavroError&) {
      caught = true;
    }
  });
  syncing.Start();
  syncing.WaitFor();
  EXPECT_TRUE(caught);
  // The worker handled the exception itself, so nothing counts as fatal.
  EXPECT_FALSE(syncing.FatalException());
}

TEST(Thread, FreeOnTerminateFreesItselfAfterOnTerminate) {
  // A local class cannot use the function's automatic variables, only its static ones. A static is
  // initialised once, so the flag is reset below for repeated runs in one process.
  static std::atomic<bool> destroyed;
  destroyed = false;
  struct TSelfFreeing : TThread {
    // Created suspended, so that OnTerminate is in place before the thread can finish and delete
    // itself.
    TSelfFreeing() : TThread(true) { FreeOnTerminate = true; }
    ~TSelfFreeing() override { destroyed = true; }
    void Execute() override { SetPriority(tpLower); }
  };
  bool notified = false;
  auto* t = new TSelfFreeing;
  t->OnTerminate = [&](TThread*) { notified = true; };
  t->Start();
  // Watches the flag and not t, which may already point to a deleted object.
  EXPECT_TRUE(ProcessUntil([&] { return destroyed.load(); }));
  EXPECT_TRUE(notified);
}

// As the application goes, a thread that frees itself and is still working (polling, then handing a
// call to the GUI thread) is told to stop and waited for until it is freed, its call run meanwhile.
TEST(Thread, WaitForFreeThreadsStopsAndOutwaitsThemServingTheirCalls) {
  static std::atomic<bool> destroyed;
  destroyed = false;
  struct TPolling : TThread {
    TPolling() : TThread(true) { FreeOnTerminate = true; }
    ~TPolling() override {
      // Delays the flag, so a wait that returned once Execute ended, and not once the object was
      // destroyed, would find it still false.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      destroyed = true;
    }
    void Execute() override {
      while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  bool called = false;
  auto* t = new TPolling;
  t->OnTerminate = [&](TThread*) { called = true; };
  t->Start();
  // Nothing here calls Terminate, so the polling loop ends only if this call asks it to.
  EXPECT_TRUE(TThread::WaitForFreeThreads(10000));
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(called);
  // With no such thread left, even a limit of zero succeeds.
  EXPECT_TRUE(TThread::WaitForFreeThreads(0));
}

TEST(Thread, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  TCriticalSection cs;
  cs.Enter();
  cs.Acquire();  // the same thread may enter again
  // Starts at -1 so that neither answer can be mistaken for a thread that never ran.
  std::atomic<int> otherGotIt{-1};
  std::thread other([&] { otherGotIt = cs.TryEnter() ? 1 : 0; });
  other.join();
  EXPECT_EQ(otherGotIt, 0);
  // Two entries need two exits before another thread can get in. Enter and Acquire count alike, as
  // do Leave and Release.
  cs.Release();
  cs.Leave();
  std::thread again([&] {
    otherGotIt = cs.TryEnter() ? 1 : 0;
    // Only the thread that entered may leave, so the section is released here and not after the
    // join.
    if (otherGotIt) cs.Leave();
  });
  again.join();
  EXPECT_EQ(otherGotIt, 1);
}
