#pragma once
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

// A temporary folder for one test; everything a test writes goes below it and is removed after.
class TempFolder {
 public:
  TempFolder();
  QString Path() const { return Dir.path(); }
  QString File(const QString& name) const { return Dir.filePath(name); }

 private:
  QTemporaryDir Dir;
};
