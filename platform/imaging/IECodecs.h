#pragma once
// The readers and writers behind the imaging IO object, one pair per format, all over bytes in
// memory. Readers raise EInvalidGraphic with a short reason; the IO object adds the file name.
// No codec library header is included here.
#include <QtCore/QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/IOParams.h"
#include "platform/vcl/SysUtils.h"

namespace IECodec {

// True for bytes that look like a camera's raw file: one of the raw signatures, or a TIFF whose
// first directory names the camera maker or a DNG version. Plain TIFFs and anything else are not.
bool LooksLikeCameraRaw(const uint8_t* data, size_t size);

[[noreturn]] inline void Fail(const QString& why) { throw EInvalidGraphic(why); }
[[noreturn]] inline void Truncated() { Fail(QStringLiteral("the file is truncated or damaged")); }

// Refuses a header that claims far more pixels than the file could hold: FewestBytes is the least
// any file of that picture needs at the format's best compression; a file of less than a quarter
// of that is no cut picture worth opening, and its buffer is never made. A picture beyond the
// limits is left to IE_CheckSize, whose words say so.
inline void CheckHeldBy(int64_t width, int64_t height, uint64_t fewestBytes, size_t size) {
  const TIELimits& l = IE_Limits();
  if (width > l.MaxSide || height > l.MaxSide || width * height > l.MaxPixels) return;
  if (uint64_t(size) < fewestBytes / 4)
    Fail(QStringLiteral("its header claims %1 x %2 pixels, far more than the file holds").arg(width).arg(height));
}

// Bounds-checked little- and big-endian reads over a byte span.
class TByteReader {
 public:
  TByteReader(const uint8_t* data, size_t size) : P(data), N(size) {}
  size_t Size() const { return N; }
  size_t Pos() const { return At; }
  size_t Left() const { return N - At; }
  const uint8_t* Data() const { return P; }
  const uint8_t* Here() const { return P + At; }
  void Seek(size_t pos) { if (pos > N) Truncated(); At = pos; }
  void Skip(size_t n) { if (n > Left()) Truncated(); At += n; }
  bool Has(size_t n) const { return n <= Left(); }
  const uint8_t* Take(size_t n) { if (n > Left()) Truncated(); const uint8_t* p = P + At; At += n; return p; }
  uint8_t U8() { return *Take(1); }
  uint16_t U16LE() { const uint8_t* p = Take(2); return uint16_t(p[0] | (p[1] << 8)); }
  uint32_t U32LE() { const uint8_t* p = Take(4); return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
  uint16_t U16BE() { const uint8_t* p = Take(2); return uint16_t((p[0] << 8) | p[1]); }
  uint32_t U32BE() { const uint8_t* p = Take(4); return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]); }
  uint64_t U64BE() { const uint64_t hi = U32BE(); return (hi << 32) | U32BE(); }

 private:
  const uint8_t* P;
  size_t N;
  size_t At = 0;
};

// Room bytes of fresh memory from Start on, on whole 2 MB pages asked to be huge: faulting a
// fresh buffer in 4 KB at a time costs more than filling it, on virtual machines above all. Start
// is under 2 MB and the bytes before it are never touched; erasing them from the front only moves
// the array's start. Below 4 MB it is an ordinary buffer from its start.
struct THugePageBytes {
  QByteArray Bytes;
  qsizetype Start = 0;
};
THugePageBytes HugePageBytes(qsizetype room);

// Length bytes of Bytes from From: a piece of a file written in several.
struct TBytePiece {
  QByteArray Bytes;
  qsizetype From = 0;
  qsizetype Length = 0;
};

// The pieces as one file; a single piece that is a whole buffer is not copied.
inline QByteArray JoinPieces(std::vector<TBytePiece>&& pieces) {
  if (pieces.size() == 1 && pieces[0].From == 0 && pieces[0].Length == pieces[0].Bytes.size())
    return std::move(pieces[0].Bytes);
  qsizetype total = 0;
  for (const TBytePiece& p : pieces) total += p.Length;
  QByteArray out;
  out.reserve(total);
  for (TBytePiece& p : pieces) {
    out.append(p.Bytes.constData() + p.From, p.Length);
    p.Bytes = QByteArray();
  }
  return out;
}

// Little-endian appends for writers.
inline void Put8(QByteArray& b, uint32_t v) { b.append(char(v & 0xFF)); }
inline void Put16LE(QByteArray& b, uint32_t v) { Put8(b, v); Put8(b, v >> 8); }
inline void Put32LE(QByteArray& b, uint32_t v) { Put16LE(b, v); Put16LE(b, v >> 16); }

// Pixels prepared for a writer from the picture and the parameters' bits per sample and samples
// per pixel: Kind tells which of the arrays is filled (one byte per pixel for indexes and grey).
struct TWritePixels {
  enum TKind { Indexed, Grey, RGB, RGBA } Kind = RGB;
  int32_t Bits = 8;                 // bits per index for Indexed (1 to 8)
  std::vector<TColor> Palette;      // Indexed
  std::vector<uint8_t> Values;      // Indexed and Grey: width x height
};
// Bits per pixel the parameters ask for: 1 to 8 (one sample), 24, or 32 (alpha when the picture
// has it or AlphaMode is on).
int32_t RequestedBits(const TIOParams& params);
// Reduces to a palette of 2^Bits colours (black and white for 1 bit), Floyd-Steinberg when Dither.
void PrepareIndexed(const TIEBitmap& picture, int32_t bits, bool dither, TWritePixels& out);
void PrepareGrey(const TIEBitmap& picture, TWritePixels& out);
// Black and white by a luminance threshold, as fax and monochrome formats expect.
void PrepareThreshold(const TIEBitmap& picture, TWritePixels& out);
inline uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) { return uint8_t((r * 77u + g * 150u + b * 29u + 128u) >> 8); }

// Fills a picture from indexes and a palette (indexes beyond the palette show black).
void IndexesToRow(const uint8_t* idx, int32_t w, const std::vector<TColor>& pal, uint8_t* bgr);

// Readers. Unless ParamsOnly, Picture receives the pixels of Params.ImageIndex.
void ReadBMP(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly);
// A BMP file as the platform bitmap holds it (a 32-bit picture's fourth byte is its transparency),
// a file cut short completed with the rows it holds, as ReadBMP reads it. Params as ReadBMP fills
// them; a null Bitmap reads only those. True when the header gives the pixels an alpha mask.
bool ReadBMPBitmap(const uint8_t* data, size_t size, TBitmap* bitmap, TIOParams& params);
void ReadJPEG(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly);
void ReadPNG(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly);
void ReadGIF(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly);
void ReadTIFF(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly);
void ReadFax(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly, bool fine);
void ReadPCX(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly);
void ReadTGA(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly);
void ReadICO(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly);
void ReadPNM(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly);
void ReadJ2K(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly);
void ReadRAW(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly);
// Layers: when given, every pixel layer is read into it (bottom first) with position, name,
// opacity and visibility; Picture still gets the merged picture.
void ReadPSD(const uint8_t* data, size_t size, TIEBitmap& picture, TIOParams& params, bool paramsOnly,
             std::vector<TIELayer>* layers = nullptr);

// Writers: the whole file's bytes.
QByteArray WriteBMP(const TIEBitmap& picture, TIOParams& params);
QByteArray WriteJPEG(const TIEBitmap& picture, TIOParams& params);
// The same file in pieces, written one after another: a large picture is coded in bands, whose
// buffers are not copied once more into one.
std::vector<TBytePiece> WriteJPEGPieces(const TIEBitmap& picture, TIOParams& params);
QByteArray WritePNG(const TIEBitmap& picture, TIOParams& params);
QByteArray WriteGIF(const TIEBitmap& picture, TIOParams& params);
// A GIF of given indexes and palette; the transparent index is the palette entry nearest to the
// parameters' transparent colour.
QByteArray WriteGIFIndexed(int32_t width, int32_t height, const std::vector<TColor>& palette,
                           const std::vector<uint8_t>& indexes, TIOParams& params);
QByteArray WriteTIFF(const TIEBitmap& picture, TIOParams& params);
QByteArray WritePCX(const TIEBitmap& picture, TIOParams& params);
QByteArray WriteTGA(const TIEBitmap& picture, TIOParams& params);
QByteArray WriteICO(const TIEBitmap& picture, TIOParams& params);
QByteArray WritePNM(const TIEBitmap& picture, TIOParams& params, char kind);  // 'b', 'g' or 'p'
QByteArray WriteJ2K(const TIEBitmap& picture, TIOParams& params, bool jp2);

// Metadata through exiv2: fills the EXIF and IPTC parameters from a whole file in memory (nothing
// when it holds none); quietly ignores damaged metadata.
void ReadMetadata(const uint8_t* data, size_t size, TIOParams& params);
// EXIF parameters from a bare EXIF block (TIFF structure).
void ReadExifBlock(const QByteArray& block, TIOParams& params);
// One integer tag of a bare EXIF block by its exiv2 key ("Exif.Photo.MeteringMode"); Fallback
// when the block or the tag is missing or damaged.
int32_t ExifInteger(const QByteArray& block, const char* key, int32_t fallback);
// The EXIF block with the parameters' fields and thumbnail put back; empty without EXIF data.
QByteArray BuildExifBlock(const TIOParams& params);
// Writes the EXIF (and, for JPEG, IPTC) parameters into a whole JPEG or TIFF file in memory.
QByteArray InjectMetadata(const QByteArray& file, const TIOParams& params, bool exif, bool iptc);

// IPTC records from a block of Photoshop image resources (JPEG APP13, PSD).
void ReadIptcFromPhotoshop(const uint8_t* data, size_t size, TIOParams& params);

// Colour management: converts the picture from the embedded profile to sRGB; false (picture
// untouched) when the profile cannot be used.
bool ApplyICCProfile(TIEBitmap& picture, const QByteArray& profile);

}  // namespace IECodec
