/*
 * Sets, asks for and hit-tests the work area, and holds several small editor services: palette
 * visibility settings, the new-version question, preview pictures and openers for tool windows.
 * Both work area dialogs turn their answers into a position and size and pass them to
 * WorkArea_Set, which clips, refuses or stores them in G_WorkArea. Hit testing reads that same
 * rectangle with a tolerance taken from the view's zoom. The tool windows are reached through
 * function pointers that may be empty, in which case nothing opens.
 */
#include "document/Kavro_Editor_WorkArea.h"

#include <QtCore/QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "KG_Lib/Mypix.h"
#include "base/Globals.h"
#include "base/RegistryRevisions.h"
#include "base/RegistrySettings.h"
#include "base/VersionCheck.h"
#include "document/EditorQueries.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Numeric.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Shell.h"

TWorkArea G_WorkArea;

bool G_FloatingWindows_Visible_Tools = true;
bool G_FloatingWindows_Visible_Layers = true;
bool G_FloatingWindows_Visible_Histogram = true;
bool G_FloatingWindows_Visible_Gradients = true;
bool G_FloatingWindows_Visible_Textures = true;

int32_t G_PreviewBoxWidth = 0;
int32_t G_PreviewBoxHeight = 0;

std::function<void(const TEditorNotify& Callback)> Editor_ScreenShotFormOpen;
std::function<void(int32_t X, int32_t Y, int32_t Bar, int32_t Interval, const TEditorNotify& Callback)>
    Editor_PickColorFormOpen;
std::function<void(const TQuickBrowseRequest& Request)> Editor_QuickBrowseOpen;
QString G_LastQuickBrowseFolder;

namespace {

// Without a background this gives an empty size, so callers need no test of their own.
TSize BackgroundSize() {
  if (!G_Output || !G_Output->Background) return {};
  return {G_Output->Background->Width(), G_Output->Background->Height()};
}

TInputQueryOptions PixelQuery(double Max, double Value, const char* Prompt, const QString& Caption = {}) {
  TInputQueryOptions o;
  o.MinValue = 0;
  o.MaxValue = Max;
  o.Increment = 1;
  o.Value = Value;
  o.Caption = Caption;
  o.Prompt = QLatin1String(Prompt);
  return o;
}

int32_t RoundAnswer(const TInputQueryOptions& o) { return int32_t(Round(o.Value)); }

const QString LayoutSectionName = QStringLiteral("Options_Layout");

// Ties a stored key to the flag it holds. Reading and writing both walk the table below, so a
// further palette needs just one row there; changing a key's text would lose the setting stored
// under the old one.
struct TLayoutKey {
  const char* Key;
  bool* Flag;
};
const TLayoutKey LayoutKeys[] = {
    {"FloatingWindows_Visible_Tools", &G_FloatingWindows_Visible_Tools},
    {"FloatingWindows_Visible_Layers", &G_FloatingWindows_Visible_Layers},
    {"FloatingWindows_Visible_Histogram", &G_FloatingWindows_Visible_Histogram},
    {"FloatingWindows_Visible_Gradients", &G_FloatingWindows_Visible_Gradients},
    {"FloatingWindows_Visible_Textures", &G_FloatingWindows_Visible_Textures},
};

}  // namespace

// ---- Work area ----

void WorkArea_Set(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TEditorNotify& Callback) {
  const TSize bg = BackgroundSize();
  // The far edges come from the unclipped X and Y, so clipping cuts the area and does not shift
  // it: on a background 100 wide, X -10 and Width 50 give 0 to 40. An area of zero width or height
  // passes the test below.
  const TWorkArea a{std::max(0, X), std::max(0, Y), std::min(bg.cx, X + Width), std::min(bg.cy, Y + Height)};
  // An area whose right edge lies left of its left edge (margins wider than the picture, a
  // decrease beyond the size) has no reading: the work area stays as it was.
  if (a.WorkArea_Right < a.WorkArea_Left || a.WorkArea_Bottom < a.WorkArea_Top) {
    MessageDlg(QStringLiteral("The work area would end before it starts: choose smaller margins or a smaller change"),
               mtError, {mbOK}, 0);
    return;
  }
  G_WorkArea = a;
  if (Callback) Callback(nullptr);
}

void WorkArea_AskSize(const TEditorNotify& Callback) {
  const TSize bg = BackgroundSize();
  const TWorkArea a = G_WorkArea;
  const int32_t oldWidth = a.WorkArea_Right - a.WorkArea_Left, oldHeight = a.WorkArea_Bottom - a.WorkArea_Top;
  TInputQueryOptions w = PixelQuery(bg.cx, oldWidth, "Width: (pixels)", QStringLiteral("Set Work Area Size"));
  TInputQueryOptions h = PixelQuery(bg.cy, oldHeight, "Height: (pixels)");
  if (!G_EditorQueries.TwoValues(w, h, false, 1)) return;
  const int32_t nw = RoundAnswer(w), nh = RoundAnswer(h);
  // Half the size difference moves the near edge, which keeps the centre: left 10 and width 40
  // changed to 20 give 20 to 40, still centred on 30. An odd difference moves the centre by half a
  // pixel. A larger area that runs over the background's edge is cut: width 80 there starts at -10
  // and ends up as 0 to 70.
  WorkArea_Set(a.WorkArea_Left + (oldWidth - nw) / 2, a.WorkArea_Top + (oldHeight - nh) / 2, nw, nh, Callback);
}

void WorkArea_AskMargins(const TEditorNotify& Callback) {
  const TSize bg = BackgroundSize();
  const TWorkArea a = G_WorkArea;
  const QString caption = QStringLiteral("Set Work Area Margins");
  TInputQueryOptions l = PixelQuery(bg.cx, a.WorkArea_Left, "Left: (pixels)", caption);
  TInputQueryOptions r = PixelQuery(bg.cx, bg.cx - a.WorkArea_Right, "Right: (pixels)");
  TInputQueryOptions t = PixelQuery(bg.cy, a.WorkArea_Top, "Top: (pixels)", caption);
  TInputQueryOptions b = PixelQuery(bg.cy, bg.cy - a.WorkArea_Bottom, "Bottom: (pixels)");
  if (!G_EditorQueries.FourValues(l, r, t, b)) return;
  const int32_t left = RoundAnswer(l), right = RoundAnswer(r), top = RoundAnswer(t), bottom = RoundAnswer(b);
  // Each margin may be as large as the background, so two together can exceed it. With a width of
  // 100, left 60 and right 50 ask for width -10, which WorkArea_Set refuses; left 10 and right 20
  // give 10 to 80.
  WorkArea_Set(left, top, bg.cx - right - left, bg.cy - top - bottom, Callback);
}

int32_t WorkArea_HitTest(int32_t WithInside, int32_t X, int32_t Y) {
  if (!Project_IsOpen() || View_Zoom <= 0) return WORKAREA_HIT_NONE;
  // The tolerance is in picture pixels, so it grows as the zoom shrinks: at zoom 1 it is 8, and
  // distances up to 7 count. The added 1 keeps edges reachable at high zoom: at zoom 20 the
  // rounded part is 0, and a point exactly on the edge still hits.
  const int32_t t = int32_t(Round(7.0 / View_Zoom)) + 1;
  const int32_t l = G_WorkArea.WorkArea_Left, tp = G_WorkArea.WorkArea_Top, r = G_WorkArea.WorkArea_Right,
                b = G_WorkArea.WorkArea_Bottom;
  const auto near = [t](int32_t a, int32_t e) { return std::abs(a - e) < t; };
  const bool nl = near(X, l), nr = near(X, r), nt = near(Y, tp), nb = near(Y, b);
  // In an area smaller than the tolerance several corners match at once, and the first test
  // decides. A zero-size area thus answers with its bottom-right corner.
  if (nr && nb) return WORKAREA_HIT_BOTTOMRIGHT;
  if (nl && nt) return WORKAREA_HIT_TOPLEFT;
  if (nr && nt) return WORKAREA_HIT_TOPRIGHT;
  if (nl && nb) return WORKAREA_HIT_BOTTOMLEFT;
  // A point just inside an edge is also between the edges, so the edge tests have to come before
  // the inside test.
  const bool betweenY = tp < Y && Y < b, betweenX = l < X && X < r;
  if (betweenY && nl) return WORKAREA_HIT_LEFT;
  if (betweenY && nr) return WORKAREA_HIT_RIGHT;
  if (betweenX && nt) return WORKAREA_HIT_TOP;
  if (betweenX && nb) return WORKAREA_HIT_BOTTOM;
  if (WithInside == 1 && betweenX && betweenY) return WORKAREA_HIT_INSIDE;
  return WORKAREA_HIT_NONE;
}

// ---- Palette layout ----

void Layout_ReadFloatingWindows() {
  for (const TLayoutKey& k : LayoutKeys) *k.Flag = RegReadBool(LayoutSectionName, QLatin1String(k.Key), *k.Flag);
}

void Layout_WriteFloatingWindows() {
  for (const TLayoutKey& k : LayoutKeys) RegWriteBool(LayoutSectionName, QLatin1String(k.Key), *k.Flag);
}

// ---- New version ----

int32_t Editor_AskNewVersion() {
  if (!G_NewVersionFound) return ProgramBuild;
  // An index into the choices below, which makes the download the preselected answer.
  int32_t choice = 1;
  const QStringList choices{QStringLiteral("No Thanks"), QStringLiteral("Yes, Download It Now!"),
                            QStringLiteral("Ask me again other time..")};
  const QString question =
      QStringLiteral("A New Version of Kavro Glimmerpane is Available(") + G_LatestVersionText + QLatin1Char(')');
  if (!G_EditorQueries.ChooseOption(choice, choices, QStringLiteral("Version Checker"), question)) return ProgramBuild;
  // Only this answer returns the announced build. Downloading, postponing and cancelling all
  // return the program's own build, so none of them counts as declining the new version.
  if (choice == 0) return G_LatestVersion;
  if (choice == 1) {
    const QString page = VersionCheck_Address(DownloadPageAddressKey);
    if (!page.isEmpty()) Shell_Execute(QStringLiteral("open"), page);
  }
  return ProgramBuild;
}

// ---- Preview streams ----

void Editor_SplitPreviewPictures(TBitmap& Picture, int32_t BoxWidth, int32_t BoxHeight, bool GreyAs24,
                                 TBitmap& FullAlpha, TBitmap& Preview, TBitmap& PreviewAlpha) {
  G_PreviewBoxWidth = BoxWidth - 5;
  G_PreviewBoxHeight = BoxHeight - 5;
  TWaitCursor busy;
  if (Picture.PixelFormat() != pf24bit) {
    // The grey picture of the fourth bytes; the colours are left as a 24-bit picture.
    std::unique_ptr<Tmypix> own;
    // The shared library object is used when it exists; otherwise a temporary one is made, which
    // own frees when this block ends.
    Tmypix* pix = G_Pixlib.get();
    if (!pix) {
      own.reset(Tmypix::Create(false));
      pix = own.get();
    }
    if (GreyAs24)
      pix->AlphaToGray24(Picture, FullAlpha);
    else
      pix->AlphaToGray8(Picture, FullAlpha);
    // The copy is what gets fitted, so FullAlpha keeps its full size.
    PreviewAlpha.Assign(FullAlpha);
    ImgProc_FitPreview(PreviewAlpha, G_PreviewBoxWidth, G_PreviewBoxHeight);
  }
  // Has to come after the split above, because by then Picture holds the plain colours that
  // Preview is made from.
  ImgProc_FitPreview(Picture, Preview, G_PreviewBoxWidth, G_PreviewBoxHeight);
}

// ---- Small tool windows ----

void Editor_ShowScreenShotForm(const TEditorNotify& Callback) {
  // Calling an empty std::function would throw. When no opener is set, Callback is not called
  // either.
  if (Editor_ScreenShotFormOpen) Editor_ScreenShotFormOpen(Callback);
}

void Editor_ShowPickColorForm(int32_t X, int32_t Y, int32_t Bar, int32_t Interval, const TEditorNotify& Callback) {
  if (Editor_PickColorFormOpen) Editor_PickColorFormOpen(X, Y, Bar, Interval, Callback);
}

TPoint Editor_QuickBrowsePlace(TPoint Point, int32_t Column, TSize Window, TSize Screen) {
  // The upper limit is applied first and 0 last, so a window larger than the screen still starts
  // at its top-left corner. On a screen 1000 wide, a window of 300 at point 200 with Column 2
  // would start at 800 and is moved back to 700.
  return {std::max(0, std::min(Screen.cx - Window.cx, Point.X + Column * Window.cx)),
          std::max(0, std::min(Screen.cy - Window.cy, Point.Y))};
}

QString Editor_QuickBrowseFilter(int32_t Kind) {
  // Any kind other than 4 gets the filter for all files.
  return Kind == 4 ? QStringLiteral("*.gdt") : QStringLiteral("*.*");
}

void Editor_ShowQuickBrowse(TSkinData* Skin, TPoint Point, int32_t Kind, bool Bordered, int32_t Column,
                            const TEditorNotify& OnPicked, const TEditorNotify& OnInitialised,
                            const TEditorNotify& OnClosed, int32_t ThumbSize, const QString& Folder) {
  TQuickBrowseRequest r;
  r.Skin = Skin;
  r.Point = Point;
  r.Kind = Kind;
  r.Bordered = Bordered;
  r.Column = Column;
  r.OnPicked = OnPicked;
  r.OnInitialised = OnInitialised;
  r.OnClosed = OnClosed;
  r.ThumbSize = ThumbSize;
  r.Folder = Folder;
  r.Filter = Editor_QuickBrowseFilter(Kind);
  if (Editor_QuickBrowseOpen) Editor_QuickBrowseOpen(r);
  // Recorded even when no opener is set, and after the call, so an opener that reads this variable
  // still finds the previous folder. The request carries Folder as it was given, without the added
  // slash.
  G_LastQuickBrowseFolder = Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

// The name is appended directly, so G_ProgramFolder has to end with a separator.
bool Editor_PluginDllPresent() { return FileRoad_Exists(G_ProgramFolder + QStringLiteral("plugin.dll")); }
