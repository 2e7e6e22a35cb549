#pragma once
// The settings store: every call opens its key below SettingsRootKey (HKEY_CURRENT_USER), reads
// or writes one value and closes the key again; nothing is cached. A section is a sub-key; its
// name is appended unchanged, so "Batch\TFormBatch_Save" names a key two levels down.
#include <QtCore/QString>
#include <cstdint>

#include "platform/win/Registry.h"

inline constexpr QLatin1String SettingsRootKey("\\Software\\Varnhold_software\\Kavro_6_0\\");

// Readers: Default when the section or the value is missing, or when the stored value has
// another type. Reading leaves the section key behind.
bool RegReadBool(const QString& Section, const QString& Name, bool Default);
int32_t RegReadInteger(const QString& Section, const QString& Name, int32_t Default);
double RegReadFloat(const QString& Section, const QString& Name, double Default);
QString RegReadString(const QString& Section, const QString& Name, const QString& Default);
// A string value of any root key and full key path; empty when the key or value is missing.
// Opens the key read-only: it creates nothing.
QString RegReadRootString(HKEY RootKey, const QString& Path, const QString& Name);

// Writers: nothing is written when the section key cannot be opened or created.
void RegWriteBool(const QString& Section, const QString& Name, bool Value);
void RegWriteInteger(const QString& Section, const QString& Name, int32_t Value);
void RegWriteFloat(const QString& Section, const QString& Name, double Value);
void RegWriteString(const QString& Section, const QString& Name, const QString& Value);

void RegCreateSection(const QString& Section);
// Creates nothing.
bool RegSectionExists(const QString& Section);
// Only when OldSection exists and NewSection does not: copies values and sub-keys, then deletes
// OldSection when DeleteOld is set.
void RegMoveSection(const QString& OldSection, const QString& NewSection, bool DeleteOld);
void RegDeleteSection(const QString& Section);
// An existing NewName wins (OldName is deleted); otherwise OldName's data and type move to
// NewName, unless OldName's data is empty.
void RegRenameValue(const QString& Section, const QString& OldName, const QString& NewName);
