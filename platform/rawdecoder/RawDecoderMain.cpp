// The camera-raw decoder process: serves the editor's requests on its socket (descriptor 3) one
// after the other until the editor closes it. It needs no display, no network, no other program
// and no file of its own: it is kept from them where that costs nothing, and it never dumps core.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/rawdecoder/RawDecode.h"

namespace {

using namespace RawDecoder;

#ifndef KG_SANITIZED
// Calls that no decoding needs fail with EPERM: new sockets (the network), running programs,
// tracing others, and opening files for writing. Everything else, reading included, goes on.
// A sanitized decoder goes without it: the sanitizers' runtime traces the threads and runs the
// symbolizer.
void DenyWhatDecodingNeedsNot() {
#if defined(__x86_64__)
  constexpr uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t arch = AUDIT_ARCH_AARCH64;
#else
  return;
#endif
  const long denied[] = {
    SYS_socket,
    SYS_socketpair,
    SYS_connect,
    SYS_bind,
    SYS_listen,
    SYS_accept,
    SYS_accept4,
    SYS_execve,
    SYS_execveat,
    SYS_ptrace,
    SYS_process_vm_writev,
    SYS_unlinkat,
    SYS_renameat,
    SYS_renameat2,
    SYS_mkdirat,
    SYS_linkat,
    SYS_symlinkat,
    SYS_truncate,
#if defined(__x86_64__)
    SYS_fork,
    SYS_vfork,
    SYS_unlink,
    SYS_rename,
    SYS_mkdir,
    SYS_link,
    SYS_symlink,
    SYS_creat,
#endif
  };
  const uint32_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
  std::vector<sock_filter> f;
  auto add = [&](sock_filter s) { f.push_back(s); };
  add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0));
  add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (const long nr : denied) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(nr), 0, 1));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
  }
  // openat2 hides its flags behind a pointer: callers fall back to openat, whose flags are seen.
  add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1));
  add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
  auto flagsAt = [&](long nr, int arg) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(nr), 0, 4));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(offsetof(seccomp_data, args) + 8 * arg)));  // low half
    add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, writing, 0, 1));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  };
  flagsAt(SYS_openat, 2);
#if defined(__x86_64__)
  flagsAt(SYS_open, 1);
#endif
  add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog);
}
#endif

void SetUp() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // Only the socket is kept: whatever else the editor had open is none of the decoder's business.
  syscall(SYS_close_range, kSocketFd + 1, ~0U, 0);
  if (chdir("/") != 0) std::_Exit(1);
#ifndef KG_SANITIZED
  DenyWhatDecodingNeedsNot();
#endif
}

// The data this request may hold.
void LimitMemory(uint64_t bytes) {
#ifndef KG_SANITIZED
  rlimit l{};
  getrlimit(RLIMIT_DATA, &l);
  l.rlim_cur = bytes ? std::min<rlim_t>(rlim_t(bytes), l.rlim_max) : l.rlim_max;
  setrlimit(RLIMIT_DATA, &l);
#else
  (void)bytes;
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
  LimitMemory(request.MemoryLimit);
  try {
    switch (request.TestHook) {
      case TTestHook::Crash: std::raise(SIGSEGV); break;
      case TTestHook::Hang:
        for (;;) pause();
      case TTestHook::Hog: Hog(request.MemoryLimit);
      case TTestHook::None: break;
    }
    sink.Begin(outFd);
    reply = Decode(static_cast<const uint8_t*>(file), size, request, sink);
    if (!sink.Finish()) throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
    reply = TReply{};
    reply.Status = TStatus::OutOfMemory;
  }
  sink.Reset();
  LimitMemory(0);
  munmap(file, size);
  return reply;
}

}  // namespace

int main() {
  SetUp();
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
    if (send(kSocketFd, &reply, sizeof reply, MSG_NOSIGNAL) != ssize_t(sizeof reply)) return 3;
  }
}
