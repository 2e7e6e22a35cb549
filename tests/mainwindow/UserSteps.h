#pragma once
// Steps a user takes in the window the program's start made, each through what the window shows:
// the dialogs they open are answered as the user would answer them.
#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <optional>

#include "document/Kavro_Editor_Tool_Ids.h"
#include "platform/vcl/Types.h"

class QMenu;
class TFormMain_Kavro;

// A 60 x 40 picture file whose pixels differ in red and green: (4 x, 6 y, 90); its name.
QString WriteGradientPicture(const QString& FileName);
// Layer > Image Layer > New Blank Layer.., W x H, filled with Colour.
void AddFilledLayer(TFormMain_Kavro* Form, int W, int H, TColor Colour);
// The text tool clicked in the middle of the canvas, the add-text window answered with Text.
void AddTextLayer(TFormMain_Kavro* Form, const QString& Text);
// Clicks the Layers palette's row of image layer Index (0 = the background), on its name.
void ClickLayerRow(TFormMain_Kavro* Form, int32_t Index);
// File > Save Picture As.., FileName typed into the program's save window, saved and the window
// closed; the file as read back (null when nothing was written).
QImage SavePictureAs(TFormMain_Kavro* Form, const QString& FileName);
// The view's zoom set as a user sets it: the zoom box's preset at or below Zoom, then Ctrl + Plus
// (each press doubles it) until Zoom; fails when no preset leads there.
void ZoomTo(TFormMain_Kavro* Form, float Zoom);
// The canvas tool chosen as a user chooses it: its button on the Tools bar, a geometric selection
// from that button's drop-down, a layer tool the move button does not give from the canvas's
// right-click menu.
void ChooseTool(TFormMain_Kavro* Form, ToolId Tool);
// The work colour chosen as a user does: the swatch's colour menu, Color > Edit.., the colour dialog.
void ChooseWorkColour(TFormMain_Kavro* Form, TColor Colour);
// Right-presses the canvas at At (its client pixels; the middle when not given): its menu opens
// (null, and a failure, when none does).
QMenu* OpenCanvasMenu(TFormMain_Kavro* Form, std::optional<QPoint> At = {});
// Closes the canvas's menu and lets the right button go.
void CloseCanvasMenu(TFormMain_Kavro* Form, std::optional<QPoint> At = {});
// Runs the item along Path of the canvas's menu, opened and closed as above.
bool RunCanvasMenu(TFormMain_Kavro* Form, const QStringList& Path, std::optional<QPoint> At = {});
// Clicks the tab of open project Index.
void ClickProjectTab(TFormMain_Kavro* Form, int Index);
