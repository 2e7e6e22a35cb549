#include "platform/win/WindowPlacement.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "platform/win/WindowStacking.h"

namespace {

void KeepOnScreen(QWidget* Window);
extern const char* const PlacedByOwner;

class TWindowPlacement : public QObject {
 public:
  TWindowPlacement(QWidget* Main, std::function<QRect()> Work) : MainWindow(Main), WorkArea(std::move(Work)) {}

  QPointer<QWidget> MainWindow;
  std::function<QRect()> WorkArea;

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Show || !Watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(Watched);
    if (!Placed(w)) return false;
    if (w->property(PlacedByOwner).toBool()) {
      KeepOnScreen(w);
      return false;
    }
    // A window that was never given a place starts centred over its owner (the window that
    // opened it), or else over the main window.
    QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : DialogOwner();
    if (!owner || owner == w || !owner->isVisible()) owner = MainWindow;
    if (!w->testAttribute(Qt::WA_Moved) && owner && owner->isVisible()) {
      const QRect over = owner->frameGeometry();
      w->move(over.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    Place(w);
    // A form may still place itself in its own show handler, after this filter.
    QTimer::singleShot(0, w, [p = QPointer<QWidget>(w), this] {
      if (p && p->isVisible()) Place(p);
    });
    return false;
  }

  bool Placed(QWidget* w) const {
    if (!w->isWindow() || w == MainWindow) return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
  }

  void Place(QWidget* w) const {
    KeepOnScreen(w);
    // Beside, not over, the menus and the tools: a window that fits below and beside them goes there.
    const QRect work = WorkArea && MainWindow && MainWindow->isVisible() ? WorkArea() : QRect();
    const QRect frame = FrameOf(w);
    if (work.isEmpty() || frame.width() > work.width() || frame.height() > work.height()) return;
    const QPoint inside(std::clamp(frame.left(), work.left(), work.right() + 1 - frame.width()),
                        std::clamp(frame.top(), work.top(), work.bottom() + 1 - frame.height()));
    if (inside != frame.topLeft()) w->move(inside);
  }

  // The frame a window has or, before the window manager has framed it, the one it will get
  // (the main window's frame margins).
  QRect FrameOf(QWidget* w) const {
    QRect frame = w->frameGeometry();
    if (frame.size() == w->size() && MainWindow && MainWindow != w && !(w->windowFlags() & Qt::FramelessWindowHint)) {
      const QRect mf = MainWindow->frameGeometry(), mg = MainWindow->geometry();
      frame = w->geometry().adjusted(mf.left() - mg.left(), mf.top() - mg.top(), mf.right() - mg.right(),
                                     mf.bottom() - mg.bottom());
    }
    return frame;
  }
};

const char* const PlacedByOwner = "KeepsItsOwnPlace";

QPointer<TWindowPlacement>& Current() {
  static QPointer<TWindowPlacement> current;
  return current;
}

}  // namespace

void InstallWindowPlacement(QWidget* MainWindow, std::function<QRect()> WorkArea) {
  RemoveWindowPlacement(nullptr);
  auto* p = new TWindowPlacement(MainWindow, std::move(WorkArea));
  p->setParent(MainWindow);
  qApp->installEventFilter(p);
  Current() = p;
}

void RemoveWindowPlacement(QWidget* MainWindow) {
  TWindowPlacement* p = Current();
  if (!p || (MainWindow && p->MainWindow != MainWindow)) return;
  qApp->removeEventFilter(p);
  delete p;
  Current() = nullptr;
}

QRect WindowPlacementArea() {
  const TWindowPlacement* p = Current();
  const QScreen* screen = p && p->MainWindow ? p->MainWindow->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

namespace {

void FitFrameIn(QWidget* Window, const QRect& Area, bool AlignRight) {
  const TWindowPlacement* p = Current();
  const QSize margins = (p ? p->FrameOf(Window) : Window->frameGeometry()).size() - Window->size();
  const QSize least = Window->minimumSizeHint().expandedTo(Window->minimumSize());
  Window->resize(std::max(least.width(), Area.width() - margins.width()),
                 std::max(least.height(), Area.height() - margins.height()));
  const int width = Window->width() + margins.width();
  Window->move(AlignRight ? Area.right() + 1 - width : Area.left(), Area.top());
}

// The window manager frames a window after it is shown, and tells its frame with the first move
// then: the place is fitted again to that frame, once.
class TFrameFit : public QObject {
 public:
  TFrameFit(QWidget* Window, const QRect& Area, bool AlignRight)
      : QObject(Window), FArea(Area), FAlignRight(AlignRight), FGuess(Window->frameGeometry()) {}

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    auto* w = static_cast<QWidget*>(Watched);
    if (Event->type() == QEvent::Hide) {
      deleteLater();
    } else if (Event->type() == QEvent::Move && w->isVisible()) {
      const QRect frame = w->frameGeometry();
      if (frame != FGuess && frame.size() != w->size()) FitFrameIn(w, FArea, FAlignRight);
      w->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  QRect FArea;
  bool FAlignRight;
  QRect FGuess;
};

}  // namespace

void PlaceWindowFrameIn(QWidget* Window, const QRect& Area, bool AlignRight) {
  if (!Window || !Window->isWindow() || Area.isEmpty()) return;
  FitFrameIn(Window, Area, AlignRight);
  if (!Window->isVisible()) Window->installEventFilter(new TFrameFit(Window, Area, AlignRight));
}

void SetWindowPlacedByOwner(QWidget* Window) { Window->setProperty(PlacedByOwner, true); }

void KeepWindowOnMainScreen(QWidget* Window) {
  if (!Window || !Window->isWindow()) return;
  if (const TWindowPlacement* p = Current(); p && !Window->property(PlacedByOwner).toBool())
    p->Place(Window);
  else
    KeepOnScreen(Window);
}

namespace {
void KeepOnScreen(QWidget* Window) {
  const QRect area = WindowPlacementArea();
  if (area.isEmpty()) return;
  const TWindowPlacement* p = Current();
  QRect frame = p ? p->FrameOf(Window) : Window->frameGeometry();
  const QSize margins = frame.size() - Window->size();
  // Too large for the screen: as large as the screen allows (never below the window's least size).
  if (frame.width() > area.width() || frame.height() > area.height()) {
    Window->resize(std::min(Window->width(), area.width() - margins.width()),
                   std::min(Window->height(), area.height() - margins.height()));
    frame.setSize(Window->size() + margins);
  }
  const QPoint inside(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
                      std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
  if (inside != frame.topLeft()) Window->move(inside);
}
}  // namespace
