#pragma once
// Showing the program's own windows modally, with a test hook like the dialog entry points of
// Dialogs.h: a test installs an answerer that gets the window (already "activated") instead of
// a modal loop, may set its controls or press its buttons, and returns the modal result. Without
// an answerer on a display-less platform the window is not shown and answers mrCancel.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>

class QDialog;

using TModalFormAnswerer = std::function<int32_t(QDialog& Form)>;

// Shows Form modally and returns its modal result (the value given to QDialog::done).
int32_t ShowModalForm(QDialog& Form);
void SetModalFormAnswerer(TModalFormAnswerer Answerer);
// Class names of the windows shown so far (the most recent 1000).
const QStringList& ModalFormLog();

class ScopedModalFormAnswerer {
 public:
  explicit ScopedModalFormAnswerer(TModalFormAnswerer Answerer);
  ~ScopedModalFormAnswerer();
  ScopedModalFormAnswerer(const ScopedModalFormAnswerer&) = delete;
  ScopedModalFormAnswerer& operator=(const ScopedModalFormAnswerer&) = delete;

 private:
  TModalFormAnswerer FPrevious;
};
