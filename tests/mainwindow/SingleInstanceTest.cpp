/*
 * Checks how a later start passes its file names to the first one. One test appends the pieces of
 * a separated text to a list that already has an entry. The other plays the first instance itself,
 * with a local server in the same thread, and a timer both looks for the waiting notice and sends
 * the answer. SendFilesToFirstInstance has to keep events running while it waits, or neither
 * server nor timer could act.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include "mainwindow/SingleInstance.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"
#include "support/TempFolder.h"

TEST(FrmMainSplitText, SplitsAtEachSeparatorInOrder) {
  struct Case {
    const char* Text;
    // A separator ends a piece rather than standing between two: "a;b;" gives two pieces and ";"
    // one empty piece, while text after the last separator counts as well.
    QStringList Pieces;
  } cases[] = {{"", {}},
               {"a;b;", {"a", "b"}},
               {"a;;b", {"a", "", "b"}},
               {"one name", {"one name"}},
               {";", {""}},
               {"/p/x y.jpg;/p/z.png;", {"/p/x y.jpg", "/p/z.png"}}};
  for (const Case& c : cases) {
    TStringList list;
    list.Add(QStringLiteral("queued"));
    FrmMain_SplitText(QString::fromUtf8(c.Text), QLatin1Char(';'), &list);
    ASSERT_EQ(list.Count(), c.Pieces.size() + 1) << c.Text;
    EXPECT_EQ(list.Strings(0), QStringLiteral("queued"));
    for (int i = 0; i < c.Pieces.size(); ++i) EXPECT_EQ(list.Strings(i + 1), c.Pieces[i]) << c.Text;
  }
  EXPECT_THROW(FrmMain_SplitText(QStringLiteral("a"), QLatin1Char(';'), nullptr), EAssertionFailed);
}

// A later start waiting on a busy first instance says so once the wait is long enough to be
// noticed, and the notice goes with the answer.
TEST(SendFilesToFirstInstance, SaysItIsWaitingOnlyWhenTheFirstInstanceIsSlowToAnswer) {
  TempFolder temp;
  // The variable belongs to the whole process, so its value is kept and put back at the end.
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", temp.Path().toUtf8());
  for (const int answerAfterMs : {200, HandOverWaitNoticeMs + 800}) {
    SCOPED_TRACE(answerAfterMs);
    // The first instance: takes the frame at once, answers when its long open is over.
    QLocalServer busy;
    ASSERT_TRUE(busy.listen(SingleInstance_ServerName()));
    QLocalSocket* peer = nullptr;
    QObject::connect(&busy, &QLocalServer::newConnection, [&] { peer = busy.nextPendingConnection(); });
    bool noticeWhileWaiting = false;
    QTimer::singleShot(answerAfterMs, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* notice = qobject_cast<QLabel*>(w); notice && notice->isVisible() && notice->text() == HandOverWaitText)
          noticeWhileWaiting = true;
      ASSERT_TRUE(peer);
      peer->write("\1");
      peer->flush();
    });
    EXPECT_TRUE(SendFilesToFirstInstance(QStringLiteral("/p/a.png;")));
    EXPECT_EQ(noticeWhileWaiting, answerAfterMs > HandOverWaitNoticeMs);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* notice = qobject_cast<QLabel*>(w); notice && notice->text() == HandOverWaitText) {
        EXPECT_FALSE(notice->isVisible()) << "the notice stays after the answer";
      }
  }
  // An empty value is treated as not set, so the variable is removed rather than left empty.
  if (runtime.isEmpty())
    qunsetenv("XDG_RUNTIME_DIR");
  else
    qputenv("XDG_RUNTIME_DIR", runtime);
}
