#pragma once
// Words a user can act on when a file cannot be written: no room on the disk, a read-only disk,
// no permission, a name too long, a missing folder. They name the file the user chose, never a
// temporary name the save went through.
#include <QtCore/QString>
#include <cstdint>

// Why FileName (Bytes long) could not be saved, found by looking at its folder and disk after the
// failure; Fallback (the system's words) when none of the known causes shows.
QString FileFault_SaveText(const QString& FileName, int64_t Bytes, const QString& Fallback);
