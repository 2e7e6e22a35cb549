#pragma once
// Small routines of the thumbnails browser: extension and filter tests, the cache key, natural
// order of names, EXIF orientation transforms, picture loading and saving with the browser's
// decoding settings, and the upkeep of the EXIF thumbnail of JPEG files.
#include <QtCore/QString>

#include <cstdint>
#include <span>

#include "base/ThumbsBrowser_Utils_Types.h"
#include "platform/vcl/DateTime.h"
#include "platform/vcl/Types.h"

class TIEBitmap;
class TImageEnIO;
class TStringList;

// Extension and filter tests.
bool ThumbsUtils_InList(const QString& Ext, std::span<const char* const> Table);
bool ThumbsUtils_IsJpegExt(const QString& Ext);
bool ThumbsUtils_IsGifExt(const QString& Ext);
bool ThumbsUtils_IsTiffExt(const QString& Ext);
bool ThumbsUtils_IsRawExt(const QString& Ext);
bool ThumbsUtils_IsVideoExt(const QString& Ext);
// Filter is "*.*", "*" + an extension, or "[RAW FILES]" (exactly so).
bool ThumbsUtils_FilterMatchesExt(const QString& Ext, const QString& Filter);
bool ThumbsUtils_FilterMatchesFile(const QString& FileName, const QString& Filter);
void ThumbsUtils_ClearFileFormat(TTB_Browser_FileFormat& Format);
// Index of the first format with Format's extension (without case); -1 when none.
int32_t ThumbsUtils_FindFileFormat(const TTB_Browser_FileFormat& Format, std::span<const TTB_Browser_FileFormat> Formats);

// The cache key of a picture file: name, last-write time in the locale's text and size, joined
// without separators.
QString ThumbsBrowser_CacheKey(const QString& FileName, int64_t Size, TDateTime Date);
// Negative when A comes first: digit runs compare as numbers (a longer run sorts later), the rest
// without case; with IgnoreExt the extensions decide last, with their case.
int32_t ThumbsUtils_NaturalCompare(const QString& A, const QString& B, bool IgnoreExt);
int32_t ThumbsUtils_CountCaptionLines(TTB_Thumb_CaptionsSettings Settings);
template <class TList>
bool ThumbsUtils_IndexInRange(const TList* List, int64_t Index) {
  if (!List || Index < 0) return false;
  if constexpr (requires { List->Count(); }) return Index < int64_t(List->Count());
  else return Index < int64_t(List->size());
}
// All four edges count as inside.
bool ThumbsUtils_PointInRect(TPoint P, const TRect& R);
TColor ThumbsUtils_InvertColor(TColor C);
// Date plus Time's time of day.
TDateTime ThumbsUtils_CombineDateTime(TDateTime Time, TDateTime Date);
void ThumbsUtils_AddUnique(const QString& S, TStringList& List);
// With a Source, Dest takes its strings; without, the Dest reference is cleared (nothing freed).
void ThumbsUtils_AssignStrings(const TStringList* Source, TStringList*& Dest);
int32_t ThumbsUtils_Percent(int32_t Pos, int32_t First, int32_t Last);
// Scales W x H to touch the box (it may grow); sizes of 0 are left alone.
void ThumbsUtils_FitIntoBox(int32_t& W, int32_t& H, int32_t MaxW, int32_t MaxH);

// EXIF orientation 5..8 of camera RAW pictures, as the transform below must see it; 0 otherwise.
int32_t ThumbsUtils_MapRawOrientation(int32_t Orientation);
// Mirrors and turns the picture by the EXIF orientation 2..8; other values do nothing.
void ThumbsUtils_ApplyOrientation(TIEBitmap& Picture, int32_t Orientation);
// Loads the file into the IO's picture with the browser's decoding settings; the caller sets the
// requested size. Raises what the load raises.
void ThumbsUtils_LoadPicture(TImageEnIO& IO, const QString& FileName);
void ThumbsUtils_LoadPictureInto(TIEBitmap& Picture, const QString& FileName);
// Saves the IO's picture in the format of the extension, without colour profiles or kept markers.
void ThumbsUtils_SavePicture(TImageEnIO& IO, const QString& FileName);
// Turns the EXIF thumbnail of a JPEG file (degrees, anticlockwise) and writes the EXIF back.
void ThumbsUtils_RotateJpegExifThumbnail(const QString& FileName, int32_t Angle);
// Makes a new EXIF thumbnail from the picture when forced or when the old one does not fit it.
void ThumbsUtils_RenewJpegExifThumbnail(const QString& FileName, bool Force);
