/*
 * Asks a question with one button per answer and returns the index of the one pressed.
 * InputQuery_ChooseOption fills the form, runs it modally and copies ChosenIndex to Index after
 * mrOk, so a cancelled question leaves the caller's Index unchanged. The button's Tag property
 * carries the index from SetChoices to ChoiceClick.
 */
#include "dialogs/FormConfirmMultiple.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "dialogs/MessageQueries.h"

TFormConfirmMultiple::TFormConfirmMultiple() {
  setWindowTitle(QStringLiteral(" "));
  Label1 = new QLabel(this);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  Label1->setMinimumHeight(60);
  Panel1 = new QWidget(this);
  // The fixed size holds at once, before any layout runs, and SetChoices relies on this width.
  Panel1->setFixedSize(447, 40);
  auto* v = new QVBoxLayout(this);
  v->addWidget(Label1, 1);
  v->addWidget(Panel1);
}

void TFormConfirmMultiple::SetChoices(const QStringList& Choices) {
  const int32_t n = int32_t(Choices.size());
  if (n == 0) return;
  // Three answers give a gap of 6, a width of 140 and a left start of (447 - 438) / 2 = 4; five
  // give 4, 85 and 1.
  const int32_t gap = 20 / n;
  const int32_t width = std::min(140, (Panel1->width() - 20) / n);
  int32_t left = (Panel1->width() - n * (width + gap)) / 2;
  for (int32_t i = 0; i < n; ++i) {
    auto* b = new QPushButton(Choices[i], Panel1);
    b->setGeometry(left, 8, width, 25);
    b->setProperty("Tag", i);
    b->setVisible(true);
    connect(b, &QPushButton::clicked, this, [this, b] { ChoiceClick(b); });
    FButtons.push_back(b);
    left += width + gap;
  }
}

void TFormConfirmMultiple::ChoiceClick(QObject* Sender) {
  ChosenIndex = -1;
  auto* b = qobject_cast<QPushButton*>(Sender);
  if (!b) return;
  ChosenIndex = b->property("Tag").toInt();
  done(mrOk);
}

bool InputQuery_ChooseOption(int32_t& Index, const QStringList& Choices, const QString& Caption,
                             const QString& Prompt, TPoint Point, Byte Mode) {
  TFormConfirmMultiple form;
  form.setWindowTitle(Caption);
  form.Label1->setText(Prompt);
  form.SetChoices(Choices);
  // The answer Index names comes preselected.
  if (Index >= 0 && Index < int32_t(form.ChoiceButtons().size())) {
    form.ChoiceButtons()[size_t(Index)]->setDefault(true);
    form.ChoiceButtons()[size_t(Index)]->setFocus();
  }
  InputQuery_SetPlacement(&form, Point, Mode);
  if (form.ShowModal() != mrOk) return false;
  Index = form.ChosenIndex;
  return true;
}
