/*
 * Answers what the Filters dialog asks about a filter id: its slider rows, its name, its place in
 * the tree, and the real value of a range bound that depends on the picture. Layouts, names and
 * groups are read from the rows of FilterOperations(), so a filter added there under a group from
 * Artistic to Style joins the tree with no change here. The tree, the convolution presets and the
 * simulation rows are static locals, built on first use and handed out by const reference.
 * FilterName searches the tree while FilterLayout asks the operations directly, so an operation
 * outside the tree's groups has a layout but an empty name.
 */
#include "adjustments/FilterCatalogue.h"

#include <algorithm>
#include <cmath>

#include "adjustments/FilterOperations.h"
#include "platform/vcl/Numeric.h"

int32_t ResolveFilterRangeBound(int32_t Bound, const TFilterRangeContext& c) {
  // The first factor of each product is converted to double, so the squares are not computed in 32
  // bits, where 50000 x 50000 would overflow.
  const double diagonal = std::sqrt(double(c.PictureWidth) * c.PictureWidth + double(c.PictureHeight) * c.PictureHeight);
  switch (Bound) {
    // A picture of 4000 x 3000 has a diagonal of 5000, which gives 833 here and 417 for the
    // twelfth. The floor of 1 keeps the slider's range open even for an empty picture.
    case RangeDiagonal6: return std::max<int32_t>(1, int32_t(Round(diagonal / 6)));
    case RangeDiagonal12: return std::max<int32_t>(1, int32_t(Round(diagonal / 12)));
    // Integer division drops the odd pixel, so a width of 1001 gives 500. There is no floor here:
    // a width of 0 or 1 gives 0.
    case RangeHalfWidth: return c.PictureWidth / 2;
    case RangeHalfHeight: return c.PictureHeight / 2;
    case RangePreviewWidth: return c.PreviewWidth;
    case RangePreviewHeight: return c.PreviewHeight;
    // An ordinary bound passes through unchanged. The markers lie just below minus one million,
    // far outside the values the sliders use, so the two cannot be confused.
    default: return Bound;
  }
}

// The reference points into the operation's own row, or to one shared empty layout when the id is
// unknown, so callers need no test for a missing filter.
const TFilterLayout& FilterLayout(int32_t FilterId) {
  static const TFilterLayout none{};
  const TFilterOperation* op = FindFilterOperation(FilterId);
  return op ? op->Layout : none;
}

const std::vector<TFilterCategory>& FilterCatalogue() {
  // The lambda runs once, on the first call; the language makes that initialisation safe when
  // several threads arrive together.
  static const std::vector<TFilterCategory> tree = [] {
    std::vector<TFilterCategory> categories;
    // Walks the group values in numeric order, so the order of TFilterGroup is the order of the
    // tree, and the groups from Artistic to Style must stay contiguous. Within a category the
    // filters keep the order of the operations table.
    for (auto g = uint8_t(TFilterGroup::Artistic); g <= uint8_t(TFilterGroup::Style); ++g) {
      // The reference is used only until the next pass, because another emplace_back may move the
      // vector's elements. The category is added before its filters are looked for, so a group
      // without filters would still show up empty.
      TFilterCategory& category = categories.emplace_back(TFilterCategory{FilterGroupName(TFilterGroup(g)), {}});
      for (const TFilterOperation& op : FilterOperations())
        if (op.Group == TFilterGroup(g)) category.Filters.push_back({op.Id, op.Name});
    }
    return categories;
  }();
  return tree;
}

const char* FilterName(int32_t FilterId) {
  for (const TFilterCategory& c : FilterCatalogue())
    for (const TFilterCatalogueEntry& e : c.Filters)
      if (e.Id == FilterId) return e.Name;
  // An empty string rather than null, so the result can be used as text without a test.
  return "";
}

// Each kernel is 25 weights, row after row. In the sharpen and blur rows the weights add up to the
// divisor, as in Sharpen (3x3) with 12 - 8 = 4, so a flat area keeps its level after the division;
// those of All Edges (3x3) add up to 0, so a flat area turns to 0.
const std::array<TConvolutionPreset, ConvolutionPresetCount>& ConvolutionPresets() {
  // Rows whose outer ring is zero are written as their inner 3 x 3 inside the 5 x 5.
  static const std::array<TConvolutionPreset, ConvolutionPresetCount> presets = {{
      {"Sharpen more (3x3)", 4, {0, 0, 0, 0, 0, 0, -1, -2, -1, 0, 0, -2, 16, -2, 0, 0, -1, -2, -1, 0, 0, 0, 0, 0, 0}},
      {"Sharpen less (3x3)", 8, {0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, -1, 16, -1, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0}},
      {"Sharpen (3x3)", 4, {0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, -1, 12, -1, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0}},
      {"Blur (3x3)", 8, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
      {"Emboss up (3x3)", 1, {0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
      {"Emboss down (3x3)", 1, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0}},
      {"Emboss left (3x3)", 1, {0, 0, 0, 0, 0, 0, -1, 0, 1, 0, 0, -1, 1, 1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"Emboss Right (3x3)", 1, {0, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1, 1, -1, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0}},
      {"Emboss dark (3x3)", 1, {0, 0, 0, 0, 0, 0, -1, -2, -1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0}},
      {"Edge1", 1, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, -2, 1, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0}},
      {"Edge2", 1, {0, 0, 0, 0, 0, 0, -6, -2, -6, 0, 0, -1, 32, -1, 0, 0, -6, -2, -6, 0, 0, 0, 0, 0, 0}},
      {"All Edges (3x3)", 1, {0, 0, 0, 0, 0, 0, 1, 3, 1, 0, 0, 3, -16, 3, 0, 0, 1, 3, 1, 0, 0, 0, 0, 0, 0}},
      {"All Edges (5x5)", 1, {1, 1, 1, 1, 1, 1, -1, 0, -1, 1, 1, 0, -12, 0, 1, 1, -1, 0, -1, 1, 1, 1, 1, 1, 1}},
      {"Psychidelic distilation (5x5)", 1,
       {0, -1, -2, -3, -4, 0, -1, 3, 2, 1, -1, 10, 2, 1, 0, 0, -1, 3, 2, 1, 0, -1, -2, -3, -4}},
  }};
  return presets;
}

// The position of a row matters: FilterSimulation takes row FilterSim - 1, so a row inserted in
// the middle changes what each later selection means. FilterSIMCount must grow with the list,
// since too many rows do not compile and too few leave rows with null texts at the end.
const std::array<TFilterSIM, FilterSIMCount>& FilterSIMTable() {
  static const std::array<TFilterSIM, FilterSIMCount> table = {{
      {"Kodak Wr. #1A UV", "Kodak Wratten #1A UV", "UV Skylight Filter", 245, 237, 239},
      {"Kodak Wr. #2A", "Kodak Wratten #2A ", "Haze Pale Yellow UV", 243, 245, 233},
      {"Kodak Wr. #2B", "Kodak Wratten #2B", "[415]", 243, 245, 231},
      {"Kodak Wr. #2E", "Kodak Wratten #2E", "Pale Yellow", 242, 245, 223},
      {"Kodak Wr. #3", "Kodak Wratten #3", "Schott CG 455", 238, 248, 126},
      {"Kodak Wr. #8", "Kodak Wratten #8", "Yellow 2; Schott CG 495", 247, 241, 0},
      {"Kodak Wr. #9", "Kodak Wratten #9", "Yellow 3; Schott OG 515", 255, 227, 0},
      {"Kodak Wr. #12", "Kodak Wratten #12", "Yellow; Schott OG 530", 255, 222, 0},
      {"Kodak Wr. #15", "Kodak Wratten #15", "Deep Yellow", 255, 202, 0},
      {"Kodak Wr. #16", "Kodak Wratten #16", "Yellow-Orange", 255, 183, 0},
      {"Kodak Wr. #18A", "Kodak Wratten #18A", "UV", 255, 255, 255},
      {"Kodak Wr. #21", "Kodak Wratten #21", "Orange", 255, 144, 0},
      {"Kodak Wr. #32", "Kodak Wratten #32", "Magenta", 199, 0, 200},
      {"Kodak Wr. #80A", "Kodak Wratten #80A", "Kb 15", 113, 139, 222},
      {"Kodak Wr. #80B", "Kodak Wratten #80B", "Kb 12", 152, 188, 255},
      {"Kodak Wr. #80C", "Kodak Wratten #80C", "", 140, 174, 232},
      {"Kodak Wr. #80D", "Kodak Wratten #80D", "", 187, 204, 232},
      {"Kodak Wr. #81", "Kodak Wratten #81", "Amber", 242, 240, 233},
      {"Kodak Wr. #81A", "Kodak Wratten #81A", "Amber", 239, 233, 221},
      {"Kodak Wr. #81B", "Kodak Wratten #81B", "Amber", 235, 226, 211},
      {"Kodak Wr. #81C", "Kodak Wratten #81C", "Kr 3", 231, 218, 200},
      {"Kodak Wr. #81D", "Kodak Wratten #81D", "Amber", 229, 213, 189},
      {"Kodak Wr. #81E", "Kodak Wratten #81E", "Amber", 225, 207, 177},
      {"Kodak Wr. #82", "Kodak Wratten #82", "", 227, 232, 237},
      {"Kodak Wr. #82A", "Kodak Wratten #82A", "Kb 1.5", 214, 222, 234},
      {"Kodak Wr. #82B", "Kodak Wratten #82B", "", 200, 212, 230},
      {"Kodak Wr. #82C", "Kodak Wratten #82C", "Kb 3", 185, 205, 228},
      {"Kodak Wr. #85", "Kodak Wratten #85", "Kr 12", 255, 195, 161},
      {"Kodak Wr. #85B", "Kodak Wratten #85B", "Kr 15", 255, 188, 128},
      {"Kodak Wr. #85C", "Kodak Wratten #85C", "Amber", 229, 213, 189},
      {"Kodak Wr. #85N3", "Kodak Wratten #85N3", "Amber Series", 186, 149, 112},
      {"Kodak Wr. #102", "Kodak Wratten #102", "Yellow-Green", 163, 206, 21},
      {"Kodak Wr. #11", "Kodak Wratten #11", "Green1 X1", 75, 195, 67},
      {"Kodak Wr. #22", "Kodak Wratten #22", "Yellow 8", 255, 105, 0},
      {"Kodak Wr. #23A", "Kodak Wratten #23A", "Light Red", 255, 60, 0},
      {"Kodak Wr. #24", "Kodak Wratten #24", "Red", 238, 0, 0},
      {"Kodak Wr. #25", "Kodak Wratten #25", "Red1", 219, 0, 0},
      {"Kodak Wr. #26", "Kodak Wratten #26", "Red", 212, 0, 0},
      {"Kodak Wr. #29", "Kodak Wratten #29", "Deep Red", 168, 0, 0},
      {"Kodak Wr. #33", "Kodak Wratten #33", "Magenta", 154, 0, 78},
      {"Kodak Wr. #34A", "Kodak Wratten #34A", "Violet", 106, 0, 185},
      {"Kodak Wr. #38A", "Kodak Wratten #38A", "Blue", 0, 127, 199},
      {"Kodak Wr. #39", "Kodak Wratten #39", "Blue", 56, 0, 169},
      {"Kodak Wr. #44", "Kodak Wratten #44", "Light Blue-Green", 0, 136, 151},
      {"Kodak Wr. #44A", "Kodak Wratten #44A", "Minus-Red", 0, 128, 173},
      {"Kodak Wr. #47", "Kodak Wratten #47", "Dark Blue", 0, 0, 179},
      {"Kodak Wr. #47A", "Kodak Wratten #47A", "Light Blue", 0, 16, 148},
      {"Kodak Wr. #47B", "Kodak Wratten #47B", "Dark Blue", 50, 0, 154},
      {"Kodak Wr. #58", "Kodak Wratten #58", "Dark Green", 0, 172, 0},
      {"Kodak Wr. #61", "Kodak Wratten #61", "Dark Green", 0, 152, 0},
      {"Kodak Wr. #70", "Kodak Wratten #70", "Red (Schott RG 665)", 58, 0, 0},
      {"Kodak Wr. #74", "Kodak Wratten #74", "Dark Green", 0, 90, 0},
      {"Kodak Wr. #85N6", "Kodak Wratten #85N6", "Amber series", 140, 115, 85},
      {"Kodak Wr. #85N9", "Kodak Wratten #85N9", "Amber series", 108, 79, 66},
      {"Kodak Wr. #87", "Kodak Wratten #87", "Infra Red", 40, 0, 0},
      {"Kodak Wr. #87C", "Kodak Wratten #87C", "Infra Red", 30, 0, 0},
      {"Kodak Wr. #87B", "Kodak Wratten #87B", "Infra Red", 20, 0, 0},
      {"Kodak Wr. #88B", "Kodak Wratten #88B", "Infra Red", 60, 0, 0},
      {"Kodak Wr. #89B", "Kodak Wratten #89B", "Infra Red", 80, 0, 0},
      {"Kodak Wr. #90", "Kodak Wratten #90", "Dark grayish Amber", 136, 88, 0},
      {"Kodak Wr. #92", "Kodak Wratten #92", "Red", 120, 0, 0},
      {"Kodak Wr. #96", "Kodak Wratten #96", "Dark grayish Amber", 99, 99, 92},
      {"Kodak Wr. #98", "Kodak Wratten #98", "Blue", 46, 0, 142},
      {"Kodak Wr. #99", "Kodak Wratten #99", "Green", 27, 97, 0},
      {"Kodak Wr. #106", "Kodak Wratten #106", "Amber", 251, 125, 0},
  }};
  return table;
}
