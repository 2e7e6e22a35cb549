/*
 * Decides which picture format a name or a block of bytes stands for, which formats can be
 * written, how save options combine, and how a damaged picture is described to the user. One
 * extension table serves both the lookup by name and the list of readable extensions, so the two
 * always agree. The content test goes from firm signatures to mere header guesses, and the first
 * match wins. Nothing here keeps state between calls.
 */
#include "platform/imaging/IOParams.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <cstring>

namespace {

struct TExtType {
  const char* Ext;
  TIOFileType Type;
};

// Entries stay lower case and without a dot, because the lookup strips the dot and lower-cases the
// name before it compares.
const TExtType kExtensions[] = {
    {"bmp", ioBMP},   {"dib", ioBMP},   {"rle", ioBMP},   {"jpg", ioJPEG},  {"jpeg", ioJPEG}, {"jpe", ioJPEG},
    {"jif", ioJPEG},  {"png", ioPNG},   {"gif", ioGIF},   {"tif", ioTIFF},  {"tiff", ioTIFF}, {"fax", ioTIFF},
    {"g3n", ioTIFF},  {"g3f", ioTIFF},  {"pcx", ioPCX},   {"tga", ioTGA},   {"targa", ioTGA}, {"vda", ioTGA},
    {"icb", ioTGA},   {"vst", ioTGA},   {"pix", ioTGA},   {"ico", ioICO},   {"cur", ioCUR},   {"pxm", ioPXM},
    {"ppm", ioPXM},   {"pgm", ioPXM},   {"pbm", ioPXM},   {"j2k", ioJ2K},   {"j2c", ioJ2K},   {"jpc", ioJ2K},
    {"jp2", ioJP2},   {"psd", ioPSD},   {"pdd", ioPSD},   {"nrw", ioRAW},   {"rwl", ioRAW},   {"ptx", ioRAW},
    {"erf", ioRAW},   {"3fr", ioRAW},   {"mef", ioRAW},   {"mos", ioRAW},   {"kdc", ioRAW},   {"rw2", ioRAW},
    {"raw", ioRAW},   {"nef", ioRAW},   {"crw", ioRAW},   {"cr2", ioRAW},   {"pef", ioRAW},   {"raf", ioRAW},
    {"x3f", ioRAW},   {"mrw", ioRAW},   {"srf", ioRAW},   {"dcr", ioRAW},   {"arw", ioRAW},   {"sr2", ioRAW},
    {"orf", ioRAW},   {"bay", ioRAW},   {"dng", ioRAW},
};

}  // namespace

TIOFileType IE_FileTypeFromExtension(const QString& extensionOrFileName) {
  QString ext = extensionOrFileName;
  // A dot at position 0 does not make a file name: ".jpg" loses its dot on the next line, "a.jpg"
  // is cut to its suffix here, and "jpg" passes as it is. A path without a dot ends up empty and
  // so ioUnknown.
  if (ext.contains(QLatin1Char('/')) || ext.lastIndexOf(QLatin1Char('.')) > 0) ext = QFileInfo(ext).suffix();
  if (ext.startsWith(QLatin1Char('.'))) ext = ext.mid(1);
  ext = ext.toLower();
  for (const TExtType& e : kExtensions)
    if (ext == QLatin1String(e.Ext)) return e.Type;
  return ioUnknown;
}

QStringList IE_ReadableExtensions() {
  QStringList out;
  for (const TExtType& e : kExtensions) out << QLatin1String(e.Ext);
  return out;
}

TIOFileType IE_FileTypeFromContent(const uint8_t* d, size_t n) {
  // The length is passed explicitly because some signatures contain zero bytes; testing it first
  // keeps memcmp inside a short buffer.
  auto starts = [&](const char* sig, size_t len) { return n >= len && std::memcmp(d, sig, len) == 0; };
  if (starts("\xFF\xD8\xFF", 3)) return ioJPEG;
  if (starts("\x89PNG\r\n\x1A\n", 8)) return ioPNG;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ioGIF;
  if (starts("BM", 2) && n >= 26) return ioBMP;
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return ioTIFF;
  if (starts("8BPS", 4)) return ioPSD;
  if (starts("\0\0\0\x0CjP  \r\n\x87\n", 12)) return ioJP2;
  if (starts("\xFF\x4F\xFF\x51", 4)) return ioJ2K;
  // This signature closes the file, so it is found only when the whole file is passed. The 18
  // bytes are 17 characters and the terminating zero.
  if (n >= 44 && std::memcmp(d + n - 18, "TRUEVISION-XFILE.", 18) == 0) return ioTGA;
  if ((starts("\0\0\1\0", 4) || starts("\0\0\2\0", 4)) && n >= 22) {
    // The directory must hold icons and point at its first image inside the file.
    const uint32_t count = uint32_t(d[4] | d[5] << 8);
    // The top byte is widened before its shift, since shifting it by 24 as an int could reach the
    // sign bit.
    const uint32_t offset = uint32_t(d[18] | d[19] << 8 | d[20] << 16) | uint32_t(d[21]) << 24;
    // One icon needs a directory of 6 + 16 = 22 bytes, so its image may start at 22 at the
    // earliest. Bytes that fail go on to the weaker tests below.
    if (count > 0 && d[9] == 0 && offset >= 6 + 16 * count && offset < n) return d[2] == 1 ? ioICO : ioCUR;
  }
  if (n >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6' && (d[2] == ' ' || d[2] == '\n' || d[2] == '\r' || d[2] == '\t'))
    return ioPXM;
  if (n >= 128 && d[0] == 0x0A && d[1] <= 5 && d[2] <= 1 && (d[3] == 1 || d[3] == 2 || d[3] == 4 || d[3] == 8))
    return ioPCX;
  // Old TGA files have no signature: a plausible header is all there is.
  if (n >= 18 && d[1] <= 1) {
    const uint8_t type = d[2], depth = d[16];
    const bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool depthOk = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    const bool sizeOk = (d[12] | d[13]) && (d[14] | d[15]);
    // Types 1 and 9 both give 1 under the mask and need a colour map (d[1] == 1); 2, 3, 10 and 11
    // give 2 or 3 and must have none.
    if (typeOk && depthOk && sizeOk && ((type & 7) == 1) == (d[1] == 1)) return ioTGA;
  }
  return ioUnknown;
}

// Keep this list in step with the switch in TImageEnIO::SavePieces, which has a writer for exactly
// these types.
bool IE_CanWrite(TIOFileType type) {
  switch (type) {
    case ioBMP:
    case ioJPEG:
    case ioPNG:
    case ioGIF:
    case ioTIFF:
    case ioPCX:
    case ioTGA:
    case ioICO:
    case ioPXM:
    case ioJ2K:
    case ioJP2: return true;
    default: return false;
  }
}

namespace {

// Each field of R still equal to Defaults' takes Picture's.
template <class... F>
void MergeFields(TIOSaveParams& R, const TIOSaveParams& Picture, const TIOSaveParams& Defaults,
                 F TIOSaveParams::*... Field) {
  ((R.*Field == Defaults.*Field ? void(R.*Field = Picture.*Field) : void()), ...);
}

}  // namespace

TIOSaveParams TIOSaveParams::MergedWith(const TIOSaveParams& Picture, const TIOSaveParams& Defaults) const {
  TIOSaveParams r = *this;
  using P = TIOSaveParams;
  // With a default JPEG_Quality of 80, a value of 80 here yields to the picture's 95, while 60
  // stays. A value deliberately set to the default cannot be told from an untouched one. A field
  // added to TIOSaveParams must be listed here, or it is never merged.
  MergeFields(r, Picture, Defaults, &P::DpiX, &P::DpiY, &P::BMP_Compression, &P::PCX_Compression, &P::JPEG_Quality,
              &P::JPEG_DCTMethod, &P::JPEG_Smooth, &P::JPEG_ColorSpace, &P::JPEG_OptimalHuffman, &P::JPEG_Progressive,
              &P::GIF_Interlaced, &P::GIF_FlagTranspColor, &P::GIF_TranspColor, &P::GIF_Background, &P::GIF_Dither,
              &P::TIFF_Compression, &P::TIFF_PhotometInterpret, &P::PNG_Interlaced, &P::PNG_Filter, &P::PNG_Compression,
              &P::PNG_TranspFlag, &P::PNG_TranspColor, &P::PNG_Background, &P::TGA_Compressed, &P::TGA_Author,
              &P::TGA_Description, &P::J2000_Rate, &P::J2000_ColorSpace, &P::EXIF_XPTitle, &P::EXIF_XPAuthor,
              &P::EXIF_XPComment);
  return r;
}

QString IE_DamagedRowsText(const TIOParams& params) {
  // RowsRead must already be settled: the -1 that Decode uses while reading would count as missing
  // rows.
  const bool allRows = params.RowsRead >= params.Height;
  if (allRows && !params.RowsIncomplete) return QString();
  const QString name =
      params.FileName.isEmpty() ? QStringLiteral("(memory)") : QDir::toNativeSeparators(params.FileName);
  // Every row has some of its picture: no count of rows would tell what is missing.
  if (allRows) return QStringLiteral("\"%1\" is damaged: only part of it could be read").arg(name);
  return QStringLiteral("\"%1\" is damaged: only the %2 %3 rows could be read")
      .arg(name, params.RowsReadFromBottom ? QStringLiteral("bottom") : QStringLiteral("top"))
      .arg(params.RowsRead);
}
