// The program ended and started again in one process begins as a new process does: what the first
// run chose on its own (no setting keeps it) is not there for the second run to work with.
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>

#include "UserPath.h"
#include "document/Kavro_Editor_Notifications.h"
#include "mainwindow/FormMain.h"

namespace {

class StartAgainTest : public UserPathTest {
 protected:
  // A picture open, so that the side panel shows.
  void OpenAPicture() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(90, 120, 150));
    OpenImage(image);
  }
  // Item Index of a list chosen with the arrow keys, as the side panel's lists are.
  static void ChooseWithKeys(QComboBox* Combo, int Index) {
    Combo->setFocus();
    while (Combo->currentIndex() < Index) QTest::keyClick(Combo, Qt::Key_Down);
    while (Combo->currentIndex() > Index) QTest::keyClick(Combo, Qt::Key_Up);
  }
};

}  // namespace

// A colour blend chosen in the side panel (no setting keeps it): the next start paints at the blend
// its panel shows, Normal, not at the ended run's.
TEST_F(StartAgainTest, TheColourBlendStartsAsNew) {
  OpenAPicture();
  const int blend = Form->ComboBox_ColorBlendMode->currentIndex();
  ASSERT_EQ(blend, G_PaintBlendMode);
  ChooseWithKeys(Form->ComboBox_ColorBlendMode, blend + 3);
  ASSERT_EQ(G_PaintBlendMode, blend + 3);
  StartAgain();
  OpenAPicture();
  EXPECT_EQ(Form->ComboBox_ColorBlendMode->currentIndex(), blend);
  EXPECT_EQ(G_PaintBlendMode, blend);
}
