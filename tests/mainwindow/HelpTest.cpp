#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QUrlQuery>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSpinBox>

#include "MainWindowFixture.h"
#include "dialogs/FormFeedback.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "base/VersionCheck.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

void WriteFile(const QString& Name, const QByteArray& Data) {
  QFile f(Name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Data);
}

QString MailBody(const QUrl& Url) { return QUrlQuery(Url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded); }

class HelpTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    FSavedRoot = G_SessionTempRoot;
    G_SessionTempRoot = Temp.Path() + QLatin1Char('/');
    Form = NewForm();
    Form->OpenUrl = [this](const QUrl& Url) {
      Opened << Url;
      return true;
    };
  }
  void TearDown() override {
    Form.reset();
    G_SessionTempRoot = FSavedRoot;
    MainWindowTest::TearDown();
  }
  QString Errors() const { return G_SessionTempRoot + QStringLiteral("errors.txt"); }
  QString Feedback() const { return G_SessionTempRoot + QStringLiteral("feedback.txt"); }

  std::unique_ptr<TTestMainForm> Form;
  QList<QUrl> Opened;
  QString FSavedRoot;
};

}  // namespace

TEST_F(HelpTest, FeedbackGoesOutAsOneMailAndKeepsTheErrorLog) {
  RegWriteString(WebAddressesSection, FeedbackAddressKey, QStringLiteral("feedback@example.org"));
  struct Case {
    bool AttachErrors;
    bool ErrorsExist;
    bool Join;
  };
  for (const Case c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, false}}) {
    SCOPED_TRACE(QStringLiteral("attach %1 exists %2").arg(c.AttachErrors).arg(c.ErrorsExist).toStdString());
    Opened.clear();
    QFile::remove(Errors());
    if (c.ErrorsExist) WriteFile(Errors(), "boom in filter\n");
    ScopedDialogAnswerer ok(mrOk);
    ScopedModalFormAnswerer send([&c](QDialog& Dialog) {
      auto& form = dynamic_cast<TFormFeedback&>(Dialog);
      EXPECT_EQ(form.windowTitle(), QStringLiteral("Share Your Opinion with us"));
      form.Vote2->setValue(9);
      form.Memo1->setPlainText(QStringLiteral("More brushes & layers?"));
      form.CheckBox1->setChecked(c.Join);
      form.CheckBox2->setChecked(c.AttachErrors);
      return mrOk;
    });
    Form->JointheNewsLetter1Click();

    ASSERT_EQ(Opened.size(), 1);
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
  WriteFile(Errors(), "kept\n");
  ScopedDialogAnswerer ok(mrOk);
  ScopedModalFormAnswerer send([](QDialog&) { return mrOk; });
  Form->JointheNewsLetter1Click();
  Form->GotoKavroGlimmerpaneHomePage1Click();
  EXPECT_TRUE(Opened.isEmpty());
  // Nothing was sent: no thanks, and the error log is still there.
  EXPECT_TRUE(QFile::exists(Errors()));
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].DlgType, int32_t(mtError));

  RegWriteString(WebAddressesSection, WebSiteAddressKey, QStringLiteral("https://example.org/kavro"));
  Form->GotoKavroGlimmerpaneHomePage1Click();
  ASSERT_EQ(Opened.size(), 1);
  EXPECT_EQ(Opened[0], QUrl(QStringLiteral("https://example.org/kavro")));
}

TEST_F(HelpTest, CancelSendsNothingAndMissingHelpIsReported) {
  RegWriteString(WebAddressesSection, FeedbackAddressKey, QStringLiteral("feedback@example.org"));
  ScopedDialogAnswerer ok(mrOk);
  {
    ScopedModalFormAnswerer cancel([](QDialog&) { return mrCancel; });
    Form->JointheNewsLetter1Click();
  }
  EXPECT_TRUE(Opened.isEmpty());
  EXPECT_FALSE(QFile::exists(Feedback()));
  EXPECT_TRUE(DialogLog().empty());

  const QString savedProgram = G_ProgramFolder, savedHelp = G_HelpFolder;
  G_ProgramFolder = Temp.Path() + QLatin1Char('/');
  G_HelpFolder = G_ProgramFolder + QStringLiteral("help/");
  Form->Contents1Click();
  G_ProgramFolder = savedProgram;
  G_HelpFolder = savedHelp;
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("Couldnt find Help file: ") + Temp.Path() + QStringLiteral("/help/index.htm"));
  Form->Version1Click();
  EXPECT_EQ(DialogLog().back().Text, QStringLiteral("Version 6.5.8"));
  for (const char* name : {"Contents1", "About1", "Version1", "JointheNewsLetter1", "GotoKavroGlimmerpaneHomePage1"})
    EXPECT_TRUE(Form->HasCommandHandler(QLatin1String(name))) << name;
}
