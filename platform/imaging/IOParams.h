#pragma once
// The parameters an imaging IO object carries for one picture: what a reader found in a file and
// what a writer is asked to produce. Plain values, copyable as a whole ("takes all parameters").
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/vcl/Types.h"

enum TIOFileType {
  ioUnknown,
  ioBMP,
  ioJPEG,
  ioPNG,
  ioGIF,
  ioTIFF,
  ioPCX,
  ioTGA,
  ioICO,
  ioCUR,
  ioPXM,  // PBM, PGM and PPM: the extension picks the kind written
  ioJ2K,  // JPEG 2000 code stream
  ioJP2,  // JPEG 2000 file
  ioRAW,  // camera raw
  ioPSD,
};

// File type by extension (with or without its dot, any letter case); ioUnknown when the pack
// cannot read it.
TIOFileType IE_FileTypeFromExtension(const QString& extensionOrFileName);
// Every extension the readers take, lower case without the dot.
QStringList IE_ReadableExtensions();
// File type by the first bytes of a file (raw camera files only when nothing else fits).
TIOFileType IE_FileTypeFromContent(const uint8_t* data, size_t size);
// Whether the pack writes this type.
bool IE_CanWrite(TIOFileType type);

struct TIOParams;
// The warning for a picture whose data ended early, naming its file; empty for a whole picture.
QString IE_DamagedRowsText(const TIOParams& params);

struct TIPTCItem {
  int32_t Record = 2;
  int32_t DataSet = 0;
  QByteArray Value;
  friend bool operator==(const TIPTCItem&, const TIPTCItem&) = default;
};

// One APPn or COM segment of a JPEG file kept for writing back (EXIF, ICC and IPTC travel in
// their own parameters instead).
struct TJpegMarker {
  uint8_t Marker = 0;  // 0xE0..0xEF, 0xFE
  QByteArray Data;
};

// What a writer is asked to produce besides the pixels: the options a copy of a picture carries
// over from its original (the thumbnails browser's conversions keep them).
struct TIOSaveParams {
  int32_t DpiX = 72;
  int32_t DpiY = 72;
  // BMP and PCX: 0 uncompressed, 1 RLE.
  int32_t BMP_Compression = 0;
  int32_t PCX_Compression = 1;
  // JPEG.
  int32_t JPEG_Quality = 80;
  int32_t JPEG_DCTMethod = 0;  // 0 ISLOW, 1 IFAST, 2 FLOAT
  int32_t JPEG_Smooth = 0;
  int32_t JPEG_ColorSpace = 2;  // 0 RGB, 1 grey, 2 YCbCr, 3 CMYK, 4 YCbCrK
  bool JPEG_OptimalHuffman = false;
  bool JPEG_Progressive = false;
  // GIF.
  bool GIF_Interlaced = false;
  bool GIF_FlagTranspColor = false;
  TColor GIF_TranspColor = clBlack;
  TColor GIF_Background = clBlack;
  bool GIF_Dither = false;  // Floyd-Steinberg when the colours are reduced
  // TIFF: compression 0 none, 1 CCITT 1D, 2 G3 1D, 3 G3 2D, 4 G4, 5 LZW, 6 old JPEG, 7 JPEG,
  // 8 PackBits, 9 ZIP, 10 Deflate; photometric 0 white is zero, 1 black is zero, 2 RGB,
  // 3 palette, 4 transparency mask, 5 CMYK, 6 YCbCr, 7 CIE Lab.
  int32_t TIFF_Compression = 0;
  int32_t TIFF_PhotometInterpret = 2;
  // PNG: filter 0 none, 1 sub, 2 Paeth, -1 the encoder's adaptive choice; compression level 0 to 9.
  bool PNG_Interlaced = false;
  int32_t PNG_Filter = -1;
  int32_t PNG_Compression = 6;
  bool PNG_TranspFlag = false;
  TColor PNG_TranspColor = clBlack;
  TColor PNG_Background = clBlack;
  // TGA.
  bool TGA_Compressed = false;
  QString TGA_Author;
  QString TGA_Description;
  // JPEG 2000: rate = compressed size / uncompressed size (1 or more: lossless); colour space
  // 0 grey, 1 RGB, 2 YCbCr.
  double J2000_Rate = 1.0;
  int32_t J2000_ColorSpace = 1;
  // EXIF texts, read from a file and written into its copies.
  QString EXIF_XPTitle;
  QString EXIF_XPAuthor;
  QString EXIF_XPComment;

  // Every value still equal to Defaults' takes Picture's; this one is left as it is.
  TIOSaveParams MergedWith(const TIOSaveParams& Picture, const TIOSaveParams& Defaults) const;
};

// The save options above and what a reader found.
struct TIOParams : TIOSaveParams {
  // Common.
  QString FileName;
  TIOFileType FileType = ioUnknown;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerSample = 8;
  int32_t SamplesPerPixel = 3;
  int32_t ImageIndex = 0;  // frame, page or icon to read or write (GIF, TIFF and ICO share it)
  int32_t ImageCount = 1;  // frames, pages or icons in the file, after reading
  std::vector<TColor> ColorMap;  // palette of an indexed picture, read or written
  bool AlphaMode = false;        // write the alpha plane where the format can hold one
  // Largest size wanted by the caller (0 = full size): JPEG decodes at 1/2, 1/4 or 1/8 when that
  // still covers it.
  int32_t RequestedWidth = 0;
  int32_t RequestedHeight = 0;

  // Colour profiles: the embedded one read from the file, and the one written.
  QByteArray InputICCProfile;
  QByteArray OutputICCProfile;

  // EXIF: the whole block (TIFF structure, as in a JPEG APP1 after "Exif\0\0") and the fields the
  // program reads or changes; a writer puts the fields back into the block.
  bool EXIF_HasEXIFData = false;
  QByteArray EXIF_Block;
  QString EXIF_Software;
  QString EXIF_Make;
  QString EXIF_Model;
  int32_t EXIF_Orientation = 0;
  QDateTime EXIF_DateTimeOriginal;
  double EXIF_ISOSpeedRatings = 0;
  double EXIF_FNumber = 0;
  double EXIF_ExposureTime = 0;
  double EXIF_ExposureBiasValue = 0;
  QString EXIF_XPKeywords;
  // Read only (the web album's memo pages); not written back.
  QString EXIF_ExifVersion;
  QString EXIF_DateTime;
  QString EXIF_Copyright;
  QString EXIF_ImageDescription;
  int32_t EXIF_Flash = 0;
  double EXIF_ApertureValue = 0;
  double EXIF_FocalLength = 0;
  double EXIF_SubjectDistance = 0;
  QString EXIF_UserComment;
  TIEBitmap EXIF_Bitmap;  // the embedded thumbnail; empty when there is none
  std::vector<TIPTCItem> IPTC_Info;
  std::vector<TJpegMarker> JPEG_MarkerList;

  // Reading.
  // Rows of the picture the file's data reached, set by every read: less than Height when the
  // data ends early (the rows it never reached stay as the reader left them). Counted from the
  // bottom for pictures stored bottom-up.
  int32_t RowsRead = 0;
  bool RowsReadFromBottom = false;
  // The data ended in a later pass, scan or channel: the rows read hold a coarser picture, or fewer
  // channels, than the file's.
  bool RowsIncomplete = false;
  bool JPEG_GetExifThumbnail = false;  // load the EXIF thumbnail instead of the picture
  int32_t GIF_DelayTime = 0;           // hundredths of a second of the frame read
  // ICO: one size per icon written.
  std::vector<TSize> ICO_Sizes{{16, 16}};
  // PSD: read every layer (views only).
  bool PSD_LoadLayers = false;
  // Camera raw.
  double RAW_Gamma = 0.6;
  double RAW_Bright = 1.0;
  double RAW_RedScale = 1.0;
  double RAW_BlueScale = 1.0;
  bool RAW_QuickInterpolate = true;
  bool RAW_UseAutoWB = false;
  bool RAW_UseCameraWB = false;
  bool RAW_FourColorRGB = false;
  bool RAW_AutoAdjustColors = false;
  bool RAW_HalfSize = false;
  bool RAW_DefaultDecoding = true;
  bool RAW_MatchEmbeddedPreview = false;
  bool RAW_GetExifThumbnail = false;  // load the camera's embedded preview instead
  QString RAW_ExtraParams;             // converter switches in dcraw's syntax
};
