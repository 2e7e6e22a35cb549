#pragma once
// A text-file variable of the run-time library: Rewrite, Reset, ReadLn, WriteLn, Close. Written
// files go to a temporary name and replace the old file on Close; lines end with CR LF. Read
// files are UTF-8, or Windows-1252 when they are not valid UTF-8.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

#include "platform/vcl/SysUtils.h"

class TSaveFile;

KG_DECLARE_ERROR(EInOutError, EKavroError)

class TextFile {
 public:
  TextFile();
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // EInOutError when the file cannot be created.
  void Rewrite(const QString& FileName);
  // EInOutError when the file cannot be read.
  void Reset(const QString& FileName);
  void Write(const QString& Text);
  void WriteLn(const QString& Text = QString());
  QString ReadLn();
  bool Eof() const;
  // Commits a written file; EInOutError when that fails.
  void Close();
  QString FileName() const { return FFileName; }

 private:
  QString FFileName;
  std::unique_ptr<TSaveFile> FOut;
  QStringList FLines;
  qsizetype FNext = 0;
  bool FReading = false;
};
