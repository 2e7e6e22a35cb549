#pragma once
// What the fuzz targets check of each input, shared with the test that replays their seeds.
// Reading never crashes; what was read, written and read again is what was read.
#include <QtCore/QByteArray>

#include "platform/vcl/IniFile.h"
#include "platform/win/Registry.h"

// The hive text a reader makes of the input is a fixed point of writing and reading.
inline bool KgFuzz_RegistryReader(const QByteArray& Input) {
  const QString root = QStringLiteral("HKEY_CURRENT_USER");
  TRegKeyNode first;
  RegistryFile_Parse(Input, root, first);
  const QByteArray written = RegistryFile_Write(first, root);
  TRegKeyNode second;
  if (RegistryFile_Parse(written, root, second) != 0) return false;
  return RegistryFile_Write(second, root) == written;
}

// Every value survives writing the text back, and one edit changes that value only.
inline bool KgFuzz_IniReader(const QByteArray& Input) {
  const TIniText text = TIniText::Parse(Input);
  TIniText again = TIniText::Parse(text.Write());
  if (again.Sections() != text.Sections()) return false;
  auto sameValues = [&](const TIniText& a, const TIniText& b, const QString& skipSection) {
    for (const QString& s : a.Sections()) {
      if (QString::compare(s, skipSection, Qt::CaseInsensitive) == 0) continue;
      if (a.Keys(s) != b.Keys(s)) return false;
      for (const QString& k : a.Keys(s)) {
        QString va, vb;
        if (!a.Read(s, k, va) || !b.Read(s, k, vb) || va != vb) return false;
      }
    }
    return true;
  };
  if (!sameValues(text, again, QString())) return false;
  again.Set(QStringLiteral("Fuzz_Section"), QStringLiteral("Fuzz_Key"), QStringLiteral("value"));
  const TIniText edited = TIniText::Parse(again.Write());
  QString v;
  return edited.Read(QStringLiteral("Fuzz_Section"), QStringLiteral("Fuzz_Key"), v) &&
         v == QLatin1String("value") && sameValues(text, edited, QStringLiteral("Fuzz_Section"));
}
