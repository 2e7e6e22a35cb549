// The letter a menu item without one gets as its menu shows.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "platform/vcl/Accessibility.h"
#include "platform/vcl/MenuLetters.h"

TEST(MenuLetters, AWordStartFirstThenAnyFreeLetterAndNoneWhenAllAreTaken) {
  struct Case {
    const char* Text;
    const char* Taken;
    const char* Given;
  };
  const Case cases[] = {
      {"Select All", "", "&Select All"},
      {"Select All", "s", "Select &All"},
      {"Select All", "sa", "S&elect All"},
      {"Paste && Go", "pg", "P&aste && Go"},     // "&&" is a shown "&", no letter
      {"Copy\tCtrl+C", "cop", "Cop&y\tCtrl+C"},  // not in the shortcut text
      {"Fill 1", "fil", "Fill &1"},
      {"Open", "open", "Open"},
      {"E&xit", "", "E&xit"},
      {"<<FileName>>", "", "<<&FileName>>"},
  };
  for (const Case& c : cases) {
    QString taken = QString::fromLatin1(c.Taken);
    EXPECT_EQ(MenuLetters_Give(QString::fromLatin1(c.Text), taken).toStdString(), c.Given) << c.Text;
  }
  EXPECT_EQ(MenuLetters_Of(QStringLiteral("Paste && Go")), QString());
  EXPECT_EQ(MenuLetters_Of(QStringLiteral("&Recreate")), QStringLiteral("r"));
  EXPECT_EQ(MenuLetters_Plain(QStringLiteral("Tom & Jerry.png")), QStringLiteral("Tom && Jerry.png"));
}

// A popup as it opens: the items that came with a letter keep it, the others get their own.
TEST(MenuLetters, AMenuThatShowsGivesEachItemItsOwnLetter) {
  InstallAccessibility();
  QMenu menu;
  menu.addAction(QStringLiteral("Refresh Files"));
  menu.addAction(QStringLiteral("&Recreate Thumbnails"));
  menu.addSeparator();
  menu.addAction(QStringLiteral("Rotate Marked Files"));
  menu.addAction(MenuLetters_Plain(QStringLiteral("R&D")));
  menu.popup(QPoint(0, 0));
  QApplication::processEvents();
  QStringList texts;
  for (const QAction* a : menu.actions())
    if (!a->isSeparator()) texts << a->text();
  EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(),
            "Refresh &Files|&Recreate Thumbnails|Rotate &Marked Files|R&&&D");
  menu.hide();
}
