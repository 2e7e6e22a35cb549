#pragma once
// Every item of a menu can be picked by an underlined letter of its own within the menu. Items
// that come without one (captions of the program's popups, names from lists: files, folders,
// programs) get one as their menu shows: the first free letter that starts a word of the
// caption, else any free letter or digit of it. Letters already given are kept.
#include <QtCore/QString>

class QMenu;

// The letter after the first lone "&" of Text (up to a tab), lower case; empty when there is none.
QString MenuLetters_Of(const QString& Text);
// Text with its letter marked at the first free character of Taken's complement; Text when it
// has one already or no free character. The letter is added to Taken.
QString MenuLetters_Give(const QString& Text, QString& Taken);
// Gives every item of Menu without a letter one (its submenus when they show).
void MenuLetters_Assign(QMenu* Menu);
// A name from a list, shown as a menu item: its "&" are no letter marks.
QString MenuLetters_Plain(const QString& Name);
