#include "platform/win/WindowStacking.h"

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <vector>

namespace {

const char* const PaletteProperty = "StaysAboveMainWindow";

// The windows the rule stacks: the program's own top-level windows the window manager frames.
bool Stacked(const QWidget* w) {
  if (!w->isWindow()) return false;
  const Qt::WindowType type = w->windowType();
  return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet || type == Qt::SplashScreen;
}

// Whether the window is a modal one or one of its own windows (a drop-down of a control on it).
bool PartOfModal(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget() ? p->parentWidget()->window() : nullptr)
    if (p->isModal()) return true;
  return false;
}

// Whether Window is Owner or lies above it through its chain of owners.
bool OwnedBy(const QWindow* Window, const QWindow* Owner) {
  for (const QWindow* w = Window; w; w = w->transientParent())
    if (w == Owner) return true;
  return false;
}

void SetOnTop(QWidget* w, bool OnTop) {
  QWindow* handle = w->windowHandle();
  if (!handle) return;
  const Qt::WindowFlags flags = handle->flags();
  if (flags.testFlag(Qt::WindowStaysOnTopHint) != OnTop) handle->setFlags(flags ^ Qt::WindowStaysOnTopHint);
}

class TWindowStacking : public QObject {
 public:
  explicit TWindowStacking(QWidget* Main) : MainWindow(Main) {}

  QPointer<QWidget> MainWindow;
  bool Active = true;
  // The stay-on-top windows in the order the user last met them (the last one on top).
  std::vector<QPointer<QWidget>> Met;
  bool Queued = false;

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    const QEvent::Type t = Event->type();
    if ((t != QEvent::Show && t != QEvent::Hide && t != QEvent::WindowActivate) || !Watched->isWidgetType())
      return false;
    auto* w = static_cast<QWidget*>(Watched);
    if (!Stacked(w) || w == MainWindow) return false;
    if (t != QEvent::Hide) MeetNow(w);
    // A window about to show gets its place before the window manager maps it; a hidden one
    // is counted out once it is gone.
    if (t == QEvent::Show) {
      // A window of no owner belongs to the window that opens it (a palette to the main window,
      // above which it lies as one of its tool windows): the window manager keeps it above that
      // one, and it never keeps the program running alone.
      QWidget* owner = WindowIsPalette(w) ? MainWindow.data() : DialogOwner();
      if (!w->parentWidget() && owner && owner->windowHandle() && w->windowHandle() &&
          !w->windowHandle()->transientParent() && !OwnedBy(owner->windowHandle(), w->windowHandle()))
        w->windowHandle()->setTransientParent(owner->windowHandle());
      Apply(w);
    }
    Queue();
    return false;
  }

  void MeetNow(QWidget* w) {
    std::erase_if(Met, [w](const QPointer<QWidget>& p) { return !p || p == w; });
    Met.emplace_back(w);
  }

  void Queue() {
    if (Queued) return;
    Queued = true;
    QTimer::singleShot(0, this, [this] {
      Queued = false;
      Apply(nullptr);
    });
  }

  // Every window of the program that asked to stay on top has that hint exactly while the
  // program is active and no modal window shows; a modal window (and what belongs to it) lies
  // above all of them while the program is active. Showing is a window being shown now.
  void Apply(QWidget* Showing) {
    std::vector<QWidget*> windows;
    bool modal = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == MainWindow || !Stacked(w) || (!w->isVisible() && w != Showing)) continue;
      windows.push_back(w);
      modal = modal || w->isModal();
    }
    // Palettes first, then the others in the order they were met: each new hint lands on top.
    std::stable_sort(windows.begin(), windows.end(), [this](QWidget* a, QWidget* b) { return Rank(a) < Rank(b); });
    // A window the user met after a stay-on-top one (opened or activated later) lies above it:
    // the older one gives its hint up until the user meets it again.
    size_t lastPlain = 0;
    for (QWidget* w : windows)
      if (!WindowIsPalette(w) && !w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        lastPlain = std::max(lastPlain, Rank(w));
    for (QWidget* w : windows)
      SetOnTop(w, Active && (modal ? PartOfModal(w)
                                   : w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
                                         (WindowIsPalette(w) || Rank(w) > lastPlain)));
  }

  size_t Rank(QWidget* w) const {
    if (WindowIsPalette(w)) return 0;
    for (size_t i = 0; i < Met.size(); ++i)
      if (Met[i] == w) return i + 1;
    return Met.size() + 1;
  }
};

QPointer<TWindowStacking>& Current() {
  static QPointer<TWindowStacking> current;
  return current;
}

}  // namespace

void InstallWindowStacking(QWidget* MainWindow) {
  RemoveWindowStacking(nullptr);
  auto* s = new TWindowStacking(MainWindow);
  s->setParent(MainWindow);
  qApp->installEventFilter(s);
  Current() = s;
}

void RemoveWindowStacking(QWidget* MainWindow) {
  TWindowStacking* s = Current();
  if (!s || (MainWindow && s->MainWindow != MainWindow)) return;
  qApp->removeEventFilter(s);
  delete s;
  Current() = nullptr;
}

void SetWindowIsPalette(QWidget* Window) { Window->setProperty(PaletteProperty, true); }

bool WindowIsPalette(const QWidget* Window) { return Window && Window->property(PaletteProperty).toBool(); }

void NormalizeTopMosts() {
  if (TWindowStacking* s = Current()) {
    s->Active = false;
    s->Apply(nullptr);
  }
}

void RestoreTopMosts() {
  if (TWindowStacking* s = Current()) {
    s->Active = true;
    s->Apply(nullptr);
  }
}

QWidget* DialogOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  QWidget* active = QApplication::activeWindow();
  const TWindowStacking* s = Current();
  if (active && active->isVisible() && !WindowIsPalette(active) && Stacked(active)) return active;
  return s && s->MainWindow ? s->MainWindow.data() : active;
}
