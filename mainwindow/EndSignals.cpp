#include "mainwindow/EndSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>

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

}  // namespace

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
