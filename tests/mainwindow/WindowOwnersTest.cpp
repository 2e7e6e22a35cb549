// Every window the program opens belongs to another (its transient owner): the window manager
// keeps it above that one, and no window of the program shows alone. A window made without a
// parent, as the "Saved" notice's plain tool window is, gets its owner as it opens.
#include <gtest/gtest.h>

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QKeySequence>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include "UserPath.h"
#include "UserSteps.h"
#include "mainwindow/FormMain.h"
#include "support/ProcessUntil.h"

namespace {

// Notes each top-level window as it opens and, once it has opened, whether it has an owner.
class TOwnerWatch : public QObject {
 public:
  explicit TOwnerWatch(QWidget* Main) : FMain(Main) { qApp->installEventFilter(this); }
  ~TOwnerWatch() override { qApp->removeEventFilter(this); }

  QStringList Opened, Alone;

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Show || !Watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(Watched);
    if (!w->isWindow() || w == FMain || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) return false;
    const QPointer<QWidget> shown(w);
    // Once the show is handled: what the window manager is told as it maps the window.
    QTimer::singleShot(0, this, [this, shown] {
      if (!shown) return;
      const QString name = QString::fromLatin1(shown->metaObject()->className());
      Opened << name;
      if (!shown->windowHandle() || !shown->windowHandle()->transientParent()) Alone << name;
    });
    return false;
  }

 private:
  QWidget* FMain;
};

class WindowOwnersTest : public UserPathTest {};

}  // namespace

TEST_F(WindowOwnersTest, EveryWindowThatOpensBelongsToAnother) {
  TOwnerWatch watch(Form);
  QImage image(80, 60, QImage::Format_RGB32);
  image.fill(qRgb(30, 90, 150));
  OpenImage(image);
  // The save window, then the "Saved" notice, a tool window made without a parent.
  EXPECT_FALSE(SavePictureAs(Form, Temp.File(QStringLiteral("saved.png"))).isNull());
  EXPECT_TRUE(ProcessUntil([&] { return watch.Opened.contains(QStringLiteral("TFormTimedInfo")); }, 5000));
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("View"), QStringLiteral("Objects Repository")}));
  PressShortcut(QKeySequence(Qt::Key_F1), Form);
  QApplication::processEvents();
  for (const char* name : {"TForm_Save", "TFormObjectsRepository", "TFormHelp"})
    EXPECT_TRUE(watch.Opened.contains(QLatin1String(name)))
        << name << " never opened: " << watch.Opened.join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(watch.Alone.isEmpty()) << "opened alone: " << watch.Alone.join(QLatin1Char(',')).toStdString();
}
