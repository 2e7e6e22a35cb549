#pragma once
// The test plug-ins built beside the tests, and small ELF files made in memory for the catalogue.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <utility>
#include <vector>
#include "kg_paths.h"

inline QString TestPluginFolder() { return QStringLiteral(KG_TEST_PLUGINS); }
inline QString TestPluginPath(const char* Name) {
  return TestPluginFolder() + QStringLiteral("/kgt_") + QLatin1String(Name) + QStringLiteral(".so");
}

// A little-endian 64-bit ELF file holding only the named sections.
QByteArray MakeElf(const std::vector<std::pair<QByteArray, QByteArray>>& Sections);
// One resource of a metadata section: its length, the bytes, padding to 4.
QByteArray PiplRecord(const QByteArray& Resource);
// A property: vendor, byte-reversed key, id, length, the data padded to 4.
QByteArray PiplProperty(const char* Key, const QByteArray& Data);
// A resource: 16-bit version, list version, Count (the properties' own count unless given).
QByteArray PiplResource(const std::vector<QByteArray>& Properties, int Count = -1);
