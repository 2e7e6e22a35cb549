#include "platform/vcl/BusyPump.h"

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
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr failure;
  std::thread worker;
  try {
    worker = std::thread([&, before = BeforeJob] {
      try {
        if (before) before();
        Job();
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard<std::mutex> hold(lock);
      done = true;
      ended.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread to be had: the job runs here, without the pump.
    Job();
    return;
  }
  {
    std::unique_lock<std::mutex> hold(lock);
    while (!ended.wait_for(hold, PumpInterval, [&] { return done; })) {
      hold.unlock();
      pump(1);
      hold.lock();
    }
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

void BusyPump_SetBeforeJob(std::function<void()> Before) { BeforeJob = std::move(Before); }

bool BusyPump_CursorShown() { return CursorShown; }

void BusyPump_Install() { BE_SetWaitPump(&BusyPump); }
