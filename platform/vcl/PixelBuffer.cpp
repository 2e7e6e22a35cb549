#include "platform/vcl/PixelBuffer.h"

#include "platform/vcl/MemoryRoom.h"
#include "platform/vcl/RowBands.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapped = false;  // keep the sanitizer's guard zones around every block
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapped = false;
#else
constexpr bool kMapped = true;
#endif
#else
constexpr bool kMapped = true;
#endif

constexpr size_t kMappedFrom = size_t(4) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

// A few freed picture blocks are kept for the next picture: an operation that makes a new picture
// of the size it frees, a second open of a like picture, or an undo snapshot then write warm
// memory instead of faulting in pages the kernel must clear first. Bounded to three blocks and
// 384 MB (three 32-bit pictures of 32 megapixels), the oldest given back first.
constexpr size_t kPoolBlocks = 3;
constexpr size_t kPoolBytes = size_t(384) << 20;

struct TFreeBlock {
  void* At;
  size_t Length;
};

struct TPool {
  std::mutex Lock;
  std::vector<TFreeBlock> Blocks;
  size_t Bytes = 0;
};

TPool& Pool() {
  static TPool* pool = new TPool;  // never destroyed: blocks may be freed during exit
  return *pool;
}

size_t MappedLength(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// The smallest kept block of this length or up to twice it (the rest given back), or null.
void* TakeKept(size_t length) {
  TPool& pool = Pool();
  TFreeBlock b{nullptr, 0};
  {
    const std::lock_guard<std::mutex> hold(pool.Lock);
    size_t best = pool.Blocks.size();
    for (size_t i = 0; i < pool.Blocks.size(); ++i) {
      const size_t l = pool.Blocks[i].Length;
      if (l >= length && l <= 2 * length && (best == pool.Blocks.size() || l < pool.Blocks[best].Length)) best = i;
    }
    if (best == pool.Blocks.size()) return nullptr;
    b = pool.Blocks[best];
    pool.Blocks.erase(pool.Blocks.begin() + std::ptrdiff_t(best));
    pool.Bytes -= b.Length;
  }
  if (b.Length > length) munmap(static_cast<char*>(b.At) + length, b.Length - length);
  return b.At;
}

// Keeps a freed block, giving back the oldest ones beyond the bounds.
void Keep(void* block, size_t length) {
  std::vector<TFreeBlock> release;
  release.reserve(kPoolBlocks + 1);
  {
    TPool& pool = Pool();
    const std::lock_guard<std::mutex> hold(pool.Lock);
    if (length > kPoolBytes) {
      release.push_back({block, length});
    } else {
      pool.Blocks.push_back({block, length});
      pool.Bytes += length;
      while (pool.Blocks.size() > kPoolBlocks || pool.Bytes > kPoolBytes) {
        release.push_back(pool.Blocks.front());
        pool.Bytes -= pool.Blocks.front().Length;
        pool.Blocks.erase(pool.Blocks.begin());
      }
    }
  }
  for (const TFreeBlock& b : release) munmap(b.At, b.Length);
}

// Gives every kept block back; the bytes given.
size_t ReleaseKept() {
  std::vector<TFreeBlock> release;
  size_t bytes = 0;
  {
    TPool& pool = Pool();
    const std::lock_guard<std::mutex> hold(pool.Lock);
    release.swap(pool.Blocks);
    bytes = std::exchange(pool.Bytes, 0);
  }
  for (const TFreeBlock& b : release) munmap(b.At, b.Length);
  return bytes;
}

size_t KeptBytes() {
  TPool& pool = Pool();
  const std::lock_guard<std::mutex> hold(pool.Lock);
  return pool.Bytes;
}

// From this size on a block is weighed against the free memory: the kernel would end the program
// when it is touched without room for it.
constexpr size_t kWeighedFrom = size_t(64) << 20;

void RequireRoom(size_t bytes) {
  if (bytes < kWeighedFrom) return;
  const size_t kept = KeptBytes();
  try {
    Memory_Require(int64_t(bytes));
  } catch (const EPictureTooLarge&) {
    // The kept blocks count as free: given back, and weighed once more.
    Memory_Require(int64_t(bytes), int64_t(kept));
    ReleaseKept();
  }
}

void* Allocate(size_t bytes, bool zeroed) {
  if (kMapped && bytes >= kMappedFrom) {
    const size_t length = MappedLength(bytes);
    if (void* kept = TakeKept(length)) {
      if (zeroed) std::memset(kept, 0, bytes);
      return kept;
    }
    RequireRoom(length);
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    KG_AdviseHugePages(p, length);
    return p;
  }
  RequireRoom(bytes);
  void* p = zeroed ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

thread_local bool WrittenInFull = false;

}  // namespace

size_t KG_ReleaseKeptPixels() { return ReleaseKept(); }

void KG_RequirePixelRoom(size_t Bytes) { RequireRoom(Bytes); }

// Huge pages: one fault per 2 MB instead of one per 4 KB.
void KG_AdviseHugePages(void* At, size_t Bytes) {
  const uintptr_t from = (reinterpret_cast<uintptr_t>(At) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(At) + Bytes) & ~(kHugePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void* KG_AllocatePixels(size_t bytes) { return Allocate(bytes, !WrittenInFull); }

void* KG_AllocateScratchPixels(size_t bytes) { return Allocate(bytes, false); }

void KG_FreePixels(void* block, size_t bytes) noexcept {
  if (!block) return;
  if (kMapped && bytes >= kMappedFrom) {
    try {
      Keep(block, MappedLength(bytes));
    } catch (...) {
      munmap(block, MappedLength(bytes));
    }
  } else {
    std::free(block);
  }
}

TPixelsWrittenInFull::TPixelsWrittenInFull() : Outer(!WrittenInFull) { WrittenInFull = true; }

TPixelsWrittenInFull::~TPixelsWrittenInFull() {
  if (Outer) WrittenInFull = false;
}

// Kept here beside the blocks it takes: the row-band runner's source is also built into the
// imaging engine, which has no block store.
TbeScratchBuffer::TbeScratchBuffer(size_t bytes)
    : Bytes(static_cast<uint8_t*>(KG_AllocateScratchPixels(bytes))), Length(bytes) {}

TbeScratchBuffer::~TbeScratchBuffer() { KG_FreePixels(Bytes, Length); }
