#pragma once
// A finished brush stroke written into the current layer, apart from the window: with an active
// selection only its inside keeps the stroke, a soft edge mixing the stroke with what was there.
class TBitmap;

// Whether the stroke will be merged through the selection (the window shows it is busy then).
bool Stroke_ThroughSelection();
// Display is the painted display picture: the background with the current layer on it, in canvas
// coordinates. LayerPicture, when not null and not empty, is the layer's own 32-bit picture the
// stroke painted instead. The background takes the display whole (24-bit); an image layer takes
// LayerPicture, or else the display's colours over its visible pixels. The layer's pixels are
// noted changed.
void Stroke_Commit(TBitmap& Display, TBitmap* LayerPicture);
