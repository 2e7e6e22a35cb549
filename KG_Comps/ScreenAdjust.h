#pragma once
// The screen adjuster: fits every window to the screen (scale from the 800 x 600 design), gives
// its controls one UI font and colours them by class from one UI colour set, which comes from
// the skin when skins are on and from the desktop's colours otherwise.
//
// Control tags (the widget property "Tag"): 1234 keeps place and size, 999 keeps size, 998
// keeps width, 997 keeps height, 45 an up-down button that takes its partner's height, 1001 a
// combo box that lists the blend modes, 99 set on every program speed button.
#include <QtCore/QString>
#include <cstdint>

#include "platform/vcl/Types.h"

class QObject;
class QWidget;
class TSkinData;

extern QString ScreenAdjust_FontName;
extern int32_t ScreenAdjust_FontSize;
extern double ScreenAdjust_ScaleX;
extern double ScreenAdjust_ScaleY;
extern double ScreenAdjust_ScreenFactor;
extern int32_t ScreenAdjust_PixelsPerInch;

// The UI colour set; entries never set are 0 (black).
extern TColor BackgroundColor;
extern TColor GaugeColor;
extern TColor MenuColor;
extern TColor ThumbBackColor;
extern TColor ThumbBackSelectedColor;
extern TColor ThumbFrameColor;
extern TColor ThumbFrameSelectedColor;
extern TColor ThumbCaptionColor;
extern TColor SliderThumbColor;
extern TColor SliderBorderColor;
extern TColor SliderLineColor;
extern TColor LabelTextColor;
extern TColor ButtonTextColor;
extern TColor EditTextColor;
extern TColor EditBackColor;

// The tag of a control (0 when none was set) and setting it.
int32_t ControlTag(const QObject* Control);
void SetControlTag(QObject* Control, int32_t Tag);

// The unit's start: scale factors for the screen and the UI font. Runs once on first use of
// the adjuster; tests call it again after changing the screen stand-in below.
void ScreenAdjust_Initialize();
// The screen the factors are computed for; tests set a fixed one (0 x 0: the real screen).
void ScreenAdjust_SetScreenForTests(int32_t Width, int32_t Height, int32_t PixelsPerInch);

void ScreenAdjust_AdaptForm(QWidget* Form, int32_t DesignWidth, int32_t DesignHeight, bool Scale,
                            bool ReduceOnLargeScreens);
void ScreenAdjust_ScaleForm(QWidget* Form, bool Scale, bool ReduceOnLargeScreens);
void ScreenAdjust_ApplyFont(QWidget* Control, bool SetSize, bool SetColours);
void ScreenAdjust_AdjustControl(QWidget* Control, bool SetSize, bool SetColours);
void ScreenAdjust_ApplyColors(QWidget* Control);
// Builds the UI colour set from the skin (skins on in the global options) or the desktop.
void ScreenAdjust_LoadSkinColors(const TSkinData* SkinData);
// A slider's hint shows its position.
void ScreenAdjust_SliderHint(QObject* Sender);
void ScreenAdjust_CalcScaleFactors(bool ReduceOnLargeScreens);
// The desktop font the windows were laid out for; the skin's 8 points go with it.
constexpr double ScreenAdjust_DesignDesktopPoints = 9;
// The skin's point size: 8, a step more on large screens (Enabled), and in proportion to a larger
// desktop font (DesktopPoints) than the one designed for.
int32_t ScreenAdjust_CalcFontSize(bool Enabled, int32_t PixelsPerInch, double ScaleX, double ScaleY,
                                  double ScreenFactor, double DesktopPoints = ScreenAdjust_DesignDesktopPoints);
void ScreenAdjust_InitFonts();
QString ScreenAdjust_GetMenuFontName();
