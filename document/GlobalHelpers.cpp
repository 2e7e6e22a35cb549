/*
 * Builds and tears down the document model's global objects, resets the state a new run starts
 * from, and holds the unit conversion and the Bezier flattening. DocumentGlobals_Create makes the
 * brush, tools, gradient, container, mask and projects shell first and the helpers last.
 * DocumentGlobals_Free runs in its own order, not a plain reversal. The two algorithms use none of
 * these globals and work on their arguments alone.
 */
#include "document/GlobalHelpers.h"

#include <QtCore/QFile>
#include <cmath>
#include <exception>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/ImgSource_Wrapper.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "base/Globals.h"
#include "document/KavroBrush.h"
#include "document/KavroMask.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Tool_Defs.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Textures_Shell.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/FileScan.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/Streams.h"
#include "platform/win/VersionInfo.h"

std::unique_ptr<Tmypix> G_Pixlib;
std::unique_ptr<TImageEnProc> G_ImageEnProc;
std::unique_ptr<TMemoryStream> G_MemStream1;
std::unique_ptr<TMemoryStream> G_MemStream2;
std::unique_ptr<TMemoryStream> G_MemStream3;
std::unique_ptr<TmFileScan> G_FileScan;
std::unique_ptr<TVersionInfo> G_VersionInfo;
std::unique_ptr<TImgSource> G_ImgSource;
std::unique_ptr<Tbitmapeditor> G_BitmapEditor;
std::unique_ptr<TKavroGradient> G_Gradient;

void CreateGlobalHelpers() {
  G_Pixlib.reset(Tmypix::Create(true));
  G_ImageEnProc = std::make_unique<TImageEnProc>();
  G_MemStream1 = std::make_unique<TMemoryStream>();
  G_MemStream2 = std::make_unique<TMemoryStream>();
  G_MemStream3 = std::make_unique<TMemoryStream>();
  G_FileScan = std::make_unique<TmFileScan>();
  G_VersionInfo = std::make_unique<TVersionInfo>();
  G_ImgSource = std::make_unique<TImgSource>(1);
  // The editor gets a raw pointer to G_ImgSource, which stays owned here. The source must
  // therefore exist first, and FreeGlobalHelpers drops the editor before it.
  G_BitmapEditor.reset(Tbitmapeditor::CreateWithImgSource(G_ImgSource.get()));
  G_TexturesShell = std::make_unique<TKavro_Textures_Shell>();
  G_TexturesShell->LoadSettings();
  Patterns_LoadSettings();
}

void FreeGlobalHelpers() {
  // Settings are written while the shell still exists. The null test lets this run when the shell
  // was never created; the pattern settings are written either way.
  if (G_TexturesShell) G_TexturesShell->SaveSettings();
  Patterns_SaveSettings();
  G_TexturesShell.reset();
  G_BitmapEditor.reset();
  G_ImgSource.reset();
  G_VersionInfo.reset();
  G_FileScan.reset();
  G_MemStream3.reset();
  G_MemStream2.reset();
  G_MemStream1.reset();
  G_ImageEnProc.reset();
  G_Pixlib.reset();
}

void Gradient_CreateProgramGradient(const QString& LastGradientFile) {
  const TColor keys[2] = {0, TColor(0xFFFFFF)};
  G_Gradient = std::make_unique<TKavroGradient>(keys, 1);
  // Each BeginUpdate needs its EndUpdate: the normal road ends it at the bottom, the failure road
  // inside the handler.
  G_Gradient->BeginUpdate();
  try {
    if (!LastGradientFile.isEmpty() && FileRoad_Exists(LastGradientFile)) G_Gradient->LoadFromFile(LastGradientFile);
  } catch (const std::exception& e) {
    // A damaged last-gradient file must not stop the program from starting.
    G_Gradient->EndUpdate();
    // A load that broke off may have left half the file's keys behind, so the gradient is built
    // anew. The new one has no open update, hence the return before the final EndUpdate.
    G_Gradient = std::make_unique<TKavroGradient>(keys, 1);
    Globals_LogException(nullptr, e);
    return;
  }
  G_Gradient->EndUpdate();
}

void DocumentGlobals_Create() {
  G_Brush = std::make_unique<TKavroBrush>();
  ToolDefs_Initialize();
  Gradient_CreateProgramGradient(G_LastGradientFile);
  G_ObjectContainer = std::make_unique<TKavroObject_Container>();
  G_Mask = std::make_unique<TKavroMask>();
  ProjectsShell_Initialize();
  CreateGlobalHelpers();
}

void DocumentGlobals_Free() {
  ToolDefs_Finalize();
  ProjectsShell_Finalize();
  G_Mask.reset();
  G_ObjectContainer.reset();
  FreeGlobalHelpers();
  G_Gradient.reset();
  G_Brush.reset();
  // Cleared only now, because FreeGlobalHelpers above still had to write the pattern settings.
  G_PatternValues.clear();
  G_PatternWidth = G_PatternHeight = 0;
}

void DocumentGlobals_BeginRun() {
  G_FloatingWindows_Visible_Tools = G_FloatingWindows_Visible_Layers = G_FloatingWindows_Visible_Histogram =
      G_FloatingWindows_Visible_Gradients = G_FloatingWindows_Visible_Textures = true;
  G_PaintColor = G_ColorizeColor = clBlack;
  G_EditMode = 0;
  G_PaintAmount = 100;
  G_PaintBlendMode = G_CloneBlendMode = 0;
  // No picture is shown: an ended run's view means nothing to the next.
  View_Reset();
  G_WorkArea = {};
}

void Conversions_ConvertUnits(int32_t FromUnit, double& Result, int32_t ToUnit, double Value, double Resolution) {
  // Checked before the switch, since a bad pair could share a key with a valid one: from 0 to 5
  // gives 5, the key of inches to inches.
  if (FromUnit < 0 || FromUnit > 3 || ToUnit < 0 || ToUnit > 3) return;
  const double V = Value, R = Resolution;
  // Written out as the conversion table: which side divides decides the last bit of the result.
  switch (FromUnit * 4 + ToUnit) {
    // Resolution counts pixels per inch: 600 pixels at 300 give 2 inches, or 5.08 cm in the next
    // case. Lengths out of pixels are not rounded.
    case 0 * 4 + 1: Result = V / R; break;
    case 0 * 4 + 2: Result = V / R * 2.54; break;
    case 0 * 4 + 3: Result = V / R * 25.4; break;
    case 1 * 4 + 0: Result = double(Round(V * R)); break;
    case 1 * 4 + 2: Result = V * 2.54; break;
    case 1 * 4 + 3: Result = V * 25.4; break;
    case 2 * 4 + 0: Result = double(Round(R * V / 2.54)); break;
    case 2 * 4 + 1: Result = V / 2.54; break;
    case 2 * 4 + 3: Result = V * 10; break;
    case 3 * 4 + 0: Result = double(Round(R * V / 25.4)); break;
    case 3 * 4 + 1: Result = V / 25.4; break;
    case 3 * 4 + 2: Result = V / 10; break;
    // Reached when both units are the same. The value passes unrounded, even from pixels to
    // pixels: 10.4 stays 10.4.
    default: Result = V; break;
  }
}

namespace {

// One flattening run: the polynomial coefficients of x and y, the squared tolerance T, and the
// caller's array, which Append fills. N is the next free index and starts at 1 because the first
// control point already sits at 0.
struct TBezierFlattener {
  float Ax, Bx, Cx, Dx, Ay, By, Cy, Dy;
  float T;
  TMyBezierPointArray& Points;
  int32_t N = 1;

  void At(float t, float& x, float& y) const {
    const float t2 = t * t;
    const float t3 = t2 * t;
    x = Ax * t3 + Bx * t2 + Cx * t + Dx;
    y = Ay * t3 + By * t2 + Cy * t + Dy;
  }

  void Append(float x, float y) {
    // Grows in steps of 100; Bezier_Flatten cuts the unused tail at the end.
    if (N >= int32_t(Points.size())) Points.resize(Points.size() + 100);
    Points[size_t(N++)] = TPoint{int32_t(Round(x)), int32_t(Round(y))};
  }

  void Subdivide(float t0, float t1) {
    const float tm = (t0 + t1) / 2;
    float ax, ay, mx, my, ex, ey;
    At(t0, ax, ay);
    At(tm, mx, my);
    At(t1, ex, ey);
    auto d2 = [](float x0, float y0, float x1, float y1) { return (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0); };
    // Once the halves cannot be told apart in float, splitting further would never end.
    const bool atLimit = !(tm > t0 && tm < t1);
    // All three distances must be small. Start to end alone would not do: a loop that returns to
    // its start has distance 0 there while its middle lies far away.
    if (atLimit || (d2(ax, ay, mx, my) < T && d2(mx, my, ex, ey) < T && d2(ax, ay, ex, ey) < T)) {
      Append(ex, ey);
      return;
    }
    // The first half goes first, so points are appended in the order of the curve. Each piece adds
    // only its end, as its start is the end of the piece before.
    Subdivide(t0, tm);
    Subdivide(tm, t1);
  }
};

}  // namespace

void Bezier_Flatten(TMyBezierPointArray& Points, const TPoint (&Controls)[4], int32_t Tolerance) {
  const TPoint& P0 = Controls[0];
  const TPoint& P1 = Controls[1];
  const TPoint& P2 = Controls[2];
  const TPoint& P3 = Controls[3];
  Points.assign(100, TPoint{});
  Points[0] = P0;
  // Distances are compared squared, which saves the roots: Tolerance 3 gives T = 9.
  float T = float(Tolerance) * float(Tolerance);
  if (T == 0) T = 1;
  TBezierFlattener f{float(-P0.X + 3 * P1.X - 3 * P2.X + P3.X),
                     float(3 * P0.X - 6 * P1.X + 3 * P2.X),
                     float(3 * P1.X - 3 * P0.X),
                     float(P0.X),
                     float(-P0.Y + 3 * P1.Y - 3 * P2.Y + P3.Y),
                     float(3 * P0.Y - 6 * P1.Y + 3 * P2.Y),
                     float(3 * P1.Y - 3 * P0.Y),
                     float(P0.Y),
                     T,
                     Points};
  f.Subdivide(0.0f, 1.0f);
  // Makes room for one more point, the exact last control point. The last appended point is
  // already the curve's end, so the two can be equal.
  Points.resize(size_t(f.N) + 1);
  Points[size_t(f.N)] = P3;
}
