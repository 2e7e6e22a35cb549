// Pictures saved as PNG with transparency through File > Save Picture As..: the transparency
// written is the picture's own, and a picture with nothing transparent is never written empty.
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "UserPath.h"
#include "dialogs/Form_Save.h"
#include "dialogs/ZoomPreviewView.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "mainwindow/FormMain.h"
#include "support/ProcessUntil.h"

namespace {

class PngTransparencySaveTest : public UserPathTest {
 protected:
  // File > Save Picture As.. as PNG under Name; "32 bits (24 bits + alpha channel)" chosen first
  // when Choose32Bits, else the colours the window shows.
  TForm_Save* SaveAsPng(const QString& Name, bool Choose32Bits) {
    EXPECT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Save Picture As..")}));
    TForm_Save* d = Form->Form_Save;
    if (!d) return nullptr;
    if (Choose32Bits) d->CB_PNG_Colors->setCurrentIndex(0);
    d->Edit_Name->setFocus();
    QTest::keyClick(d->Edit_Name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(d->Edit_Name, Name);
    EXPECT_TRUE(d->FullFileName.endsWith(Name + QStringLiteral(".png"))) << d->FullFileName.toStdString();
    EXPECT_TRUE(ClickButton(d->Button_Save));
    return d;
  }
};

}  // namespace

TEST_F(PngTransparencySaveTest, ThePicturesOwnTransparencyIsWrittenAndAPlainPictureIsNeverWrittenEmpty) {
  // An alpha ramp over 150 columns: 0 on the left to 255 on the right.
  QImage ramp(150, 100, QImage::Format_ARGB32);
  for (int y = 0; y < ramp.height(); ++y)
    for (int x = 0; x < ramp.width(); ++x) ramp.setPixel(x, y, qRgba(x, 255 - y, 90, x * 255 / 149));
  const QString rampFile = Temp.File(QStringLiteral("ramp.png"));
  ASSERT_TRUE(ramp.save(rampFile));
  OpenPicture(rampFile);
  ASSERT_TRUE(Form->ProjectIsOpen());
  TForm_Save* d = SaveAsPng(QStringLiteral("ramp_out"), true);
  ASSERT_NE(d, nullptr);
  const QString rampOut = d->CurrentFolder() + QStringLiteral("/ramp_out.png");
  const QImage back = QImage(rampOut).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(back.size(), ramp.size()) << rampOut.toStdString();
  int wrong = 0;
  for (int y = 0; y < back.height(); ++y)
    for (int x = 0; x < back.width(); ++x) {
      const QRgb a = ramp.pixel(x, y), b = back.pixel(x, y);
      bool same = std::abs(qAlpha(a) - qAlpha(b)) <= 1;
      if (qAlpha(a) > 0)
        same = same && std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
               std::abs(qBlue(a) - qBlue(b)) <= 1;
      if (!same && wrong++ < 3)
        ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << a << " written as " << b;
    }
  EXPECT_EQ(wrong, 0);
  ClickButton(d->Button_Close);

  // A plain picture next, with the window still set to 32 bits.
  QImage plain(60, 40, QImage::Format_RGB32);
  plain.fill(qRgb(30, 160, 90));
  const QString plainFile = Temp.File(QStringLiteral("plain.png"));
  ASSERT_TRUE(plain.save(plainFile));
  OpenPicture(plainFile);
  ASSERT_TRUE(Form->ProjectIsOpen());
  d = SaveAsPng(QStringLiteral("plain_out"), false);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->CB_PNG_Colors->currentIndex(), 0) << "the window no longer remembers 32 bits";
  const QImage written =
      QImage(d->CurrentFolder() + QStringLiteral("/plain_out.png")).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(written.size(), plain.size());
  EXPECT_EQ(written.pixel(0, 0), qRgba(30, 160, 90, 255));
  EXPECT_EQ(written.pixel(59, 39), qRgba(30, 160, 90, 255));
  // The preview shows what was written, and the picture stays an ordinary one.
  const QImage preview = d->ImageEnView1->Picture().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(preview.isNull());
  EXPECT_EQ(preview.pixel(preview.width() / 2, preview.height() / 2), qRgba(30, 160, 90, 255));
  EXPECT_NE(G_CurrentProject->SaveMode, TSaveMode::Transparent);
  ClickButton(d->Button_Close);
}

// A picture opened with alpha is a transparent picture: after a change, Quick Save shows the save
// window proposing the colours that keep the alpha, and Save writes it.
TEST_F(PngTransparencySaveTest, QuickSaveOfATransparentPictureKeepsItsAlpha) {
  QImage glass(120, 80, QImage::Format_ARGB32);
  for (int y = 0; y < glass.height(); ++y)
    for (int x = 0; x < glass.width(); ++x) glass.setPixel(x, y, qRgba(2 * x, 3 * y, 200, (x + 2 * y) % 256));
  const QString glassFile = Temp.File(QStringLiteral("glass.png"));
  ASSERT_TRUE(glass.save(glassFile));
  OpenPicture(glassFile);
  ASSERT_TRUE(Form->ProjectIsOpen());
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Process"), QStringLiteral("Negative")}));
  PressShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), Form);
  TForm_Save* d = Form->Form_Save;
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->FullFileName.endsWith(QStringLiteral("glass_edited.png"))) << d->FullFileName.toStdString();
  EXPECT_EQ(d->CB_PNG_Colors->currentIndex(), 0) << "the window proposes colours without the alpha";
  ASSERT_TRUE(ClickButton(d->Button_Save));
  const QImage back = QImage(d->FullFileName).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(back.size(), glass.size());
  int wrong = 0;
  for (int y = 0; y < back.height(); ++y)
    for (int x = 0; x < back.width(); ++x) {
      const QRgb a = glass.pixel(x, y), b = back.pixel(x, y);
      bool same = qAlpha(a) == qAlpha(b);
      if (qAlpha(a) > 0)
        same = same && std::abs(255 - qRed(a) - qRed(b)) <= 1 && std::abs(255 - qGreen(a) - qGreen(b)) <= 1 &&
               std::abs(255 - qBlue(a) - qBlue(b)) <= 1;
      if (!same && wrong++ < 3)
        ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << a << " written as " << b;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(G_CurrentProject->SaveMode, TSaveMode::Transparent);
  ClickButton(d->Button_Close);
}
