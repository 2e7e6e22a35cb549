/*
 * Registers file types with the shell and collects macro commands arriving over a DDE
 * conversation. Each executed macro is cut into bracketed pieces, which gather in one list and go
 * to OnMacros together. A single global handler lives from static initialisation until the
 * program's static objects are destroyed.
 */
#include "document/DDEHandler.h"

#include <QtCore/QCoreApplication>

#include "platform/win/DdeServer.h"
#include "platform/win/ShellAssociations.h"

void RegisterFileType(const QString& Extension, const QString& ProgId, const QString& Description, const QString&) {
  AssociateFileType(Extension, ProgId, Description);
}

void AssociateFileType(const QString& Extension, const QString& ProgId, const QString& Description) {
  WriteFileAssociation(Extension, ProgId, Description);
}

void WriteFileAssociation(const QString& Extension, const QString& ProgId, const QString& Description) {
  const QString program = QCoreApplication::applicationFilePath();
  // Failures are silent by design: each entry is tried on its own.
  ShellAssoc_SetExtensionDefault(Extension, ProgId);
  ShellAssoc_AddOpenWith(Extension, ProgId);
  ShellAssoc_SetDescription(ProgId, Description);
  ShellAssoc_SetIcon(ProgId, ProgramIconName);
  ShellAssoc_SetOpenCommand(ProgId, program);
  // Comes last so that the shell is told once, after all the entries have been attempted.
  ShellAssoc_NotifyChanged();
}

TDDEHandler::TDDEHandler() : Conversation(std::make_unique<TDdeServerConv>(QStringLiteral("Macros"))) {
  Conversation->OnExecuteMacro = [this](TDdeServerConv* Sender, const TStringList& Lines) {
    ExecuteMacro(Sender, Lines);
  };
}

TDDEHandler::~TDDEHandler() = default;

void TDDEHandler::ExecuteMacro(void*, const TStringList& Lines) {
  for (int i = 0; i < Lines.Count(); ++i) DDE_SplitMacroLine(Lines.Strings(i));
  FireMacros();
}

// Cuts between "]" and "[": "[a][b]" is found at 2, yields "[a]" and leaves "[b]", which the final
// Add stores.
void TDDEHandler::DDE_SplitMacroLine(QString Line) {
  for (;;) {
    const int at = Line.indexOf(QLatin1String("]["));
    if (at < 0) break;
    // The piece keeps its closing bracket; the rest starts with the next "[".
    Pieces.Add(Line.left(at + 1).trimmed());
    Line.remove(0, at + 1);
  }
  Pieces.Add(Line);
}

void TDDEHandler::FireMacros() {
  // With no handler set the pieces stay in the list, and a later macro delivers them ahead of its
  // own.
  if (!OnMacros || Pieces.Count() == 0) return;
  OnMacros(this, Pieces);
  Pieces.Clear();
}

namespace {
// Start-up and end of the module.
struct DDEHandlerLifetime {
  DDEHandlerLifetime() { G_DDEHandler = new TDDEHandler(); }
  ~DDEHandlerLifetime() {
    delete G_DDEHandler;
    G_DDEHandler = nullptr;
  }
};
}  // namespace

// Initialised as a constant, so the lifetime object's constructor below cannot have its pointer
// overwritten by this null.
TDDEHandler* G_DDEHandler = nullptr;
static DDEHandlerLifetime s_DDEHandlerLifetime;
