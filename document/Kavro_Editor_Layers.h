#pragma once
// Reading and marking layer pictures, and the current image layer.
#include <cstdint>

class TBitmap;

// The picture of image layer Index: the background for 0; the held picture when the layer holds
// one, else its working file (after its save), which the layer then holds. With AsDoubleWidth a
// 32-bit picture comes in the double-width 24-bit form. A working file whose save failed raises.
void Layers_LoadBitmap(bool AsDoubleWidth, int32_t Index, TBitmap& Bitmap);
// Held false makes the next load read the working file.
void Layers_SetHeldInMemory(int32_t Index, bool Held, bool Flag2);
// Limited to 0..ImgLayerCount; fires Editor_OnCurrentImageLayerSet.
void Layers_SetCurrentImageLayer(int32_t Index);
