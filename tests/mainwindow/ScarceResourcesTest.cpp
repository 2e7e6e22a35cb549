// What a user meets when a picture cannot be had: too little memory, a damaged file, a name that
// is no picture. Each says so in words naming the file, never as a program fault, and the
// projects already open stay as they were.
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <cstring>

#include "UserPath.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/MemoryRoom.h"
#include "platform/win/Dialogs.h"

namespace {

class ScarceResourcesTest : public UserPathTest {
 protected:
  void TearDown() override {
    Memory_SetFreeBytesSource(nullptr);
    UserPathTest::TearDown();
  }
  QString Picture(const QString& Name, int W, int H) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    const QString path = Temp.File(Name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
  // The texts of the messages shown since the last call.
  static QStringList Messages() {
    QStringList texts;
    for (const TDialogRequest& r : DialogLog())
      if (r.Kind == dkMessageDlg || r.Kind == dkShowMessage || r.Kind == dkMessageBox) texts << r.Text;
    ClearDialogLog();
    return texts;
  }
  // Opens the first picture: the project that must stay as it is.
  void OpenFirst() {
    OpenPicture(Picture(QStringLiteral("first.png"), 40, 30));
    ASSERT_EQ(G_ProjectsShell->Count(), 1);
    ClearDialogLog();
  }
  static void ExpectFirstStillCurrent() {
    EXPECT_EQ(G_ProjectsShell->Count(), 1);
    ASSERT_TRUE(G_CurrentProject && G_Output);
    EXPECT_TRUE(G_CurrentProject->FileName.endsWith(QStringLiteral("first.png")));
    EXPECT_EQ(G_Output->Background->Width(), 40);
  }
};

TEST_F(ScarceResourcesTest, APictureTooLargeForTheFreeMemoryIsRefusedWithItsNeedAndNothingIsLost) {
  OpenFirst();
  const QString big = Picture(QStringLiteral("big.png"), 6000, 5000);  // 86 MB as a picture
  Memory_SetFreeBytesSource([] { return int64_t(120) << 20; });
  OpenPicture(big);
  const QStringList shown = Messages();
  ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(shown[0], QStringLiteral("\"%1\" cannot be opened: The picture is too large for this computer's memory (it "
                                     "needs 0.3 GB, 0.0 GB are free)")
                          .arg(QDir::toNativeSeparators(big)));
  ExpectFirstStillCurrent();
}

TEST_F(ScarceResourcesTest, ADamagedPictureIsNamedAndSaidToBeDamagedNotAProgramFault) {
  OpenFirst();
  const QString png = Picture(QStringLiteral("broken.png"), 300, 200);
  QFile f(png);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.seek(29);  // the header's checksum: no row can be read
  f.write("XXXX");
  f.close();
  OpenPicture(png);
  const QStringList shown = Messages();
  ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("\"%1\" cannot be opened: the file is damaged (PNG: ").arg(png)))
      << shown[0].toStdString();
  ExpectFirstStillCurrent();
}

TEST_F(ScarceResourcesTest, ACutPictureOpensWithItsTopRowsAndAWarningNamingIt) {
  QImage photo(300, 240, QImage::Format_RGB32);
  uint32_t seed = 5;
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      photo.setPixel(x, y, qRgb(int(seed >> 24), x * 255 / 300, y));
    }
  const QString whole = Temp.File(QStringLiteral("whole.jpg"));
  ASSERT_TRUE(photo.save(whole, "JPG", 90));
  QFile in(whole);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  const QString cut = Temp.File(QStringLiteral("cut.jpg"));
  QFile out(cut);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes.left(bytes.size() / 3));
  out.close();

  OpenPicture(cut);
  const QStringList shown = Messages();
  ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
  const QRegularExpression words(QStringLiteral("^\"%1\" is damaged: only the top (\\d+) rows could be read$")
                                     .arg(QRegularExpression::escape(QDir::toNativeSeparators(cut))));
  const QRegularExpressionMatch match = words.match(shown[0]);
  ASSERT_TRUE(match.hasMatch()) << shown[0].toStdString();
  const int rows = match.captured(1).toInt();
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 240);
  ASSERT_EQ(G_ProjectsShell->Count(), 1);
  ASSERT_TRUE(G_CurrentProject && G_Output);
  EXPECT_TRUE(G_CurrentProject->FileName.endsWith(QStringLiteral("cut.jpg")));
  ASSERT_EQ(G_Output->Background->Width(), 300);
  ASSERT_EQ(G_Output->Background->Height(), 240);
  TBitmap expected;
  ImgIO_LoadPicture(expected, whole, QString());
  for (int y = 0; y < rows; ++y)
    ASSERT_EQ(std::memcmp(G_Output->Background->ScanLine(y), expected.ScanLine(y), 300 * 3), 0) << "row " << y;
}

TEST_F(ScarceResourcesTest, NamesThatAreNoPicturesGetOneMessageNamingEach) {
  OpenFirst();
  const QString missing = Temp.File(QStringLiteral("missing.png"));
  const QString folder = Temp.File(QStringLiteral("folder.png"));
  QDir().mkpath(folder);
  SetDialogAnswerer([&](const TDialogRequest& r) {
    TDialogAnswer a;
    if (r.Kind == dkOpenFile) {
      a.Result = mrOk;
      a.FileNames = QStringList{missing, folder};
    }
    return a;
  });
  RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Open Picture from File..")});
  SetDialogAnswerer({});
  QApplication::processEvents();
  const QStringList shown = Messages();
  ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(
      shown[0],
      QStringLiteral("These cannot be opened:\n\n\"%1\": there is no such file\n\"%2\": it is a folder, not a picture")
          .arg(missing, folder));
  ExpectFirstStillCurrent();
}

}  // namespace
