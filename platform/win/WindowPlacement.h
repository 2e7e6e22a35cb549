#pragma once
// Where the program's windows land: every window and dialog it shows comes up wholly on the
// screen that holds the main window, and beside, not over, the main window's menus and tools.
// One application-wide rule, applied when a window is shown, so no form places itself alone.
#include <functional>

class QRect;
class QWidget;

// Starts the rule for every window shown from now on. WorkArea gives the part of the screen
// below the main window's menus and right of its tools (empty: the whole screen).
void InstallWindowPlacement(QWidget* MainWindow, std::function<QRect()> WorkArea);
void RemoveWindowPlacement(QWidget* MainWindow);

// The area a window of the program must stay in: the available part of the main window's screen.
QRect WindowPlacementArea();

// Moves (and if it must, shrinks) a top-level Window so that its frame lies on that area, beside
// the menus and tools where it fits there.
void KeepWindowOnMainScreen(QWidget* Window);

// Gives a top-level Window, before it is shown, a place with its frame inside Area: as large as
// Area, never below its least size (larger, it keeps Area's left edge, or its right one when
// AlignRight). The frame is the one it will likely get; once the window manager has framed it,
// the place is fitted to the real one.
void PlaceWindowFrameIn(QWidget* Window, const QRect& Area, bool AlignRight);

// For windows the program lays out itself (the palette column): only kept on the screen.
void SetWindowPlacedByOwner(QWidget* Window);
