#pragma once
// One entry of the thumbnails browser: the data of a picture file, its kept picture (at most the
// buffer size on its longer side), the settings it is drawn with, its marks, and its record in
// the thumbnail cache.
#include <QtCore/QString>
#include <QtCore/qnamespace.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/ThumbsBrowser_Utils_Types.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/DateTime.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/Types.h"

class TBitmap;
class TCanvas;
struct TFont;
class TImageEnIO;
class TnxTable;

// The cache record's fixed texts.
inline constexpr const char* ThumbsCache_DBKind = "TThumbBrowser DB";
inline constexpr double ThumbsCache_DBVersion = 2.0;

// What a cache lookup found for a thumb.
enum CacheRecordStatus : uint8_t {
  crsMissing,     // no open cache table, empty key, or no record with the key
  crsSmaller,     // the record was made for a smaller buffer size
  crsIncomplete,  // picture size or EXIF date missing, or the EXIF date negative
  crsComplete,
  crsKeyTooLong   // keys of 255 characters or more are never looked up or written
};

class TThumb {
 public:
  TThumb();
  virtual ~TThumb();
  TThumb(const TThumb&) = delete;
  TThumb& operator=(const TThumb&) = delete;

  // Takes the data, picture and drawing settings of Source (not the selected flag nor Tag).
  virtual void Assign(const TThumb& Source);
  // Recomputes the drawn sizes and areas from the display settings.
  virtual void UpdateLayout();
  // The plain thumb (frame and picture) with its top-left corner at (X, Y).
  virtual void Draw(TCanvas* Canvas, int32_t X, int32_t Y);

  // Makes the kept picture and reads the file's data (see LoadFromFileWithReader).
  void LoadFromFile(const QString& FileName);
  void LoadWithReader(const QString& FileName, const TTB_ThumbReader& Reader);
  // A custom reader first, then videos, camera RAW files, embedded EXIF thumbnails that fit the
  // picture, and reduced decoding. A decoding failure still finishes the picture, then reaches
  // the caller. A missing file does nothing.
  virtual void LoadFromFileWithReader(const QString& FileName, const TTB_Browser_FileFormat& Format);
  virtual void AssignPicture(const TBitmap* Source);
  virtual void AssignIEPicture(const TIEBitmap* Source);
  // Re-reads the picture size, resolution and EXIF data of the file; the picture, date, size and
  // key stay, and all of it stays for a file that cannot be read.
  void RefreshFileParams(const QString& FileName);
  // From parameters read by IO: the EXIF capture date (-2.0 without EXIF data) and texts.
  static TDateTime ReadExifDate(const TImageEnIO& IO);
  static QString ReadXPTitle(const TImageEnIO& IO);
  static QString ReadXPAuthor(const TImageEnIO& IO);
  static QString ReadXPComment(const TImageEnIO& IO);
  // Decodes the file into the kept picture at the smallest JPEG scale (1/8, 1/4, 1/2) that still
  // covers the buffer size, camera RAW at half size, never from the embedded thumbnail.
  void DecodeReduced(TImageEnIO& IO);
  // Reduces the kept picture to the buffer size with the resample filter (when Reduce).
  void FinishPicture(bool Reduce, bool Cacheable);
  // Whether the kept picture has the proportions of the file's picture.
  bool AspectMatchesPicture() const;

  void SetFileName(const QString& FileName);
  void ClearPicture();
  // The size the kept picture gets for a picture of W x H: never enlarged.
  void FitToBuffer(uint32_t W, uint32_t H, uint32_t& W2, uint32_t& H2) const;

  uint32_t DisplaySize() const { return FDisplaySize; }
  void SetDisplaySize(uint32_t Value);
  uint32_t BufferSize() const { return FBufferSize; }
  void SetBufferSize(uint32_t Value);
  uint32_t FrameSize() const { return FFrameSize; }
  void SetFrameSize(uint32_t Value);

  bool Cacheable = true;
  bool Loaded = false;
  bool Queued = false;
  bool Processed = false;
  TResampleFilter ResampleFilter = rfNearest;
  TResampleFilter DisplayFilter = rfNearest;
  TIEBitmap Picture;  // the kept picture, 24-bit
  void* WiaItem = nullptr;
  bool FromWia = false;
  bool HasExif = false;
  QString Folder;     // with a trailing separator
  QString Extension;  // with the dot
  QString FullName;
  QString Name;
  TDateTime FileDate = 0;
  // -1.0 none known, -2.0 the file has no EXIF data.
  TDateTime ExifDate = -1.0;
  QString ExifTitle;
  QString ExifAuthor;
  QString ExifComment;
  int64_t FileSize = 0;
  int32_t PictureWidth = 0;
  int32_t PictureHeight = 0;
  int32_t Resolution = 150;
  TColor BackColor = clWhite;
  TColor BackSelectedColor = clWhite;
  TColor CaptionFontColor = clBlack;
  TColor CaptionFontSelectedColor = clBlack;
  TColor FrameColor = RGB(0, 128, 255);
  TColor FrameSelectedColor = RGB(255, 127, 0);
  uint32_t KeptWidth = 100;
  uint32_t KeptHeight = 100;
  uint32_t DisplayWidth = 100;
  uint32_t DisplayHeight = 100;
  uint32_t ThumbWidth = 120;
  uint32_t ThumbHeight = 120;
  bool Selected = false;
  QString Key;
  std::unique_ptr<TBitmap> DrawBitmap;
  // Right after loading: the EXIF orientation the kept picture was turned by (0 when not turned).
  int32_t Tag = 0;

 protected:
  uint32_t FDisplaySize = 100;
  uint32_t FBufferSize = 100;
  uint32_t FFrameSize = 10;
};

// Areas of a thumb that HitTest reports.
enum : int32_t {
  ThumbHit_None,
  ThumbHit_Body,
  ThumbHit_CheckBox,
  ThumbHit_RotateLeft,   // sets the anticlockwise mark
  ThumbHit_RotateNone,   // sets the neutral mark
  ThumbHit_RotateRight,  // sets the clockwise mark
  ThumbHit_Info,
  ThumbHit_Caption
};

class TThumbEx : public TThumb {
 public:
  using TThumbCallback = std::function<void(TThumbEx*)>;
  using TThumbDrawCallback = std::function<void(TThumbEx*, TCanvas*, const TRect&)>;

  TThumbEx();
  ~TThumbEx() override;

  void Assign(const TThumb& Source) override;
  void UpdateLayout() override;
  // Display picture size and picture rectangle for a kept picture of W x H.
  void FitPicture(uint32_t W, uint32_t H);
  // The whole thumb with its top-left corner at (X, Y); Fast while the browser's loader runs.
  void Paint(TCanvas* Canvas, int32_t X, int32_t Y, bool Fast);
  // The area under a thumb-local point (ThumbHit_...).
  int32_t HitTest(Qt::MouseButton Button, int32_t Y, int32_t X) const;
  // Text shortened to fit Width in the caption font, keeping the extension after "..".
  QString EllipsizeCaption(const QString& Text, int32_t Width) const;
  // Then the rotation mark follows the turn of the kept picture when rotate buttons are shown.
  void LoadFromFileWithReader(const QString& FileName, const TTB_Browser_FileFormat& Format) override;
  // The caption lines of the caption settings, in their fixed order.
  void BuildCaptions();

  void SetElementFlags(uint8_t Value);
  void SetCaptionFont(TFont* Value);
  void SetButtonPictures(TBitmap* CheckOn, TBitmap* CheckOff, TBitmap* Info, TBitmap* RotateStrip);
  void SetRotateButtonStyle(uint8_t Value);
  void SetCaptionSettings(TTB_Thumb_CaptionsSettings Value);
  // These store the mark and tell the browser through the matching callback.
  void SetShown(bool Value);
  void SetSelected(bool Value);
  void SetChecked(bool Value);
  void SetRotation(uint8_t Value);

  // The current record of Table into the thumb; false when the table is closed or the record's
  // picture cannot be used.
  bool ReadFromCache(TnxTable* Table);
  // The thumb into a new record (Insert) or the current one; failures cancel the record and are
  // not passed on.
  void WriteToCache(TnxTable* Table, bool Insert, bool SkipPicture);

  TTB_Thumb_CaptionsSettings CaptionSettings() const { return FCaptionSettings; }
  uint8_t ElementFlags() const { return FElementFlags; }
  uint8_t Rotation() const { return FRotation; }
  bool Checked() const { return FChecked; }
  bool Shown() const { return FShown; }

  TPoint LastClickPoint{-1, -1};
  TRect InfoButtonRect{0, 0, 13, 13};
  TRect CheckBoxRect{0, 0, 13, 13};
  std::array<TRect, 3> RotateButtonRects{};  // clockwise, anticlockwise, neutral
  TRect FrameRect{}, InnerRect{}, PictureRect{}, CaptionRect{}, WholeRect{};
  TBitmap* CheckOnPicture = nullptr;  // the four button pictures belong to the browser
  TBitmap* CheckOffPicture = nullptr;
  TBitmap* InfoPicture = nullptr;
  TBitmap* RotateStripPicture = nullptr;
  TStringList CaptionLines;
  TFont* CaptionFont = nullptr;
  int32_t CaptionHeight = 0;
  int32_t RotateButtonHeight = 0;
  int32_t RotateButtonWidth = 16;
  uint8_t RotateButtonStyle = 0;  // 0 two buttons, 1 three
  TThumbCallback OnShownChanged, OnSelectedChanged, OnCheckedChanged, OnRotationChanged;
  TThumbDrawCallback OnDrawPicture, OnDrawFrame, OnDrawCaption;

 protected:
  bool FChecked = true;
  uint8_t FRotation = 1;      // 0 a quarter turn clockwise, 1 none, 2 a quarter turn anticlockwise
  uint8_t FElementFlags = 0;  // 1 captions, 2 check box, 4 rotate buttons, 8 info button
  TTB_Thumb_CaptionsSettings FCaptionSettings{cap_ShowFileName, cap_ShowDateTime};
  bool FShown = true;
};
