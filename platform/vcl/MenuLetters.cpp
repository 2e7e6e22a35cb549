/*
 * Finds and gives menu letters by the "&" marks in captions, leaving out the shortcut text after a
 * tab. A whole menu takes two passes: the letters already present are collected first, then
 * unmarked items take free ones in menu order, so that no item is given a letter a later one
 * already has.
 */
#include "platform/vcl/MenuLetters.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace {

// The caption without its shortcut text.
qsizetype CaptionEnd(const QString& Text) {
  const qsizetype tab = Text.indexOf(QLatin1Char('\t'));
  return tab < 0 ? Text.size() : tab;
}

}  // namespace

QString MenuLetters_Of(const QString& Text) {
  const qsizetype end = CaptionEnd(Text);
  for (qsizetype i = 0; i + 1 < end; ++i)
    if (Text[i] == QLatin1Char('&')) {
      if (Text[i + 1] != QLatin1Char('&')) return Text[i + 1].toLower();
      // Steps over the second "&" of a pair, which would otherwise look like a mark for the next
      // character.
      ++i;
    }
  return {};
}

QString MenuLetters_Give(const QString& Text, QString& Taken) {
  if (!MenuLetters_Of(Text).isEmpty()) return Text;
  const qsizetype end = CaptionEnd(Text);
  // The characters a letter can go to, as indexes into Text ("&&" is a shown "&").
  QList<qsizetype> wordStarts, others;
  bool inWord = false;
  for (qsizetype i = 0; i < end; ++i) {
    const QChar c = Text[i];
    if (c == QLatin1Char('&') && i + 1 < end && Text[i + 1] == QLatin1Char('&')) {
      ++i;
      inWord = false;
      continue;
    }
    if (!c.isLetterOrNumber()) {
      inWord = false;
      continue;
    }
    (inWord ? others : wordStarts) << i;
    inWord = true;
  }
  // Word starts are tried before the rest: with "s" taken, "Save as" becomes "Save &as", not
  // "S&ave as".
  for (const QList<qsizetype>& places : {wordStarts, others})
    for (const qsizetype i : places) {
      const QChar letter = Text[i].toLower();
      if (Taken.contains(letter)) continue;
      Taken += letter;
      return Text.left(i) + QLatin1Char('&') + Text.mid(i);
    }
  return Text;
}

void MenuLetters_Assign(QMenu* Menu) {
  QString taken;
  const QList<QAction*> items = Menu->actions();
  for (const QAction* a : items)
    if (!a->isSeparator()) taken += MenuLetters_Of(a->text());
  for (QAction* a : items) {
    if (a->isSeparator() || a->text().isEmpty() || !MenuLetters_Of(a->text()).isEmpty()) continue;
    const QString given = MenuLetters_Give(a->text(), taken);
    if (given != a->text()) a->setText(given);
  }
}

QString MenuLetters_Plain(const QString& Name) { return QString(Name).replace(QLatin1Char('&'), QStringLiteral("&&")); }
