#include "platform/vcl/BusyPump.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include "platform/vcl/RowBands.h"

namespace {

constexpr qint64 CursorAfterMs = 300;

bool Pumping = false;
bool Busy = false;
bool CursorShown = false;
QElapsedTimer BusySince;

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

void EndBusy() {
  if (CursorShown) QGuiApplication::restoreOverrideCursor();
  CursorShown = false;
  Busy = false;
}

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
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
  return 1;
}

bool BusyPump_CursorShown() { return CursorShown; }

void BusyPump_Install() { BE_SetWaitPump(&BusyPump); }
