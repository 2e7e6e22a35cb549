/*
 * Reads and edits INI text as a list of whole lines, so that the lines an edit does not touch keep
 * their text. A lookup first finds the header of the section, then scans the lines up to the next
 * header. The file class holds only a name: each read loads and parses the file anew, and each
 * write loads it, edits the lines and stores the result. The typed reads and writes go through the
 * string ones and so share their lookup and checks.
 */
#include "platform/vcl/IniFile.h"

#include <QtCore/QFile>

#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/StringList.h"

namespace {

bool IsComment(const QString& trimmed) { return trimmed.startsWith(QLatin1Char(';')); }

// The section name of a header line, or a null text when the line is none.
QString HeaderName(const QString& line) {
  const QString t = line.trimmed();
  if (!t.startsWith(QLatin1Char('['))) return QString();
  const int close = t.indexOf(QLatin1Char(']'));
  if (close < 0) return QString();
  // Blanks inside the brackets are dropped and text after the first "]" is ignored, so "[ Main ]
  // x" names the section "Main".
  const QString name = t.mid(1, close - 1).trimmed();
  // A null result means "no header", so "[]" must give an empty name that is not null; otherwise
  // its lines would count as part of the section before.
  return name.isNull() ? QStringLiteral("") : name;
}

// The split is at the first "=", so "a=b=c" gives the key "a" and the value "b=c". A line with
// nothing before the "=" returns false, yet key and value have been overwritten by then.
bool SplitKeyLine(const QString& line, QString& key, QString& value) {
  const QString t = line.trimmed();
  if (t.isEmpty() || IsComment(t) || t.startsWith(QLatin1Char('['))) return false;
  const int eq = t.indexOf(QLatin1Char('='));
  if (eq < 0) return false;
  key = t.left(eq).trimmed();
  value = t.mid(eq + 1).trimmed();
  // The size check keeps a single quote character from serving as both ends. Trimming came first,
  // so blanks inside the quotes survive.
  if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) &&
      value.endsWith(value[0]))
    value = value.mid(1, value.size() - 2);
  return !key.isEmpty();
}

bool Same(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

// A break inside a name or value would turn into extra lines when the file is next parsed; a null
// character is refused with them.
bool HasLineBreak(const QString& s) {
  return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

}  // namespace

TIniText TIniText::Parse(const QByteArray& Bytes) {
  TIniText t;
  QString text = DecodeTextFileBytes(Bytes);
  // Byte-order marks at the start are no part of the first line.
  while (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  // CR LF, a lone CR and a lone LF each end a line; the LF after a CR is skipped so that the pair
  // does not add an empty line.
  int start = 0;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) {
      t.Lines << text.mid(start, i - start);
      if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
      start = i + 1;
    }
  }
  // Text after the last break is still a line; a file that ends in a break gets no empty line at
  // its end.
  if (start < text.size()) t.Lines << text.mid(start);
  return t;
}

// The output is UTF-8 with CR LF after each line, the last one included, whatever line ends were
// read.
QByteArray TIniText::Write() const {
  QString out;
  for (const QString& l : Lines) out += l + QStringLiteral("\r\n");
  return out.toUtf8();
}

// The first header of that name wins, and a later section of the same name is not searched. For
// the lines "[A]", "x=1", "[B]" section A gives 0 with End = 2.
int TIniText::FindSection(const QString& Section, int& End) const {
  for (int i = 0; i < Lines.size(); ++i) {
    const QString name = HeaderName(Lines[i]);
    if (name.isNull() || !Same(name, Section)) continue;
    End = i + 1;
    while (End < Lines.size() && HeaderName(Lines[End]).isNull()) ++End;
    return i;
  }
  End = -1;
  return -1;
}

// Of duplicate keys the first one is found, which makes it the one read, replaced or deleted.
int TIniText::FindKey(int Header, int End, const QString& Ident) const {
  QString key, value;
  for (int i = Header + 1; i < End; ++i)
    if (SplitKeyLine(Lines[i], key, value) && Same(key, Ident)) return i;
  return -1;
}

QStringList TIniText::Sections() const {
  QStringList out;
  for (const QString& l : Lines) {
    const QString name = HeaderName(l);
    if (name.isNull()) continue;
    bool seen = false;
    // Names that differ only in letter case count as one, listed in the spelling met first.
    for (const QString& s : out) seen = seen || Same(s, name);
    if (!seen) out << name;
  }
  return out;
}

bool TIniText::SectionExists(const QString& Section) const {
  int end = 0;
  return FindSection(Section, end) >= 0;
}

QStringList TIniText::Keys(const QString& Section) const {
  QStringList out;
  int end = 0;
  const int header = FindSection(Section, end);
  if (header < 0) return out;
  QString key, value;
  for (int i = header + 1; i < end; ++i) {
    if (!SplitKeyLine(Lines[i], key, value)) continue;
    bool seen = false;
    for (const QString& k : out) seen = seen || Same(k, key);
    if (!seen) out << key;
  }
  return out;
}

// Value is left untouched when the section or the key is missing.
bool TIniText::Read(const QString& Section, const QString& Ident, QString& Value) const {
  int end = 0;
  const int header = FindSection(Section, end);
  if (header < 0) return false;
  const int line = FindKey(header, end, Ident);
  if (line < 0) return false;
  QString key;
  return SplitKeyLine(Lines[line], key, Value);
}

void TIniText::Set(const QString& Section, const QString& Ident, const QString& Value) {
  const QString entry = Ident + QLatin1Char('=') + Value;
  int end = 0;
  const int header = FindSection(Section, end);
  if (header < 0) {
    // A blank line sets the new section off, unless the text is empty or already ends in one.
    if (!Lines.isEmpty() && !Lines.last().trimmed().isEmpty()) Lines << QString();
    Lines << QLatin1Char('[') + Section + QLatin1Char(']') << entry;
    return;
  }
  const int line = FindKey(header, end, Ident);
  if (line >= 0) {
    // The whole line is replaced, so the key takes the spelling given here and old quotes or
    // blanks around the "=" go.
    Lines[line] = entry;
    return;
  }
  // After the last non-blank line of the section, so that a blank line before the next stays.
  int at = end;
  while (at > header + 1 && Lines[at - 1].trimmed().isEmpty()) --at;
  // With the header at 0, "x=1" at 1, a blank at 2 and the next header at 3, the entry goes in at
  // 2. Stopping at header + 1 keeps it below the header when the section holds only blanks.
  Lines.insert(at, entry);
}

void TIniText::DeleteKey(const QString& Section, const QString& Ident) {
  int end = 0;
  const int header = FindSection(Section, end);
  if (header < 0) return;
  const int line = FindKey(header, end, Ident);
  if (line >= 0) Lines.removeAt(line);
}

void TIniText::EraseSection(const QString& Section) {
  int end = 0;
  const int header = FindSection(Section, end);
  // Comments and blank lines up to the next header go with the section.
  if (header >= 0) Lines.remove(header, end - header);
}

// ---------------------------------------------------------------------------------------------
TIniText TIniFile::Load(bool ForWrite) const {
  QFile f(FFileName);
  if (!f.open(QIODevice::ReadOnly)) {
    // A file that exists but cannot be read must not be replaced by the one line we write.
    if (ForWrite && f.exists())
      throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FFileName));
    // A missing file counts as empty text: reads then give their defaults, and a write starts a
    // new file.
    return TIniText();
  }
  return TIniText::Parse(f.readAll());
}

void TIniFile::Store(const TIniText& Text) {
  const QByteArray bytes = Text.Write();
  if (!WriteFileAtomic(FFileName, bytes.constData(), bytes.size()))
    throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FFileName));
}

// A key that is there with an empty value gives the empty text, not Default.
QString TIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const {
  QString value;
  return Load().Read(Section, Ident, value) ? value : Default;
}

int32_t TIniFile::ReadInteger(const QString& Section, const QString& Ident, int32_t Default) const {
  // A missing key gives a null text, which fails the conversion below and so ends in Default as
  // well.
  const QString s = ReadString(Section, Ident, QString());
  bool ok = false;
  qlonglong v = 0;
  if (s.startsWith(QLatin1Char('$')))
    v = s.mid(1).toLongLong(&ok, 16);
  else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    v = s.mid(2).toLongLong(&ok, 16);
  else
    v = s.toLongLong(&ok, 10);
  // The 64-bit value lets the range be checked: "$FFFFFFFF" is 4294967295, too large for the
  // result, and gives Default rather than -1.
  if (!ok || v < INT32_MIN || v > INT32_MAX) return Default;
  return int32_t(v);
}

// Any number but 0 is true; a word such as "yes" is no number and gives Default.
bool TIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default) const {
  QString s = ReadString(Section, Ident, QString());
  if (s.isEmpty()) return Default;
  // "1,5" reads as 1.5, while "1,234.5" becomes "1.234.5", which is no number and gives Default.
  s.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = s.toDouble(&ok);
  return ok ? v : Default;
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
  // Checked before the file is loaded, so a refused write leaves it unchanged. An "=" in the key
  // would move the split, and a "]" would end the section name early.
  if (HasLineBreak(Section) || HasLineBreak(Ident) || HasLineBreak(Value) ||
      Section.contains(QLatin1Char(']')) || Ident.contains(QLatin1Char('=')) || Ident.trimmed().isEmpty())
    throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FFileName));
  TIniText t = Load(true);
  t.Set(Section, Ident, Value);
  Store(t);
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int32_t Value) {
  WriteString(Section, Ident, QString::number(Value));
}

void TIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value) {
  WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value) {
  // With 15 significant digits 0.1 is stored as "0.1"; 17 would give 0.10000000000000001.
  WriteString(Section, Ident, QString::number(Value, 'g', 15));
}

void TIniFile::ReadSection(const QString& Section, TStringList& Strings) const {
  Strings.Clear();
  for (const QString& k : Load().Keys(Section)) Strings.Add(k);
}

void TIniFile::ReadSections(TStringList& Strings) const {
  Strings.Clear();
  for (const QString& s : Load().Sections()) Strings.Add(s);
}

void TIniFile::ReadSectionValues(const QString& Section, TStringList& Strings) const {
  Strings.Clear();
  // Keys and values come from one load, so the list cannot mix two states of the file.
  const TIniText t = Load();
  for (const QString& k : t.Keys(Section)) {
    QString value;
    t.Read(Section, k, value);
    Strings.Add(k + QLatin1Char('=') + value);
  }
}

bool TIniFile::SectionExists(const QString& Section) const { return Load().SectionExists(Section); }

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const {
  QString value;
  return Load().Read(Section, Ident, value);
}

void TIniFile::EraseSection(const QString& Section) {
  TIniText t = Load(true);
  // Without the section there is nothing to change, and the file is not rewritten.
  if (!t.SectionExists(Section)) return;
  t.EraseSection(Section);
  Store(t);
}

void TIniFile::DeleteKey(const QString& Section, const QString& Ident) {
  TIniText t = Load(true);
  QString value;
  if (!t.Read(Section, Ident, value)) return;
  t.DeleteKey(Section, Ident);
  Store(t);
}
