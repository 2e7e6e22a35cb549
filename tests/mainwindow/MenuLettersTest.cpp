// A keyboard user picks any item of an open menu by its underlined letter: every item of the menu
// bar, of each of its menus and of the popups copied from them (and the tab strip's) has one, and
// no two items of one menu share it.
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <vector>

#include "MenuLettersCheck.h"
#include "UserPath.h"
#include "mainwindow/FormMain.h"

namespace {

class MenuLettersTest : public UserPathTest {};

}  // namespace

TEST_F(MenuLettersTest, EveryItemOfEveryMenuHasItsOwnLetter) {
  std::vector<std::pair<QString, QList<QAction*>>> menus = {
      {QStringLiteral("the menu bar"), Form->menuBar()->actions()}};
  std::vector<QMenu*> open = {Form->PopupMenu_Object, Form->PopupMenu_ImageLayer, Form->PopupMenu_TextLayer,
                              Form->MenuOf(QStringLiteral("Position2")), Form->PopupMenu1};
  for (QAction* a : Form->menuBar()->actions())
    if (a->menu()) open.push_back(a->menu());
  while (!open.empty()) {
    QMenu* m = open.back();
    open.pop_back();
    ASSERT_TRUE(m);
    menus.emplace_back(m->objectName(), m->actions());
    for (QAction* a : m->actions())
      if (a->menu()) open.push_back(a->menu());
  }
  for (const auto& [menu, items] : menus)
    for (const QString& fault : MenuLetterFaults(menu, items)) ADD_FAILURE() << fault.toStdString();
}
