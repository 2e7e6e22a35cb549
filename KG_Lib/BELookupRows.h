#pragma once
// Passing the bytes of a pixel row through one lookup table per channel: the shared kernel of
// every table application. Results are the same as the plain per-byte loop; large areas go
// through tables of byte pairs, which halve the lookups, or, where the processor has them, 64-byte
// table steps.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "KG_Lib/BEToneTable.h"
#include "platform/vcl/ByteTables.h"

class Tbitmapeditor;
struct TbeOpFrame;

class TbeLookupRows {
 public:
  // Tables for channels 0..Channels-1 of pixels of BytesPerPixel bytes; bytes beyond the channels
  // (the fourth byte of 32-bit pixels) keep their value. PixelsPerCall is a hint of the work to
  // come: only a large area pays for the pair tables.
  TbeLookupRows(const TbeToneTable* const* tables, int bytesPerPixel, int channels, int64_t pixelsPerCall);
  ~TbeLookupRows();
  TbeLookupRows(const TbeLookupRows&) = delete;
  TbeLookupRows& operator=(const TbeLookupRows&) = delete;

  // Count pixels starting at Row.
  void Apply(uint8_t* row, int32_t count) const;

 private:
  int Bpp;
  TbeToneTable PerByte[4];              // per byte of a pixel; identity beyond the channels
  std::unique_ptr<uint16_t[]> Pairs;    // the distinct pair tables, 65536 entries each
  const uint16_t* PairTable[4] = {};    // by the pixel byte a pair starts at
  TByteTables Wide;                     // the 64-byte steps, where taken
  bool UseWide = false;
};

// The row loop of an editor operation with every processed channel through its own table
// (channels beyond 3 use the third table's slot: pass four pointers).
void BE_LookupFrame(Tbitmapeditor& editor, const TbeOpFrame& frame, const TbeToneTable* const* tables, bool guarded);
