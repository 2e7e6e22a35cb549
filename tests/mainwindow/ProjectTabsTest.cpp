// The project tabs and project files as a user meets them from the started window: a project file
// that cannot be read leaves no tab behind, saving over a project asks once, a name as long as the
// file system allows saves and opens again, the tab's menu closes its project, a shortened caption
// keeps whole characters, and the object's Export To stays usable with several pictures open.
// A screen reader finds the tab's menu and its items while it shows.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QAccessible>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include "UserPath.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"

namespace {

class ProjectTabsTest : public UserPathTest {
 protected:
  void TearDown() override {
    SetDialogAnswerer({});
    UserPathTest::TearDown();
  }
  // A picture of W x H in Colour, saved under Name and opened through the File menu.
  void OpenFlat(const QString& Name, QRgb Colour, int W = 40, int H = 30) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Colour);
    const QString file = Temp.File(Name);
    ASSERT_TRUE(image.save(file));
    OpenPicture(file);
    ASSERT_TRUE(Form->ProjectIsOpen());
  }
  // Runs a command whose file dialog is answered with File; every other question of the program
  // is recorded in Questions and answered with Answer.
  void RunWithFile(const QStringList& Menu, const QString& File, int32_t Answer = mrYes) {
    SetDialogAnswerer([this, File, Answer](const TDialogRequest& r) {
      TDialogAnswer a;
      if (r.Kind == dkOpenFile || r.Kind == dkSaveFile) {
        a.Result = mrOk;
        a.FileNames = QStringList{File};
      } else {
        Questions << r.Text;
        a.Result = Answer;
      }
      return a;
    });
    RunMenu(Form, Menu);
    SetDialogAnswerer({});
    QApplication::processEvents();
  }
  void SaveProject(const QString& File) {
    RunWithFile({QStringLiteral("File"), QStringLiteral("Save Kavro Project..")}, File);
  }
  void OpenProject(const QString& File) {
    RunWithFile({QStringLiteral("File"), QStringLiteral("Open Kavro Project..")}, File, mrOk);
  }
  QTabWidget& Tabs() { return *Form->TabPageControl; }

  QStringList Questions;
};

}  // namespace

TEST_F(ProjectTabsTest, AProjectFileThatCannotBeReadLeavesNoTab) {
  OpenFlat(QStringLiteral("good.png"), qRgb(200, 100, 50));
  const QString good = Temp.File(QStringLiteral("good.kcs"));
  SaveProject(good);
  ASSERT_TRUE(QFile::exists(good));
  QFile file(good);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray data = file.readAll();
  file.close();
  const QString descriptor = Temp.File(QStringLiteral("good.dat"));
  ASSERT_TRUE(QFile::exists(descriptor));
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Close All")}));
  ASSERT_FALSE(Form->ProjectIsOpen());

  const struct {
    const char* Name;
    QByteArray Data;
  } damaged[] = {{"truncated", data.left(data.size() / 2)}, {"empty", QByteArray()}};
  for (const auto& d : damaged) {
    const QString name = Temp.File(QLatin1String(d.Name) + QStringLiteral(".kcs"));
    QFile out(name);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(d.Data);
    out.close();
    ASSERT_TRUE(QFile::copy(descriptor, Temp.File(QLatin1String(d.Name) + QStringLiteral(".dat"))));
  }
  for (bool others : {false, true}) {
    if (others) OpenFlat(QStringLiteral("other.png"), qRgb(10, 20, 30));
    for (const auto& d : damaged) {
      SCOPED_TRACE(std::string(d.Name) + (others ? " beside another picture" : " alone"));
      Questions.clear();
      OpenProject(Temp.File(QLatin1String(d.Name) + QStringLiteral(".kcs")));
      EXPECT_FALSE(Questions.isEmpty()) << "the failure was not told";
      EXPECT_EQ(Form->OpenProjectCount(), others ? 1 : 0);
      EXPECT_EQ(Tabs().count(), others ? 1 : 0);
      if (others) {
        ASSERT_TRUE(Form->ProjectIsOpen() && G_CurrentProject && G_Output);
        EXPECT_EQ(G_Output->Background->Width(), 40);
        EXPECT_EQ(G_Output->Background->PixelColor(5, 5), RGB(10, 20, 30));
        EXPECT_TRUE(MenuItemEnabled(Form, {QStringLiteral("File"), QStringLiteral("Close File")}));
      }
    }
  }
  // The good project still opens, beside the other picture.
  OpenProject(good);
  EXPECT_EQ(Form->OpenProjectCount(), 2);
  EXPECT_EQ(G_Output->Background->PixelColor(5, 5), RGB(200, 100, 50));
}

// A name of 250 bytes: the program asks nothing when the file dialog has asked already, and the
// project opens again.
TEST_F(ProjectTabsTest, SavingOverAProjectAsksOnceAndANameAsLongAsAllowedSavesAndOpens) {
  OpenFlat(QStringLiteral("long.png"), qRgb(60, 120, 240));
  const QString name = Temp.File(QString(246, QLatin1Char('n')) + QStringLiteral(".kcs"));
  ASSERT_EQ(QFile::encodeName(QFileInfo(name).fileName()).size(), 250);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "a new file" : "over the file");
    Questions.clear();
    SaveProject(name);
    EXPECT_TRUE(Questions.isEmpty()) << Questions.join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(QFile::exists(name));
  }
  // No pending file stays beside it.
  EXPECT_EQ(QDir(Temp.Path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")), QStringList());
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Close All")}));
  OpenProject(name);
  ASSERT_EQ(Form->OpenProjectCount(), 1);
  EXPECT_EQ(G_Output->Background->PixelColor(5, 5), RGB(60, 120, 240));
}

TEST_F(ProjectTabsTest, TheTabMenuClosesTheProjectOfTheTabClicked) {
  OpenFlat(QStringLiteral("first.png"), qRgb(255, 0, 0));
  OpenFlat(QStringLiteral("second.png"), qRgb(0, 0, 255));
  ASSERT_EQ(Tabs().count(), 2);
  ASSERT_EQ(Tabs().currentIndex(), 1);
  QTabBar* bar = Tabs().tabBar();
  const QPoint at = bar->tabRect(0).center();
  // The right press opens the menu, which then takes the release.
  QTest::mousePress(bar, Qt::RightButton, {}, at);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
  QApplication::sendEvent(bar, &menu);
  QMenu* popup = Form->PopupMenu1;
  ASSERT_TRUE(popup && popup->isVisible()) << "no menu on the tab";
  ASSERT_TRUE(RunPopup(popup, {QStringLiteral("Close Project")}));
  popup->hide();
  ASSERT_EQ(Form->OpenProjectCount(), 1);
  EXPECT_EQ(Tabs().count(), 1);
  EXPECT_EQ(G_Output->Background->PixelColor(5, 5), RGB(0, 0, 255));
  EXPECT_TRUE(Tabs().tabText(0).contains(QStringLiteral("second")));
}

TEST_F(ProjectTabsTest, AScreenReaderFindsTheTabMenuAndItsItems) {
  OpenFlat(QStringLiteral("first.png"), qRgb(255, 0, 0));
  QTabBar* bar = Tabs().tabBar();
  const QPoint at = bar->tabRect(0).center();
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
  QApplication::sendEvent(bar, &click);
  QMenu* popup = Form->PopupMenu1;
  ASSERT_TRUE(popup && popup->isVisible()) << "no menu on the tab";
  // From the application down, as a screen reader walks it.
  QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
  QAccessibleInterface* menu = nullptr;
  for (int i = 0; app && i < app->childCount() && !menu; ++i)
    if (QAccessibleInterface* child = app->child(i); child && child->object() == popup) menu = child;
  ASSERT_TRUE(menu) << "the application does not list the menu";
  EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
  EXPECT_GE(menu->parent()->indexOfChild(menu), 0);
  QStringList items;
  for (int i = 0; i < menu->childCount(); ++i) items << menu->child(i)->text(QAccessible::Name);
  EXPECT_TRUE(items.contains(QStringLiteral("Close Project"))) << items.join(QLatin1Char('|')).toStdString();
  popup->hide();
}

TEST_F(ProjectTabsTest, AShortenedTabCaptionKeepsWholeCharacters) {
  // 23 letters and a face: the cut at 24 would fall between the face's two halves.
  const QString name =
      QString(23, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("bcd.png");
  OpenFlat(name, qRgb(1, 2, 3));
  const QString caption = Tabs().tabText(Tabs().currentIndex());
  EXPECT_TRUE(caption.isValidUtf16()) << caption.toStdString();
  EXPECT_TRUE(caption.startsWith(QLatin1Char(' ') + QString(23, QLatin1Char('a')))) << caption.toStdString();
}

TEST_F(ProjectTabsTest, ExportToStaysUsableAfterASecondPictureAndACopy) {
  OpenFlat(QStringLiteral("one.png"), qRgb(90, 90, 90));
  OpenFlat(QStringLiteral("two.png"), qRgb(30, 90, 150));
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Copy")}));
  EXPECT_TRUE(MenuItemEnabled(Form, {QStringLiteral("Object"), QStringLiteral("Redefine..")}));
  EXPECT_TRUE(MenuItemEnabled(
      Form, {QStringLiteral("Object"), QStringLiteral("Export To"), QStringLiteral("32 Bits PNG file")}));
}
