#include "platform/vcl/SystemColors.h"

#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

TColor ColorToRGB(TColor color) {
  if ((uint32_t(color) & 0xFF000000u) != uint32_t(clSystemColor)) return TColor(uint32_t(color) & 0x00FFFFFFu);
  const QPalette pal = QGuiApplication::palette();
  QColor c;
  switch (color) {
    case clActiveBorder: c = pal.color(QPalette::Active, QPalette::Mid); break;
    case clInactiveBorder: c = pal.color(QPalette::Inactive, QPalette::Midlight); break;
    case clWindow: c = pal.color(QPalette::Base); break;
    case clWindowText: c = pal.color(QPalette::Text); break;
    case clHighlight: c = pal.color(QPalette::Highlight); break;
    case clHighlightText: c = pal.color(QPalette::HighlightedText); break;
    case clBtnFace: c = pal.color(QPalette::Button); break;
    case clBtnShadow: c = pal.color(QPalette::Dark); break;
    case clGrayText: c = pal.color(QPalette::Disabled, QPalette::Text); break;
    case clBtnText: c = pal.color(QPalette::ButtonText); break;
    case clBtnHighlight: c = pal.color(QPalette::Light); break;
    default: c = pal.color(QPalette::Window); break;
  }
  return QColorToTColor(c);
}

QColor TColorToQColor(TColor color) {
  const TColor c = ColorToRGB(color);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor QColorToTColor(const QColor& color) { return RGB(Byte(color.red()), Byte(color.green()), Byte(color.blue())); }
