/*
 * Loads a reduced picture of an image file with its file and EXIF data, lays out a square cell
 * around it and draws that cell. Loading ends in FinishPicture, which shrinks the picture to the
 * buffer size, records the kept size and runs UpdateLayout. TThumbEx adds a check box, info and
 * rotate buttons and caption lines; its UpdateLayout computes the rectangles that Paint and
 * HitTest both rely on, so a change to flags, sizes, font or button pictures must be followed by a
 * new layout. ReadFromCache and WriteToCache exchange the reduced picture and its data with the
 * current table record, so a thumb can be filled without decoding its file.
 */
#include "KG_Comps/Thumb.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFontMetrics>

#include <cmath>

#include "KG_Comps/ThumbsBrowser_shell.h"
#include "KG_Comps/ThumbsCacheDB.h"
#include "KG_Comps/Thumbsbrowser_utils.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Resample32bit.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileNames.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Numeric.h"

namespace {

// Reduces a 24-bit picture with one of the pack's filters through the library's resizers.
void ResamplePicture(TIEBitmap& picture, int32_t w, int32_t h, TResampleFilter filter) {
  if (picture.Width() == w && picture.Height() == h) return;
  TBitmap& b = picture.VclBitmap();
  // A negative index means the filter has no kernel in the table. Then rfNone and rfNearest take
  // the nearest pixel, and other such filters fall back to bilinear.
  const int32_t kernel = Resample32bit_KernelOfFilter(filter);
  const Tmypix pix(false);
  if (kernel >= 0) {
    const TResampleKernelEntry& k = ResampleKernelTable[size_t(kernel)];
    Resample32bit_Stretch24bit(b, w, h, k.Support, k.Kernel);
  } else if (filter == rfNone || filter == rfNearest) {
    pix.ResizeNearest(b, w, h);
  } else {
    pix.ResizeBilinear(b, w, h);
  }
}

// Draws Picture scaled to W x H with the filter at (X, Y) of Canvas.
void StretchPicture(TCanvas& Canvas, const TIEBitmap& Picture, int32_t X, int32_t Y, int32_t W, int32_t H,
                    TResampleFilter Filter) {
  if (W <= 0 || H <= 0) return;
  // Scaling works on a copy, because ResamplePicture changes its argument and the caller's picture
  // must keep its pixels for later drawing.
  TIEBitmap scaled = Picture;
  try {
    ResamplePicture(scaled, W, H, Filter);
  } catch (const std::exception&) {
    return;  // nothing drawn rather than a half-scaled picture
  }
  Canvas.Draw(X, Y, scaled.VclBitmap());
}

// A 24-bit drawing bitmap of W x H filled with Back.
std::unique_ptr<TBitmap> NewDrawingBitmap(uint32_t W, uint32_t H, TColor Back) {
  auto bmp = std::make_unique<TBitmap>(int32_t(W), int32_t(H), pf24bit);
  bmp->Canvas().Brush.Color = Back;
  bmp->Canvas().Brush.Style = bsSolid;
  bmp->Canvas().FillRect(TRect{0, 0, int32_t(W), int32_t(H)});
  return bmp;
}

// "0.#" with the locale's decimal separator.
QString OneDecimal(double v) {
  // QString::number writes a point whatever the locale, so ".0" is cut before the separator is
  // replaced: 3.04 gives "3", 2.46 gives "2.5" or "2,5".
  QString t = QString::number(v, 'f', 1);
  if (t.endsWith(QLatin1String(".0"))) t.chop(2);
  return t.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
}

}  // namespace

TThumb::TThumb() = default;

TThumb::~TThumb() = default;

// Sizes are copied straight into the fields, not through the setters, because the layout results
// come along with them. Selected and Tag are not copied here.
void TThumb::Assign(const TThumb& Source) {
  if (&Source == this) return;
  Key = Source.Key;
  ResampleFilter = Source.ResampleFilter;
  DisplayFilter = Source.DisplayFilter;
  Picture = Source.Picture;
  Cacheable = Source.Cacheable;
  Loaded = Source.Loaded;
  Queued = Source.Queued;
  Processed = Source.Processed;
  WiaItem = Source.WiaItem;
  FromWia = Source.FromWia;
  FullName = Source.FullName;
  Name = Source.Name;
  Folder = Source.Folder;
  Extension = Source.Extension;
  FileDate = Source.FileDate;
  HasExif = Source.HasExif;
  ExifDate = Source.ExifDate;
  ExifTitle = Source.ExifTitle;
  ExifAuthor = Source.ExifAuthor;
  ExifComment = Source.ExifComment;
  FileSize = Source.FileSize;
  PictureWidth = Source.PictureWidth;
  PictureHeight = Source.PictureHeight;
  Resolution = Source.Resolution;
  FDisplaySize = Source.FDisplaySize;
  FBufferSize = Source.FBufferSize;
  BackColor = Source.BackColor;
  BackSelectedColor = Source.BackSelectedColor;
  CaptionFontColor = Source.CaptionFontColor;
  CaptionFontSelectedColor = Source.CaptionFontSelectedColor;
  FrameColor = Source.FrameColor;
  FrameSelectedColor = Source.FrameSelectedColor;
  FFrameSize = Source.FFrameSize;
  ThumbWidth = Source.ThumbWidth;
  ThumbHeight = Source.ThumbHeight;
  KeptWidth = Source.KeptWidth;
  KeptHeight = Source.KeptHeight;
  DisplayWidth = Source.DisplayWidth;
  DisplayHeight = Source.DisplayHeight;
}

// Fits the kept picture into the display square by its longer side and never enlarges it. Kept 400
// x 300 with display size 200 gives 200 x 150, while 100 x 80 stays as it is. The long double
// product cannot wrap as a 32-bit one could, and the branch conditions rule out a zero divisor.
void TThumb::UpdateLayout() {
  const uint32_t w = KeptWidth, h = KeptHeight, S = FDisplaySize;
  if (h < w && S < w) {
    DisplayWidth = S;
    DisplayHeight = uint32_t(Round((long double)S * h / w));
  } else if (h >= w && S < h) {
    DisplayWidth = uint32_t(Round((long double)S * w / h));
    DisplayHeight = S;
  } else {
    DisplayWidth = w;
    DisplayHeight = h;
  }
  ThumbWidth = 2 * FFrameSize + S;
  ThumbHeight = ThumbWidth;
}

// Draws the plain cell in an off-screen bitmap and copies it to Canvas in one step. Without a
// picture nothing is drawn, not even the frame.
void TThumb::Draw(TCanvas* Canvas, int32_t X, int32_t Y) {
  if (!Canvas || Picture.Width() <= 0 || Picture.Height() <= 0) return;
  auto bmp = NewDrawingBitmap(ThumbWidth, ThumbHeight, BackColor);
  TCanvas& cv = bmp->Canvas();
  // The pen straddles the outline, so the rectangle is inset by half the frame width to keep the
  // stroke inside the cell.
  const int32_t half = int32_t(FFrameSize / 2);
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = Selected ? BackSelectedColor : BackColor;
  cv.Pen.Width = int32_t(FFrameSize);
  cv.Pen.Color = Selected ? FrameSelectedColor : FrameColor;
  cv.Rectangle(half, half, int32_t(ThumbWidth) - half, int32_t(ThumbHeight) - half);
  // The picture is centred: a 208 pixel cell with a 200 x 150 picture places it at 4, 29.
  StretchPicture(cv, Picture, (int32_t(ThumbWidth) - int32_t(DisplayWidth)) / 2,
                 (int32_t(ThumbHeight) - int32_t(DisplayHeight)) / 2, int32_t(DisplayWidth), int32_t(DisplayHeight),
                 DisplayFilter);
  Canvas->Draw(X, Y, *bmp);
}

void TThumb::LoadFromFile(const QString& FileName) { LoadFromFileWithReader(FileName, TTB_Browser_FileFormat{}); }

void TThumb::LoadWithReader(const QString& FileName, const TTB_ThumbReader& Reader) {
  TTB_Browser_FileFormat f;
  ThumbsUtils_ClearFileFormat(f);
  f.Reader = Reader;
  LoadFromFileWithReader(FileName, f);
}

// Returns -2 when the file has no EXIF data. The captions treat a date that is not above 0 as
// unknown, and the cache stores a negative one as 0.
TDateTime TThumb::ReadExifDate(const TImageEnIO& IO) {
  if (!IO.Params.EXIF_HasEXIFData) return -2.0;
  // The IO hands the capture date over already read; its EXIF text form goes through the
  // browser's date reading like any other.
  const QDateTime d = IO.Params.EXIF_DateTimeOriginal;
  return ThumbsShell_ParseExifDate(d.isValid() ? d.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")) : QString());
}

QString TThumb::ReadXPTitle(const TImageEnIO& IO) { return IO.Params.EXIF_XPTitle; }
QString TThumb::ReadXPAuthor(const TImageEnIO& IO) { return IO.Params.EXIF_XPAuthor; }
QString TThumb::ReadXPComment(const TImageEnIO& IO) { return IO.Params.EXIF_XPComment; }

// Fills the thumb from a file: file data first, then EXIF, then the picture from the custom
// reader, an embedded preview or a full decode. A missing file or an empty name returns silently
// and leaves the thumb as it was. A decoding error reaches the caller after the thumb has been
// finished.
void TThumb::LoadFromFileWithReader(const QString& FileName, const TTB_Browser_FileFormat& Format) {
  const QFileInfo info(FileName);
  if (FileName.isEmpty() || !info.isFile()) return;
  // This must come first: the key, the extension tests and the decoding below use the FullName and
  // Extension it sets.
  SetFileName(FileName);
  Tag = 0;
  FileDate = DateTimeFromQt(info.lastModified());
  FileSize = info.size();
  Key = ThumbsBrowser_CacheKey(FullName, FileSize, FileDate);
  if (ThumbsUtils_IsVideoExt(Extension) && !Format.Reader) {
    // No video frames can be read here: the thumb is shown without a picture.
    Picture.Clear();
    FinishPicture(true, true);
    return;
  }
  try {
    TImageEnIO io(&Picture);
    const bool custom = bool(Format.Reader);
    try {
      io.ParamsFromFile(FileName);
    } catch (const EKavroError&) {
      // A custom format is the reader's own business; any other file that cannot be read fails.
      if (!custom) throw;
    }
    // A copy is taken because the decoding below changes io.Params, while the size, orientation
    // and embedded preview read here are still consulted afterwards.
    const TIOParams params = io.Params;
    PictureWidth = params.Width;
    PictureHeight = params.Height;
    Resolution = params.DpiX;
    HasExif = params.EXIF_HasEXIFData;
    if (HasExif) {
      ExifDate = ReadExifDate(io);
      ExifTitle = ReadXPTitle(io);
      ExifAuthor = ReadXPAuthor(io);
      ExifComment = ReadXPComment(io);
    }
    if (custom) {
      // The reader receives a 50 x 50 picture already filled with BackColor, the bytes of each
      // pixel being in blue, green, red order.
      Picture.Allocate(50, 50);
      for (int32_t y = 0; y < 50; ++y) {
        uint8_t* row = Picture.ScanLine(y);
        for (int32_t x = 0; x < 50; ++x) {
          row[3 * x] = GetBValue(BackColor);
          row[3 * x + 1] = GetGValue(BackColor);
          row[3 * x + 2] = GetRValue(BackColor);
        }
      }
      bool cacheable = true;
      // The reader may clear the cacheable flag. If it returns false, the file goes on to the
      // ordinary decoding below.
      if (Format.Reader(cacheable, Picture, FullName, 0)) {
        FinishPicture(true, cacheable);
        return;
      }
    }
    // A video gets here only when its custom reader declined, since one without a reader has
    // returned above.
    if (ThumbsUtils_IsVideoExt(Extension)) {
      Picture.Clear();
    } else if (ThumbsUtils_IsRawExt(Extension)) {
      // RAW sources are tried from cheap to costly: the preview already read with the parameters,
      // then a preview loaded from the file, then the RAW data at half size.
      io.Params.RequestedWidth = int32_t(FBufferSize);
      io.Params.RequestedHeight = int32_t(FBufferSize);
      if (!params.EXIF_Bitmap.Empty()) {
        Picture = params.EXIF_Bitmap;
      } else {
        io.Params.RAW_HalfSize = true;
        io.Params.JPEG_GetExifThumbnail = true;
        io.AttachedIEBitmap(&Picture);
        try {
          ThumbsUtils_LoadPicture(io, FullName);
        } catch (const EKavroError&) {
          Picture.Clear();  // no embedded preview: the RAW data are decoded below
        }
      }
      // The preview is turned in its pixels, so Tag stays 0 and TThumbEx adds no rotation of its
      // own. A .dng preview is not turned. This stands before the RAW decode, whose result must
      // not pass through it.
      if (params.EXIF_Orientation > 1 && QString::compare(Extension, QLatin1String(".dng"), Qt::CaseInsensitive) != 0 &&
          !Picture.Empty()) {
        ThumbsUtils_ApplyOrientation(Picture, ThumbsUtils_MapRawOrientation(params.EXIF_Orientation));
        Tag = 0;
      }
      if (Picture.Empty()) {
        io.Params.JPEG_GetExifThumbnail = false;
        io.Params.RAW_HalfSize = true;
        io.AttachedIEBitmap(&Picture);
        ThumbsUtils_LoadPicture(io, FullName);
      }
    } else if (params.Width > 0 && params.Height > 0) {
      Tag = 0;
      const TIEBitmap& embedded = params.EXIF_Bitmap;
      if (HasExif && !embedded.Empty()) {
        const int32_t o = params.EXIF_Orientation;
        const double tw = embedded.Width(), th = embedded.Height();
        // The embedded preview counts as matching when its aspect ratio is within 0.08 of the
        // file's. 160 x 120 matches 4000 x 3000, but against 6000 x 4000 the ratios are 1.33 and
        // 1.5, so the file itself is decoded.
        const bool fits = std::fabs(tw / th - double(params.Width) / double(params.Height)) <= 0.08;
        // With an orientation other than 0 or 1 a matching preview is passed over and the file
        // decoded. Only an upright preview of differing proportions is used: 120 x 160 for a 4000
        // x 3000 file with orientation 6 is taken, passed through ApplyOrientation, and leaves 6
        // in Tag for TThumbEx to read.
        if (o != 0 && o != 1) {
          if (fits) {
            DecodeReduced(io);
          } else if (tw < th) {
            Picture = embedded;
            ThumbsUtils_ApplyOrientation(Picture, o);
            Tag = o;
          } else {
            DecodeReduced(io);
          }
        } else if (fits) {
          Picture = embedded;
        } else {
          DecodeReduced(io);
        }
      } else {
        DecodeReduced(io);
      }
    }
  } catch (...) {
    // Whatever picture was obtained is still reduced and laid out, so the thumb can be drawn after
    // the caller has handled the error.
    FinishPicture(true, true);
    throw;
  }
  FinishPicture(true, true);
}

// Asks the decoder for a picture near the buffer size, which spares memory on large files;
// FinishPicture does the exact reduction. The EXIF thumbnail is switched off so that the main
// image is read. FullName must already be set.
void TThumb::DecodeReduced(TImageEnIO& IO) {
  IO.Params.RequestedWidth = int32_t(FBufferSize);
  IO.Params.RequestedHeight = int32_t(FBufferSize);
  IO.Params.RAW_HalfSize = true;
  IO.Params.JPEG_GetExifThumbnail = false;
  IO.AttachedIEBitmap(&Picture);
  ThumbsUtils_LoadPicture(IO, FullName);
}

// Takes a ready picture in place of a decoded one. PictureWidth and PictureHeight are untouched,
// so they go on describing the file and not this bitmap.
void TThumb::AssignPicture(const TBitmap* Source) {
  if (!Source) return;
  Picture.Assign(*Source);
  FinishPicture(true, true);
}

void TThumb::AssignIEPicture(const TIEBitmap* Source) {
  if (!Source) return;
  Picture = *Source;
  FinishPicture(true, true);
}

// Rereads dimensions, resolution and EXIF data only. The picture, key, file size and file date
// stay as they are.
void TThumb::RefreshFileParams(const QString& FileName) {
  if (FileName.isEmpty()) return;
  TImageEnIO io;
  try {
    io.ParamsFromFile(FileName);
  } catch (const EKavroError&) {
    // A damaged file has nothing more to tell: the thumb keeps what it knew, as when it was read.
    return;
  }
  PictureWidth = io.Params.Width;
  PictureHeight = io.Params.Height;
  Resolution = io.Params.DpiX;
  ExifDate = ReadExifDate(io);
  HasExif = io.Params.EXIF_HasEXIFData;
  if (HasExif) {
    ExifTitle = ReadXPTitle(io);
    ExifAuthor = ReadXPAuthor(io);
    ExifComment = ReadXPComment(io);
  }
}

// Common end of loading and assigning. Flattening comes before the reduction, because the resizers
// work on 24-bit pixels. An empty picture leaves the kept size and layout unchanged.
void TThumb::FinishPicture(bool Reduce, bool CacheableValue) {
  Cacheable = CacheableValue;
  // Transparent areas show the IO's white background, as the picture was read.
  if (Picture.HasAlphaChannel()) Picture.Flatten(clWhite);
  if (!Reduce || Picture.Empty()) return;
  uint32_t w = 0, h = 0;
  FitToBuffer(uint32_t(Picture.Width()), uint32_t(Picture.Height()), w, h);
  KeptWidth = w;
  KeptHeight = h;
  UpdateLayout();
  try {
    // Rounding can bring the short side to 0: 10000 x 10 with a buffer of 128 gives a height of
    // 0.128. The bitmap is therefore given at least one pixel each way.
    ResamplePicture(Picture, int32_t(std::max(1u, w)), int32_t(std::max(1u, h)), ResampleFilter);
  } catch (const std::exception&) {
    // The picture keeps its size; it is drawn scaled all the same.
  }
}

// Compares the proportions of the file and the kept picture. Unknown sizes count as a match. For a
// 4000 x 3000 file, a kept 200 x 150 matches, while 150 x 200 differs by 0.58 and does not.
bool TThumb::AspectMatchesPicture() const {
  if (PictureWidth == 0 || PictureHeight == 0 || KeptWidth == 0 || KeptHeight == 0) return true;
  return std::fabs(double(PictureWidth) / PictureHeight - double(KeptWidth) / KeptHeight) < 0.2;
}

void TThumb::SetFileName(const QString& FileName) {
  FullName = FileName;
  Name = ExtractFileName(FileName);
  Folder = ExtractFilePath(FileName);
  // The extension keeps its leading dot, which the comparison with ".dng" during loading depends
  // on.
  Extension = ExtractFileExt(FileName);
}

// Only the pixels go; the kept size and layout remain, so the cell keeps its geometry.
void TThumb::ClearPicture() { Picture.Clear(); }

// Shrinks a size so that its longer side equals the buffer size, and returns smaller sizes
// unchanged. With a buffer of 200, 4000 x 3000 becomes 200 x 150 and 90 x 60 stays. The result can
// be 0 on the short side of a very narrow picture.
void TThumb::FitToBuffer(uint32_t W, uint32_t H, uint32_t& W2, uint32_t& H2) const {
  const uint32_t b = FBufferSize;
  if ((W > b || H > b) && W > 0 && H > 0) {
    if (H >= W) {
      H2 = b;
      W2 = uint32_t(Round((long double)W * b / H));
    } else {
      W2 = b;
      H2 = uint32_t(Round((long double)H * b / W));
    }
  } else {
    W2 = W;
    H2 = H;
  }
}

void TThumb::SetDisplaySize(uint32_t Value) {
  FDisplaySize = Value;
  UpdateLayout();
}

// The picture already held is not resampled; the new size applies to pixels from the next load or
// assignment on.
void TThumb::SetBufferSize(uint32_t Value) {
  FBufferSize = Value;
  UpdateLayout();
}

void TThumb::SetFrameSize(uint32_t Value) {
  FFrameSize = Value;
  UpdateLayout();
}

// ---------------------------------------------------------------------------------------------
TThumbEx::TThumbEx() = default;

TThumbEx::~TThumbEx() = default;

// Accepts a plain TThumb too, in which case only the base part is copied and the elements of this
// thumb stay.
void TThumbEx::Assign(const TThumb& Source) {
  TThumb::Assign(Source);
  const auto* ex = dynamic_cast<const TThumbEx*>(&Source);
  if (!ex || ex == this) return;
  LastClickPoint = ex->LastClickPoint;
  // Only the pointers to the button pictures and caption font are copied, so both thumbs use the
  // same objects, which must outlive them.
  CheckOnPicture = ex->CheckOnPicture;
  CheckOffPicture = ex->CheckOffPicture;
  InfoPicture = ex->InfoPicture;
  RotateStripPicture = ex->RotateStripPicture;
  FElementFlags = ex->FElementFlags;
  CaptionLines.Assign(ex->CaptionLines);
  CaptionFont = ex->CaptionFont;
  FCaptionSettings = ex->FCaptionSettings;
  CaptionHeight = ex->CaptionHeight;
  RotateButtonStyle = ex->RotateButtonStyle;
  FShown = ex->FShown;
  // State is written to the fields directly, so no change handler runs during a copy.
  Selected = ex->Selected;
  FChecked = ex->FChecked;
  FRotation = ex->FRotation;
  OnShownChanged = ex->OnShownChanged;
  OnSelectedChanged = ex->OnSelectedChanged;
  OnCheckedChanged = ex->OnCheckedChanged;
  OnRotationChanged = ex->OnRotationChanged;
  OnDrawPicture = ex->OnDrawPicture;
  OnDrawFrame = ex->OnDrawFrame;
  OnDrawCaption = ex->OnDrawCaption;
  // The element rectangles are not copied; they are rebuilt here from the copied flags, pictures
  // and sizes.
  UpdateLayout();
}

// Computes the element rectangles in cell coordinates. The order matters: button sizes decide
// where the caption starts and how much room the picture gets. Right and bottom edges of the
// square are inclusive: frame 4 and display size 200 give side 208, b 207 and an inner square from
// 4 to 203.
void TThumbEx::UpdateLayout() {
  TThumb::UpdateLayout();
  const int32_t F = int32_t(FFrameSize), S = int32_t(FDisplaySize);
  const int32_t side = 2 * F + S, b = side - 1;
  FrameRect = {0, 0, b, b};
  InnerRect = {F, F, b - F, b - F};
  // The check box sits in the lower left corner and takes its size from the unchecked picture, so
  // the checked one should have the same size.
  if ((FElementFlags & 2) && CheckOffPicture) {
    const int32_t w = CheckOffPicture->Width(), h = CheckOffPicture->Height();
    CheckBoxRect = {F + 1, b - F - h - 1, F + w, b - F};
  } else {
    CheckBoxRect = {};
  }
  if ((FElementFlags & 8) && InfoPicture) {
    const int32_t w = InfoPicture->Width(), h = InfoPicture->Height();
    InfoButtonRect = {b - F - w - 2, b - F - h - 2, b - F, b - F};
  } else {
    InfoButtonRect = {};
  }
  // Each line takes twice the font size: three lines at size 8 need 48 pixels. Paint spaces the
  // lines by the same rule, so the two must change together.
  CaptionHeight = (FElementFlags & 1) && CaptionFont
                      ? 2 * ThumbsUtils_CountCaptionLines(FCaptionSettings) * CaptionFont->Size()
                      : 0;
  if (FElementFlags & 4) {
    // Buttons are squares with the strip's height as their side, or 16 without a strip.
    RotateButtonHeight = RotateStripPicture ? RotateStripPicture->Height() : 16;
    RotateButtonWidth = RotateButtonHeight;
  } else {
    RotateButtonHeight = 0;
    RotateButtonWidth = 16;
  }
  const int32_t c = RotateButtonWidth, h = RotateButtonHeight;
  // Style 1 puts three buttons in a row below the square, in the order 0, 2, 1 from left to right.
  // With side 208 and buttons of 16 they start at 80, 96 and 112. Other styles lay two buttons
  // over the upper corners and park the third outside the cell.
  if (RotateButtonStyle == 1) {
    const int32_t e = (side - 3 * c) / 2;
    RotateButtonRects[0] = {e, side, e + c, side + h};
    RotateButtonRects[2] = {e + c, side, e + 2 * c, side + h};
    RotateButtonRects[1] = {e + 2 * c, side, e + 3 * c, side + h};
  } else {
    RotateButtonRects[0] = {F, F, F + c, F + h};
    RotateButtonRects[1] = {b - F - c, F, b - F, F + h};
    RotateButtonRects[2] = {-1, -1, -1, -1};
  }
  const int32_t t = std::max(RotateButtonRects[1].Bottom, b);
  CaptionRect = {0, t, side, t + CaptionHeight};
  // This needs the button rectangles set above, since it keeps the picture clear of them.
  FitPicture(KeptWidth, KeptHeight);
  // A button row below the square adds its own height (its bottom is exclusive, b inclusive).
  ThumbHeight = uint32_t(side + std::max(0, RotateButtonRects[1].Bottom - side) + CaptionHeight);
  WholeRect = {0, 0, side, int32_t(ThumbHeight)};
}

// Sets DisplayWidth, DisplayHeight and PictureRect for a picture of W x H, leaving room for the
// buttons inside the square. Margins are taken from one axis only, because a picture that clears
// the buttons vertically may use the full width, and the other way round. A zero size leaves the
// display size as it was.
void TThumbEx::FitPicture(uint32_t W, uint32_t H) {
  PictureRect = InnerRect;
  if (W == 0 || H == 0) return;
  int32_t m = 0, v = 0;
  auto widen = [&](const TRect& r) {
    m = std::max(m, r.Width() + 2);
    v = std::max(v, r.Height() + 2);
  };
  if (FElementFlags & 8) widen(InfoButtonRect);
  if (FElementFlags & 2) widen(CheckBoxRect);
  // The row of style 1 lies below the square and so takes no room from the picture.
  if ((FElementFlags & 4) && RotateButtonStyle == 0) widen(RotateButtonRects[0]);
  const int32_t iw = InnerRect.Right - InnerRect.Left + 1, ih = InnerRect.Bottom - InnerRect.Top + 1;
  const int32_t aw = std::min(iw - 2 * m, int32_t(FBufferSize));
  const int32_t ah = std::min(ih - 2 * v, int32_t(FBufferSize));
  int32_t boxW = 0, boxH = 0;
  // The tighter axis gets the full inner length. With an inner square of 200, margins of 20 and a
  // large enough buffer, aw and ah are 160; a 400 x 300 picture is limited by its width, so the
  // box is 200 x 160 and only the upper and lower margins remain.
  if (double(ah) / H >= double(aw) / W) {
    boxW = iw;
    boxH = ah;
    m = 0;
  } else {
    boxW = aw;
    boxH = ih;
    v = 0;
  }
  int32_t w = int32_t(W), h = int32_t(H);
  ThumbsUtils_FitIntoBox(w, h, boxW, boxH);
  // Margins wider than a small square can make the box negative, and a negative value would become
  // a huge unsigned one.
  DisplayWidth = uint32_t(std::max(0, w));
  DisplayHeight = uint32_t(std::max(0, h));
  PictureRect = {InnerRect.Left + m, InnerRect.Top + v, InnerRect.Right - m, InnerRect.Bottom - v};
}

// Composes the whole cell off screen and copies it once. Frame, picture, check box, caption,
// rotate buttons and info button follow in that order, so later elements cover earlier ones. The
// handlers draw on the off-screen canvas in cell coordinates, not at X, Y.
void TThumbEx::Paint(TCanvas* Canvas, int32_t X, int32_t Y, bool Fast) {
  if (!Canvas) return;
  auto bmp = NewDrawingBitmap(ThumbWidth, ThumbHeight, BackColor);
  TCanvas& cv = bmp->Canvas();
  const int32_t F = int32_t(FFrameSize), side = 2 * F + int32_t(FDisplaySize);
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = Selected ? BackSelectedColor : BackColor;
  cv.Pen.Color = Selected ? FrameSelectedColor : FrameColor;
  cv.Pen.Width = F;
  cv.Rectangle(1, 1, side, side);
  if (OnDrawFrame) OnDrawFrame(this, &cv, FrameRect);

  if (Picture.Width() > 0 && Picture.Height() > 0) {
    TIEBitmap turned;
    const TIEBitmap* pic = &Picture;
    // Rotation 1 means unturned, 2 turns by 90 and any other value by 270. The turn is made on a
    // copy, so Picture keeps its stored orientation.
    if (FRotation != 1) {
      try {
        turned = Picture;
        TImageEnProc(&turned.VclBitmap()).Rotate(FRotation == 2 ? 90 : 270);
        pic = &turned;
      } catch (const std::exception&) {
        pic = &Picture;  // drawn unturned
      }
      // A quarter turn swaps the sides, so the fit is repeated with height and width exchanged.
      // UpdateLayout fits the unturned size only.
      FitPicture(uint32_t(Picture.Height()), uint32_t(Picture.Width()));
    } else {
      FitPicture(uint32_t(Picture.Width()), uint32_t(Picture.Height()));
    }
    int32_t dw = pic->Width(), dh = pic->Height();
    // The picture is scaled only if it exceeds the display size both ways. One that fits on either
    // side is drawn at its own size, so 200 x 150 against 200 x 149 needs no resampling, and small
    // pictures are not enlarged.
    if (!(dw <= int32_t(DisplayWidth) || dh <= int32_t(DisplayHeight))) {
      dw = int32_t(DisplayWidth);
      dh = int32_t(DisplayHeight);
    }
    const TRect& r = PictureRect;
    StretchPicture(cv, *pic, r.Left + (r.Right + 1 - r.Left - dw) / 2, r.Top + (r.Bottom + 1 - r.Top - dh) / 2, dw, dh,
                   Fast ? rfLinear : DisplayFilter);
  }
  // This runs even without a picture, so a handler can draw its own content in the inner square.
  if (OnDrawPicture) OnDrawPicture(this, &cv, InnerRect);

  if ((FElementFlags & 2) && CheckOnPicture && CheckOffPicture)
    cv.Draw(CheckBoxRect.Left, CheckBoxRect.Top, FChecked ? *CheckOnPicture : *CheckOffPicture);

  if ((FElementFlags & 1) && CaptionFont) {
    if (Selected) {
      cv.Brush.Color = FrameSelectedColor;
      cv.FillRect(CaptionRect);
    }
    // A clear brush keeps the text from painting a background over the selection colour.
    cv.Brush.Style = bsClear;
    cv.Font = *CaptionFont;
    cv.Font.Color = Selected ? CaptionFontSelectedColor : CaptionFontColor;
    const int32_t lineHeight = 2 * CaptionFont->Size();
    const int32_t width = CaptionRect.Width();
    for (int i = 0; i < CaptionLines.Count(); ++i) {
      const QString text = EllipsizeCaption(CaptionLines.Strings(i), width);
      const int32_t x = CaptionRect.Left + (width - cv.TextWidth(text)) / 2;
      const int32_t y = CaptionRect.Top + i * lineHeight;
      cv.TextRect(TRect{x, y, CaptionRect.Right, CaptionRect.Bottom}, x, y, text);
    }
  }
  if (OnDrawCaption) OnDrawCaption(this, &cv, CaptionRect);

  if (FElementFlags & 4) {
    cv.Brush.Style = bsSolid;
    const bool three = RotateButtonStyle == 1;
    cv.FillRect(RotateButtonRects[1]);
    if (three) cv.FillRect(RotateButtonRects[2]);
    cv.FillRect(RotateButtonRects[0]);
    if (RotateStripPicture) {
      const int32_t c = RotateButtonWidth, h = RotateButtonHeight;
      // The strip holds six images side by side: 0 to 2 are the ordinary buttons, 3 to 5 the same
      // buttons marking the current turn. With 16 pixel buttons, image 4 is copied from x 64 up to
      // 80.
      auto copy = [&](const TRect& area, int32_t image) {
        cv.CopyRect(TRect{area.Left, area.Top, area.Left + c, area.Top + h}, RotateStripPicture->Canvas(),
                    TRect{image * c, 0, image * c + c, h});
      };
      copy(RotateButtonRects[0], FRotation == 0 ? 3 : 0);
      if (three) copy(RotateButtonRects[2], FRotation == 1 ? 4 : 1);
      copy(RotateButtonRects[1], FRotation == 2 ? 5 : 2);
    }
  }
  if ((FElementFlags & 8) && InfoPicture) cv.Draw(InfoButtonRect.Left, InfoButtonRect.Top, *InfoPicture);
  Canvas->Draw(X, Y, *bmp);
}

// Shortens a caption to fit within Width less 4 pixels, keeping the file extension visible. If
// "holiday_beach.jpg" is cut to "holiday_bea", five more characters go to make room and the result
// is "holida...jpg". Text that fits is returned unchanged.
QString TThumbEx::EllipsizeCaption(const QString& Text, int32_t Width) const {
  const QFontMetrics fm(CaptionFont ? CaptionFont->ToQFont() : TFont().ToQFont());
  QString result = Text;
  while (!result.isEmpty() && fm.horizontalAdvance(result) >= Width - 4) result.chop(1);
  if (result.size() == Text.size()) return result;
  const QString ext = ExtractFileExt(Text);
  if (!ext.isEmpty()) {
    result.chop(std::min(ext.size() + 1, result.size()));
    return result + QStringLiteral("..") + ext;
  }
  result.chop(std::min<qsizetype>(2, result.size()));
  return result + QStringLiteral("..");
}

// Note that Y comes before X. Both are relative to the cell's corner. Elements are tested before
// the body, because the body's rectangle contains them.
int32_t TThumbEx::HitTest(Qt::MouseButton Button, int32_t Y, int32_t X) const {
  if (Button == Qt::RightButton) return ThumbHit_None;
  const TPoint p{X, Y};
  const bool inside = ThumbsUtils_PointInRect(p, WholeRect);
  if ((FElementFlags & 1) && ThumbsUtils_PointInRect(p, CaptionRect)) return ThumbHit_Caption;
  if ((FElementFlags & 2) && ThumbsUtils_PointInRect(p, CheckBoxRect)) return ThumbHit_CheckBox;
  if ((FElementFlags & 8) && ThumbsUtils_PointInRect(p, InfoButtonRect)) return ThumbHit_Info;
  if (!(FElementFlags & 4)) return inside ? ThumbHit_Body : ThumbHit_None;
  // Button 0 turns right and button 1 turns left, though button 0 is the leftmost of them on
  // screen.
  const bool inRight = ThumbsUtils_PointInRect(p, RotateButtonRects[0]);
  const bool inLeft = ThumbsUtils_PointInRect(p, RotateButtonRects[1]);
  if (RotateButtonStyle == 1) {
    if (inRight) return ThumbHit_RotateRight;
    if (ThumbsUtils_PointInRect(p, RotateButtonRects[2])) return ThumbHit_RotateNone;
    if (inLeft) return ThumbHit_RotateLeft;
  } else {
    // Each button toggles its own turn.
    if (inRight) return FRotation == 0 ? ThumbHit_RotateNone : ThumbHit_RotateRight;
    if (inLeft) return FRotation == 2 ? ThumbHit_RotateNone : ThumbHit_RotateLeft;
  }
  return inside ? ThumbHit_Body : ThumbHit_None;
}

// Tag carries the orientation left by the base loading. With rotate buttons shown, 6 becomes
// rotation 0, 8 becomes 2 and 0 becomes 1, while other values keep the present rotation. Tag is
// then cleared so that it is used once. Without the buttons the picture is always shown unturned.
void TThumbEx::LoadFromFileWithReader(const QString& FileName, const TTB_Browser_FileFormat& Format) {
  TThumb::LoadFromFileWithReader(FileName, Format);
  if (FElementFlags & 4) {
    if (Tag == 0) SetRotation(1);
    else if (Tag == 6) SetRotation(0);
    else if (Tag == 8) SetRotation(2);
    Tag = 0;
  } else {
    SetRotation(1);
  }
}

// Builds one line per chosen setting in a fixed order. Missing EXIF values get a placeholder
// instead of being left out, so the number of lines depends on the settings alone, as the caption
// height expects. Loading does not call this, so it must be run again once new file data are in.
void TThumbEx::BuildCaptions() {
  CaptionLines.Clear();
  const QString dateFormat = FormatSettings().ShortDateFormat + QStringLiteral(" hh:mm");
  const QString unknown = QStringLiteral("????");
  const TTB_Thumb_CaptionsSettings& c = FCaptionSettings;
  // Shown whole: a byte it cannot show is marked, a newline or tab shows as its symbol.
  if (c.Has(cap_ShowFileName)) CaptionLines.Add(FileName_Shown(Name));
  if (c.Has(cap_ShowDateTime)) CaptionLines.Add(FormatDateTime(dateFormat, FileDate));
  if (c.Has(cap_ShowEXIFDateTime))
    CaptionLines.Add(ExifDate > 0 ? FormatDateTime(dateFormat, ExifDate) : QStringLiteral("????" "/??" "/??" " ??:??"));
  if (c.Has(cap_ShowEXIF_XPAuthor)) CaptionLines.Add(ExifAuthor.isEmpty() ? unknown : ExifAuthor);
  if (c.Has(cap_ShowEXIF_XPTitle)) CaptionLines.Add(ExifTitle.isEmpty() ? unknown : ExifTitle);
  if (c.Has(cap_ShowEXIF_XPComment)) CaptionLines.Add(ExifComment.isEmpty() ? unknown : ExifComment);
  if (c.Has(cap_ShowFileSize)) {
    // Exactly 1048576 bytes is not above 1 and shows as "1024 Kb"; 1572864 bytes shows as "1.5
    // Mb".
    const double mb = double(FileSize) / 1048576.0;
    CaptionLines.Add(mb > 1 ? OneDecimal(mb) + QStringLiteral(" Mb") : OneDecimal(double(FileSize) / 1024.0) + QStringLiteral(" Kb"));
  }
  if (c.Has(cap_ShowDimensions))
    CaptionLines.Add(QString::number(PictureWidth) + QStringLiteral(" X ") + QString::number(PictureHeight));
}

// The bits are 1 for the caption, 2 for the check box, 4 for the rotate buttons and 8 for the info
// button.
void TThumbEx::SetElementFlags(uint8_t Value) {
  FElementFlags = Value;
  UpdateLayout();
}

// The font is held by pointer and its size is read during layout, so changing the size of the same
// font object later needs another UpdateLayout.
void TThumbEx::SetCaptionFont(TFont* Value) {
  CaptionFont = Value;
  UpdateLayout();
}

// The thumb keeps these pointers without deleting them; the caller must keep the bitmaps alive
// while the thumb uses them. A null picture drops or simplifies its element.
void TThumbEx::SetButtonPictures(TBitmap* CheckOn, TBitmap* CheckOff, TBitmap* Info, TBitmap* RotateStrip) {
  CheckOnPicture = CheckOn;
  CheckOffPicture = CheckOff;
  InfoPicture = Info;
  RotateStripPicture = RotateStrip;
  UpdateLayout();
}

void TThumbEx::SetRotateButtonStyle(uint8_t Value) {
  RotateButtonStyle = Value;
  UpdateLayout();
}

void TThumbEx::SetCaptionSettings(TTB_Thumb_CaptionsSettings Value) {
  FCaptionSettings = Value;
  BuildCaptions();
  UpdateLayout();
}

// The handler runs after the value is stored and also when it has not changed, so a handler that
// calls this setter again on the same thumb would recurse.
void TThumbEx::SetShown(bool Value) {
  FShown = Value;
  if (OnShownChanged) OnShownChanged(this);
}

void TThumbEx::SetSelected(bool Value) {
  Selected = Value;
  if (OnSelectedChanged) OnSelectedChanged(this);
}

void TThumbEx::SetChecked(bool Value) {
  FChecked = Value;
  if (OnCheckedChanged) OnCheckedChanged(this);
}

// No layout is run here, because Paint refits the picture for the current turn each time.
void TThumbEx::SetRotation(uint8_t Value) {
  FRotation = Value;
  if (OnRotationChanged) OnRotationChanged(this);
}

// Fills the thumb from the table's current record, which the caller must have found. False means
// the thumb has to be made from its file. The data fields are read only after the picture has
// decoded, so a failed read leaves them alone.
bool TThumbEx::ReadFromCache(TnxTable* Table) {
  if (!Table || !Table->Active()) return false;
  try {
    const QByteArray jpeg = Table->FieldValue(QStringLiteral("Thumb")).toByteArray();
    if (jpeg.isEmpty()) return false;
    TImageEnIO io(&Picture);
    io.LoadFromBuffer(reinterpret_cast<const uint8_t*>(jpeg.constData()), size_t(jpeg.size()), ioJPEG);
  } catch (const EKavroError&) {
    // A damaged stored picture reads as none: the thumb is made from its file again.
    Picture.Clear();
    return false;
  }
  if (Picture.Width() <= 0 || Picture.Height() <= 0) return false;
  PictureWidth = int32_t(Table->FieldValue(QStringLiteral("Picture_Width")).toLongLong());
  PictureHeight = int32_t(Table->FieldValue(QStringLiteral("Picture_Height")).toLongLong());
  ExifDate = Table->FieldValue(QStringLiteral("ExifFileDate")).toDouble();
  ExifTitle = Table->FieldValue(QStringLiteral("ExifXPTitle")).toString();
  ExifAuthor = Table->FieldValue(QStringLiteral("ExifXPAuthor")).toString();
  ExifComment = Table->FieldValue(QStringLiteral("ExifXPComments")).toString();
  Resolution = int32_t(Table->FieldValue(QStringLiteral("Picture_Res")).toLongLong());
  Picture.RemoveAlphaChannel();
  // The stored picture was already reduced when written, so its own size becomes the kept size and
  // no further reduction is made.
  KeptWidth = uint32_t(Picture.Width());
  KeptHeight = uint32_t(Picture.Height());
  UpdateLayout();
  return true;
}

// Adds a record or edits the current one. SkipPicture leaves the picture field unwritten, so an
// edited record keeps the one it holds.
void TThumbEx::WriteToCache(TnxTable* Table, bool Insert, bool SkipPicture) {
  if (!Table || !Table->Active()) return;
  try {
    if (Insert) Table->Insert();
    else Table->Edit();
    if (!SkipPicture && Picture.Width() > 0 && Picture.Height() > 0) {
      TImageEnIO io(&Picture);
      io.Params.JPEG_Quality = 88;
      io.Params.JPEG_Smooth = 20;
      io.Params.JPEG_OptimalHuffman = true;
      Table->SetFieldValue(QStringLiteral("Thumb"), io.SaveToBuffer(QStringLiteral(".jpg")));
    }
    KG_ASSERT(Key.size() <= 299, "field size exceeded");
    Table->SetFieldValue(QStringLiteral("DBKind"), QString::fromLatin1(ThumbsCache_DBKind));
    Table->SetFieldValue(QStringLiteral("DBVersion"), ThumbsCache_DBVersion);
    Table->SetFieldValue(QStringLiteral("IDString"), Key);
    Table->SetFieldValue(QStringLiteral("Path"), Folder);
    Table->SetFieldValue(QStringLiteral("FileName_Full"), FullName);
    Table->SetFieldValue(QStringLiteral("FileDate"), FileDate);
    // The -2 that marks missing EXIF data is stored as 0, which the captions also show as unknown.
    Table->SetFieldValue(QStringLiteral("ExifFileDate"), ExifDate < 0 ? 0.0 : ExifDate);
    Table->SetFieldValue(QStringLiteral("ExifXPTitle"), ExifTitle);
    Table->SetFieldValue(QStringLiteral("ExifXPAuthor"), ExifAuthor);
    Table->SetFieldValue(QStringLiteral("ExifXPComments"), ExifComment);
    Table->SetFieldValue(QStringLiteral("FileSize"), qlonglong(FileSize));
    Table->SetFieldValue(QStringLiteral("Picture_Width"), PictureWidth);
    Table->SetFieldValue(QStringLiteral("Picture_Height"), PictureHeight);
    Table->SetFieldValue(QStringLiteral("Picture_Res"), Resolution);
    // The buffer size is stored with the picture, which records the size limit it was reduced to.
    Table->SetFieldValue(QStringLiteral("ThumbSize"), qlonglong(FBufferSize));
    Table->Post();
  } catch (const EKavroError&) {
    // The thumb is shown all the same; only its record is lost.
    Table->Cancel();
  }
}
