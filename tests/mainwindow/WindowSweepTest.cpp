// A look at every window: with a picture open and every palette out, each command of the window
// is run and every window it brings up (modal ones through the modal-form hook) is photographed
// to PNG and closed. Set KG_WINDOW_SWEEP to the folder for the pictures to run it; pick the screen
// with QT_QPA_PLATFORM=offscreen:configfile=<screen json>. Windows that leave the screen and
// controls that stick out of their window fail the run, so a sweep also checks what it shows.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTextStream>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>

#include <cstdio>

#include "MainWindowFixture.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "dialogs/PaletteFrame.h"
#include "document/GlobalHelpers.h"
#include "document/KavroBrush.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Textures_Shell.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

// Commands that leave the program, reach outside it (mail, web, desktop, scanner, printer,
// file associations) or run long work over files.
const char* const Skipped[] = {"MenuItem_File_Exit", "MenuItem_File_Close", "MenuItem_File_CloseAll",
                               "MenuItem_File_Wallpaper", "MenuItem_File_SendbyEmail", "MenuItem_File_Associations",
                               "MenuItem_File_New_Scanner", "AcquirefromWebCamorCameraWIA1", "MenuItem_File_Print",
                               "Start1", "Startfromto1", "Stop1"};

bool SkippedCommand(const QString& Name) {
  for (const char* s : Skipped)
    if (Name == QLatin1String(s)) return true;
  // Help items open web pages and mail.
  return Name.startsWith(QLatin1String("Help")) || Name.contains(QLatin1String("Web"), Qt::CaseInsensitive) ||
         Name.contains(QLatin1String("Plugin"), Qt::CaseInsensitive) || Name.contains(QLatin1String("Feedback"));
}

class WindowSweepTest : public ProjectWindowTest {
 protected:
  QString Folder;
  QStringList Faults;

  void Save(QWidget* W, const QString& Stem) {
    QString name = Stem;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    W->grab().save(Folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  }

  // A window that leaves the screen, or a visible control outside its parent's area.
  void Check(QWidget* W, const QString& Where) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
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
  if (Folder.isEmpty()) GTEST_SKIP() << "set KG_WINDOW_SWEEP to a folder for the pictures";
  QDir().mkpath(Folder);
  // The program-wide objects the start of the program makes and the window fixture does not.
  if (!G_Brush) G_Brush = std::make_unique<TKavroBrush>();
  if (!G_ObjectContainer) G_ObjectContainer = std::make_unique<TKavroObject_Container>();
  if (!G_Gradient) Gradient_CreateProgramGradient(QString());
  if (!G_TexturesShell) CreateGlobalHelpers();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  Form->setGeometry(screen);
  Form->show();
  QImage image(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) image.setPixel(x, y, qRgb(x * 255 / 640, y * 255 / 480, 128));
  ASSERT_TRUE(image.save(Temp.File("sweep.png")));
  TStringList files;
  files.Add(Temp.File("sweep.png"));
  Form->OpenFiles(&files, nullptr, true);
  for (const char* item : {"Textures1", "MenuGradienti1", "Histogram1"})
    if (!Form->Command(QLatin1String(item))->isChecked()) Form->Command(QLatin1String(item))->trigger();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPaletteFrame*>(w); p && p->isVisible() && !p->RolledDown) p->RollDown();
  QCoreApplication::processEvents();
  SaveScreen(QStringLiteral("00-screen"));
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPaletteFrame*>(w); p && p->isVisible()) {
      Save(p, QStringLiteral("01-palette-") + p->SectionName());
      Check(p, p->SectionName());
    }

  QString current;
  QSet<QWidget*> seen;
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
    form.hide();
    return int32_t(mrCancel);
  });
  QSet<QWidget*> before;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) before.insert(w);
  for (const QString& name : Form->CommandNames()) {
    QAction* a = Form->Command(name);
    if (!a || a->menu() || !a->isEnabled() || SkippedCommand(name)) continue;
    // One picture open and current at every command.
    if (Form->OpenProjectCount() == 0) Form->OpenFiles(&files, nullptr, false);
    current = name;
    // The command under way, for a run that ends abruptly.
    fprintf(stderr, "sweep: %s\n", qPrintable(name));
    a->trigger();
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || before.contains(w) || qobject_cast<QMenu*>(w) || w->inherits("QTipLabel")) continue;
      const QString cls = QString::fromLatin1(w->metaObject()->className());
      if (!seen.contains(w)) {
        Save(w, name + QLatin1Char('-') + cls);
        Check(w, name + QLatin1Char('/') + cls);
        seen.insert(w);
      }
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
      else
        w->close();
    }
    QCoreApplication::processEvents();
  }
  QFile out(Folder + QStringLiteral("/faults.txt"));
  if (out.open(QIODevice::WriteOnly | QIODevice::Text)) QTextStream(&out) << Faults.join(QLatin1Char('\n')) << "\n";
  Form.reset();
  FreeGlobalHelpers();
  G_Gradient.reset();
  G_ObjectContainer.reset();
  G_Brush.reset();
  EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QLatin1Char('\n')).toStdString();
}
