/*
 * Checks how TMAPIMail hands a message to the xdg-email tool and what it keeps when that tool
 * fails. A helper object puts a small shell script first on PATH; Send runs it, and the tests read
 * back either the arguments it recorded or the .eml file the mail object names. The script's exit
 * code picks the path: 0 means sent and no .eml file, 3 means failure and a kept message. PATH and
 * the fallback folder override belong to the whole process, so the helper must live as long as the
 * sending does, and one helper at a time.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "production/SendMail.h"
#include "tests/support/MailReadBack.h"
#include "tests/support/SaveWriters.h"
#include "tests/support/TempFolder.h"

namespace {

// A stand-in for the desktop's mail tool, first on PATH: it writes each argument on a line of
// its own and exits with the given code.
class MailToolStandIn {
 public:
  // The object hands its own address to the override below, so it has to stay where it was built
  // until it is destroyed.
  explicit MailToolStandIn(int ExitCode) {
    QFile script(Folder.File("xdg-email"));
    script.open(QIODevice::WriteOnly);
    // Both place markers are filled by one arg call, so a percent sign in the folder's path is not
    // taken for a marker. The doubled backslash reaches the script as \n, which printf turns into
    // the line end.
    script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexit %2\n")
                     .arg(Record(), QString::number(ExitCode))
                     .toUtf8());
    // Closing flushes the buffered text, so the script is complete on disk before anything runs
    // it.
    script.close();
    // A newly written file has no execute permission, and without it the PATH search would pass
    // the script over.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    OldPath = qgetenv("PATH");
    // The old folders stay behind the new one, so sh and other programs are still found.
    qputenv("PATH", Folder.Path().toUtf8() + ":" + OldPath);
    TMAPIMail::FallbackFolderOverride = [this] { return Folder.Path(); };
  }
  // Undoes both process-wide settings. The body runs before Folder is destroyed, so PATH and the
  // override do not point at a deleted folder.
  ~MailToolStandIn() {
    qputenv("PATH", OldPath);
    TMAPIMail::FallbackFolderOverride = nullptr;
  }
  QString Record() const { return Folder.File("args.txt"); }
  // Gives an empty list when the script has not run, since there is no record then. An argument
  // that itself holds a line break comes back as several entries.
  QStringList Arguments() const {
    QFile f(Record());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    // The script ends each argument with a line break, so "a\nb\n" splits into a, b and an empty
    // piece that is no argument.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
  QStringList EmlFiles() const { return QDir(Folder.Path()).entryList({"*.eml"}, QDir::Files); }
  TempFolder Folder;

 private:
  QByteArray OldPath;
};

}  // namespace

TEST(SendMail, RecipientsSplitByTheirPrefixes) {
  TMAPIMail mail;
  // The prefix counts in any of the letter cases shown, a blank after the colon is dropped, and
  // the empty entry lands in none of the three lists. Order is kept within a list, so b comes
  // before d in Cc.
  mail.Recipients = {"a@x.org", "cc:b@x.org", "BCC:c@x.org", "", "Cc: d@x.org"};
  const auto r = mail.SplitRecipients();
  EXPECT_EQ(r.To, QStringList({"a@x.org"}));
  EXPECT_EQ(r.Cc, QStringList({"b@x.org", "d@x.org"}));
  EXPECT_EQ(r.Bcc, QStringList({"c@x.org"}));
}

TEST(SendMail, TheMailToolGetsTheMessageAsSeparateArguments) {
  MailToolStandIn tool(0);
  // Blanks, a semicolon and a command substitution in the name would be changed or run if a shell
  // parsed it. The name coming back unchanged shows that it travelled as one argument.
  const QString picture = tool.Folder.File("my pic; $(rm -rf x).png");
  QFile(picture).open(QIODevice::WriteOnly);
  TMAPIMail mail;
  // The line break must become a blank, or the second half could be read as a header line of its
  // own.
  mail.Subject = "Holiday\nBcc: evil@x.org";
  mail.Body = "Two lines\nof text";
  mail.Recipients = {"friend@x.org", "cc:copy@x.org", "-oProxyCommand=x"};
  mail.Attachments = {picture};
  ASSERT_TRUE(mail.Send());
  EXPECT_EQ(mail.LastResult(), MailSuccess);
  const QStringList args = tool.Arguments();
  EXPECT_TRUE(args.contains("--attach"));
  // An option and its value are neighbours in the record. If the option were absent, indexOf would
  // give -1, the lookup would fall on the first argument and the comparison would fail.
  EXPECT_EQ(args[args.indexOf("--attach") + 1], picture);
  EXPECT_EQ(args[args.indexOf("--cc") + 1], "copy@x.org");
  EXPECT_EQ(args[args.indexOf("--subject") + 1], "Holiday Bcc: evil@x.org");
  EXPECT_TRUE(args.contains("mailto:friend@x.org"));
  // A recipient can never pass for an option of the tool.
  for (const QString& a : args) EXPECT_FALSE(a.startsWith("-oProxy")) << a.toStdString();
  EXPECT_TRUE(tool.EmlFiles().isEmpty());
}

TEST(SendMail, WithoutAMailProgramTheMessageIsKeptAsAnEmlFile) {
  MailToolStandIn tool(3);
  const QString picture = tool.Folder.File("pic.png");
  {
    // The inner block destroys the QFile and so writes its bytes out before Send reads the
    // picture.
    QFile f(picture);
    f.open(QIODevice::WriteOnly);
    f.write("PNGDATA");
  }
  TMAPIMail mail;
  mail.Subject = "Pictures";
  mail.SenderAddress = "me@x.org";
  mail.Recipients = {"friend@x.org"};
  mail.Attachments = {picture};
  // Send still reports failure here although the message was kept; a caller learns of the file
  // through EmlFile.
  EXPECT_FALSE(mail.Send());
  EXPECT_EQ(mail.LastResult(), MailFailure);
  ASSERT_FALSE(mail.EmlFile().isEmpty());
  QFile eml(mail.EmlFile());
  ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
  const QByteArray text = eml.readAll();
  EXPECT_TRUE(text.contains("To: friend@x.org\r\n"));
  // No sender name: the address names the sender.
  EXPECT_TRUE(text.contains(QByteArray("From: =?UTF-8?B?" + QByteArray("me@x.org").toBase64() + "?= <me@x.org>")));
  EXPECT_TRUE(text.contains("filename=\"pic.png\""));
  // Seven bytes encode to twelve base64 characters, too few for a line wrap to split the text
  // searched for.
  EXPECT_TRUE(text.contains(QByteArray("PNGDATA").toBase64()));
}

TEST(SendMail, TheSubjectHeaderIsEncodedOnlyWhenThereIsText) {
  MailToolStandIn tool(3);
  // A new mail object for each subject keeps EmlFile from naming the file of the pass before.
  for (const auto& [subject, header] :
       {std::pair<QString, QByteArray>{"", "Subject: \r\n"},
        std::pair<QString, QByteArray>{"Pictures", "Subject: =?UTF-8?B?" + QByteArray("Pictures").toBase64() + "?=\r\n"}}) {
    TMAPIMail mail;
    mail.Subject = subject;
    mail.Recipients = {"friend@x.org"};
    EXPECT_FALSE(mail.Send());
    QFile eml(mail.EmlFile());
    ASSERT_TRUE(eml.open(QIODevice::ReadOnly)) << subject.toStdString();
    const QByteArray text = eml.readAll();
    EXPECT_TRUE(text.contains(header)) << text.left(300).toStdString();
    EXPECT_FALSE(text.contains("=?UTF-8?B?" "?=")) << subject.toStdString();
  }
}

// Every mail reader gets an attachment's name as it is: plain ASCII quoted as it stands, any other
// name as RFC 2231 UTF-8 alone (readers take a plain stand-in beside it over it, strict ones show
// an encoded word inside quotes as its code). Read back with Python's email under each policy.
TEST(SendMail, AttachmentNamesReadBackAsTheyAre) {
  MailToolStandIn tool(3);
  // Name holds UTF-8 bytes and Header the exact bytes expected. For example, é is C3 A9 and
  // becomes %C3%A9, and a blank becomes %20. The apostrophe has to become %27, because in this
  // form apostrophes separate the character set and language from the value.
  const struct {
    const char* Name;
    const char* Header;  // the name parameter as written
  } cases[] = {
      {"pic.png", "name=\"pic.png\""},
      {"two  spaced words.png", "name=\"two  spaced words.png\""},
      {"Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu l'\xC3\xA9t\xC3\xA9.jpg",
       "name*=UTF-8''Caf%C3%A9%20d%C3%A9j%C3%A0%20vu%20l%27%C3%A9t%C3%A9.jpg"},
      {"say \"cheese\" \\ 1.png", "name*=UTF-8''say%20%22cheese%22%20%5C%201.png"},
      {"a;d'e\n.png", "name*=UTF-8''a%3Bd%27e%0A.png"},
      {"\xF0\x9F\x93\xB7.jpg", "name*=UTF-8''%F0%9F%93%B7.jpg"},
  };
  TMAPIMail mail;
  mail.Recipients = {"friend@x.org"};
  QStringList names;
  for (const auto& c : cases) {
    // Filled in the same order as the attachments, since the names read back are compared by
    // position.
    names << QString::fromUtf8(c.Name);
    QFile(tool.Folder.File(names.last())).open(QIODevice::WriteOnly);
    mail.Attachments << tool.Folder.File(names.last());
  }
  EXPECT_FALSE(mail.Send());
  QFile eml(mail.EmlFile());
  ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
  const QByteArray text = eml.readAll();
  // Each name must stand once as the name parameter and once as filename: the second prefix ends
  // in "file", which the header text completes to "filename". Both must begin a folded line.
  for (const auto& c : cases)
    for (const QByteArray before : {"\r\n ", "\r\n file"})
      EXPECT_EQ(text.count(QByteArray(before + c.Header)), 1) << c.Name << "\n" << text.toStdString();
  // The map holds one list of names for each policy. Checking its size first keeps an empty map
  // from passing the loop below without a single comparison.
  const std::map<QString, QStringList> read = PythonAttachmentNames(mail.EmlFile());
  ASSERT_EQ(read.size(), 3u) << "Python's email did not read the message";
  for (const auto& [policy, got] : read)
    EXPECT_EQ(got.join(QLatin1String(" | ")).toStdString(), names.join(QLatin1String(" | ")).toStdString())
        << policy.toStdString();
}

// A message that cannot be kept whole is not kept at all.
TEST(SendMail, AnEmlFileIsKeptWholeOrNotAtAll) {
  MailToolStandIn tool(3);
  TempFolder kept;
  // Replaces the folder set by the helper, so that the script and its record do not lie among the
  // files examined. The helper's destructor clears this override as well.
  TMAPIMail::FallbackFolderOverride = [&kept] { return kept.Path(); };
  TMAPIMail mail;
  mail.Subject = "Pictures";
  mail.Recipients = {"friend@x.org"};
  mail.Body = QString(300, QLatin1Char('b'));
  // The check needs to know whether a file was kept. Send's own result cannot tell, as it is false
  // either way when the tool fails, so EmlFile decides.
  ExpectSavedWholeOrNotAtAll(kept.Path(), {{"eml file", QString(), QByteArray(), [&] {
                                              mail.Send();
                                              return !mail.EmlFile().isEmpty();
                                            }}});
}
