// A keyboard user picks any item of an open menu by its underlined letter: every item of the menu
// bar, of each of its menus and of the popups copied from them (and the tab strip's) has one, and
// no two items of one menu share it.
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <vector>

#include "UserPath.h"
#include "mainwindow/FormMain.h"

namespace {

// The letter after the first lone "&" of Text, lower case; empty when there is none.
QString Mnemonic(const QString& Text) {
  for (qsizetype i = 0; i + 1 < Text.size(); ++i)
    if (Text[i] == QLatin1Char('&')) {
      if (Text[i + 1] != QLatin1Char('&')) return Text[i + 1].toLower();
      ++i;
    }
  return {};
}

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
  for (const auto& [menu, items] : menus) {
    QHash<QString, QString> taken;
    for (const QAction* a : items) {
      if (a->isSeparator()) continue;
      const QString letter = Mnemonic(a->text());
      if (letter.isEmpty()) {
        ADD_FAILURE() << menu.toStdString() << ": \"" << a->text().toStdString() << "\" has no letter";
        continue;
      }
      if (taken.contains(letter))
        ADD_FAILURE() << menu.toStdString() << ": \"" << a->text().toStdString() << "\" and \""
                      << taken[letter].toStdString() << "\" share " << letter.toStdString();
      taken[letter] = a->text();
    }
  }
}
