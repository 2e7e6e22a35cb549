// The system colours are the application's palette: a desktop's scheme (or a skin's) reaches what
// the program paints in them.
#include <gtest/gtest.h>

#include <QtGui/QPalette>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/vcl/SystemColors.h"

namespace {

// The palette belongs to the whole application, so it is saved as the fixture is built and put
// back after each test; otherwise a dark scheme would leak into later tests.
class SystemColorsTest : public ::testing::Test {
 protected:
  void TearDown() override { QApplication::setPalette(Saved); }
  QPalette Saved = QApplication::palette();
};

// The two constructor colours are the button and the window; Qt derives the other roles from them,
// and those not set below, such as Light and Dark, stay derived.
QPalette DarkScheme() {
  QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::ButtonText, Qt::white);
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Base, QColor(35, 35, 35));
  dark.setColor(QPalette::Highlight, QColor(18, 96, 138));
  dark.setColor(QPalette::HighlightedText, QColor(249, 249, 249));
  return dark;
}

}  // namespace

TEST_F(SystemColorsTest, ReadTheApplicationsPaletteOnLightAndDarkSchemes) {
  // Runs the same checks on both schemes. The border check takes the absolute difference of grey
  // values (0 to 255), so a border may be lighter or darker than the face.
  for (const QPalette& scheme : {QPalette(QColor(239, 239, 239)), DarkScheme()}) {
    QApplication::setPalette(scheme);
    for (const auto& [system, role] : {std::pair{clBtnFace, QPalette::Button},
                                       {clBtnText, QPalette::ButtonText},
                                       {clWindow, QPalette::Base},
                                       {clWindowText, QPalette::Text},
                                       {clHighlight, QPalette::Highlight},
                                       {clHighlightText, QPalette::HighlightedText},
                                       {clBtnShadow, QPalette::Dark},
                                       {clBtnHighlight, QPalette::Light}})
      EXPECT_EQ(ColorToRGB(system), QColorToTColor(QApplication::palette().color(role))) << (system & 0xFF);
    // What the program draws in the borders (a slider's thumb and line) stands apart from the face.
    for (const TColor border : {clActiveBorder, clInactiveBorder})
      EXPECT_GE(std::abs(qGray(TColorToQColor(border).rgb()) - qGray(TColorToQColor(clBtnFace).rgb())), 40)
          << (border & 0xFF);
  }
}

TEST_F(SystemColorsTest, AnotherThreadReadsWhatTheWindowLastRead) {
  QApplication::setPalette(DarkScheme());
  // This read on the GUI thread has to come after the palette change and before the other thread
  // starts, since the other thread gets the value last read here.
  const TColor face = ColorToRGB(clBtnFace);
  TColor there = 0;
  std::thread([&there] { there = ColorToRGB(clBtnFace); }).join();
  EXPECT_EQ(there, face);
  // Comparing the two reads alone would also pass if both were stale; the dark scheme's own button
  // colour rules that out.
  EXPECT_EQ(face, RGB(53, 53, 53));
}
