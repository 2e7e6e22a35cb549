#pragma once
// Stand-in for a DDE server conversation: other programs (the single-instance hand-over, tests)
// deliver macro lines to the conversation of a topic by calling DdeServer_Execute. The lines are
// data only: nothing here runs them.
#include <functional>

#include <QtCore/QString>

class TStringList;

class TDdeServerConv {
 public:
  // Registers the conversation under its topic name; while a later one of the same name lives,
  // that one answers.
  explicit TDdeServerConv(const QString& Name);
  ~TDdeServerConv();
  TDdeServerConv(const TDdeServerConv&) = delete;
  TDdeServerConv& operator=(const TDdeServerConv&) = delete;

  QString Name() const { return FName; }
  std::function<void(TDdeServerConv* Sender, const TStringList& Lines)> OnExecuteMacro;

 private:
  QString FName;
};

// Upper bounds of one execute request; a larger one is refused whole.
constexpr int DdeServer_MaxLines = 1000;
constexpr int DdeServer_MaxLineLength = 32768;

// Delivers one execute request to the conversation of that topic, on the calling (GUI) thread.
// False when no conversation has the topic, the request is too large, or a line holds a NUL or
// a line break.
bool DdeServer_Execute(const QString& Topic, const TStringList& Lines);
