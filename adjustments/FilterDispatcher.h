#pragma once
// The filter dispatcher: one filter id and the Filters dialog's settings turned into calls of the
// imaging library on a 24-bit bitmap inside a rectangle. No widget is involved, so the dialog, the
// tests and the benchmarks run the same code.
#include <array>
#include <cstdint>
#include <vector>

#include "KG_Lib/BEScanlines.h"
#include "platform/vcl/Types.h"

class TBitmap;

// What the dialog's controls hold when an effect runs.
struct TFilterSettings {
  std::array<int32_t, 5> S{};  // Slider1..Slider5
  TColor Color = 0x0000FF;     // Shape_Color (red as designed)
  int32_t FilterBlendMode = 0;  // CB_FilterBlendMode
  int32_t ColorBlendMode = 0;   // CB_ColorBlendMode
  int32_t PreserveLum = 0;      // CB_PreserveLum
  int32_t FilterSim = 0;        // CB_FilterSim (0 "Custom")
  bool BlackWhite = false;      // CheckBox_BlackWhite
  int32_t Sepia = 0;            // CB_Sepia
  bool Colored = false;         // CheckBox_Colored ("Warhol FX" for Tiles)
  int32_t ButtonizeLight = 0;   // rgButtonizeLightPosition
  int32_t FrameLight = 0;       // rgFrameLightPosition
  int32_t Noise = 0;            // rgNoise: 0 colour, 1 mono
  int32_t Ripple = 0;           // rgRipple: 0 decreasing, 1 increasing, 2 random
  int32_t BilateralType = 0;    // ComboBox_Bilateral_FilterType
  int32_t Watercolor = 0;       // ComboBox_Watercolor
  double USMRadius = 1.55;      // FSpinEdit_USM_Radius
  double USMAmount = 2.5;       // FSpinEdit_USM_Amount
  int32_t USMEqualize = 50;     // Slider_USM_Equalize
  // The convolution kernel (EditF1..EditF25, row by row) and the colour-twisting matrix
  // (UpDown11..UpDown19, row by row); both as designed.
  std::array<int32_t, 25> Kernel{0, 0, 0, 0, 0, 0, -1, -2, -1, 0, 0, -2, 16, -2, 0, 0, -1, -2, -1, 0, 0, 0, 0, 0, 0};
  std::array<int32_t, 9> Twist{255, 0, 0, 0, 255, 0, 0, 0, 255};
};

// Where an effect runs: the preview zoom Z (1 for Apply), the layer's offset in the picture, the
// gradient's frame in B's coordinates, the work area's width + height, and the Tiles colours.
struct TFilterContext {
  float Zoom = 1;
  int32_t LayerLeft = 0;
  int32_t LayerTop = 0;
  TRect GradientFrame{};
  int32_t WorkAreaSize = 0;
  std::vector<TRGBTriple> TilesColors;
};

// Runs the effect of FilterId on B inside Rect (right and bottom exclusive). Nothing for ids
// without an effect. Errors of an operation propagate.
void RunFilterEffect(int32_t FilterId, const TFilterSettings& Settings, const TFilterContext& Context, TBitmap& B,
                     const TRect& Rect);
