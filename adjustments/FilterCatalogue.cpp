#include "adjustments/FilterCatalogue.h"

#include <algorithm>
#include <cmath>

#include "platform/vcl/Numeric.h"

namespace {

constexpr TFilterRange R(int32_t Min, int32_t Max) { return {true, Min, Max}; }
constexpr TFilterRange Keep{};

struct TLayoutRow {
  int32_t First;
  int32_t Last;
  TFilterLayout Layout;
};

// One row per id or run of ids; captions S1..S5, then the ranges S1..S5.
const std::vector<TLayoutRow>& LayoutRows() {
  static const std::vector<TLayoutRow> rows = {
      {2001, 2004, {{"- Filter Size +"}, {R(1, 30)}}},
      {2005, 2005, {{"- Brush Size +", "- Max Density +"}, {R(1, 100), R(0, 100), R(0, 30)}}},
      {2006, 2007,
       {{"- Brush Size +", "- Max Density +", "- Palette Simplification +"}, {R(1, 100), R(0, 100), R(0, 30)}}},
      {2008, 2009, {{"- Intensity +"}, {R(1, 30)}}},
      {2010, 2010,
       {{"- Amount +", "- Trace Size +", "- Sigma +", "- Low Value +", "- High Value +"},
        {R(0, 100), R(0, 15), R(1, 100), R(1, 100), R(1, 100)}}},
      {2011, 2011,
       {{"- Ink +", "- Pen Size +", "- Threshold +", "- Color Boost +"},
        {R(0, 100), R(1, 100), R(0, 100), R(0, 100)}}},
      {2012, 2012, {{"- Edge Size +"}, {R(0, 15), R(0, 10)}}},
      {2013, 2013,
       {{"- Edge Size +", "- Sigma +", "- Low Value +", "- High Value +"},
        {R(0, 15), R(1, 100), R(1, 100), R(1, 100)}}},
      {2014, 2015, {{"- Edge Size +", "- Detail +"}, {R(0, 15), R(0, 10)}}},
      {2016, 2016, {{"- Threshold +"}, {R(0, 255)}}},
      {2017, 2017,
       {{"- Edge Size +", "- Brightness +", "- Shadows +", "- High Lights +"},
        {R(0, 15), R(0, 100), R(0, 100), R(0, 100), R(0, 100)}}},
      {2018, 2018,
       {{"- Edge Size +", "- Blur Amount +", "- Blend Amount +", "- Color Boost +"},
        {R(0, 15), R(0, 100), R(0, 100), R(0, 100)}}},
      {2019, 2019,
       {{"- Edge Size +", "- Painted Amount +", "- Brightness +", "- Shadows +", "- High Lights +"},
        {R(0, 15), R(0, 100), R(0, 100), R(0, 100), R(0, 100)}}},
      {2021, 2021, {{"- Dot Size +"}, {R(0, 50)}}},
      {2025, 2025, {{"- Size +"}, {R(0, 100)}}},
      {3016, 3018, {{"- Min +", "- Max +"}, {R(0, 255), R(0, 255)}}},
      {4001, 4001, {{"- Intensity +", "<<<  RGB     CMY  >>>"}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {4002, 4010, {{"- Intensity +"}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {4012, 4012, {{"- Dissolvence +", "- Fade +", "- Contrast +"}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {4013, 4013, {{"- Intensity +"}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {4015, 4015,
       {{"- Intensity +", "- Saturation Range +", "- Luminosity Range +", "- Tint +", "- Contrast +"},
        {R(0, 100), R(-10, 10), R(-10, 10), R(-50, 50), R(-100, 100)}}},
      {4016, 4016, {{"- Intensity +"}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {5002, 5002, {{"- Intensity +"}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {6001, 6001, {{"- X shift +", "- Y shift +", "- Intensity +"}, {R(-20, 20), R(-20, 20), R(0, 100)}}},
      {6002, 6002, {{"- Divisor +"}, {R(1, 8)}}},
      {6003, 6003, {{"- X shift +", "- Y shift +"}, {R(-10, 10), R(-10, 10), R(-10, 10)}}},
      {6004, 6004, {{}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {6006, 6006,
       {{"- Lamp Position X  +", "- Lamp Position Y +", "- Lamp Size +", "- Original Amount +"},
        {R(-100, 100), R(-100, 100), R(1, 100), R(0, 100)}}},
      {7001, 7001, {{"- Intensity +"}, {R(0, RangeDiagonal6)}}},
      {7002, 7003,
       {{"- Texture amount +", "- Horiz. borders +", "- Vert. borders +"},
        {R(0, 100), R(0, RangeHalfWidth), R(0, RangeHalfHeight)}}},
      {7004, 7004, {{"- Intensity +", "- Spacing +"}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {10001, 10001, {{"- Base Intensity +", "- Contours Intensity +"}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {10002, 10002, {{"- Blacks +", "- Whites +", "- Threshold +"}, {R(-50, 50), R(-50, 50), R(0, 100)}, true}},
      {10003, 10003, {{"Radius"}, {R(1, 100)}}},
      {10004, 10004, {{"- Filter Size +"}, {R(1, 50)}}},
      {10005, 10006, {{"- Intensity +"}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {10007, 10007, {{"- Filter Size +", "- Threshold +", "- Amount +"}, {R(1, 50), R(1, 255), R(0, 100)}}},
      {10008, 10008, {{"- Filter Size +", "- Sigma +"}, {R(1, 50), R(1, 100)}}},
      {10009, 10009,
       {{"- Filter Size +", "- Sigma +", "- Selective Radius +"}, {R(1, 50), R(1, 100), R(0, 100)}}},
      {11001, 11001,
       {{"- Amount +", "- Build Up +", "- Harshness +", "- Radius +", "- Range Min +"},
        {R(0, 100), R(1, 5), R(0, 100), R(0, 100), R(0, 220)}}},
      {11002, 11003, {{"- Intensity +"}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {11005, 11014,
       {{"- Amount Boost +", "- Blur Radius +", "- Contrast Amount +", "- Saturation Amount +"},
        {R(0, 100), R(1, 100), R(-100, 100), R(-100, 100)}}},
      {12001, 12001, {{"- Intensity +"}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {12002, 12002, {{"- Intensity +", "- X shift +", "- Y shift +"}, {R(0, 100), R(-10, 10), R(-10, 10)}}},
      {13001, 13001, {{"Type: "}, {R(0, 3)}}},
      {13002, 13002,
       {{"- Amount +", "- Center X +", "- Center Y +"},
        {R(0, 100), R(0, RangePreviewWidth), R(0, RangePreviewHeight)}}},
      {13003, 13003, {{"- Amount +", "- Direction of Movement +"}, {R(1, 20), R(0, 360)}}},
      {13004, 13004,
       {{"- Angle +", "- Center X +", "- Center Y +"},
        {R(0, 360), R(0, RangePreviewWidth), R(0, RangePreviewHeight)}}},
      {13005, 13005, {{"- Intensity +", "- Scale +"}, {R(1, 100), R(1, 20), R(1, 30)}}},
      {13006, 13006, {{"- Turbulance +", "- Scale +", "- Smooth Scale +"}, {R(1, 100), R(1, 20), R(1, 30)}}},
      {13007, 13008, {{"- Intensity +"}, {R(0, 100), R(0, 100), R(0, 100)}}},
      {13009, 13009, {{"- Intensity +"}, {R(0, RangeDiagonal12)}}},
      {13010, 13010, {{"- X shift +", "- Y shift +"}, {R(-20, 20), R(-20, 20), R(0, 100)}}},
  };
  return rows;
}

}  // namespace

int32_t ResolveFilterRangeBound(int32_t Bound, const TFilterRangeContext& c) {
  const double diagonal = std::sqrt(double(c.PictureWidth) * c.PictureWidth + double(c.PictureHeight) * c.PictureHeight);
  switch (Bound) {
    case RangeDiagonal6: return std::max<int32_t>(1, int32_t(Round(diagonal / 6)));
    case RangeDiagonal12: return std::max<int32_t>(1, int32_t(Round(diagonal / 12)));
    case RangeHalfWidth: return c.PictureWidth / 2;
    case RangeHalfHeight: return c.PictureHeight / 2;
    case RangePreviewWidth: return c.PreviewWidth;
    case RangePreviewHeight: return c.PreviewHeight;
    default: return Bound;
  }
}

const TFilterLayout& FilterLayout(int32_t FilterId) {
  static const TFilterLayout none{};
  for (const TLayoutRow& r : LayoutRows())
    if (FilterId >= r.First && FilterId <= r.Last) return r.Layout;
  return none;
}

const std::vector<TFilterCategory>& FilterCatalogue() {
  static const std::vector<TFilterCategory> tree = {
      {"Artistic",
       {{2003, "Close"}, {2004, "Open"}, {2001, "Erode"}, {2002, "Dilate"}, {2005, "Oil Paint Simplified"},
        {2006, "Oil Paint 1"}, {2007, "Oil Paint 2"}, {2008, "Oil Paint 3"}, {2009, "Oil Paint 4"}, {2010, "Trace"},
        {2017, "Pencil Sketch"}, {2011, "Cartoonize"}, {2019, "Crayon"}, {2018, "WaterColor"}, {2021, "HalfTone"}}},
      {"Channels",
       {{3001, "Invert R Channel"}, {3002, "Invert G Channel"}, {3003, "Invert B Channel"},
        {3004, "Invert R&G Channels"}, {3006, "Invert G&B Channels"}, {3005, "Invert R&B Channels"},
        {3007, "Copy R Channel to G"}, {3008, "Copy R Channel to B"}, {3009, "Copy R Channel to G,B"},
        {3010, "Copy G Channel to R"}, {3011, "Copy G Channel to B"}, {3012, "Copy G Channel to R,B"},
        {3013, "Copy B Channel to R"}, {3014, "Copy B Channel to G"}, {3015, "Copy B Channel to R,G"},
        {3016, "Threshold RED"}, {3017, "Threshold GREEN"}, {3018, "Threshold BLUE"}}},
      {"Color",
       {{4001, "Boost Colors"}, {4012, "Dissolvence"}, {4002, "Colorize - HLS"}, {4003, "Colorize - Tint"},
        {4004, "Colorize - 1"}, {4005, "Colorize - 2"}, {4006, "Colorize - 3"}, {4007, "Colorize - 4"},
        {4008, "Colorize - 5"}, {4009, "Colorize - 6"}, {4010, "Colorize - 6"}, {4011, "Color Twisting"},
        {4013, "Filter SIM"}, {4015, "Sepia Studio"}, {4016, "Color Filter"}}},
      {"Effects",
       {{13005, "Glass"}, {13003, "Motion Blur"}, {13004, "Radial Blur"}, {13002, "Zoom Blur"}, {13001, "Mirror"},
        {13009, "Mosaic"}, {13010, "Pixel Shift"}, {13006, "Plasma"}, {13007, "Ripple"}, {13008, "Spray"}}},
      {"Gradient", {{5001, "Gradient - Apply"}, {5002, "Gradient - Colorize"}}},
      {"Edges",
       {{2016, "Threshold"}, {2012, "Find Edges Sobel"}, {2013, "Find Edges Canny"}, {2014, "Find Edges 1"},
        {2015, "Find Edges 2"}, {6001, "Bumping"}, {6002, "Convolution"}, {6003, "Emboss Gray"}}},
      {"Layout", {{7001, "Buttonize"}, {7002, "Frame"}, {7003, "Frame 3D"}, {7004, "Tiles"}}},
      {"Detail / Noise",
       {{10002, "Unsharp Mask"}, {10003, "Contrast Mask"}, {10005, "Micro Softness"}, {10006, "Gaussian Blur"},
        {10007, "Dust & Scratches"}, {10008, "Bilateral Filter"}, {10009, "Selective Bilateral (Rem. Noise)"},
        {10004, "Despeckle"}}},
      {"Style",
       {{11002, " Add Noise"}, {12001, "Texture - Apply"}, {12002, "Texture - Paper Canvas"},
        {11003, "Colored Print"}, {11004, "Negative Variations"}, {11001, "Splitlight"}, {11005, "Flu"},
        {11006, "HiKey1"}, {11007, "HiKey2"}, {11008, "Mood1"}, {11009, "Mood2"}, {11010, "Glow"},
        {11011, "Radiance1"}, {11012, "Radiance2"}, {11013, "Radiance3"}, {11014, "Dark Edges Flu"}}},
  };
  return tree;
}

const char* FilterName(int32_t FilterId) {
  for (const TFilterCategory& c : FilterCatalogue())
    for (const TFilterCatalogueEntry& e : c.Filters)
      if (e.Id == FilterId) return e.Name;
  return "";
}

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
