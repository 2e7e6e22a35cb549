/*
 * Checks what the feedback form hands on: text lines made from its marks and comment, and a mail
 * body and mailto URL made from plain strings. The form is not shown; the tests set its widgets
 * directly and read the result with FeedbackLines(). The mail functions need no form at all.
 */
#include <gtest/gtest.h>

#include <QtCore/QUrlQuery>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSpinBox>

#include "dialogs/FormFeedback.h"

TEST(FormFeedback, LinesHoldEachMarkThenTheComment) {
  TFormFeedback form;
  form.Vote1->setValue(10);
  form.Vote5->setValue(1);
  // The comment starts as two empty lines.
  QStringList lines = form.FeedbackLines();
  // Five marks and two comment lines make seven. Marks left alone stand at 6.
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[0], QStringLiteral("Amount of Features: 10  ;  "));
  EXPECT_EQ(lines[1], QStringLiteral("Quality of Features: 6  ;  "));
  EXPECT_EQ(lines[3], QStringLiteral("Design (UI): 6  ;  "));
  EXPECT_EQ(lines[4], QStringLiteral("Documentation: 1  ;  "));
  EXPECT_EQ(lines[5], QString());
  EXPECT_EQ(lines[6], QString());

  form.Memo1->setPlainText(QStringLiteral("fast\nbut & slow?\n"));
  lines = form.FeedbackLines();
  // The line break at the end adds no third comment line, so the total is again 5 + 2.
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[5], QStringLiteral("fast"));
  EXPECT_EQ(lines[6], QStringLiteral("but & slow?"));
  form.Memo1->clear();
  EXPECT_EQ(form.FeedbackLines().size(), 5);
}

TEST(FormFeedback, MailBodyEndsWithTheNewsletterChoice) {
  EXPECT_EQ(Feedback_MailBody(true), QStringLiteral("Kavro Glimmerpane v. 6.5.8   6.5.8; Join NewsLetter: yes"));
  EXPECT_EQ(Feedback_MailBody(false), QStringLiteral("Kavro Glimmerpane v. 6.5.8   6.5.8; Join NewsLetter: No"));
}

TEST(FormFeedback, MailUrlEncodesEveryPart) {
  // Without an address there is no URL.
  EXPECT_TRUE(Feedback_MailUrl(QString(), QStringLiteral("s"), QStringLiteral("b")).isEmpty());

  // The body holds the characters that have a meaning of their own in a URL, and both kinds of
  // line break.
  const QString body = QStringLiteral("a & b=c\n100% ?x+y #z\r\nend");
  const QUrl url = Feedback_MailUrl(QStringLiteral("me@example.org"), QStringLiteral("Kavro Glimmerpane 6 Feedback"), body);
  ASSERT_TRUE(url.isValid());
  EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(url.path(), QStringLiteral("me@example.org"));
  EXPECT_TRUE(url.fragment().isEmpty());
  const QByteArray encoded = url.toEncoded();
  EXPECT_FALSE(encoded.contains(' '));
  // Some mail programs keep a plus sign and others read it as a space, so it has to be
  // percent-encoded.
  EXPECT_FALSE(encoded.contains('+'));
  EXPECT_TRUE(encoded.contains("%0D%0A"));
  const QUrlQuery query(url);
  // Only subject and body: the & and = inside the text must not split off further items.
  EXPECT_EQ(query.queryItems().size(), 2);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
            QStringLiteral("Kavro Glimmerpane 6 Feedback"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
            QStringLiteral("a & b=c\r\n100% ?x+y #z\r\nend"));

  // An address cannot add header fields of its own.
  const QUrl sneaky = Feedback_MailUrl(QStringLiteral("me@example.org?bcc=x@y.z"), QStringLiteral("s"), QStringLiteral("b"));
  EXPECT_EQ(QUrlQuery(sneaky).queryItems().size(), 2);
  EXPECT_FALSE(QUrlQuery(sneaky).hasQueryItem(QStringLiteral("bcc")));
}
