#pragma once
// The PNG reader's two roads on the same file: picture data from the fuzzer, compressed and framed
// into a sound file (the CRCs right), so the fuzzer reaches the rows instead of the checksums. The
// one-pass road must end as libpng's row reader does: the same pixels, or a failure on both.
#include <zlib.h>

#include <QtCore/QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/imaging/IECodecs.h"
#include "platform/imaging/PngInflate.h"

namespace KgFuzzPng {

inline void PutChunk(std::vector<uint8_t>& file, const char* type, const uint8_t* body, size_t n) {
  for (int s = 24; s >= 0; s -= 8) file.push_back(uint8_t(n >> s));
  const size_t from = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), body, body + n);
  const uint32_t crc = uint32_t(crc32(0, file.data() + from, uInt(file.size() - from)));
  for (int s = 24; s >= 0; s -= 8) file.push_back(uint8_t(crc >> s));
}

struct TRead {
  bool Failed = false;
  TIEBitmap Picture;
};

inline TRead Read(const std::vector<uint8_t>& file, bool onePass) {
  TRead r;
  TIOParams params;
  try {
    IECodec::ReadPNG(file.data(), file.size(), r.Picture, params, false, onePass);
  } catch (const EKavroError&) {
    r.Failed = true;
  }
  return r;
}

}  // namespace KgFuzzPng

// Input: width, height, flags (bit 0 alpha, bit 1 rows padded to the header's size, bits 4-7 the
// compression level), IDAT chunk size, bytes cut from the stream's end (bit 7 on), then the rows.
inline bool KgFuzz_PngRows(const QByteArray& Input) {
  using namespace KgFuzzPng;
  if (Input.size() < 5) return true;
  const auto* d = reinterpret_cast<const uint8_t*>(Input.constData());
  const uint32_t w = 1 + d[0] % 40, h = 1 + d[1] % 16;
  const bool alpha = d[2] & 1;
  const size_t chunk = 1 + size_t(d[3]);
  std::vector<uint8_t> rows(d + 5, d + Input.size());
  if (d[2] & 2) rows.resize(size_t(h) * (size_t(w) * (alpha ? 4 : 3) + 1), 0);
  std::vector<uint8_t> z(compressBound(uLong(rows.size())) + 1);
  uLongf zn = z.size();
  if (compress2(z.data(), &zn, rows.data(), uLong(rows.size()), (d[2] >> 4) % 10) != Z_OK) return true;
  z.resize(zn);
  if (d[4] & 0x80) z.resize(z.size() - std::min(z.size(), size_t(d[4] & 0x7F)));

  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const uint8_t ihdr[13] = {0, 0, 0, uint8_t(w), 0, 0, 0, uint8_t(h), 8, uint8_t(alpha ? 6 : 2), 0, 0, 0};
  PutChunk(file, "IHDR", ihdr, sizeof ihdr);
  for (size_t at = 0; at < z.size(); at += chunk) PutChunk(file, "IDAT", z.data() + at, std::min(chunk, z.size() - at));
  PutChunk(file, "IEND", nullptr, 0);

  const TRead reference = Read(file, false), ours = Read(file, true);
  if (reference.Failed || ours.Failed) return reference.Failed == ours.Failed;
  if (ours.Picture.Width() != reference.Picture.Width() || ours.Picture.Height() != reference.Picture.Height() ||
      ours.Picture.HasAlphaChannel() != reference.Picture.HasAlphaChannel())
    return false;
  for (int32_t y = 0; y < reference.Picture.Height(); ++y) {
    if (std::memcmp(ours.Picture.ScanLine(y), reference.Picture.ScanLine(y), size_t(w) * 3) != 0) return false;
    if (reference.Picture.HasAlphaChannel() &&
        std::memcmp(ours.Picture.AlphaLine(y), reference.Picture.AlphaLine(y), w) != 0)
      return false;
  }
  return true;
}
