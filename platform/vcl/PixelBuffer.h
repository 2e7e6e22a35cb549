#pragma once
// The storage of large pixel buffers. Big blocks are mapped on their own and asked for huge
// pages: touching a fresh 72 MB picture 4 KB page by page costs more than decoding it, on virtual
// machines above all. Small blocks and sanitizer builds use the ordinary heap.
#include <cstddef>
#include <new>
#include <vector>

void* KG_AllocatePixels(size_t bytes);
void KG_FreePixels(void* block, size_t bytes) noexcept;

template <class T>
struct TPixelAllocator {
  using value_type = T;
  TPixelAllocator() = default;
  template <class U>
  TPixelAllocator(const TPixelAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(KG_AllocatePixels(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { KG_FreePixels(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TPixelAllocator<U>&) const noexcept { return true; }
};

using TPixelBuffer = std::vector<uint8_t, TPixelAllocator<uint8_t>>;
