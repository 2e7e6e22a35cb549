#pragma once
// A small uncompressed Bayer DNG written through libtiff, as a camera would write it, for the
// tests of camera raw reading; optionally with an uncompressed 8-bit RGB preview in the first IFD
// and the raw picture in its sub-IFD, the layout of DNG converters.
#include <QtCore/QString>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <tiffio.h>

// The preview's pixel at (x, y): R, G, B.
inline void TestDngPreviewPixel(uint32_t x, uint32_t y, uint8_t rgb[3]) {
  rgb[0] = uint8_t(x * 7);
  rgb[1] = uint8_t(y * 9);
  rgb[2] = uint8_t(200 - x - y);
}

namespace TestDngDetail {

inline void CameraTags(TIFF* tif, const char* model) {
  TIFFSetField(tif, TIFFTAG_MAKE, "Kavro");
  TIFFSetField(tif, TIFFTAG_MODEL, model);
  const uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Kavro Test Camera");
  const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  const float neutral[3] = {1, 1, 1};
  TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
}

inline void RawImage(TIFF* tif, uint32_t w, uint32_t h) {
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
  const uint16_t dim[2] = {2, 2};
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, dim);
  const uint8_t pattern[4] = {0, 1, 1, 2};  // RGGB
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
  std::vector<uint16_t> row(w);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) row[x] = uint16_t((x * 1000 + y * 300) % 60000 + 2000);
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
}

}  // namespace TestDngDetail

inline bool WriteTestDng(const QString& name, uint32_t w = 64, uint32_t h = 48, const char* model = "Test Camera") {
  TIFF* tif = TIFFOpen(name.toLocal8Bit().constData(), "w");
  if (!tif) return false;
  TestDngDetail::CameraTags(tif, model);
  TestDngDetail::RawImage(tif, w, h);
  TIFFWriteDirectory(tif);
  TIFFClose(tif);
  return true;
}

// The preview (pw x ph, pixels of TestDngPreviewPixel) first, the raw picture in its sub-IFD.
// A layered preview holds a plane per colour and claims compression 0, as some writers do; raw
// readers take such a strip for colour layers.
inline bool WriteTestDngWithRgbPreview(const QString& name, uint32_t pw = 32, uint32_t ph = 24, bool layered = false) {
  TIFF* tif = TIFFOpen(name.toLocal8Bit().constData(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, pw);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, ph);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, ph);
  TestDngDetail::CameraTags(tif, "Test Camera");
  toff_t sub[1] = {0};
  TIFFSetField(tif, TIFFTAG_SUBIFD, 1, sub);
  // The strip's bytes, written a row's length at a time.
  std::vector<uint8_t> strip(size_t(pw) * ph * 3);
  for (uint32_t y = 0; y < ph; ++y)
    for (uint32_t x = 0; x < pw; ++x) {
      uint8_t rgb[3];
      TestDngPreviewPixel(x, y, rgb);
      for (size_t c = 0; c < 3; ++c)
        strip[layered ? c * pw * ph + size_t(y) * pw + x : (size_t(y) * pw + x) * 3 + c] = rgb[c];
    }
  for (uint32_t y = 0; y < ph; ++y) TIFFWriteScanline(tif, &strip[size_t(y) * pw * 3], y, 0);
  TIFFWriteDirectory(tif);
  TestDngDetail::RawImage(tif, 64, 48);
  TIFFWriteDirectory(tif);
  TIFFClose(tif);
  if (!layered) return true;
  // libtiff writes no compression 0: the first IFD's entry is set by hand (little-endian file).
  FILE* f = std::fopen(name.toLocal8Bit().constData(), "r+b");
  if (!f) return false;
  std::vector<uint8_t> bytes(1 << 16);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  auto u16 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
  const size_t ifd = u16(4) | size_t(u16(6)) << 16;
  bool done = false;
  for (uint32_t i = 0; ifd + 2 + 12 * (i + 1) <= bytes.size() && i < u16(ifd); ++i) {
    const size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) != TIFFTAG_COMPRESSION) continue;
    const uint8_t zero[2] = {0, 0};
    done = std::fseek(f, long(entry + 8), SEEK_SET) == 0 && std::fwrite(zero, 1, 2, f) == 2;
  }
  return std::fclose(f) == 0 && done;
}
