#pragma once
// The results of a colour-to-colour effect remembered by colour, for one band of rows: a photo meets
// the same colour again and again, and a look-up is far cheaper than the effect.
#include <cstdint>
#include <vector>

class TColourMemo {
 public:
  // Room for a colour a pixel, up to 2^18 colours: a photo meets a colour again rows later.
  explicit TColourMemo(int64_t pixels) {
    while (Bits < 18 && (int64_t(1) << Bits) < pixels) ++Bits;
    Slots.assign(size_t(1) << Bits, Unused);
  }

  // Body(p) for the pixel p (B, G, R first), or the result it gave last time for this colour.
  template <class Body>
  void Apply(uint8_t* p, Body&& body) {
    const uint32_t key = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    const uint32_t slot = (key * 2654435761u) >> (32 - Bits);
    // A colour and its result side by side: a look-up touches one place.
    const uint64_t kept = Slots[slot];
    if (uint32_t(kept >> 32) == key) {
      p[0] = uint8_t(kept);
      p[1] = uint8_t(kept >> 8);
      p[2] = uint8_t(kept >> 16);
      return;
    }
    body(p);
    Slots[slot] = uint64_t(key) << 32 | (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
  }

 private:
  // No colour's key: keys have 24 bits.
  static constexpr uint64_t Unused = ~uint64_t(0);
  int32_t Bits = 8;
  std::vector<uint64_t> Slots;
};
