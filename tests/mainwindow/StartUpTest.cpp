// The window the program's own start-up makes, used as a user uses it.
#include <gtest/gtest-spi.h>

#include <QtGui/QImage>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "UserPath.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "mainwindow/FormMain.h"

namespace {

class StartWithPicture : public UserPathTest {
 protected:
  QStringList Arguments() const override {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = Temp.File(QStringLiteral("start.png"));
    picture.save(file);
    return {file};
  }
};

TEST_F(StartWithPicture, OpensThePictureOfTheCommandLineAndRefusesDisabledCommands) {
  // The picture opens once the loop runs.
  for (int i = 0; i < 50 && (!G_ProjectsShell || G_ProjectsShell->Count() == 0); ++i) QApplication::processEvents();
  ASSERT_TRUE(G_ProjectsShell);
  EXPECT_EQ(G_ProjectsShell->Count(), 1);
  // Nothing was changed: there is nothing to undo, so the item refuses.
  static QWidget* window;
  window = Form;
  EXPECT_NONFATAL_FAILURE(RunMenu(window, {QStringLiteral("Edit"), QStringLiteral("Undo")}), "disabled");
  EXPECT_NONFATAL_FAILURE(RunMenu(window, {QStringLiteral("File"), QStringLiteral("No Such Item")}), "no item");
}

}  // namespace

namespace {

class StartEmpty : public UserPathTest {};

// Every item of the menu table has its handler once the window stands (a misspelt handler name
// is logged as critical, which fails every test of this fixture), except those whose command
// the program runs some other way or leaves without action.
TEST_F(StartEmpty, EveryMenuItemHasItsHandler) {
  const QStringList expected{
      QStringLiteral("RemoveRedEye"),          // the Process menu's entry only sets a dialog's colour
      QStringLiteral("ToolButton_ViewClean"),  // works while pressed, through its mouse events
  };
  QStringList unbound;
  for (const QString& name : Form->CommandNames()) {
    const QAction* a = Form->Command(name);
    if (!a->menu() && !Form->HasCommandHandler(name)) unbound << name;
  }
  unbound.sort();
  EXPECT_EQ(unbound, expected);
}

}  // namespace
