#pragma once
// File names as the system has them, and reading outside files safely: only regular files are
// ever opened.
#include <QtCore/QByteArray>
#include <QtCore/QString>

class QFile;

// A file name is bytes. Text of a name that is valid UTF-8 is that text; each byte of a name that
// is not becomes a lone surrogate U+DC80..U+DCFF, so that the text goes back to the same bytes
// (the system's own decoding makes such bytes U+FFFD, and the file can then not be found).
QString FileName_FromBytes(const QByteArray& Bytes);
QByteArray FileName_ToBytes(const QString& Name);
// Name made absolute against the current folder and cleaned, its bytes kept (QFileInfo's
// absoluteFilePath loses them).
QString FileName_Absolute(const QString& Name);
// Whether something exists at Name, looked up by its bytes.
bool FileName_Exists(const QString& Name);

// Opens File (its name set) to read only when it is a regular file outside the kernel's own file
// systems (/proc, /sys and kin): a FIFO, a device or such an entry may block its reader for good
// or never end. Such a file is never opened. False with the reason in Why otherwise.
bool OpenRegularFileToRead(QFile& File, QString* Why = nullptr);
