#pragma once
// How the program's windows lie over one another, one rule for all of them: the main window at
// the bottom, the palettes above it, every other window of the program (dialogs, tool windows)
// above the palettes, and a modal window the user must answer above everything of the program.
//
// Windows that asked to stay on top keep that hint only while the program is active, no modal
// window shows and no other window of the program was opened or activated after them
// (NormalizeTopMosts takes it away, RestoreTopMosts gives it back in the order above), so a
// question is never covered by a palette or a stay-on-top window that it blocks, a window the
// user just opened lies above the older ones, and the program never covers other programs'
// windows while it is in the background.
class QWidget;

// Starts the rule for the program whose main window this is.
void InstallWindowStacking(QWidget* MainWindow);
void RemoveWindowStacking(QWidget* MainWindow);

// A palette: stays above the main window, below every other window of the program.
void SetWindowIsPalette(QWidget* Window);
bool WindowIsPalette(const QWidget* Window);

// The program went to the background (or a modal window opened): no window of it stays on top.
void NormalizeTopMosts();
// The program is active again: the stay-on-top windows get their hint back, palettes first, and
// lie in the order above (a modal window that still shows stays above them all).
void RestoreTopMosts();

// The window a dialog or message about to open belongs to: the modal window that shows, else the
// active window unless it is a palette, else the main window.
QWidget* DialogOwner();
