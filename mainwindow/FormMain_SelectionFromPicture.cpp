// Selections made from the composed picture itself: contours, shadows, highlights, midtones,
// shades of grey, saturation, flat areas, a colour, a tonal range or a threshold.
#include <QtGui/QAction>

#include <algorithm>
#include <array>

#include "KG_Lib/BEMask.h"
#include "dialogs/InputQueries.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

namespace {

// Ties a command to the number that SelectFromPicture switches on.
struct TPictureSelection {
  const char* Command;
  int32_t Kind;
};
// Kinds 4 to 9 must stay together and in this order, because Kind - 4 is the index into
// SelectionColors: Cyan1 is 7, so it takes entry 3, RGB(0, 255, 255). Two commands may share a
// number, as the two with 3 do.
const TPictureSelection PictureSelections[] = {
    {"SelectPictureContours1", 0},         {"SelectPictureShadows1", 1},   {"SelectPictureHilights1", 2},
    {"SelectPictureShadesofGray1", 3},     {"Red1", 4},                    {"Green1", 5},
    {"Blue1", 6},                          {"Cyan1", 7},                   {"Magenta1", 8},
    {"Yellow1", 9},                        {"CurrentColor1", 10},          {"SelectPictureMidtones1", 11},
    {"SelectPictureSaturation1", 12},      {"SelectPictureFlatAreas1", 13}, {"SelectRange1", 15},
    {"SelectChannelThreshold1", 16},       {"SelectPictureAdaptiveContrast1", 17},
    {"SelectPictureLocalThreshold1", 18},  {"Makeaselectionfromcurrentproject1", 3},
};

const TColor SelectionColors[] = {RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),
                                  RGB(0, 255, 255), RGB(255, 0, 255), RGB(255, 255, 0)};

// The bytes of a pixel (blue, green, red) that the threshold's mean takes, by the channel choice
// "Luminance", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow".
std::array<Byte, 4> ThresholdChannels(int32_t Choice) {
  switch (Choice) {
    case 1: return {0, 0, 1, 0};
    case 2: return {0, 1, 0, 0};
    case 3: return {1, 0, 0, 0};
    case 4: return {1, 1, 0, 0};
    case 5: return {1, 0, 1, 0};
    case 6: return {0, 1, 1, 0};
    default: return {1, 1, 1, 0};
  }
}

// The caption stays unset: the callers put it on the first slider of their query.
TInputQueryOptions Slider(const char* Prompt, double Min, double Max, double Value) {
  TInputQueryOptions o;
  o.Prompt = QLatin1String(Prompt);
  o.MinValue = Min;
  o.MaxValue = Max;
  o.Value = Value;
  return o;
}

}  // namespace

void TFormMain_Kavro::ConnectSelectFromPicture() {
  for (const TPictureSelection& s : PictureSelections) {
    // The handler keeps its own copy of the number, so it does not depend on the loop's variable.
    const int32_t kind = s.Kind;
    SetCommandHandler(QLatin1String(s.Command), [this, kind] { SelectFromPicture(kind); });
  }
}

void TFormMain_Kavro::SelectFromPicture(int32_t Kind) {
  if (!G_Mask || !G_Output || Layers_ShownPicture().Empty()) return;
  const TWaitCursor wait;
  SelUndo_SaveMask();
  TBitmap picture;
  // A copy is converted, so the shown picture keeps its own format. The 24 bits give the blue,
  // green, red order that ThresholdChannels counts on.
  picture.Assign(Layers_ShownPicture());
  picture.SetPixelFormat(pf24bit);
  const int32_t W = picture.Width(), H = picture.Height();
  // Both radii grow with the picture, in whole numbers and within limits: 1920 by 1080 gives n =
  // 3000 / 650 = 4 and r = 3000 / 400 = 7, while 400 by 300 gets the lower limits, 1 and 2.
  const int32_t n = std::min(6, std::max(1, (W + H) / 650));
  const int32_t r = std::min(8, std::max(2, (W + H) / 400));
  // The mask picture is 0 where fully selected, so every mask is built weak (low) where it finds
  // what the command names: the tonal masks as 255 minus their strength (mode 1), the others
  // inverted.
  TBEMask mask;
  switch (Kind) {
    // Divided as a double, so the strength rises smoothly from 1: width and height adding up to
    // 3000 give 1.75.
    case 0: mask.LoadFromEffect(&picture, 1, 2, double(W + H) / 4000 + 1); break;
    case 1: mask.LoadForWhiteBalance(&picture, n, true, false, 1); break;
    case 2: mask.LoadFromHighlights(&picture, n, true, false, 1); break;
    case 3: mask.LoadFromBrightness(&picture, 1, false); break;
    case 4: case 5: case 6: case 7: case 8: case 9: case 10: {
      TInputQueryOptions q = Slider("(0-100)", 0, 100, 15);
      q.Caption = QStringLiteral("Selectivity");
      if (!InputQuery_Value(q)) return;
      // Kind 10 takes the present paint colour, the others their fixed one. The percentage goes in
      // as a fraction, so the starting 15 becomes 0.15, for both limits of the range.
      const TColor color = Kind == 10 ? G_PaintColor : SelectionColors[Kind - 4];
      mask.LoadFromColorRange(&picture, color, float(q.Value / 100), float(q.Value / 100), 0, true, 0);
      break;
    }
    case 11: mask.LoadFromZones(&picture, n, true, false, 1); break;
    case 12: mask.LoadFromSaturation(&picture, true, 0); break;
    case 13: mask.LoadFromLocalContrast(&picture, r, true, 0, false); break;
    case 14: mask.LoadFromLocalContrast(&picture, r, true, 0, true); break;
    case 15: {
      TInputQueryOptions a = Slider("Min", 0, 255, 0), b = Slider("Max", 0, 255, 255), c = Slider("Radius", 1, 100, r);
      a.Caption = QStringLiteral("Select Range and Radius");
      TInputQuerySelection none;
      if (!InputQuery_Sliders(a, b, c, {}, none)) return;
      mask.LoadFromSplitlight(&picture, int32_t(a.Value), int32_t(b.Value), int32_t(c.Value), true, false, 1);
      break;
    }
    case 16: {
      // The query takes three sliders but the threshold needs two: the third has no prompt and an
      // empty range, and its value is not read.
      TInputQueryOptions a = Slider("Min", 0, 255, 0), b = Slider("Max", 0, 255, 255), c = Slider("", 0, -1, 0);
      a.Caption = QStringLiteral("Select Threshold");
      TInputQuerySelection channel;
      channel.Caption = QStringLiteral("Select Channel");
      channel.ItemIndex = 0;
      const QStringList choices{"Luminance", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow"};
      if (!InputQuery_Sliders(a, b, c, choices, channel)) return;
      mask.LoadFromThreshold(&picture, int32_t(a.Value), int32_t(b.Value), ThresholdChannels(channel.ItemIndex), true, 0);
      break;
    }
    case 17: mask.LoadFromLocalContrastBlur(&picture, r, true, 0, false); break;
    case 18: {
      TInputQueryOptions q = Slider("Radius", 1, 100, r);
      if (!InputQuery_Value(q)) return;
      mask.LoadFromLocalDetail(&picture, int32_t(q.Value), true);
      break;
    }
    // An unknown number leaves the present selection untouched.
    default: return;
  }
  // This span must cover the same kinds as the colour case above; a colour added outside it would
  // keep hard edges.
  if (Kind >= 4 && Kind <= 10) mask.Feather(1.4f);
  TBitmap result;
  mask.SaveToGrayBitmap(&result);
  // A mask that does not fit the picture is dropped and the present selection stays.
  if (result.Width() != W || result.Height() != H) return;
  G_Mask->SetMaskBitmap(&result, false, true);
  G_Mask->Active = true;
  UpdateSelectionCommands();
  if (RefreshView) RefreshView(true, false);
}
