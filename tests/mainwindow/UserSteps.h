#pragma once
// Steps a user takes in the window the program's start made, each through what the window shows:
// the dialogs they open are answered as the user would answer them.
#include <QtCore/QString>
#include <QtGui/QImage>

#include "platform/vcl/Types.h"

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
