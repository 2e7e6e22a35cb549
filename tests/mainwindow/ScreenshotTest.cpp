// File > New > From Desktop Screenshot captures the desktop, not the program: no window of it (the
// main window, the palettes) is on the capture, and afterwards each is back where it was.
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <vector>

#include "UserPath.h"
#include "dialogs/PaletteFrame.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

namespace {

// The desktop behind the program: a pattern no window of the program has.
QImage Desktop(const QSize& Size) {
  QImage image(Size, QImage::Format_RGB32);
  for (int y = 0; y < Size.height(); ++y)
    for (int x = 0; x < Size.width(); ++x) image.setPixel(x, y, qRgb(x % 251, y % 241, (x + y) % 239));
  return image;
}

class ScreenshotTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    if (HasFatalFailure()) return;
    TFormMain_Kavro::ScreenshotDelayMs = 0;
    // The screen as a window system shows it: the desktop, and over it every window of the
    // program that is shown and not minimised.
    ImgIO_ScreenAnswerer = [](const QRect& Area) {
      QImage screen = Desktop(QGuiApplication::primaryScreen()->size());
      QPainter p(&screen);
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized()) p.drawPixmap(w->geometry().topLeft(), w->grab());
      p.end();
      return screen.copy(Area);
    };
  }
  void TearDown() override {
    ImgIO_ScreenAnswerer = nullptr;
    UserPathTest::TearDown();
  }
};

TEST_F(ScreenshotTest, TheCaptureHoldsTheDesktopWithoutThePaletteAndThePalettesComeBack) {
  QImage image(80, 60, QImage::Format_RGB32);
  image.fill(qRgb(10, 20, 30));
  const QString file = Temp.File(QStringLiteral("a.png"));
  ASSERT_TRUE(image.save(file));
  OpenPicture(file);
  ASSERT_TRUE(Project_IsOpen());
  // The palettes a user has beside the picture.
  std::vector<std::pair<QWidget*, QRect>> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != Form && w->isVisible() && qobject_cast<TPaletteFrame*>(w)) shown.push_back({w, w->geometry()});
  ASSERT_GE(shown.size(), 2u) << "no palettes beside the picture";

  ASSERT_TRUE(
      RunMenu(Form, {QStringLiteral("File"), QStringLiteral("New"), QStringLiteral("From Desktop Screenshot")}));
  ASSERT_EQ(G_ProjectsShell->Count(), 2);
  const QImage desktop = Desktop(QGuiApplication::primaryScreen()->size());
  const TBitmap& captured = *G_Output->Background;
  ASSERT_EQ(captured.Width(), desktop.width());
  ASSERT_EQ(captured.Height(), desktop.height());
  int64_t programPixels = 0;
  QPoint first(-1, -1);
  for (int y = 0; y < captured.Height(); ++y) {
    const uint8_t* row = captured.ScanLine(y);
    for (int x = 0; x < captured.Width(); ++x) {
      const QRgb d = desktop.pixel(x, y);
      if (row[3 * x] != qBlue(d) || row[3 * x + 1] != qGreen(d) || row[3 * x + 2] != qRed(d)) {
        if (programPixels++ == 0) first = QPoint(x, y);
      }
    }
  }
  EXPECT_EQ(programPixels, 0) << "pixels of the program on the capture, the first at " << first.x() << ", "
                              << first.y();

  // The window and the palettes are back, the palettes in their order top to bottom.
  EXPECT_FALSE(Form->isMinimized());
  EXPECT_TRUE(Form->isVisible());
  for (const auto& [w, place] : shown) EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
  const auto byTop = [](std::vector<std::pair<QWidget*, QRect>> Palettes, bool Now) {
    std::stable_sort(Palettes.begin(), Palettes.end(), [Now](const auto& a, const auto& b) {
      return (Now ? a.first->y() : a.second.y()) < (Now ? b.first->y() : b.second.y());
    });
    std::vector<QWidget*> order;
    for (const auto& p : Palettes) order.push_back(p.first);
    return order;
  };
  EXPECT_EQ(byTop(shown, true), byTop(shown, false));
}

}  // namespace
