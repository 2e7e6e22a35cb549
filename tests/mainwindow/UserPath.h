#pragma once
// The editor as a user meets it: the main window made by the program's own start-up, on a fresh
// home folder, and commands run through what is on the screen. A command that is missing, hidden
// or disabled fails the test instead of running, as it would fail the user.
#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtGui/QPalette>

#include <functional>

#include "support/TempFolder.h"

class QAbstractButton;
class QAction;
class QComboBox;
class QImage;
class QKeySequence;
class QMenu;
class QWidget;
class TFormMain_Kavro;

class UserPathTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The command line of the start; override to start with pictures.
  virtual QStringList Arguments() const { return {}; }
  // Runs once the fresh home folders exist and before the start makes the window: what a user
  // had on disk or in the settings before starting the program.
  virtual void BeforeStart() {}
  // Ends the program as its message loop's end does and starts it again on the same folders;
  // Meanwhile runs between the two (what changes on disk while the program is not running).
  void StartAgain(const std::function<void()>& Meanwhile = {});
  // Opens a picture file through File > Open Picture from File.. (the file dialog answered).
  void OpenPicture(const QString& File);
  // Saves Image as a PNG file in the test's folder and opens it the same way; the project is open.
  void OpenImage(const QImage& Image);

  // The desktop a user may have set before the start (call in BeforeStart): the application
  // font at Points (a quarter larger than the 9 points of the default) and a dark palette;
  // TearDown puts both back.
  void UseLargeDarkDesktop(double Points = 11.25);
  // The dark palette alone, the font left as the desktop has it.
  void UseDarkDesktop();
  // The skin switched off in the program options, as a user leaves it for the next start.
  void UseNoSkin();

  TempFolder Temp;                 // HOME and the XDG folders live below it
  TFormMain_Kavro* Form = nullptr;  // the window the start-up made

 private:
  QList<QByteArray> FSavedEnvironment;
  QFont FSavedFont;
  QPalette FSavedPalette;
};

// Opens the menus of Window's menu bar along Path by their visible captions ("&" and shortcut
// texts ignored), each as a user opening it does (its popup update runs), and triggers the last
// item. Fails the test and returns false when an item is missing, hidden or disabled.
bool RunMenu(QWidget* Window, const QStringList& Path);
// Runs Action through the menu-bar item that shows it, opening each menu on the way as RunMenu
// does; fails the test when no visible, enabled item of the menu bar shows it. JustBefore runs
// once the menus are open, right before the click (to queue a key the user presses meanwhile).
bool RunMenuCommand(QWidget* Window, QAction* Action, const std::function<void()>& JustBefore = {});
// Opens the menus from the menu bar down to the one that shows Action, each as a user opening it
// does (its update runs), and triggers nothing: the caller reads what the menu offers. False when
// a menu on the way is hidden or disabled; fails when no menu-bar item shows Action.
bool OpenMenusTo(QWidget* Window, QAction* Action);
// The same within a popup menu (a context menu or a button's menu).
bool RunPopup(QMenu* Menu, const QStringList& Path);
// Clicks a button with the mouse; fails when it is missing, hidden or disabled.
bool ClickButton(QAbstractButton* Button);
// Clicks the button of a tool bar or palette whose text or hint is Caption.
bool ClickToolButton(QWidget* Parent, const QString& Caption);
// Presses the keys in the window that is active (or Target when given), as a user does.
void PressShortcut(const QKeySequence& Keys, QWidget* Target = nullptr);
// Runs Handle on the next modal window that opens (a dialog a command shows), once it is shown;
// Handle should close it. Use before the command that opens it.
void WhenModal(std::function<void(QWidget* Dialog)> Handle);
// Picks the item Text of Box as a user does: the list opened by a click, the item taken. Fails
// when the box is hidden or disabled or has no such item.
bool ChooseItem(QComboBox* Box, const QString& Text);
// The visible menu-bar caption of each level under Path exists and is enabled (nothing run).
bool MenuItemEnabled(QWidget* Window, const QStringList& Path);
