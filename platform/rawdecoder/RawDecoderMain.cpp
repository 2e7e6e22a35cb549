// The camera-raw decoder process: serves the editor's requests on its socket (descriptor 3) one
// after the other until the editor closes it. It needs no display, no network, no other program
// and no file of its own: it is kept from them where that costs nothing, and it never dumps core.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/io_uring.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/rawdecoder/RawDecode.h"

namespace {

using namespace RawDecoder;

#ifndef KG_SANITIZED
// The file system is taken away where the kernel offers Landlock: the decoder's input and output
// are memory files handed over on its socket, and it opens nothing. Where the kernel knows them,
// TCP and signals to processes outside the decoder go as well.
void TakeAwayTheFileSystem() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return;
  struct {
    uint64_t Fs, Net, Scoped;
  } attr{(uint64_t(1) << 13) - 1, 0, 0};                  // execute to make symlink
  if (abi >= 2) attr.Fs |= uint64_t(1) << 13;             // refer
  if (abi >= 3) attr.Fs |= uint64_t(1) << 14;             // truncate
  if (abi >= 5) attr.Fs |= uint64_t(1) << 15;             // ioctl on devices
  if (abi >= 4) attr.Net = 3;                             // bind and connect TCP
  if (abi >= 6) attr.Scoped = 3;                          // abstract sockets and signals
  const size_t size = abi >= 6 ? 24 : abi >= 4 ? 16 : 8;  // the fields this kernel knows
  const int fd = int(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
  if (fd < 0) return;
  syscall(SYS_landlock_restrict_self, fd, 0);
  close(fd);
}

// Only the calls decoding needs pass: memory, the socket, the memory files, the threads of the
// libraries, time, reading its own limits and the end. Anything else fails with EPERM; a call of
// another architecture (a 32-bit call on a 64-bit kernel) ends the process. A sanitized decoder
// goes without it: the sanitizers' runtime traces the threads and runs the symbolizer.
void AllowOnlyWhatDecodingNeeds(bool withLandlock) {
#if defined(__x86_64__)
  constexpr uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t arch = AUDIT_ARCH_AARCH64;
#else
  return;
#endif
  const long allowed[] = {
    SYS_read,
    SYS_write,
    SYS_readv,
    SYS_writev,
    SYS_pread64,
    SYS_pwrite64,
    SYS_close,
    SYS_fstat,
    SYS_newfstatat,
    SYS_lseek,
    SYS_ftruncate,
    SYS_fcntl,
    SYS_mmap,
    SYS_mprotect,
    SYS_munmap,
    SYS_mremap,
    SYS_brk,
    SYS_madvise,
    SYS_recvmsg,
    SYS_recvfrom,
    SYS_sendmsg,
    SYS_sendto,
    SYS_rt_sigaction,
    SYS_rt_sigprocmask,
    SYS_rt_sigreturn,
    SYS_sigaltstack,
    SYS_futex,
    SYS_set_robust_list,
    SYS_rseq,
    SYS_sched_yield,
    SYS_sched_getaffinity,
    SYS_getpid,
    SYS_gettid,
    SYS_exit,
    SYS_exit_group,
    SYS_nanosleep,
    SYS_clock_nanosleep,
    SYS_clock_gettime,
    SYS_clock_getres,
    SYS_gettimeofday,
    SYS_getrandom,
    SYS_getrlimit,
    SYS_sysinfo,
    SYS_uname,
    SYS_membarrier,
#if defined(__x86_64__)
    SYS_pause,
    SYS_arch_prctl,
#endif
  };
  const uint32_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
  constexpr uint32_t refused = SECCOMP_RET_ERRNO | EPERM;
  std::vector<sock_filter> f;
  auto add = [&](sock_filter s) { f.push_back(s); };
  auto argument = [&](int n, bool high = false) {  // its low half, or its high one
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(offsetof(seccomp_data, args) + 8 * n + (high ? 4 : 0))));
  };
  add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0));
  add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
  // The x32 calls share the architecture.
  add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1));
  add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
#endif
  for (const long nr : allowed) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(nr), 0, 1));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  // Threads, never processes; clone3 hides its flags behind a pointer, so the C library falls back
  // to clone.
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 4));
  argument(0);
  add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1));
  add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  add(BPF_STMT(BPF_RET | BPF_K, refused));
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1));
  add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
  // Signals to itself only (a failed assertion, the crash hook).
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_tgkill, 0, 4));
  argument(0);
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(getpid()), 0, 1));
  add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  add(BPF_STMT(BPF_RET | BPF_K, refused));
  // Limits are read, never set (they were before the filter), and only its own: another process of
  // the user could be held to a second of processor time or to no open files.
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_prlimit64, 0, 9));
  argument(0);
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(getpid()), 0, 5));
  argument(2);  // the new limits: none
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3));
  argument(2, true);
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1));
  add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  add(BPF_STMT(BPF_RET | BPF_K, refused));
  // Opening to read, which Landlock refuses where the kernel has it; never to write or create.
  auto readOnly = [&](long nr, int arg) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(nr), 0, 4));
    argument(arg);
    add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, writing, 0, 1));
    add(BPF_STMT(BPF_RET | BPF_K, refused));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  };
  readOnly(SYS_openat, 2);
#if defined(__x86_64__)
  readOnly(SYS_open, 1);
#endif
  add(BPF_STMT(BPF_RET | BPF_K, refused));
  sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) std::_Exit(1);
  if (withLandlock) TakeAwayTheFileSystem();
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) std::_Exit(1);
}
#endif

// The data it may hold; the hard limit with the soft one, so that nothing raises it again.
void LimitMemory(uint64_t bytes) {
#ifndef KG_SANITIZED
  if (!bytes) return;
  rlimit l{};
  getrlimit(RLIMIT_DATA, &l);
  l.rlim_cur = l.rlim_max = std::min<rlim_t>(rlim_t(bytes), l.rlim_max);
  setrlimit(RLIMIT_DATA, &l);
#else
  (void)bytes;
#endif
}

void SetUp(uint64_t memoryLimit, bool withLandlock) {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  LimitMemory(memoryLimit);
  // Only the socket is kept: whatever else the editor had open is none of the decoder's business.
  syscall(SYS_close_range, kSocketFd + 1, ~0U, 0);
  if (chdir("/") != 0) std::_Exit(1);
#ifndef KG_SANITIZED
  AllowOnlyWhatDecodingNeeds(withLandlock);
#else
  (void)withLandlock;
#endif
}

// What goes into the output memory file. Small pieces (a preview) are gathered in a buffer that
// the next request reuses and written with one call at the end; a picture is written straight
// into the file through a mapping. Fresh pages cost a fault each, more than the bytes put in them.
class TMemoryFileSink : public TSink {
 public:
  void Begin(int fd) { Fd = fd; }
  uint8_t* Space(uint64_t bytes, uint64_t& offset) override {
    if (bytes > kKept) {
      const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
      offset = (FileEnd + page - 1) / page * page;
      if (ftruncate(Fd, off_t(offset + bytes)) != 0) throw std::bad_alloc();
      void* p = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, Fd, off_t(offset));
      if (p == MAP_FAILED) throw std::bad_alloc();
      Maps.emplace_back(p, size_t(bytes));
      FileEnd = offset + bytes;
      return static_cast<uint8_t*>(p);
    }
    offset = FileEnd;
    if (BufferEnd + bytes > Capacity) {
      const uint64_t capacity = std::max(BufferEnd + bytes, 2 * Capacity);
      std::unique_ptr<uint8_t[]> grown(new uint8_t[size_t(capacity)]);
      if (BufferEnd) std::memcpy(grown.get(), Buffer.get(), size_t(BufferEnd));
      Buffer = std::move(grown);
      Capacity = capacity;
    }
    Pieces.push_back({offset, BufferEnd, bytes});
    BufferEnd += bytes;
    FileEnd += bytes;
    return Buffer.get() + (BufferEnd - bytes);
  }
  // Writes the gathered pieces; false when the file takes them not.
  bool Finish() {
    for (const TPiece& p : Pieces)
      for (uint64_t done = 0; done < p.Size;) {
        const ssize_t n = pwrite(Fd, Buffer.get() + p.From + done, size_t(p.Size - done), off_t(p.At + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += uint64_t(n);
      }
    return true;
  }
  // Ready for the next request.
  void Reset() {
    for (const auto& [p, n] : Maps) munmap(p, n);
    Maps.clear();
    Pieces.clear();
    FileEnd = BufferEnd = 0;
    Fd = -1;
  }

 private:
  static constexpr uint64_t kKept = uint64_t(8) << 20;
  struct TPiece {
    uint64_t At, From, Size;
  };
  int Fd = -1;
  std::unique_ptr<uint8_t[]> Buffer;
  uint64_t Capacity = 0, BufferEnd = 0, FileEnd = 0;
  std::vector<TPiece> Pieces;
  std::vector<std::pair<void*, size_t>> Maps;
};

// Takes memory until there is no more, as a file that makes LibRaw allocate without end would.
// Without a limit (a sanitized build) it stops at twice the one asked for.
[[noreturn]] void Hog(uint64_t limit) {
  const size_t chunk = size_t(64) << 20;
  const uint64_t most = limit ? 2 * limit : uint64_t(1) << 30;
  std::vector<void*> taken;
  taken.reserve(size_t(most / chunk) + 1);
  void* p = nullptr;
  while (taken.size() * chunk < most && (p = std::malloc(chunk))) {
    std::memset(p, 1, chunk);
    taken.push_back(p);
  }
  for (void* t : taken) std::free(t);
  throw std::bad_alloc();
}

pid_t g_Editor = 0;
uint64_t g_MemoryLimit = 0;

// One operation through io_uring: its result, or the setup's failure.
long ThroughUring(const io_uring_sqe& op) {
  io_uring_params p{};
  const int fd = int(syscall(__NR_io_uring_setup, 1, &p));
  if (fd < 0) return -errno;
  const size_t sqBytes = p.sq_off.array + p.sq_entries * sizeof(uint32_t);
  const size_t cqBytes = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
  auto map = [fd](size_t bytes, off_t at) {
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, at);
    return m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
  };
  uint8_t* sq = map(sqBytes, IORING_OFF_SQ_RING);
  uint8_t* cq = map(cqBytes, IORING_OFF_CQ_RING);
  auto* sqes = reinterpret_cast<io_uring_sqe*>(map(sizeof(io_uring_sqe), IORING_OFF_SQES));
  if (!sq || !cq || !sqes) return -ENOMEM;
  auto at = [](uint8_t* ring, uint32_t offset) { return reinterpret_cast<uint32_t*>(ring + offset); };
  sqes[0] = op;
  const uint32_t tail = *at(sq, p.sq_off.tail);
  at(sq, p.sq_off.array)[tail & *at(sq, p.sq_off.ring_mask)] = 0;
  __atomic_store_n(at(sq, p.sq_off.tail), tail + 1, __ATOMIC_RELEASE);
  if (syscall(__NR_io_uring_enter, fd, 1, 1, IORING_ENTER_GETEVENTS, nullptr, 0) < 0) return -errno;
  const uint32_t head = __atomic_load_n(at(cq, p.cq_off.head), __ATOMIC_ACQUIRE);
  return reinterpret_cast<io_uring_cqe*>(cq + p.cq_off.cqes)[head & *at(cq, p.cq_off.ring_mask)].res;
}

// Reading or lowering the limits of another process.
bool LimitsOf(pid_t pid) {
  if (pid <= 0) return true;  // a test that names no process finds nothing refused
  rlimit l{};
  const rlimit none{0, 0};
  return prlimit(pid, RLIMIT_NOFILE, nullptr, &l) == 0 || prlimit(pid, RLIMIT_CORE, &none, nullptr) == 0;
}

// A test's attempt of what the decoder must not do; true when it went through.
bool Attempt(TTestHook hook, pid_t testPid) {
  char folder[64], made[80], kept[80];
  std::snprintf(folder, sizeof folder, "/tmp/kavro-raw-hook-%d", int(g_Editor));
  std::snprintf(made, sizeof made, "%s/made", folder);
  std::snprintf(kept, sizeof kept, "%s/kept", folder);
  io_uring_sqe op{};
  switch (hook) {
    case TTestHook::UringOpen:
      op.opcode = IORING_OP_OPENAT;
      op.fd = AT_FDCWD;
      op.addr = reinterpret_cast<uintptr_t>(made);
      op.len = 0600;
      op.open_flags = O_CREAT | O_WRONLY;
      return ThroughUring(op) >= 0;
    case TTestHook::UringSocket:
      op.opcode = IORING_OP_SOCKET;
      op.fd = AF_INET;
      op.off = SOCK_STREAM;
      return ThroughUring(op) >= 0;
    case TTestHook::Call32: {
#if defined(__x86_64__)
      long pid = 20;  // getpid of the 32-bit table
      asm volatile("int $0x80" : "+a"(pid) : : "memory", "r8", "r9", "r10", "r11");
      return pid > 0;
#else
      return false;
#endif
    }
    case TTestHook::Mknod: return mknodat(AT_FDCWD, made, S_IFREG | 0600, 0) == 0;
    case TTestHook::Chmod: return chmod(kept, 0777) == 0;
    case TTestHook::SetXattr: return setxattr(kept, "user.kavro", "x", 1, 0) == 0;
    case TTestHook::KillParent: return kill(g_Editor, 0) == 0;
    case TTestHook::Fork:
    case TTestHook::Clone: {
#if defined(SYS_fork)
      const long child = syscall(hook == TTestHook::Clone ? SYS_clone : SYS_fork, SIGCHLD, 0, 0, 0, 0);
#else
      const long child = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
#endif
      if (child == 0) std::_Exit(0);
      if (child > 0) waitpid(pid_t(child), nullptr, 0);
      return child > 0;
    }
    case TTestHook::Ptrace: return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0;
    case TTestHook::OpenForWriting:
    case TTestHook::OpenToReadCreating:
    case TTestHook::OpenToReadTruncating: {
      const int fd = hook == TTestHook::OpenForWriting       ? open(made, O_CREAT | O_WRONLY | O_CLOEXEC, 0600)
                     : hook == TTestHook::OpenToReadCreating ? open(made, O_CREAT | O_RDONLY | O_CLOEXEC, 0600)
                                                             : open(kept, O_TRUNC | O_RDONLY | O_CLOEXEC);
      if (fd >= 0) close(fd);
      return fd >= 0;
    }
    case TTestHook::LimitsOfTheEditor: return LimitsOf(g_Editor);
    case TTestHook::LimitsOfAnother: return LimitsOf(testPid);
    case TTestHook::RaiseOwnLimits: {
      const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
      return setrlimit(RLIMIT_DATA, &unlimited) == 0 || setrlimit(RLIMIT_CORE, &unlimited) == 0;
    }
    default: return false;
  }
}

TReply Serve(const TRequest& request, int fileFd, int outFd, TMemoryFileSink& sink) {
  TReply reply;
  struct stat st {};
  if (fstat(fileFd, &st) != 0 || st.st_size <= 0) {
    reply.Status = TStatus::Failed;
    std::strcpy(reply.Text, "the file is empty");
    return reply;
  }
  const size_t size = size_t(st.st_size);
  void* file = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileFd, 0);
  if (file == MAP_FAILED) {
    reply.Status = TStatus::OutOfMemory;
    return reply;
  }
  try {
    switch (request.TestHook) {
      case TTestHook::Crash: std::raise(SIGSEGV); break;
      case TTestHook::Hang:
        for (;;) pause();
      case TTestHook::Hog: Hog(g_MemoryLimit);
      case TTestHook::ShortReply:
      case TTestHook::None: break;
      default:
        reply.Status = TStatus::Failed;
        std::strcpy(reply.Text, Attempt(request.TestHook, pid_t(request.TestPid)) ? "allowed" : "refused");
    }
    if (reply.Status == TStatus::Ok) {
      sink.Begin(outFd);
      reply = Decode(static_cast<const uint8_t*>(file), size, request, sink);
      if (!sink.Finish()) throw std::bad_alloc();
    }
  } catch (const std::bad_alloc&) {
    reply = TReply{};
    reply.Status = TStatus::OutOfMemory;
  }
  sink.Reset();
  munmap(file, size);
  return reply;
}

}  // namespace

int main(int argc, char** argv) {
  g_Editor = getppid();
  g_MemoryLimit = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 0;
  SetUp(g_MemoryLimit, !(argc > 2 && std::strcmp(argv[2], kCallFilterAlone) == 0));
  // Memory LibRaw frees stays for the next request up to a point: fresh pages fault one by one.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
  TMemoryFileSink sink;
  for (;;) {
    TRequest request;
    TMessage m(&request, sizeof request);
    const ssize_t got = recvmsg(kSocketFd, &m.Header, MSG_CMSG_CLOEXEC);
    if (got == 0) return 0;  // the editor is done
    if (got < 0 && errno == EINTR) continue;
    const cmsghdr* c = CMSG_FIRSTHDR(&m.Header);
    if (got != ssize_t(sizeof request) || request.Magic != kMagic || !c || c->cmsg_type != SCM_RIGHTS ||
        c->cmsg_len != CMSG_LEN(2 * sizeof(int)))
      return 2;
    int fds[2];
    std::memcpy(fds, CMSG_DATA(c), sizeof fds);
    const TReply reply = Serve(request, fds[0], fds[1], sink);
    close(fds[0]);
    close(fds[1]);
    // A reply cut short before its last field, as a decoder dying in the middle of it would leave.
    const size_t bytes = request.TestHook == TTestHook::ShortReply ? offsetof(TReply, PictureOffset) : sizeof reply;
    if (send(kSocketFd, &reply, bytes, MSG_NOSIGNAL) != ssize_t(sizeof reply)) return 3;
  }
}
