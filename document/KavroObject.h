#pragma once
// An object as callers pass it in and out of the objects repository and the layer commands: a
// picture (32 bits, or 24 bits in the double-width form), a name and a position.
#include <QtCore/QString>
#include <cstdint>

class TBitmap;

struct TKavroObject {
  // Bitmap is the container's own and must not be freed by the receiver.
  bool Shared = false;
  QString Name;
  TBitmap* Bitmap = nullptr;
  int32_t X = 0;
  int32_t Y = 0;
  bool Checked = false;
  int32_t Reserved1 = 0;
  int32_t Reserved2 = 0;
  int32_t Reserved3 = 0;
  int32_t Reserved4 = 0;
};
