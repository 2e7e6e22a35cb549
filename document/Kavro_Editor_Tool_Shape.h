#pragma once
// The drawing tools' pixel work once the shape is drawn: a grey shape picture of the picture's
// size (0 where the pen and brush drew, 255 where nothing was drawn) painted into the picture and
// into the transparency of a layer; and the colours painted on the picture put into a layer.
#include "document/KavroMask.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "platform/vcl/InclusiveRect.h"
#include "platform/vcl/Types.h"

class TBitmap;

// Paints the 24-bit Picture through Shape inside Box: the edit mode paints the box
// (Drawing_FillRect), then each pixel keeps of the unpainted one as much as the shape is light
// (modes that paint a whole rectangle keep at least 100 - the paint amount per cent of it). With
// an active Selection only its selected cells inside the work area are painted.
void Shape_PaintThrough(TBitmap& Picture, const TBitmap& Shape, const TInclusiveRect& Box, const TWorkArea& Area,
                        const TKavroMask* Selection);
// Makes the 32-bit Layer, placed at LayerAt, opaque where Shape lies inside Box (by Intensity,
// 0..1), never less opaque than it was; with an active Selection only inside it as above.
void Shape_MakeLayerOpaque(TBitmap& Layer, TPoint LayerAt, const TBitmap& Shape, const TInclusiveRect& Box,
                           double Intensity, const TWorkArea& Area, const TKavroMask* Selection);
// The colours of the 24-bit Picture inside Box into the Layer placed at LayerAt; the
// layer's transparency stays.
void Layers_CopyColoursInside(TBitmap& Layer, TPoint LayerAt, const TBitmap& Picture, const TInclusiveRect& Box);
// The colours of the 24-bit Picture into the Layer placed at LayerAt wherever the layer is not
// fully transparent (painting never uncovers a transparent part); a layer reaching the picture's
// right or bottom edge is cut at the work area's.
void Layers_CopyColoursOverVisible(TBitmap& Layer, TPoint LayerAt, const TBitmap& Picture, const TWorkArea& Area);
