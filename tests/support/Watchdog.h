#pragma once
// Guards for tests of work that must never hang: a hang fails the test in seconds instead of
// blocking the run.
#include <QtCore/QString>

#include <functional>

// Runs Work in a child process that the watchdog ends after Seconds; true when it finished in
// time and its peak memory grew by less than MegaBytes.
bool RunsBounded(const std::function<void()>& Work, int Seconds, int MegaBytes);

// A FIFO with no writer: whoever opens it to read blocks until a writer comes. After Seconds the
// guard opens it to write and closes it again (the reader sees an empty file and goes on), and
// Fired() tells that a reader was there.
class FifoWatchdog {
 public:
  FifoWatchdog(const QString& FifoPath, int Seconds);
  ~FifoWatchdog();
  bool Fired() const;

 private:
  struct State;
  State* S;
};
