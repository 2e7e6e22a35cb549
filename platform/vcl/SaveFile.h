#pragma once
// A file saved whole or not at all: written under a fresh hidden name beside its final name, then
// renamed over it. The fresh name is created exclusively and never through a link, and a link
// standing at the final name is refused: a save never writes where a planted link points.
#include <QtCore/QFile>

class TSaveFile : public QFile {
 public:
  explicit TSaveFile(const QString& FileName);
  ~TSaveFile() override;
  // Creates the fresh file for writing; false, errorString saying why, when it cannot.
  bool Open();
  // Puts the written bytes in place under the final name; false (the old file as it was) on failure.
  bool Commit();
  // Drops what was written.
  void Cancel();

 private:
  QString Final, Folder, Fresh;  // Fresh: empty while the file has no name
};
