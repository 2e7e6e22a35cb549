/*
 * Run copies the file's bytes into a memory file, takes an idle decoder or starts one, sends it
 * the request with two descriptors and waits for one reply of fixed size. The reply carries no
 * pixels: they lie in the second memory file, which TOutput takes over for the caller to read.
 * Threads share the idle decoders through one locked list, and a decoder off that list belongs to
 * one request. A decoder whose exchange fails is killed, since a late reply of its could be taken
 * for the answer to the next request.
 */
#include "platform/imaging/RawDecoderClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "kg_install.h"
#include "kg_paths.h"
#include "platform/vcl/SysUtils.h"

extern char** environ;

namespace RawDecoder {

namespace {

constexpr const char* kProgramName = "kavro-raw-decoder";
// Decoders kept alive between requests, one for each thread that may ask at once (the thumbnail
// loaders run one a core); more run while more are asked for at once.
size_t MostIdle() {
  // hardware_concurrency may return 0 when the count is unknown; the floor of 2 covers that.
  static const size_t most = std::max(2u, std::thread::hardware_concurrency());
  return most;
}

[[noreturn]] void DecoderFailed() { throw EInvalidGraphic(QString::fromLatin1(kDecoderFailed)); }

// A plain handle without a destructor: copies name the same process and socket, so just one holder
// may end it or pass it on.
struct TWorker {
  pid_t Pid = -1;
  int Socket = -1;
  // What it was started with: a decoder serves only requests of the limits it has.
  uint64_t MemoryBytes = 0;
  bool CallFilterAlone = false;
};

// Guards g_Idle alone. Processes are started and ended outside the lock, so a slow start does not
// hold up other threads.
std::mutex g_Mutex;
std::vector<TWorker> g_Idle;

void End(TWorker& w) {
  if (w.Socket >= 0) close(w.Socket);
  if (w.Pid > 0) {
    // The wait after the kill reaps the process, so no zombie stays behind.
    kill(w.Pid, SIGKILL);
    while (waitpid(w.Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  w = TWorker{};
}

// The decoder gets no display, session bus or desktop: only what the sanitizers and the
// libraries' own threads read.
std::vector<char*> DecoderEnvironment() {
  static const char* const kept[] = {"PATH=", "LD_LIBRARY_PATH=",     "OMP_", "ASAN_", "UBSAN_",
                                     "LSAN_", "LLVM_SYMBOLIZER_PATH="};
  // The entries point into environ and are not copies. A prefix with "=" matches one whole name,
  // while "OMP_" also takes OMP_NUM_THREADS.
  std::vector<char*> env;
  for (char** e = environ; e && *e; ++e)
    for (const char* k : kept)
      if (std::strncmp(*e, k, std::strlen(k)) == 0) env.push_back(*e);
  env.push_back(nullptr);
  return env;
}

TWorker Start(const TLimits& limits) {
  const QByteArray path = QFile::encodeName(ProgramPath());
  int sv[2];
  // SOCK_SEQPACKET keeps message boundaries, so one send arrives as one receive and comparing
  // sizes is enough to check it.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
    throw EInvalidGraphic(QStringLiteral("the camera-raw decoder cannot be started"));
  // Its end becomes its descriptor 3; one that already is 3 would keep its close-on-exec flag.
  int theirs = sv[1];
  // Descriptors 0 and 1 must be avoided too: the child opens /dev/null over them before the dup2.
  if (theirs <= kSocketFd) {
    theirs = fcntl(sv[1], F_DUPFD_CLOEXEC, kSocketFd + 1);
    close(sv[1]);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, theirs, kSocketFd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  // A child inherits blocked and ignored signals; it starts with none blocked and all at their
  // defaults.
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  QByteArray memory = QByteArray::number(qulonglong(limits.MemoryBytes));
  // Without CallFilterAlone the third entry is null and ends the list there.
  char* argv[] = {const_cast<char*>(kProgramName), memory.data(),
                  limits.CallFilterAlone ? const_cast<char*>(kCallFilterAlone) : nullptr, nullptr};
  std::vector<char*> env = DecoderEnvironment();
  TWorker w;
  w.MemoryBytes = limits.MemoryBytes;
  w.CallFilterAlone = limits.CallFilterAlone;
  // A failed duplication is reported as EMFILE and shares the clean-up below. posix_spawn returns
  // its error code, so errno is not read.
  const int rc = theirs < 0 ? EMFILE : posix_spawn(&w.Pid, path.constData(), &actions, &attr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // With this copy closed, the decoder's death ends the connection and wakes Receive at once
  // instead of at its time limit.
  if (theirs >= 0) close(theirs);
  w.Socket = sv[0];
  if (rc != 0) {
    // The pid is not defined after a failed spawn; -1 keeps End from signalling some other
    // process.
    w.Pid = -1;
    End(w);
    throw EInvalidGraphic(QStringLiteral("the camera-raw decoder cannot be started (%1: %2)")
                              .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(rc))));
  }
  return w;
}

TWorker Take(const TLimits& limits) {
  TWorker w;
  std::vector<TWorker> others;
  {
    std::lock_guard<std::mutex> lock(g_Mutex);
    while (!g_Idle.empty()) {
      const TWorker last = g_Idle.back();
      g_Idle.pop_back();
      if (last.MemoryBytes == limits.MemoryBytes && last.CallFilterAlone == limits.CallFilterAlone) {
        w = last;
        break;
      }
      // Only collected here: End waits for the process, which must not happen under the lock.
      others.push_back(last);
    }
  }
  // Decoders started with other limits (a test changed them) are done.
  for (TWorker& o : others) End(o);
  return w.Pid > 0 ? w : Start(limits);
}

void GiveBack(TWorker& w) {
  {
    std::lock_guard<std::mutex> lock(g_Mutex);
    // With 8 cores, 8 decoders stay idle and a ninth one given back is ended.
    if (g_Idle.size() < MostIdle()) {
      g_Idle.push_back(w);
      w = TWorker{};
      return;
    }
  }
  End(w);
}

// A sealed memory file with the file's bytes: the decoder reads them where they lie.
int FileBytes(const uint8_t* data, size_t size) {
  const int fd = memfd_create("kavro-raw-file", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) DecoderFailed();
  size_t done = 0;
  // write may take only part of the bytes, so it continues from where it stopped.
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      throw EOutOfResources(QStringLiteral("not enough memory for the camera raw file"));
    }
    done += size_t(n);
  }
  // The seals come after the writing, which F_SEAL_WRITE would refuse. From here on neither the
  // contents, the size nor the seals can change.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

bool Send(const TWorker& w, const TRequest& request, int fileFd, int outFd) {
  TMessage m(const_cast<TRequest*>(&request), sizeof request);
  cmsghdr* c = CMSG_FIRSTHDR(&m.Header);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(2 * sizeof(int));
  // The kernel gives the receiver duplicates; the caller still owns and closes these two.
  const int fds[2] = {fileFd, outFd};
  std::memcpy(CMSG_DATA(c), fds, sizeof fds);
  ssize_t n;
  // MSG_NOSIGNAL turns a dead decoder into an error return, which Run answers with a fresh one,
  // instead of a SIGPIPE that could end the editor.
  do n = sendmsg(w.Socket, &m.Header, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n == ssize_t(sizeof request);
}

// The reply within the time limit; false when the decoder died, overran or said nonsense.
bool Receive(const TWorker& w, int seconds, TReply& reply) {
  // A fixed deadline on the steady clock: interrupted waits and changes of the system time do not
  // extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{w.Socket, POLLIN, 0};
    const int r = poll(&p, 1, int(std::min<long long>(left, 1000)));
    if (r < 0 && errno != EINTR) return false;
    if (r <= 0) continue;
    ssize_t n;
    do n = recv(w.Socket, &reply, sizeof reply, 0);
    while (n < 0 && errno == EINTR);
    // A closed connection gives 0 bytes and fails here like a short reply.
    return n == ssize_t(sizeof reply) && reply.Magic == kMagic;
  }
}

class TMemorySink : public TSink {
 public:
  uint8_t* Space(uint64_t bytes, uint64_t& offset) override {
    offset = Bytes.size();
    // Growing may move the block, so a pointer from an earlier call is no longer valid; the
    // offsets stay right.
    Bytes.resize(size_t(offset + bytes));
    return Bytes.data() + offset;
  }
  std::vector<uint8_t> Bytes;
};

struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) close(Fd);
  }
};

}  // namespace

// Shared without a lock, so change it only while no request runs.
TLimits& Limits() {
  static TLimits limits;
  return limits;
}

QString ProgramPath() {
  const QString name = QString::fromLatin1(kProgramName);
  const QString programFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  // An installation's folder of helper programs, one beside the program, the build's seen from its
  // program (build/mainwindow), then the build's by its path.
  for (const QString& folder : {QString(programFolder + QStringLiteral(KG_INSTALL_HELPER_FROM_BIN)), programFolder,
                                QString(programFolder + QStringLiteral("/../isource"))}) {
    const QString file = QDir::cleanPath(folder + QLatin1Char('/') + name);
    if (QFileInfo(file).isExecutable()) return file;
  }
  // Returned unchecked; if nothing is there, Start throws with this path in its message.
  return QStringLiteral(KG_ISOURCE_DIR) + QLatin1Char('/') + name;
}

TOutput::~TOutput() { Drop(); }

void TOutput::Drop() {
  if (Fd >= 0) close(Fd);
  Fd = -1;
  Size = 0;
  Own.clear();
}

void TOutput::Keep(std::vector<uint8_t>&& bytes) {
  // Dropping first means that either Fd or Own holds the bytes, not both.
  Drop();
  Own = std::move(bytes);
  Size = Own.size();
}

void TOutput::Take(int fd) {
  Drop();
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    DecoderFailed();
  }
  Fd = fd;
  Size = uint64_t(std::max<off_t>(st.st_size, 0));
}

void TOutput::Read(uint64_t offset, void* to, uint64_t bytes) const {
  // Subtracting avoids an overflowing sum: with Size 100 and offset 90, 20 bytes exceed the 10
  // left and are refused.
  if (offset > Size || bytes > Size - offset) DecoderFailed();
  if (Fd < 0) {
    std::memcpy(to, Own.data() + offset, size_t(bytes));
    return;
  }
  auto* d = static_cast<uint8_t*>(to);
  while (bytes > 0) {
    const ssize_t n = pread(Fd, d, size_t(bytes), off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) DecoderFailed();
    d += n;
    offset += uint64_t(n);
    bytes -= uint64_t(n);
  }
}

void TOutput::ReadRows(uint64_t offset, uint64_t rowBytes, int32_t rows,
                       const std::function<uint8_t*(int32_t)>& row) const {
  // Four packed rows of 300 bytes become one read of 1200; rows 304 bytes apart are read singly.
  // row may be asked twice for the same y, so it must answer alike.
  for (int32_t y = 0; y < rows;) {
    uint8_t* first = row(y);
    int32_t n = 1;
    while (y + n < rows && row(y + n) == first + rowBytes * uint64_t(n)) ++n;
    Read(offset + rowBytes * uint64_t(y), first, rowBytes * uint64_t(n));
    y += n;
  }
}

TReply Run(const uint8_t* data, size_t size, TRequest request, TOutput& out) {
  const TLimits& limits = Limits();
  request.Magic = kMagic;
  request.TestHook = limits.TestHook;
  request.TestPid = limits.TestPid;
  if (limits.DecodeHere) {
    TMemorySink sink;
    const TReply reply = limits.DecodeHere(data, size, request, sink);
    out.Keep(std::move(sink.Bytes));
    return reply;
  }
  TFd file{FileBytes(data, size)};
  TFd output{memfd_create("kavro-raw-picture", MFD_CLOEXEC)};
  if (output.Fd < 0) DecoderFailed();
  TWorker w = Take(limits);
  // A decoder kept idle may have been ended meanwhile (by the system, short of memory): a fresh
  // one takes the request.
  if (!Send(w, request, file.Fd, output.Fd)) {
    End(w);
    w = Start(limits);
    if (!Send(w, request, file.Fd, output.Fd)) {
      End(w);
      DecoderFailed();
    }
  }
  TReply reply;
  // A failure here is not retried: the file itself may have brought the decoder down.
  if (!Receive(w, request.Stop == TStop::Never ? limits.Seconds : limits.PreviewSeconds, reply)) {
    End(w);
    DecoderFailed();
  }
  // An error status in the reply still counts as a sound exchange, so the decoder is kept and the
  // caller must check Status.
  GiveBack(w);
  out.Take(output.Fd);
  output.Fd = -1;
  return reply;
}

}  // namespace RawDecoder
