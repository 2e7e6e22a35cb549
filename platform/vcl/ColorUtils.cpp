#include "platform/vcl/ColorUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <algorithm>
#include <array>
#include <atomic>

namespace {

constexpr size_t SystemColorCount = 31;

// The classic desktop scheme, by system colour index (0x00BBGGRR): what a colour reads before
// the program has a palette.
constexpr std::array<TColor, SystemColorCount> ClassicColors = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,  // 0..7
    0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,  // 8..15
    0x808080, 0x808080, 0x000000, 0x000000, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,  // 16..23
    0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xD77800, 0xC8D0D4};           // 24..30

// The part of the palette each system colour plays. The palette names no window borders: the
// active one lies halfway from the face to its text and the inactive one a quarter of the way,
// so that what is drawn in them shows on any scheme (the classic one made the active border the
// face itself).
struct TPaletteSource {
  QPalette::ColorGroup Group = QPalette::Active;
  QPalette::ColorRole Role = QPalette::NoRole;
  int32_t TowardText = 0;  // quarters of the way from Role toward ButtonText
};

constexpr TPaletteSource Source(QPalette::ColorRole Role, int32_t TowardText = 0,
                                QPalette::ColorGroup Group = QPalette::Active) {
  return {Group, Role, TowardText};
}

constexpr std::array<TPaletteSource, SystemColorCount> PaletteSources = {
    Source(QPalette::Button),                       // scroll bar
    Source(QPalette::Dark),                         // desktop
    Source(QPalette::Highlight),                    // active caption
    Source(QPalette::Mid),                          // inactive caption
    Source(QPalette::Window),                       // menu
    Source(QPalette::Base),                         // window
    Source(QPalette::Shadow),                       // window frame
    Source(QPalette::WindowText),                   // menu text
    Source(QPalette::Text),                         // window text
    Source(QPalette::HighlightedText),              // caption text
    Source(QPalette::Button, 2),                    // active border
    Source(QPalette::Button, 1),                    // inactive border
    Source(QPalette::Dark),                         // application workspace
    Source(QPalette::Highlight),                    // highlight
    Source(QPalette::HighlightedText),              // highlighted text
    Source(QPalette::Button),                       // button face
    Source(QPalette::Dark),                         // button shadow
    Source(QPalette::Text, 0, QPalette::Disabled),  // grey text
    Source(QPalette::ButtonText),                   // button text
    Source(QPalette::WindowText),                   // inactive caption text
    Source(QPalette::Light),                        // button highlight
    Source(QPalette::Shadow),                       // 3-D dark shadow
    Source(QPalette::Midlight),                     // 3-D light
    Source(QPalette::ToolTipText),                  // hint text
    Source(QPalette::ToolTipBase),                  // hint background
    Source(QPalette::NoRole),                       // (no colour of the desktop)
    Source(QPalette::Link),                         // hot light
    Source(QPalette::Highlight),                    // caption gradient, active
    Source(QPalette::Mid),                          // caption gradient, inactive
    Source(QPalette::Highlight),                    // menu highlight
    Source(QPalette::Window)};                      // menu bar

// The colours last read on the GUI thread, for other threads (a palette is the GUI thread's);
// with the bit Read above the colour, 0 until one is read.
constexpr uint32_t Read = 0x1000000;
std::array<std::atomic<uint32_t>, SystemColorCount> Seen{};

TColor FromPalette(const QPalette& Palette, const TPaletteSource& S) {
  const QColor c = Palette.color(S.Group, S.Role);
  const QColor t = Palette.color(S.Group, QPalette::ButtonText);
  const auto mix = [&S](int From, int To) { return Byte(From + (To - From) * S.TowardText / 4); };
  return RGB(mix(c.red(), t.red()), mix(c.green(), t.green()), mix(c.blue(), t.blue()));
}

}  // namespace

TColor ColorToRGB(TColor color) {
  if (color >= 0) return color & 0xFFFFFF;
  const uint32_t index = uint32_t(color) & 0xFF;
  if (index >= SystemColorCount) return clBlack;
  const QCoreApplication* app = QCoreApplication::instance();
  if (PaletteSources[index].Role == QPalette::NoRole || !qobject_cast<const QGuiApplication*>(app))
    return ClassicColors[index];
  if (QThread::currentThread() != app->thread()) {
    const uint32_t seen = Seen[index].load(std::memory_order_relaxed);
    return seen ? TColor(seen & 0xFFFFFF) : ClassicColors[index];
  }
  const TColor c = FromPalette(QGuiApplication::palette(), PaletteSources[index]);
  Seen[index].store(uint32_t(c) | Read, std::memory_order_relaxed);
  return c;
}

TPegtopHSB ColorToHSB(TColor color) {
  const TColor c = ColorToRGB(color);
  const int32_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
  TPegtopHSB hsb;
  hsb.Brightness = mx * 256;
  if (mx == 0) return hsb;
  const int32_t delta = mx - mn;
  hsb.Saturation = delta * 65536 / mx;
  if (delta == 0) return hsb;
  // Position within the six sectors, as a fraction sixths/delta; truncated to the 16-bit turn.
  int64_t sixths;
  if (r == mx) sixths = int64_t(g - b) + (g < b ? 6 * delta : 0);
  else if (g == mx) sixths = int64_t(b - r) + 2 * delta;
  else sixths = int64_t(r - g) + 4 * delta;
  hsb.Hue = int32_t((sixths * 65536 / (6 * int64_t(delta))) & 0xFFFF);
  return hsb;
}

TColor HSBToColor(int32_t hue, int32_t saturation, int32_t brightness) {
  const int64_t h = int64_t(uint32_t(hue) & 0xFFFF);
  const int64_t s = std::clamp(saturation, 0, 65536);
  const int64_t v = std::clamp(brightness, 0, 65536);
  // Channels on the brightness scale (0..65536), rounded to bytes at the end.
  const int64_t sector = h * 6 / 65536;
  const int64_t f = (h * 6) % 65536;
  const int64_t p = v * (65536 - s) / 65536;
  const int64_t q = v * (65536 - s * f / 65536) / 65536;
  const int64_t t = v * (65536 - s * (65536 - f) / 65536) / 65536;
  int64_t r, g, b;
  switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
  auto toByte = [](int64_t x) { return Byte(std::min<int64_t>(255, (x + 128) / 256)); };
  return RGB(toByte(r), toByte(g), toByte(b));
}

TColor MixColors(TColor a, TColor b, int32_t weight) {
  const TColor ca = ColorToRGB(a), cb = ColorToRGB(b);
  const int32_t w = std::clamp(weight, 0, 255);
  auto mix = [w](int32_t x, int32_t y) { return Byte(x + (y - x) * w / 255); };
  return RGB(mix(GetRValue(ca), GetRValue(cb)), mix(GetGValue(ca), GetGValue(cb)),
             mix(GetBValue(ca), GetBValue(cb)));
}
