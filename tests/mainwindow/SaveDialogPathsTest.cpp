// The save picture window as a user meets it, from File > Save Picture As..: names typed with
// folders save where they point, a typed folder opens, and a folder holding a FIFO lists and
// previews without ever opening it.
#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QFileSystemModel>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include "UserPath.h"
#include "dialogs/Form_Save.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "mainwindow/FormMain.h"
#include "support/ProcessUntil.h"
#include "support/Watchdog.h"

namespace {

class SaveDialogPathsTest : public UserPathTest {
 protected:
  // A picture in Folder (below the test's folder) opened as the project; the window opens there.
  void OpenPictureIn(const QString& Folder) {
    QDir().mkpath(Temp.File(Folder));
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString file = Temp.File(Folder + QStringLiteral("/holiday.png"));
    ASSERT_TRUE(picture.save(file));
    OpenPicture(file);
    ASSERT_TRUE(ProcessUntil([] { return G_CurrentProject != nullptr; }));
  }
  TForm_Save* OpenSaveDialog() {
    EXPECT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Save Picture As..")}));
    EXPECT_NE(Form->Form_Save, nullptr);
    return Form->Form_Save;
  }
  // Replaces the name field's text by typing, as a user does.
  static void Type(TForm_Save* d, const QString& Text) {
    d->Edit_Name->setFocus();
    QTest::keyClick(d->Edit_Name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(d->Edit_Name, Qt::Key_Delete);
    QTest::keyClicks(d->Edit_Name, Text);
  }
};

TEST_F(SaveDialogPathsTest, ATypedPathSavesWhereItPointsAndATypedFolderOpens) {
  OpenPictureIn(QStringLiteral("pictures"));
  for (const char* f : {"pictures/sub", "elsewhere"}) QDir().mkpath(Temp.File(QLatin1String(f)));
  const QString home = Temp.File(QStringLiteral("home"));
  TForm_Save* d = OpenSaveDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->CurrentFolder(), QDir::cleanPath(Temp.File(QStringLiteral("pictures"))));
  // PNG is chosen, as the picture is one: every name gets its extension.
  const struct {
    QString Typed, Written;
  } cases[] = {
      {Temp.File(QStringLiteral("elsewhere/full.jpg")), Temp.File(QStringLiteral("elsewhere/full.png"))},
      {QStringLiteral("sub/relative"), Temp.File(QStringLiteral("pictures/sub/relative.png"))},
      {QStringLiteral("~/at_home"), home + QStringLiteral("/at_home.png")},
      {QStringLiteral("plain"), Temp.File(QStringLiteral("pictures/plain.png"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed.toStdString());
    Type(d, c.Typed);
    EXPECT_EQ(d->FullFileName, c.Written);
    ASSERT_TRUE(ClickButton(d->Button_Save));
    EXPECT_TRUE(QFileInfo(c.Written).isFile());
    EXPECT_EQ(G_CurrentProject->FileName, c.Written);
  }
  // A folder's name, typed and saved, opens it and writes nothing.
  Type(d, QStringLiteral("sub"));
  ASSERT_TRUE(ClickButton(d->Button_Save));
  EXPECT_EQ(d->CurrentFolder(), QDir::cleanPath(Temp.File(QStringLiteral("pictures/sub"))));
  EXPECT_FALSE(QFileInfo::exists(Temp.File(QStringLiteral("pictures/sub.png"))));
  Type(d, QStringLiteral("~"));
  ASSERT_TRUE(ClickButton(d->Button_Save));
  EXPECT_EQ(d->CurrentFolder(), QDir::cleanPath(home));
  Type(d, Temp.File(QStringLiteral("elsewhere")));
  ASSERT_TRUE(ClickButton(d->Button_Save));
  EXPECT_EQ(d->CurrentFolder(), QDir::cleanPath(Temp.File(QStringLiteral("elsewhere"))));
  ClickButton(d->Button_Close);
}

// A folder holding a FIFO that no program writes to, named like a picture, beside a picture:
// nothing opens the FIFO to list, type or preview it, and naming it shows no file on disc.
TEST_F(SaveDialogPathsTest, AFolderWithAFifoListsAndPreviewsWithoutOpeningIt) {
  OpenPictureIn(QStringLiteral("odd"));
  const QString folder = QDir::cleanPath(Temp.File(QStringLiteral("odd")));
  const QString fifo = folder + QStringLiteral("/pipe.png");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  FifoWatchdog guard(fifo, 5);
  TForm_Save* d = OpenSaveDialog();
  ASSERT_NE(d, nullptr);
  auto* model = static_cast<QFileSystemModel*>(d->ShellList_Simple->model());
  EXPECT_TRUE(ProcessUntil([&] { return model->rowCount(model->index(folder)) == 1; }));
  Type(d, QStringLiteral("pipe"));
  EXPECT_FALSE(d->PageControl_Preview->isTabVisible(2));
  Type(d, QStringLiteral("holiday"));
  EXPECT_TRUE(d->PageControl_Preview->isTabVisible(2));
  ClickButton(d->Button_Close);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(guard.Fired());
}

}  // namespace
