#include "dialogs/EditDialog.h"

#include <QtGui/QShowEvent>

TEditDialog::TEditDialog(QWidget* Parent) : QDialog(Parent) {}

void TEditDialog::DialogApplied() {
  if (OnDialogApplied) OnDialogApplied(this);
}

void TEditDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (FOpen || Event->spontaneous()) return;
  FOpen = true;
  if (OnDialogOpened) OnDialogOpened(this);
}

// Closing, OK, Cancel and hide() all end in a hide; the event fires once per opening.
void TEditDialog::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  if (!FOpen || Event->spontaneous()) return;
  FOpen = false;
  if (OnDialogClosed) OnDialogClosed(this);
}
