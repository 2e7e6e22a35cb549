#pragma once
// One e-mail message handed to the desktop's mail program. The desktop's own tool (xdg-email)
// opens the user's mail program with the message composed; it is always called with an argument
// vector, never through a shell. When no mail program answers, the message is written as an
// ".eml" file the user can open or send, and EmlFile names it.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>

class QObject;

// Result codes of Send, in the order the old mail interface used them.
inline constexpr int32_t MailSuccess = 0;
inline constexpr int32_t MailFailure = 1;

class TMAPIMail {
 public:
  explicit TMAPIMail(QObject* Owner = nullptr);
  ~TMAPIMail();
  TMAPIMail(const TMAPIMail&) = delete;
  TMAPIMail& operator=(const TMAPIMail&) = delete;

  QString Subject;
  QString Body;
  QString SenderName;
  QString SenderAddress;
  // One recipient a line; "CC:" and "BCC:" (any case) mark copy and blind-copy recipients.
  QStringList Recipients;
  // Full paths, one a line.
  QStringList Attachments;
  // Show the mail program's compose window. The desktop tool always shows it; without it the
  // message is still composed, the user sends it.
  bool EditDialog = true;

  // True when the mail program took the message. Otherwise the message went into EmlFile when
  // it could be written there (LastResult stays MailFailure either way).
  bool Send();
  int32_t LastResult() const { return FLastResult; }
  QString EmlFile() const { return FEmlFile; }

  // The recipients split by class, prefixes removed, blank lines dropped.
  struct TRecipients {
    QStringList To, Cc, Bcc;
  };
  TRecipients SplitRecipients() const;
  // The arguments handed to the mail tool.
  QStringList MailToolArguments() const;
  // The message in Internet mail form with its attachments, for the fall-back file.
  QByteArray EmlMessage() const;

  // Where the tool is looked up and where fall-back messages go; tests point them elsewhere.
  static QString MailToolName;
  static QString FallbackFolder();
  static std::function<QString()> FallbackFolderOverride;

 private:
  int32_t FLastResult = MailSuccess;
  QString FEmlFile;
};
