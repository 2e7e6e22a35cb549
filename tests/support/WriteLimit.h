#pragma once
// A full disc without root: while a TWriteLimit lives, no file of the process may grow past Bytes
// (RLIMIT_FSIZE); the write past it fails as on a full disc, and the signal that would end the
// process is ignored (a full disc sends none).
#include <signal.h>
#include <sys/resource.h>

class TWriteLimit {
 public:
  explicit TWriteLimit(rlim_t Bytes) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &Signal);
    getrlimit(RLIMIT_FSIZE, &Old);
    rlimit limited = Old;
    limited.rlim_cur = Bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~TWriteLimit() {
    setrlimit(RLIMIT_FSIZE, &Old);
    sigaction(SIGXFSZ, &Signal, nullptr);
  }
  TWriteLimit(const TWriteLimit&) = delete;
  TWriteLimit& operator=(const TWriteLimit&) = delete;

 private:
  struct sigaction Signal = {};
  rlimit Old = {};
};
