#pragma once
// INI files in the Windows text format: "[Section]" lines and "key=value" lines, names compared
// without regard to letter case, values trimmed of blanks and of one pair of enclosing quotes,
// ";" comment lines. Every read reads the file; every write rewrites it at once (temporary name,
// rename), keeping the other sections, the comments and the order of the lines.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "platform/vcl/SysUtils.h"

class TStringList;

KG_DECLARE_ERROR(EIniFileException, EKavroError)

// The lines of one INI text, with the lookups and edits that keep everything else as it was.
class TIniText {
 public:
  static TIniText Parse(const QByteArray& Bytes);
  QByteArray Write() const;

  QStringList Sections() const;
  bool SectionExists(const QString& Section) const;
  // Key names of a section in file order (the first of duplicates).
  QStringList Keys(const QString& Section) const;
  bool Read(const QString& Section, const QString& Ident, QString& Value) const;
  void Set(const QString& Section, const QString& Ident, const QString& Value);
  void DeleteKey(const QString& Section, const QString& Ident);
  void EraseSection(const QString& Section);

  QStringList Lines;

 private:
  // Index of the header line of a section, -1 when missing; End is the line after its last line.
  int FindSection(const QString& Section, int& End) const;
  int FindKey(int Header, int End, const QString& Ident) const;
};

class TIniFile {
 public:
  explicit TIniFile(const QString& FileName) : FFileName(FileName) {}
  QString FileName() const { return FFileName; }

  QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
  // Decimal, or hexadecimal after "$" or "0x"; Default when the text is no number.
  int32_t ReadInteger(const QString& Section, const QString& Ident, int32_t Default) const;
  bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
  // "." or "," as the decimal separator; Default when the text is no number.
  double ReadFloat(const QString& Section, const QString& Ident, double Default) const;

  // EIniFileException "Unable to write to <file>" when the file cannot be written, or when a name
  // or value would break the line structure (line breaks; "=" in a key; "]" in a section).
  void WriteString(const QString& Section, const QString& Ident, const QString& Value);
  void WriteInteger(const QString& Section, const QString& Ident, int32_t Value);
  void WriteBool(const QString& Section, const QString& Ident, bool Value);
  void WriteFloat(const QString& Section, const QString& Ident, double Value);

  void ReadSection(const QString& Section, TStringList& Strings) const;
  void ReadSections(TStringList& Strings) const;
  // "key=value" entries.
  void ReadSectionValues(const QString& Section, TStringList& Strings) const;
  bool SectionExists(const QString& Section) const;
  bool ValueExists(const QString& Section, const QString& Ident) const;
  void EraseSection(const QString& Section);
  void DeleteKey(const QString& Section, const QString& Ident);
  // Writes are immediate; kept for callers that flush.
  void UpdateFile() {}

 private:
  TIniText Load(bool ForWrite = false) const;
  void Store(const TIniText& Text);

  QString FFileName;
};
