#pragma once
// The composition of the current project's layers: how one layer is drawn onto a picture, and the
// pictures made of the whole stack. The canvas, the picture files, the merges and the save with
// transparency all take their pixels from here.
#include <cstdint>

#include "platform/vcl/InclusiveRect.h"
#include "platform/vcl/Types.h"

class TBitmap;
class TKavro_Output;

// What a composition starts from: a copy of the background (the picture the project shows and a
// picture file holds) or a transparent 32-bit canvas of the background's size (the layers alone).
enum class TCompositionCanvas { Background, Transparent };

// Image layer Index (above the background) drawn onto Target at its position with its blend mode
// and transparency, each pixel's own transparency honoured, shown or not. A 24-bit Target changes
// only inside Clip; onto a 32-bit Target the layer's transparency is composed with
// the target's (Clip is not used there). The picture held in memory is drawn where it is.
void Layers_DrawImageLayer(TBitmap& Target, int32_t Index, const TInclusiveRect& Clip);
// Text layer Index drawn onto Target at its position with its font, colour and transparency. On a
// 24-bit Target the layer's Width and Height become the drawn text's size.
void Layers_DrawTextLayer(TBitmap& Target, int32_t Index);
// Text layer Index in the double-width form: the text colour left, the glyphs drawn black on white
// right, which is then the transparency. False (Picture untouched) for nothing to draw.
bool Layers_TextPicture(int32_t Index, TBitmap& Picture);
// A 32-bit picture of the background's size, every pixel transparent.
void Layers_TransparentCanvas(TBitmap& Canvas);

// Target becomes Canvas with every shown layer of the current project composed onto it in stack
// order: the image layers bottom up, then the text layers.
void Layers_Compose(TBitmap& Target, TCompositionCanvas Canvas);
// The shown image layers below the current one drawn onto Target, bottom up.
void Layers_ComposeBelowCurrent(TBitmap& Target);
// The stack's Composition made afresh as Layers_Compose onto the background makes it; what lies
// below the current layer comes from BelowCache while that is valid and is kept there otherwise.
// A stack without layers has no composition (its background is the picture, a full copy would
// only double it). Marks the composition valid and returns what the project shows.
TBitmap& Layers_Recompose();
// What the project shows: its composition, or the background when it has none (no layers, or
// nothing composed yet). Readers of the composed picture take this, never Composition itself.
TBitmap& Layers_ShownPicture();
const TBitmap& Layers_ShownPicture(const TKavro_Output& Output);
