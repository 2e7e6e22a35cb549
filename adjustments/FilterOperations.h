#pragma once
// The filters as declared operations: one row per filter id saying where it sits in the
// catalogue, which sliders it shows with their captions and ranges, which further options the
// Filters dialog shows for it, and the effect it runs with its parameters named. The catalogue
// tree, the dialog's controls, the main menu's filter commands and the dispatcher are all made
// from these rows, so a filter is described in one place.
#include <cstdint>
#include <span>

#include "adjustments/FilterCatalogue.h"

// The options the dialog shows for a filter besides its slider rows.
enum class TFilterOption : uint32_t {
  None = 0,
  BlendList = 1u << 0,          // CB_FilterBlendMode
  FilterSim = 1u << 1,          // CB_FilterSim, CheckBox_BlackWhite and memoFilterSim
  Sepia = 1u << 2,              // CB_Sepia
  WarholFX = 1u << 3,           // CheckBox_Colored as "Warhol FX", with Panel_randomize
  ColorGroup = 1u << 4,         // Groupbox_Color
  ColorStrip = 1u << 5,         // its options strip Panel_Color_Options
  ColorBlend = 1u << 6,         // the strip's Panel_Color_Blend
  ColorPreserve = 1u << 7,      // the strip's Panel_Color_Preserve
  UnsharpRow = 1u << 8,         // Panel_USM
  Convolution = 1u << 9,        // GroupBox_Convolution
  NoiseType = 1u << 10,         // rgNoise
  ButtonizeLight = 1u << 11,    // rgButtonizeLightPosition
  RippleType = 1u << 12,        // rgRipple
  TwistingMatrix = 1u << 13,    // GroupBox_TwistingMatrix
  FrameLight = 1u << 14,        // rgFrameLightPosition
  Watercolor = 1u << 15,        // Panel_Watercolor
  BilateralType = 1u << 16,     // GroupBox_BilateralFilterType
  GradientPalette = 1u << 17,   // the Gradients palette in Panel_AddOn
  GradientGeometry = 1u << 18,  // with its geometry panel
  TexturePalette = 1u << 19,    // the Texture palette in Panel_AddOn
  TextureColor = 1u << 20,      // with its colour panel
  ThresholdOrder = 1u << 21,    // Slider2 never stays below Slider1
};
constexpr TFilterOption operator|(TFilterOption a, TFilterOption b) { return TFilterOption(uint32_t(a) | uint32_t(b)); }
constexpr bool Has(TFilterOption Set, TFilterOption Option) { return (uint32_t(Set) & uint32_t(Option)) != 0; }

// The catalogue's categories in tree order; None for filters reached only by commands.
enum class TFilterGroup : uint8_t { None, Artistic, Channels, Color, Effects, Gradient, Edges, Layout, Detail, Style };

struct TFilterCall;
using TFilterRun = void (*)(const TFilterCall&);

// Where an effect writes: inside the rectangle it is given, or anywhere in the bitmap (a mirror
// copies one half over the other, a frame lines the bitmap's edges).
enum class TFilterReach : uint8_t { Rect, WholeBitmap };

struct TFilterOperation {
  int32_t Id;
  TFilterGroup Group;
  const char* Name;  // the catalogue's name; empty outside the tree
  TFilterLayout Layout;
  TFilterOption Options;
  TFilterRun Run;  // null: no effect of its own
  TFilterReach Reach = TFilterReach::Rect;
};

// Every filter, in catalogue order, the ones outside the tree last.
std::span<const TFilterOperation> FilterOperations();
// The row of FilterId; null for an id that is no filter.
const TFilterOperation* FindFilterOperation(int32_t FilterId);
// The options of FilterId; none for an id that is no filter.
TFilterOption FilterOptions(int32_t FilterId);
// Where the effect of FilterId writes; inside the rectangle for an id that is no filter.
TFilterReach FilterReach(int32_t FilterId);
const char* FilterGroupName(TFilterGroup Group);
