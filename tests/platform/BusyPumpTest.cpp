// The wait pump of the band runner: while the GUI thread waits for a long job, posted events
// (repaints among them) are delivered, timers and user input wait, the busy cursor shows after
// 0.3 s and goes once the event loop is back; the bands compute the same.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaObject>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/vcl/BusyPump.h"
#include "platform/vcl/RowBands.h"

namespace {

struct TPumpInstalled {
  TPumpInstalled() { BusyPump_Install(); }
  ~TPumpInstalled() { BE_SetWaitPump(nullptr); }
};

// A job of many large rows whose bands each take Ms; writes each row's index.
void SlowJob(std::vector<int32_t>& rows, int32_t ms) {
  BE_ParallelRows(0, int32_t(rows.size()) - 1, int64_t(1) << 20, [&](int32_t a, int32_t b) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    for (int32_t y = a; y <= b; ++y) rows[size_t(y)] = y;
  });
}

}  // namespace

TEST(BusyPump, PostedEventsRunWhileTheJobRunsTimersAfterAndTheCursorComesAndGoes) {
  const TPumpInstalled installed;
  std::atomic<bool> jobRunning{false};
  bool postedRanDuringJob = false, timerRanDuringJob = false, timerRan = false;
  QObject context;
  QMetaObject::invokeMethod(
      &context, [&] { postedRanDuringJob = jobRunning.load(); }, Qt::QueuedConnection);
  QTimer::singleShot(1, Qt::PreciseTimer, &context, [&] {
    timerRan = true;
    timerRanDuringJob = jobRunning.load();
  });
  std::vector<int32_t> rows(64, -1);
  jobRunning = true;
  SlowJob(rows, 600);
  jobRunning = false;
  EXPECT_TRUE(postedRanDuringJob);
  EXPECT_FALSE(timerRanDuringJob);
  EXPECT_TRUE(BusyPump_CursorShown());
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  for (int32_t y = 0; y < 64; ++y) EXPECT_EQ(rows[size_t(y)], y);
  // Back in the event loop: the timer runs and the cursor goes.
  QElapsedTimer t;
  t.start();
  while ((BusyPump_CursorShown() || !timerRan) && t.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(timerRan);
  EXPECT_FALSE(BusyPump_CursorShown());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(BusyPump, ShortJobsShowNoCursorAndOtherThreadsNeverPump) {
  const TPumpInstalled installed;
  std::vector<int32_t> rows(64, -1);
  SlowJob(rows, 60);
  EXPECT_FALSE(BusyPump_CursorShown());
  EXPECT_EQ(BusyPump(0), 1);
  int32_t fromWorker = -1;
  std::thread([&] { fromWorker = BusyPump(0); }).join();
  EXPECT_EQ(fromWorker, 0);
  // One thread allowed: the job still runs off the GUI thread while it pumps, and gives the same.
  BE_SetMaxThreads(1);
  bool posted = false;
  QObject context;
  QMetaObject::invokeMethod(
      &context, [&] { posted = true; }, Qt::QueuedConnection);
  SlowJob(rows, 120);
  BE_SetMaxThreads(0);
  EXPECT_TRUE(posted);
  for (int32_t y = 0; y < 64; ++y) EXPECT_EQ(rows[size_t(y)], y);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A job on one thread: aside from the GUI thread, which pumps meanwhile; where no pump may run it
// runs on the caller's thread; its exception reaches the caller either way.
TEST(BusyPump, AJobRunAsideKeepsTheWindowAnsweringAndRaisesItsErrorInTheCaller) {
  const TPumpInstalled installed;
  const std::thread::id gui = std::this_thread::get_id();
  std::atomic<bool> jobRunning{false};
  bool postedRanDuringJob = false;
  std::thread::id ranOn;
  QObject context;
  QMetaObject::invokeMethod(
      &context, [&] { postedRanDuringJob = jobRunning.load(); }, Qt::QueuedConnection);
  BusyPump_RunAside([&] {
    ranOn = std::this_thread::get_id();
    jobRunning = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    jobRunning = false;
  });
  EXPECT_NE(ranOn, gui);
  EXPECT_TRUE(postedRanDuringJob);
  EXPECT_THROW(BusyPump_RunAside([] { throw std::runtime_error("full"); }), std::runtime_error);
  std::thread([&] {
    const std::thread::id worker = std::this_thread::get_id();
    BusyPump_RunAside([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, worker);
    EXPECT_THROW(BusyPump_RunAside([] { throw std::runtime_error("full"); }), std::runtime_error);
  }).join();
}

// A window closed while the GUI thread waits for a job, by a banded job's bands or by a job run
// aside (the window manager's close, or one a delivered event asks for), stays open until the job
// is done: closing frees what the job may read. It closes once the event loop is back.
TEST(BusyPump, AClosingAskedDuringAJobWaitsForItsEnd) {
  const TPumpInstalled installed;
  std::vector<int32_t> rows(64, -1);
  const std::vector<std::pair<const char*, std::function<void()>>> jobs = {
      {"bands", [&] { SlowJob(rows, 300); }},
      {"aside", [] { BusyPump_RunAside([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }); }},
  };
  for (const auto& [name, job] : jobs) {
    QWindow window;
    window.resize(64, 64);
    window.show();
    ASSERT_TRUE(window.isVisible()) << name;
    bool asked = false;
    QMetaObject::invokeMethod(
        &window,
        [&] {
          asked = true;
          window.close();
        },
        Qt::QueuedConnection);
    job();
    EXPECT_TRUE(asked) << name;
    EXPECT_TRUE(window.isVisible()) << name;
    QElapsedTimer t;
    t.start();
    while (window.isVisible() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(window.isVisible()) << name;
  }
}
