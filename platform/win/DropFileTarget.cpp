/*
 * Lets any registered widget take files dropped from outside by filtering its events. Drags and
 * drops without a local file are refused; otherwise the local paths go to OnDrop.
 */
#include "platform/win/DropFileTarget.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QWidget>

namespace {

QStringList LocalNames(const QMimeData* Data) {
  QStringList names;
  if (!Data || !Data->hasUrls()) return names;
  // Addresses that are not local files are skipped, so a mixed drop delivers only its local part.
  for (const QUrl& url : Data->urls())
    if (url.isLocalFile()) names << url.toLocalFile();
  return names;
}

}  // namespace

TDropFileTarget::TDropFileTarget(QObject* Parent) : QObject(Parent) {}

void TDropFileTarget::Register(QWidget* Window) {
  if (!Window) return;
  // Without this Qt sends the window no drag or drop events for the filter to see.
  Window->setAcceptDrops(true);
  Window->installEventFilter(this);
}

void TDropFileTarget::Unregister(QWidget* Window) {
  if (!Window) return;
  Window->removeEventFilter(this);
  Window->setAcceptDrops(false);
}

bool TDropFileTarget::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove) {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both.
    auto* drag = static_cast<QDragMoveEvent*>(Event);
    if (LocalNames(drag->mimeData()).isEmpty())
      drag->ignore();
    else
      drag->acceptProposedAction();
    // True ends the handling here; the window's own drag handlers are not called.
    return true;
  }
  if (Event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(Event);
    const QStringList names = LocalNames(drop->mimeData());
    if (names.isEmpty()) {
      drop->ignore();
      return true;
    }
    drop->acceptProposedAction();
    if (OnDrop) OnDrop(names);
    return true;
  }
  return QObject::eventFilter(Watched, Event);
}
