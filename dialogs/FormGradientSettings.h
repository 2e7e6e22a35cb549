#pragma once
// The gradient settings dialog of the Gradients palette: the colour model, repetitions,
// smoothness and noise of the colour and opacity sides of a gradient, edited on a copy that the
// caller takes back when the dialog is confirmed.
#include <QtWidgets/QDialog>

#include <vector>

#include "KG_Lib/PegtopColorGradients.h"

class QComboBox;
class QSpinBox;
class QPushButton;

class TGradientSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TGradientSettingsDialog(QWidget* Parent = nullptr);

  // The copy the dialog edits: takes Source and shows it.
  void AssignGradient(const TPegtopCustomColorGradient& Source);
  // Shows the dialog modally; true when confirmed (then Gradient holds the edit).
  bool Execute();

  TPegtopColorGradient Gradient;
  QComboBox* ComboBox_Mode = nullptr;
  // One spin box per row of the table, in its order.
  std::vector<QSpinBox*> Edits;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;

  // Row captions, in the order of Edits.
  static QStringList RowCaptions();

 private:
  void ShowValues();
  void StoreValues();
};
