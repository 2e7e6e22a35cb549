// The mail tool is run with an argument vector: nothing of the message is ever read by a shell.
#include "production/SendMail.h"

#include <algorithm>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

#include "base/Globals.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Streams.h"

QString TMAPIMail::MailToolName = QStringLiteral("xdg-email");
std::function<QString()> TMAPIMail::FallbackFolderOverride;

namespace {

// How long the mail tool may take to hand the message to the mail program.
constexpr int MailToolTimeoutMs = 60000;

QString StripLineBreaks(QString Text) {
  Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return Text.trimmed();
}

// An address as a mailto: link, so that no recipient can pass for an option of the tool.
QString MailtoOf(const QString& Address) {
  return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(Address, "@+"));
}

// RFC 2047 encoded word, so any text (line breaks included) stays one header line.
QByteArray EncodedWord(const QString& Text) {
  // An encoded word may not be empty: empty text stays an empty header value.
  if (Text.isEmpty()) return {};
  return "=?UTF-8?B?" + Text.toUtf8().toBase64() + "?=";
}

QByteArray Base64Lines(const QByteArray& Data) {
  const QByteArray encoded = Data.toBase64();
  QByteArray out;
  out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
  for (qsizetype i = 0; i < encoded.size(); i += 76) out += encoded.mid(i, 76) + "\r\n";
  return out;
}

QByteArray AddressList(const QStringList& Addresses) {
  QByteArray out;
  for (const QString& a : Addresses) {
    if (!out.isEmpty()) out += ", ";
    out += StripLineBreaks(a).toUtf8();
  }
  return out;
}

// An attachment's name as a header parameter: quoted as it is where that holds it exactly
// (printable ASCII, no quote or backslash), else as RFC 2231 UTF-8 alone. Strict mail readers show
// an encoded word inside quotes as its code, and readers take a plain name over an RFC 2231 one
// when both stand, so a name that is not plain ASCII gets no plain stand-in beside it.
QByteArray NameParameter(const QByteArray& Key, const QString& Name) {
  const bool plain = std::all_of(Name.begin(), Name.end(), [](QChar c) {
    return c.unicode() >= 32 && c.unicode() < 127 && c != QLatin1Char('"') && c != QLatin1Char('\\');
  });
  if (plain) return ";\r\n " + Key + "=\"" + Name.toLatin1() + "\"";
  // The characters RFC 2231 keeps as they are; every other byte is percent-encoded.
  return ";\r\n " + Key + "*=UTF-8''" + Name.toUtf8().toPercentEncoding("!#$&+^`|");
}

}  // namespace

TMAPIMail::TMAPIMail(QObject*) {}
TMAPIMail::~TMAPIMail() = default;

TMAPIMail::TRecipients TMAPIMail::SplitRecipients() const {
  TRecipients r;
  for (const QString& raw : Recipients) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1String("CC:"), Qt::CaseInsensitive)) {
      if (const QString a = line.mid(3).trimmed(); !a.isEmpty()) r.Cc << a;
    } else if (line.startsWith(QLatin1String("BCC:"), Qt::CaseInsensitive)) {
      if (const QString a = line.mid(4).trimmed(); !a.isEmpty()) r.Bcc << a;
    } else if (!line.isEmpty()) {
      r.To << line;
    }
  }
  return r;
}

QStringList TMAPIMail::MailToolArguments() const {
  const TRecipients r = SplitRecipients();
  QStringList args{QStringLiteral("--utf8")};
  for (const QString& a : r.Cc) args << QStringLiteral("--cc") << StripLineBreaks(a);
  for (const QString& a : r.Bcc) args << QStringLiteral("--bcc") << StripLineBreaks(a);
  if (!Subject.isEmpty()) args << QStringLiteral("--subject") << StripLineBreaks(Subject);
  if (!Body.isEmpty()) args << QStringLiteral("--body") << Body;
  for (const QString& file : Attachments)
    if (!file.trimmed().isEmpty()) args << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
  for (const QString& a : r.To) args << MailtoOf(StripLineBreaks(a));
  return args;
}

QByteArray TMAPIMail::EmlMessage() const {
  const TRecipients r = SplitRecipients();
  const QByteArray boundary = "=_kavro_" + QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 16);
  QByteArray m;
  if (!SenderAddress.isEmpty()) {
    const QString name = SenderName.isEmpty() ? SenderAddress : SenderName;
    m += "From: " + EncodedWord(StripLineBreaks(name)) + " <" + StripLineBreaks(SenderAddress).toUtf8() + ">\r\n";
  }
  if (!r.To.isEmpty()) m += "To: " + AddressList(r.To) + "\r\n";
  if (!r.Cc.isEmpty()) m += "Cc: " + AddressList(r.Cc) + "\r\n";
  if (!r.Bcc.isEmpty()) m += "Bcc: " + AddressList(r.Bcc) + "\r\n";
  m += "Subject: " + EncodedWord(Subject) + "\r\n";
  m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
  m += "X-Unsent: 1\r\nMIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  m += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  m += Base64Lines(Body.toUtf8());
  const QMimeDatabase mimes;
  for (const QString& file : Attachments) {
    if (file.trimmed().isEmpty()) continue;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString name = QFileInfo(file).fileName();
    m += "--" + boundary + "\r\nContent-Type: " + mimes.mimeTypeForFile(file).name().toLatin1() +
         NameParameter("name", name) + "\r\nContent-Disposition: attachment" + NameParameter("filename", name) +
         "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += Base64Lines(f.readAll());
  }
  m += "--" + boundary + "--\r\n";
  return m;
}

QString TMAPIMail::FallbackFolder() {
  if (FallbackFolderOverride) return FallbackFolderOverride();
  if (!G_MyDocumentsFolder.isEmpty() && QFileInfo(G_MyDocumentsFolder).isDir()) return G_MyDocumentsFolder;
  return QDir::homePath();
}

bool TMAPIMail::Send() {
  FEmlFile.clear();
  FLastResult = MailFailure;
  const QString tool = QStandardPaths::findExecutable(MailToolName);
  if (!tool.isEmpty()) {
    QProcess process;
    process.setProgram(tool);
    process.setArguments(MailToolArguments());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (process.waitForFinished(MailToolTimeoutMs) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
      FLastResult = MailSuccess;
    else if (process.state() != QProcess::NotRunning)
      process.kill(), process.waitForFinished(1000);
  }
  if (FLastResult == MailSuccess) return true;

  // No mail program answered: keep the message where the user finds it.
  const QString folder = QDir(FallbackFolder()).absolutePath();
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
  const QString name = FileRoad_FreeName(
      [&](int i) -> QString {
        return folder + QStringLiteral("/Kavro mail ") + stamp +
               (i < 2 ? QStringLiteral(".eml") : QStringLiteral(" (%1).eml").arg(i));
      },
      1);
  const QByteArray message = EmlMessage();
  if (WriteFileAtomic(name, message.constData(), message.size())) FEmlFile = name;
  return false;
}
