#include "mainwindow/EndSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>

namespace {

// A signal handler may only write to a descriptor: the GUI thread reads the other end.
int EndPipe[2] = {-1, -1};
bool Received = false;

void OnEndSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(EndPipe[0], &byte, 1);
  errno = saved;
}

void OnBrokenPipe(int) {}

// Heap objects that no exit-time destructor reaches.
std::function<bool()>* KeepWork = nullptr;
std::function<void()>* ReleaseAll = nullptr;
QtMessageHandler PreviousHandler = nullptr;
bool HandlerInstalled = false;

bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool Ending = false;
bool KeepDone = false;
bool KeptAll = false;
int Reports = 0;

[[noreturn]] void EndNow() {
  std::fflush(nullptr);
  ::_exit(KeptAll ? 0 : 1);
}

void KeepAndEnd() {
  if (!OnGuiThread()) {
    // Another thread's road out waits for the keep, which ends the process.
    while (Ending) ::pause();
    return;
  }
  // A second report comes from inside the keep or the release (Xlib finds the broken connection
  // again): the exit it is about to make would tear down what they use. The keep goes on from
  // here instead, and the end comes once it is done.
  if (Ending) {
    if (!KeepDone && ++Reports < 8) {
      KeptAll = (*KeepWork)();
      KeepDone = true;
    }
    EndNow();
  }
  if (!KeepWork) return;
  Ending = true;
  KeptAll = (*KeepWork)();
  KeepDone = true;
  if (ReleaseAll) (*ReleaseAll)();
  EndNow();
}

// Both of Qt's roads out of a broken X11 connection say so just before they call exit().
void OnQtMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  if (PreviousHandler) PreviousHandler(Type, Context, Text);
  if (Type == QtWarningMsg && Text.startsWith(QLatin1String("The X11 connection broke"))) KeepAndEnd();
}

}  // namespace

void EndSignals_ArmDisplayLost(std::function<bool()> Keep, std::function<void()> Release) {
  if (!HandlerInstalled) {
    HandlerInstalled = true;
    PreviousHandler = qInstallMessageHandler(OnQtMessage);
    std::atexit(KeepAndEnd);
  }
  delete std::exchange(KeepWork, new std::function<bool()>(std::move(Keep)));
  delete std::exchange(ReleaseAll, new std::function<void()>(std::move(Release)));
}

void EndSignals_DisarmDisplayLost() {
  delete std::exchange(KeepWork, nullptr);
  delete std::exchange(ReleaseAll, nullptr);
}

void EndSignals_SurviveBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = OnBrokenPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &action, nullptr);
}

void EndSignals_Install(std::function<void()> OnEnd) {
  if (EndPipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, EndPipe) != 0) return;
  for (int fd : EndPipe) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(EndPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, OnEnd] {
    char bytes[16];
    while (::read(EndPipe[1], bytes, sizeof bytes) == sizeof bytes) {
    }
    notifier->setEnabled(false);
    Received = true;
    if (OnEnd) OnEnd();
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

bool EndSignals_Received() { return Received; }
