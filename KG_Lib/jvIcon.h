#pragma once
// TjvIcon: writes an icon handle into a new .ico file holding one 256-colour image and its 1-bit
// transparency mask.
#include <QtCore/QString>

class TIcon;

class TjvIcon {
 public:
  // Replaces FileName (through a temporary file). An icon without a colour bitmap raises
  // EInvalidGraphic("Bitmap image is not valid") and writes nothing.
  void SaveIconToFile(const TIcon& Icon, const QString& FileName);
};
