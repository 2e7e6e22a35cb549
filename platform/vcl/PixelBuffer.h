#pragma once
// The storage of large pixel buffers. Big blocks are mapped on their own and asked for huge
// pages: touching a fresh 72 MB picture 4 KB page by page costs more than decoding it, on virtual
// machines above all; a few freed ones are kept for reuse. Small blocks and sanitizer builds use
// the ordinary heap. Every block of KG_AllocatePixels comes zeroed, so a buffer sized once
// (resize on an empty one) is not written a second time; growing a buffer that was shrunk would
// leave old bytes, and the bitmap never does that.
#include <cstddef>
#include <new>
#include <utility>
#include <cstdint>
#include <vector>

void* KG_AllocatePixels(size_t bytes);
// A block that may hold old bytes, for work buffers written in full before they are read.
void* KG_AllocateScratchPixels(size_t bytes);
// Frees a block of either kind; Bytes is the size it was asked for with.
void KG_FreePixels(void* block, size_t bytes) noexcept;

// While one lives, pixel buffers allocated on this thread may hold old bytes, as scratch blocks
// do: only for a buffer the code then writes in full, every byte, before anything reads it.
class TPixelsWrittenInFull {
 public:
  TPixelsWrittenInFull();
  ~TPixelsWrittenInFull();
  TPixelsWrittenInFull(const TPixelsWrittenInFull&) = delete;
  TPixelsWrittenInFull& operator=(const TPixelsWrittenInFull&) = delete;

 private:
  bool Outer;
};

template <class T>
struct TPixelAllocator {
  using value_type = T;
  TPixelAllocator() = default;
  template <class U>
  TPixelAllocator(const TPixelAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(KG_AllocatePixels(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { KG_FreePixels(p, n * sizeof(T)); }
  // Value-initialising a fresh block would only write the zeros it already holds.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const TPixelAllocator<U>&) const noexcept { return true; }
};

using TPixelBuffer = std::vector<uint8_t, TPixelAllocator<uint8_t>>;
