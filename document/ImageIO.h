#pragma once
// Picture input and output: the one road by which the editor turns picture files into working
// bitmaps and back. Formats are chosen by extension; pictures with alpha are flattened onto
// white; EXIF and IPTC data are kept when a picture is saved again.
#include <QtCore/QByteArray>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/ThumbsBrowser_Utils_Types.h"

class TBitmap;
class TIcon;
class TIEBitmap;
class TImageEnIO;
class TImageEnView;
class TStream;
struct TIOParams;

// Pictures with alpha are flattened onto red = green = blue = this level.
constexpr int32_t FlattenBackgroundLevel = 255;
// The EXIF software tag of re-saved pictures (with its trailing blank).
extern const QString SoftwareText;

// A picture file's bytes: an open reads the file once and asks everything of them.
struct TPictureFile {
  QString Name;
  QByteArray Data;
};
// Raises the error of a file that cannot be read.
TPictureFile ImgIO_ReadPictureFile(const QString& FileName);

// ---- Frames and raw options ----
// From = 0, To = 0, Count = 1, then asks the frame range of an animated GIF or a multi-page TIFF.
void ImgIO_AskFrameRange(const QString& FileName, int32_t& From, int32_t& To, int32_t& Count, int32_t& Step);
void ImgIO_AskFrameRange(const TPictureFile& File, int32_t& From, int32_t& To, int32_t& Count, int32_t& Step);
// The three-number query "From", "To", "Step"; true on OK (Count = FrameCount).
bool ImgIO_QueryFrameRange(int32_t FrameCount, const QString& Title, int32_t& From, int32_t& To, int32_t& Count,
                           int32_t& Step);
// Lowers the first of the two values to the second when it is larger.
void ImgIO_FrameRangeCheck(double& First, double Second);
// Switches = the converter switches chosen in the raw-import options window (empty on cancel or
// when not shown); a camera raw file's name is written to "kg.ini" first.
void ImgIO_AskRawOptions(const QString& FileName, QString& Switches, bool ShowDialog);
void ImgIO_SetRawParams(TIOParams& Params, const QString& Switches, bool DefaultDecoding, bool HalfSize);

// ---- Streams and alpha pictures ----
void ImgIO_BitmapToStream(const TBitmap& Bitmap, TStream& Stream);
void ImgIO_BitmapFromStream(TBitmap& Bitmap, TStream& Stream);
// The fourth byte is transparency (0 opaque); the PNG's alpha is 255 minus it.
void ImgIO_SavePng32(const TBitmap& Bitmap, const QString& FileName);
// A four-channel PNG becomes a 32-bit bitmap with 255 minus the alpha as fourth byte; any other
// PNG empties the bitmap.
void ImgIO_LoadPng32(TBitmap& Bitmap, const QString& FileName, QString* Warning = nullptr);
void ImgIO_LoadBmp32(TBitmap& Bitmap, const QString& FileName);
void ImgIO_LoadPng32Flattened(TBitmap& Bitmap, const QString& FileName);
void ImgIO_LoadBmp32Flattened(TBitmap& Bitmap, const QString& FileName);
// A BMP or PNG file with four samples per pixel.
bool ImgIO_HasAlpha(const QString& FileName);
bool ImgIO_HasAlpha(const TPictureFile& File);
// A PNG or BMP with alpha as a 32-bit bitmap, the fourth byte its transparency.
void ImgIO_LoadAlphaPicture(TBitmap& Bitmap, const TPictureFile& File, QString* Warning = nullptr);
// The thumbnails browser's reader of PNG files with alpha; Handled is always set.
bool ImgIO_ReadPng32Thumbnail(bool& Handled, TIEBitmap& Bitmap, const QString& FileName);
// The browsers' custom format of PNG files (".png", "Custom PNG Implementation", read by
// ImgIO_ReadPng32Thumbnail); empty until ImgIO_InitPngBrowserFormat fills it at start.
extern TTB_Browser_FileFormat G_PngBrowserFormat;
void ImgIO_InitPngBrowserFormat();

// ---- Views ----
void ImgIO_LoadIntoView(TImageEnView& View, const QString& FileName);
// Warning: the words for a picture whose data ended early (empty for a whole one).
void ImgIO_LoadIntoView(TImageEnView& View, const TPictureFile& File, QString* Warning = nullptr);
// A hidden view holding every layer of the file; nothing when it cannot be read.
std::unique_ptr<TImageEnView> ImgIO_CreateViewFromFile(const QString& FileName);

// ---- Loaders ----
// Raise the reader's error (EInvalidGraphic naming the file, or EFOpenError); a picture that reads
// as empty is such an error too. A picture whose data ends early is read with the rows that are
// there; Warning (when given) then receives the words naming the file, else it is emptied.
void ImgIO_LoadPictureForProject(TBitmap& Bitmap, const QString& FileName, int32_t FrameIndex, const QString& Switches,
                                 int32_t& Dpi, QString* Warning = nullptr);
void ImgIO_LoadPictureForProject(TBitmap& Bitmap, const TPictureFile& File, int32_t FrameIndex, const QString& Switches,
                                 int32_t& Dpi, QString* Warning = nullptr);
void ImgIO_LoadPicture(TBitmap& Bitmap, const QString& FileName, const QString& Switches);
// The same, but a JPEG picture may be decoded at 1/2, 1/4 or 1/8 of its size, the smallest scale
// that still covers MinWidth x MinHeight (for a caller that shrinks the picture right after).
void ImgIO_LoadPicture(TBitmap& Bitmap, const QString& FileName, const QString& Switches, int32_t MinWidth,
                       int32_t MinHeight, QString* Warning = nullptr);

// ---- Savers ----
void ImgIO_SaveThroughIO(TBitmap& Bitmap, const QString& FileName, TImageEnIO& IO, bool DropProfiles, bool GifLzw);
void ImgIO_SaveGifQuantised(TBitmap& Bitmap, const QString& FileName, TImageEnIO& IO, bool GifLzw);
void ImgIO_SaveWithMetadata(const QString& FileName, TImageEnIO& SourceIO, const TBitmap& Bitmap, bool WriteIptc,
                            bool WriteExif, const QString& Text);
// The general saver. Shows nothing; returns false with the reason in Error when no file was
// written (an extension it does not write included).
bool ImgIO_SaveByExtension(const TBitmap& Bitmap, const QString& FileName, int32_t JpegQuality, bool JpegProgressive,
                           bool GifDither, bool GifTransparent, int32_t ColorBits, bool GifLzw,
                           QString* Error = nullptr);
void ImgIO_BitmapToIcon(TIcon& Icon, TBitmap& Bitmap);

// ---- Screen ----
// When set, answers captures in place of the desktop (tests): the screen's picture of Area.
extern std::function<QImage(const QRect& Area)> ImgIO_ScreenAnswerer;
void ImgIO_CaptureScreen(int32_t X, int32_t Y, int32_t Width, int32_t Height, TBitmap& Bitmap);
