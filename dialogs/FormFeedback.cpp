/*
 * Builds the feedback window and turns its answers into lines of text and a mailto: URL. The
 * constructor creates the widgets behind the public fields, so FeedbackLines can read marks and
 * comment straight from them, before or after the window closes. The two Feedback_ functions take
 * everything as arguments and touch no widget.
 */
#include "dialogs/FormFeedback.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "kg_version.h"
#include "platform/win/Dialogs.h"

TFormFeedback::TFormFeedback(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Error Reports and Feedback"));
  setWindowFlags(windowFlags() | Qt::Tool);
  auto* grid = new QGridLayout;
  const char* const captions[5] = {"Amount of Features", "Quality of Features", "Performance", "Design (UI)",
                                   "Documentation"};
  // Pointers to the member pointers let the loop fill in the named fields. Index i joins caption,
  // label and spin box, so the three arrays must keep the same order.
  QLabel** labels[5] = {&LabVote1, &LabVote2, &LabVote3, &LabVote4, &LabVote5};
  QSpinBox** votes[5] = {&Vote1, &Vote2, &Vote3, &Vote4, &Vote5};
  for (int i = 0; i < 5; ++i) {
    *labels[i] = new QLabel(QLatin1String(captions[i]), this);
    *votes[i] = new QSpinBox(this);
    (*votes[i])->setRange(1, 10);
    (*votes[i])->setValue(6);
    grid->addWidget(*labels[i], i, 0);
    grid->addWidget(*votes[i], i, 1);
  }
  Label_Prompt =
      new QLabel(QStringLiteral("Please tell us whether you liked the program or not and what we can improve"), this);
  Label_Prompt->setWordWrap(true);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setPlainText(QStringLiteral("\n\n"));  // two empty lines
  CheckBox2 = new QCheckBox(QStringLiteral("Attach the errors file"), this);
  CheckBox2->setChecked(true);
  CheckBox1 = new QCheckBox(QStringLiteral("I want to join Kavro Glimmerpane NewsLetter"), this);
  CheckBox1->setVisible(false);
  BtnOk = new QPushButton(QStringLiteral("Send"), this);
  BtnOk->setToolTip(QStringLiteral("Send us your feedback!"));
  BtnOk->setDefault(true);
  btncancel = new QPushButton(QStringLiteral("Cancel"), this);
  btncancel->setToolTip(QStringLiteral("Exit"));
  // done() closes the window and makes the given code the result of exec(), so a caller compares
  // with mrOk and mrCancel.
  connect(BtnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btncancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BtnOk);
  buttons->addWidget(btncancel);
  auto* v = new QVBoxLayout(this);
  v->addLayout(grid);
  v->addWidget(Label_Prompt);
  v->addWidget(Memo1, 1);
  v->addWidget(CheckBox2);
  v->addWidget(CheckBox1);
  v->addLayout(buttons);
}

QStringList TFormFeedback::FeedbackLines() const {
  QStringList lines;
  // The captions are read back from the labels, so an untouched third row gives "Performance: 6  ;
  // ".
  const QLabel* labels[5] = {LabVote1, LabVote2, LabVote3, LabVote4, LabVote5};
  const QSpinBox* votes[5] = {Vote1, Vote2, Vote3, Vote4, Vote5};
  for (int i = 0; i < 5; ++i)
    lines << labels[i]->text() + QStringLiteral(": ") + QString::number(votes[i]->value()) + QStringLiteral("  ;  ");
  // The memo's lines as a text list reads them: a final line break adds no line.
  QString memo = Memo1->toPlainText();
  // Splitting an empty text would still give one empty line, hence the test. The initial "\n\n"
  // loses one break and splits into two empty lines; "a\nb\n" gives a and b.
  if (!memo.isEmpty()) {
    if (memo.endsWith(QLatin1Char('\n'))) memo.chop(1);
    lines << memo.split(QLatin1Char('\n'));
  }
  return lines;
}

QString Feedback_MailBody(bool JoinNewsLetter) {
  return QStringLiteral("Kavro Glimmerpane v. " KG_VERSION "   " KG_VERSION "; Join NewsLetter: ") +
         (JoinNewsLetter ? QStringLiteral("yes") : QStringLiteral("No"));
}

QUrl Feedback_MailUrl(const QString& Address, const QString& Subject, const QString& Body) {
  if (Address.isEmpty()) return QUrl();
  QString body = Body;
  // Existing CR LF pairs are first reduced to LF; otherwise the second step would turn them into
  // CR CR LF.
  body.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  // Encoding each part separately keeps a & or ? in the text from starting a new field: the
  // subject "a&b" becomes a%26b.
  const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(Address, "@") + "?subject=" +
                             QUrl::toPercentEncoding(Subject) + "&body=" + QUrl::toPercentEncoding(body);
  return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}
