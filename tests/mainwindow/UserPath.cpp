/*
 * Starts the program in a fresh temporary home for each test and drives it through its menus,
 * buttons, lists and keys. SetUp saves the environment, font and palette, points the folder
 * variables below the test's folder, installs a message recorder and makes the window; TearDown
 * finishes the window and puts these back. The menu helpers share one walk, which announces each
 * submenu as about to show before reading its items, because update handlers may change them. A
 * missing or unusable control is reported as a non-fatal failure, so callers decide from the
 * returned bool whether to go on. Dialog answers must be arranged before the command that opens
 * the dialog.
 */
#include "UserPath.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QKeySequence>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolButton>

#include <utility>

#include "base/RegistrySettings.h"
#include "kg_paths.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/Startup.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Registry.h"

// The window's tests see the screen a new user has: 1280 x 800, not the offscreen default.
static const bool ScreenOf1280x800 = [] {
  // Runs during static initialisation, because Qt reads this variable when the application object
  // is constructed and a later change would have no effect. A platform chosen explicitly, such as
  // xcb, is left as it is.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen")
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=" KG_SOURCE_DIR "/tests/mainwindow/screen_1280x800.json"));
  return true;
}();

namespace {
// The variables a start reads its folders from; each test puts back what it found.
const char* const FolderVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};

// Critical messages the program logged while a test ran: each is a fault of the program.
QStringList CriticalMessages;
// The handler that SetUp displaced. RecordCritical forwards to it, and TearDown installs it again.
QtMessageHandler PreviousHandler = nullptr;

// Notes critical and fatal messages for TearDown to report, then forwards every message, so
// warnings still reach the earlier handler without failing the test.
void RecordCritical(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
  if (Type == QtCriticalMsg || Type == QtFatalMsg) CriticalMessages << Message;
  if (PreviousHandler) PreviousHandler(Type, Context, Message);
}
}  // namespace

void UserPathTest::SetUp() {
  // The values are appended in the order of FolderVariables; TearDown pairs the two lists by
  // index. An unset variable is stored as an empty array.
  for (const char* name : FolderVariables) FSavedEnvironment << (qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
  CriticalMessages.clear();
  PreviousHandler = qInstallMessageHandler(RecordCritical);
  // A new user: every folder the program reads or writes lies below the test's folder.
  const QString home = Temp.File(QStringLiteral("home"));
  // The empty entry makes the home folder itself. mkpath also creates missing parents, so .local
  // needs no entry of its own.
  for (const char* sub : {"", "/.config", "/.local/share", "/.cache", "/run", "/tmp"}) QDir().mkpath(home + QLatin1String(sub));
  // The runtime folder is private to its user, as the desktop makes it.
  QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
  qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
  qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("/run")).toUtf8());
  qputenv("TMPDIR", (home + QStringLiteral("/tmp")).toUtf8());
  Registry_SetHiveFile(HKEY_CURRENT_USER, QString());
  // The messages an earlier test's program showed are none of this one's.
  ClearDialogLog();
  // Saved before BeforeStart, which may call UseLargeDarkDesktop: saved later, the changed font
  // and palette would be taken for the originals and leak into the next test.
  FSavedFont = QApplication::font();
  FSavedPalette = QApplication::palette();
  BeforeStart();
  // A fatal assertion in BeforeStart only leaves that function, so it is checked for here.
  // GoogleTest still calls TearDown, which copes with Form being null.
  if (HasFatalFailure()) return;
  Form = Kavro_Start(Arguments());
  ASSERT_NE(Form, nullptr) << "the start-up made no window";
  QApplication::processEvents();
}

// Form points to a different start afterwards, so a test must fetch the window and its controls
// from Form again instead of keeping earlier pointers.
void UserPathTest::StartAgain(const std::function<void()>& Meanwhile) {
  if (Form) Kavro_Finish(Form);
  // Cleared at once: if the new start fails, TearDown must not finish the same window twice.
  Form = nullptr;
  QApplication::processEvents();
  if (Meanwhile) Meanwhile();
  Form = Kavro_Start(Arguments());
  ASSERT_NE(Form, nullptr) << "the start-up made no window";
  QApplication::processEvents();
}

void UserPathTest::TearDown() {
  // The test's answerer is dropped before the program finishes, since it may refer to things that
  // belonged to the test body.
  SetDialogAnswerer({});
  if (Form) Kavro_Finish(Form);
  Form = nullptr;
  QApplication::processEvents();
  // Comes after Kavro_Finish, so critical messages logged while the program closes are recorded
  // too.
  qInstallMessageHandler(PreviousHandler);
  for (const QString& m : CriticalMessages) ADD_FAILURE() << "the program logged: " << m.toStdString();
  // The next test's folders are made where this one found them, not inside this test's folder.
  for (int i = 0; i < FSavedEnvironment.size(); ++i) {
    // An empty entry stands for a variable that was not set, so it is removed instead of being set
    // to an empty text.
    if (FSavedEnvironment[i].isEmpty())
      qunsetenv(FolderVariables[i]);
    else
      qputenv(FolderVariables[i], FSavedEnvironment[i]);
  }
  FSavedEnvironment.clear();
  QApplication::setFont(FSavedFont);
  QApplication::setPalette(FSavedPalette);
}

// Changes the size on a copy of the current font, so the family and style stay those of the
// desktop.
void UserPathTest::UseLargeDarkDesktop(double Points) {
  QFont large = QApplication::font();
  large.setPointSizeF(Points);
  QApplication::setFont(large);
  UseDarkDesktop();
}

void UserPathTest::UseDarkDesktop() {
  // As a desktop's dark scheme sets it (every role, the bevels too), disabled texts dimmed.
  QPalette dark;
  const QColor window(53, 53, 53), base(35, 35, 35), accent(42, 130, 218), dim(127, 127, 127);
  const QColor chosen(18, 96, 138), chosenText(249, 249, 249);
  // Only the first entry spells out std::pair: the list's element type is deduced from it, and the
  // braced entries convert to that type. Without a colour group, setColor sets the active,
  // inactive and disabled groups alike.
  for (const auto& [role, colour] : {std::pair{QPalette::Window, window},
                                     {QPalette::WindowText, QColor(Qt::white)},
                                     {QPalette::Base, base},
                                     {QPalette::AlternateBase, window},
                                     {QPalette::ToolTipBase, QColor(25, 25, 25)},
                                     {QPalette::ToolTipText, QColor(Qt::white)},
                                     {QPalette::PlaceholderText, dim},
                                     {QPalette::Text, QColor(Qt::white)},
                                     {QPalette::Button, window},
                                     {QPalette::ButtonText, QColor(Qt::white)},
                                     {QPalette::BrightText, QColor(Qt::red)},
                                     {QPalette::Light, QColor(80, 80, 80)},
                                     {QPalette::Midlight, QColor(66, 66, 66)},
                                     {QPalette::Mid, QColor(45, 45, 45)},
                                     {QPalette::Dark, QColor(35, 35, 35)},
                                     {QPalette::Shadow, QColor(20, 20, 20)},
                                     {QPalette::Link, accent},
                                     {QPalette::Highlight, chosen},
                                     {QPalette::HighlightedText, chosenText}})
    dark.setColor(role, colour);
  // Must follow the loop above, which has just given the disabled group the same white texts as
  // the active one.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    dark.setColor(QPalette::Disabled, role, dim);
  QApplication::setPalette(dark);
}

void UserPathTest::UseNoSkin() {
  RegWriteBool(QStringLiteral("TKavro_GlobalOptions"), QStringLiteral("GL_OPT_APPEARENCE_SKINENABLED"), false);
}

void UserPathTest::OpenPicture(const QString& File) {
  // The file dialog is answered here; any other question goes to the answerer the test set.
  const TDialogAnswerer previous = DialogAnswerer();
  // File and previous are captured by value, so the answerer holds its own copies. Without a
  // previous answerer, other requests get a default-constructed answer.
  SetDialogAnswerer([File, previous](const TDialogRequest& r) {
    TDialogAnswer a;
    if (r.Kind == dkOpenFile) {
      a.Result = mrOk;
      a.FileNames = QStringList{File};
    } else if (previous) {
      a = previous(r);
    }
    return a;
  });
  // The result is not needed here: RunMenu has already recorded a failure if the item could not be
  // run. The answerer is put back either way.
  RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Open Picture from File..")});
  SetDialogAnswerer(previous);
  QApplication::processEvents();
}

// The assertions leave only this function. A test that cannot go on without an open project has to
// check HasFatalFailure after the call.
void UserPathTest::OpenImage(const QImage& Image) {
  const QString name = Temp.File(QStringLiteral("start.png"));
  ASSERT_TRUE(Image.save(name));
  OpenPicture(name);
  ASSERT_TRUE(Form->ProjectIsOpen()) << "the picture did not open";
}

namespace {

// Cuts the text at the first tab, where a shortcut text begins, and drops the mnemonic marks:
// "&Open\tCtrl+O" becomes "Open".
QString VisibleCaption(const QAction* Action) {
  QString text = Action->text();
  text = text.left(text.indexOf(QLatin1Char('\t')) < 0 ? text.size() : text.indexOf(QLatin1Char('\t')));
  text.remove(QLatin1Char('&'));
  return text.trimmed();
}

// Takes the first exact, case-sensitive match, even a hidden or disabled one; Usable judges that
// afterwards. Seen gathers the captions passed on the way, so a failed search can list what the
// menu did offer.
QAction* FindItem(const QList<QAction*>& Items, const QString& Caption, QString& Seen) {
  for (QAction* a : Items) {
    if (a->isSeparator()) continue;
    const QString c = VisibleCaption(a);
    Seen += QLatin1String(" \"") + c + QLatin1Char('"');
    if (c == Caption) return a;
  }
  return nullptr;
}

// Shows the popup as opening it does, so that its update handlers run, then hides it again.
void OpenMenu(QMenu* Menu) {
  // Emitting the signal runs the connected update handlers without putting a popup window on the
  // screen. Events they post are handled before the caller reads the items.
  Q_EMIT Menu->aboutToShow();
  QApplication::processEvents();
}

bool Usable(QAction* Item, const QString& Caption) {
  if (!Item->isVisible()) {
    ADD_FAILURE() << "menu item \"" << Caption.toStdString() << "\" is hidden";
    return false;
  }
  if (!Item->isEnabled()) {
    ADD_FAILURE() << "menu item \"" << Caption.toStdString() << "\" is disabled";
    return false;
  }
  return true;
}

// Items is a copy because it is replaced at each level. For {"File", "Open Picture from File.."},
// level 0 finds File and loads its menu's actions, and level 1, being the last, must be a command
// and is triggered. With Trigger false the same checks and menu updates happen, but the command
// does not run.
bool WalkMenus(QList<QAction*> Items, const QStringList& Path, bool Trigger, const QString& Where) {
  for (int level = 0; level < Path.size(); ++level) {
    QString seen;
    QAction* item = FindItem(Items, Path[level], seen);
    if (!item) {
      ADD_FAILURE() << "no item \"" << Path[level].toStdString() << "\" in " << Where.toStdString() << " (has" << seen.toStdString() << ")";
      return false;
    }
    if (!Usable(item, Path[level])) return false;
    if (level + 1 == Path.size()) {
      if (item->menu()) {
        ADD_FAILURE() << "\"" << Path[level].toStdString() << "\" is a menu, not a command";
        return false;
      }
      // If the command runs a modal dialog, trigger returns only after that dialog has closed.
      if (Trigger) item->trigger();
      QApplication::processEvents();
      return true;
    }
    QMenu* sub = item->menu();
    if (!sub) {
      ADD_FAILURE() << "\"" << Path[level].toStdString() << "\" opens no menu";
      return false;
    }
    OpenMenu(sub);
    // Read after OpenMenu, since an update handler may have added, removed or renamed actions.
    Items = sub->actions();
  }
  // Reached only with an empty Path, which names no command.
  return false;
}

// A null window, or one that is not a QMainWindow, gives an empty list, which the callers then
// report as a missing item.
QList<QAction*> MenuBarItems(QWidget* Window) {
  auto* main = qobject_cast<QMainWindow*>(Window);
  if (!main || !main->menuBar()) return {};
  return main->menuBar()->actions();
}

// The items from the menu bar down to Action (the item that opens each menu, then Action itself).
bool ItemsTo(const QList<QAction*>& Items, const QAction* Action, QList<QAction*>& Path) {
  // Depth-first search: each item is pushed before its submenu is searched and popped if that
  // leads nowhere, so Path holds just the successful route, or is as it was on entry. It sees the
  // menus as they stand before any update handler runs.
  for (QAction* a : Items) {
    Path << a;
    if (a == Action || (a->menu() && ItemsTo(a->menu()->actions(), Action, Path))) return true;
    Path.removeLast();
  }
  return false;
}

}  // namespace

bool RunMenu(QWidget* Window, const QStringList& Path) {
  return WalkMenus(MenuBarItems(Window), Path, true, QStringLiteral("the menu bar"));
}

namespace {

// Opens the menus down to Action; false when a menu on the way is hidden or disabled, a failure
// too when Required.
bool OpenMenusDownTo(QWidget* Window, QAction* Action, bool Required) {
  QList<QAction*> path;
  if (!Action || !ItemsTo(MenuBarItems(Window), Action, path)) {
    ADD_FAILURE() << "no menu-bar item shows the command " << (Action ? Action->objectName().toStdString() : "(none)");
    return false;
  }
  // Action itself is not checked, only the menus above it. Each is tested after its parent was
  // opened, when its state is up to date. Required decides whether an unusable one is reported or
  // just returns false.
  for (QAction* item : path) {
    if (item == Action) break;
    if (Required ? !Usable(item, VisibleCaption(item)) : !item->isVisible() || !item->isEnabled()) return false;
    OpenMenu(item->menu());
  }
  return true;
}

}  // namespace

bool OpenMenusTo(QWidget* Window, QAction* Action) { return OpenMenusDownTo(Window, Action, false); }

bool RunMenuCommand(QWidget* Window, QAction* Action, const std::function<void()>& JustBefore) {
  // Action is tested after the menus above it were opened, because their update handlers may
  // enable or disable it.
  if (!OpenMenusDownTo(Window, Action, true) || !Usable(Action, VisibleCaption(Action))) return false;
  if (JustBefore) JustBefore();
  Action->trigger();
  QApplication::processEvents();
  return true;
}

// An unusable item is recorded as a test failure as well as returning false, so this cannot be
// used to assert that an item is disabled.
bool MenuItemEnabled(QWidget* Window, const QStringList& Path) {
  return WalkMenus(MenuBarItems(Window), Path, false, QStringLiteral("the menu bar"));
}

bool RunPopup(QMenu* Menu, const QStringList& Path) {
  if (!Menu) {
    ADD_FAILURE() << "no popup menu";
    return false;
  }
  // WalkMenus opens only the submenus it enters, so the top popup needs its own update first.
  OpenMenu(Menu);
  return WalkMenus(Menu->actions(), Path, true, Menu->objectName());
}

bool ClickButton(QAbstractButton* Button) {
  if (!Button) {
    ADD_FAILURE() << "no such button";
    return false;
  }
  // Buttons that show just an icon have no text; the hint names them in the failure message.
  const std::string name = (Button->text().isEmpty() ? Button->toolTip() : Button->text()).toStdString();
  if (!Button->isVisible()) {
    ADD_FAILURE() << "button \"" << name << "\" is hidden";
    return false;
  }
  if (!Button->isEnabled()) {
    ADD_FAILURE() << "button \"" << name << "\" is disabled";
    return false;
  }
  QTest::mouseClick(Button, Qt::LeftButton, {}, Button->rect().center());
  QApplication::processEvents();
  return true;
}

bool ChooseItem(QComboBox* Box, const QString& Text) {
  if (!Box || !Box->isVisible() || !Box->isEnabled()) {
    ADD_FAILURE() << "the list " << (Box ? Box->objectName().toStdString() : "(none)")
                  << " is missing, hidden or disabled";
    return false;
  }
  // Looked up before the list is opened, so an unknown text does not leave a popup on the screen.
  const int index = Box->findText(Text);
  if (index < 0) {
    ADD_FAILURE() << "no item \"" << Text.toStdString() << "\" in " << Box->objectName().toStdString();
    return false;
  }
  QTest::mouseClick(Box, Qt::LeftButton, {}, Box->rect().center());
  QAbstractItemView* list = Box->view();
  if (!list || !list->isVisible()) {
    ADD_FAILURE() << "the list of " << Box->objectName().toStdString() << " does not open";
    return false;
  }
  // The pointer over the item marks it; Return takes it (a click is not delivered to an offscreen
  // list, which cannot grab the mouse).
  const QModelIndex item = Box->model()->index(index, Box->modelColumn(), Box->rootModelIndex());
  list->scrollTo(item);
  list->setCurrentIndex(item);
  QTest::keyClick(list, Qt::Key_Return);
  QApplication::processEvents();
  // A list left open would receive the input of later steps, so it is closed here even though the
  // step has failed.
  if (list->isVisible()) {
    ADD_FAILURE() << "the list of " << Box->objectName().toStdString() << " stays open";
    Box->hidePopup();
    return false;
  }
  return true;
}

bool ClickToolButton(QWidget* Parent, const QString& Caption) {
  if (!Parent) {
    ADD_FAILURE() << "no window for the button \"" << Caption.toStdString() << "\"";
    return false;
  }
  // The first match decides: if that button is hidden or disabled, ClickButton fails and no later
  // one is tried.
  for (QAbstractButton* b : Parent->findChildren<QAbstractButton*>()) {
    QString text = b->text();
    text.remove(QLatin1Char('&'));
    const auto* tool = qobject_cast<QToolButton*>(b);
    // A tool button with a default action is matched by that action's hint, the others by their
    // own.
    const QString hint = tool && tool->defaultAction() ? tool->defaultAction()->toolTip() : b->toolTip();
    if (text == Caption || hint == Caption || (tool && tool->defaultAction() && VisibleCaption(tool->defaultAction()) == Caption))
      return ClickButton(b);
  }
  ADD_FAILURE() << "no button \"" << Caption.toStdString() << "\" in " << Parent->objectName().toStdString();
  return false;
}

void PressShortcut(const QKeySequence& Keys, QWidget* Target) {
  QWidget* w = Target ? Target : QApplication::focusWidget();
  if (!w) w = QApplication::activeWindow();
  if (!w) {
    ADD_FAILURE() << "no window has the keyboard";
    return;
  }
  // Keys go to the window the user looks at: shortcuts of a window reach it only while it is
  // the active one, which an offscreen window never becomes by itself.
  if (!w->window()->isActiveWindow()) {
    w->window()->activateWindow();
    QApplication::setActiveWindow(w->window());
    QApplication::processEvents();
  }
  // A sequence may hold several combinations, such as Ctrl+K, Ctrl+S; each is pressed and released
  // in turn.
  for (int i = 0; i < Keys.count(); ++i) {
    const QKeyCombination k = Keys[i];
    QTest::keyClick(w, k.key(), k.keyboardModifiers());
  }
  QApplication::processEvents();
}

// Returns at once and polls every 20 ms. The timer also fires inside the event loop of a modal
// dialog, which is how Handle gets to run while the command is still waiting. After 500 polls
// without a modal window, about 10 seconds, the next one records a failure.
void WhenModal(std::function<void(QWidget* Dialog)> Handle) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, Handle, tries] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      // Stopped before Handle, which may run events itself; a further tick would call Handle a
      // second time. The timer is deleted later because this code runs from its own signal.
      timer->stop();
      timer->deleteLater();
      Handle(modal);
    } else if (++*tries > 500) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal window opened";
    }
  });
  timer->start();
}
