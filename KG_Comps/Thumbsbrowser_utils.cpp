/*
 * Sorts file names by extension, builds cache keys, does the small sums for sizes, dates and
 * progress, and loads, turns and saves pictures. The functions keep no state of their own:
 * settings and results travel through the caller's arguments, above all the Params of a
 * TImageEnIO. Loading does not turn a picture; ThumbsUtils_ApplyOrientation is a separate step,
 * and RAW orientations pass through ThumbsUtils_MapRawOrientation before it. The two EXIF
 * thumbnail routines read a file's parameters, replace the thumbnail and inject the metadata into
 * the same file.
 */
#include "KG_Comps/Thumbsbrowser_utils.h"

#include <cmath>

#include "KG_Comps/ThumbsBrowser_Const.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Resample32bit.h"
#include "base/Utils.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/FileNames.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/StringList.h"

// Both sides are trimmed and case is ignored, so " .JPG" matches a table entry ".jpg". The dot
// counts: "jpg" does not match ".jpg".
bool ThumbsUtils_InList(const QString& Ext, std::span<const char* const> Table) {
  const QString e = Ext.trimmed();
  for (const char* entry : Table)
    if (QString::compare(QLatin1String(entry).trimmed(), e, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool ThumbsUtils_IsJpegExt(const QString& Ext) { return ThumbsUtils_InList(Ext, ThumbsBrowser_JpegExtensions); }
bool ThumbsUtils_IsGifExt(const QString& Ext) { return ThumbsUtils_InList(Ext, ThumbsBrowser_GifExtensions); }
bool ThumbsUtils_IsTiffExt(const QString& Ext) { return ThumbsUtils_InList(Ext, ThumbsBrowser_TiffExtensions); }
bool ThumbsUtils_IsRawExt(const QString& Ext) { return ThumbsUtils_InList(Ext, ThumbsBrowser_RawExtensions); }
bool ThumbsUtils_IsVideoExt(const QString& Ext) { return ThumbsUtils_InList(Ext, ThumbsBrowser_VideoExtensions); }

bool ThumbsUtils_FilterMatchesExt(const QString& Ext, const QString& Filter) {
  if (Filter == QLatin1String("*.*")) return true;
  // Ext must bring its own dot, as ExtractFileExt delivers it: ".jpg" becomes "*.jpg".
  if (QString::compare(Filter, QLatin1Char('*') + Ext, Qt::CaseInsensitive) == 0) return true;
  return Filter == QLatin1String("[RAW FILES]") && ThumbsUtils_IsRawExt(Ext);
}

bool ThumbsUtils_FilterMatchesFile(const QString& FileName, const QString& Filter) {
  return ThumbsUtils_FilterMatchesExt(ExtractFileExt(FileName), Filter);
}

void ThumbsUtils_ClearFileFormat(TTB_Browser_FileFormat& Format) { Format = TTB_Browser_FileFormat{}; }

int32_t ThumbsUtils_FindFileFormat(const TTB_Browser_FileFormat& Format, std::span<const TTB_Browser_FileFormat> Formats) {
  for (size_t i = 0; i < Formats.size(); ++i)
    if (QString::compare(Formats[i].Extension, Format.Extension, Qt::CaseInsensitive) == 0) return int32_t(i);
  return -1;
}

// A file that is rewritten with another size or date gets a new key, so an entry stored under the
// old key is no longer found.
QString ThumbsBrowser_CacheKey(const QString& FileName, int64_t Size, TDateTime Date) {
  return FileName + DateTimeToStr(Date) + QString::number(Size);
}

int32_t ThumbsUtils_NaturalCompare(const QString& A, const QString& B, bool IgnoreExt) {
  return NaturalCompareFileNames(A, B, IgnoreExt);
}

int32_t ThumbsUtils_CountCaptionLines(TTB_Thumb_CaptionsSettings Settings) {
  return int32_t(__builtin_popcount(Settings.Bits));
}

bool ThumbsUtils_PointInRect(TPoint P, const TRect& R) {
  return R.Left <= P.X && P.X <= R.Right && R.Top <= P.Y && P.Y <= R.Bottom;
}

TColor ThumbsUtils_InvertColor(TColor C) {
  return RGB(Byte(255 - GetRValue(C)), Byte(255 - GetGValue(C)), Byte(255 - GetBValue(C)));
}

TDateTime ThumbsUtils_CombineDateTime(TDateTime Time, TDateTime Date) {
  int h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(Time, h, m, s, ms);
  // Date's own time of day is not cut off, so Date should be a whole day. A Time of 18:30 adds
  // 18/24 + 30/1440, about 0.7708.
  return Date + h / 24.0 + m / 1440.0 + s / 86400.0 + ms / 86400000.0;
}

void ThumbsUtils_AddUnique(const QString& S, TStringList& List) {
  for (int i = 0; i < List.Count(); ++i)
    if (QString::compare(List.Strings(i), S, Qt::CaseInsensitive) == 0) return;
  List.Add(S);
}

void ThumbsUtils_AssignStrings(const TStringList* Source, TStringList*& Dest) {
  if (!Dest) return;
  if (!Source) {
    Dest = nullptr;
    return;
  }
  Dest->Clear();
  for (int i = 0; i < Source->Count(); ++i) Dest->Add(Source->Strings(i));
}

int32_t ThumbsUtils_Percent(int32_t Pos, int32_t First, int32_t Last) {
  if (Last < First) return 0;
  if (First == Last) return 100;
  // Both ends count as steps: for First 1 and Last 4, Pos 1 gives 25 and Pos 4 gives 100. The
  // 64-bit differences cannot overflow. Pos is not clamped, so one beyond Last gives more than
  // 100.
  return int32_t(Round((long double)(int64_t(Pos) - First + 1) / (long double)(int64_t(Last) - First + 1) * 100.0L));
}

void ThumbsUtils_FitIntoBox(int32_t& W, int32_t& H, int32_t MaxW, int32_t MaxH) {
  if (W <= 0 || H <= 0 || MaxW <= 0 || MaxH <= 0) return;
  const float ratio = float(W) / float(H);
  // The side that exceeds its limit by the larger factor decides. 400 x 300 into 100 x 100
  // compares 4 with 3, so W becomes 100 and H becomes round(100 / 1.333) = 75.
  if ((long double)W / MaxW >= (long double)H / MaxH) {
    W = MaxW;
    H = int32_t(Round((long double)MaxW / (long double)ratio));
  } else {
    H = MaxH;
    W = int32_t(Round((long double)MaxH * (long double)ratio));
  }
}

// Swaps 5 with 7 and 6 with 8, which reverses the quarter turn that ThumbsUtils_ApplyOrientation
// makes. Values 1 to 4 become 0, which it ignores.
int32_t ThumbsUtils_MapRawOrientation(int32_t Orientation) {
  switch (Orientation) {
    case 5: return 7;
    case 6: return 8;
    case 7: return 5;
    case 8: return 6;
    default: return 0;
  }
}

void ThumbsUtils_ApplyOrientation(TIEBitmap& Picture, int32_t Orientation) {
  if (Picture.Empty() || Orientation < 2 || Orientation > 8) return;
  // The turns work on the colour rows; an alpha plane would no longer fit them.
  Picture.RemoveAlphaChannel();
  TBitmap& b = Picture.VclBitmap();
  const Tmypix pix(false);
  TImageEnProc proc(&b);
  switch (Orientation) {
    case 2: pix.FlipHorizontal(b); break;
    case 3:
      pix.FlipVertical(b);
      pix.FlipHorizontal(b);
      break;
    case 4: pix.FlipVertical(b); break;
    case 5:
      // The turn must come before the flip; the other order would give the result of case 7.
      proc.Rotate(-90);
      pix.FlipHorizontal(b);
      break;
    case 6: proc.Rotate(90); break;
    case 7:
      proc.Rotate(90);
      pix.FlipHorizontal(b);
      break;
    case 8: proc.Rotate(-90); break;
    default: break;
  }
}

void ThumbsUtils_LoadPicture(TImageEnIO& IO, const QString& FileName) {
  TIOParams& p = IO.Params;
  IO.Background = clWhite;
  p.RAW_Gamma = 0.6;
  p.RAW_Bright = 1.0;
  p.RAW_RedScale = 1.0;
  p.RAW_BlueScale = 1.0;
  p.RAW_QuickInterpolate = true;
  p.RAW_UseAutoWB = true;
  p.RAW_UseCameraWB = false;
  p.RAW_FourColorRGB = false;
  p.RAW_AutoAdjustColors = false;
  p.RAW_GetExifThumbnail = p.JPEG_GetExifThumbnail;
  // The caller sets JPEG_GetExifThumbnail before the call. It also decides for RAW files, and this
  // path loads without switching colour management on.
  if (p.JPEG_GetExifThumbnail) {
    IO.LoadFromFileAuto(FileName);
    return;
  }
  // Colour management for this load only, off again whatever the load does.
  struct ColorManagementScope {
    TImageEnIO& io;
    explicit ColorManagementScope(TImageEnIO& i) : io(i) { io.ColorManagement = true; }
    ~ColorManagementScope() { io.ColorManagement = false; }
  } scope(IO);
  IO.LoadFromFile(FileName);
}

void ThumbsUtils_LoadPictureInto(TIEBitmap& Picture, const QString& FileName) {
  TImageEnIO io(&Picture);
  ThumbsUtils_LoadPicture(io, FileName);
}

void ThumbsUtils_SavePicture(TImageEnIO& IO, const QString& FileName) {
  // The clearing acts on the caller's own Params, so the profiles and markers stay gone from IO
  // after the save.
  IO.Params.InputICCProfile.clear();
  IO.Params.OutputICCProfile.clear();
  IO.Params.JPEG_MarkerList.clear();
  IO.SaveToFile(FileName);
}

void ThumbsUtils_RotateJpegExifThumbnail(const QString& FileName, int32_t Angle) {
  TImageEnIO io;
  io.ParamsFromFile(FileName);
  TIOParams& p = io.Params;
  if (!p.EXIF_HasEXIFData) return;
  if (p.EXIF_Bitmap.Empty()) {
    // There is nothing to turn, so a thumbnail is made from the picture itself and Angle is not
    // used.
    ThumbsUtils_RenewJpegExifThumbnail(FileName, true);
    return;
  }
  TIEBitmap thumb = p.EXIF_Bitmap;
  thumb.RemoveAlphaChannel();
  TImageEnProc(&thumb.VclBitmap()).Rotate(Angle);
  p.EXIF_Bitmap = thumb;
  // 0 lies outside the 2..8 that ThumbsUtils_ApplyOrientation acts on, so the stored value asks
  // for no further turn.
  p.EXIF_Orientation = 0;
  io.InjectMetadata(FileName, true, false);
}

void ThumbsUtils_RenewJpegExifThumbnail(const QString& FileName, bool Force) {
  TImageEnIO io;
  io.ParamsFromFile(FileName);
  TIOParams& p = io.Params;
  if (!p.EXIF_HasEXIFData || p.Width <= 0 || p.Height <= 0) return;
  const bool hasThumb = !p.EXIF_Bitmap.Empty();
  // -1 marks a missing thumbnail; a real ratio is above 0.
  const double c = hasThumb ? double(p.EXIF_Bitmap.Width()) / double(p.EXIF_Bitmap.Height()) : -1.0;
  const int32_t e = hasThumb ? std::max(p.EXIF_Bitmap.Width(), p.EXIF_Bitmap.Height()) : 150;
  const double f = double(p.Width) / double(p.Height);
  // A 160 x 120 thumbnail (1.33) stays for a 3000 x 2000 picture (1.5, off by 0.17) but is renewed
  // for a 3000 x 4000 one (0.75, off by 0.58). The full load below happens only after this test.
  if (!(Force || c < 0 || std::fabs(f - c) > 0.3)) return;
  TBitmap scratch;
  // A second IO decodes the picture, so io.Params keeps the metadata read above for the injection
  // at the end.
  TImageEnIO loader(&scratch);
  loader.LoadFromFileAuto(FileName);
  // The longer side takes e and the other follows the ratio: 3000 x 2000 with e = 160 gives 160 x
  // 107. The minimum of 1 keeps very narrow pictures from a side of 0.
  const int32_t w = f > 1 ? e : std::max<int32_t>(1, int32_t(Round(f * e)));
  const int32_t h = f > 1 ? std::max<int32_t>(1, int32_t(Round(e / f))) : e;
  scratch.SetPixelFormat(pf24bit);
  Resample32bit_Stretch24bit(scratch, w, h, 3.0, KernelLanczos3);
  p.EXIF_Bitmap.Assign(scratch);
  p.EXIF_Orientation = 0;
  io.InjectMetadata(FileName, true, false);
}
