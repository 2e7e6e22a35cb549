// A look at every window: with a picture open and every palette out, each command of the window
// is run and every window it brings up (modal ones through the modal-form hook) is photographed
// to PNG and closed; so is each filter of the Filters dialog, the print options of the browse
// window and the batch tool bar's script list. CTest runs it on a 1280 x 800 and a 1024 x 768
// screen (QT_QPA_PLATFORM=offscreen:configfile=<screen json>) with KG_WINDOW_SWEEP naming the
// folder for the pictures. It fails on what a user would meet: a window not wholly on the screen,
// a control outside its parent, a scroll bar around the controls of a dialog at its own size (or
// of the Tools palette in the column of a first start), a tool bar hiding buttons, two palettes
// over one another (after every tool's button and every palette rolled, closed and opened
// again), a disabled push button drawn as an enabled one, a text wider than the room it is drawn
// in, a title with something appended, a main window whose least width exceeds the screen; in a
// window a command opens, a control that takes input without a name for screen readers or out of
// reach of the Tab key (a grid of arrows or a group of radio buttons: one stop, then the arrows).
// With the skin off (KG_SWEEP_LOOK=dark-no-skin, on a dark desktop) it also fails on a text drawn
// with less than 4.5:1 contrast against what lies under it, and on a control that draws nothing
// to tell it from its background.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTextStream>
#include <QtGui/QAccessible>
#include <QtGui/QAction>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStyleOptionGroupBox>
#include <QtWidgets/QStyleOptionTab>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItemIterator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "KG_Comps/CheckCombo.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "MenuLettersCheck.h"
#include "UserPath.h"
#include "adjustments/FormFilters.h"
#include "dialogs/FormBrowsePictures.h"
#include "dialogs/FormTools.h"
#include "dialogs/PaletteFrame.h"
#include "document/GlobalHelpers.h"
#include "document/KavroBrush.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Textures_Shell.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Accessibility.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

// Commands that leave the program, reach outside it (mail, web, desktop, scanner, printer,
// file associations) or run long work over files.
const char* const Skipped[] = {"MenuItem_File_Exit", "MenuItem_File_Close", "MenuItem_File_CloseAll",
                               "MenuItem_File_Wallpaper", "MenuItem_File_SendbyEmail", "MenuItem_File_Associations",
                               "MenuItem_File_New_Scanner", "AcquirefromWebCamorCameraWIA1", "MenuItem_File_Print",
                               "Start1", "Startfromto1", "Stop1",
                               // Floating palettes lie where the user puts them: the sweep keeps the column.
                               "Menu_AnchorFloatingWindows1"};

bool SkippedCommand(const QString& Name) {
  for (const char* s : Skipped)
    if (Name == QLatin1String(s)) return true;
  // Help items open web pages and mail.
  return Name.startsWith(QLatin1String("Help")) || Name.contains(QLatin1String("Web"), Qt::CaseInsensitive) ||
         Name.contains(QLatin1String("Plugin"), Qt::CaseInsensitive) || Name.contains(QLatin1String("Feedback"));
}

// Relative luminance of a colour as the contrast of texts is measured (sRGB, linear light).
double Luminance(QRgb C) {
  const auto channel = [](int V) {
    const double c = V / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(C)) + 0.7152 * channel(qGreen(C)) + 0.0722 * channel(qBlue(C));
}

double Contrast(QRgb A, QRgb B) {
  const double a = Luminance(A), b = Luminance(B);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The contrast of a text: Shown and Blank are the same part of the screen with and without it;
// the pixels the text covers whole show its colour over what lies under it. 1 when the text
// changes no pixel (drawn in the colour under it); 0 when Area is empty (nothing to measure).
double TextContrast(const QImage& Shown, const QImage& Blank, const QRegion& Area) {
  if (Area.isEmpty()) return 0;
  double best = 1;
  for (const QRect& r : Area)
    for (int y = std::max(0, r.top()); y <= std::min(r.bottom(), Shown.height() - 1); ++y)
      for (int x = std::max(0, r.left()); x <= std::min(r.right(), Shown.width() - 1); ++x)
        if (const QRgb a = Shown.pixel(x, y), b = Blank.pixel(x, y); a != b) best = std::max(best, Contrast(a, b));
  return best;
}

// Takes the text of a label or a button away; the returned function puts it back.
template <class Control>
std::function<void()> WithoutText(Control* C) {
  const QString text = C->text();
  C->setText(QString());
  return [C, text] { C->setText(text); };
}

// How far the pixels of Image reach from its most common colour: a control whose picture stays
// at 1 draws nothing to tell it from its background.
double Spread(const QImage& Image) {
  QHash<QRgb, int> count;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) ++count[Image.pixel(x, y)];
  QRgb common = 0;
  int most = -1;
  for (auto it = count.cbegin(); it != count.cend(); ++it)
    if (it.value() > most) {
      most = it.value();
      common = it.key();
    }
  double best = 1;
  for (auto it = count.cbegin(); it != count.cend(); ++it) best = std::max(best, Contrast(it.key(), common));
  return best;
}

class WindowSweepTest : public UserPathTest {
 protected:
  QString Folder;
  QStringList Faults;

  // KG_SWEEP_LOOK: the look a user may have set before the start: a dark desktop with a font of
  // 11.25 points ("large-dark") or 14 points ("larger-dark"), or with the program's skin switched
  // off ("dark-no-skin"), where the desktop's colours are the program's.
  QString Look = qEnvironmentVariable("KG_SWEEP_LOOK");
  void BeforeStart() override {
    if (Look == QLatin1String("large-dark")) UseLargeDarkDesktop(11.25);
    if (Look == QLatin1String("larger-dark")) UseLargeDarkDesktop(14);
    if (Look == QLatin1String("dark-no-skin")) {
      UseDarkDesktop();
      UseNoSkin();
    }
  }

  void Save(QWidget* W, const QString& Stem) {
    QString name = Stem;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    W->grab().save(Folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  }

  // A window that leaves the screen, a visible control outside its parent's area, a horizontal
  // scroll bar around controls, a disabled push button that looks enabled.
  void Check(QWidget* W, const QString& Where) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    CheckScrollBars(W, Where);
    CheckDisabledButtons(W, Where);
    CheckTexts(W, Where);
    CheckTitle(W, Where);
    if (Look == QLatin1String("dark-no-skin")) CheckColours(W, Where);
    if (auto* palette = qobject_cast<TPaletteFrame*>(W)) CheckCaption(palette, Where);
    // A tool bar too short for its buttons hides some behind its "»".
    for (QToolBar* bar : W->findChildren<QToolBar*>())
      if (QWidget* more = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
          bar->isVisible() && more && more->isVisible())
        Faults
            << Where +
                   QStringLiteral(": the tool bar %1 hides buttons (%2 wide)").arg(bar->objectName()).arg(bar->width());
    if (!screen.contains(W->frameGeometry()))
      Faults << Where + QStringLiteral(": window %1,%2 %3x%4 leaves the screen")
                            .arg(W->x())
                            .arg(W->y())
                            .arg(W->width())
                            .arg(W->height());
    for (QWidget* c : W->findChildren<QWidget*>()) {
      if (!c->isVisible() || c->isWindow() || !c->parentWidget() || c->parentWidget()->inherits("QAbstractScrollArea"))
        continue;
      if (c->parentWidget()->objectName() == QLatin1String("qt_scrollarea_viewport")) continue;
      const QRect inParent = c->geometry();
      // A picture larger than its view, scrolled by moving it: its view shows a part on purpose.
      if (auto* picture = qobject_cast<QLabel*>(c); picture && !picture->pixmap().isNull() &&
                                                   (inParent.width() > c->parentWidget()->width() ||
                                                    inParent.height() > c->parentWidget()->height()))
        continue;
      if (!c->parentWidget()->rect().contains(inParent) && inParent.width() > 0 && inParent.height() > 0)
        Faults << Where + QStringLiteral(": %1 (%2) %3,%4 %5x%6 outside its parent %7x%8")
                              .arg(c->objectName(), QString::fromLatin1(c->metaObject()->className()))
                              .arg(inParent.x())
                              .arg(inParent.y())
                              .arg(inParent.width())
                              .arg(inParent.height())
                              .arg(c->parentWidget()->width())
                              .arg(c->parentWidget()->height());
    }
  }

  // Every text of W against what lies under it on the screen, and every control that takes input
  // drawing something. A text is measured by taking it away for a moment (its control otherwise
  // unchanged, no handler run) and comparing the two pictures of the window where it shows.
  void CheckColours(QWidget* W, const QString& Where) {
    const auto at = [W](QWidget* C) { return QRect(C->mapTo(W, QPoint(0, 0)), C->size()); };
    // The part of Area (in C) that C draws itself: its visible children draw the rest.
    const auto own = [](QWidget* C, const QRect& Area) {
      QRegion r(Area);
      for (QWidget* child : C->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->isWindow()) r -= child->geometry();
      return r;
    };
    const auto measure = [&](QWidget* C, const QString& Text, const QRect& Area,
                             const std::function<std::function<void()>()>& TakeAway) {
      const QRect box = at(C);
      const QImage shown = W->grab(box).toImage();
      const std::function<void()> putBack = TakeAway();
      const QImage blank = W->grab(box).toImage();
      putBack();
      const double contrast = TextContrast(shown, blank, own(C, Area.intersected(C->rect())));
      if (contrast > 0 && contrast < 4.5)
        Faults << Where + QStringLiteral(": \"%1\" (%2 %3) has a contrast of %4:1")
                              .arg(Text, QString::fromLatin1(C->metaObject()->className()), C->objectName())
                              .arg(contrast, 0, 'f', 2);
    };
    for (QWidget* c : W->findChildren<QWidget*>()) {
      if (!c->isVisible() || !c->isEnabled() || c->window() != W || c->width() <= 0 || c->height() <= 0) continue;
      const QSignalBlocker quiet(c);
      if (auto* l = qobject_cast<QLabel*>(c)) {
        if (l->text().trimmed().isEmpty() || !l->pixmap().isNull()) continue;
        measure(l, l->text(), l->contentsRect(), [l] { return WithoutText(l); });
      } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
        if (b->text().trimmed().isEmpty()) continue;
        if (auto* tool = qobject_cast<QToolButton*>(b); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
          continue;
        measure(b, b->text(), b->rect(), [b] { return WithoutText(b); });
      } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
        if (g->title().trimmed().isEmpty()) continue;
        QStyleOptionGroupBox o;
        o.initFrom(g);
        o.text = g->title();
        o.subControls = QStyle::SC_GroupBoxLabel;
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
        measure(g, g->title(), label, [g] {
          const QString title = g->title();
          g->setTitle(QString());
          return [g, title] { g->setTitle(title); };
        });
      } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
        if (combo->isEditable() || combo->currentIndex() < 0 || combo->currentText().trimmed().isEmpty()) continue;
        QStyleOptionComboBox o;
        o.initFrom(combo);
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, combo);
        measure(combo, combo->currentText(), field, [combo] {
          const QSignalBlocker model(combo->model());
          const int i = combo->currentIndex();
          const QString text = combo->itemText(i);
          combo->setItemText(i, QString());
          return [combo, i, text] {
            const QSignalBlocker again(combo->model());
            combo->setItemText(i, text);
          };
        });
      } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
        if (edit->text().trimmed().isEmpty() || edit->echoMode() != QLineEdit::Normal) continue;
        measure(edit, edit->text(), edit->rect(), [edit] {
          const QString text = edit->text(), placeholder = edit->placeholderText();
          const int cursor = edit->cursorPosition();
          edit->setPlaceholderText(QString());
          edit->setText(QString());
          return [edit, text, placeholder, cursor] {
            edit->setText(text);
            edit->setPlaceholderText(placeholder);
            edit->setCursorPosition(cursor);
          };
        });
      } else if (auto* tabs = qobject_cast<QTabBar*>(c)) {
        for (int i = 0; i < tabs->count(); ++i) {
          if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i) || tabs->tabText(i).trimmed().isEmpty()) continue;
          measure(tabs, tabs->tabText(i), tabs->tabRect(i), [tabs, i] {
            const QColor colour = tabs->tabTextColor(i);
            tabs->setTabTextColor(i, Qt::transparent);
            return [tabs, i, colour] { tabs->setTabTextColor(i, colour); };
          });
        }
      } else if (auto* list = qobject_cast<QListWidget*>(c)) {
        for (int i = 0; i < list->count(); ++i) {
          QListWidgetItem* item = list->item(i);
          const QRect r = list->visualItemRect(item);
          if (!list->viewport()->rect().contains(r) || item->text().trimmed().isEmpty() ||
              !(item->flags() & Qt::ItemIsEnabled))
            continue;
          measure(list->viewport(), item->text(), r, [list, item] {
            const QSignalBlocker model(list->model());
            const QString text = item->text();
            item->setText(QString());
            return [list, item, text] {
              const QSignalBlocker again(list->model());
              item->setText(text);
            };
          });
        }
      } else if (auto* tree = qobject_cast<QTreeWidget*>(c)) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
          QTreeWidgetItem* item = *it;
          const QRect r = tree->visualItemRect(item);
          if (!tree->viewport()->rect().contains(r) || item->text(0).trimmed().isEmpty() || item->isDisabled())
            continue;
          measure(tree->viewport(), item->text(0), r, [tree, item] {
            const QSignalBlocker model(tree->model());
            const QString text = item->text(0);
            item->setText(0, QString());
            return [tree, item, text] {
              const QSignalBlocker again(tree->model());
              item->setText(0, text);
            };
          });
        }
      }
    }
    // A palette's caption, drawn by the palette on its bar.
    if (auto* palette = qobject_cast<TPaletteFrame*>(W); palette && !palette->TitleText.isEmpty())
      measure(palette->Panel_MoveForm, palette->TitleText, palette->Panel_MoveForm->rect(), [palette] {
        const QString text = palette->TitleText;
        palette->TitleText.clear();
        return [palette, text] { palette->TitleText = text; };
      });
    // Every control that takes input shows something besides its background: its picture with
    // what lies around it does not stay at one colour (a face drawn on a face, an ink on the same
    // ink).
    for (QWidget* c : W->findChildren<QWidget*>()) {
      if (!c->isVisible() || c->window() != W || c->width() <= 2 || c->height() <= 2 || !ControlTakesInput(c)) continue;
      const QRect around = at(c).adjusted(-3, -3, 3, 3).intersected(W->rect());
      if (const double spread = Spread(W->grab(around).toImage()); spread < 1.2)
        Faults << Where + QStringLiteral(": %1 (%2) draws nothing to tell it from its background (%3:1)")
                              .arg(c->objectName(), QString::fromLatin1(c->metaObject()->className()))
                              .arg(spread, 0, 'f', 2);
    }
  }

  // Every text whole in the room it is drawn in, measured with its own font: a label's line, a
  // button's caption beside its mark, a group box's title, a list's or a tree's item, a tab's
  // caption in the part of its bar not behind the bar's scroll arrows.
  void CheckTexts(QWidget* W, const QString& Where) {
    const auto cut = [&](QWidget* c, const QString& Text, int Need, int Room) {
      if (Need > Room)
        Faults << Where + QStringLiteral(": \"%1\" (%2 %3) needs %4 px, has %5")
                              .arg(Text, QString::fromLatin1(c->metaObject()->className()), c->objectName())
                              .arg(Need)
                              .arg(Room);
    };
    for (QWidget* c : W->findChildren<QWidget*>()) {
      if (!c->isVisible() || c->window() != W || c->width() <= 0) continue;
      if (auto* l = qobject_cast<QLabel*>(c)) {
        if (l->wordWrap() || l->text().isEmpty() || Qt::mightBeRichText(l->text()) || !l->pixmap().isNull()) continue;
        const int room = l->contentsRect().width() - 2 * std::max(0, l->margin());
        for (const QString& line : l->text().split(QLatin1Char('\n')))
          cut(l, line, l->fontMetrics().horizontalAdvance(QString(line).remove(QLatin1Char('&'))), room);
      } else if (qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c)) {
        auto* b = static_cast<QAbstractButton*>(c);
        if (b->text().isEmpty()) continue;
        // The caption and its mark need what the button's own size hint asks for.
        cut(b, b->text(), b->sizeHint().width(), b->width());
      } else if (auto* b = qobject_cast<QPushButton*>(c)) {
        if (b->text().isEmpty()) continue;
        // The caption (and its picture) between the button's margins; a style's least button
        // width is no text's need.
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                           2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        const int picture = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        QString text = b->text();
        text.remove(QLatin1Char('&'));
        cut(b, text, b->fontMetrics().horizontalAdvance(text) + picture + margin, b->width());
      } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
        if (g->title().isEmpty()) continue;
        QStyleOptionGroupBox o;
        o.initFrom(g);
        o.text = g->title();
        o.subControls = QStyle::SC_GroupBoxLabel | (g->isCheckable() ? QStyle::SC_GroupBoxCheckBox : QStyle::SC_None);
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
        QString title = g->title();
        title.remove(QLatin1Char('&'));
        cut(g, title, label.left() + g->fontMetrics().horizontalAdvance(title), g->width());
      } else if (auto* list = qobject_cast<QListWidget*>(c)) {
        if (list->viewMode() != QListView::ListMode) continue;
        // A list of names scrolled sideways shows each of them cut.
        if (list->horizontalScrollBar()->isVisible()) {
          Faults << Where + QStringLiteral(": the list %1 scrolls sideways (%2 wide)")
                                .arg(list->objectName())
                                .arg(list->width());
          continue;
        }
        for (int i = 0; i < list->count(); ++i) {
          const QListWidgetItem* item = list->item(i);
          const int need =
              list->visualItemRect(item).left() + list->sizeHintForIndex(list->model()->index(i, 0)).width();
          cut(list, item->text(), need, list->viewport()->width());
        }
      } else if (auto* tabs = qobject_cast<QTabBar*>(c)) {
        // Tabs down a side measure their captions along their height.
        const bool across = tabs->shape() == QTabBar::RoundedWest || tabs->shape() == QTabBar::RoundedEast ||
                            tabs->shape() == QTabBar::TriangularWest || tabs->shape() == QTabBar::TriangularEast;
        const auto along = [across](QRect R) { return across ? QRect(R.y(), R.x(), R.height(), R.width()) : R; };
        QRect shown = along(tabs->rect());
        for (QToolButton* arrow : tabs->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
          if (arrow->isVisible()) {
            const QRect at = along(arrow->geometry());
            if (at.center().x() < shown.center().x())
              shown.setLeft(std::max(shown.left(), at.right() + 1));
            else
              shown.setRight(std::min(shown.right(), at.left() - 1));
          }
        for (int i = 0; i < tabs->count(); ++i) {
          if (!tabs->isTabVisible(i)) continue;
          // The caption between the tab's margins, as the style sizes a tab around it.
          QStyleOptionTab o;
          o.initFrom(tabs);
          o.text = tabs->tabText(i);
          o.shape = tabs->shape();
          const int text = tabs->fontMetrics().size(Qt::TextShowMnemonic, o.text).width() +
                           tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &o, tabs);
          const QSize need =
              tabs->style()->sizeFromContents(QStyle::CT_TabBarTab, &o, across ? QSize(0, text) : QSize(text, 0), tabs);
          cut(tabs, QString(o.text).remove(QLatin1Char('&')), across ? need.height() : need.width(),
              along(tabs->tabRect(i)).intersected(shown).width());
        }
      } else if (auto* tree = qobject_cast<QTreeWidget*>(c); tree && !tree->inherits("TShellTree")) {
        // (A folder tree shows the disk's names, of any length; the program's own names show whole.)
        if (tree->horizontalScrollBar()->isVisible()) {
          Faults << Where + QStringLiteral(": the tree %1 scrolls sideways (%2 wide)")
                                .arg(tree->objectName())
                                .arg(tree->width());
          continue;
        }
        // Each shown item after its indentation, in the first column's room.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
          const QRect at = tree->visualItemRect(*it);
          if (at.isEmpty()) continue;
          const int need = at.left() + tree->sizeHintForIndex(tree->indexFromItem(*it)).width();
          cut(tree, (*it)->text(0), need, std::min(tree->viewport()->width(), tree->columnWidth(0)));
        }
      }
    }
  }

  // Every control that takes input is named for a screen reader and is a stop of the Tab key;
  // the parts of one control (a grid of arrows) are reached through it.
  void CheckReach(QWidget* W, const QString& Where) {
    for (QWidget* c : W->findChildren<QWidget*>()) {
      if (!c->isVisible() || !c->isEnabled() || c->window() != W || !ControlTakesInput(c)) continue;
      const QString what =
          QStringLiteral("%1 (%2 in %3)")
              .arg(c->objectName(), QString::fromLatin1(c->metaObject()->className()), c->parentWidget()->objectName());
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
      if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
        Faults << Where + QStringLiteral(": %1 has no name").arg(what);
      const QWidget* stop = IsControlPart(c) ? c->parentWidget() : c;
      // Of a group of radio buttons the Tab key stops at one, the arrow keys move between them.
      if (auto* b = qobject_cast<QAbstractButton*>(c); b && b->isCheckable() && (b->autoExclusive() || b->group()))
        for (auto* other : b->group() ? b->group()->buttons()
                                      : c->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
          if ((b->group() || other->autoExclusive()) && (other->focusPolicy() & Qt::TabFocus)) stop = other;
      if (!(stop->focusPolicy() & Qt::TabFocus))
        Faults << Where + QStringLiteral(": %1 is out of reach of Tab").arg(what);
    }
  }

  // Every popup menu of the window, opened as a right-click opens it (its submenus in turn): each
  // item has a letter of its own within its menu, as the menu bar's have.
  void CheckMenuLetters(QWidget* W, const QString& Where) {
    for (QMenu* menu : W->findChildren<QMenu*>()) {
      // (The menu bar's menus are the main window's own test.)
      if (qobject_cast<QMenuBar*>(menu->parentWidget())) continue;
      menu->popup(W->mapToGlobal(W->rect().center()));
      QCoreApplication::processEvents();
      const QString name = menu->objectName().isEmpty() ? menu->title() : menu->objectName();
      for (const QString& fault : MenuLetterFaults(Where + QLatin1Char('/') + name, menu->actions())) Faults << fault;
      menu->hide();
      QCoreApplication::processEvents();
    }
  }

  // The title the window system shows is the window's own: Qt appends the application's display
  // name, when one is set, to every window's title.
  void CheckTitle(QWidget* W, const QString& Where) {
    const QString shown = QGuiApplication::applicationDisplayName();
    if (shown != QCoreApplication::applicationName() && shown != W->windowTitle())
      Faults << Where + QStringLiteral(": the title \"%1\" shows as \"%1 \u2014 %2\"").arg(W->windowTitle(), shown);
  }

  // The font a palette's caption is drawn in: the painter's once the caption is drawn.
  static QFont CaptionFont(TPaletteFrame* P) {
    QImage bar(P->Panel_MoveForm->size(), QImage::Format_RGB32);
    QPainter painter(&bar);
    if (P->OnPaintCaption) P->OnPaintCaption(P, painter, P->TitleText, bar.rect());
    return painter.font();
  }

  // A palette's caption whole between its left margin and the close button, in the one font of
  // every palette's caption (the Tools palette's).
  void CheckCaption(TPaletteFrame* P, const QString& Where) {
    const QFont font = CaptionFont(P);
    if (P != Form->FormTools && font != CaptionFont(Form->FormTools))
      Faults << Where + QStringLiteral(": the caption is drawn in %1, the Tools palette's in %2")
                            .arg(font.toString(), CaptionFont(Form->FormTools).toString());
    const QFontMetrics metrics(font);
    const int need = TPaletteFrame::TitleTextLeft + metrics.horizontalAdvance(P->TitleText);
    const int room = P->SpeedButton_Close->isVisible() ? P->SpeedButton_Close->x() : P->Panel_MoveForm->width();
    if (need > room || metrics.height() > P->Panel_MoveForm->height())
      Faults << Where + QStringLiteral(": the caption \"%1\" needs %2x%3 px, has %4x%5")
                            .arg(P->TitleText)
                            .arg(need)
                            .arg(metrics.height())
                            .arg(room)
                            .arg(P->Panel_MoveForm->height());
  }

  // The main window fits the screen at its least width.
  void CheckLeastWidth(const QString& Where) {
    const int least = std::max(Form->minimumWidth(), Form->minimumSizeHint().width());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (least > screen.width()) Faults << Where + QStringLiteral(": the main window is at least %1 px wide").arg(least);
  }

  // Controls are laid out to fit: a panel of controls that scrolls hides some of them. Sideways
  // never; up and down neither in a dialog, whose size is its own. (A palette of the column
  // scrolls when the column is full: CheckToolsWhole looks at the column a new user has.)
  void CheckScrollBars(QWidget* W, const QString& Where) {
    const bool column = qobject_cast<TPaletteFrame*>(W) != nullptr;
    for (QScrollArea* area : W->findChildren<QScrollArea*>()) {
      // (A picture larger than its view scrolls; only a panel of controls must fit.)
      if (!area->isVisible() || !area->widget() || area->widget()->findChildren<QWidget*>().isEmpty()) continue;
      const QString name = area->objectName().isEmpty()
                               ? QString::fromLatin1(area->parentWidget()->metaObject()->className())
                               : area->objectName();
      if (area->horizontalScrollBar()->isVisible())
        Faults << Where + QStringLiteral(": %1 scrolls sideways (%2 wide, its controls %3)")
                              .arg(name)
                              .arg(area->viewport()->width())
                              .arg(area->widget()->width());
      if (!column && area->verticalScrollBar()->isVisible())
        Faults << Where + QStringLiteral(": %1 scrolls (%2 high, its controls %3)")
                              .arg(name)
                              .arg(area->viewport()->height())
                              .arg(area->widget()->height());
    }
  }

  // With the column a first start shows (Tools and Layers open, the others rolled up), the
  // current tool's page shows whole in the Tools palette.
  void CheckToolsWhole(const QString& Where) {
    TPaletteFrame* tools = Form->FormTools;
    if (!tools || !tools->isVisible()) return;
    for (QScrollArea* area : tools->findChildren<QScrollArea*>())
      if (area->isVisible() && area->verticalScrollBar()->isVisible())
        Faults << Where + QStringLiteral(": the Tools palette scrolls (%1 high, its page %2)")
                              .arg(area->viewport()->height())
                              .arg(area->widget() ? area->widget()->height() : 0);
  }

  // A disabled push button must look different from the same button enabled.
  void CheckDisabledButtons(QWidget* W, const QString& Where) {
    for (QPushButton* b : W->findChildren<QPushButton*>()) {
      if (!b->isVisible() || b->isEnabled() || !b->parentWidget()->isEnabled()) continue;
      const QImage disabled = b->grab().toImage();
      b->setEnabled(true);
      const QImage enabled = b->grab().toImage();
      b->setEnabled(false);
      if (disabled == enabled)
        Faults << Where + QStringLiteral(": disabled button \"%1\" (%2) drawn as an enabled one").arg(b->text(), b->objectName());
    }
  }

  static QString Text(const QRect& R) {
    return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
  }

  // The palettes of the column side by side, none over another.
  void CheckPalettes(const QString& Where) {
    std::vector<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && qobject_cast<TPaletteFrame*>(w)) shown.push_back(w);
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t k = i + 1; k < shown.size(); ++k)
        if (shown[i]->frameGeometry().intersects(shown[k]->frameGeometry()))
          Faults << Where + QStringLiteral(": palettes %1 (%2) and %3 (%4) overlap")
                                .arg(static_cast<TPaletteFrame*>(shown[i])->SectionName(), Text(shown[i]->frameGeometry()),
                                     static_cast<TPaletteFrame*>(shown[k])->SectionName(), Text(shown[k]->frameGeometry()));
  }

  // Each filter of the dialog's catalogue chosen in turn, as a click on its name does.
  void SweepFilters(TFormFilters* Dialog) {
    QTreeWidget* tree = Dialog->TreeView1;
    for (int c = 0; c < tree->topLevelItemCount(); ++c)
      for (int i = 0; i < tree->topLevelItem(c)->childCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(c)->child(i);
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("Filters-") + item->text(0).trimmed();
        Save(Dialog, name);
        Check(Dialog, name);
      }
  }

  // The screen as the user sees it: the window, then the palettes over it.
  void SaveScreen(const QString& Stem) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QImage shot(screen.size(), QImage::Format_RGB32);
    shot.fill(Qt::black);
    QPainter p(&shot);
    p.drawPixmap(Form->frameGeometry().topLeft(), Form->grab());
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && qobject_cast<TPaletteFrame*>(w)) p.drawPixmap(w->pos(), w->grab());
    p.end();
    shot.save(Folder + QLatin1Char('/') + Stem + QStringLiteral(".png"));
  }
};

}  // namespace

TEST_F(WindowSweepTest, EveryWindowOfEveryCommand) {
  Folder = qEnvironmentVariable("KG_WINDOW_SWEEP");
  if (Folder.isEmpty()) GTEST_SKIP() << "run by CTest as window_sweep_<screen>, with KG_WINDOW_SWEEP set";
  QDir().mkpath(Folder);
  // The window where the start put it on this screen.
  QImage image(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) image.setPixel(x, y, qRgb(x * 255 / 640, y * 255 / 480, 128));
  const QString picture = Temp.File("sweep.png");
  ASSERT_TRUE(image.save(picture));
  OpenPicture(picture);
  for (const char* item : {"Textures1", "MenuGradienti1", "Histogram1"})
    if (!Form->Command(QLatin1String(item))->isChecked()) Form->Command(QLatin1String(item))->trigger();
  // Each tool shows its own page in the Tools palette, which changes its height: the column
  // follows at once.
  const auto pressEveryTool = [&](const QString& Column, bool Whole) {
    for (QToolButton* b : Form->toolbar1->findChildren<QToolButton*>())
      if (b->isVisible() && b->isEnabled() && b->defaultAction() && b->defaultAction()->isCheckable()) {
        b->click();
        // As the window system draws it: after the layouts the change asked for.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        const QString where = QStringLiteral("after the tool button ") + b->objectName() + Column;
        CheckPalettes(where);
        if (Whole) CheckToolsWhole(where);
        // The tool's page whole in the palette.
        if (QWidget* tools = Form->FormTools; tools && tools->isVisible()) {
          Save(tools, QStringLiteral("02-tools-") + b->objectName() + (Whole ? QString() : QStringLiteral("-full")));
          Check(tools, QStringLiteral("the Tools palette of ") + b->objectName() + Column);
        }
      }
  };
  // The column of a first start: Tools and Layers open, the others rolled up.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPaletteFrame*>(w); p && p->isVisible()) {
      const bool open =
          p->SectionName() == QLatin1String("TFormTools") || p->SectionName() == QLatin1String("TFormLayers");
      if (open && !p->RolledDown) p->RollDown();
      if (!open && p->RolledDown) p->RollUp();
    }
  QCoreApplication::processEvents();
  pressEveryTool(QString(), true);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPaletteFrame*>(w); p && p->isVisible() && !p->RolledDown) p->RollDown();
  QCoreApplication::processEvents();
  SaveScreen(QStringLiteral("00-screen"));
  CheckPalettes(QStringLiteral("all palettes rolled down"));
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPaletteFrame*>(w); p && p->isVisible()) {
      Save(p, QStringLiteral("01-palette-") + p->SectionName());
      Check(p, p->SectionName());
      CheckMenuLetters(p, p->SectionName());
    }

  CheckLeastWidth(QStringLiteral("a picture open"));
  QString current;
  // (A window made again later may take the address of one gone: it is a new one.)
  std::vector<QPointer<QWidget>> seen;
  ScopedDialogAnswerer dialogs([&](const TDialogRequest& r) {
    QFile log(Folder + QStringLiteral("/messages.txt"));
    if (log.open(QIODevice::Append | QIODevice::Text))
      QTextStream(&log) << current << ": " << r.Caption << " | " << r.Text << "\n";
    return TDialogAnswer{};
  });
  ScopedModalFormAnswerer modal([&](QDialog& form) {
    form.show();
    QCoreApplication::processEvents();
    Save(&form, current + QLatin1Char('-') + QString::fromLatin1(form.metaObject()->className()));
    Check(&form, current + QLatin1Char('/') + QString::fromLatin1(form.metaObject()->className()));
    CheckReach(&form, current + QLatin1Char('/') + QString::fromLatin1(form.metaObject()->className()));
    CheckMenuLetters(&form, current + QLatin1Char('/') + QString::fromLatin1(form.metaObject()->className()));
    // As Escape closes it, so that it gives back what it borrowed.
    form.reject();
    return int32_t(mrCancel);
  });
  pressEveryTool(QStringLiteral(" (every palette open)"), false);
  Form->toolbar1->findChild<QToolButton*>(QStringLiteral("speedbutton_none"))->click();
  // Each palette rolled up and down, closed with its own button and opened again from the menu.
  for (auto [command, cls] : {std::pair{"ToolsWindow1", "TFormTools"}, std::pair{"LayersWindow1", "TFormLayers"},
                              std::pair{"Textures1", "TFormTexture"}, std::pair{"MenuGradienti1", "TFormGradients"},
                              std::pair{"Histogram1", "TFormProjectInfo"}}) {
    TPaletteFrame* palette = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TPaletteFrame*>(w); p && p->isVisible() && p->SectionName() == QLatin1String(cls))
        palette = p;
    if (!palette) continue;
    const QString name = palette->SectionName();
    for (int i = 0; i < 2; ++i) {
      palette->SpeedButton_roll->click();
      QCoreApplication::processEvents();
      CheckPalettes(name + (palette->RolledDown ? QStringLiteral(" rolled down") : QStringLiteral(" rolled up")));
    }
    palette->SpeedButton_Close->click();
    QCoreApplication::processEvents();
    CheckPalettes(name + QStringLiteral(" closed"));
    Form->Command(QLatin1String(command))->trigger();
    QCoreApplication::processEvents();
    CheckPalettes(name + QStringLiteral(" opened again"));
  }

  // The main window with every tool bar shown, and the batch tool bar's script list open.
  Form->Command(QStringLiteral("ShowToolbar_Batch1"))->trigger();
  QCoreApplication::processEvents();
  Save(Form, QStringLiteral("03-main-window"));
  Check(Form, QStringLiteral("the main window"));
  CheckMenuLetters(Form, QStringLiteral("the main window"));
  Form->BatchScriptCombo->ShowDropDown();
  QCoreApplication::processEvents();
  Save(Form->BatchScriptCombo->DropDown(), QStringLiteral("03-batch-scripts"));
  Check(Form->BatchScriptCombo->DropDown(), QStringLiteral("the batch script list"));
  Form->BatchScriptCombo->CloseDropDown();
  Form->Command(QStringLiteral("ShowToolbar_Batch1"))->trigger();

  bool filtersSwept = false;
  QSet<QWidget*> before;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) before.insert(w);
  for (const QString& name : Form->CommandNames()) {
    QAction* a = Form->Command(name);
    if (!a || a->menu() || !a->isEnabled() || SkippedCommand(name)) continue;
    // One picture open and current at every command.
    if (Form->OpenProjectCount() == 0) OpenPicture(picture);
    current = name;
    // The command under way, for a run that ends abruptly.
    fprintf(stderr, "sweep: %s\n", qPrintable(name));
    a->trigger();
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || before.contains(w) || qobject_cast<QMenu*>(w) || w->inherits("QTipLabel")) continue;
      const QString cls = QString::fromLatin1(w->metaObject()->className());
      if (std::find(seen.begin(), seen.end(), w) == seen.end()) {
        Save(w, name + QLatin1Char('-') + cls);
        Check(w, name + QLatin1Char('/') + cls);
        CheckReach(w, name + QLatin1Char('/') + cls);
        CheckMenuLetters(w, name + QLatin1Char('/') + cls);
        seen.emplace_back(w);
        // What the window opens in turn: each filter of the Filters dialog, the print options
        // of the browse window.
        if (auto* filters = qobject_cast<TFormFilters*>(w); filters && !filtersSwept) {
          filtersSwept = true;
          SweepFilters(filters);
        }
        QList<QWidget*> inside = w->findChildren<QWidget*>();
        inside << w;
        for (QWidget* c : inside)
          // (A class without its own meta object: findChild cannot tell it.)
          if (auto* browse = dynamic_cast<TFormBrowsePictures*>(c); browse && browse->MenuItem_PrintFiles) {
            current = name + QStringLiteral("-print");
            browse->MenuItem_PrintFiles->trigger();
            current = name;
          }
      }
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
      else
        w->close();
    }
    QCoreApplication::processEvents();
    // Palettes borrowed or hidden by the command are back in the column.
    CheckPalettes(QStringLiteral("after ") + name);
    CheckLeastWidth(QStringLiteral("after ") + name);
  }
  QFile out(Folder + QStringLiteral("/faults.txt"));
  if (out.open(QIODevice::WriteOnly | QIODevice::Text)) QTextStream(&out) << Faults.join(QLatin1Char('\n')) << "\n";
  EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QLatin1Char('\n')).toStdString();
}
