#pragma once
// The table check of a menu's letters: every item has one and no two items of the menu share one.
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtGui/QAction>

#include "platform/vcl/MenuLetters.h"

// One line for each item of Menu's Items without a letter or with another item's.
inline QStringList MenuLetterFaults(const QString& Menu, const QList<QAction*>& Items) {
  QStringList faults;
  QHash<QString, QString> taken;
  for (const QAction* a : Items) {
    if (a->isSeparator()) continue;
    const QString letter = MenuLetters_Of(a->text());
    if (letter.isEmpty()) {
      faults << QStringLiteral("%1: \"%2\" has no letter").arg(Menu, a->text());
      continue;
    }
    if (taken.contains(letter))
      faults << QStringLiteral("%1: \"%2\" and \"%3\" share %4").arg(Menu, a->text(), taken[letter], letter);
    taken[letter] = a->text();
  }
  return faults;
}
