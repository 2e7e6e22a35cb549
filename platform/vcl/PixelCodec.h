#pragma once
// Packed pixel values of every bitmap format: the one place that knows how a pixel is stored.
// Raw values: indexes for 1/4/8 bits, the 16-bit word for 15/16 bits, B | G << 8 | R << 16 (| A << 24).
#include <cstdint>

#include "platform/vcl/Bitmap.h"

namespace KGPix {

inline int32_t BitsPerPixel(TPixelFormat f) {
  switch (f) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;  // pf32bit, and pfDevice as a 32-bit display surface
  }
}

inline bool IsIndexed(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf8bit; }

// The bits a raw value of the format uses (for raster operations such as NOT).
inline uint32_t RawMask(TPixelFormat f) {
  switch (f) {
    case pf1bit: return 0x1;
    case pf4bit: return 0xF;
    case pf8bit: return 0xFF;
    case pf15bit: return 0x7FFF;
    case pf16bit: return 0xFFFF;
    case pf24bit: return 0xFFFFFF;
    default: return 0xFFFFFFFF;
  }
}

inline uint32_t GetRaw(const TBitmap& b, int32_t x, int32_t y) {
  const uint8_t* row = b.ScanLine(y);
  switch (b.PixelFormat()) {
    case pf1bit: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case pf4bit: return (x & 1) ? (row[x >> 1] & 0xF) : (row[x >> 1] >> 4);
    case pf8bit: return row[x];
    case pf15bit:
    case pf16bit: return uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
    case pf24bit: return uint32_t(row[3 * x]) | (uint32_t(row[3 * x + 1]) << 8) | (uint32_t(row[3 * x + 2]) << 16);
    default: {
      const uint8_t* p = row + 4 * x;
      return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
  }
}

inline void SetRaw(TBitmap& b, int32_t x, int32_t y, uint32_t v) {
  uint8_t* row = b.ScanLine(y);
  switch (b.PixelFormat()) {
    case pf1bit: {
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = (v & 1) ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
      break;
    }
    case pf4bit:
      row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | (v & 0xF)) : uint8_t((row[x >> 1] & 0x0F) | ((v & 0xF) << 4));
      break;
    case pf8bit: row[x] = uint8_t(v); break;
    case pf15bit:
    case pf16bit:
      row[2 * x] = uint8_t(v);
      row[2 * x + 1] = uint8_t(v >> 8);
      break;
    case pf24bit:
      row[3 * x] = uint8_t(v);
      row[3 * x + 1] = uint8_t(v >> 8);
      row[3 * x + 2] = uint8_t(v >> 16);
      break;
    default: {
      uint8_t* p = row + 4 * x;
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v >> 16);
      p[3] = uint8_t(v >> 24);
    }
  }
}

inline uint8_t Expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
inline uint8_t Expand6(uint32_t v) { return uint8_t((v << 2) | (v >> 4)); }

// The colour a raw value shows.
inline TColor DecodeRaw(const TBitmap& b, uint32_t raw) {
  switch (b.PixelFormat()) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
      const auto& pal = b.Palette();
      if (raw >= pal.size()) return clBlack;
      return RGB(pal[raw].peRed, pal[raw].peGreen, pal[raw].peBlue);
    }
    case pf15bit: return RGB(Expand5((raw >> 10) & 31), Expand5((raw >> 5) & 31), Expand5(raw & 31));
    case pf16bit: return RGB(Expand5((raw >> 11) & 31), Expand6((raw >> 5) & 63), Expand5(raw & 31));
    default: return RGB(uint8_t(raw >> 16), uint8_t(raw >> 8), uint8_t(raw));
  }
}

// The raw value that shows a colour (the fourth byte of 32-bit pixels 0, as the platform wrote it).
inline uint32_t Encode(const TBitmap& b, TColor c) {
  const uint32_t r = GetRValue(c), g = GetGValue(c), bl = GetBValue(c);
  switch (b.PixelFormat()) {
    case pf1bit:
    case pf4bit:
    case pf8bit: return b.NearestIndex(c);
    case pf15bit: return ((r >> 3) << 10) | ((g >> 3) << 5) | (bl >> 3);
    case pf16bit: return ((r >> 3) << 11) | ((g >> 2) << 5) | (bl >> 3);
    default: return bl | (g << 8) | (r << 16);
  }
}

}  // namespace KGPix
