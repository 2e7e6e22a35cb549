// What a user meets when a picture cannot be had: too little memory, a damaged file, a name that
// is no picture. Each says so in words naming the file, never as a program fault, and the
// projects already open stay as they were.
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include "UserPath.h"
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
  const QString png = Picture(QStringLiteral("cut.png"), 300, 200);
  QFile f(png);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.resize(f.size() / 3);
  f.close();
  OpenPicture(png);
  const QStringList shown = Messages();
  ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("\"%1\" cannot be opened: the file is damaged (PNG: ").arg(png)))
      << shown[0].toStdString();
  ExpectFirstStillCurrent();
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
