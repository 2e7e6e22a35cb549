/*
 * Each call works through its own short-lived TRegistry object. The typed readers and writers hand
 * a lambda to ReadSetting or WriteSetting, which build the full key, open it and absorb
 * ERegistryException, so a caller gets its default or an unwritten value instead of that
 * exception. RegReadRootString does the same for other root keys, while the functions on whole
 * sections call TRegistry directly and have no such catch.
 */
#include "base/RegistrySettings.h"

namespace {

// The root already ends in a backslash, so Section must not start with one.
QString SectionKey(const QString& Section) { return SettingsRootKey + Section; }

// Opens the section (creating it) and runs Read when the value exists. A value of another type
// reads as missing, so a damaged or hand-edited settings file never stops the program.
template <class T, class Reader>
T ReadSetting(const QString& Section, const QString& Name, T Default, Reader Read) {
  TRegistry reg;
  try {
    // ValueExists comes before Read so that a missing value takes the default path without an
    // exception.
    if (reg.OpenKey(SectionKey(Section), true) && reg.ValueExists(Name)) return Read(reg);
  } catch (const ERegistryException&) {
  }
  // Reached when the key does not open, the value is missing or Read throws.
  return Default;
}

// Write runs only on an opened key. An exception ends it at that point: steps already done stay,
// later ones are skipped.
template <class Writer>
void WriteSetting(const QString& Section, Writer Write) {
  TRegistry reg;
  try {
    if (reg.OpenKey(SectionKey(Section), true)) Write(reg);
  } catch (const ERegistryException&) {
    // A name the store cannot hold: nothing is written, as for a key that cannot be opened.
  }
}

}  // namespace

bool RegReadBool(const QString& Section, const QString& Name, bool Default) {
  return ReadSetting(Section, Name, Default, [&](TRegistry& r) { return r.ReadBool(Name); });
}

int32_t RegReadInteger(const QString& Section, const QString& Name, int32_t Default) {
  return ReadSetting(Section, Name, Default, [&](TRegistry& r) { return r.ReadInteger(Name); });
}

double RegReadFloat(const QString& Section, const QString& Name, double Default) {
  return ReadSetting(Section, Name, Default, [&](TRegistry& r) { return r.ReadFloat(Name); });
}

QString RegReadString(const QString& Section, const QString& Name, const QString& Default) {
  return ReadSetting(Section, Name, Default, [&](TRegistry& r) { return r.ReadString(Name); });
}

QString RegReadRootString(HKEY RootKey, const QString& Path, const QString& Name) {
  TRegistry reg;
  // The root must be set before the path is opened, since the path is looked up below it.
  reg.SetRootKey(RootKey);
  try {
    if (reg.OpenKeyReadOnly(Path) && reg.ValueExists(Name)) return reg.ReadString(Name);
  } catch (const ERegistryException&) {
  }
  // A stored empty string gives the same result, so callers cannot tell it from a missing value.
  return QString();
}

void RegWriteBool(const QString& Section, const QString& Name, bool Value) {
  WriteSetting(Section, [&](TRegistry& r) { r.WriteBool(Name, Value); });
}

void RegWriteInteger(const QString& Section, const QString& Name, int32_t Value) {
  WriteSetting(Section, [&](TRegistry& r) { r.WriteInteger(Name, Value); });
}

void RegWriteFloat(const QString& Section, const QString& Name, double Value) {
  WriteSetting(Section, [&](TRegistry& r) { r.WriteFloat(Name, Value); });
}

void RegWriteString(const QString& Section, const QString& Name, const QString& Value) {
  WriteSetting(Section, [&](TRegistry& r) { r.WriteString(Name, Value); });
}

void RegCreateSection(const QString& Section) { TRegistry().CreateKey(SectionKey(Section)); }

bool RegSectionExists(const QString& Section) { return TRegistry().KeyExists(SectionKey(Section)); }

void RegMoveSection(const QString& OldSection, const QString& NewSection, bool DeleteOld) {
  TRegistry().MoveKey(SectionKey(OldSection), SectionKey(NewSection), DeleteOld);
}

void RegDeleteSection(const QString& Section) { TRegistry().DeleteKey(SectionKey(Section)); }

void RegRenameValue(const QString& Section, const QString& OldName, const QString& NewName) {
  // Value names ignore letter case: a rename to the same name would delete the value.
  if (QString::compare(OldName, NewName, Qt::CaseInsensitive) == 0) return;
  WriteSetting(Section, [&](TRegistry& r) {
    if (r.ValueExists(NewName)) {
      if (r.ValueExists(OldName)) r.DeleteValue(OldName);
      return;
    }
    uint32_t type = 0;
    QByteArray data;
    // Raw bytes and type are carried over, so one routine serves values of every type.
    if (!r.ReadRaw(OldName, type, data) || data.isEmpty()) return;
    r.WriteRaw(NewName, type, data);
    // Deleting comes last: if WriteRaw throws, the value survives under OldName.
    r.DeleteValue(OldName);
  });
}
