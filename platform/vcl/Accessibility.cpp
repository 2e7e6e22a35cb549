#include "platform/vcl/Accessibility.h"

#include <QtGui/QAccessible>
#include <QtGui/QAccessibleObject>
#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <utility>

#include "platform/vcl/MenuLetters.h"

namespace {

// The name a screen reader reads for Control as things stand.
QString ReadName(QWidget* Control) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Control);
  return a ? a->text(QAccessible::Name).trimmed() : QString();
}

// A label that can name a control: it shows a text and names nothing yet.
bool FreeLabel(const QLabel* Label, const QWidget* Control) {
  if (Label->isHidden() || Label->buddy() || !Label->pixmap().isNull() || Qt::mightBeRichText(Label->text()))
    return false;
  QString text = Label->text().trimmed();
  text.remove(QLatin1Char('&'));
  bool number = false;
  text.toDouble(&number);
  return !text.isEmpty() && !number && !Label->isAncestorOf(Control);
}

// The label a layout puts beside Control: the cell to its left in a grid (else the one above it,
// else the one to its right: a unit), the item before it in a row or column (else the one after
// it), the label of its row in a form. Found is set once the layout holding Control is found.
QLabel* LabelInLayout(QLayout* Layout, QWidget* Control, bool& Found) {
  const int index = Layout->indexOf(Control);
  if (index < 0) {
    for (int i = 0; i < Layout->count() && !Found; ++i)
      if (QLayout* inner = Layout->itemAt(i)->layout())
        if (QLabel* label = LabelInLayout(inner, Control, Found)) return label;
    return nullptr;
  }
  Found = true;
  const auto label = [Control](QLayoutItem* Item) -> QLabel* {
    auto* l = Item ? qobject_cast<QLabel*>(Item->widget()) : nullptr;
    return l && FreeLabel(l, Control) ? l : nullptr;
  };
  if (auto* form = qobject_cast<QFormLayout*>(Layout)) {
    auto* l = qobject_cast<QLabel*>(form->labelForField(Control));
    return l && FreeLabel(l, Control) ? l : nullptr;
  }
  if (auto* grid = qobject_cast<QGridLayout*>(Layout)) {
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    for (auto [r, c] : {std::pair{row, column - 1}, {row - 1, column}, {row, column + columns}})
      if (r >= 0 && c >= 0 && r < grid->rowCount() && c < grid->columnCount())
        if (QLabel* l = label(grid->itemAtPosition(r, c))) return l;
    return nullptr;
  }
  const auto beside = [&](int Step) -> QLabel* {
    for (int i = index + Step; i >= 0 && i < Layout->count(); i += Step)
      if (!Layout->itemAt(i)->spacerItem()) return label(Layout->itemAt(i));
    return nullptr;
  };
  QLabel* before = beside(-1);
  return before ? before : beside(1);
}

// The label beside Control in its window: level with it and ending left of it, with no other
// control between them; else the one just above it (a slider under its caption).
QLabel* LabelBeside(QWidget* Control) {
  QWidget* window = Control->window();
  const QRect at(Control->mapTo(window, QPoint(0, 0)), Control->size());
  QLabel* left = nullptr;
  QLabel* above = nullptr;
  int leftGap = 160, aboveGap = 14;
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!FreeLabel(label, Control) || !label->isVisibleTo(window)) continue;
    const QRect l(label->mapTo(window, QPoint(0, 0)), label->size());
    const int middle = l.center().y();
    if (middle >= at.top() && middle <= at.bottom() && l.left() < at.left() && at.left() - l.right() < leftGap) {
      leftGap = std::max(0, at.left() - l.right());
      left = label;
    } else if (l.bottom() <= at.top() + 2 && at.top() - l.bottom() < aboveGap && l.left() < at.center().x() &&
               l.right() > at.left()) {
      aboveGap = at.top() - l.bottom();
      above = label;
    }
  }
  if (left) {
    // Another control between the label and this one owns the label.
    const QRect l(left->mapTo(window, QPoint(0, 0)), left->size());
    for (QWidget* other : window->findChildren<QWidget*>()) {
      if (other == Control || !ControlTakesInput(other) || !other->isVisibleTo(window)) continue;
      const QRect o(other->mapTo(window, QPoint(0, 0)), other->size());
      if (o.left() > l.right() && o.right() < at.left() && o.top() <= l.center().y() && o.bottom() >= l.center().y())
        return nullptr;
    }
    return left;
  }
  return above;
}

bool DrawnSlider(const QWidget* Control) { return Control->property("SliderControl").toBool(); }

// The hint of a button that shows a picture only.
QString ButtonHint(const QAbstractButton* Button) {
  if (!Button->toolTip().isEmpty()) return Button->toolTip();
  if (auto* tool = qobject_cast<const QToolButton*>(Button); tool && tool->defaultAction())
    return tool->defaultAction()->toolTip().isEmpty() ? tool->defaultAction()->text()
                                                      : tool->defaultAction()->toolTip();
  return Button->statusTip();
}

class TControlNames : public QObject {
 public:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Show || !Watched->isWidgetType()) return false;
    if (auto* menu = qobject_cast<QMenu*>(Watched))
      MenuLetters_Assign(menu);
    else
      NameControl(static_cast<QWidget*>(Watched));
    return false;
  }
};

// The application with the popup menus that show among its windows: Qt lists the windows only,
// while a popup names the application as its parent (a menu of the menu bar is found below the
// bar's item instead).
class TApplicationWithPopups : public QAccessibleApplication {
 public:
  int childCount() const override { return QAccessibleApplication::childCount() + int(Popups().size()); }
  QAccessibleInterface* child(int Index) const override {
    const int own = QAccessibleApplication::childCount();
    if (Index < own) return QAccessibleApplication::child(Index);
    const QList<QMenu*> popups = Popups();
    return Index - own < popups.size() ? QAccessible::queryAccessibleInterface(popups[Index - own]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* Child) const override {
    if (auto* menu = qobject_cast<QMenu*>(Child->object())) {
      const qsizetype at = Popups().indexOf(menu);
      if (at >= 0) return QAccessibleApplication::childCount() + int(at);
    }
    return QAccessibleApplication::indexOfChild(Child);
  }

 private:
  static QList<QMenu*> Popups() {
    QList<QMenu*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(w);
      if (!menu || !menu->isVisible()) continue;
      bool underItem = false;
      for (QObject* o : menu->menuAction()->associatedObjects())
        underItem = underItem || qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o);
      if (!underItem) out << menu;
    }
    return out;
  }
};

QAccessibleInterface* ApplicationFactory(const QString&, QObject* Object) {
  return Object && Object == qApp ? new TApplicationWithPopups : nullptr;
}

}  // namespace

bool ControlTakesInput(const QWidget* Control) {
  const QWidget* parent = Control->parentWidget();
  // The parts of a compound control (a spin box's text, a tab bar's arrows, a tool bar's "»",
  // a drop-down's list) are reached through it.
  if (parent && (qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent) ||
                 qobject_cast<const QTabBar*>(parent)))
    return false;
  // Qt's own parts (a tool bar's "»", a dock's title buttons) come with their keys.
  if (Control->objectName().startsWith(QLatin1String("qt_"))) return false;
  if (Control->window()->inherits("QComboBoxPrivateContainer")) return false;
  if (qobject_cast<const QScrollBar*>(Control)) return false;
  if (auto* text = qobject_cast<const QTextEdit*>(Control)) return !text->isReadOnly();
  if (auto* text = qobject_cast<const QPlainTextEdit*>(Control)) return !text->isReadOnly();
  return qobject_cast<const QAbstractButton*>(Control) || qobject_cast<const QAbstractSpinBox*>(Control) ||
         qobject_cast<const QComboBox*>(Control) || qobject_cast<const QLineEdit*>(Control) ||
         qobject_cast<const QAbstractSlider*>(Control) || DrawnSlider(Control) ||
         qobject_cast<const QAbstractItemView*>(Control);
}

void NameControl(QWidget* Control) {
  if (Control->isWindow() || !ControlTakesInput(Control)) return;
  // A tool bar's buttons take no focus; in a dialog they are its controls, which the Tab key
  // reaches (the main window's tool bars repeat its menus).
  if (qobject_cast<QToolBar*>(Control->parentWidget()) && !Control->window()->inherits("QMainWindow"))
    Control->setFocusPolicy(Qt::TabFocus);
  if (!ReadName(Control).isEmpty()) return;
  if (auto* button = qobject_cast<QAbstractButton*>(Control)) {
    QString hint = ButtonHint(button);
    if (!hint.isEmpty()) {
      Control->setAccessibleName(hint.remove(QLatin1Char('&')));
      return;
    }
  }
  // Controls in a layout take the label the layout puts beside them; only controls placed by hand
  // are matched by their places (which are final then).
  QLabel* label = nullptr;
  bool found = false;
  if (QLayout* layout = Control->parentWidget() ? Control->parentWidget()->layout() : nullptr)
    label = LabelInLayout(layout, Control, found);
  if (!found) label = LabelBeside(Control);
  if (label) {
    label->setBuddy(Control);
    // A screen reader finds a buddy among the control's siblings only, and a list's never.
    if (ReadName(Control).isEmpty()) Control->setAccessibleName(label->text().remove(QLatin1Char('&')).trimmed());
    return;
  }
  // (A drawn slider's hint is its position.)
  if (!Control->toolTip().isEmpty() && !DrawnSlider(Control)) Control->setAccessibleName(Control->toolTip());
}

void SetControlOfParts(QWidget* Control) { Control->setProperty("ControlOfParts", true); }

void SetSliderControl(QWidget* Control) { Control->setProperty("SliderControl", true); }

bool IsControlPart(const QWidget* Widget) {
  return Widget->parentWidget() && Widget->parentWidget()->property("ControlOfParts").toBool();
}

void InstallAccessibility() {
  static TControlNames* names = nullptr;
  if (names) return;
  QAccessible::installFactory(ApplicationFactory);
  names = new TControlNames;
  names->setParent(qApp);
  qApp->installEventFilter(names);
}
