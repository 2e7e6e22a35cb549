// The Help menu: the local help pages in the program's help window, the version, the about box,
// the feedback mail and the home page. Addresses come from the settings; the home page's item is
// disabled while there is none.
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>

#include "base/Globals.h"
#include "base/Utils.h"
#include "base/VersionCheck.h"
#include "dialogs/FormFeedback.h"
#include "dialogs/FormHelp.h"
#include "dialogs/FormSplash.h"
#include "kg_version.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

const QLatin1String FeedbackFileName("feedback.txt");
const QLatin1String ErrorsFileName("errors.txt");

QString ReadWholeFile(const QString& FileName) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

}  // namespace

void TFormMain_Kavro::ConnectHelpCommands() {
  SetCommandHandler(QStringLiteral("Contents1"), [this] { Contents1Click(); });
  SetCommandHandler(QStringLiteral("About1"), [this] { About1Click(); });
  SetCommandHandler(QStringLiteral("Version1"), [this] { Version1Click(); });
  SetCommandHandler(QStringLiteral("JointheNewsLetter1"), [this] { JointheNewsLetter1Click(); });
  SetCommandHandler(QStringLiteral("GotoKavroGlimmerpaneHomePage1"), [this] { GotoKavroGlimmerpaneHomePage1Click(); });
  if (QMenu* help = MenuOf(QStringLiteral("Help1")))
    connect(help, &QMenu::aboutToShow, this, [this] {
      Command(QStringLiteral("GotoKavroGlimmerpaneHomePage1"))
          ->setEnabled(!VersionCheck_Address(WebSiteAddressKey).isEmpty());
    });
}

bool TFormMain_Kavro::OpenAddress(const QUrl& Address) {
  if (Address.isEmpty() || !Address.isValid()) return false;
  return OpenUrl ? OpenUrl(Address) : QDesktopServices::openUrl(Address);
}

void TFormMain_Kavro::Contents1Click() {
  const QString index = G_HelpFolder + QStringLiteral("index.htm");
  if (FileRoad_IsFile(index)) {
    // Shown here, not handed to the desktop: a desktop without a browser would show nothing.
    if (!FormHelp) FormHelp = new TFormHelp(this);
    FormHelp->ShowPage(QFileInfo(index).absoluteFilePath());
  } else
    MessageDlg(QStringLiteral("Couldnt find Help file: ") + G_HelpFolder + QStringLiteral("index.htm"), mtInformation,
               {mbOK}, 0);
}

void TFormMain_Kavro::Version1Click() { MessageDlg(QStringLiteral("Version " KG_VERSION), mtInformation, {mbOK}, 0); }

void TFormMain_Kavro::About1Click() {
  // The about box is made anew each time; the old one goes. It belongs to this window: it goes
  // with it and never keeps the program running alone.
  static QPointer<TFormSplash> about;
  delete about.data();
  about = new TFormSplash(this);
  about->ShowAbout();
}

void TFormMain_Kavro::GotoKavroGlimmerpaneHomePage1Click() {
  const QString address = VersionCheck_Address(WebSiteAddressKey);
  if (!address.isEmpty()) OpenAddress(QUrl::fromUserInput(address));
}

bool TFormMain_Kavro::CollectFeedback(QStringList& Lines, bool& JoinNewsLetter, bool& AttachErrors) {
  TFormFeedback form(this);
  form.setWindowTitle(QStringLiteral("Share Your Opinion with us"));
  if (ShowModalForm(form) != mrOk) return false;
  Lines = form.FeedbackLines();
  JoinNewsLetter = form.CheckBox1->isChecked();
  AttachErrors = form.CheckBox2->isChecked();
  return true;
}

bool TFormMain_Kavro::SendFeedback(const QStringList& Lines, bool JoinNewsLetter, bool AttachErrors) {
  const QString feedbackFile = G_SessionTempRoot + FeedbackFileName;
  const QString errorsFile = G_SessionTempRoot + ErrorsFileName;
  TStringList list;
  for (const QString& line : Lines) list.Add(line);
  try {
    list.SaveToFile(feedbackFile);
  } catch (const std::exception&) {
    return false;
  }
  // A mail address carries no attachments: the files' text goes into the body.
  QStringList carried{feedbackFile};
  if (AttachErrors && FileRoad_IsFile(errorsFile)) carried << errorsFile;
  QString body = Feedback_MailBody(JoinNewsLetter);
  for (const QString& file : carried) body += QStringLiteral("\n\n") + ReadWholeFile(file);
  const QUrl mail = Feedback_MailUrl(VersionCheck_Address(FeedbackAddressKey),
                                     QStringLiteral("Kavro Glimmerpane 6 Feedback"), body);
  // The feedback text went into the mail; the error log always stays, since the desktop opening
  // the mail program says nothing of whether the mail was ever sent.
  if (!OpenAddress(mail)) return false;
  FileRoad_Remove(feedbackFile);
  return true;
}

void TFormMain_Kavro::JointheNewsLetter1Click() {
  QStringList lines;
  bool join = false;
  bool attachErrors = false;
  if (!CollectFeedback(lines, join, attachErrors)) return;
  if (!SendFeedback(lines, join, attachErrors)) {
    MessageDlg(QStringLiteral("The feedback mail could not be sent."), mtError, {mbOK}, 0);
    return;
  }
  MessageDlg(
      QStringLiteral("Thank You very Much for letting us know your ideas on Kavro Glimmerpane v. " KG_VERSION " "),
      mtInformation, {mbOK}, 0);
}
