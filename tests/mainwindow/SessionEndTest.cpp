// The desktop session's request before it ends (Qt's commitDataRequest) asks the window's close
// question where the session lets us ask; No cancels the end of the session.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include "UserPath.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "mainwindow/CloseQuery.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/Startup.h"
#include "platform/win/Dialogs.h"

namespace {

class SessionEndTest : public UserPathTest {
 protected:
  // The session's request as commitDataRequest brings it: whether the session may end, and the
  // questions asked on the way, each answered with Answer. A session that let us ask is released.
  bool Request(bool MayAsk, int32_t Answer) {
    Asked.clear();
    SetDialogAnswerer([&](const TDialogRequest& r) {
      Asked << r.Text;
      TDialogAnswer a;
      a.Result = Answer;
      return a;
    });
    bool cancelled = false, released = false;
    Startup_AnswerSessionEnd(*Form, {MayAsk, [&] { cancelled = true; }, [&] { released = true; }});
    SetDialogAnswerer({});
    EXPECT_EQ(released, MayAsk);
    return !cancelled;
  }
  QStringList Asked;
};

}  // namespace

TEST_F(SessionEndTest, TheSessionsRequestAsksAboutUnsavedWorkAndNoKeepsTheSession) {
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(qRgb(10, 200, 30));
  const QString file = Temp.File(QStringLiteral("session.png"));
  ASSERT_TRUE(picture.save(file));
  OpenPicture(file);
  ASSERT_EQ(G_ProjectsShell->Count(), 1);
  // Nothing changed: the session ends without a question.
  EXPECT_TRUE(Request(true, mrNo));
  EXPECT_TRUE(Asked.isEmpty());

  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Transform"), QStringLiteral("Rotate 90° Left")}));
  struct TCase {
    bool MayAsk;
    int32_t Answer;
    bool Ends;
    QStringList Asked;
  };
  const TCase cases[] = {
      // The session lets nobody ask: it ends, and the unsaved work is kept at the end instead.
      {false, mrNo, true, {}},
      {true, mrNo, false, {FileNotSavedText}},
      {true, mrYes, true, {FileNotSavedText}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Answer);
    EXPECT_EQ(Request(c.MayAsk, c.Answer), c.Ends);
    EXPECT_EQ(Asked, c.Asked);
    EXPECT_EQ(G_ProjectsShell->Count(), 1) << "the question closed the project";
  }
}

// The close question names no picture: with several unsaved projects the window shows each one
// while it asks about it, and No keeps every project open.
TEST_F(SessionEndTest, ClosingTheWindowShowsEachUnsavedProjectAsItAsks) {
  for (const char* name : {"first.png", "second.png"}) {
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    const QString file = Temp.File(QLatin1String(name));
    ASSERT_TRUE(picture.save(file));
    OpenPicture(file);
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Transform"), QStringLiteral("Rotate 90° Left")}));
  }
  ASSERT_EQ(G_ProjectsShell->Count(), 2);
  QStringList shown;
  SetDialogAnswerer([&](const TDialogRequest& r) {
    EXPECT_EQ(r.Text, FileNotSavedText);
    shown << Form->windowTitle().section(QLatin1Char('/'), -1).section(QLatin1Char(' '), 0, 0);
    TDialogAnswer a;
    a.Result = shown.size() == 1 ? mrYes : mrNo;
    return a;
  });
  EXPECT_FALSE(Form->close());
  SetDialogAnswerer({});
  EXPECT_EQ(shown.join(QStringLiteral(", ")).toStdString(), "first.png, second.png");
  EXPECT_EQ(G_ProjectsShell->Count(), 2);
  EXPECT_EQ(Form->TabPageControl->currentIndex(), G_ProjectsShell->ActiveIndex);
}
