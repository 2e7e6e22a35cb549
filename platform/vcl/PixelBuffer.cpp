#include "platform/vcl/PixelBuffer.h"

#include <sys/mman.h>

#include <cstdlib>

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

}  // namespace

void* KG_AllocatePixels(size_t bytes) {
  if (kMapped && bytes >= kMappedFrom) {
    // Huge pages: one fault per 2 MB instead of one per 4 KB.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
  }
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void KG_FreePixels(void* block, size_t bytes) noexcept {
  if (!block) return;
  if (kMapped && bytes >= kMappedFrom) munmap(block, bytes);
  else std::free(block);
}
