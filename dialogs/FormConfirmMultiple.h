#pragma once
// The multiple-choice question: a prompt and one button per answer.
#include <QtCore/QStringList>
#include <vector>

#include "dialogs/QueryForm.h"

class QLabel;
class QPushButton;

class TFormConfirmMultiple : public TQueryForm {
  Q_OBJECT
 public:
  TFormConfirmMultiple();

  QLabel* Label1 = nullptr;
  QWidget* Panel1 = nullptr;
  int32_t ChosenIndex = -1;

  // One button per answer on Panel1, spread evenly; nothing for no answers.
  void SetChoices(const QStringList& Choices);
  // The answer of the button pressed (its tag), and the modal result OK.
  void ChoiceClick(QObject* Sender);
  const std::vector<QPushButton*>& ChoiceButtons() const { return FButtons; }

 private:
  std::vector<QPushButton*> FButtons;
};
