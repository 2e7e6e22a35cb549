/*
 * Runs the Help menu's commands in a started main window and checks their three outward effects:
 * addresses opened, message dialogs shown and files left on disk. The fixture swaps Form->OpenUrl
 * for a recorder, so a test runs a command and then reads Opened, DialogLog() and the two text
 * files under the session's temp root. Dialogs are answered while the command runs, so the scoped
 * answerers have to stand before Run is called.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrlQuery>
#include <QtGui/QAction>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTextBrowser>

#include "UserPath.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "base/VersionCheck.h"
#include "dialogs/FormFeedback.h"
#include "dialogs/FormHelp.h"
#include "mainwindow/FormMain.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

// A failed ASSERT returns only from this helper: the test is marked failed, but its caller goes
// on.
void WriteFile(const QString& Name, const QByteArray& Data) {
  QFile f(Name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Data);
}

// Full decoding turns %26 back into "&", so the body compares as typed. An "&" left unescaped by
// the program would end the value early, and "More brushes & layers?" would come back as "More
// brushes ".
QString MailBody(const QUrl& Url) { return QUrlQuery(Url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded); }

class HelpTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    // A fatal failure in the base SetUp returns only from there; without this check the next line
    // would use Form although the start had failed.
    if (HasFatalFailure()) return;
    // The addresses the window would hand to the desktop are kept here instead.
    Form->OpenUrl = [this](const QUrl& Url) {
      Opened << Url;
      return true;
    };
  }
  QString Errors() const { return G_SessionTempRoot + QStringLiteral("errors.txt"); }
  QString Feedback() const { return G_SessionTempRoot + QStringLiteral("feedback.txt"); }
  // The command Name through the menu item that shows it.
  void Run(const char* Name) { ASSERT_TRUE(RunMenuCommand(Form, Form->Command(QLatin1String(Name)))) << Name; }

  QList<QUrl> Opened;
};

}  // namespace

TEST_F(HelpTest, FeedbackGoesOutAsOneMailAndKeepsTheErrorLog) {
  RegWriteString(WebAddressesSection, FeedbackAddressKey, QStringLiteral("feedback@example.org"));
  struct Case {
    bool AttachErrors;
    bool ErrorsExist;
    bool Join;
  };
  // Only the first case has both the tick and the file, so only its mail may hold the log. The
  // second asks for a log that does not exist, the third leaves an existing one unticked.
  for (const Case c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, false}}) {
    SCOPED_TRACE(QStringLiteral("attach %1 exists %2").arg(c.AttachErrors).arg(c.ErrorsExist).toStdString());
    // All rounds share one fixture, and the log of the first round outlives it, so both are reset
    // before the next.
    Opened.clear();
    QFile::remove(Errors());
    if (c.ErrorsExist) WriteFile(Errors(), "boom in filter\n");
    ScopedDialogAnswerer ok(mrOk);
    ScopedModalFormAnswerer send([&c](QDialog& Dialog) {
      // The cast to a reference throws if another dialog comes up, so a wrong form is never filled
      // in.
      auto& form = dynamic_cast<TFormFeedback&>(Dialog);
      EXPECT_EQ(form.windowTitle(), QStringLiteral("Share Your Opinion with us"));
      form.Vote2->setValue(9);
      form.Memo1->setPlainText(QStringLiteral("More brushes & layers?"));
      form.CheckBox1->setChecked(c.Join);
      form.CheckBox2->setChecked(c.AttachErrors);
      return mrOk;
    });
    Run("JointheNewsLetter1");

    ASSERT_EQ(Opened.size(), 1);
    // In a mail address URL the path is the recipient; the text follows in the query.
    EXPECT_EQ(Opened[0].path(), QStringLiteral("feedback@example.org"));
    const QString body = MailBody(Opened[0]);
    EXPECT_TRUE(body.startsWith(Feedback_MailBody(c.Join))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Quality of Features: 9  ;  "))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("More brushes & layers?")));
    EXPECT_EQ(body.contains(QStringLiteral("boom in filter")), c.AttachErrors && c.ErrorsExist);
    EXPECT_FALSE(QFile::exists(Feedback()));
    // The error log is never deleted: opening the mail program does not mean it was sent.
    EXPECT_EQ(QFile::exists(Errors()), c.ErrorsExist);
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].Text,
              QStringLiteral("Thank You very Much for letting us know your ideas on Kavro Glimmerpane v. 6.5.8 "));
  }
}

TEST_F(HelpTest, EmptyAddressesOpenNothing) {
  // No feedback address is written in this test, so OK in the form has to end in an error message
  // instead of a mail.
  WriteFile(Errors(), "kept\n");
  ScopedDialogAnswerer ok(mrOk);
  ScopedModalFormAnswerer send([](QDialog&) { return mrOk; });
  Run("JointheNewsLetter1");
  // Without an address the home page's item is disabled when the Help menu opens.
  QAction* home = Form->Command(QStringLiteral("GotoKavroGlimmerpaneHomePage1"));
  // Emitting the signal by hand runs what opening the menu would, without a popup on the screen.
  Q_EMIT Form->MenuOf(QStringLiteral("Help1"))->aboutToShow();
  EXPECT_FALSE(home->isEnabled());
  EXPECT_TRUE(Opened.isEmpty());
  // Nothing was sent: no thanks, and the error log is still there.
  EXPECT_TRUE(QFile::exists(Errors()));
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].DlgType, int32_t(mtError));

  // Written while the program runs: the command has to pick the address up without a new start.
  RegWriteString(WebAddressesSection, WebSiteAddressKey, QStringLiteral("https://example.org/kavro"));
  Run("GotoKavroGlimmerpaneHomePage1");
  ASSERT_EQ(Opened.size(), 1);
  EXPECT_EQ(Opened[0], QUrl(QStringLiteral("https://example.org/kavro")));
}

TEST_F(HelpTest, CancelSendsNothingAndMissingHelpIsReported) {
  RegWriteString(WebAddressesSection, FeedbackAddressKey, QStringLiteral("feedback@example.org"));
  ScopedDialogAnswerer ok(mrOk);
  {
    ScopedModalFormAnswerer cancel([](QDialog&) { return mrCancel; });
    Run("JointheNewsLetter1");
  }
  EXPECT_TRUE(Opened.isEmpty());
  EXPECT_FALSE(QFile::exists(Feedback()));
  EXPECT_TRUE(DialogLog().empty());

  const QString savedProgram = G_ProgramFolder, savedHelp = G_HelpFolder;
  G_ProgramFolder = Temp.Path() + QLatin1Char('/');
  G_HelpFolder = G_ProgramFolder + QStringLiteral("help/");
  Run("Contents1");
  // The folders are globals that later tests share. They are put back before the next ASSERT,
  // which could leave the test early; one failing inside Run returns only from Run.
  G_ProgramFolder = savedProgram;
  G_HelpFolder = savedHelp;
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("Couldnt find Help file: ") + Temp.Path() + QStringLiteral("/help/index.htm"));
  Run("Version1");
  EXPECT_EQ(DialogLog().back().Text, QStringLiteral("Version 6.5.8"));
  for (const char* name : {"Contents1", "About1", "Version1", "JointheNewsLetter1", "GotoKavroGlimmerpaneHomePage1"})
    EXPECT_TRUE(Form->HasCommandHandler(QLatin1String(name))) << name;
}

// The shipped pages show in the program's own help window, from F1 and from Help > Contents,
// with nothing handed to a browser: a click on a link follows it there, and Back returns.
TEST_F(HelpTest, ContentsShowsTheHelpPagesInTheProgramAndFollowsTheirLinks) {
  const QUrl index = QUrl::fromLocalFile(QFileInfo(G_HelpFolder + QStringLiteral("index.htm")).absoluteFilePath());
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"F1", [this] { PressShortcut(QKeySequence(Qt::Key_F1), Form); }},
      {"Help > Contents", [this] { Run("Contents1"); }}};
  for (const auto& [way, open] : ways) {
    SCOPED_TRACE(way);
    open();
    TFormHelp* help = Form->FormHelp;
    ASSERT_TRUE(help && help->isVisible());
    QTextBrowser* page = help->Browser;
    EXPECT_EQ(page->source(), index);
    EXPECT_EQ(page->documentTitle(), QStringLiteral("Kavro Glimmerpane 6 Help"));
    const QTextCursor link = page->document()->find(QStringLiteral("The main window"));
    ASSERT_FALSE(link.isNull());
    QTextCursor middle(page->document());
    // Halfway through the found text, so the click falls inside the link and not on its edge: 15
    // characters from position s give s + 7.
    middle.setPosition((link.selectionStart() + link.selectionEnd()) / 2);
    page->setTextCursor(middle);
    // cursorRect counts from the visible part of the page, so the link must be scrolled into view
    // before its place is taken for the click.
    page->ensureCursorVisible();
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, page->cursorRect(middle).center());
    EXPECT_EQ(page->source().fileName(), QStringLiteral("window.htm"));
    EXPECT_NE(page->toPlainText(), QString());
    ClickButton(help->Button_Back);
    EXPECT_EQ(page->source(), index);
    EXPECT_TRUE(Opened.isEmpty());
    // Closed at the end of each round, so the second way has to show the window itself.
    ClickButton(help->Button_Close);
    EXPECT_FALSE(help->isVisible());
  }
}
