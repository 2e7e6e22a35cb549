#pragma once
// What the fuzz targets of the components' file readers check of each input, shared with the
// test that replays their seeds. Reading never crashes; a file that was read, written and read
// again gives the same curves or colours.
#include <QtCore/QByteArray>

#include "KG_Comps/PaletteGrid.h"
#include "KG_Comps/RGBCurvesdiagrammer.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"

inline bool KgFuzz_SameChannels(const TCurveChannels& a, const TCurveChannels& b) {
  for (size_t ch = 0; ch < 4; ++ch) {
    if (a[ch].size() != b[ch].size()) return false;
    for (size_t i = 0; i < a[ch].size(); ++i)
      if (a[ch][i].X != b[ch][i].X || a[ch][i].Y != b[ch][i].Y) return false;
  }
  return true;
}

// Curve files (.kcc): what is read has 2 to RGBCurves_MaxFilePoints points a curve, x increasing,
// and survives a save.
inline bool KgFuzz_KccReader(const QByteArray& Input) {
  TStringList list;
  list.SetText(DecodeTextFileBytes(Input));
  QStringList lines;
  for (int i = 0; i < list.Count(); ++i) lines << list.Strings(i);
  TCurveChannels first;
  try {
    if (!RGBCurves_ParseCurveLines(lines, first)) return true;
  } catch (const EConvertError&) {
    return true;
  }
  for (const auto& curve : first) {
    if (curve.size() < 2 || curve.size() > size_t(RGBCurves_MaxFilePoints)) return false;
    for (size_t i = 1; i < curve.size(); ++i)
      if (!(curve[i].X > curve[i - 1].X)) return false;
  }
  TCurveChannels second;
  try {
    if (!RGBCurves_ParseCurveLines(RGBCurves_CurveLines(first), second)) return false;
  } catch (const EConvertError&) {
    return false;
  }
  return KgFuzz_SameChannels(first, second);
}

// Palette files (.kpl): at most PaletteGrid_MaxColors colours, the same after a save.
inline bool KgFuzz_KplReader(const QByteArray& Input) {
  tcolorarray first;
  try {
    first = PaletteGrid_ParsePalette(Input);
  } catch (const EConvertError&) {
    return true;
  }
  if (first.size() > size_t(PaletteGrid_MaxColors)) return false;
  try {
    return PaletteGrid_ParsePalette(PaletteGrid_FormatPalette(first)) == first;
  } catch (const EConvertError&) {
    return false;
  }
}
