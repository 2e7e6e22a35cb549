/*
 * Loads pictures from files or memory into the attached view or bitmap, and encodes the attached
 * picture for saving. A load settles the type from extension and content, then Decode runs the
 * matching reader and hands its pixels to one target. A save picks its source and encoder in
 * SavePieces, and SaveToFile writes the resulting pieces out. Params is shared by both directions:
 * what a load finds there serves as the options of a later save. Format faults in loading are
 * rethrown with the picture's name in the text.
 */
#include "platform/imaging/ImageEnIO.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cstring>
#include <iterator>

#include "platform/imaging/IECodecs.h"
#include "platform/imaging/ImageEnView.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/MemoryRoom.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

namespace {

// A file is read whole into one buffer, on huge pages when it is large.
QByteArray ReadLargeFile(QFile& f) {
  const qint64 size = f.size();
  // Sequential devices have no dependable size, and files closer than 4 MiB to the INT32_MAX
  // limit, or beyond it, are left to Qt as well.
  if (f.isSequential() || size > qint64(INT32_MAX) - (qint64(4) << 20)) return f.readAll();
  IECodec::THugePageBytes data = IECodec::HugePageBytes(qsizetype(size));
  char* const bytes = data.Bytes.data() + data.Start;
  qint64 got = 0;
  while (got < size) {
    // A read may deliver less than was asked, so it is repeated until the size is reached. An
    // error only ends the loop; ReadWholeFile finds it through f.error().
    const qint64 n = f.read(bytes + got, size - got);
    if (n <= 0) break;
    got += n;
  }
  // If the file shrank meanwhile, the unread tail must go, or it would pass for file data. The
  // tail is cut before the leading Start bytes because the new length is still counted from the
  // front of the buffer.
  data.Bytes.truncate(data.Start + qsizetype(got));
  data.Bytes.remove(0, data.Start);
  // A file that grew since its size was taken is read to its end, as readAll would.
  if (got == size && !f.atEnd()) data.Bytes += f.readAll();
  // A member of a local is not moved implicitly on return; without the move the array would be
  // copied as a shared object rather than handed over.
  return std::move(data.Bytes);
}

QByteArray ReadWholeFile(const QString& fileName) {
  QFile f(fileName);
  QString why;
  if (!OpenRegularFileToRead(f, &why))
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(fileName), why));
  QByteArray data = ReadLargeFile(f);
  // A read that fails halfway has returned shortened data by now; this test keeps it from being
  // decoded as a truncated picture.
  if (f.error() != QFileDevice::NoError)
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(fileName), f.errorString()));
  return data;
}

QString Described(const QString& name) { return name.isEmpty() ? QStringLiteral("(memory)") : QDir::toNativeSeparators(name); }

QString FormatName(TIOFileType type) {
  // Indexed by TIOFileType, so the names must follow the order of that enum; a value outside the
  // table reads as "picture".
  static const char* const kNames[] = {"picture", "BMP", "JPEG", "PNG",       "GIF",       "TIFF", "PCX", "TGA",
                                       "ICO",     "CUR", "PNM",  "JPEG 2000", "JPEG 2000", "RAW",  "PSD"};
  return QLatin1String(type >= 0 && size_t(type) < std::size(kNames) ? kNames[type] : "picture");
}

// What a reader's fault means to the user, with the file's name: a library's own words and a
// short read say that the file is damaged.
QString CannotOpenText(const QString& name, TIOFileType type, QString why) {
  static const char* const kLibraries[][2] = {{"PNG error: ", "PNG"},
                                              {"JPEG error: ", "JPEG"},
                                              {"TIFF error: ", "TIFF"},
                                              {"JPEG 2000 error: ", "JPEG 2000"},
                                              {"GIF error: ", "GIF"}};
  // "PNG error: bad CRC" becomes "the file is damaged (PNG: bad CRC)". The new text starts with
  // none of the prefixes tested here or below, so it is rewritten once at most. Other messages
  // pass unchanged.
  for (const auto& [prefix, format] : kLibraries)
    if (why.startsWith(QLatin1String(prefix)))
      why =
          QStringLiteral("the file is damaged (%1: %2)").arg(QLatin1String(format), why.mid(int(std::strlen(prefix))));
  if (why.startsWith(QLatin1String("its header claims ")))
    why = QStringLiteral("the file is damaged (%1: %2)").arg(FormatName(type), why);
  if (why == QLatin1String("the file is truncated or damaged"))
    why = QStringLiteral("the file is damaged (%1: truncated)").arg(FormatName(type));
  return QStringLiteral("\"%1\" cannot be opened: %2").arg(Described(name), why);
}

// Raw camera files are TIFF-like: their own extension decides, not the TIFF signature.
bool ContentOverrides(TIOFileType byExt, TIOFileType byContent) {
  if (byContent == ioUnknown || byContent == byExt) return false;
  if (byExt == ioRAW) return false;
  // Icons and cursors go to the same reader, so the extension may keep its say.
  if ((byExt == ioICO && byContent == ioCUR) || (byExt == ioCUR && byContent == ioICO)) return false;
  if ((byExt == ioJ2K && byContent == ioJP2) || (byExt == ioJP2 && byContent == ioJ2K)) return true;
  // A TGA guess from a header alone is too weak to overrule an extension.
  return byContent != ioTGA || byExt == ioUnknown;
}

}  // namespace

// Expects the final type; it does not look at the content again. The reader fills a copy of
// Params, so a fault it throws leaves Params, Layers and the target as they were.
void TImageEnIO::Decode(const uint8_t* data, size_t size, TIOFileType type, bool paramsOnly, const QString& name) {
  using namespace IECodec;
  // The caller's requests, such as ImageIndex, RequestedWidth or PSD_LoadLayers, reach the reader
  // through this copy, so they must be set before the load.
  TIOParams p = Params;
  // What a file says replaces what an earlier file said.
  p.EXIF_HasEXIFData = false;
  p.EXIF_Block.clear();
  p.EXIF_Bitmap.Clear();
  p.IPTC_Info.clear();
  p.JPEG_MarkerList.clear();
  p.InputICCProfile.clear();
  p.OutputICCProfile.clear();
  p.ImageCount = 1;
  p.FileName = name;
  p.FileType = type;
  // -1 means that no shortfall was reported; it turns into the full height once the final picture
  // is known.
  p.RowsRead = -1;
  p.RowsReadFromBottom = false;
  p.RowsIncomplete = false;
  TIEBitmap picture;
  std::vector<TIELayer> layers;
  const bool wantLayers = type == ioPSD && p.PSD_LoadLayers && !paramsOnly;
  try {
    switch (type) {
      case ioBMP: ReadBMP(data, size, picture, p, paramsOnly); break;
      case ioJPEG: ReadJPEG(data, size, picture, p, paramsOnly); break;
      case ioPNG: ReadPNG(data, size, picture, p, paramsOnly); break;
      case ioGIF: ReadGIF(data, size, picture, p, paramsOnly); break;
      case ioTIFF: {
        // The extension table files these three under ioTIFF, so only the name leads to the fax
        // reader. Data passed without a name goes to ReadTIFF.
        const QString ext = QFileInfo(name).suffix().toLower();
        if (ext == QLatin1String("fax") || ext == QLatin1String("g3n") || ext == QLatin1String("g3f"))
          ReadFax(data, size, picture, p, paramsOnly, ext == QLatin1String("g3f"));
        else
          ReadTIFF(data, size, picture, p, paramsOnly);
        break;
      }
      case ioPCX: ReadPCX(data, size, picture, p, paramsOnly); break;
      case ioTGA: ReadTGA(data, size, picture, p, paramsOnly); break;
      case ioICO:
      case ioCUR: ReadICO(data, size, picture, p, paramsOnly); break;
      case ioPXM: ReadPNM(data, size, picture, p, paramsOnly); break;
      case ioJ2K:
      case ioJP2: ReadJ2K(data, size, picture, p, paramsOnly); break;
      case ioRAW: ReadRAW(data, size, picture, p, paramsOnly); break;
      case ioPSD: ReadPSD(data, size, picture, p, paramsOnly, wantLayers ? &layers : nullptr); break;
      default: Fail(QStringLiteral("this picture format is not supported"));
    }
    if (!paramsOnly && picture.Empty()) Fail(QStringLiteral("the picture has no pixels"));
  } catch (const EInvalidGraphic& e) {
    // The types are caught one by one so that a caller can still tell a picture that is too large
    // from a bad one. Running out of resources is reported as EInvalidGraphic.
    throw EInvalidGraphic(CannotOpenText(name, type, e.Message));
  } catch (const EPictureTooLarge& e) {
    throw EPictureTooLarge(CannotOpenText(name, type, e.Message));
  } catch (const EOutOfResources& e) {
    throw EInvalidGraphic(CannotOpenText(name, type, e.Message));
  }
  if (paramsOnly) {
    // No rows were asked for, so the count is set to the full height rather than left looking like
    // a shortfall. Layers and the target are not touched.
    p.RowsRead = p.Height;
    Params = std::move(p);
    return;
  }
  // The embedded EXIF thumbnail stands in for the picture when asked.
  if (type == ioJPEG && p.JPEG_GetExifThumbnail && !p.EXIF_Bitmap.Empty()) {
    // Copied, not moved, because the thumbnail also stays in the parameters that go to Params.
    picture = p.EXIF_Bitmap;
    // The counts described the main picture; the thumbnail replacing it counts as whole.
    p.RowsRead = -1;
    p.RowsIncomplete = false;
  }
  if (ColorManagement && !p.InputICCProfile.isEmpty() && IECodec::ApplyICCProfile(picture, p.InputICCProfile)) {
    // The layers are converted too, since a view receives them instead of the picture.
    for (TIELayer& l : layers) IECodec::ApplyICCProfile(l.Bitmap, p.InputICCProfile);
    p.OutputICCProfile.clear();  // the pixels are sRGB now
  }
  // The size follows the final pixels, which may be those of the thumbnail rather than of the main
  // picture.
  p.Width = picture.Width();
  p.Height = picture.Height();
  // Readers say so only when the data ended early.
  if (p.RowsRead < 0 || p.RowsRead > p.Height) p.RowsRead = p.Height;
  Params = std::move(p);
  Layers = std::move(layers);
  // Only the first target present gets the picture: the view, then IEBitmap, then Bitmap. Without
  // a view, any layers stay in Layers for the caller.
  if (View) {
    if (Layers.empty()) {
      View->SetPicture(picture);
    } else {
      View->Layers = std::move(Layers);
      // A moved-from vector has no guaranteed content, so it is emptied explicitly.
      Layers.clear();
      View->update();
    }
  } else if (IEBitmap) {
    *IEBitmap = std::move(picture);
  } else if (Bitmap) {
    picture.MoveToBitmap(*Bitmap, Background);
  }
}

// The type is a hint: a PNG passed as ioJPEG is still read as PNG, while ioUnknown leaves the
// choice to the content alone.
void TImageEnIO::LoadFromBuffer(const uint8_t* data, size_t size, TIOFileType type, const QString& name) {
  const TIOFileType byContent = IE_FileTypeFromContent(data, size);
  if (type == ioUnknown) type = byContent;
  else if (ContentOverrides(type, byContent)) type = byContent;
  Decode(data, size, type, false, name);
}

void TImageEnIO::LoadFromFile(const QString& fileName) { LoadFromFileBytes(ReadWholeFile(fileName), fileName); }

QByteArray TImageEnIO::ReadFile(const QString& fileName) { return ReadWholeFile(fileName); }

// Serves callers that already hold the bytes, for instance from ReadFile. The name is used for its
// extension and in messages; the disk is not read again.
void TImageEnIO::LoadFromFileBytes(const QByteArray& data, const QString& fileName) {
  LoadFromBuffer(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()),
                 IE_FileTypeFromExtension(fileName), fileName);
}

void TImageEnIO::ParamsFromFileBytes(const QByteArray& data, const QString& fileName) {
  ParamsFromBuffer(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()),
                   IE_FileTypeFromExtension(fileName), fileName);
}

// Content comes first here, even a header-only TGA guess that LoadFromFile would rank below a
// known extension. A .nef file with a TIFF signature still becomes ioRAW through its extension.
void TImageEnIO::LoadFromFileAuto(const QString& fileName) {
  const QByteArray data = ReadWholeFile(fileName);
  const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
  TIOFileType type = IE_FileTypeFromContent(d, size_t(data.size()));
  // Camera files have no signature of their own: the extension names them.
  if (type == ioUnknown || (type == ioTIFF && IE_FileTypeFromExtension(fileName) == ioRAW))
    type = IE_FileTypeFromExtension(fileName);
  Decode(d, size_t(data.size()), type, false, fileName);
}

// Settles the type as LoadFromBuffer does, so both choose the same reader for the same input.
void TImageEnIO::ParamsFromBuffer(const uint8_t* data, size_t size, TIOFileType type, const QString& name) {
  const TIOFileType byContent = IE_FileTypeFromContent(data, size);
  if (type == ioUnknown || ContentOverrides(type, byContent)) type = byContent;
  Decode(data, size, type, true, name);
}

void TImageEnIO::ParamsFromFile(const QString& fileName) { ParamsFromFileBytes(ReadWholeFile(fileName), fileName); }

// Faults come out without a file name; SaveToFile is the one that adds it.
QByteArray TImageEnIO::SaveToBuffer(const QString& extensionOrFileName) {
  return IECodec::JoinPieces(SavePieces(extensionOrFileName));
}

std::vector<IECodec::TBytePiece> TImageEnIO::SavePieces(const QString& extensionOrFileName) {
  using namespace IECodec;
  const auto whole = [](QByteArray bytes) {
    std::vector<TBytePiece> pieces;
    // Taken before the move, after which the array's size can no longer be relied on.
    const qsizetype size = bytes.size();
    pieces.push_back({std::move(bytes), 0, size});
    return pieces;
  };
  const TIOFileType type = IE_FileTypeFromExtension(extensionOrFileName);
  TIEBitmap own;
  // The order differs from loading: IEBitmap comes before the view's first layer, and Bitmap is
  // last.
  const TIEBitmap* picture = IEBitmap;
  if (!picture && View && !View->Layers.empty()) picture = &View->Layers[0].Bitmap;
  if (!picture) {
    // A 24-bit bitmap is read where it is; other formats are converted first.
    if (Bitmap && Bitmap->PixelFormat() == pf24bit) own = TIEBitmap::Borrowing(*Bitmap);
    else if (Bitmap) own.Assign(*Bitmap);
    picture = &own;
  }
  // This also catches the case of no source at all, where the local picture was never filled.
  if (picture->Empty()) Fail(QStringLiteral("the picture is empty"));
  QString ext = extensionOrFileName.contains(QLatin1Char('.')) ? QFileInfo(extensionOrFileName).suffix() : extensionOrFileName;
  ext = ext.toLower();
  // A reference, unlike the copy in Decode: the new size stays in Params even when the writer
  // fails.
  TIOParams& p = Params;
  p.Width = picture->Width();
  p.Height = picture->Height();
  switch (type) {
    case ioBMP: return whole(WriteBMP(*picture, p));
    case ioJPEG: return WriteJPEGPieces(*picture, p);
    case ioPNG: return whole(WritePNG(*picture, p));
    case ioGIF: return whole(WriteGIF(*picture, p));
    case ioTIFF: return whole(WriteTIFF(*picture, p));
    case ioPCX: return whole(WritePCX(*picture, p));
    case ioTGA: return whole(WriteTGA(*picture, p));
    case ioICO: return whole(WriteICO(*picture, p));
    case ioPXM:
      // The three kinds share one type, so the extension picks the letter: "pbm" gives b, "pgm"
      // gives g, and "ppm" or "pxm" gives p.
      return whole(WritePNM(*picture, p, ext == QLatin1String("pbm") ? 'b' : ext == QLatin1String("pgm") ? 'g' : 'p'));
    case ioJ2K: return whole(WriteJ2K(*picture, p, false));
    case ioJP2: return whole(WriteJ2K(*picture, p, true));
    default: Fail(QStringLiteral("this picture format cannot be written"));
  }
}

void TImageEnIO::SaveToFile(const QString& fileName) {
  std::vector<IECodec::TBytePiece> pieces;
  try {
    // Encoding finishes before the file is written, so a picture that cannot be encoded leaves an
    // existing file alone.
    pieces = SavePieces(fileName);
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(QStringLiteral("Cannot write picture \"%1\": %2").arg(Described(fileName), e.Message));
  }
  // The total must equal what the lambda below writes, since it is passed on before any piece is.
  // The pieces are written one after another, without joining them into a second large buffer.
  int64_t size = 0;
  for (const auto& piece : pieces) size += piece.Length;
  QString error;
  const auto write = [&](TStream& s) {
    for (const auto& piece : pieces) s.WriteBuffer(piece.Bytes.constData() + piece.From, piece.Length);
  };
  if (!WriteFileAtomicBy(fileName, size, write, &error, FileFault_SaveText)) throw EFCreateError(error);
  // Reached only after a successful write, so a failed save keeps the old name and type.
  Params.FileName = fileName;
  Params.FileType = IE_FileTypeFromExtension(fileName);
}

// Puts metadata from Params into an existing JPEG or TIFF file, chosen by extension alone; other
// types return silently.
void TImageEnIO::InjectMetadata(const QString& fileName, bool exif, bool iptc) {
  const TIOFileType type = IE_FileTypeFromExtension(fileName);
  if (type != ioJPEG && type != ioTIFF) return;
  // TIFF takes only the EXIF part, so asking for IPTC alone returns before the file is read.
  if (type == ioTIFF) iptc = false;
  if (!exif && !iptc) return;
  // The file is held whole in memory because the result is written back under the same name.
  const QByteArray file = ReadWholeFile(fileName);
  QByteArray out;
  try {
    out = IECodec::InjectMetadata(file, Params, exif, iptc);
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(QStringLiteral("Cannot write picture \"%1\": %2").arg(Described(fileName), e.Message));
  }
  QString error;
  if (!WriteFileAtomic(fileName, out.constData(), out.size(), &error)) throw EFCreateError(error);
}
