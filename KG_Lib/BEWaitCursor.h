#pragma once
// The hourglass for the length of a scope, when there is a GUI application on this thread to
// show it; restored also when the scope is left by an exception.
#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

class TbeWaitCursor {
 public:
  TbeWaitCursor() {
    Shown = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
            QThread::currentThread() == QCoreApplication::instance()->thread();
    if (Shown) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~TbeWaitCursor() {
    if (Shown) QGuiApplication::restoreOverrideCursor();
  }
  TbeWaitCursor(const TbeWaitCursor&) = delete;
  TbeWaitCursor& operator=(const TbeWaitCursor&) = delete;

 private:
  bool Shown = false;
};
