/*
 * Builds Qt mouse and wheel events by hand and hands them to a widget through sendEvent, which
 * returns only after the handlers have run. The press, move, release and click helpers all go
 * through SendMouse; GrabToPng renders a widget to a file.
 */
#include "support/WidgetInput.h"

#include <QtCore/QDir>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

void SendMouse(QWidget* widget, int type, QPoint pos, int button) {
  const auto b = Qt::MouseButton(button);
  // Qt reports the buttons still down after the event, so a release holds none. A move with button
  // 1 is a left drag, with 0 a hover.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
  QMouseEvent e(QEvent::Type(type), QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                type == QEvent::MouseMove ? Qt::NoButton : b, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &e);
}

void SendPress(QWidget* widget, QPoint pos, int button) { SendMouse(widget, QEvent::MouseButtonPress, pos, button); }
void SendMove(QWidget* widget, QPoint pos, int button) { SendMouse(widget, QEvent::MouseMove, pos, button); }
void SendRelease(QWidget* widget, QPoint pos, int button) {
  SendMouse(widget, QEvent::MouseButtonRelease, pos, button);
}
void SendClick(QWidget* widget, QPoint pos, int button) {
  SendPress(widget, pos, button);
  SendRelease(widget, pos, button);
}

void SendWheel(QWidget* widget, QPoint pos, int delta) {
  // Vertical angle delta in eighths of a degree: 120 is 15 degrees, one usual wheel notch.
  QWheelEvent e(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &e);
}

QString GrabToPng(QWidget* widget, const QString& name) {
  const QString dir = QDir::temp().filePath(QStringLiteral("kg-grabs"));
  // save() does not create directories; an existing one is fine here.
  QDir().mkpath(dir);
  const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
  widget->grab().save(file);
  return file;
}
