// The windows the user must answer are in reach: their buttons take a real click where the window
// shows them (the X server sends the click to whatever window lies on top there), with the
// palettes out beside the picture. CTest runs these on Xvfb with openbox (on_window_manager.py)
// as windows_in_reach_<screen>, with KG_WINDOW_STACKING set; elsewhere they are skipped.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <functional>

#include "UserPath.h"
#include "base/Globals.h"
#include "dialogs/FormTexture.h"
#include "dialogs/PaletteFrame.h"
#include "mainwindow/FormMain.h"

namespace {

bool WaitFor(const std::function<bool()>& Done, int Ms) {
  QElapsedTimer clock;
  clock.start();
  while (!Done()) {
    if (clock.elapsed() > Ms) return false;
    QTest::qWait(30);
  }
  return true;
}

// xdotool, run while this program keeps answering its events.
void Xdotool(const QStringList& Arguments) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), Arguments);
  p.waitForStarted(5000);
  while (p.state() != QProcess::NotRunning && !p.waitForFinished(10)) QCoreApplication::processEvents();
  QTest::qWait(150);
}

// A click of the real pointer at the middle of the control, as the screen shows it: it lands on
// whichever window lies on top there.
void RealClick(const QWidget* Control) {
  if (!Control) {
    ADD_FAILURE() << "no such control shows";
    return;
  }
  const QPoint at = Control->mapToGlobal(Control->rect().center());
  Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
  Xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

void RealType(const QString& Text) {
  Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), Text});
}

QAbstractButton* ButtonOf(QWidget* Window, const QString& Caption) {
  for (QAbstractButton* b : Window->findChildren<QAbstractButton*>()) {
    QString text = b->text();
    text.remove(QLatin1Char('&'));
    if (b->isVisible() && text == Caption) return b;
  }
  return nullptr;
}

class WindowsInReachTest : public UserPathTest {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("KG_WINDOW_STACKING").isEmpty())
      GTEST_SKIP() << "run by CTest as windows_in_reach_<screen>, on Xvfb with a window manager";
    UserPathTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    Picture = Temp.File(QStringLiteral("first.png"));
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    ASSERT_TRUE(image.save(Picture));
    ASSERT_TRUE(WaitFor([this] { return Form->isVisible(); }, 5000));
    OpenPicture(Picture);
    // Every palette out and rolled down, as a user opens them.
    const std::pair<const char*, const char*> palettes[] = {
        {"Textures1", "Textures"}, {"MenuGradienti1", "Gradients"}, {"Histogram1", "Histogram"}};
    for (const auto& [command, caption] : palettes)
      if (!Form->Command(QLatin1String(command))->isChecked())
        RunMenu(Form, {QStringLiteral("View"), QLatin1String(caption)});
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TPaletteFrame*>(w); p && p->isVisible() && !p->RolledDown)
        ClickButton(p->SpeedButton_roll);
    QTest::qWait(500);
  }

  // Runs Answer on the modal window the command opens; a window still open afterwards (its
  // button was out of reach) is closed so that the test goes on, and counts as a failure.
  void AnswerModal(const std::function<void(QWidget*)>& Answer, const std::function<void()>& Command) {
    bool answered = false;
    WhenModal([&](QWidget* Dialog) {
      QTest::qWait(600);
      Answer(Dialog);
      const QPointer<QWidget> shown(Dialog);
      answered = WaitFor([&shown] { return !shown || !shown->isVisible(); }, 5000);
      if (!answered) {
        ADD_FAILURE() << "the click did not reach " << Dialog->windowTitle().toStdString();
        if (auto* d = qobject_cast<QDialog*>(Dialog)) d->done(QDialog::Rejected);
      }
    });
    Command();
  }

  QString Picture;
};

}  // namespace

TEST_F(WindowsInReachTest, FileDialogsOpenAndSaveTakeTheirButtons) {
  const QString second = Temp.File(QStringLiteral("second.png"));
  QImage image(300, 200, QImage::Format_RGB32);
  image.fill(qRgb(40, 200, 200));
  ASSERT_TRUE(image.save(second));
  const int before = Form->OpenProjectCount();
  AnswerModal(
      [&](QWidget* Dialog) {
        RealType(second);
        // The name's completion list goes, as Escape takes it away.
        if (QApplication::activePopupWidget()) Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        auto* box = Dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        RealClick(box->button(QDialogButtonBox::Open));
      },
      [&] {
        RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Open Picture from File..")});
      });
  EXPECT_TRUE(WaitFor([&] { return Form->OpenProjectCount() == before + 1; }, 5000)) << "no picture opened";

  const QString project = Temp.File(QStringLiteral("saved.kcs"));
  AnswerModal(
      [&](QWidget* Dialog) {
        RealType(project);
        auto* box = Dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        RealClick(box->button(QDialogButtonBox::Save));
      },
      [&] {
        RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Save Kavro Project..")});
      });
  EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(project); }, 5000)) << "no project written";
}

TEST_F(WindowsInReachTest, ProgramOptionsCancelTakesTheClick) {
  AnswerModal([](QWidget* Dialog) { RealClick(ButtonOf(Dialog, QStringLiteral("Cancel"))); },
              [&] {
                RunMenu(Form, {QStringLiteral("Options"), QStringLiteral("Program..")});
              });
}

TEST_F(WindowsInReachTest, TexturePalettesQueriesShowAboveIt) {
  auto* texture = qobject_cast<TFormTexture*>(Form->FormTexture);
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(texture->isVisible());
  // A first start shows the Texture palette rolled up: its roll button first, as a user does.
  if (!texture->RolledDown) RealClick(texture->SpeedButton_roll);
  ASSERT_TRUE(WaitFor([texture] { return texture->RolledDown && texture->Button_AddCategory->isVisible(); }, 5000));
  // "+": the new folder's name typed over the offered one, then Ok.
  AnswerModal(
      [](QWidget* Dialog) {
        // A click in the name box first: keys typed before the window manager hands the dialog
        // its focus would go elsewhere.
        auto* name = Dialog->findChild<QLineEdit*>();
        ASSERT_NE(name, nullptr);
        RealClick(name);
        Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        RealType(QStringLiteral("MyTex"));
        RealClick(ButtonOf(Dialog, QStringLiteral("Ok")));
      },
      [&] { RealClick(texture->Button_AddCategory); });
  EXPECT_TRUE(QFileInfo(QDir(G_TexturesFolder).filePath(QStringLiteral("MyTex"))).isDir())
      << "no folder MyTex in " << G_TexturesFolder.toStdString() << ": "
      << QDir(G_TexturesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(QLatin1Char(',')).toStdString();
  // "- Scale +": the exact scale.
  AnswerModal([](QWidget* Dialog) { RealClick(ButtonOf(Dialog, QStringLiteral("Ok"))); },
              [&] { RealClick(texture->Label_Scale); });
}

TEST_F(WindowsInReachTest, TaskWizardsFilterWindowShowsAboveThePalettes) {
  AnswerModal([](QWidget* Dialog) { RealClick(ButtonOf(Dialog, QStringLiteral("Do Task"))); },
              [&] {
                RunMenu(Form, {QStringLiteral("Tasks"), QStringLiteral("Improve Sharpness")});
              });
  QWidget* filters = nullptr;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->isVisible() && w->inherits("TFormFilters")) filters = w;
        return filters != nullptr;
      },
      10000));
  QTest::qWait(600);
  // The window may be deleted once it closes: watch it through a guarded pointer.
  const QPointer<QWidget> shown(filters);
  RealClick(ButtonOf(filters, QStringLiteral("Cancel")));
  EXPECT_TRUE(WaitFor([&] { return !shown || !shown->isVisible(); }, 5000))
      << "the filter window's Cancel was out of reach";
}

TEST_F(WindowsInReachTest, ExitQuestionShowsAboveTheAboutWindowAndTheProgramEnds) {
  RunMenu(Form, {QStringLiteral("Help"), QStringLiteral("About..")});
  QWidget* about = nullptr;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->isVisible() && w->objectName() == QLatin1String("FormSplash")) about = w;
        return about != nullptr;
      },
      3000));
  QTest::qWait(400);
  // An unsaved change, then File > Exit: the question about it must take its Yes.
  RunMenu(Form, {QStringLiteral("Process"), QStringLiteral("Negative")});
  AnswerModal([](QWidget* Dialog) { RealClick(ButtonOf(Dialog, QStringLiteral("Yes"))); },
              [&] {
                RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Exit")});
              });
  QTest::qWait(300);
  // Nothing of the program is left on the screen to keep it running.
  QStringList left;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isWindow() && w->windowHandle() && !w->windowHandle()->transientParent() &&
        w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
      left << QString::fromLatin1(w->metaObject()->className());
  EXPECT_TRUE(left.isEmpty()) << "still showing alone: " << left.join(QLatin1Char(',')).toStdString();
}
