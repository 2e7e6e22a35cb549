/*
 * Reading and writing take separate paths through one object. Rewrite opens a TSaveFile that Write
 * fills and Close commits, while Reset loads the whole file into FLines for ReadLn to walk with
 * FNext. Write needs FOut and ReadLn needs FReading; without them they throw EInOutError.
 */
#include "platform/vcl/TextFile.h"

#include <QtCore/QFile>

#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StringList.h"

TextFile::TextFile() = default;

TextFile::~TextFile() {
  // An unclosed written file is dropped, leaving the old one in place.
  if (FOut) FOut->Cancel();
}

void TextFile::Rewrite(const QString& FileName) {
  FOut.reset();
  FReading = false;
  FFileName = FileName;
  FOut = std::make_unique<TSaveFile>(FileName);
  if (!FOut->Open()) {
    // Copied out before the reset destroys the object that holds it.
    const QString why = FOut->errorString();
    FOut.reset();
    throw EInOutError(FileFault_SaveText(FileName, 0, why));
  }
}

void TextFile::Reset(const QString& FileName) {
  FOut.reset();
  FFileName = FileName;
  QFile f(FileName);
  QString why;
  if (!OpenRegularFileToRead(f, &why))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName_Shown(FileName), why));
  TStringList lines;
  lines.SetText(DecodeTextFileBytes(f.readAll()));
  FLines.clear();
  for (int i = 0; i < lines.Count(); ++i) FLines << lines.Strings(i);
  FNext = 0;
  FReading = true;
}

void TextFile::Write(const QString& Text) {
  if (!FOut) throw EInOutError(QStringLiteral("File not open for output"));
  if (FOut->write(Text.toUtf8()) < 0)
    throw EInOutError(QStringLiteral("Cannot write to \"%1\". %2").arg(FFileName, FOut->errorString()));
}

void TextFile::WriteLn(const QString& Text) { Write(Text + QStringLiteral("\r\n")); }

QString TextFile::ReadLn() {
  if (!FReading) throw EInOutError(QStringLiteral("File not open for input"));
  // Past the end this gives an empty string, just as a blank line does, so callers must test Eof.
  return FNext < FLines.size() ? FLines[FNext++] : QString();
}

bool TextFile::Eof() const { return !FReading || FNext >= FLines.size(); }

void TextFile::Close() {
  FReading = false;
  if (!FOut) return;
  // Size, result and error text are gathered before FOut is released, and the throw comes last, so
  // a failed Close still leaves nothing open.
  const int64_t bytes = FOut->size();
  const bool ok = FOut->Commit();
  const QString why = FOut->errorString();
  FOut.reset();
  if (!ok) throw EInOutError(FileFault_SaveText(FFileName, bytes, why));
}
