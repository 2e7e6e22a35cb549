/*
 * Converts TColor to and from QColor, resolving system colours first; alpha is dropped on the way
 * back.
 */
#include "platform/vcl/SystemColors.h"

#include <QtGui/QColor>

QColor TColorToQColor(TColor color) {
  const TColor c = ColorToRGB(color);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor QColorToTColor(const QColor& color) { return RGB(Byte(color.red()), Byte(color.green()), Byte(color.blue())); }
