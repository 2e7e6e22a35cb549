#pragma once
// Small pictures for the tests of picture reading and writing: a flat 24-bit picture, and files
// written in code (a multi-page TIFF, a layered PSD).
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <cstdint>
#include <cstring>
#include <vector>

#include <tiffio.h>

#include "platform/imaging/IEBitmap.h"
#include "platform/vcl/Types.h"

// A 24-bit picture of one colour.
inline TIEBitmap Flat(int w, int h, TColor c) {
  TIEBitmap p;
  p.Allocate(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* s = p.ScanLine(y) + 3 * x;
      s[0] = GetBValue(c);
      s[1] = GetGValue(c);
      s[2] = GetRValue(c);
    }
  return p;
}

// Pages of different sizes and greys.
inline void WriteMultiPageTiff(const QString& name, int pages) {
  TIFF* tif = TIFFOpen(name.toLocal8Bit().constData(), "w");
  if (!tif) return;
  for (int p = 0; p < pages; ++p) {
    const uint32_t w = 8 + uint32_t(p), h = 4;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<uint8_t> row(w, uint8_t(50 * p));
    for (uint32_t y = 0; y < h; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// A minimal PSD: RGB, 8 bits, two raw layers and the merged picture.
inline QByteArray MakePsd() {
  QByteArray b;
  auto u8 = [&](uint32_t v) { b.append(char(v)); };
  auto u16 = [&](uint32_t v) { u8(v >> 8); u8(v); };
  auto u32 = [&](uint32_t v) { u16(v >> 16); u16(v); };
  b.append("8BPS");
  u16(1);
  b.append(6, '\0');
  u16(3);
  u32(4);  // height
  u32(6);  // width
  u16(8);
  u16(3);
  u32(0);  // colour mode data
  u32(0);  // resources
  QByteArray layers;
  {
    QByteArray r, pixels;
    auto l8 = [&](QByteArray& a, uint32_t v) { a.append(char(v)); };
    auto l16 = [&](QByteArray& a, uint32_t v) { l8(a, v >> 8); l8(a, v); };
    auto l32 = [&](QByteArray& a, uint32_t v) { l16(a, v >> 16); l16(a, v); };
    l16(r, 2);
    const struct {
      int Top, Left, H, W;
      uint8_t Value, Opacity;
      bool Hidden;
      const char* Name;
    } ls[2] = {{0, 0, 4, 6, 10, 255, false, "Background"}, {1, 2, 2, 3, 200, 128, true, "Top"}};
    for (const auto& l : ls) {
      l32(r, uint32_t(l.Top));
      l32(r, uint32_t(l.Left));
      l32(r, uint32_t(l.Top + l.H));
      l32(r, uint32_t(l.Left + l.W));
      l16(r, 4);
      const int ids[4] = {-1, 0, 1, 2};
      for (int id : ids) {
        l16(r, uint32_t(uint16_t(id)));
        l32(r, uint32_t(2 + l.W * l.H));
      }
      r.append("8BIMnorm");
      l8(r, l.Opacity);
      l8(r, 0);
      l8(r, l.Hidden ? 2 : 0);
      l8(r, 0);
      const int nameLen = int(strlen(l.Name));
      const int padded = (nameLen + 1 + 3) / 4 * 4;
      l32(r, uint32_t(4 + 4 + padded));
      l32(r, 0);
      l32(r, 0);
      l8(r, uint32_t(nameLen));
      r.append(l.Name);
      r.append(padded - nameLen - 1, '\0');
      for (int id : ids) {
        l16(pixels, 0);
        pixels.append(l.W * l.H, char(id < 0 ? 255 : l.Value + id));
      }
    }
    layers = r + pixels;
    if (layers.size() & 1) layers.append('\0');
  }
  u32(uint32_t(layers.size() + 8));
  u32(uint32_t(layers.size()));
  b.append(layers);
  u32(0);  // global mask
  u16(0);  // merged picture, raw
  for (int c = 0; c < 3; ++c) b.append(24, char(60 + c));
  return b;
}

// MakePsd() written to Name; false when it cannot be.
inline bool WritePsd(const QString& Name) {
  QFile f(Name);
  return f.open(QIODevice::WriteOnly) && f.write(MakePsd()) > 0;
}
