#pragma once
// Pumps the GUI thread's event loop until a condition holds.
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <functional>

// The limit only guards against a hang: it is generous because the sanitized tests run several
// times slower, and a condition that holds ends the wait at once.
inline bool ProcessUntil(const std::function<bool()>& cond, int limitMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!cond()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}
