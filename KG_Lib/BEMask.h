#pragma once
// The library's selection and alpha mask: a grid of bytes placed over a picture, and the merge of
// a processed copy of the picture back into the picture through it.
#include <array>
#include <cstdint>

#include "KG_Lib/BEScanlines.h"
#include "platform/vcl/Types.h"

class TBitmap;

class TBEMask {
 public:
  TBEMask() = default;

  TbeMaskarray Data;  // Data[row][column]
  int32_t Width = 0;
  int32_t Height = 0;
  // Value scale of the cells: 8 for levels 0..255 (every builder), 1 for on/off cells.
  int32_t Level = 8;
  // Placement in picture coordinates, inclusive: cell [0][0] lies over pixel (Left, Top).
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  void SetLeft(int32_t x);
  void SetTop(int32_t y);
  // 0 outside the grid.
  Byte GetValue(int32_t x, int32_t y) const;

  // pf8bit only; keeps Left and Top.
  void LoadFromGrayBitmap(TBitmap* bitmap);
  void SaveToGrayBitmap(TBitmap* bitmap) const;
  // Mode 0: the mean of the channels; 1: 255 minus it; other modes 0. Keeps Left and Top.
  void LoadFromBrightness(TBitmap* bitmap, Byte mode, bool equalize);
  // How close each pixel's hue lies to Color's (Precision and SaturationWeight 0..1). At (0, 0).
  void LoadFromColorRange(TBitmap* bitmap, TColor color, float precision, float saturationWeight, int32_t reserved,
                          bool invert, int32_t reserved2);
  // The HSV saturation of each pixel. At (0, 0).
  void LoadFromSaturation(TBitmap* bitmap, bool invert, int32_t reserved);
  // 255 where the mean of the enabled channels lies in Low..High. At (0, 0).
  void LoadFromThreshold(TBitmap* bitmap, int32_t low, int32_t high, const std::array<Byte, 4>& channels, bool invert,
                         int32_t reserved);
  // Sets the cells lying between set cells both along their row and along their column.
  void FillHoles();
  void Invert();
  void Feather(float radius);
  // Merges Source into Target through the mask over its placement: MaskSense 0 takes the source
  // where the mask is strong. Placement 0: Source has the picture's size; 1: Source holds just
  // the area. Amount 0..255 scales the effect; BlendType is an editor blend type.
  void ApplyThroughMask(TBitmap* target, TBitmap* source, int32_t amount, Byte blendType, Byte placement,
                        Byte maskSense);

  // Masks derived from the picture itself, over the whole picture with Level 8. The zone builders
  // measure a grey copy by blocks of about 2 x Radius pixels (on a reduced copy with Reduce) and
  // load the blurred block map at (0, 0); Mode 0 loads it as it is, other modes through
  // LoadFromBrightness with Equalize.
  // Strong in the shadows, weighed by each pixel's darkness.
  void LoadForWhiteBalance(TBitmap* bitmap, int32_t radius, bool reduce, bool equalize, Byte mode);
  // Strong in the midtones.
  void LoadFromZones(TBitmap* bitmap, int32_t radius, bool reduce, bool equalize, Byte mode);
  // Strong in the highlights, weighed by each pixel's luminance.
  void LoadFromHighlights(TBitmap* bitmap, int32_t radius, bool reduce, bool equalize, Byte mode);
  // Strong in the deep shadows (grey copies with the saturation adjustment), weighed by darkness.
  void LoadFromShadowsMax(TBitmap* bitmap, int32_t radius, bool reduce, bool equalize, Byte mode);
  // The share of each block whose grey level lies in Low..High.
  void LoadFromSplitlight(TBitmap* bitmap, int32_t low, int32_t high, int32_t radius, bool reduce, bool equalize,
                          Byte mode);
  // Where the picture has local contrast, tone-stretched and blurred. Reserved is not used.
  void LoadFromLocalContrast(TBitmap* bitmap, int32_t radius, bool reduce, int32_t reserved, bool invert);
  // The blurred block means, tone-stretched and blurred again. Reserved is not used.
  void LoadFromLocalContrastBlur(TBitmap* bitmap, int32_t radius, bool reduce, int32_t reserved, bool invert);
  // The brightness of an edge-filtered, blurred copy; keeps Left and Top.
  void LoadFromEdges(TBitmap* bitmap, Byte mode, bool equalize);
  // The brightness (Mode as LoadFromBrightness, not equalised) of a copy run through an edge
  // finder of the bitmap editor: EdgeType 0 FindEdges1, 1 FindEdges2, 2 FindEdgesSobel, 3
  // FindEdgesCanny, Amount their edge size; any other type leaves the copy as it is. Keeps Left
  // and Top.
  void LoadFromEffect(TBitmap* bitmap, Byte mode, Byte edgeType, double amount);
  // Strong where a pixel departs from its neighbourhood's mean (weak with Invert). At (0, 0).
  void LoadFromLocalDetail(TBitmap* bitmap, int32_t radius, bool invert);

 private:
  // Sizes the grid to the bitmap with Level 8; Right and Bottom follow Left and Top.
  void SizeTo(int32_t width, int32_t height);
  // The checks and sizing of the builders that read the whole picture; the grid goes to (0, 0).
  bool GridOverPicture(TBitmap* bitmap, Byte& kind, int32_t& bpp, int32_t& last);
};

// How a zone builder weighs its map by the picture: each level times a factor of the pixel's
// darkness (Shadow) or weighted grey (Highlight), or darkness x (level + 1 - darkness).
enum class TbeMapWeighting { None, Shadow, Highlight, Darkness };
// The levels of Map (pf8bit) weighed by the pixels of Picture at the same places, over the size
// the two share.
void BE_WeighMapByPixel(TBitmap& Map, const TBitmap& Picture, TbeMapWeighting Weight);

// T := (T x Keep + (255 - Keep) x S) / 255 over N bytes, each with its own Keep.
void BE_MixRow(uint8_t* T, const uint8_t* S, const uint8_t* Keep, int32_t N);

// The local detail's map of Picture (pf8bit, of its size): the block means of its weighted grey, in
// blocks of about 2 x Radius, blurred by a block.
void BE_LocalDetailMap(TBitmap& Map, const TBitmap& Picture, int32_t Radius);
// Cells[x] := how far each of Count pixels (Bpp bytes apart, the mean of the first N) departs from
// its level of the local detail map, round(|mean - level| / (mean + level + 1) x 255); 255 minus
// that with Invert.
void BE_LocalDetailRow(uint8_t* Cells, const uint8_t* Pixels, const uint8_t* Levels, int32_t Count, int32_t Bpp,
                       int32_t N, bool Invert);
