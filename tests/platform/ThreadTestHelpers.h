#pragma once
// Helpers shared by the thread and message tests.
#include <functional>

#include "platform/vcl/Thread.h"
#include "support/ProcessUntil.h"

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
