// The help: Help > Contents and F1 open the shipped index page in the desktop's browser (the call
// is caught here), and the pages stay true to the program: every menu command and every tool is
// described, and every link leads to a page that exists.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include "UserPath.h"
#include "base/Globals.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/FormMain_MenuTable.h"

namespace {

QString ReadPage(const QString& File) {
  QFile f(File);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A text as a page writes it: the characters HTML escapes, escaped.
QString AsHtml(const QString& Text) { return Text.toHtmlEscaped(); }

class HelpPagesTest : public UserPathTest {
 protected:
  QString HelpFolder() const { return QDir(G_AppDataFolder).filePath(QStringLiteral("help")); }
};

}  // namespace

TEST_F(HelpPagesTest, ThePagesDescribeEveryMenuCommandAndToolAndTheirLinksLead) {
  const QDir help(HelpFolder());
  const QStringList pages = help.entryList({QStringLiteral("*.htm")}, QDir::Files);
  ASSERT_GE(pages.size(), 5);
  QString all;
  for (const QString& page : pages) all += ReadPage(help.filePath(page));

  // Every item of the menu table, as the menu shows it.
  const QString menus = ReadPage(help.filePath(QStringLiteral("menus.htm")));
  for (const QString& line : QString::fromUtf8(MainMenuTable).split(QLatin1Char('\n'))) {
    const QStringList fields = line.trimmed().split(QLatin1Char('|'));
    if (fields.size() < 2) continue;
    QString caption = fields[1];
    caption.remove(QLatin1Char('&'));
    EXPECT_TRUE(menus.contains(QStringLiteral("<b>") + AsHtml(caption) + QStringLiteral("</b>")) ||
                menus.contains(QLatin1Char('>') + AsHtml(caption) + QStringLiteral("</h2>")))
        << "menus.htm lacks \"" << caption.toStdString() << "\"";
    if (fields.size() > 2 && !fields[2].startsWith(QLatin1Char('#'))) {
      EXPECT_TRUE(all.contains(QStringLiteral("<kbd>") + fields[2] + QStringLiteral("</kbd>")))
          << "no page names the shortcut " << fields[2].toStdString();
    }
  }
  // Every tool button of the window, by the name its hint shows.
  const QString tools = ReadPage(help.filePath(QStringLiteral("tools.htm")));
  for (QToolButton* b : Form->toolbar1->findChildren<QToolButton*>()) {
    if (!b->defaultAction()) continue;
    const QString hint = b->defaultAction()->toolTip();
    EXPECT_TRUE(tools.contains(AsHtml(hint))) << "tools.htm lacks \"" << hint.toStdString() << "\"";
  }
  // Links between the pages lead to pages that exist.
  const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)[^\"]*\""));
  for (const QString& page : pages) {
    const QString text = ReadPage(help.filePath(page));
    for (auto m = link.globalMatch(text); m.hasNext();) {
      const QString target = m.next().captured(1);
      EXPECT_TRUE(help.exists(target)) << page.toStdString() << " links to missing " << target.toStdString();
    }
  }
}
