#pragma once
// The document model's program-wide objects: the ones created when the modules start (the
// program gradient, the selection mask, the projects shell), the helpers that need the data
// folders (created by the program entry once the folders exist), and two small shared
// algorithms: length units and Bezier flattening.
#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/Types.h"

class TImageEnProc;
class TImgSource;
class TKavroGradient;
class TMemoryStream;
class Tbitmapeditor;
class Tmypix;
struct TVersionInfo;
class TmFileScan;

extern std::unique_ptr<Tmypix> G_Pixlib;
extern std::unique_ptr<TImageEnProc> G_ImageEnProc;
// Scratch streams shared by the canvas tools (1), pastes (2) and the clone source (3).
extern std::unique_ptr<TMemoryStream> G_MemStream1;
extern std::unique_ptr<TMemoryStream> G_MemStream2;
extern std::unique_ptr<TMemoryStream> G_MemStream3;
// The file search the plug-in support library search runs on.
extern std::unique_ptr<TmFileScan> G_FileScan;
// The version texts of the last program file read (the plug-in DLL chooser).
extern std::unique_ptr<TVersionInfo> G_VersionInfo;
extern std::unique_ptr<TImgSource> G_ImgSource;
extern std::unique_ptr<Tbitmapeditor> G_BitmapEditor;
// The gradient the gradient tools and gradient-map painting modes use.
extern std::unique_ptr<TKavroGradient> G_Gradient;

// The helpers above except G_Gradient, in their fixed order, then the textures shell (which scans
// the textures folder) and the texture and pattern settings; FreeGlobalHelpers writes those
// settings and frees in reverse.
void CreateGlobalHelpers();
void FreeGlobalHelpers();

// Black to white, then the last-gradient file when it exists. A file that cannot be read
// leaves black to white (the error goes to the error log, start-up goes on).
void Gradient_CreateProgramGradient(const QString& LastGradientFile);

// Start of the document model, once the folders exist: the brush (reads the brushes folder and
// its settings), the program gradient, the objects container, the selection mask, the projects
// shell, then CreateGlobalHelpers. The end frees in the documented release order.
void DocumentGlobals_Create();
void DocumentGlobals_Free();
// The model's state that no setting keeps, as a new process has it: a run starts with it also
// after an earlier run in this process ended (painting mode, blend and colours, every palette shown,
// the view, the canvas drag).
void DocumentGlobals_BeginRun();

// Length units: 0 pixels, 1 inches, 2 centimetres, 3 millimetres. Lengths into pixels are
// rounded (halves to even). Unit codes outside 0..3 leave Result as it is.
void Conversions_ConvertUnits(int32_t FromUnit, double& Result, int32_t ToUnit, double Value, double Resolution);

using TMyBezierPointArray = std::vector<TPoint>;
// The cubic Bezier curve of the four control points as a polyline whose segments deviate less
// than Tolerance pixels (0 counts as 1); ends with the last control point.
void Bezier_Flatten(TMyBezierPointArray& Points, const TPoint (&Controls)[4], int32_t Tolerance);
