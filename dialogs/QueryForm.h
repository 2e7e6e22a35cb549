#pragma once
// The base of the query and notice windows: a stay-on-top dialog with an activation handler
// (OnActivate, where the placement goes) besides the window's own activation work.
#include <QtWidgets/QDialog>
#include <cstdint>
#include <functional>

#include "platform/win/WindowStacking.h"

class QPushButton;

// The program's main window, when there is one.
QWidget* Application_MainForm();

class TQueryForm : public QDialog {
  Q_OBJECT
 public:
  explicit TQueryForm(QWidget* parent = DialogOwner());

  std::function<void(QObject* Sender)> OnActivate;
  // Modal, through the test hook of ShowModalForm; the modal result.
  int32_t ShowModal();
  // A button that closes the window with ModalResult.
  QPushButton* AddModalButton(const QString& caption, int32_t modalResult);

 protected:
  // The window's own work on activation; the placement handler does not replace it.
  virtual void FormActivate() {}
  bool event(QEvent* event) override;
};
