#pragma once
// Picture kinds by file extension: the numbered file formats, the masks of the open and save
// dialogs, default extensions, and the switch text of the camera raw converter.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

class TIniFile;

// 0 project, 1 layered Photoshop, 2 JPEG, 3 GIF, 4 BMP, 5 PNG, 6 PCX, 7 TIFF and fax, 8 video,
// 9 Targa, 10 JPEG 2000 code stream, 11 JPEG 2000, 12 icon, 13..16 portable any/pix/grey/bitmap,
// 100 camera raw, 1000 every readable picture, 1010 every readable one but raw, 1100 every
// picture that can be saved.
using FileFormat = int32_t;

// No format; also unset coordinates and the default window position.
constexpr int32_t UnsetMarker = -12345;

// GIFs are written LZW-compressed while set (the save window's writes pass it on).
extern bool G_GifFlag;

// The extension list of a format, dots included; empty for ids without one (13 to 16 included).
const QStringList& FileFormats_Extensions(FileFormat FormatId);

bool FileFormats_MatchesAny(const QString& Text, const QStringList& List);
bool FileFormats_IsExtensionOf(const QString& Ext, FileFormat FormatId);
// The first of 0..12, 100, 1010, 1000 whose list holds Ext; UnsetMarker when none does.
FileFormat FileFormats_FormatFromExtension(const QString& Ext);
// "*" + extension + Separator per entry, at most 254 characters; "*.*" for ids without a mask.
QString FileFormats_BuildFileMask(FileFormat FormatId, const QString& Separator);
// For 100 (unless NoRecurse) the default extension of the format the global options name.
QString FileFormats_DefaultExtension(FileFormat FormatId, bool NoRecurse);

// The raw converter's switches from section "RawImport_General" of the INI file.
QString RawImport_BuildSwitches(const TIniFile& IniFile);
QString RawImport_AddIntSwitch(const QString& Text, const QString& Letter, int32_t Number);
QString RawImport_AddTextSwitch(const QString& Text, const QString& Letter, const QString& Value);
