#pragma once
// The two links to the desktop: file associations of the current user, and the "Macros"
// conversation through which other programs send macro lines.
#include <functional>
#include <memory>

#include <QtCore/QString>

#include "platform/vcl/StringList.h"

class TDdeServerConv;

// Associates the extension (".png") with the program under ProgId. Verb is the command the
// association opens with; only "open" is written.
void RegisterFileType(const QString& Extension, const QString& ProgId, const QString& Description,
                      const QString& Verb = QStringLiteral("open"));
void AssociateFileType(const QString& Extension, const QString& ProgId, const QString& Description);
// Writes each entry of the association on its own; an entry that cannot be written is skipped.
// The desktop is told afterwards in every case.
void WriteFileAssociation(const QString& Extension, const QString& ProgId, const QString& Description);

class TDDEHandler {
 public:
  TDDEHandler();
  ~TDDEHandler();
  TDDEHandler(const TDDEHandler&) = delete;
  TDDEHandler& operator=(const TDDEHandler&) = delete;

  // The conversation's execute-macro event.
  void ExecuteMacro(void* Sender, const TStringList& Lines);
  // Splits one line at each "][" into bracketed pieces.
  void DDE_SplitMacroLine(QString Line);
  void FireMacros();

  TStringList Pieces;
  std::function<void(TDDEHandler* Sender, TStringList& Pieces)> OnMacros;

 private:
  std::unique_ptr<TDdeServerConv> Conversation;
};

// Lives for the whole run: created at start-up, freed at the end.
extern TDDEHandler* G_DDEHandler;
