/*
 * Loads pictures into 24-bit or 32-bit bitmaps, saves them by file extension, asks for frame
 * ranges and raw options, and grabs the screen. The format is chosen from the file name, mostly
 * through IsFormat, while the pixels come from bytes read once and shared by probe and decoder.
 * Pictures with four samples a pixel take their own road, where they are blended onto a grey
 * ground or kept with their transparency; the rest go through TImageEnIO. The main loaders build a
 * local bitmap and swap it in at the end, so a failed load leaves the caller's picture as it was.
 */
#include "document/ImageIO.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <cmath>
#include <cstring>

#include "KG_Lib/jvIcon.h"
#include "base/FileFormats.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "document/EditorQueries.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Targa.h"
#include "kg_version.h"
#include "platform/imaging/GIFImage.h"
#include "platform/imaging/IECodecs.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/ImageEnView.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/IniFile.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/DesktopPortal.h"

#include "platform/vcl/MemoryRoom.h"

// Passed as the EXIF software text when ImgIO_SaveThroughIO adds metadata.
const QString SoftwareText = QStringLiteral("Kavro Glimmerpane v. " KG_VERSION " ");

namespace {

// Only the part after the last dot counts, with the dot put back and its case kept: "a.b.PNG"
// gives ".PNG". A name without a suffix gives an empty text.
QString ExtOf(const QString& FileName) {
  const QString suffix = QFileInfo(FileName).suffix();
  return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

bool IsFormat(const QString& FileName, TFileFormat Id) { return FileFormats_IsExtensionOf(ExtOf(FileName), Id); }

// The parameters of a file without its pixels; false when it cannot be read.
bool ReadParams(const QString& FileName, TImageEnIO& IO) {
  // Only EKavroError counts as unreadable; other exceptions go on to the caller.
  try {
    IO.ParamsFromFile(FileName);
    return true;
  } catch (const EKavroError&) {
    return false;
  }
}

// The same from the file's bytes already read.
bool ReadParams(const QByteArray& Data, const QString& FileName, TImageEnIO& IO) {
  try {
    IO.ParamsFromFileBytes(Data, FileName);
    return true;
  } catch (const EKavroError&) {
    return false;
  }
}

// The picture and what its project makes beside it (composition, view, working file) are weighed
// against the free memory before anything is decoded: the kernel ends a program that runs out
// half-way. Camera raw files are left to their own reader, whose header read is no quick one.
void RequireRoomToOpen(const QByteArray& Data, const QString& FileName) {
  if (FileFormats_IsExtensionOf(ExtOf(FileName), TFileFormat::CameraRaw)) return;
  TImageEnIO probe;
  // An unreadable header is no reason to refuse here: the real read that follows reports it with
  // its own message.
  if (!ReadParams(Data, FileName, probe) || probe.Params.Width <= 0 || probe.Params.Height <= 0) return;
  // Bytes of a 24-bit bitmap, whose rows are padded to a multiple of four: a width of 5 needs 15
  // bytes and takes (15 + 3) & ~3 = 16. The 64-bit arithmetic keeps large pictures from
  // overflowing.
  const int64_t bytes = ((int64_t(probe.Params.Width) * 3 + 3) & ~int64_t(3)) * probe.Params.Height;
  try {
    // Four such bitmaps are asked for: a picture of 1000 x 1000 has 3,000,000 bytes, so 12,000,000
    // must be free.
    Memory_Require(4 * bytes);
  } catch (const EPictureTooLarge& e) {
    // Thrown again only to put the file name in front of the memory message.
    throw EPictureTooLarge(
        QStringLiteral("\"%1\" cannot be opened: %2").arg(QDir::toNativeSeparators(FileName), e.Message));
  }
}

[[noreturn]] void EmptyPicture(const QString& FileName) {
  throw EInvalidGraphic(QStringLiteral("Cannot read picture \"%1\": the picture is empty").arg(QDir::toNativeSeparators(FileName)));
}

void Flatten(TBitmap& Bitmap) {
  // The blend needs an opaque 24-bit ground of the same size. One level serves red, green and
  // blue, so the ground is a neutral grey. Afterwards Bitmap is itself 24-bit and its transparency
  // is gone.
  TBitmap flat(Bitmap.Width(), Bitmap.Height(), pf24bit);
  flat.Canvas().Brush.Color = RGB(FlattenBackgroundLevel, FlattenBackgroundLevel, FlattenBackgroundLevel);
  flat.Canvas().FillRect(Rect(0, 0, flat.Width(), flat.Height()));
  // The fourth byte taken as transparency: the layer look, mode Normal, no layer transparency.
  ImgProc_BlendOnto24(flat, Bitmap, TInclusiveRect::FromSize(flat.Width(), flat.Height()), true, 0, 0, 0, 0);
  Bitmap.Swap(flat);
}

// Reads through a new IO object with the pack's colour management on for the read only.
void ReadColourManaged(TImageEnIO& IO, const QByteArray& Data, const QString& FileName) {
  // The switch is put back on both roads, so IO does not stay colour managed for a later use, even
  // when the read throws.
  IO.ColorManagement = true;
  try {
    IO.LoadFromFileBytes(Data, FileName);
  } catch (...) {
    IO.ColorManagement = false;
    throw;
  }
  IO.ColorManagement = false;
}

}  // namespace

// ---- Frames and raw options ----

void ImgIO_FrameRangeCheck(double& First, double Second) {
  // Only First moves: 7 and 3 become 3 and 3, while 2 and 5 stay.
  if (First > Second) First = Second;
}

bool ImgIO_QueryFrameRange(int32_t FrameCount, const QString& Title, int32_t& From, int32_t& To, int32_t& Count,
                           int32_t& Step) {
  // Frames are counted from 0, so 12 frames give limits of 0 to 11, and the query proposes the
  // whole range.
  auto record = [&](const QString& prompt, double value) {
    TInputQueryOptions o;
    o.MinValue = 0;
    o.MaxValue = FrameCount - 1;
    o.Increment = 1;
    o.Value = value;
    o.Prompt = prompt;
    return o;
  };
  TInputQueryOptions first = record(QStringLiteral("From"), 0);
  first.Caption = Title;
  TInputQueryOptions second = record(QStringLiteral("To"), FrameCount - 1);
  TInputQueryOptions third = record(QStringLiteral("Step"), 10);
  // On a cancel none of the four results has been written yet.
  if (!G_EditorQueries.ThreeValues(first, second, third)) return false;
  // The query window runs no check of its own: the range check is applied to its answer, so
  // From never lies beyond To.
  double from = std::nearbyint(first.Value);
  ImgIO_FrameRangeCheck(from, std::nearbyint(second.Value));
  From = int32_t(from);
  To = int32_t(std::nearbyint(second.Value));
  Step = int32_t(std::nearbyint(third.Value));
  Count = FrameCount;
  return true;
}

TPictureFile ImgIO_ReadPictureFile(const QString& FileName) { return {FileName, TImageEnIO::ReadFile(FileName)}; }

void ImgIO_AskFrameRange(const QString& FileName, int32_t& From, int32_t& To, int32_t& Count, int32_t& Step) {
  // The file is read only for the two formats that can hold several frames. For others the second
  // overload returns before it looks at the data, so empty bytes are enough.
  const bool frames = IsFormat(FileName, TFileFormat::Gif) || IsFormat(FileName, TFileFormat::Tiff);
  ImgIO_AskFrameRange(frames ? ImgIO_ReadPictureFile(FileName) : TPictureFile{FileName, {}}, From, To, Count, Step);
}

void ImgIO_AskFrameRange(const TPictureFile& File, int32_t& From, int32_t& To, int32_t& Count, int32_t& Step) {
  const QString& FileName = File.Name;
  // These defaults stand whenever nothing is asked or the user cancels: one frame, number 0. Step
  // has no default here and keeps the caller's value, so it must be initialised before the call.
  From = 0;
  To = 0;
  Count = 1;
  // The query answers into copies, which are taken over only after a confirmation.
  int32_t f = From, t = To, c = Count, s = Step;
  if (IsFormat(FileName, TFileFormat::Gif) || IsFormat(FileName, TFileFormat::Tiff)) {
    TImageEnIO io;
    if (!ReadParams(File.Data, FileName, io) || io.Params.ImageCount <= 1) return;
    const QString title =
        IsFormat(FileName, TFileFormat::Gif) ? QStringLiteral("Animated Gif") : QStringLiteral("MultiPage Tiff");
    if (!ImgIO_QueryFrameRange(io.Params.ImageCount, title, f, t, c, s)) return;
  } else {
    // Video files: no media reader yet, so no frame count and nothing to ask.
    return;
  }
  From = f;
  To = t;
  Count = c;
  Step = s;
}

void ImgIO_AskRawOptions(const QString& FileName, QString& Switches, bool ShowDialog) {
  Switches.clear();
  // Stored before the options window opens, so the current file's name is already in the settings
  // by then.
  if (IsFormat(FileName, TFileFormat::CameraRaw) && G_IniFile)
    G_IniFile->WriteString(QStringLiteral("Current_File"), QStringLiteral("Name"), FileName);
  // Switches stays empty without the dialog, on a cancel, or without a settings file.
  // ImgIO_SetRawParams takes an empty text as the camera's white balance.
  if (ShowDialog && G_EditorQueries.RawImportOptions() == mrOk && G_IniFile) Switches = RawImport_BuildSwitches(*G_IniFile);
}

void ImgIO_SetRawParams(TIOParams& Params, const QString& Switches, bool DefaultDecoding, bool HalfSize) {
  Params.RAW_DefaultDecoding = DefaultDecoding;
  Params.RAW_HalfSize = HalfSize;
  Params.RAW_UseAutoWB = false;
  Params.RAW_FourColorRGB = false;
  Params.RAW_MatchEmbeddedPreview = false;
  if (!Switches.isEmpty()) {
    // With switches given, the camera's white balance is used only if "-w" occurs among them; the
    // whole text is handed on as well. With none, RAW_ExtraParams is left as it is.
    Params.RAW_UseCameraWB = Switches.contains(QStringLiteral("-w"));
    Params.RAW_ExtraParams = Switches;
  } else {
    Params.RAW_UseCameraWB = true;
  }
}

// ---- Streams and alpha pictures ----

void ImgIO_BitmapToStream(const TBitmap& Bitmap, TStream& Stream) {
  // The stream is reused, so writing starts at 0 and the size is cut to what was written. After a
  // picture of 5000 bytes, one of 3000 would otherwise keep 2000 old bytes behind it.
  Stream.SetPosition(0);
  Bitmap.SaveToStream(Stream);
  Stream.SetSize(Stream.Position());
}

void ImgIO_BitmapFromStream(TBitmap& Bitmap, TStream& Stream) {
  // ImgIO_BitmapToStream leaves the position at the end, so the stream has to be rewound before it
  // is read.
  Stream.SetPosition(0);
  Bitmap.LoadFromStream(Stream);
}

void ImgIO_SavePng32(const TBitmap& Bitmap, const QString& FileName) {
  TIEBitmap picture;
  picture.AssignTransparency32(Bitmap);
  TImageEnIO io(&picture);
  // Four samples of 8 bits, colour plus transparency. ImgIO_HasAlpha looks for these four samples
  // when it is asked about such a file later.
  io.Params.BitsPerSample = 8;
  io.Params.SamplesPerPixel = 4;
  io.SaveToFile(FileName);
}

namespace {

void LoadPng32(TBitmap& Bitmap, const QByteArray& Data, const QString& FileName, QString* Warning) {
  TIEBitmap picture;
  TImageEnIO io(&picture);
  io.LoadFromFileBytes(Data, FileName);
  // Filled before the sample check, so the caller learns of damaged rows even when the picture is
  // then turned down.
  if (Warning) *Warning = IE_DamagedRowsText(io.Params);
  if (io.Params.SamplesPerPixel != 4) {
    // A picture without transparency is answered with a 0 x 0 bitmap, not an exception; callers
    // must test for it or probe the samples first.
    Bitmap.SetSize(0, 0);
    return;
  }
  TBitmap out;
  picture.CopyToTransparency32(out);
  Bitmap.Swap(out);
}

void LoadPng32Flattened(TBitmap& Bitmap, const QByteArray& Data, const QString& FileName, QString* Warning) {
  TBitmap b;
  LoadPng32(b, Data, FileName, Warning);
  // Flatten takes the fourth byte as transparency, so the bitmap must have one.
  if (b.PixelFormat() != pf32bit) b.SetPixelFormat(pf32bit);
  Flatten(b);
  Bitmap.Swap(b);
}

}  // namespace

void ImgIO_LoadPng32(TBitmap& Bitmap, const QString& FileName, QString* Warning) {
  LoadPng32(Bitmap, TImageEnIO::ReadFile(FileName), FileName, Warning);
}

namespace {

// Through the BMP reader's own road, so that a cut file keeps its rows as every reader does; the
// fourth byte stays the picture's transparency.
void LoadBmp32(TBitmap& Bitmap, const QByteArray& Data, const QString& FileName, QString* Warning) {
  TIOParams params;
  params.FileName = FileName;
  // -1 marks the count as not set. If the reader leaves it so, the full height is entered below
  // before the warning text is made.
  params.RowsRead = -1;
  TBitmap b;
  IECodec::ReadBMPBitmap(reinterpret_cast<const uint8_t*>(Data.constData()), size_t(Data.size()), &b, params);
  if (params.RowsRead < 0) params.RowsRead = params.Height;
  if (Warning) *Warning = IE_DamagedRowsText(params);
  b.SetPixelFormat(pf32bit);
  Bitmap.Assign(b);
}

void LoadBmp32Flattened(TBitmap& Bitmap, const QByteArray& Data, const QString& FileName, QString* Warning) {
  TBitmap b;
  LoadBmp32(b, Data, FileName, Warning);
  Flatten(b);
  Bitmap.Assign(b);
}

}  // namespace

void ImgIO_LoadAlphaPicture(TBitmap& Bitmap, const TPictureFile& File, QString* Warning) {
  if (Warning) Warning->clear();
  // Whatever is not named as a PNG goes to the BMP reader, so callers should ask ImgIO_HasAlpha
  // first.
  if (IsFormat(File.Name, TFileFormat::Png))
    LoadPng32(Bitmap, File.Data, File.Name, Warning);
  else
    LoadBmp32(Bitmap, File.Data, File.Name, Warning);
}

void ImgIO_LoadBmp32(TBitmap& Bitmap, const QString& FileName) {
  LoadBmp32(Bitmap, TImageEnIO::ReadFile(FileName), FileName, nullptr);
}

void ImgIO_LoadPng32Flattened(TBitmap& Bitmap, const QString& FileName) {
  // This short form passes no warning pointer, so a text about damaged rows is not reported to its
  // caller.
  LoadPng32Flattened(Bitmap, TImageEnIO::ReadFile(FileName), FileName, nullptr);
}

void ImgIO_LoadBmp32Flattened(TBitmap& Bitmap, const QString& FileName) {
  LoadBmp32Flattened(Bitmap, TImageEnIO::ReadFile(FileName), FileName, nullptr);
}

namespace {

// The colour type of a PNG from its header chunk (-1 when the bytes are no PNG header).
int32_t PngColourType(const QByteArray& Head) {
  static const char signature[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
  // The 16 bytes are the PNG signature (8), the length 13 of the first chunk (4) and its name IHDR
  // (4). With the 13 data bytes and the 4 of the checksum the header ends at 33. Width and height
  // fill bytes 16 to 23, bit depth is byte 24, and so the colour type is byte 25.
  if (Head.size() < 33 || std::memcmp(Head.constData(), signature, 16) != 0) return -1;
  // A damaged header is the reader's to report when the picture opens.
  return uint8_t(Head[25]);
}

}  // namespace

bool ImgIO_HasAlpha(const QString& FileName) {
  if (!IsFormat(FileName, TFileFormat::Bmp) && !IsFormat(FileName, TFileFormat::Png)) return false;
  // Four samples a pixel in a PNG is its colour type 6 (colour with alpha): its header alone
  // tells, so that asking before an open does not read the whole file a second time.
  QFile f(FileName);
  const int32_t pngType = OpenRegularFileToRead(f) ? PngColourType(f.read(33)) : -1;
  // The bytes decide here, not the name. A BMP, a file that does not open or one that is too short
  // gives -1 and goes on to the full parameter read below.
  if (pngType >= 0) return pngType == 6;
  TImageEnIO io;
  return ReadParams(FileName, io) && io.Params.SamplesPerPixel == 4;
}

bool ImgIO_HasAlpha(const TPictureFile& File) {
  if (!IsFormat(File.Name, TFileFormat::Bmp) && !IsFormat(File.Name, TFileFormat::Png)) return false;
  // The same test as for a file name, on bytes already in memory, so nothing is read from disk.
  const int32_t pngType = PngColourType(File.Data.left(33));
  if (pngType >= 0) return pngType == 6;
  TImageEnIO io;
  return ReadParams(File.Data, File.Name, io) && io.Params.SamplesPerPixel == 4;
}

bool ImgIO_ReadPng32Thumbnail(bool& Handled, TIEBitmap& Bitmap, const QString& FileName) {
  // Set in every case, also when the result is false.
  Handled = true;
  if (!IsFormat(FileName, TFileFormat::Png)) return false;
  TImageEnIO io;
  // False here means no thumbnail was made and Bitmap is untouched. Only pictures with four
  // samples are flattened by this reader.
  if (!ReadParams(FileName, io) || io.Params.SamplesPerPixel != 4) return false;
  TBitmap flat;
  ImgIO_LoadPng32Flattened(flat, FileName);
  Bitmap.Assign(flat);
  return true;
}

TTB_Browser_FileFormat G_PngBrowserFormat;

void ImgIO_InitPngBrowserFormat() {
  G_PngBrowserFormat.Extension = QStringLiteral(".png");
  G_PngBrowserFormat.Description = QStringLiteral("Custom PNG Implementation");
  G_PngBrowserFormat.Flag1 = G_PngBrowserFormat.Flag2 = false;
  // Must be set before the format is used, as the record has no reader until then. The reader's
  // last argument is ignored.
  G_PngBrowserFormat.Reader = [](bool& Cacheable, TIEBitmap& Picture, const QString& FileName, int32_t) {
    return ImgIO_ReadPng32Thumbnail(Cacheable, Picture, FileName);
  };
}

// ---- Views ----

void ImgIO_LoadIntoView(TImageEnView& View, const QString& FileName) {
  ImgIO_LoadIntoView(View, ImgIO_ReadPictureFile(FileName));
}

void ImgIO_LoadIntoView(TImageEnView& View, const TPictureFile& File, QString* Warning) {
  // Set before the read, because the loader takes its settings from Params at that moment.
  View.IO().Params.PSD_LoadLayers = true;
  View.IO().LoadFromFileBytes(File.Data, File.Name);
  if (Warning) *Warning = IE_DamagedRowsText(View.IO().Params);
}

std::unique_ptr<TImageEnView> ImgIO_CreateViewFromFile(const QString& FileName) {
  auto view = std::make_unique<TImageEnView>();
  view->hide();
  try {
    ImgIO_LoadIntoView(*view, FileName);
  } catch (const EKavroError&) {
    // An unreadable file gives a null pointer instead of an exception, so callers must test the
    // result. Otherwise the caller owns the view, which stays hidden.
    return nullptr;
  }
  return view;
}

// ---- Loaders ----

void ImgIO_LoadPictureForProject(TBitmap& Bitmap, const QString& FileName, int32_t FrameIndex, const QString& Switches,
                                 int32_t& Dpi, QString* Warning) {
  ImgIO_LoadPictureForProject(Bitmap, ImgIO_ReadPictureFile(FileName), FrameIndex, Switches, Dpi, Warning);
}

void ImgIO_LoadPictureForProject(TBitmap& Bitmap, const TPictureFile& File, int32_t FrameIndex, const QString& Switches,
                                 int32_t& Dpi, QString* Warning) {
  // Stays 120 for BMP and PNG pictures with four samples, since the flattening road reads no
  // resolution. The other road replaces it with the file's horizontal value.
  Dpi = 120;
  if (Warning) Warning->clear();
  TWaitCursor wait;
  TBitmap result;
  bool flattened = false;
  // The parameters and the pixels come from the same bytes.
  const QString& FileName = File.Name;
  const QByteArray& data = File.Data;
  // Comes before any pixel is decoded. It throws EPictureTooLarge, with Bitmap still unchanged.
  RequireRoomToOpen(data, FileName);
  if (IsFormat(FileName, TFileFormat::Bmp) || IsFormat(FileName, TFileFormat::Png)) {
    TImageEnIO probe;
    // Only the header is probed here. If it cannot be read, the general reader below gets its try
    // and raises the error.
    if (ReadParams(data, FileName, probe) && probe.Params.SamplesPerPixel == 4) {
      if (IsFormat(FileName, TFileFormat::Png))
        LoadPng32Flattened(result, data, FileName, Warning);
      else
        LoadBmp32Flattened(result, data, FileName, Warning);
      flattened = true;
    }
  }
  if (!flattened) {
    TIEBitmap picture;
    TImageEnIO io(&picture);
    // Only these formats take a frame number; for others FrameIndex has no effect.
    if (IsFormat(FileName, TFileFormat::Tiff) || IsFormat(FileName, TFileFormat::Gif))
      io.Params.ImageIndex = FrameIndex;
    // A project gets the full decode: neither the default decoding nor the half size.
    // ImgIO_LoadPicture turns default decoding on instead.
    ImgIO_SetRawParams(io.Params, Switches, false, false);
    ReadColourManaged(io, data, FileName);
    if (Warning) *Warning = IE_DamagedRowsText(io.Params);
    Dpi = io.Params.DpiX;
    picture.MoveToBitmap(result, clWhite);
  }
  // An unreadable picture is an error, never a blank one passed off as the file.
  if (result.Empty()) EmptyPicture(FileName);
  // Both roads end in 24 bits, whatever the file held, so callers can count on three bytes a
  // pixel.
  result.SetPixelFormat(pf24bit);
  Bitmap.Swap(result);
}

void ImgIO_LoadPicture(TBitmap& Bitmap, const QString& FileName, const QString& Switches) {
  // Zeros stand for no wished size, and no warning is passed back.
  ImgIO_LoadPicture(Bitmap, FileName, Switches, 0, 0);
}

void ImgIO_LoadPicture(TBitmap& Bitmap, const QString& FileName, const QString& Switches, int32_t MinWidth,
                       int32_t MinHeight, QString* Warning) {
  if (Warning) Warning->clear();
  TBitmap result(0, 0, pf24bit);
  TImageEnIO probe;
  const QByteArray data = TImageEnIO::ReadFile(FileName);
  // The same split as in ImgIO_LoadPictureForProject, but without the memory check, frame number
  // or resolution. Name, probe and decoder work on the one set of bytes in data.
  if ((IsFormat(FileName, TFileFormat::Bmp) || IsFormat(FileName, TFileFormat::Png)) &&
      ReadParams(data, FileName, probe) && probe.Params.SamplesPerPixel == 4) {
    if (IsFormat(FileName, TFileFormat::Png))
      LoadPng32Flattened(result, data, FileName, Warning);
    else
      LoadBmp32Flattened(result, data, FileName, Warning);
  } else {
    TImageEnIO io(&result);
    // Set before the read, like the other options of this IO object, so that the reader has them
    // while it fills result.
    io.Background = clWhite;
    ImgIO_SetRawParams(io.Params, Switches, true, false);
    io.Params.RequestedWidth = MinWidth;
    io.Params.RequestedHeight = MinHeight;
    ReadColourManaged(io, data, FileName);
    if (Warning) *Warning = IE_DamagedRowsText(io.Params);
  }
  if (result.Empty()) EmptyPicture(FileName);
  result.SetPixelFormat(pf24bit);
  Bitmap.Swap(result);
}

// ---- Savers ----

void ImgIO_SaveThroughIO(TBitmap& Bitmap, const QString& FileName, TImageEnIO& IO, bool DropProfiles, bool GifLzw) {
  // Clears the profiles in the caller's own IO object, so they are gone for later saves through it
  // too.
  if (DropProfiles) {
    IO.Params.InputICCProfile.clear();
    IO.Params.OutputICCProfile.clear();
  }
  // A dithered GIF with more than 2 bits a sample is reduced by the GIF class first; every other
  // case is written directly. IO then stays attached to Bitmap after the call.
  if (IsFormat(FileName, TFileFormat::Gif) && IO.Params.GIF_Dither && IO.Params.BitsPerSample > 2) {
    ImgIO_SaveGifQuantised(Bitmap, FileName, IO, GifLzw);
  } else {
    IO.AttachedBitmap(&Bitmap);
    IO.SaveToFile(FileName);
  }
  // Metadata is added to the finished file, so this has to follow the save. EXIF goes into JPEG
  // and TIFF, IPTC only into JPEG: a TIFF with both gets its EXIF data alone.
  const bool writeExif =
      IO.Params.EXIF_HasEXIFData && (IsFormat(FileName, TFileFormat::Jpeg) || IsFormat(FileName, TFileFormat::Tiff));
  const bool writeIptc = !IO.Params.IPTC_Info.empty() && IsFormat(FileName, TFileFormat::Jpeg);
  if (writeExif || writeIptc) ImgIO_SaveWithMetadata(FileName, IO, Bitmap, writeIptc, writeExif, SoftwareText);
}

void ImgIO_SaveGifQuantised(TBitmap& Bitmap, const QString& FileName, TImageEnIO& IO, bool GifLzw) {
  TGIFImage gif;
  // A GIF palette has at most 8 bits: 8 bits x 3 samples = 24 is brought down to 8, while 4 x 1
  // stays 4.
  gif.ColorBits = std::clamp(IO.Params.BitsPerSample * IO.Params.SamplesPerPixel, 1, 8);
  gif.Dither = IO.Params.GIF_Dither;
  gif.Compression = GifLzw;
  gif.Assign(Bitmap);
  // The reduced picture is read back from the bytes the writer gives, not from a file beside the
  // target.
  const QByteArray bytes = gif.SaveToBytes();
  TBitmap reduced;
  TImageEnIO reader(&reduced);
  reader.LoadFromBuffer(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), ioGIF, FileName);
  TImageEnIO writer(&reduced);
  // Copied after the read, so the file is written with the caller's settings and not with those
  // found in the intermediate GIF.
  writer.Params = IO.Params;
  writer.SaveToFile(FileName);
}

void ImgIO_SaveWithMetadata(const QString& FileName, TImageEnIO& SourceIO, const TBitmap& Bitmap, bool WriteIptc,
                            bool WriteExif, const QString& Text) {
  TImageEnIO io;
  // Works on a copy: the new software text, thumbnail and size do not reach the caller's IO
  // object.
  io.Params = SourceIO.Params;
  TIOParams& p = io.Params;
  if (p.EXIF_HasEXIFData) {
    p.EXIF_Software = Text;
    const int32_t tw = p.EXIF_Bitmap.Width(), th = p.EXIF_Bitmap.Height();
    // The thumbnail is renewed only where the EXIF data already had one; otherwise none is added.
    if (tw > 0 && th > 0 && !Bitmap.Empty()) {
      // The old thumbnail's longer side is kept and the other follows the picture. With 160 x 120
      // before, a picture of 3000 x 2000 gives 160 x 107 and one of 2000 x 3000 gives 107 x 160. A
      // very flat picture, 5000 x 10, would round to height 0 and is held at 1.
      const int32_t s = std::max(tw, th);
      int32_t w, h;
      if (Bitmap.Width() > Bitmap.Height()) {
        w = s;
        h = std::max(1, int32_t(std::nearbyint(double(s) * Bitmap.Height() / Bitmap.Width())));
      } else {
        h = s;
        w = std::max(1, int32_t(std::nearbyint(double(s) * Bitmap.Width() / Bitmap.Height())));
      }
      TBitmap thumb;
      QImageToBitmap(BitmapToQImage(Bitmap).scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), thumb);
      p.EXIF_Bitmap.Assign(thumb);
    }
  }
  // The parameters may come from a picture of another size, so they take the size of the bitmap
  // that was saved.
  p.Width = Bitmap.Width();
  p.Height = Bitmap.Height();
  if (IsFormat(FileName, TFileFormat::Jpeg))
    io.InjectMetadata(FileName, WriteExif, WriteIptc);
  else if (IsFormat(FileName, TFileFormat::Tiff) && WriteExif)
    io.InjectMetadata(FileName, true, false);
}

namespace {

// The platform's own JPEG writer, the fallback when the imaging pack's fails.
void SaveJpegThroughPlatform(const TBitmap& Bitmap, const QString& FileName, int32_t Quality, bool Progressive) {
  TSaveFile f(FileName);
  QImageWriter w(&f, "jpeg");
  w.setQuality(Quality);
  w.setProgressiveScanWrite(Progressive);
  // The order matters: the file is opened, written, and committed only after a complete write. A
  // failure in any of the three raises the same error.
  if (!f.Open() || !w.write(BitmapToQImage(Bitmap)) || !f.Commit())
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\".").arg(QDir::toNativeSeparators(FileName)));
}

void SaveByExtension(const TBitmap& Bitmap, const QString& FileName, int32_t JpegQuality, bool JpegProgressive,
                     bool GifDither, bool GifTransparent, int32_t ColorBits, bool GifLzw) {
  // Upper case makes the comparisons below independent of how the name was typed. Formats are told
  // apart by these fixed texts, not by IsFormat.
  const QString ext = ExtOf(FileName).toUpper();
  // Tested before any branch creates a file.
  if (Bitmap.Empty()) throw EInvalidGraphic(QStringLiteral("The picture is empty"));
  if (ext == QLatin1String(".BMP")) {
    Bitmap.SaveToFile(FileName);
  } else if (ext == QLatin1String(".TGA") || ext == QLatin1String(".TARGA")) {
    TTarga tga;
    tga.SetAlphaBitmap(nullptr);
    tga.AssignImage(Bitmap);
    tga.SaveToFile(FileName);
  } else if (ext == QLatin1String(".PNG")) {
    // Reduced on a copy: the caller's picture keeps its colours.
    if (ColorBits <= 16 || Bitmap.PixelFormat() != pf24bit) {
      TBitmap copy;
      copy.Assign(Bitmap);
      TImageEnIO io(&copy);
      // Below 16 bits the PNG gets a palette of at most 8 bits: 4 stays 4, and 12 is written as 8.
      // One sample a pixel is then the palette index.
      if (ColorBits < 16) {
        ImgProc_ReducePaletteBits(copy, ColorBits);
        io.Params.BitsPerSample = std::clamp(ColorBits, 1, 8);
        io.Params.SamplesPerPixel = 1;
      } else {
        // Values above 16 arrive here only when the bitmap is not 24-bit. 16 and 32 choose their
        // own format, everything else becomes 24-bit.
        copy.SetPixelFormat(ColorBits == 16 ? pf16bit : ColorBits == 32 ? pf32bit : pf24bit);
      }
      io.SaveToFile(FileName);
    } else {
      // A 24-bit picture with more than 16 bits asked for needs no change, so it is saved without
      // a copy.
      TImageEnIO(const_cast<TBitmap*>(&Bitmap)).SaveToFile(FileName);
    }
  } else if (ext == QLatin1String(".JPG") || ext == QLatin1String(".JPEG") || ext == QLatin1String(".JPE")) {
    // Saving only reads the attached bitmap.
    TImageEnIO io(const_cast<TBitmap*>(&Bitmap));
    io.Params.JPEG_Quality = JpegQuality;
    io.Params.JPEG_Progressive = JpegProgressive;
    // If the first writer fails, the same quality and progressive settings go to the platform's
    // writer. Only its failure reaches the caller.
    try {
      io.SaveToFile(FileName);
    } catch (const EKavroError&) {
      SaveJpegThroughPlatform(Bitmap, FileName, JpegQuality, JpegProgressive);
    }
  } else if (ext == QLatin1String(".TIF") || ext == QLatin1String(".TIFF")) {
    TImageEnIO(const_cast<TBitmap*>(&Bitmap)).SaveToFile(FileName);
  } else if (ext == QLatin1String(".GIF")) {
    const int32_t bits = std::clamp(ColorBits, 1, 8);
    // The corner pixel is the transparent colour. It is taken from the original picture, before
    // any reduction can shift it.
    const TColor topLeft = Bitmap.PixelColor(0, 0);
    // Both sides must reach 24 and dithering must be off for the imaging pack's writer; 16 x 100
    // or a dithered picture goes to the GIF class. GifLzw takes effect only on that second road,
    // interlacing only on this one.
    if (Bitmap.Width() >= 24 && Bitmap.Height() >= 24 && !GifDither) {
      TBitmap copy;
      copy.Assign(Bitmap);
      TImageEnIO io(&copy);
      io.Params.BitsPerSample = bits;
      io.Params.SamplesPerPixel = 1;
      io.Params.GIF_Interlaced = true;
      io.Params.GIF_FlagTranspColor = GifTransparent;
      io.Params.GIF_TranspColor = topLeft;
      io.SaveToFile(FileName);
    } else {
      TGIFImage gif;
      gif.ColorBits = bits;
      gif.Dither = GifDither;
      gif.Compression = GifLzw;
      gif.Assign(Bitmap);
      if (GifTransparent) {
        // Near means less than 20 apart in red, green and blue alike. For a corner of 250, 250,
        // 250 an entry of 231, 240, 250 is taken in, while 230, 250, 250 is exactly 20 off and
        // keeps its colour.
        gif.Transparent = true;
        gif.TransparentColor = topLeft;
        // Entries near the corner colour become that colour, so they turn transparent with it.
        for (TColor& c : gif.Palette())
          if (std::abs(GetRValue(c) - GetRValue(topLeft)) < 20 && std::abs(GetGValue(c) - GetGValue(topLeft)) < 20 &&
              std::abs(GetBValue(c) - GetBValue(topLeft)) < 20)
            c = topLeft;
      }
      gif.SaveToFile(FileName);
    }
  } else if (ext == QLatin1String(".ICO")) {
    // ImgIO_BitmapToIcon reduces and resizes the bitmap it is given, so it gets a copy.
    TBitmap copy;
    copy.Assign(Bitmap);
    TIcon icon;
    ImgIO_BitmapToIcon(icon, copy);
    TjvIcon().SaveIconToFile(icon, FileName);
  } else {
    // An unknown or missing extension ends here, before any file is made.
    throw EInvalidGraphic(QStringLiteral("Cannot write picture \"%1\": this picture format cannot be written")
                              .arg(QDir::toNativeSeparators(FileName)));
  }
}

}  // namespace

bool ImgIO_SaveByExtension(const TBitmap& Bitmap, const QString& FileName, int32_t JpegQuality, bool JpegProgressive,
                           bool GifDither, bool GifTransparent, int32_t ColorBits, bool GifLzw, QString* Error) {
  // Turns exceptions into a result for callers that show the text themselves. EKavroError is
  // caught first for its Message, which is already a QString. Error is written only on a failure
  // and may be null.
  try {
    SaveByExtension(Bitmap, FileName, JpegQuality, JpegProgressive, GifDither, GifTransparent, ColorBits, GifLzw);
    return true;
  } catch (const EKavroError& e) {
    if (Error) *Error = e.Message;
  } catch (const std::exception& e) {
    if (Error) *Error = QString::fromLocal8Bit(e.what());
  }
  return false;
}

void ImgIO_BitmapToIcon(TIcon& Icon, TBitmap& Bitmap) {
  // The icon takes the system's large size, whatever the size of the picture.
  const TSize size = Icon_SystemLargeSize();
  TGIFImage gif;
  gif.ColorBits = 8;
  gif.Dither = true;
  gif.Assign(Bitmap);
  // The reduced picture is written back into the caller's Bitmap, which is also brought to the
  // icon's size below. Callers that still need the original must pass a copy.
  gif.ToBitmap(Bitmap);
  // Extended in 24 bits, so that new area is white rather than the nearest reduced colour.
  TBitmap colour;
  colour.Assign(Bitmap);
  colour.SetPixelFormat(pf24bit);
  colour.SetSize(size.cx, size.cy);
  Bitmap.SetSize(size.cx, size.cy);
  // In an icon mask black means opaque, so the whole square shows, the added area included.
  TBitmap mask(size.cx, size.cy, pf1bit);
  mask.Canvas().Brush.Color = clBlack;
  mask.Canvas().FillRect(Rect(0, 0, size.cx, size.cy));
  Icon.SetHandle(colour, mask);
}

// ---- Screen ----

std::function<QImage(const QRect& Area)> ImgIO_ScreenAnswerer;

void ImgIO_CaptureScreen(int32_t X, int32_t Y, int32_t Width, int32_t Height, TBitmap& Bitmap) {
  // Nothing to grab: Bitmap keeps its old content and size.
  if (Width == 0 || Height == 0) return;
  // Sized before the capture, so a capture that fails still leaves Bitmap in the new size.
  Bitmap.SetSize(Width, Height);
  // Screens exist only under a GUI application. Without one the pointer stays null and, unless an
  // answerer is set, the call ends in the error below.
  QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
  QImage shot;
  // A registered answerer comes before every real screen and works without one.
  if (ImgIO_ScreenAnswerer) {
    shot = ImgIO_ScreenAnswerer(QRect(X, Y, Width, Height));
  } else if (screen && Portal_Needed()) {
    // Wayland desktops hand the screen over only through their portal, with the user's consent.
    QString error;
    if (!Portal_Screenshot(shot, error)) throw EKavroError(QStringLiteral("The screen could not be captured: ") + error);
    // The portal's picture is in device pixels of the whole desktop.
    const QRect desktop = screen->virtualGeometry();
    // Pixels of the shot for each desktop unit: a shot 3840 wide of a desktop 1920 wide gives 2.
    // With the desktop starting at 0, X = 100 and Width = 50 then cut 100 pixels from 200 on,
    // which are scaled back to 50. Subtracting the desktop's origin covers screens left of or
    // above the primary one. The max keeps an empty geometry from dividing by zero.
    const qreal scale = shot.width() / qreal(std::max(1, desktop.width()));
    shot = shot.copy(QRectF((X - desktop.x()) * scale, (Y - desktop.y()) * scale, Width * scale, Height * scale).toRect())
               .scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  } else if (screen) {
    // Window 0 stands for the whole screen, so X and Y count from that screen's corner.
    shot = screen->grabWindow(0, X, Y, Width, Height).toImage();
  }
  if (shot.isNull())
    throw EKavroError(QStringLiteral("The screen could not be captured: this desktop does not allow programs to "
                                     "read the screen."));
  TBitmap grabbed;
  QImageToBitmap(shot, grabbed);
  // Drawn into the bitmap sized above instead of replacing it, so Bitmap keeps the requested size
  // whatever size the shot has.
  Bitmap.Canvas().Draw(0, 0, grabbed);
}
