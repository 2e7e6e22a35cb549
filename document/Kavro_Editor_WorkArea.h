#pragma once
// The work area (the crop rectangle that tools, filters and alignments respect), the visibility
// flags of the floating palettes, the new-version question, the preview streams adjustment
// dialogs open with, and the entries of the small tool windows (screenshot, colour picker, quick
// picture browser).
#include <QtCore/QString>
#include <cstdint>
#include <functional>

#include "document/Kavro_Editor_Notifications.h"
#include "platform/vcl/InclusiveRect.h"
#include "platform/vcl/Types.h"

class TBitmap;
class TSkinData;

// ---- Work area ----

// Canvas pixels; right and bottom exclusive (the whole canvas is 0, 0, width, height).
struct TWorkArea {
  int32_t WorkArea_Left = 0;
  int32_t WorkArea_Top = 0;
  int32_t WorkArea_Right = 0;
  int32_t WorkArea_Bottom = 0;
  // The pixels inside: the last column and row are WorkArea_Right - 1 and WorkArea_Bottom - 1.
  constexpr TInclusiveRect Pixels() const {
    return TInclusiveRect::FromEdges(WorkArea_Left, WorkArea_Top, WorkArea_Right - 1, WorkArea_Bottom - 1);
  }
};
extern TWorkArea G_WorkArea;

// Clipped to the background, then Callback(nullptr) when assigned.
void WorkArea_Set(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TEditorNotify& Callback);
// Ask a new size, kept on the old centre; nothing on cancel.
void WorkArea_AskSize(const TEditorNotify& Callback);
// Ask the four margins; nothing on cancel.
void WorkArea_AskMargins(const TEditorNotify& Callback);

// Frame parts under an image point.
constexpr int32_t WORKAREA_HIT_NONE = 0;
constexpr int32_t WORKAREA_HIT_TOP = 1;
constexpr int32_t WORKAREA_HIT_BOTTOM = 2;
constexpr int32_t WORKAREA_HIT_LEFT = 3;
constexpr int32_t WORKAREA_HIT_RIGHT = 4;
constexpr int32_t WORKAREA_HIT_TOPLEFT = 9;
constexpr int32_t WORKAREA_HIT_TOPRIGHT = 10;
constexpr int32_t WORKAREA_HIT_BOTTOMLEFT = 11;
constexpr int32_t WORKAREA_HIT_BOTTOMRIGHT = 12;
constexpr int32_t WORKAREA_HIT_INSIDE = 13;
// The part of the frame under (X, Y) within Round(7 / View_Zoom) + 1 pixels; corners before edges,
// the bottom-right corner first. Inside counts only when WithInside is 1. 0 without a project.
int32_t WorkArea_HitTest(int32_t WithInside, int32_t X, int32_t Y);

// ---- Palette layout ----

// Visibility of the floating palettes, remembered in "Options_Layout".
extern bool G_FloatingWindows_Visible_Tools;
extern bool G_FloatingWindows_Visible_Layers;
extern bool G_FloatingWindows_Visible_Histogram;
extern bool G_FloatingWindows_Visible_Gradients;
extern bool G_FloatingWindows_Visible_Textures;
// A missing key keeps the flag's present value.
void Layout_ReadFloatingWindows();
void Layout_WriteFloatingWindows();

// ---- New version ----

// The build to remember as declined: the announced build after "No Thanks", else the program's
// own build.
int32_t Editor_AskNewVersion();

// ---- Preview streams of the adjustment dialogs ----

// The preview box of an adjustment dialog less 5 pixels.
extern int32_t G_PreviewBoxWidth;
extern int32_t G_PreviewBoxHeight;

// The pictures an adjustment dialog works from: Picture becomes its colours as a 24-bit picture
// (it is taken as it is when 24-bit) and Preview those fitted into the box less 5 pixels; a picture
// that is not 24-bit also gives its fourth bytes as a grey picture (24-bit with GreyAs24, else
// 8-bit) in FullAlpha, fitted in PreviewAlpha (else those two are left alone).
void Editor_SplitPreviewPictures(TBitmap& Picture, int32_t BoxWidth, int32_t BoxHeight, bool GreyAs24,
                                 TBitmap& FullAlpha, TBitmap& Preview, TBitmap& PreviewAlpha);
// ---- Small tool windows ----
// The windows live with the dialogs; they hand their opening to these pointers once they exist
// (the document model includes no window header). Without them the entries open nothing.

// Creates the screenshot window, gives it Callback and shows it.
extern std::function<void(const TEditorNotify& Callback)> Editor_ScreenShotFormOpen;
// Stops the running colour picker's timer or creates one polling at Interval, sets Callback and
// shows it at (X, Y) for gradient bar Bar.
extern std::function<void(int32_t X, int32_t Y, int32_t Bar, int32_t Interval, const TEditorNotify& Callback)>
    Editor_PickColorFormOpen;

struct TQuickBrowseRequest {
  TSkinData* Skin = nullptr;
  TPoint Point;
  int32_t Kind = 1;
  bool Bordered = false;
  int32_t Column = 0;
  TEditorNotify OnPicked;
  TEditorNotify OnInitialised;
  TEditorNotify OnClosed;
  int32_t ThumbSize = 0;
  QString Folder;
  // "*.*" for kinds 1 to 3, "*.gdt" for kind 4.
  QString Filter;
};
// Releases the open quick browser, creates one (caption "Browse Pictures"), places it with
// Editor_QuickBrowsePlace, wires the callbacks, browses and applies the skin when given.
extern std::function<void(const TQuickBrowseRequest& Request)> Editor_QuickBrowseOpen;
// The folder last browsed, with a trailing separator.
extern QString G_LastQuickBrowseFolder;

void Editor_ShowScreenShotForm(const TEditorNotify& Callback);
void Editor_ShowPickColorForm(int32_t X, int32_t Y, int32_t Bar, int32_t Interval, const TEditorNotify& Callback);
void Editor_ShowQuickBrowse(TSkinData* Skin, TPoint Point, int32_t Kind, bool Bordered, int32_t Column,
                            const TEditorNotify& OnPicked, const TEditorNotify& OnInitialised,
                            const TEditorNotify& OnClosed, int32_t ThumbSize, const QString& Folder);
// The quick browser's top-left corner: Column windows right of Point, kept on the screen.
TPoint Editor_QuickBrowsePlace(TPoint Point, int32_t Column, TSize Window, TSize Screen);
QString Editor_QuickBrowseFilter(int32_t Kind);

// "plugin.dll" lies in the program's folder (some plug-ins need it).
bool Editor_PluginDllPresent();
