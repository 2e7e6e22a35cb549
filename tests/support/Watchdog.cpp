#include "support/Watchdog.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtCore/QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

bool RunsBounded(const std::function<void()>& Work, int Seconds, int MegaBytes) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    alarm(unsigned(Seconds));  // its default action ends the child
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    Work();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    _exit(after.ru_maxrss - before.ru_maxrss < long(MegaBytes) * 1024 ? 0 : 3);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct FifoWatchdog::State {
  QByteArray Path;
  std::mutex Lock;
  std::condition_variable Done;
  bool Ending = false;
  std::atomic<bool> Fired{false};
  std::thread Thread;
};

FifoWatchdog::FifoWatchdog(const QString& FifoPath, int Seconds) : S(new State) {
  S->Path = QFile::encodeName(FifoPath);
  S->Thread = std::thread([s = S, Seconds] {
    std::unique_lock<std::mutex> lock(s->Lock);
    if (s->Done.wait_for(lock, std::chrono::seconds(Seconds), [s] { return s->Ending; })) return;
    // Every blocked reader gets its writer, until the test ends. Only a reader lets the open
    // succeed, so a slow test (under the sanitizers) does not count as one that blocked.
    while (!s->Ending) {
      const int fd = ::open(s->Path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        s->Fired = true;
        ::close(fd);
      }
      s->Done.wait_for(lock, std::chrono::milliseconds(20), [s] { return s->Ending; });
    }
  });
}

FifoWatchdog::~FifoWatchdog() {
  {
    std::lock_guard<std::mutex> lock(S->Lock);
    S->Ending = true;
  }
  S->Done.notify_all();
  S->Thread.join();
  delete S;
}

bool FifoWatchdog::Fired() const { return S->Fired; }
