#pragma once
// The paint brush: its size and character, the brush pictures of the brushes folder, and two
// square masks of 2 x Radius cells saying how strongly each point of a dab paints (0 the full
// effect, 255 none; also outside the brush). The mask is generated from the settings or made from
// a brush picture; the second mask holds it turned for brushes that follow the stroke.
// Also the pattern profile that textures a stroke when UsePattern is set.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QString;
class TBitmap;
class TStringList;

using tbrusharray = std::vector<std::vector<uint8_t>>;
class TKavroBrush;
using TBrushNotify = std::function<void(TKavroBrush* Sender)>;

class TKavroBrush {
 public:
  // Reads the brushes folder (G_LastFolder_Brushes) and the settings, then builds the mask.
  TKavroBrush();
  // Writes the settings.
  virtual ~TKavroBrush();
  TKavroBrush(const TKavroBrush&) = delete;
  TKavroBrush& operator=(const TKavroBrush&) = delete;

  tbrusharray BaseMask;     // unrotated, [x][y]
  tbrusharray RotatedMask;  // turned by the last angle; the one painting reads
  int32_t Radius = 20;
  int32_t BrushIndex = -1;  // in BrushFiles; -1 = generated brush
  int32_t Density = 100;    // per cent
  int32_t Opacity = 100;    // per cent
  int32_t StepPercent = 15;  // dab distance, per cent of the radius
  bool UsePattern = false;
  int32_t Hardness = 50;
  int32_t DitheringAmount = 50;
  bool LargeSteps = false;  // dab spacing grows with the power 1.6
  // Derived by ComputeDerived.
  bool DensityPartial = false;
  float DensityFactor = 1;
  int32_t StepPixels = 3;
  float TransparencyFactor = 0;
  int32_t Transparency = 0;
  std::unique_ptr<TStringList> BrushFiles;  // full names
  TBrushNotify OnBrushShapeChanged;
  TBrushNotify OnBrushParamsChanged;
  TBrushNotify OnBrushListLoaded;  // sender null
  TBrushNotify OnBrushSettingsLoaded;

  void Init();
  // Section "TKavroBrush". Values outside the brush controls' ranges are brought into them.
  void LoadSettings();
  void SaveSettings() const;
  // Bit 1 (2): the derived values; bit 0 (1): the mask.
  void Update(int32_t Flags);
  void RebuildAll() { Update(3); }
  void ComputeDerived();
  // A BrushIndex past the end of the new list becomes -1; the mask is not rebuilt.
  void LoadBrushList(const QString& Folder, bool Flag);
  void BuildMask();

  void SetRadius(int32_t Value);
  void SetBrushIndex(int32_t Value);
  void SetOpacity(int32_t Value);
  void SetHardness(int32_t Value);
  void SetDithering(int32_t Value);
  void SetDensity(int32_t Value);
  void SetStep(int32_t Value);
  void SetLargeSteps(bool Value);

  uint8_t MaskValue(int32_t I, int32_t J) const { return RotatedMask[size_t(I)][size_t(J)]; }
  uint8_t BaseMaskValue(int32_t I, int32_t J) const { return BaseMask[size_t(I)][size_t(J)]; }
  void SetMaskValue(uint8_t Value, int32_t I, int32_t J) { RotatedMask[size_t(I)][size_t(J)] = Value; }
  // A 24-bit grey picture of BaseMask; pixel (x, y) = BaseMask[x][y].
  std::unique_ptr<TBitmap> MaskToBitmap() const;
  // RotatedMask := BaseMask turned by Angle radians (bilinear; 255 where nothing maps).
  void RotateMask(double Angle);
  // The masks (BaseMask only WithBase), the settings and the derived values; not the file list
  // nor the events.
  void AssignFrom(const TKavroBrush& Other, bool WithBase);

 private:
  bool MaskFromPicture(const QString& FileName);
  void GenerateMask(int32_t R);
  void SizeMasks(int32_t Side);
};

// Created at the start of the document model, freed at its end (then G_PatternValues is emptied).
extern std::unique_ptr<TKavroBrush> G_Brush;

// The pattern profile, [x][y], square-root grey values 0..255 of the pattern picture.
extern std::vector<std::vector<int32_t>> G_PatternValues;
extern int32_t G_PatternWidth;
extern int32_t G_PatternHeight;

// Bitmap := the pattern picture G_InitialPatternFile, 24 bits, scaled by the pattern settings
// (and to the brush's radius with AdaptToBrush), inverted with the setting; a 20 x 20 black
// picture when there is no such file. A file that cannot be read counts as none and is reported.
void Brush_LoadPatternPicture(TBitmap& Bitmap);
void Brush_BuildPatternProfile();
