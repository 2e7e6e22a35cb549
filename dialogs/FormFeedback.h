#pragma once
// The feedback window: five marks, a comment and two choices. The main window shows it modally,
// reads it through FeedbackLines and the check boxes, and writes and sends the mail.
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

class TFormFeedback : public QDialog {
 public:
  explicit TFormFeedback(QWidget* Parent = nullptr);

  // One line per mark ("label: number  ;  "), then the comment's lines.
  QStringList FeedbackLines() const;

  QLabel* LabVote1 = nullptr;
  QLabel* LabVote2 = nullptr;
  QLabel* LabVote3 = nullptr;
  QLabel* LabVote4 = nullptr;
  QLabel* LabVote5 = nullptr;
  QSpinBox* Vote1 = nullptr;
  QSpinBox* Vote2 = nullptr;
  QSpinBox* Vote3 = nullptr;
  QSpinBox* Vote4 = nullptr;
  QSpinBox* Vote5 = nullptr;
  QLabel* Label_Prompt = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;  // join the newsletter
  QCheckBox* CheckBox2 = nullptr;  // attach the error log
  QPushButton* BtnOk = nullptr;
  QPushButton* btncancel = nullptr;
};

// The mail's text line: the version and the newsletter choice.
QString Feedback_MailBody(bool JoinNewsLetter);
// A mailto: address with subject and body percent-encoded (line breaks as CR LF); an empty URL
// when Address is empty. The address itself is encoded too, so it cannot add header fields.
QUrl Feedback_MailUrl(const QString& Address, const QString& Subject, const QString& Body);
