#include "platform/win/Messages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include "platform/vcl/Thread.h"

QEvent::Type TWinMessageEvent::EventType() {
  static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
  return type;
}

bool PostMessage(QObject* Target, uint32_t Msg, intptr_t WParam, intptr_t LParam) {
  if (!Target) return false;
  // Qt drops events still queued for an object when it is destroyed.
  QCoreApplication::postEvent(Target, new TWinMessageEvent(Msg, WParam, LParam));
  return true;
}

namespace {
intptr_t Deliver(QObject* Target, uint32_t Msg, intptr_t WParam, intptr_t LParam) {
  TWinMessageEvent e(Msg, WParam, LParam);
  QCoreApplication::sendEvent(Target, &e);
  return e.Result;
}
}  // namespace

intptr_t SendMessage(QObject* Target, uint32_t Msg, intptr_t WParam, intptr_t LParam) {
  if (!Target) return 0;
  if (Target->thread() == QThread::currentThread()) return Deliver(Target, Msg, WParam, LParam);
  QPointer<QObject> guard(Target);
  intptr_t result = 0;
  auto call = [&] {
    if (guard) result = Deliver(guard, Msg, WParam, LParam);
  };
  if (QCoreApplication::instance() && Target->thread() == QCoreApplication::instance()->thread()) {
    // Through the synchronised-call queue, which a GUI thread waiting for a worker still serves.
    TThread::Synchronize(call);
  } else {
    // Qt releases the caller when the target goes before the call ran.
    QMetaObject::invokeMethod(Target, call, Qt::BlockingQueuedConnection);
  }
  return result;
}
