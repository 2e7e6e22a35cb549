#pragma once
// Batch script files (".kbs"): a chain of batch actions stored by name, and the batch settings
// store created at start on the batch INI file.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

#include "platform/vcl/SysUtils.h"

// A damaged or foreign script file; the list read into stays as it was.
KG_DECLARE_ERROR(EBatchScriptFileError, EKavroError)

extern const QString BatchScriptFileHeader;  // "Kavro Glimmerpane Batch Script File"
// The registry key of the batch step settings, recorded in every script file.
extern const QString BatchScriptRegistryKey;

// The open or save dialog the caller passes in: its settings in, the chosen name out.
struct TBatchScriptDialog {
  QString Title;
  QString Filter = QStringLiteral("Kavro Batch Script (*.kbs)|*.kbs");
  QString DefaultExt = QStringLiteral("kbs");
  QString InitialDir;
  QString FileName;
  // Runs the dialog (a save dialog when Save is set); false on cancel.
  bool Execute(bool Save);
};

// On confirmation writes the version 2 file with Lines as the actions (through a temporary name);
// false on cancel. A failed write raises and leaves any old file as it was.
bool BatchScriptFileWrite(TBatchScriptDialog& SaveDialog, const QStringList& Lines);
// On confirmation replaces Lines with the actions of the chosen file; on cancel, or when the file
// is damaged (EBatchScriptFileError), Lines stays as it was.
bool BatchScriptFileRead(TBatchScriptDialog& OpenDialog, QStringList& Lines);

// The file behind the two routines above.
void BatchScriptFile_Save(const QString& FileName, const QStringList& Lines);
QStringList BatchScriptFile_Load(const QString& FileName);

// Both indexes -1, then the walk from FromLine: a line equal to StartMarker (ignoring case) sets
// StartIndex, otherwise one equal to EndMarker sets EndIndex; it stops once both are set.
void FindMarkerPair(int32_t& StartIndex, int32_t& EndIndex, const QString& StartMarker, int32_t FromLine,
                    const QStringList& Lines, const QString& EndMarker);

// G_BatchSettings (base/) on "kg_batch.ini" with the root "KG_BATCH_ROOT"; a damaged
// store is left empty rather than stopping the start.
void BatchSettings_Create();
void BatchSettings_Free();
