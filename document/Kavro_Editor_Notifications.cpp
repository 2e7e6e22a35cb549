/*
 * Passes editor changes on to whichever handlers are assigned, and works out the colour of a
 * painted pixel. A change in the layer stack goes through Layers_NotifyChanged to the image or the
 * text handler, and a change of layer list through Layers_SetCurrentKind. The pixel operation
 * starts from the source colour and picks a formula by mode, reading the painting globals, the
 * textures shell or the gradient as it goes. The last two functions turn a segment into an angle
 * and snap a point to the project's grid.
 */
#include "document/Kavro_Editor_Notifications.h"

#include <cmath>
#include <numbers>

#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Textures_Shell.h"

TEditorLayersChanged Editor_OnImageLayersChanged;
TEditorLayersChanged Editor_OnTextLayersChanged;
TEditorIndexNotify Editor_OnImageLayerAdded;
TEditorNotify Editor_OnImageLayersDeleted;
TEditorIndexNotify Editor_OnImageLayerStateChanged;
TEditorFlagNotify Editor_OnCurrentImageLayerSet;
TEditorIndexNotify Editor_OnTextLayerAdded;
TEditorNotify Editor_OnTextLayersDeleted;
TEditorFlagNotify Editor_OnCurrentTextLayerSet;
TEditorNotify Editor_OnLayerModeChanged;
TEditorNotify Editor_OnImageLayersRedrawn;
TEditorNotify Editor_OnTextLayersRedrawn;
TEditorNotify Editor_OnLayerGroupChanged;
TEditorKindNotify Editor_OnLayerTransformStarted;
TEditorKindNotify Editor_OnLayerTransformApplied;
TEditorNotify Editor_OnCanvasResized;
TEditorFlagNotify Editor_OnProjectViewChanged;
TEditorNotify Editor_OnResolutionChanged;
TEditorNotify Editor_OnUndoRecordSaving;
TEditorNotify Editor_OnUndoRecordSaved;
std::function<bool()> Editor_CanvasPressHeld;
TEditorNotify Editor_OnSelectionUndoSaving;
TEditorNotify Editor_OnSelectionUndoSaved;
TEditorNotify Layers_OnImageLayerPanelUpdated;
TEditorNotify Layers_OnTextLayerPanelUpdated;

bool G_TextLayersCurrent = false;

TColor G_PaintColor = clBlack;
int32_t G_EditMode = 0;
int32_t G_PaintAmount = 100;
Byte G_PaintBlendMode = 0;
Byte G_CloneBlendMode = 0;
TColor G_ColorizeColor = clBlack;

// There is no default case, so a kind added to TLayerChange without a case here reaches no
// handler.
void Layers_NotifyChanged(TLayerChange Kind, int32_t First, int32_t Last) {
  switch (Kind) {
    case TLayerChange::Everything:
    case TLayerChange::Flattened:
    case TLayerChange::ImagePixels:
    case TLayerChange::ImageArrangement:
      // Calling an empty std::function throws, so an unassigned handler has to be skipped.
      if (Editor_OnImageLayersChanged) Editor_OnImageLayersChanged(nullptr, Kind, First, Last);
      break;
    case TLayerChange::TextContent:
    case TLayerChange::TextArrangement:
      if (Editor_OnTextLayersChanged) Editor_OnTextLayersChanged(nullptr, Kind, First, Last);
      break;
  }
}

// The flag changes before the handler runs, so a handler that reads it finds the new list. It
// fires even when the list stays the same.
void Layers_SetCurrentKind(bool Text) {
  G_TextLayersCurrent = Text;
  if (Editor_OnLayerModeChanged) Editor_OnLayerModeChanged(nullptr);
}

void Layers_ResetCounts() {
  if (G_CurrentProject) {
    G_CurrentProject->ImgLayerCount = 0;
    G_CurrentProject->TxtLayerCount = 0;
  }
  // Runs after the counts are cleared, so the handler finds them at 0; without a project it still
  // selects the image list.
  Layers_SetCurrentKind(false);
}

bool Project_IsOpen() {
  return G_ProjectsShell && G_ProjectsShell->Count() > 0 && G_CurrentProject && G_CurrentProject->Ready;
}

// ---- Pixel operation ----

namespace {

// Under the default rounding mode ties go to the even number: 84.5 gives 84, 85.5 gives 86.
int32_t RoundInt(double v) { return int32_t(std::nearbyint(v)); }

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

const Tmypix& Pixlib() {
  // Built on the first call and shared afterwards; the language guards this initialisation when
  // two threads arrive together.
  static const Tmypix pixlib(true);
  return pixlib;
}

void Blend(Byte mode, int32_t amount, int32_t topR, int32_t topG, int32_t topB, int32_t srcR, int32_t srcG,
           int32_t srcB, int32_t& r, int32_t& g, int32_t& b) {
  // BlendPixel gets the complement of the strength: an amount of 30 is passed as 70.
  Pixlib().BlendPixel(mode, 100 - amount, topR, topG, topB, srcR, srcG, srcB, r, g, b);
}

// One channel of the colour overlay: L is the source's lightness, c the overlay component.
int32_t Overlay(int32_t l, int32_t c) { return (l * (l + c - l * c / 255) + (255 - l) * (l * c / 255)) / 255; }

}  // namespace

// The source channels are passed in the order B, G, R, unlike the other two colours; swapped
// arguments would still compile.
void Editor_ApplyToolToPixel(int32_t& R, int32_t& G, int32_t& B, int32_t R2, int32_t G2, int32_t B2, int32_t SrcB,
                             int32_t SrcG, int32_t SrcR, int32_t Amount, Byte Mode) {
  // Starting from the source leaves the pixel unchanged in unhandled modes and when the textures
  // shell or gradient is absent.
  R = SrcR;
  G = SrcG;
  B = SrcB;
  switch (Mode) {
    case 0:
      Blend(G_PaintBlendMode, Amount, GetRValue(G_PaintColor), GetGValue(G_PaintColor), GetBValue(G_PaintColor),
            SrcR, SrcG, SrcB, R, G, B);
      break;
    case 1:
      // A texture pixel through the textures' blend mode.
      if (G_TexturesShell) Blend(Byte(G_TexturesShell->BlendMode), Amount, R2, G2, B2, SrcR, SrcG, SrcB, R, G, B);
      break;
    case 2: {
      // The weights add up to 100, so a grey keeps its value. Lightness 100 with an overlay
      // component of 255 gives 160, with 0 it gives 39.
      const int32_t l = (16 * SrcR + 66 * SrcG + 18 * SrcB) / 100;
      R = Clamp255(Overlay(l, GetRValue(G_ColorizeColor)));
      G = Clamp255(Overlay(l, GetGValue(G_ColorizeColor)));
      B = Clamp255(Overlay(l, GetBValue(G_ColorizeColor)));
      break;
    }
    case 3: {
      // Moves the middle tones and keeps 0 and 255 fixed: at Amount 100, 128 becomes 177; at -100
      // it becomes 78.
      auto f = [Amount](int32_t v) { return Clamp255((v * Amount * (510 - 2 * v) / 255 + 255 * v) / 255); };
      R = f(SrcR);
      G = f(SrcG);
      B = f(SrcB);
      break;
    }
    case 4: {
      const int32_t m = RoundInt((SrcR + SrcG + SrcB) / 3.0);
      // Spreads the channels away from their mean: (200, 100, 60) has mean 120 and at Amount 50
      // becomes (240, 90, 30). At -100 all three meet at the mean.
      auto f = [Amount, m](int32_t v) { return Clamp255(RoundInt(v + Amount * (v - m) / 100.0)); };
      R = f(SrcR);
      G = f(SrcG);
      B = f(SrcB);
      break;
    }
    case 5: {
      auto f = [Amount](int32_t v) { return Clamp255(RoundInt(v + Amount * (v - 127) / 100.0)); };
      R = f(SrcR);
      G = f(SrcG);
      B = f(SrcB);
      break;
    }
    case 6: R = Clamp255(SrcR + Amount); break;
    case 7: G = Clamp255(SrcG + Amount); break;
    case 8: B = Clamp255(SrcB + Amount); break;
    case 9:
    case 10:
    case 11: {
      int32_t c = 255 - SrcR, m = 255 - SrcG, y = 255 - SrcB;
      // The part common to all three inks is set aside, so the amount acts on the remainder. For
      // (200, 150, 100) k is 55 and the rest is 0, 50, 100; mode 9 with 20 then gives (180, 150,
      // 100). A negative amount cannot lower an ink whose remainder is already 0.
      const int32_t k = std::min({c, m, y});
      if (k > 0) {
        c -= k;
        m -= k;
        y -= k;
      }
      if (Mode == 9) c = Clamp255(c + Amount);
      else if (Mode == 10) m = Clamp255(m + Amount);
      else y = Clamp255(y + Amount);
      R = c + k > 254 ? 0 : 255 - c - k;
      G = m + k > 254 ? 0 : 255 - m - k;
      B = y + k > 254 ? 0 : 255 - y - k;
      break;
    }
    case 12:
      // Gradient map: the pixel's grey picks the gradient's colour.
      if (G_Gradient) {
        // The mean indexes the table directly, so the source channels must lie in 0..255.
        const TKavroGradientTableEntry& e = G_Gradient->Table[size_t(RoundInt((SrcR + SrcG + SrcB) / 3.0))];
        Blend(Byte(G_Gradient->BlendMode()), Amount, e.Red, e.Green, e.Blue, SrcR, SrcG, SrcB, R, G, B);
      }
      break;
    case 21:
      Blend(G_CloneBlendMode, Amount, R2, G2, B2, SrcR, SrcG, SrcB, R, G, B);
      break;
    default:
      break;
  }
}

// ---- Geometry ----

double Editor_SegmentAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  constexpr double pi = std::numbers::pi;
  const int32_t dx = x1 - x2, dy = y1 - y2;
  // Axis-aligned segments are settled first, which keeps dx from being a zero divisor below; two
  // equal points give 0.
  if (dy == 0) return dx > 0 ? pi / 2 : (dx < 0 ? 3 * pi / 2 : 0.0);
  if (dx == 0) return dy > 0 ? 0.0 : pi;
  // The angle off the horizontal, from absolute lengths; the signs then choose the quadrant. From
  // (0, 0) to (10, 10) it is pi/4 and the result pi/2 - pi/4.
  const double a = std::atan(double(std::abs(dy)) / std::abs(dx));
  if (dx > 0) return dy > 0 ? pi / 2 - a : pi / 2 + a;
  return dy > 0 ? 3 * pi / 2 + a : 3 * pi / 2 - a;
}

// Rounds each coordinate to the nearest multiple of its own spacing, in place; without a project
// both stay as they are. With spacing 10, 27 becomes 30, and the tie 25 goes to 20 under default
// rounding.
void Editor_SnapToGrid(int32_t& x, int32_t& y) {
  if (!G_CurrentProject) return;
  const int32_t gx = G_CurrentProject->GridX, gy = G_CurrentProject->GridY;
  // A spacing of 0 puts every coordinate at 0; the 64-bit step keeps the huge quotient in range.
  x = int32_t(std::llrint(x / std::max(double(gx), 0.001)) * gx);
  y = int32_t(std::llrint(y / std::max(double(gy), 0.001)) * gy);
}
