// Batch processing as a new user reaches it: View > Batch Toolbar and the Process > Batch menu of
// the window the program's own start-up makes, on a 1280 x 800 screen.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>

#include "KG_Comps/CheckCombo.h"
#include "UserPath.h"
#include "UserSteps.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "platform/win/Registry.h"
#include "production/BatchProcessor.h"
#include "production/FormBatch_Save.h"

namespace {

// Works the batch feature through the visible menus and toolbar, with script files written byte by
// byte. A test opens three pictures with OpenThree, sets the dialog answers with Answer, starts a
// run from the Process menu and calls WaitForRun before looking at messages or pictures. The
// current project and the output are globals, so BackgroundOf switches tabs before it measures.
// Messages collects the dialog texts from the call of Answer onwards.
class BatchWindowTest : public UserPathTest {
 protected:
  void SetUp() override {
    // One process starts many windows here: the end of the last one must not stay in force
    // (the batch handlers do nothing while the program shuts down).
    G_ShuttingDown = false;
    UserPathTest::SetUp();
    BatchProcessor_PausePercent = 0;
  }
  void TearDown() override {
    // The run must be over before the pause is put back and the base fixture takes its state down.
    WaitForRun();
    BatchProcessor_PausePercent = 100;
    UserPathTest::TearDown();
  }
  // Three pictures of different sizes opened through File > Open, one project each.
  void OpenThree() {
    // The first two sizes show a quarter turn by swapping width and height; the square third looks
    // the same either way.
    const QSize sizes[3] = {QSize(40, 30), QSize(60, 20), QSize(30, 30)};
    for (int i = 0; i < 3; ++i) {
      QImage image(sizes[i], QImage::Format_RGB32);
      image.fill(qRgb(60 * i, 200, 40));
      const QString name = Temp.File(QStringLiteral("p%1.png").arg(i));
      ASSERT_TRUE(image.save(name));
      OpenPicture(name);
    }
    ASSERT_TRUE(G_ProjectsShell);
    ASSERT_EQ(G_ProjectsShell->Count(), 3);
  }
  // Messages are recorded and answered OK; a file dialog gets File.
  void Answer(const QString& File = {}) {
    // File is captured by value, so the answer stays fixed until Answer is called again with
    // another path.
    SetDialogAnswerer([this, File](const TDialogRequest& r) {
      TDialogAnswer a{mrOk, {}, {}};
      if (r.Kind == dkOpenFile || r.Kind == dkSaveFile)
        a.FileNames = QStringList{File};
      else
        Messages << r.Text;
      return a;
    });
  }
  // Events are processed while waiting, because the window has to react to the worker. After 60
  // seconds the wait ends without a failure of its own, and the checks that follow have to show
  // the unfinished run.
  void WaitForRun() {
    QElapsedTimer t;
    t.start();
    while (Form && Form->BatchWorker && !Form->BatchWorker->Finished() && t.elapsed() < 60000) QTest::qWait(5);
    QTest::qWait(5);
  }
  QSize BackgroundOf(int Index) {
    ClickProjectTab(Form, Index);
    return QSize(G_Output->Background->Width(), G_Output->Background->Height());
  }

  QStringList Messages;
};

TEST_F(BatchWindowTest, TheBatchToolbarShowsItsThreeButtonsAndAnEnabledListWithAPictureOpen) {
  OpenThree();
  // The position check below depends on the screen size, so a different test screen is reported
  // here first.
  ASSERT_EQ(Form->screen()->geometry(), QRect(0, 0, 1280, 800));
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("View"), QStringLiteral("Batch Toolbar")}));
  QApplication::processEvents();
  QToolBar* bar = Form->ToolBar_MenuBatch;
  ASSERT_TRUE(bar->isVisible());
  const QRect screen = Form->screen()->geometry();
  // The bar's corner is mapped to global coordinates, the same system the screen's geometry uses.
  EXPECT_TRUE(screen.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
  // The list and the three buttons lie whole inside the bar, side by side.
  TCheckedComboBox* list = Form->BatchScriptCombo;
  EXPECT_TRUE(list->isVisible());
  EXPECT_TRUE(list->isEnabled());
  EXPECT_TRUE(bar->rect().contains(list->geometry()));
  // Holds the right edge of the widget last checked. Each button must start beyond it, which
  // proves both the order and that nothing overlaps.
  int right = list->geometry().right();
  const struct {
    const char* Name;
    const char* Hint;
  } buttons[] = {{"Start1", "Start Batch Processing All Files.."},
                 {"Startfromto1", "Start [from..to]"},
                 {"Stop1", "Stop Batch Processing"}};
  for (const auto& b : buttons) {
    // Gives null when the action has no widget in this bar, which the next line catches before the
    // button is used.
    QWidget* button = bar->widgetForAction(Form->Command(QLatin1String(b.Name)));
    ASSERT_TRUE(button) << b.Name;
    EXPECT_TRUE(button->isVisible()) << b.Name;
    EXPECT_TRUE(bar->rect().contains(button->geometry())) << b.Name;
    EXPECT_GT(button->geometry().left(), right) << b.Name;
    right = button->geometry().right();
    EXPECT_EQ(Form->Command(QLatin1String(b.Name))->toolTip(), QLatin1String(b.Hint)) << b.Name;
  }
  EXPECT_TRUE(Form->Command(QStringLiteral("Start1"))->isEnabled());
}

TEST_F(BatchWindowTest, ProcessBatchLoadsAScriptAndRunsItOverThreeProjects) {
  OpenThree();
  // The menu as the window's table lists it.
  QMenu* batch = nullptr;
  // The Batch submenu is found by its caption with the ampersand removed, since that only marks
  // the keyboard shortcut letter.
  for (QAction* a : Form->findChild<QMenu*>(QStringLiteral("Regolazione1"))->actions())
    if (a->menu() && QString(a->text()).remove(QLatin1Char('&')) == QStringLiteral("Batch")) batch = a->menu();
  ASSERT_TRUE(batch);
  QStringList captions;
  for (QAction* a : batch->actions())
    if (!a->isSeparator()) captions << QString(a->text()).remove(QLatin1Char('&'));
  // Separators are left out, so this fixes the wording and the order of the commands but not their
  // grouping.
  EXPECT_EQ(captions, (QStringList{"Start", "Start [from..to]", "Stop", "Clear Script", "Load Script from File..",
                                   "Save Script to File.."}));

  // A script written by another version: one name this one does not know.
  const QString script = Temp.File(QStringLiteral("turn.kbs"));
  QFile file(script);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Kavro Glimmerpane Batch Script File\r\n2\r\n[START_SCRIPTS]\r\nRotate 90 Left\r\nSharpen Everything\r\n"
             "[END_SCRIPTS]\r\n[START_REG_FILE]\r\n/a/turn\r\nkey\r\n[STOP_REG_FILE]\r\n");
  // Closed before the menu command, so that the whole script is on disk when the window reads it.
  file.close();
  Answer(script);
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Process"), QStringLiteral("Batch"), QStringLiteral("Load Script from File..")}));
  // The unknown step causes one message that names it, and the known step beside it is still
  // ticked.
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_TRUE(Messages[0].contains(QStringLiteral("Sharpen Everything"))) << Messages[0].toStdString();
  EXPECT_EQ(Form->BatchScriptCombo->GetCheckedText(), QStringLiteral("Rotate 90 Left"));

  // Drops the message about the unknown step, so the comparison after the run sees only what the
  // run says.
  Messages.clear();
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Process"), QStringLiteral("Batch"), QStringLiteral("Start")}));
  WaitForRun();
  EXPECT_EQ(Messages, QStringList{QStringLiteral("Batch Process Complete!")});
  // Rotate 90 Left swaps the sides: 40 x 30 becomes 30 x 40 and 60 x 20 becomes 20 x 60. The size
  // of the third cannot show the turn.
  EXPECT_EQ(BackgroundOf(0), QSize(30, 40));
  EXPECT_EQ(BackgroundOf(1), QSize(20, 60));
  EXPECT_EQ(BackgroundOf(2), QSize(30, 30));

  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Process"), QStringLiteral("Batch"), QStringLiteral("Clear Script")}));
  EXPECT_EQ(Form->BatchScriptCombo->CheckedCount(), 0);
}

TEST_F(BatchWindowTest, ASaveToFileThatCannotWriteEndsTheRunWithItsReason) {
  OpenThree();
  const QString out = Temp.File(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  const QString script = Temp.File(QStringLiteral("save.kbs"));
  QFile file(script);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // This script has no registry part, and the step list alone is enough for the run below.
  file.write("Kavro Glimmerpane Batch Script File\r\n2\r\n[START_SCRIPTS]\r\nSAVE TO FILE\r\n[END_SCRIPTS]\r\n");
  file.close();
  Answer(script);
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Process"), QStringLiteral("Batch"), QStringLiteral("Load Script from File..")}));
  // The folder is chosen in the options window, then goes away before the pictures are written.
  ScopedModalFormAnswerer options([&](QDialog& form) {
    auto& save = dynamic_cast<TFormBatch_Save&>(form);
    save.show();
    save.DirectoryEdit1->setText(out);
    ClickButton(save.BitBtn1);
    // Removed after the click, so the window has already accepted the folder, and before the
    // answer returns, so the run meets a missing one.
    QDir(out).removeRecursively();
    return form.result();
  });
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Process"), QStringLiteral("Batch"), QStringLiteral("Start")}));
  WaitForRun();
  ASSERT_FALSE(Messages.isEmpty());
  EXPECT_FALSE(Messages.contains(QStringLiteral("Batch Process Complete!")));
  // The reason must name a path that begins with the chosen folder, so the user can see which
  // place could not be written.
  EXPECT_TRUE(Messages.last().startsWith(QStringLiteral("Batch Process has been aborted: Cannot save \"") + out))
      << Messages.last().toStdString();
  // A run that broke off has to make Start available again, or no further run could be started
  // from the menu.
  EXPECT_TRUE(MenuItemEnabled(Form, {QStringLiteral("Process"), QStringLiteral("Batch"), QStringLiteral("Start")}));
}

}  // namespace
