/*
 * Keeps the settings of a painting brush and turns them into a square mask of bytes whose side is
 * twice the radius; opacity 0 makes the whole mask 255, so 255 stands for full transparency.
 * Setters store a value and pass through Update, which refreshes the derived figures, the mask or
 * both. BuildMask fills BaseMask and RotatedMask alike from a picture or from a formula, and
 * RotateMask later rewrites only RotatedMask. Settings are read on construction and written on
 * destruction. The free functions at the end turn a pattern picture into the shared table
 * G_PatternValues, scaled by the radius of G_Brush when asked.
 */
#include "document/KavroBrush.h"

#include <QtCore/QFileInfo>
#include <algorithm>
#include <cmath>
#include <exception>

#include "KG_Lib/Mypix.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Textures_Shell.h"
#include "base/FileFormats.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "base/Utils.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/StringList.h"

std::unique_ptr<TKavroBrush> G_Brush;
// Indexed column first, [x][y], with values from 0 to 255; the width and height below are set
// together with it by Brush_BuildPatternProfile.
std::vector<std::vector<int32_t>> G_PatternValues;
int32_t G_PatternWidth = 0;
int32_t G_PatternHeight = 0;

namespace {

const QString BrushSection = QStringLiteral("TKavroBrush");
// Resampling filters: brush pictures as quality thumbnails, the pattern as layers.
constexpr int32_t BrushPictureFilter = 6;
constexpr int32_t PatternFilter = 5;
// The brush controls' largest radius.
constexpr int32_t MaxRadius = 500;

// Maps 0..1 to 0..255, so 0.5 becomes 128; values outside that range are clamped and do not wrap
// round in the byte.
uint8_t MaskByte(long double v) { return uint8_t(std::clamp<int64_t>(Round(v * 255), 0, 255)); }

bool IsFile(const QString& FileName) { return !FileName.isEmpty() && QFileInfo(FileName).isFile(); }

}  // namespace

TKavroBrush::TKavroBrush() { Init(); }

// Destroying any instance writes its settings, including one that was filled by AssignFrom.
TKavroBrush::~TKavroBrush() { SaveSettings(); }

// The order matters: LoadBrushList needs BrushFiles to exist, and the mask is built last so that
// it uses the stored settings. The values set first are what LoadSettings hands to its registry
// reads.
void TKavroBrush::Init() {
  Radius = 20;
  BrushIndex = -1;
  Density = 100;
  Opacity = 100;
  StepPercent = 15;
  UsePattern = false;
  Hardness = 50;
  DitheringAmount = 50;
  LargeSteps = false;
  Update(2);
  BrushFiles = std::make_unique<TStringList>();
  LoadBrushList(G_LastFolder_Brushes, true);
  SizeMasks(2 * std::max(1, Radius));
  LoadSettings();
  if (OnBrushSettingsLoaded) OnBrushSettingsLoaded(this);
  Update(1);
}

// ---- Settings ----

void TKavroBrush::LoadSettings() {
  // A value no brush control can set (a damaged settings file) is brought into the controls'
  // range: a radius of 0 or a hardness past 100 would break the mask.
  Radius = std::clamp(RegReadInteger(BrushSection, QStringLiteral("Radius"), Radius), 1, MaxRadius);
  StepPercent = std::clamp(RegReadInteger(BrushSection, QStringLiteral("Step_Perc"), StepPercent), 0, 100);
  Opacity = std::clamp(RegReadInteger(BrushSection, QStringLiteral("Opacity"), Opacity), 0, 100);
  Density = std::clamp(RegReadInteger(BrushSection, QStringLiteral("Density"), Density), 0, 100);
  Hardness = std::clamp(RegReadInteger(BrushSection, QStringLiteral("Hardness"), Hardness), 0, 100);
  LargeSteps = RegReadBool(BrushSection, QStringLiteral("Large_Steps"), LargeSteps);
  DitheringAmount =
      std::clamp(RegReadInteger(BrushSection, QStringLiteral("Dithering_Amount"), DitheringAmount), 0, 100);
  Update(2);
}

void TKavroBrush::SaveSettings() const {
  RegWriteInteger(BrushSection, QStringLiteral("Radius"), Radius);
  RegWriteInteger(BrushSection, QStringLiteral("Step_Perc"), StepPercent);
  RegWriteInteger(BrushSection, QStringLiteral("Opacity"), Opacity);
  RegWriteInteger(BrushSection, QStringLiteral("Density"), Density);
  RegWriteInteger(BrushSection, QStringLiteral("Hardness"), Hardness);
  RegWriteBool(BrushSection, QStringLiteral("Large_Steps"), LargeSteps);
  RegWriteInteger(BrushSection, QStringLiteral("Dithering_Amount"), DitheringAmount);
}

// ---- Derived values and the mask ----

void TKavroBrush::Update(int32_t Flags) {
  if (Flags & 2) {
    ComputeDerived();
    if (OnBrushParamsChanged) OnBrushParamsChanged(this);
  }
  if (Flags & 1) {
    BuildMask();
    if (OnBrushShapeChanged) OnBrushShapeChanged(this);
  }
}

void TKavroBrush::ComputeDerived() {
  DensityPartial = Density < 100;
  DensityFactor = float(Density / 100.0L);
  TransparencyFactor = float((100 - Opacity) / 100.0L);
  Transparency = 100 - Opacity;
  // Extended precision as the step was always computed: it decides halves such as 2.5.
  const long double step = (long double)StepPercent / 100 * Radius;
  // With radius 20 and a step of 15 percent the step is 3 pixels; large steps raise it to the
  // power 1.6, about 5.8, giving 6. The minimum of 1 keeps a step of 0 percent from yielding no
  // advance at all.
  StepPixels = int32_t(std::max<int64_t>(1, Round(LargeSteps ? Power(step, 1.6L) : step)));
}

void TKavroBrush::LoadBrushList(const QString& Folder, bool Flag) {
  Utils_ListFilesWithExtensions(*BrushFiles, Folder, QStringLiteral("*.*"), Flag ? 1 : 0,
                                FileFormats_Extensions(TFileFormat::AllReadable));
  // An index past the end of the list falls back to -1, the generated brush. The mask itself is
  // not rebuilt here.
  if (BrushIndex > BrushFiles->Count() - 1) BrushIndex = -1;
  if (OnBrushListLoaded) OnBrushListLoaded(nullptr);
}

void TKavroBrush::SizeMasks(int32_t Side) {
  BaseMask.assign(size_t(Side), std::vector<uint8_t>(size_t(Side), 255));
  RotatedMask = BaseMask;
}

// Rebuilds both masks at the current radius. A picture is used only when the index is inside the
// list, the file exists and it can be read; otherwise the generated brush overwrites every cell.
void TKavroBrush::BuildMask() {
  // A radius below 1 still gets the 2 x 2 mask it is generated with.
  const int32_t r = std::max(1, Radius);
  BaseMask.clear();
  RotatedMask.clear();
  SizeMasks(2 * r);
  if (BrushIndex >= 0 && BrushIndex < BrushFiles->Count() && IsFile(BrushFiles->Strings(BrushIndex)) &&
      MaskFromPicture(BrushFiles->Strings(BrushIndex)))
    return;
  GenerateMask(r);
}

bool TKavroBrush::MaskFromPicture(const QString& FileName) {
  TBitmap picture;
  try {
    ImgIO_LoadPicture(picture, FileName, QString());
  } catch (const std::exception& e) {
    // A brush picture that cannot be read paints as the generated brush; the user hears which.
    Globals_LogException(nullptr, e);
    return false;
  }
  const int32_t side = int32_t(BaseMask.size());
  picture.SetPixelFormat(pf24bit);
  ImgProc_Resize(picture, side, side, BrushPictureFilter);
  if (picture.Width() != side || picture.Height() != side) return false;
  const long double o = Opacity / 100.0L;
  for (int32_t y = 0; y < side; ++y) {
    const uint8_t* p = picture.ScanLine(y);
    for (int32_t x = 0; x < side; ++x) {
      // Uses the third byte of the pixel, red, as the grey level. Opacity lifts dark levels
      // towards 255: at opacity 50, black gives 0.5, hence 128, while white stays 255.
      const long double v = std::min(1.0L, 1 - o + o * (p[size_t(x) * 3 + 2] / 255.0L));
      // Rows first, as the painters read the mask.
      BaseMask[size_t(y)][size_t(x)] = RotatedMask[size_t(y)][size_t(x)] = MaskByte(v);
    }
  }
  return true;
}

// Computes each cell from its distance to the centre, after shifting the cell by a random offset
// that gives the brush its grain. Because of the random numbers, two builds with equal settings
// can differ.
void TKavroBrush::GenerateMask(int32_t R) {
  const long double h = (100 - Hardness) / 100.0L, o = Opacity / 100.0L, d = DitheringAmount / 100.0L;
  if (R == 1) {
    for (size_t i = 0; i < 2; ++i) {
      BaseMask[i][0] = RotatedMask[i][0] = MaskByte(h);
      BaseMask[i][1] = RotatedMask[i][1] = MaskByte(1 - h);
    }
    return;
  }
  // N and K scale the random offset. At hardness 100, h is 0 and N becomes 0, so there is no
  // grain; the added 0.01 leaves a trace of grain at dithering 0. K grows with the radius up to 4:
  // hardness 50 and radius 20 give about 0.81 + 0.67 = 1.48.
  const long double N = Power(h, 0.1L) * (d + 0.01L);
  const long double K = std::min(Power(h, 0.3L) + (long double)R / 30, 4.0L);
  for (int32_t i = 0; i < 2 * R; ++i)
    for (int32_t j = 0; j < 2 * R; ++j) {
      // One sign serves both axes, so a cell moves up or down on both together.
      const long double s = RandomFloat() < 0.5 ? -1 : 1;
      // Distance in radii: 0 at the centre, about 1.41 in the farthest corner. That stays below
      // 1.6, so the factor h + 1.6 - r0 is positive and the grain merely weakens outwards.
      const long double r0 = std::sqrt((long double)(i - R) * (i - R) + (long double)(j - R) * (j - R)) / R;
      const long double di = (h + 1.6L - r0) * (RandomFloat() * s * N * K);
      const long double dj = (h + 1.6L - r0) * (RandomFloat() * s * N * K);
      const long double x = std::clamp<long double>((i - R) + di, -R, R);
      const long double y = std::clamp<long double>((j - R) + dj, -R, R);
      const long double q = std::max(0.0L, std::sqrt(x * x + y * y) / R);
      // With hardness 50 and opacity 100, a distance of 0.25 gives the square root, 0.5, hence
      // 128. Corners lie beyond distance 1 and are cut to 1 below, which makes them 255.
      long double v = (1 - o) + o * Power(q, 1 - h);
      if (v >= 1) v = 1;
      BaseMask[size_t(i)][size_t(j)] = RotatedMask[size_t(i)][size_t(j)] = MaskByte(v);
    }
}

// Draws the unrotated mask as a grey picture, with equal bytes in all three channels; the caller
// owns the result.
std::unique_ptr<TBitmap> TKavroBrush::MaskToBitmap() const {
  const int32_t side = int32_t(BaseMask.size());
  auto bitmap = std::make_unique<TBitmap>(side, side, pf24bit);
  for (int32_t y = 0; y < side; ++y) {
    uint8_t* p = bitmap->ScanLine(y);
    for (int32_t x = 0; x < side; ++x, p += 3) p[0] = p[1] = p[2] = BaseMask[size_t(x)][size_t(y)];
  }
  return bitmap;
}

// Turns the mask by Angle, in radians, about its centre. Each target cell is traced back to its
// source position and blended from four neighbours, so no holes appear. Reading from BaseMask
// keeps repeated rotations from adding up blur.
void TKavroBrush::RotateMask(double Angle) {
  // The base mask's own size: a copy may hold a radius that its masks do not have yet.
  const int32_t side = int32_t(BaseMask.size()), R = side / 2;
  // The sizes differ after AssignFrom copied only the rotated mask of a brush with another radius.
  if (RotatedMask.size() != BaseMask.size()) RotatedMask.assign(size_t(side), std::vector<uint8_t>(size_t(side)));
  const double c = std::cos(Angle), s = std::sin(Angle);
  for (int32_t i = 0; i < side; ++i)
    for (int32_t j = 0; j < side; ++j) {
      const float sx = float(c * (i - R) + R + s * (j - R));
      const float sy = float(R + c * (j - R) - s * (i - R));
      const int32_t l = int32_t(Trunc(double(sx))), m = int32_t(Trunc(double(sy)));
      uint8_t v = 255;
      // The upper bounds keep l + 1 and m + 1 inside the mask. The lower ones also reject
      // positions between -1 and 0, which Trunc turns into 0. Rejected cells stay 255.
      if (l > 0 && l < side - 1 && m > 0 && m < side - 1) {
        const float fy = sy - float(m), fx = sx - float(l);
        const auto& a = BaseMask[size_t(l)];
        const auto& b = BaseMask[size_t(l) + 1];
        const float w = a[size_t(m)] * (1 - fy) * (1 - fx) + a[size_t(m) + 1] * fy * (1 - fx) +
                        b[size_t(m)] * (1 - fy) * fx + b[size_t(m) + 1] * fy * fx;
        v = uint8_t(std::clamp<int64_t>(Round(w), 0, 255));
      }
      RotatedMask[size_t(i)][size_t(j)] = v;
    }
}

// Copies the derived values as they are, without recomputing them or firing events. Without
// WithBase the old BaseMask remains, even if its size no longer matches Radius. BrushFiles is not
// copied, so BrushIndex then refers to this object's own list.
void TKavroBrush::AssignFrom(const TKavroBrush& Other, bool WithBase) {
  RotatedMask = Other.RotatedMask;
  if (WithBase) BaseMask = Other.BaseMask;
  Radius = Other.Radius;
  BrushIndex = Other.BrushIndex;
  Density = Other.Density;
  Opacity = Other.Opacity;
  StepPercent = Other.StepPercent;
  UsePattern = Other.UsePattern;
  Hardness = Other.Hardness;
  DitheringAmount = Other.DitheringAmount;
  LargeSteps = Other.LargeSteps;
  DensityPartial = Other.DensityPartial;
  DensityFactor = Other.DensityFactor;
  StepPixels = Other.StepPixels;
  TransparencyFactor = Other.TransparencyFactor;
  Transparency = Other.Transparency;
}

// ---- Setters ----

void TKavroBrush::SetRadius(int32_t Value) {
  if (Value == Radius) return;
  Radius = Value;
  Update(3);
}

void TKavroBrush::SetBrushIndex(int32_t Value) {
  if (Value == BrushIndex) return;
  BrushIndex = Value;
  Update(3);
}

// Opacity is worked into the mask bytes as well as the derived values, so both are refreshed.
void TKavroBrush::SetOpacity(int32_t Value) {
  if (Value == Opacity) return;
  Opacity = Value;
  Update(3);
}

void TKavroBrush::SetHardness(int32_t Value) {
  if (Value == Hardness) return;
  Hardness = Value;
  Update(2);
  // A mask made from a picture does not depend on hardness, so only the generated brush is
  // rebuilt; the same holds for dithering below.
  if (BrushIndex < 0) Update(1);
}

void TKavroBrush::SetDithering(int32_t Value) {
  if (Value == DitheringAmount) return;
  DitheringAmount = Value;
  Update(2);
  if (BrushIndex < 0) Update(1);
}

// Density does not enter the mask, so only the derived values change. The event fires even when
// the value is the same.
void TKavroBrush::SetDensity(int32_t Value) {
  Density = Value;
  Update(2);
}

void TKavroBrush::SetStep(int32_t Value) {
  StepPercent = Value;
  Update(2);
}

// Refreshes the step without firing OnBrushParamsChanged.
void TKavroBrush::SetLargeSteps(bool Value) {
  LargeSteps = Value;
  ComputeDerived();
}

// ---- The pattern profile ----

void Brush_LoadPatternPicture(TBitmap& Bitmap) {
  Bitmap.SetPixelFormat(pf24bit);
  bool loaded = false;
  if (IsFile(G_InitialPatternFile)) {
    try {
      ImgIO_LoadPicture(Bitmap, G_InitialPatternFile, QString());
      loaded = true;
    } catch (const std::exception& e) {
      // Painted with the plain pattern below; the user hears which file failed.
      Globals_LogException(nullptr, e);
    }
  }
  if (loaded) {
    Bitmap.SetPixelFormat(pf24bit);
    int64_t w = Bitmap.Width(), h = Bitmap.Height();
    if (G_PatternScale != 100) {
      w = Round((long double)G_PatternScale / 100 * w);
      h = Round((long double)G_PatternScale / 100 * h);
    }
    // Radius 120 leaves the scaled size as it is: a picture 300 wide at scale 50 becomes 150, and
    // radius 60 then makes it 75.
    if (G_PatternAdaptToBrush && G_Brush) {
      w = Round((long double)w * G_Brush->Radius / 120);
      h = Round((long double)h * G_Brush->Radius / 120);
    }
    // Never above the largest picture side, so that a wrong stored scale cannot exhaust memory.
    w = std::clamp<int64_t>(w, 1, 30000);
    h = std::clamp<int64_t>(h, 1, 30000);
    if (w != Bitmap.Width() || h != Bitmap.Height()) ImgProc_Resize(Bitmap, int32_t(w), int32_t(h), PatternFilter);
  } else {
    Bitmap.SetSize(20, 20);
    for (int32_t y = 0; y < 20; ++y) std::fill_n(Bitmap.ScanLine(y), 60, uint8_t(0));
  }
  if (G_PatternInverted) {
    const Tmypix pix(false);
    pix.InvertColors(Bitmap, 0, 0, Bitmap.Width(), Bitmap.Height());
  }
}

void Brush_BuildPatternProfile() {
  TBitmap picture;
  Brush_LoadPatternPicture(picture);
  const int32_t w = picture.Width(), h = picture.Height();
  G_PatternValues.assign(size_t(w), std::vector<int32_t>(size_t(h)));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* p = picture.ScanLine(y);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      const long double g = (long double)(p[0] + p[1] + p[2]) / 3 / 255;
      // The square root lifts dark tones: an average of 64 becomes 128, while 0 and 255 stay
      // unchanged.
      G_PatternValues[size_t(x)][size_t(y)] = int32_t(Round(std::sqrt(g) * 255));
    }
  }
  G_PatternWidth = w;
  G_PatternHeight = h;
}
