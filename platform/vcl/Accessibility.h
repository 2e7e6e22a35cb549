#pragma once
// What screen readers meet, one rule for every window of the program:
// - a control that takes input and shows no caption of its own is named by the label beside it
//   (which becomes its buddy, so the name follows the label's text and the label's letter moves
//   to it) or, for a button with a picture only, by its hint;
// - a popup menu is a child of the application while it shows, so that it is found with its
//   items (Qt's application lists its windows but no popups);
// - every item of a menu has a letter of its own within it (platform/vcl/MenuLetters.h).
class QWidget;

// Starts the rules: each control is named as it first shows, each menu gets its letters as it shows.
void InstallAccessibility();
// Names Control now (nothing when it has a name or no label or hint to take one from); a tool
// bar's button in a dialog becomes a stop of the Tab key.
void NameControl(QWidget* Control);
// Whether Control takes input from the user (a button, a box, a list, a slider).
bool ControlTakesInput(const QWidget* Control);
// Marks Control as one control made of parts (its child buttons, such as a grid of arrows): the
// parts have names of their own but are reached through Control, not by the Tab key.
void SetControlOfParts(QWidget* Control);
// Whether Widget is a part of such a control.
bool IsControlPart(const QWidget* Widget);
// Marks Control as a slider drawn by the program: it takes input, and its hint shows its value,
// which names nothing.
void SetSliderControl(QWidget* Control);
