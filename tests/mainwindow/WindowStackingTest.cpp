// Every window a command opens, as a real window manager stacks it: no enabled control of it
// may lie under another window (a palette, a stay-on-top window, the window that opened it).
// The stacking comes from the window manager itself (_NET_CLIENT_LIST_STACKING), the places
// from the windows. Run with the palettes a new user's first picture brings up, then (for the
// commands that opened a window) with all of them open and rolled down. CTest runs it as
// window_stacking_<screen> on Xvfb with openbox (on_window_manager.py) with KG_WINDOW_STACKING
// set; elsewhere it is skipped.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "UserPath.h"
#include "dialogs/FormLayerAlphaChannel.h"
#include "dialogs/FormObjectsRepository.h"
#include "dialogs/PaletteFrame.h"
#include "mainwindow/FormMain.h"
#include "production/FormWebGallery.h"

namespace {

// Commands that leave the program, reach outside it (mail, web, desktop, scanner, printer, file
// associations), run long work over files or move the palettes out of their column.
const char* const Skipped[] = {"MenuItem_File_Exit",
                               "MenuItem_File_Close",
                               "MenuItem_File_CloseAll",
                               "MenuItem_File_Wallpaper",
                               "MenuItem_File_SendbyEmail",
                               "MenuItem_File_Associations",
                               "MenuItem_File_New_Scanner",
                               "AcquirefromWebCamorCameraWIA1",
                               "MenuItem_File_Print",
                               "MenuItem_File_New_Screenshot",
                               "Start1",
                               "Startfromto1",
                               "Stop1",
                               "Menu_AnchorFloatingWindows1"};

bool SkippedCommand(const QString& Name) {
  for (const char* s : Skipped)
    if (Name == QLatin1String(s)) return true;
  return Name.startsWith(QLatin1String("Help")) || Name.contains(QLatin1String("Web"), Qt::CaseInsensitive) ||
         Name.contains(QLatin1String("Plugin"), Qt::CaseInsensitive) || Name.contains(QLatin1String("Feedback"));
}

// The program's framed windows from the bottom up, as the window manager stacks them.
std::vector<WId> Stacking() {
  QProcess p;
  p.start(QStringLiteral("xprop"),
          {QStringLiteral("-root"), QStringLiteral("-notype"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
  p.waitForFinished(5000);
  std::vector<WId> out;
  const QString text = QString::fromLatin1(p.readAllStandardOutput());
  for (const QString& word : text.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const WId id = word.trimmed().toULongLong(&ok, 16);
    if (ok) out.push_back(id);
  }
  return out;
}

// What a user clicks or types into.
bool Control(const QWidget* W) {
  return qobject_cast<const QAbstractButton*>(W) || qobject_cast<const QAbstractSlider*>(W) ||
         qobject_cast<const QAbstractSpinBox*>(W) || qobject_cast<const QComboBox*>(W) ||
         qobject_cast<const QLineEdit*>(W) || qobject_cast<const QAbstractItemView*>(W) ||
         qobject_cast<const QTabBar*>(W) || qobject_cast<const QTextEdit*>(W) || qobject_cast<const QPlainTextEdit*>(W);
}

// The X window of a window of the program as the window manager knows it.
WId XWindow(const QWidget* W) { return W->windowHandle() ? W->windowHandle()->winId() : W->winId(); }

QWidget* WindowOfX(WId Id) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && XWindow(w) == Id) return w;
  return nullptr;
}

QString Text(const QRect& R) {
  return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
}

QString Name(const QWidget* W) {
  const QString cls = QString::fromLatin1(W->metaObject()->className());
  return W->objectName().isEmpty() ? cls : W->objectName() + QStringLiteral(" (") + cls + QLatin1Char(')');
}

class WindowStackingTest : public UserPathTest {
 protected:
  QStringList Faults;
  QString Current;
  int Checked = 0;

  // Until the window manager stacks the window and its order holds still.
  bool Settle(QWidget* W) {
    std::vector<WId> last;
    int same = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
      QTest::qWait(30);
      const std::vector<WId> now = Stacking();
      const bool there = std::find(now.begin(), now.end(), XWindow(W)) != now.end();
      same = there && now == last ? same + 1 : 0;
      if (same >= 2) return true;
      last = now;
    }
    return false;
  }

  // No enabled control of W lies under a window stacked above it.
  void Check(QWidget* W, const QString& Where) {
    ++Checked;
    if (!Settle(W)) {
      Faults << Where + QStringLiteral(": the window manager never showed ") + Name(W);
      return;
    }
    const std::vector<WId> order = Stacking();
    std::vector<QWidget*> above;
    for (auto at = std::find(order.begin(), order.end(), XWindow(W)) + 1; at < order.end(); ++at)
      if (QWidget* a = WindowOfX(*at); a && a != W) above.push_back(a);
    int covered = 0;
    for (QWidget* c : W->findChildren<QWidget*>()) {
      if (!Control(c) || !c->isVisible() || !c->isEnabled() || c->window() != W) continue;
      const QRect shown = c->visibleRegion().boundingRect();
      if (shown.isEmpty()) continue;
      const QRect global(c->mapToGlobal(shown.topLeft()), shown.size());
      for (QWidget* a : above) {
        const QRect cut = global & a->frameGeometry();
        if (cut.width() < 2 || cut.height() < 2) continue;
        // A few per window tell enough.
        if (++covered <= 3)
          Faults << Where + QStringLiteral(": %1 of %2 at %3 lies under %4 (%5)")
                                .arg(Name(c), Name(W), Text(global), Name(a), Text(a->frameGeometry()));
        break;
      }
    }
  }

  // Every modal window that opens is checked and closed as soon as it shows.
  void WatchModals(QTimer& Timer, QSet<QWidget*>& Done) {
    auto busy = std::make_shared<bool>(false);
    QObject::connect(&Timer, &QTimer::timeout, [this, &Done, busy] {
      QWidget* modal = QApplication::activeModalWidget();
      if (*busy || !modal || !modal->isVisible() || Done.contains(modal)) return;
      *busy = true;
      Done.insert(modal);
      Check(modal, Current);
      if (auto* d = qobject_cast<QDialog*>(modal))
        d->done(QDialog::Rejected);
      else
        modal->close();
      *busy = false;
    });
    Timer.start(40);
  }

  // Runs the commands (all of them when Only is empty) and checks every window each opens;
  // gives the commands that opened one.
  QStringList Sweep(const QString& Pass, const QStringList& Only = {}) {
    QStringList opening;
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) before.insert(w);
    QSet<QWidget*> done;
    QTimer modals;
    WatchModals(modals, done);
    for (const QString& name : Only.isEmpty() ? Form->CommandNames() : Only) {
      QAction* a = Form->Command(name);
      if (!a || a->menu() || !a->isEnabled() || !a->isVisible() || SkippedCommand(name)) continue;
      if (Form->OpenProjectCount() == 0) OpenPicture(Temp.File(QStringLiteral("stack.png")));
      Current = Pass + QLatin1Char('/') + name;
      fprintf(stderr, "stacking: %s\n", qPrintable(Current));
      const int checkedBefore = Checked;
      a->trigger();
      QTest::qWait(50);
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || before.contains(w) || done.contains(w) || qobject_cast<QMenu*>(w) ||
            w->inherits("QTipLabel") || qobject_cast<TPaletteFrame*>(w) || w->windowType() == Qt::Popup)
          continue;
        Check(w, Current);
        if (auto* d = qobject_cast<QDialog*>(w))
          d->reject();
        else
          w->close();
      }
      if (Checked > checkedBefore) opening << name;
      done.clear();
      QTest::qWait(20);
    }
    return opening;
  }
};

}  // namespace

TEST_F(WindowStackingTest, NoWindowOfACommandLiesUnderAnother) {
  if (qEnvironmentVariable("KG_WINDOW_STACKING").isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "run by CTest as window_stacking_<screen>, on Xvfb with a window manager";
  // Small, so that the commands' own work takes little of the run.
  QImage image(160, 120, QImage::Format_RGB32);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) image.setPixel(x, y, qRgb(x * 255 / 160, y * 255 / 120, 128));
  ASSERT_TRUE(image.save(Temp.File(QStringLiteral("stack.png"))));
  ASSERT_TRUE(Settle(Form));
  OpenPicture(Temp.File(QStringLiteral("stack.png")));
  const QStringList opening = Sweep(QStringLiteral("new user's palettes"));

  // Every palette out and rolled down, as a user opens them.
  for (const char* item : {"Textures1", "MenuGradienti1", "Histogram1"})
    if (!Form->Command(QLatin1String(item))->isChecked()) Form->Command(QLatin1String(item))->trigger();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPaletteFrame*>(w); p && p->isVisible() && !p->RolledDown)
      ClickButton(p->SpeedButton_roll);
  QTest::qWait(300);
  // The commands that open a window, again.
  Sweep(QStringLiteral("all palettes"), opening);
  EXPECT_GT(Checked, 20) << "the sweep met hardly any window";
  EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QLatin1Char('\n')).toStdString();
}

// The Objects Repository asks to stay on top; a window the user opens after it lies above it all
// the same.
TEST_F(WindowStackingTest, AWindowOpenedAfterTheObjectsRepositoryLiesAboveIt) {
  if (qEnvironmentVariable("KG_WINDOW_STACKING").isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "run by CTest as window_stacking_<screen>_opened_later, on Xvfb with a window manager";
  QImage image(160, 120, QImage::Format_RGB32);
  image.fill(qRgb(120, 160, 90));
  ASSERT_TRUE(image.save(Temp.File(QStringLiteral("stack.png"))));
  ASSERT_TRUE(Settle(Form));
  OpenPicture(Temp.File(QStringLiteral("stack.png")));
  // The alpha channel belongs to an image layer above the background.
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Layer"), QStringLiteral("Image Layer"), QStringLiteral("New Copy From"),
                             QStringLiteral("Background")}));
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("View"), QStringLiteral("Objects Repository")}));
  QWidget* repository = Form->FormObjectsRepository;
  ASSERT_TRUE(repository && repository->isVisible());
  ASSERT_TRUE(Settle(repository));
  const std::pair<QStringList, std::function<QWidget*()>> commands[] = {
      {{QStringLiteral("File"), QStringLiteral("Create Web Album..")},
       [this]() -> QWidget* { return Form->FormWebGallery; }},
      {{QStringLiteral("Layer"), QStringLiteral("Image Layer"), QStringLiteral("ALPHA CHANNEL"),
        QStringLiteral("Invert..")},
       [this]() -> QWidget* { return Form->FormLayerAlphaChannel; }}};
  for (const auto& [path, window] : commands) {
    Current = path.join(QStringLiteral(" > "));
    ASSERT_TRUE(RunMenu(Form, path));
    QWidget* opened = window();
    ASSERT_TRUE(opened && opened->isVisible()) << Current.toStdString();
    Check(opened, Current);
    opened->close();
  }
  EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QLatin1Char('\n')).toStdString();
}
