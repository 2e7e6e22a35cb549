#pragma once
// Words a user can act on when a file cannot be written: no room on the disk, a read-only disk,
// no permission, a name too long, a missing folder. They name the file the user chose, never a
// temporary name the save went through.
#include <QtCore/QString>
#include <cstdint>
#include <functional>

class TStream;

// Why FileName (Bytes long) could not be saved, found by looking at its folder and disk after the
// failure; Fallback (the system's words) when none of the known causes shows.
QString FileFault_SaveText(const QString& FileName, int64_t Bytes, const QString& Fallback);
// The same for a working file of the program (in its working folder): the words name the folder,
// since the file's own name means nothing to the user.
QString FileFault_WorkingFileText(const QString& FileName, int64_t Bytes, const QString& Fallback);

// The system's words alone, for a caller that puts them into a sentence of its own.
QString FileFault_SystemText(const QString& FileName, int64_t Bytes, const QString& Fallback);

// The words of a failed write: FileFault_SaveText, FileFault_WorkingFileText or FileFault_SystemText.
using TFileFaultWords = QString (*)(const QString& FileName, int64_t Bytes, const QString& Fallback);
// Writes a whole file through a temporary name and a rename, its bytes put by Write into a stream
// that goes straight to the file (only written, in order), so that a large file is never held
// whole in memory. False on failure, the old file left as it was and Error holding Words (Size:
// the bytes Write gives).
bool WriteFileAtomicBy(const QString& fileName, int64_t size, const std::function<void(TStream&)>& Write,
                       QString* error, TFileFaultWords Words);
// The same for bytes at hand.
bool WriteFileAtomic(const QString& fileName, const void* data, int64_t size, QString* error, TFileFaultWords Words);
