#pragma once
// The three events every edit dialog offers the main window: opened (from its show), closed
// (from its close) and applied (after it changed the current project). Each passes the dialog.
#include <QtWidgets/QDialog>

#include <functional>

class TEditDialogEvents {
 public:
  virtual ~TEditDialogEvents() = default;
  std::function<void(QWidget* Sender)> OnDialogOpened;
  std::function<void(QWidget* Sender)> OnDialogClosed;
  std::function<void(QWidget* Sender)> OnDialogApplied;
};

// A modeless dialog that fires the events itself; subclasses call DialogApplied() after they
// stored their work.
class TEditDialog : public QDialog, public TEditDialogEvents {
  Q_OBJECT
 public:
  explicit TEditDialog(QWidget* Parent = nullptr);

 protected:
  void DialogApplied();
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  bool FOpen = false;
};
