#pragma once
// Picture kinds by file extension: the numbered file formats, the masks of the open and save
// dialogs, default extensions, and the switch text of the camera raw converter.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <optional>

class TIniFile;

// No format; also unset coordinates and the default window position.
constexpr int32_t UnsetMarker = -12345;

// The numbered file formats. The numbers are stored (the raw pictures' default conversion in the
// options): never renumber; convert a stored number with FileFormats_FromStored.
enum class TFileFormat : int32_t {
  Project = 0,
  LayeredPsd = 1,
  Jpeg = 2,
  Gif = 3,
  Bmp = 4,
  Png = 5,
  Pcx = 6,
  Tiff = 7,
  Video = 8,
  Targa = 9,
  Jpeg2000CodeStream = 10,
  Jpeg2000 = 11,
  Icon = 12,
  PortableAnyMap = 13,
  PortablePixmap = 14,
  PortableGreymap = 15,
  PortableBitmap = 16,
  CameraRaw = 100,
  // The groups: every readable picture, every readable one but raw, every one that can be saved.
  AllReadable = 1000,
  AllReadableButRaw = 1010,
  AllSavable = 1100,
  None = UnsetMarker,
};

// The format a stored number names; empty for a number that names none (None included).
std::optional<TFileFormat> FileFormats_FromStored(int32_t Stored);
constexpr int32_t FileFormats_ToStored(TFileFormat Format) { return static_cast<int32_t>(Format); }

// GIFs are written LZW-compressed while set (the save window's writes pass it on).
extern bool G_GifFlag;

// The extension list of a format, dots included; empty for the portable formats and None.
const QStringList& FileFormats_Extensions(TFileFormat FormatId);

bool FileFormats_MatchesAny(const QString& Text, const QStringList& List);
bool FileFormats_IsExtensionOf(const QString& Ext, TFileFormat FormatId);
// The first of Project..Icon, CameraRaw, AllReadableButRaw, AllReadable whose list holds Ext; None
// when none does.
TFileFormat FileFormats_FormatFromExtension(const QString& Ext);
// "*" + extension + Separator per entry, at most 254 characters; "*.*" for ids without a mask.
QString FileFormats_BuildFileMask(TFileFormat FormatId, const QString& Separator);
// For CameraRaw (unless NoRecurse) the default extension of the format the global options name.
QString FileFormats_DefaultExtension(TFileFormat FormatId, bool NoRecurse);

// The raw converter's switches from section "RawImport_General" of the INI file.
QString RawImport_BuildSwitches(const TIniFile& IniFile);
QString RawImport_AddIntSwitch(const QString& Text, const QString& Letter, int32_t Number);
QString RawImport_AddTextSwitch(const QString& Text, const QString& Letter, const QString& Value);
