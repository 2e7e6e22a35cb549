/*
 * Keeps a registry of live conversations by topic, which they join on construction and leave on
 * destruction, and passes a batch of macro lines to the newest one for the topic.
 */
#include "platform/win/DdeServer.h"

#include <QtCore/QHash>
#include <QtCore/QList>

#include "platform/vcl/StringList.h"

namespace {
// Per topic, the conversations in the order they were made; the newest answers.
QHash<QString, QList<TDdeServerConv*>>& Conversations() {
  static QHash<QString, QList<TDdeServerConv*>> all;
  return all;
}
}  // namespace

TDdeServerConv::TDdeServerConv(const QString& Name) : FName(Name) { Conversations()[FName].append(this); }

TDdeServerConv::~TDdeServerConv() {
  auto it = Conversations().find(FName);
  if (it == Conversations().end()) return;
  it.value().removeOne(this);
  // Dropping the emptied list keeps the hash from growing with dead topics.
  if (it.value().isEmpty()) Conversations().erase(it);
}

bool DdeServer_Execute(const QString& Topic, const TStringList& Lines) {
  const QList<TDdeServerConv*> convs = Conversations().value(Topic);
  TDdeServerConv* conv = convs.isEmpty() ? nullptr : convs.last();
  if (!conv || Lines.Count() > DdeServer_MaxLines) return false;
  // Every line is checked before the handler runs, so one bad line rejects the whole batch.
  for (int i = 0; i < Lines.Count(); ++i) {
    const QString line = Lines.Strings(i);
    if (line.size() > DdeServer_MaxLineLength || line.contains(QChar(0)) || line.contains(QLatin1Char('\n')) ||
        line.contains(QLatin1Char('\r')))
      return false;
  }
  if (conv->OnExecuteMacro) conv->OnExecuteMacro(conv, Lines);
  // Also true when no handler is set.
  return true;
}
