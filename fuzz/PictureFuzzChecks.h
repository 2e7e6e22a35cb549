#pragma once
// What the picture fuzz targets check of each input, shared with the test that replays their
// seeds. Reading never crashes and gives a picture of the size its parameters state; a picture
// our own reader read, written by our own writer and read again is the same picture.
#include <QtCore/QByteArray>
#include <cstring>

#include "platform/imaging/IECodecs.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/SysUtils.h"

// Fuzzing uses smaller limits so that a huge but valid header costs no time.
inline void KgFuzz_PictureLimits() {
  IE_Limits().MaxSide = 4096;
  IE_Limits().MaxPixels = 4'000'000;
}

// Colours always; alpha where both pictures have a plane (a format may drop an opaque one).
inline bool KgFuzz_SamePicture(const TIEBitmap& a, const TIEBitmap& b, bool alpha) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  const bool both = alpha && a.HasAlphaChannel() && b.HasAlphaChannel();
  for (int32_t y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
    if (both && std::memcmp(a.AlphaLine(y), b.AlphaLine(y), size_t(a.Width())) != 0) return false;
  }
  return true;
}

// Reads Input as Type; when it reads, writes it as Ext and reads that back.
inline bool KgFuzz_OwnReader(const QByteArray& Input, TIOFileType Type, const char* Ext, bool Alpha) {
  const auto* d = reinterpret_cast<const uint8_t*>(Input.constData());
  const size_t n = size_t(Input.size());
  TIEBitmap first;
  TImageEnIO io(&first);
  io.Params.PSD_LoadLayers = Type == ioPSD;
  try {
    io.ParamsFromBuffer(d, n, Type);
    io.LoadFromBuffer(d, n, Type);
  } catch (const EKavroError&) {
    return true;  // a clean refusal
  }
  if (first.Empty() || io.Params.Width != first.Width() || io.Params.Height != first.Height()) return false;
  for (const TIELayer& l : io.Layers)
    if (l.Bitmap.Empty()) return false;
  TImageEnIO out(&first);
  out.Params.BitsPerSample = 8;
  out.Params.SamplesPerPixel = Alpha && first.HasAlphaChannel() ? 4 : 3;
  out.Params.ICO_Sizes = {{first.Width(), first.Height()}};
  if (Type == ioICO && (first.Width() > 256 || first.Height() > 256)) return true;
  QByteArray written;
  TIEBitmap second;
  try {
    written = out.SaveToBuffer(QLatin1String(Ext));
    TImageEnIO(&second).LoadFromBuffer(reinterpret_cast<const uint8_t*>(written.constData()), size_t(written.size()),
                                       IE_FileTypeFromExtension(QLatin1String(Ext)));
  } catch (const EKavroError&) {
    return false;  // what we wrote we must read
  }
  return KgFuzz_SamePicture(first, second, Alpha);
}

inline bool KgFuzz_BmpReader(const QByteArray& Input) { return KgFuzz_OwnReader(Input, ioBMP, "bmp", false); }
inline bool KgFuzz_PcxReader(const QByteArray& Input) { return KgFuzz_OwnReader(Input, ioPCX, "pcx", false); }
inline bool KgFuzz_TgaReader(const QByteArray& Input) { return KgFuzz_OwnReader(Input, ioTGA, "tga", true); }
inline bool KgFuzz_IcoReader(const QByteArray& Input) { return KgFuzz_OwnReader(Input, ioICO, "ico", true); }
inline bool KgFuzz_PnmReader(const QByteArray& Input) { return KgFuzz_OwnReader(Input, ioPXM, "ppm", false); }
inline bool KgFuzz_PsdReader(const QByteArray& Input) { return KgFuzz_OwnReader(Input, ioPSD, "tga", true); }

inline bool KgFuzz_RoadAs(const uint8_t* d, size_t n, TIOFileType type) {
  TIEBitmap pic;
  TImageEnIO io(&pic);
  try {
    io.ParamsFromBuffer(d, n, type);
    const int32_t frames = io.Params.ImageCount;
    io.Params.ImageIndex = frames > 1 ? 1 : 0;
    io.ColorManagement = true;
    io.LoadFromBuffer(d, n, type);
  } catch (const EKavroError&) {
    return true;
  }
  return !pic.Empty() && io.Params.Width == pic.Width() && io.Params.Height == pic.Height();
}

// The whole road for the formats the codec libraries read: the format comes from the bytes, and
// camera raw is tried for TIFF-like and unknown bytes; every frame count is asked and a second
// frame read.
inline bool KgFuzz_PictureRoad(const QByteArray& Input) {
  const auto* d = reinterpret_cast<const uint8_t*>(Input.constData());
  const size_t n = size_t(Input.size());
  const TIOFileType type = IE_FileTypeFromContent(d, n);
  if (type != ioUnknown && !KgFuzz_RoadAs(d, n, type)) return false;
  return (type != ioUnknown && type != ioTIFF) || KgFuzz_RoadAs(d, n, ioRAW);
}

// The metadata road on any bytes: it reads what it can and raises nothing.
inline bool KgFuzz_MetadataRoad(const QByteArray& Input) {
  TIOParams params;
  try {
    IECodec::ReadMetadata(reinterpret_cast<const uint8_t*>(Input.constData()), size_t(Input.size()), params);
  } catch (...) {
    return false;
  }
  return true;
}
