#pragma once
// The task wizard: a short explanation of a common job with an example picture, a choice of two
// ways for recolouring and red-eye removal, and "Do Task" or "Cancel".
#include <QtWidgets/QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

class TFormTasks : public QDialog {
  Q_OBJECT
 public:
  explicit TFormTasks(QWidget* Parent = nullptr);

  // 0 recolour, 1 red eye, 2 clone, 3 quick fix, 4 sharpness, 5 skin smoothing.
  int Task = 0;
  // The chosen item of a radio group (0 or 1).
  static int ItemIndex(const QGroupBox* Group);
  // Fills the window for Task; run as it shows (and as it activates, which is all a test's
  // answerer gets).
  void FormShow();

  QPlainTextEdit* Memo1 = nullptr;
  QLabel* ImageEnView1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label_TaskTitle = nullptr;
  QWidget* Panel_options = nullptr;
  QGroupBox* RadioGroup_Recolor = nullptr;
  QGroupBox* RadioGroup_Redeye = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* btncancel = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;
  bool event(QEvent* Event) override;
};
