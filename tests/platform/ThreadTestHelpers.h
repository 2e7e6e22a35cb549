#pragma once
// Helpers shared by the thread and message tests.
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <functional>

#include "platform/vcl/Thread.h"

// A thread whose Execute runs Body; destroying it terminates and waits.
class TLambdaThread : public TThread {
 public:
  explicit TLambdaThread(std::function<void(TLambdaThread&)> body, bool suspended = true)
      : TThread(suspended), Body(std::move(body)) {}
  ~TLambdaThread() override {
    Terminate();
    WaitFor();
  }
  std::function<void(TLambdaThread&)> Body;

 protected:
  void Execute() override { Body(*this); }
};

// Pumps the GUI thread's event loop until cond holds (the limit only guards against a hang).
inline bool ProcessUntil(const std::function<bool()>& cond) {
  QElapsedTimer clock;
  clock.start();
  while (!cond()) {
    if (clock.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}
