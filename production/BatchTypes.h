#pragma once
// Shared types of the batch scripts: parameter arrays, sample statistics, the three kinds of
// steps, and the small picture helpers the scripts use.
#include <QtCore/QVariant>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/vcl/Types.h"

class TBitmap;
class TBatchScript;

// One step's parameters, in an order fixed per action.
using TBatch_Std_ParamArray = std::vector<QVariant>;
// Index 0 blue, 1 green, 2 red, 3 the fourth byte for table and pixel steps; procedures use the
// four arrays as they like.
using TBatch_Std_BGRA_ParamArray = std::array<TBatch_Std_ParamArray, 4>;

using TBatchProgressEvent = std::function<void(TBatchScript* Sender, int32_t per)>;

// A channel index is the byte position inside a pixel (0 blue, 1 green, 2 red, 3 fourth byte).
struct TBatchSampleStats {
  Byte LumMin = 0;
  Byte LumMax = 255;
  Byte LumMean = 127;
  std::array<Byte, 4> ChannelMin{0, 0, 0, 0};
  std::array<Byte, 4> ChannelMax{255, 255, 255, 255};
  std::array<Byte, 4> ChannelMean{127, 127, 127, 127};
};

// The table entry for one input level.
using TBatchTableFunc = Byte (*)(const TBatch_Std_ParamArray& Params, const TBatchSampleStats& Stats, Byte Level);
// The new byte of one channel, from the pixel's bytes packed with byte 0 lowest and its grey level.
using TBatchPixelFunc = Byte (*)(const TBatch_Std_ParamArray& Params, const TBatchSampleStats& Stats, uint32_t Pixel,
                                 Byte Gray);
// Changes the picture in place.
using TBatchProc = void (*)(TBatchSampleStats& Stats, TBitmap* Bitmap, TBatch_Std_BGRA_ParamArray& Params);

Byte Batch_ClampByte(int32_t v);
// 8-bit 1, 16-bit 2, 24-bit 3, 32-bit 4; 0 for an unset bitmap or another format.
int32_t Batch_BytesPerPixel(const TBitmap* Bitmap);
// Nearest neighbour in place; nothing for an unset or empty bitmap or a size below 1.
void Batch_ResizeNearest(TBitmap* Bitmap, int32_t w, int32_t h);
// A copy of Bitmap whose longer side is 400 pixels.
void Batch_MakeSample(TBitmap& Sample, const TBitmap& Bitmap);
// Levels and clipped extremes of the channels and the luminance, measured on a sample.
void Batch_MeasureStats(const TBitmap* Bitmap, TBatchSampleStats& Stats);
