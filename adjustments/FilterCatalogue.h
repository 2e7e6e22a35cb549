#pragma once
// The filters the Filters dialog offers: the tree of categories and names, and per filter id the
// slider rows it shows, their captions and the ranges it sets, all read from the declared filter
// operations (FilterOperations.h); and the convolution presets and filter-simulation rows.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// A slider range bound that depends on the picture (see TFilterRangeContext).
enum : int32_t {
  RangeDiagonal6 = -1000001,   // max(1, Round(sqrt(W^2 + H^2) / 6))
  RangeDiagonal12 = -1000002,  // max(1, Round(sqrt(W^2 + H^2) / 12))
  RangeHalfWidth = -1000003,   // W div 2
  RangeHalfHeight = -1000004,  // H div 2
  RangePreviewWidth = -1000005,
  RangePreviewHeight = -1000006,
};

struct TFilterRange {
  bool Set = false;
  int32_t Min = 0;
  int32_t Max = 0;
};

// The rows of one filter: a caption per slider (null: the row is hidden) and the ranges it sets
// (sliders whose range is not set keep theirs); Positions, when given, are where S1..S3 start
// whatever their ranges did.
struct TFilterLayout {
  std::array<const char*, 5> Captions{};
  std::array<TFilterRange, 5> Ranges{};
  std::optional<std::array<int32_t, 3>> Positions;
};

struct TFilterRangeContext {
  int32_t PictureWidth = 0;   // the project picture (W, H)
  int32_t PictureHeight = 0;
  int32_t PreviewWidth = 0;   // the full-size preview picture (FW, FH)
  int32_t PreviewHeight = 0;
};

// The bound with the picture-dependent markers resolved.
int32_t ResolveFilterRangeBound(int32_t Bound, const TFilterRangeContext& Context);

// The layout of FilterId; every row hidden and no range set for ids without one.
const TFilterLayout& FilterLayout(int32_t FilterId);

struct TFilterCatalogueEntry {
  int32_t Id;
  const char* Name;
};
struct TFilterCategory {
  const char* Name;
  std::vector<TFilterCatalogueEntry> Filters;
};
// The nine categories in tree order.
const std::vector<TFilterCategory>& FilterCatalogue();
// The name of the first catalogue entry with that id; empty when the id is outside the tree.
const char* FilterName(int32_t FilterId);

// ---- Convolution presets ----
struct TConvolutionPreset {
  const char* Name;
  int32_t Divisor;
  std::array<int32_t, 25> Kernel;
};
constexpr int32_t ConvolutionPresetCount = 14;
const std::array<TConvolutionPreset, ConvolutionPresetCount>& ConvolutionPresets();

// ---- Filter simulation ----
struct TFilterSIM {
  const char* ListText;
  const char* Name;
  const char* Alias;
  uint8_t R, G, B;
};
constexpr int32_t FilterSIMCount = 65;
// Row i is list item i + 1 ("Custom" is item 0).
const std::array<TFilterSIM, FilterSIMCount>& FilterSIMTable();
