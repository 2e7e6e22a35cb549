#pragma once
// Local analysis of grey pictures by square blocks: each block reduced to one coefficient by a
// statistic, the coefficient grid painted back as flat squares (usually blurred into a smooth
// map), and the two ready-made maps of the corrections dialog.
#include <cstdint>
#include <vector>

#include "platform/vcl/Types.h"

class TBitmap;

// One coefficient byte per block, indexed [column block][row block].
using TBeMaskCoeffArray = std::vector<std::vector<uint8_t>>;

// The measurements of one zone of the adaptive exposure.
struct TbeExposureZone {
  int32_t Contrast = 0;    // 0..127
  int32_t Brightness = 0;  // -127..127
  int32_t Mean = 0;        // 0..255
  int32_t Low = 0;
  int32_t High = 0;
  // Left 0 by the exposure; BE_BlockExpandRecords can paint them.
  int32_t Field6 = 0;
  int32_t Field7 = 0;
  int32_t Field8 = 0;
};

// Zone records indexed [column][row].
using TBeAdaptiveExposure_CoeffArray = std::vector<std::vector<TbeExposureZone>>;

// A grey range and the level that stands for it.
struct TbeZoneLevel {
  Byte Low = 0;
  Byte High = 0;
  Byte Value = 0;
};

// BlockSize := max(1, round(2 x Radius)); for a pf8bit bitmap Coeffs becomes the block grid, each
// cell the statistic of the given Kind scaled to 0..255 (255 minus it with Invert). Other formats
// only get BlockSize.
void BE_BlockStatistics(TBeMaskCoeffArray& Coeffs, int32_t& BlockSize, TBitmap* Bitmap, float Radius, Byte Kind,
                        bool Invert);
// Bitmap keeps its size and becomes pf8bit grey, pixel (x, y) = Coeffs[x div BlockSize][y div BlockSize];
// pixels the grid does not reach are 0. With Blur a Gaussian blur of Radius follows.
void BE_BlockExpand(const TBeMaskCoeffArray& Coeffs, TBitmap* Bitmap, int32_t BlockSize, float Radius, bool Blur);
// The block means of a pf8bit Bitmap painted over it in place, as BE_BlockStatistics of a mean
// kind and BE_BlockExpand without the blur give, with BlockSize as theirs. Other formats only
// get BlockSize.
void BE_BlockMeanMap(TBitmap* Bitmap, float Radius, int32_t& BlockSize);
// As BE_BlockExpand with one field of each zone record (its low byte): 0 Contrast, 1 Brightness + 127,
// 2 Mean, 3 Field7, 4 Field6, 5 Field8; any other Field paints 0.
void BE_BlockExpandRecords(const TBeAdaptiveExposure_CoeffArray& Records, Byte Field, TBitmap* Bitmap,
                           int32_t BlockSize, float Radius, bool Blur);
// N equal zones; the last one ends at 255. Levels must hold N entries (EAssertionFailed otherwise).
void BE_ZoneLevels(std::vector<TbeZoneLevel>& Levels, int32_t N);
// The blurred block-mean map of Source into Target.
void BE_LocalContrastMap(TBitmap* Source, TBitmap* Target, int32_t Radius, int32_t Softness, bool Invert,
                         bool Reduce);
// The blurred map of Source's grey levels reduced to Zones levels, into Target. Fewer than one
// zone changes nothing.
void BE_LocalZonesMap(TBitmap* Source, TBitmap* Target, int32_t Zones);

// Work := a full-size grey copy of Source: pf8bit stays, other formats go through pf24bit and the
// weighted grey.
void BE_GrayFullCopy(TBitmap& Work, const TBitmap& Source, bool Adjust);
