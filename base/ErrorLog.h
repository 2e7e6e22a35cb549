#pragma once
// The error log "errors.txt" of the session (ErrorLogFile).
#include <QtCore/QString>

// Appends one record (program line, date and time, Message) to the error log and tells nobody;
// a log that cannot be written is passed over.
void Globals_AppendErrorLog(const QString& Message);
