#pragma once
// What the colour-twist preset fuzz target checks of each input, shared with the test that
// replays its seeds. Reading never crashes; a refused file leaves the matrix as it was; a matrix
// that read is written and read back unchanged.
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <array>

#include "adjustments/FilterPresets.h"

inline bool KgFuzz_ColorTwistReader(const QByteArray& Input) {
  static QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in.kct")), out = dir.filePath(QStringLiteral("out.kct"));
  {
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Input) != Input.size()) return false;
  }
  const std::array<int32_t, 9> marker{1, -2, 3, -4, 5, -6, 7, -8, 9};
  std::array<int32_t, 9> matrix = marker;
  QString error;
  if (!ColorTwistPresetFile_Load(in, matrix, error)) return matrix == marker && !error.isEmpty();
  for (int32_t v : matrix)
    if (v < -255 || v > 255) return false;
  ColorTwistPresetFile_Save(out, matrix);
  std::array<int32_t, 9> again{};
  return ColorTwistPresetFile_Load(out, again, error) && again == matrix;
}
