/*
 * Keeps one process-wide answerer and one log of class names, and sends each modal window either
 * to that answerer, to a refusal when the platform has no display, or to Qt's own modal loop. The
 * log entry is made before the choice, so a refused window is logged too. The scoped class swaps
 * the answerer in and out around a test.
 */
#include "platform/win/ModalForms.h"

#include <QtCore/QDebug>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include "platform/win/Dialogs.h"

namespace {
TModalFormAnswerer& Answerer() {
  static TModalFormAnswerer answerer;
  return answerer;
}

QStringList& Log() {
  static QStringList log;
  return log;
}

bool CannotShow() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}
}  // namespace

int32_t ShowModalForm(QDialog& Form) {
  QStringList& log = Log();
  // At 1000 entries the oldest 500 go at once, so the new name becomes the 501st.
  if (log.size() >= 1000) log.erase(log.begin(), log.begin() + 500);
  log << QString::fromLatin1(Form.metaObject()->className());
  if (Answerer()) {
    // What showing the window would do first: its activation.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&Form, &activate);
    const int32_t result = Answerer()(Form);
    // Keeps Form.result() equal to the returned value, since no modal loop ran to set it.
    Form.setResult(result);
    return result;
  }
  if (CannotShow()) {
    qWarning().noquote() << "Window not shown without a display, answered as cancelled:" << Form.windowTitle();
    return mrCancel;
  }
  return Form.exec();
}

void SetModalFormAnswerer(TModalFormAnswerer A) { Answerer() = std::move(A); }

const QStringList& ModalFormLog() { return Log(); }

ScopedModalFormAnswerer::ScopedModalFormAnswerer(TModalFormAnswerer A) : FPrevious(std::move(Answerer())) {
  Answerer() = std::move(A);
  Log().clear();
}

// Scopes must end in reverse order of their start, or an older answerer comes back too early.
ScopedModalFormAnswerer::~ScopedModalFormAnswerer() { Answerer() = std::move(FPrevious); }
