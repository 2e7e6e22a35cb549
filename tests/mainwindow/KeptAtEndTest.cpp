// Changed projects kept at an end that asks nothing (a signal, the desktop's logout, a lost
// display): each goes to a recovery file of its own, also when two share a name, and the next
// start offers them all.
#include <QtCore/QDir>
#include <QtGui/QImage>

#include <memory>
#include <vector>

#include "UserPath.h"
#include "UserSteps.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/Recovery.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/win/Dialogs.h"
#include "support/PictureCompare.h"

namespace {

class KeptAtEndTest : public UserPathTest {
 protected:
  void TearDown() override {
    SetDialogAnswerer({});
    UserPathTest::TearDown();
  }
  // A picture of its own pattern saved as Folder/Name and opened through the File menu.
  void OpenPattern(const QString& Folder, const QString& Name, int Seed) {
    QDir().mkpath(Temp.File(Folder));
    QImage image(36 + Seed, 24, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 7 + Seed * 40, y * 9, (x ^ y) * Seed));
    const QString file = Temp.File(Folder + QLatin1Char('/') + Name);
    ASSERT_TRUE(image.save(file));
    OpenPicture(file);
  }
  // The current project's background as it is now.
  static std::shared_ptr<TBitmap> Shown() {
    auto b = std::make_shared<TBitmap>();
    b->Assign(*G_Output->Background);
    return b;
  }
};

}  // namespace

TEST_F(KeptAtEndTest, ChangedProjectsOfOneNameAreEachKeptAndOfferedAtTheNextStart) {
  std::vector<std::shared_ptr<TBitmap>> changed;
  for (int i = 0; i < 2; ++i) {
    OpenPattern(i == 0 ? QStringLiteral("camera") : QStringLiteral("phone"), QStringLiteral("photo.png"), i + 1);
    ASSERT_EQ(Form->OpenProjectCount(), i + 1);
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Process"), QStringLiteral("Negative")}));
    changed.push_back(Shown());
  }
  // The end by signal leaves the loop without the close question and keeps the work first.
  Form->KeepUnsavedProjects();
  QStringList asked;
  SetDialogAnswerer([&](const TDialogRequest& r) {
    asked << r.Text;
    return TDialogAnswer{mrYes, {}, {}, 0};
  });
  StartAgain();
  ASSERT_EQ(asked.size(), 1) << asked.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(asked[0].contains(QStringLiteral("Open them now?")));
  ASSERT_EQ(Form->OpenProjectCount(), 2) << asked[0].toStdString();
  // Each project comes back with its own pixels, whichever order they open in.
  std::vector<bool> found(changed.size(), false);
  for (int tab = 0; tab < 2; ++tab) {
    ClickProjectTab(Form, tab);
    const auto shown = Shown();
    for (size_t i = 0; i < changed.size(); ++i)
      if (shown->Width() == changed[i]->Width() && PicturesEqual(*changed[i], *shown)) found[i] = true;
  }
  EXPECT_EQ(found, std::vector<bool>(changed.size(), true));
}

// A changed picture whose name is not UTF-8 is kept like any other, under a name the next start can
// show, and nothing of its writing is left beside it; a project that cannot be kept is named, with
// the reason, by the next start.
TEST_F(KeptAtEndTest, AProjectNamedInBytesThatAreNotUtf8IsKeptAndOneThatCannotBeIsNamedAtTheNextStart) {
  QDir().mkpath(Temp.File(QStringLiteral("pics")));
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(qRgb(200, 100, 50));
  const QString plain = Temp.File(QStringLiteral("pics/plain.png"));
  ASSERT_TRUE(image.save(plain));
  const QString latin1 = FileName_FromBytes(FileName_ToBytes(Temp.File(QStringLiteral("pics"))) + "/lat\xe9.png");
  ASSERT_TRUE(FileRoad_Rename(plain, latin1));
  OpenPicture(latin1);
  ASSERT_EQ(Form->OpenProjectCount(), 1);
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Process"), QStringLiteral("Negative")}));
  const auto changed = Shown();
  EXPECT_TRUE(Form->KeepUnsavedProjects());
  QStringList asked;
  SetDialogAnswerer([&](const TDialogRequest& r) {
    asked << r.Text;
    return TDialogAnswer{mrYes, {}, {}, 0};
  });
  StartAgain();
  ASSERT_EQ(asked.size(), 1) << asked.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(asked[0].contains(QString::fromUtf16(u"lat\uFFFD.kcs"))) << asked[0].toStdString();
  ASSERT_EQ(Form->OpenProjectCount(), 1);
  EXPECT_TRUE(PicturesEqual(*changed, *Shown()));
  const QStringList kept = QDir(Recovery_Folder()).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(kept, (QStringList{QString::fromUtf16(u"lat\uFFFD.dat"), QString::fromUtf16(u"lat\uFFFD.kcs")}));

  // The next time the Recovered folder cannot be made: a file stands at its name.
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Process"), QStringLiteral("Negative")}));
  QDir(Recovery_Folder()).removeRecursively();
  QFile blocker(QDir::cleanPath(Recovery_Folder()));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(Form->KeepUnsavedProjects());
  asked.clear();
  StartAgain();
  ASSERT_EQ(asked.size(), 1) << asked.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(asked[0].startsWith(
      QStringLiteral("The editor was ended while pictures were not saved, and these could not be kept:")))
      << asked[0].toStdString();
  EXPECT_TRUE(asked[0].contains(QString::fromUtf16(u"lat\uFFFD: "))) << asked[0].toStdString();
}
