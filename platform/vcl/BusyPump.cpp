#include "platform/vcl/BusyPump.h"

#include <pthread.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/vcl/RowBands.h"

namespace {

constexpr qint64 CursorAfterMs = 300;
// As often as the band runner pumps.
constexpr auto PumpInterval = std::chrono::milliseconds(50);

bool Pumping = false;
bool Busy = false;
bool CursorShown = false;
QElapsedTimer BusySince;
std::function<void()> BeforeJob;

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

void EndBusy() {
  if (CursorShown) QGuiApplication::restoreOverrideCursor();
  CursorShown = false;
  Busy = false;
}

// While the GUI thread pumps for a job (its bands, or a job run aside), a window's closing (the
// window manager's, or one a delivered event asks for) waits until the job is done: closing a
// window frees what the job may be reading or writing. It is asked again by a timer, which no
// pump runs, so once the event loop has the thread back.
class TCloseHold : public QObject {
 public:
  TCloseHold() { QCoreApplication::instance()->installEventFilter(this); }
  ~TCloseHold() override {
    QCoreApplication::instance()->removeEventFilter(this);
    for (const QPointer<QObject>& target : FHeld)
      QTimer::singleShot(0, target, [target] {
        if (auto* window = qobject_cast<QWindow*>(target.data()))
          window->close();
        else if (target)
          QMetaObject::invokeMethod(target, "close");
      });
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Close || !(Watched->isWindowType() || Watched->isWidgetType())) return false;
    Event->ignore();
    bool held = false;
    for (const QPointer<QObject>& target : FHeld) held = held || target == Watched;
    if (!held) FHeld.emplace_back(Watched);
    return true;
  }

 private:
  std::vector<QPointer<QObject>> FHeld;
};

// The thread that runs jobs aside. It lasts from the first job to the program's end: starting a
// thread for every Apply cost about as much as a short correction itself. Only the GUI thread
// hands it jobs, one at a time (a job asked inside a pump runs on its caller).
class TAsideThread {
 public:
  TAsideThread() {
    pthread_atfork([] { Aside().Lock.lock(); }, [] { Aside().Lock.unlock(); }, [] { Aside().AfterForkInChild(); });
  }

  // Hands Job (which must not throw) to the thread; false when no thread can be had.
  bool Post(const std::function<void()>& job) {
    const std::lock_guard<std::mutex> hold(Lock);
    if (!Running) {
      try {
        std::thread([this] { Serve(); }).detach();
      } catch (const std::system_error&) {
        return false;
      }
      Running = true;
    }
    Job = &job;
    Done = false;
    Changed.notify_all();
    return true;
  }

  // Whether the job handed over has ended, waiting for it at most For.
  bool Ended(std::chrono::milliseconds For) {
    std::unique_lock<std::mutex> hold(Lock);
    return Changed.wait_for(hold, For, [&] { return Done; });
  }

  static TAsideThread& Aside() {
    // Never destroyed: the thread may still wait on it while the statics are destroyed.
    static TAsideThread* const aside = new TAsideThread;
    return *aside;
  }

 private:
  void Serve() {
    pthread_setname_np(pthread_self(), "job aside");
    std::unique_lock<std::mutex> hold(Lock);
    for (;;) {
      Changed.wait(hold, [&] { return Job != nullptr; });
      const std::function<void()>* job = std::exchange(Job, nullptr);
      hold.unlock();
      (*job)();
      hold.lock();
      Done = true;
      Changed.notify_all();
    }
  }

  // A forked child has not got the thread; the lock was held across the fork (see the handlers).
  void AfterForkInChild() {
    Running = false;
    Job = nullptr;
    Done = true;
    new (&Changed) std::condition_variable;
    Lock.unlock();
  }

  std::mutex Lock;
  std::condition_variable Changed;
  const std::function<void()>* Job = nullptr;
  bool Done = true;
  bool Running = false;
};

}  // namespace

int32_t BusyPump(int32_t Request) {
  if (!OnGuiThread() || Pumping) return 0;
  if (Request == 0) return 1;
  if (!Busy) {
    Busy = true;
    BusySince.start();
    // A timer: no pump runs it, so it fires once the event loop has the thread again.
    QTimer::singleShot(1, QCoreApplication::instance(), &EndBusy);
  }
  if (!CursorShown && BusySince.elapsed() >= CursorAfterMs) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    CursorShown = true;
  }
  struct TPumping {
    TPumping() { Pumping = true; }
    ~TPumping() { Pumping = false; }
  } pumping;
  const TCloseHold closes;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
  return 1;
}

void BusyPump_RunAside(const std::function<void()>& Job) {
  const TBandsWaitPump pump = BE_WaitPump();
  if (!pump || pump(0) == 0) {
    Job();
    return;
  }
  std::exception_ptr failure;
  const std::function<void()> work = [&, before = BeforeJob] {
    try {
      if (before) before();
      Job();
    } catch (...) {
      failure = std::current_exception();
    }
  };
  TAsideThread& aside = TAsideThread::Aside();
  if (!aside.Post(work)) {
    // No thread to be had: the job runs here, without the pump.
    Job();
    return;
  }
  try {
    while (!aside.Ended(PumpInterval)) pump(1);
  } catch (...) {
    // The job still uses this frame: it must end before the error goes up.
    while (!aside.Ended(PumpInterval)) {
    }
    throw;
  }
  if (failure) std::rethrow_exception(failure);
}

void BusyPump_SetBeforeJob(std::function<void()> Before) { BeforeJob = std::move(Before); }

bool BusyPump_CursorShown() { return CursorShown; }

void BusyPump_Install() { BE_SetWaitPump(&BusyPump); }
