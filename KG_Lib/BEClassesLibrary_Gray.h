#pragma once
// Grey conversions of colour bitmaps (in place, resized, or into a reduced work copy for
// analysis), two grey measures of one colour, and the search for a picture's content rectangle.
#include <array>
#include <cstdint>

#include "platform/vcl/InclusiveRect.h"

class TBitmap;

// The weighted grey of a pixel: round(blue x 0.07) + round(green x 0.64) + round(red x 0.29),
// each product rounded on its own; never above 255.
Byte BE_WeightedGray(Byte B, Byte G, Byte R);
// The rounded products of every byte value with the blue, green and red weights: the one table a
// weighted grey is summed from, wherever it is worked out.
using TGrayLevelTable = std::array<std::array<Byte, 256>, 3>;
const TGrayLevelTable& BE_GrayLevelTable();

// pf24bit and pf32bit become pf8bit with the grey palette; other formats are left as they are.
void BE_GrayscaleInPlace(TBitmap& Bitmap, bool Adjust);
// Target := BE_GrayscaleInPlace of a copy of Source, without the copy.
void BE_GrayscaleCopy(TBitmap& Target, const TBitmap& Source, bool Adjust);
void BE_GrayLevelInPlace(TBitmap& Bitmap);
// Grey := the pixels of Rect (inside the pf24bit or pf32bit Bitmap) as BE_GrayLevelInPlace makes
// them; false, Grey untouched, for another format or a rectangle not inside.
bool BE_GrayLevelsOfRect(const TBitmap& Bitmap, const TInclusiveRect& Rect, TBitmap& Grey);
// A pf24bit or pf32bit bitmap becomes pf8bit holding the weighted grey of each pixel.
void BE_ToGrayBitmap(TBitmap* Bitmap, bool Adjust);
// Replaces the bitmap by a pf8bit grey bitmap of the new size, sampled by nearest neighbour.
void BE_ResizeToGray(TBitmap* Bitmap, int32_t NewWidth, int32_t NewHeight, bool Adjust);
// Target := Source, its longer side halved but not below 300 pixels, and turned grey.
void BE_GrayWorkCopy(TBitmap& Target, const TBitmap& Source, bool MakeGray, bool Adjust);

TColor BE_LuminanceGrayColor(TColor Color);
TColor BE_AverageGrayColor(TColor Color);

// The rectangle inside Rect (a crop rectangle, Right and Bottom exclusive) whose pixels differ from
// its corners by more than Tolerance; Result is left unchanged for bad arguments.
void BE_FindContentBounds(const TRect& Rect, TBitmap* Bitmap, int32_t Tolerance, TInclusiveRect& Result);
