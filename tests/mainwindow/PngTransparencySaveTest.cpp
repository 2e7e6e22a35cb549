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
  EXPECT_NE(G_CurrentProject->SaveMode, 0);
  ClickButton(d->Button_Close);
}
