#pragma once
// Row loops of the separable resize, in a plain form and in SSE2, AVX2 and AVX-512 forms chosen
// when the program runs. Every form sums each output byte's list in list order in doubles, each
// product rounded before it is added (never a fused multiply-add), so all give the same bytes.
#include <cstdint>
#include <vector>

#include "platform/vcl/VectorLevel.h"

struct TResampleWeightList;

// The weight lists of one pass flattened: offsets of each list into Pixel/Weight and the divisor
// of each list (its weight sum, or 1 when the weights cancel). For the horizontal pass the lists
// are also laid out in groups of Group neighbouring targets, tap by tap (Group pixels and Group
// weights per tap, shorter lists padded with weight 0, which adds nothing to a sum).
struct TResampleRowWeights {
  std::vector<int32_t> Start;
  std::vector<int32_t> Count;
  std::vector<int32_t> Pixel;
  std::vector<double> Weight;
  std::vector<double> Divisor;
  int32_t SrcSize = 0;
  int32_t Group = 0;
  std::vector<int32_t> GroupStart;  // in taps
  std::vector<int32_t> GroupCount;
  std::vector<int32_t> GroupPixel;
  std::vector<double> GroupWeight;
  // 0 where a group must take the plain loop: a short last group, or one whose four-byte loads
  // would pass the end of the source row.
  std::vector<uint8_t> GroupVector;
};

// Group = 0 flattens without groups (the vertical pass).
TResampleRowWeights ResampleRows_Prepare(const std::vector<TResampleWeightList>& lists, int32_t srcSize,
                                         int32_t channels, int32_t group);

// One or two source rows of Ch-byte pixels (Src1 null for one) into rows of the new width; each
// Dst has room for four bytes past the row's end (the vector forms write whole four-byte pixels of
// 3-byte rows).
using TResampleHorizontalRow = void (*)(const uint8_t* src0, const uint8_t* src1, uint8_t* dst0, uint8_t* dst1,
                                        const TResampleRowWeights& w, int32_t newWidth);
// One target row from Count rows (Rows[k] weighs Weight[k]), RowBytes bytes across.
using TResampleVerticalRow = void (*)(const uint8_t* const* rows, const double* weight, int32_t count,
                                      double divisor, uint8_t* dst, int32_t rowBytes);

// Index 0, 1, 2 of the arrays: 1, 3 and 4 channels.
struct TResampleRowLoops {
  TResampleHorizontalRow Horizontal[3];
  int32_t Group[3];  // the group size the horizontal loop expects, 0 for none
  TResampleVerticalRow Vertical;
};

// The loops of SSE2 (at the levels plain and SSE4.1; the plain loops off x86-64), AVX2 or AVX-512; the
// caller keeps within VectorLevel_Top.
const TResampleRowLoops& ResampleRows_Loops(TVectorLevel level);
