/*
 * Gives query windows their stay-on-top flags, their modal run and buttons that end it with a set
 * result, and on activation runs the window's own work before the placement handler.
 */
#include "dialogs/QueryForm.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>

#include "platform/win/ModalForms.h"

QWidget* Application_MainForm() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w)) return w;
  return nullptr;
}

TQueryForm::TQueryForm(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
}

int32_t TQueryForm::ShowModal() { return ShowModalForm(*this); }

QPushButton* TQueryForm::AddModalButton(const QString& caption, int32_t modalResult) {
  auto* b = new QPushButton(caption, this);
  connect(b, &QPushButton::clicked, this, [this, modalResult] { done(modalResult); });
  return b;
}

bool TQueryForm::event(QEvent* event) {
  // This event returns whenever the window regains activation, so both handlers may run several
  // times in one showing.
  if (event->type() == QEvent::WindowActivate) {
    FormActivate();
    if (OnActivate) OnActivate(this);
  }
  return QDialog::event(event);
}
