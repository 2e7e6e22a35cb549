#pragma once
// Copy, cut and paste through the objects container (the copied pixels become an object with the
// selection as its transparency, and a 24-bit copy goes to the system clipboard; an object is
// pasted back as an image layer), and the area fills with the current paint, texture, gradient or
// retouch kernel.
#include <cstdint>

class TBitmap;

// Object slots: -1 the current object, -2 the staging object, 0 and up the stored objects.

// The selection's rectangle within the work area (the whole work area without a selection) of
// Picture (the composed view or the background, in canvas coordinates) into slot ObjectIndex; the
// selection mask becomes the copy's fourth bytes. With Cut the copied pixels of the current image
// layer are cleared (made transparent, or white on the background) after taking its undo record.
void Selection_TransferToObject(const TBitmap& Picture, bool Cut, int32_t ObjectIndex);
void Selection_CopyToObject(const TBitmap& Picture, int32_t ObjectIndex);
void Selection_CutToObject(const TBitmap& Picture, int32_t ObjectIndex);
// The part of image layer LayerIndex (0 = the background) inside the selection's rectangle, its
// transparency kept and the unselected parts made transparent, as "Copied Op".
void Selection_CopyCurrentImageLayer(int32_t LayerIndex, int32_t ObjectIndex);
// A whole image layer (the background made opaque) into an object slot, with its name and position.
void Layers_CopyToObjectContainer(int32_t LayerIndex, int32_t ObjectIndex);
// The object as a new image layer at the top, made current; false (nothing added) for an empty
// slot or a full layer stack.
bool Objects_PasteAsLayer(int32_t ObjectIndex, int32_t& LayerIndex);

// Right and Bottom exclusive, clipped to the picture. Fills by G_EditMode: 1 texture, 13 gradient
// over the rectangle, 14 gradient over the whole picture, 15..20 a retouch kernel, any other the
// painting mode's pixel change.
void Drawing_FillRect(TBitmap& Bitmap, int32_t Left, int32_t Top, int32_t Bottom, int32_t Right);
// The painting mode's pixel change over the rectangle of a 24-bit picture; with UseCells only where
// the colour-range or magic-wand cells (G_WorkMask, placed at its origin) are set.
void Drawing_FillMaskedPixels(TBitmap& Bitmap, int32_t Left, int32_t Top, bool UseCells, int32_t Bottom,
                              int32_t Right);
