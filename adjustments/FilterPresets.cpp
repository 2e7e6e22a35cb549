/*
 * Keeps named parameter sets as flat "Preset" elements under the root of the XML document held by
 * FilterDefs_Store, and reads and writes nine-line matrix files that have nothing to do with that
 * store. A preset is identified by its filter id and name together. Listing and loading only read
 * the tree in memory; saving and deleting change it first and then write the whole document
 * through WriteStore, which raises EKavroXmlError on failure.
 */
#include "adjustments/FilterPresets.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <pugixml.hpp>
#include <sstream>

#include "adjustments/Kavro_Editor_Filter_Defs.h"
#include "base/Kavro_XML_INIHandler.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/TextFile.h"

namespace {

const char* const PresetElement = "Preset";

pugi::xml_node Root() { return FilterDefs_Store().Document->document_element(); }

// The name is compared as UTF-8 bytes, so case matters. An element without a "filter" attribute
// counts as id -1. No match gives a null node, which tests as false.
pugi::xml_node FindPreset(int32_t FilterId, const QString& Name) {
  const QByteArray name = Name.toUtf8();
  for (pugi::xml_node n : Root().children(PresetElement))
    if (n.attribute("filter").as_int(-1) == FilterId && name == n.attribute("name").value()) return n;
  return {};
}

// Comma-separated in array order: {255, 0, 0} gives "255,0,0", the form SplitInts reads back.
template <size_t N>
QString JoinInts(const std::array<int32_t, N>& Values) {
  QStringList parts;
  for (int32_t v : Values) parts << QString::number(v);
  return parts.join(QLatin1Char(','));
}

// All or nothing: Values changes only when the text holds exactly N whole numbers. A missing
// attribute reads as "", which splits into one empty part, so the caller's 9 or 25 values stay.
template <size_t N>
void SplitInts(const char* Text, std::array<int32_t, N>& Values) {
  const QStringList parts = QString::fromUtf8(Text).split(QLatin1Char(','));
  if (parts.size() != qsizetype(N)) return;
  std::array<int32_t, N> read{};
  for (size_t i = 0; i < N; ++i) {
    bool ok = false;
    read[i] = parts[qsizetype(i)].trimmed().toInt(&ok);
    if (!ok) return;
  }
  Values = read;
}

// Refuses to write while the store is marked broken, then serialises the complete document in
// memory, so that the file is replaced from finished text in one call.
void WriteStore() {
  TKavro_XML_INIHandler& store = FilterDefs_Store();
  if (FilterDefs_StoreBroken())
    throw EKavroXmlError(QStringLiteral("The filter presets file \"%1\" cannot be read; it is left as it is and "
                                        "no preset was saved.")
                             .arg(store.FileName));
  std::ostringstream out;
  store.Document->save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  const std::string text = out.str();
  QString why;
  if (!WriteFileAtomic(store.FileName, text.data(), int64_t(text.size()), &why, FileFault_SystemText))
    throw EKavroXmlError(QStringLiteral("Cannot write file \"%1\". %2").arg(store.FileName, why));
}

}  // namespace

QStringList FilterPresets_Names(int32_t FilterId) {
  QStringList names;
  for (pugi::xml_node n : Root().children(PresetElement))
    if (n.attribute("filter").as_int(-1) == FilterId) names << QString::fromUtf8(n.attribute("name").value());
  // Sorting ignores case but FindPreset does not, so "Soft" and "soft" are two presets listed side
  // by side.
  names.sort(Qt::CaseInsensitive);
  return names;
}

bool FilterPresets_Load(int32_t FilterId, const QString& Name, TFilterSettings& s) {
  const pugi::xml_node n = FindPreset(FilterId, Name);
  if (!n) return false;
  // The field's present value is the default, so an attribute missing from the element leaves that
  // setting as the caller passed it in.
  auto i = [&](const char* key, int32_t& v) { v = n.attribute(key).as_int(v); };
  auto b = [&](const char* key, bool& v) { v = n.attribute(key).as_bool(v); };
  for (int k = 0; k < 5; ++k) i(QStringLiteral("S%1").arg(k + 1).toLatin1().constData(), s.S[size_t(k)]);
  // Read as unsigned to match the unsigned value FilterPresets_Save writes.
  s.Color = TColor(n.attribute("Color").as_uint(s.Color));
  i("FilterBlendMode", s.FilterBlendMode);
  i("ColorBlendMode", s.ColorBlendMode);
  i("PreserveLum", s.PreserveLum);
  i("FilterSim", s.FilterSim);
  b("BlackWhite", s.BlackWhite);
  i("Sepia", s.Sepia);
  b("Colored", s.Colored);
  i("ButtonizeLight", s.ButtonizeLight);
  i("FrameLight", s.FrameLight);
  i("Noise", s.Noise);
  i("Ripple", s.Ripple);
  i("BilateralType", s.BilateralType);
  i("Watercolor", s.Watercolor);
  s.USMRadius = n.attribute("USMRadius").as_double(s.USMRadius);
  s.USMAmount = n.attribute("USMAmount").as_double(s.USMAmount);
  i("USMEqualize", s.USMEqualize);
  SplitInts(n.attribute("Kernel").value(), s.Kernel);
  SplitInts(n.attribute("Twist").value(), s.Twist);
  return true;
}

void FilterPresets_Save(int32_t FilterId, const QString& Name, const TFilterSettings& s) {
  pugi::xml_node root = Root();
  // The old element is removed and a new one appended, so a replaced preset moves to the end of
  // the document. The attribute names below must stay the same as those FilterPresets_Load asks
  // for.
  if (pugi::xml_node old = FindPreset(FilterId, Name)) root.remove_child(old);
  pugi::xml_node n = root.append_child(PresetElement);
  n.append_attribute("filter") = FilterId;
  n.append_attribute("name") = Name.toUtf8().constData();
  for (int k = 0; k < 5; ++k) n.append_attribute(QStringLiteral("S%1").arg(k + 1).toLatin1().constData()) = s.S[size_t(k)];
  n.append_attribute("Color") = unsigned(s.Color);
  n.append_attribute("FilterBlendMode") = s.FilterBlendMode;
  n.append_attribute("ColorBlendMode") = s.ColorBlendMode;
  n.append_attribute("PreserveLum") = s.PreserveLum;
  n.append_attribute("FilterSim") = s.FilterSim;
  n.append_attribute("BlackWhite") = s.BlackWhite;
  n.append_attribute("Sepia") = s.Sepia;
  n.append_attribute("Colored") = s.Colored;
  n.append_attribute("ButtonizeLight") = s.ButtonizeLight;
  n.append_attribute("FrameLight") = s.FrameLight;
  n.append_attribute("Noise") = s.Noise;
  n.append_attribute("Ripple") = s.Ripple;
  n.append_attribute("BilateralType") = s.BilateralType;
  n.append_attribute("Watercolor") = s.Watercolor;
  n.append_attribute("USMRadius") = s.USMRadius;
  n.append_attribute("USMAmount") = s.USMAmount;
  n.append_attribute("USMEqualize") = s.USMEqualize;
  n.append_attribute("Kernel") = JoinInts(s.Kernel).toUtf8().constData();
  n.append_attribute("Twist") = JoinInts(s.Twist).toUtf8().constData();
  WriteStore();
}

void FilterPresets_Delete(int32_t FilterId, const QString& Name) {
  // An unknown preset leaves both the tree and the file alone.
  if (pugi::xml_node old = FindPreset(FilterId, Name)) {
    Root().remove_child(old);
    WriteStore();
  }
}

void ColorTwistPresetFile_Save(const QString& FileName, const std::array<int32_t, 9>& Matrix) {
  TextFile f;
  f.Rewrite(FileName);
  // One value per line in array order, the order in which ColorTwistPresetFile_Load fills the
  // matrix.
  for (int32_t v : Matrix) f.WriteLn(QString::number(v));
  f.Close();
}

bool ColorTwistPresetFile_Load(const QString& FileName, std::array<int32_t, 9>& Matrix, QString& Error) {
  const QString bad = QStringLiteral("\"%1\" is not a color twisting preset: it must hold nine lines, each a "
                                     "whole number from -255 to 255.")
                          .arg(QFileInfo(FileName).fileName());
  QStringList lines;
  try {
    TextFile f;
    f.Reset(FileName);
    while (!f.Eof()) lines << f.ReadLn();
  } catch (const EKavroError& e) {
    // A file that cannot be opened or read reports the exception's own message, not the one about
    // wrong content.
    Error = e.Message;
    return false;
  }
  // A final line break leaves no tenth line; blank lines at the end do not count.
  while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
  // A blank line between numbers still counts, so nine values with a gap make ten lines and are
  // refused.
  if (lines.size() != 9) {
    Error = bad;
    return false;
  }
  std::array<int32_t, 9> read{};
  for (int i = 0; i < 9; ++i) {
    bool ok = false;
    read[size_t(i)] = lines[i].trimmed().toInt(&ok);
    // Spaces around a number are trimmed: " -255 " passes, while "256" and "1.5" are refused.
    if (!ok || read[size_t(i)] < -255 || read[size_t(i)] > 255) {
      Error = bad;
      return false;
    }
  }
  Matrix = read;
  return true;
}
