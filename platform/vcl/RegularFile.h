#pragma once
// Reading outside files safely: only regular files are ever opened.
class QFile;
class QString;

// Opens File (its name set) to read only when it is a regular file outside the kernel's own file
// systems (/proc, /sys and kin): a FIFO, a device or such an entry may block its reader for good
// or never end. Such a file is never opened. False with the reason in Why otherwise.
bool OpenRegularFileToRead(QFile& File, QString* Why = nullptr);
