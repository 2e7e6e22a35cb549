#pragma once
// Named parameter sets of the Filters dialog, kept per filter id in the filter presets store, and
// the colour-twisting preset files (".kct": nine lines, one signed integer each).
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <cstdint>

#include "adjustments/FilterDispatcher.h"

// The names saved for FilterId, sorted.
QStringList FilterPresets_Names(int32_t FilterId);
// False when there is no such preset (Settings unchanged).
bool FilterPresets_Load(int32_t FilterId, const QString& Name, TFilterSettings& Settings);
// Replaces a preset of the same name; the store is written through a temporary file. Raises
// EKavroXmlError when it cannot be written, or when the file on disc could not be read (so that
// saving never replaces presets it failed to read).
void FilterPresets_Save(int32_t FilterId, const QString& Name, const TFilterSettings& Settings);
void FilterPresets_Delete(int32_t FilterId, const QString& Name);

// Writes the nine matrix values (UpDown11..UpDown19) through a temporary file; raises EInOutError.
void ColorTwistPresetFile_Save(const QString& FileName, const std::array<int32_t, 9>& Matrix);
// Reads a preset file: exactly nine lines, each a signed integer within -255..255. On any other
// content returns false with a message naming the file, and Matrix is left as it was.
bool ColorTwistPresetFile_Load(const QString& FileName, std::array<int32_t, 9>& Matrix, QString& Error);
