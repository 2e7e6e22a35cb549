// What the curves editor computes from its curves: lookup tables, curves applied to bitmaps, the
// histogram it draws, and the curve file (.kcc).
#include <QtCore/QLocale>
#include <cmath>
#include <mutex>

#include "KG_Comps/RGBCurvesdiagrammer.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/StrConv.h"
#include "platform/vcl/StringList.h"
#include "platform/win/Dialogs.h"

namespace {
// Both strings are compared exactly on loading, so changing either one makes files saved before
// the change be passed over without an error.
const QString kHeader = QStringLiteral("Kavro Glimmerpane curves");
const QString kVersion = QStringLiteral("v.1.0");
// Indexed by channel number, in the order of TCurveChannels. Reading uses these names in error
// texts alone.
const char* const kBlockNames[4] = {"RGB", "RED", "GREEN", "BLUE"};
const QString kFilter = QStringLiteral("Curve files (*.kcc)|*.kcc");

// Takes 64 bits so that a large rounded value is limited before it is narrowed: 300 gives 255 and
// -3 gives 0.
uint8_t Clamp255(int64_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// 0 stands for no bitmap as well as for any format other than 24 or 32 bits; callers take it as
// the sign to do nothing.
int32_t BytesPerPixel(const TBitmap* b) {
  if (!b) return 0;
  return b->PixelFormat() == pf24bit ? 3 : b->PixelFormat() == pf32bit ? 4 : 0;
}

void IdentityTable(TCurveTable& t) {
  for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(i);
}

[[noreturn]] void BadFile(const QString& reason) {
  throw EConvertError(QStringLiteral("This is not a valid curve file: ") + reason);
}
}  // namespace

// Works in whole tenths: 10, 20, 30 gives 30 + 120 + 30 = 180, so 18. A negative sum goes the long
// way too, because integer division would truncate it towards zero.
int32_t RGBCurves_Luminance(int32_t R, int32_t G, int32_t B) {
  // Away from a half the extended sum rounds as the exact tenths do, without its slow rounding;
  // at a half its own representation error decides, so it is computed there.
  const int32_t tenths = 3 * R + 6 * G + B;
  if (tenths >= 0 && tenths % 10 != 5) return (tenths + 5) / 10;
  return int32_t(Round(0.3L * R + 0.6L * G + 0.1L * B));
}

int32_t RGBCurves_Lightness(int32_t R, int32_t G, int32_t B) {
  return (std::min({R, G, B}) + std::max({R, G, B})) / 2;
}

// The fallback matters for very dark colours: a pure blue of 4 has 4 tenths and so luminance 0,
// but lightness (0 + 4) / 2 = 2.
int32_t RGBCurves_LuminanceOrLightness(int32_t R, int32_t G, int32_t B) {
  const int32_t l = RGBCurves_Luminance(R, G, B);
  return l != 0 ? l : RGBCurves_Lightness(R, G, B);
}

// The weights add up to 255, so the result stays within a byte and two equal bytes come back
// unchanged. A layer of 255 over 0 gives 65.
uint8_t RGBCurves_BlendHistogramLayer(uint8_t Layer, uint8_t Buffer) {
  return uint8_t((65 * int32_t(Layer) + 190 * int32_t(Buffer)) / 255);
}

// ---- tables

void TRGBCurves::BuildEditTable(TCurveTable& Table, Byte Channel) const {
  // Outside edit mode the table is left as the caller passed it, which Tables() depends on.
  if (FCurveMode != cmPHPEditPoints) return;
  const TCurveDoublePointsarray& points = ChannelPoints(Channel);
  TCurveDSplinevector spline;
  // The spline is built once for all 256 lookups, and in a local variable, so the editor's FSpline
  // is not disturbed.
  RGBCurvesmath_BuildSpline(spline, points);
  for (int i = 0; i < 256; ++i)
    Table[size_t(i)] = uint8_t(RGBCurvesmath_SplineValueByte(spline, points, i, LongShare(), ShortShare()));
}

void TRGBCurves::BuildFunctionTable(TCurveTable& Table, Byte Channel) const {
  const TCurveValueFunction& f = FunctionOf(Channel);
  // A channel without a function counts as identity. In edit mode neither this branch nor the loop
  // below runs, and the table keeps its contents.
  if (FCurveMode == cmNoCurves || (FCurveMode == cmViewFunction && !f)) {
    IdentityTable(Table);
    return;
  }
  if (FCurveMode != cmViewFunction) return;
  for (int i = 0; i < 256; ++i) Table[size_t(i)] = Clamp255(Round(f(float(i))));
}

void TRGBCurves::BuildTables(TCurveTable& Master, TCurveTable& Red, TCurveTable& Green, TCurveTable& Blue) const {
  TCurveTable* tables[4] = {&Master, &Red, &Green, &Blue};
  for (Byte ch = 0; ch < 4; ++ch) {
    switch (FCurveMode) {
      case cmPHPEditPoints: BuildEditTable(*tables[ch], ch); break;
      case cmViewFunction: BuildFunctionTable(*tables[ch], ch); break;
      case cmNoCurves: IdentityTable(*tables[ch]); break;
    }
  }
}

// ---- applying

TCurveTables TRGBCurves::Tables() const {
  TCurveTables t;
  BuildTables(t.Master, t.Red, t.Green, t.Blue);
  // Identity has to go in first: BuildEditTable writes nothing outside edit mode, and would be
  // overwritten if the order were reversed.
  IdentityTable(t.EditMaster);
  BuildEditTable(t.EditMaster, 0);
  return t;
}

void TRGBCurves::ApplyToBitmap(TBitmap* Bitmap) const { RGBCurves_ApplyTables(Bitmap, Tables(), FMixPercent); }

void TRGBCurves::ApplyToBitmapCopy(TBitmap* Bitmap, const TBitmap* Map) const {
  RGBCurves_ApplyThroughMap(Bitmap, Map, Tables(), FMixPercent);
}

void RGBCurves_ApplyTables(TBitmap* Bitmap, const TCurveTables& Tables, int32_t MixPercent) {
  const int32_t bpp = BytesPerPixel(Bitmap);
  if (!bpp) return;
  const TCurveTable &master = Tables.Master, &red = Tables.Red, &green = Tables.Green, &blue = Tables.Blue;
  const int32_t mix = MixPercent;
  for (int32_t y = 0; y < Bitmap->Height(); ++y) {
    uint8_t* px = Bitmap->ScanLine(y);
    for (int32_t x = 0; x < Bitmap->Width(); ++x, px += bpp) {
      // Pixels are stored blue, green, red. The colour curves go first and the master works on
      // their results; a fourth byte, if present, is not touched.
      const int32_t r1 = red[px[2]], g1 = green[px[1]], b1 = blue[px[0]];
      const int32_t l = RGBCurves_LuminanceOrLightness(r1, g1, b1);
      // How much the master scales this brightness. For 100, 50, 20 the luminance is 62; if
      // master[62] is 93, k is 1.5 and the channels become 150, 75, 30. The lower limit of 1
      // prevents division by zero for black.
      const float k = float(master[size_t(l)]) / float(std::max(1, l));
      const int32_t rp = int32_t(std::min<int64_t>(255, Round((long double)r1 * k)));
      const int32_t gp = int32_t(std::min<int64_t>(255, Round((long double)g1 * k)));
      const int32_t bp = int32_t(std::min<int64_t>(255, Round((long double)b1 * k)));
      // Mixes common scaling, which keeps the channel ratios until one is capped, with the master
      // applied to each channel alone. At 50 percent, with 150 from scaling and master[100] = 130,
      // red becomes 140. For a mix of 0 to 100 this is an average of two bytes and needs no clamp.
      px[2] = uint8_t((mix * rp + (100 - mix) * master[size_t(r1)]) / 100);
      px[1] = uint8_t((mix * gp + (100 - mix) * master[size_t(g1)]) / 100);
      px[0] = uint8_t((mix * bp + (100 - mix) * master[size_t(b1)]) / 100);
    }
  }
}

void RGBCurves_ApplyThroughMap(TBitmap* Bitmap, const TBitmap* Map, const TCurveTables& Tables, int32_t MixPercent) {
  const int32_t bpp = BytesPerPixel(Bitmap);
  // Map is read with the bitmap's own x and y, so a different size would run past its rows; such
  // input leaves the bitmap unchanged.
  if (!bpp || !Map || Map->PixelFormat() != pf8bit || Map->Width() != Bitmap->Width() ||
      Map->Height() != Bitmap->Height())
    return;
  const TCurveTable& master = Tables.EditMaster;
  const int32_t mix = MixPercent;
  for (int32_t y = 0; y < Bitmap->Height(); ++y) {
    uint8_t* px = Bitmap->ScanLine(y);
    const uint8_t* m = Map->ScanLine(y);
    for (int32_t x = 0; x < Bitmap->Width(); ++x, px += bpp) {
      const int32_t M = m[x];
      // Copied before the loop writes, since c[i] is needed again for the final lookup. Index i
      // corresponds to byte 2 - i.
      const int32_t c[3] = {px[2], px[1], px[0]};  // R, G, B
      const int32_t L = RGBCurves_LuminanceOrLightness(c[0], c[1], c[2]);
      // The weight is 255 where pixel and map are equally bright and falls as they differ: L = 100
      // and M = 50 give (1 - 50/151) * 255, rounded to 171. The added 1 keeps the divisor above
      // zero when both are 0.
      const int32_t W = int32_t(Round((1.0L - (long double)std::abs(L - M) / (long double)(L + M + 1)) * 255.0L));
      // The master's change at the map's level, as a factor and as a difference: master[50] = 75
      // gives K = 1.5 and D = 25.
      const float K = float(master[size_t(M)]) / float(std::max(1, M));
      const int32_t D = int32_t(master[size_t(M)]) - M;
      for (int i = 0; i < 3; ++i) {
        const int32_t mul = int32_t(std::min<int64_t>(255, Round((long double)c[i] * K)));
        const int32_t add = D > 0 ? std::min(255, c[i] + D) : std::max(0, c[i] + D);
        const int32_t mixed = (mix * mul + (100 - mix) * add) / 100;
        // With those values, a channel of 100 gives mul 150 and add 125, mixed at 50 percent to
        // 137. If W is 171 and master[100] is 120, the result is (137 * 171 + 84 * 120) / 255 =
        // 131.
        px[2 - i] = uint8_t((mixed * W + (255 - W) * master[size_t(c[i])]) / 255);
      }
    }
  }
}

// ---- histogram

void TRGBCurves::CalcHistogram(const TBitmap* Bitmap) {
  // An unsuitable bitmap leaves the previous histogram and its Computed flag in place.
  const int32_t bpp = BytesPerPixel(Bitmap);
  if (!bpp) return;
  FHistogram.Computed = true;
  // Cleared before the bands start, because they add to these counts.
  for (auto& a : FHistogram.Counts) a.fill(0);
  // Each band of rows counts on its own, the counts are added after: the same for any number of threads.
  using TCounts = std::array<std::array<int64_t, 256>, 4>;
  std::mutex lock;
  // Both row bounds are inclusive, hence Height - 1 here and <= in the loop.
  BE_ParallelRows(0, Bitmap->Height() - 1, int64_t(Bitmap->Width()) * 64, [&](int32_t First, int32_t Last) {
    TCounts counts{};
    for (int32_t y = First; y <= Last; ++y) {
      const uint8_t* px = Bitmap->ScanLine(y);
      for (int32_t x = 0; x < Bitmap->Width(); ++x, px += bpp) {
        ++counts[0][px[2]];
        ++counts[1][px[1]];
        ++counts[2][px[0]];
        ++counts[3][size_t(RGBCurves_Luminance(px[2], px[1], px[0]))];
      }
    }
    // Held only while a finished band is added, so threads do not wait on each other for every
    // pixel.
    const std::lock_guard<std::mutex> hold(lock);
    for (size_t i = 0; i < 4; ++i)
      for (size_t v = 0; v < 256; ++v) FHistogram.Counts[i][v] += counts[i][v];
  });
  for (size_t i = 0; i < 4; ++i) {
    int64_t peak = 0, sum = 0;
    for (int64_t c : FHistogram.Counts[i]) {
      peak = std::max(peak, c);
      sum += c;
    }
    FHistogram.Peaks[i] = peak;
    // The average number of pixels per level, not the average brightness: 640 x 480 pixels give
    // 307200 / 256 = 1200.
    FHistogram.Means[i] = sum / 256;
  }
  Redraw();
}

// ---- curve files

QStringList RGBCurves_CurveLines(const TCurveChannels& Channels) {
  // Two header lines, then for each channel a title, a count, and X and Y on separate lines. Four
  // curves of two points make 2 + 4 * 6 = 26 lines.
  QStringList lines{kHeader, kVersion};
  for (size_t ch = 0; ch < 4; ++ch) {
    lines << QLatin1String(kBlockNames[ch]) + QStringLiteral(" Points") << QString::number(Channels[ch].size());
    // The shortest text that reads back as the same number: 255, 127.5, and never two x values
    // that a save would merge.
    for (const auto& p : Channels[ch])
      lines << QString::number(p.X, 'g', QLocale::FloatingPointShortest)
            << QString::number(p.Y, 'g', QLocale::FloatingPointShortest);
  }
  return lines;
}

bool RGBCurves_ParseCurveLines(const QStringList& Lines, TCurveChannels& Channels) {
  if (Lines.size() < 2 || Lines[0] != kHeader || Lines[1] != kVersion) return false;
  // Filled in place of Channels, so an exception halfway leaves the caller's curves whole.
  TCurveChannels read;
  // Index of the next unread line. After next() has advanced it, it equals the one-based number of
  // the line just read, so later messages use it as it is, while the message for an early end adds
  // 1.
  qsizetype line = 2;
  auto next = [&](const char* what) -> const QString& {
    if (line >= Lines.size())
      BadFile(QStringLiteral("it ends at line %1, where the %2 should be").arg(line + 1).arg(QLatin1String(what)));
    return Lines[line++];
  };
  for (size_t ch = 0; ch < 4; ++ch) {
    const QString block = QLatin1String(kBlockNames[ch]);
    next("block header");  // read for its place only
    const QString countText = next("number of points");
    int32_t count = 0;
    // Checked before the resize below, so a wild count in a file cannot cause a huge allocation.
    if (!TryStrToInt(countText, count) || count < 2 || count > RGBCurves_MaxFilePoints)
      BadFile(QStringLiteral("line %1 should hold the number of %2 points (2 to %3), not \"%4\"")
                  .arg(line)
                  .arg(block)
                  .arg(RGBCurves_MaxFilePoints)
                  .arg(countText.left(40)));
    read[ch].resize(size_t(count));
    for (auto& p : read[ch]) {
      double* coords[2] = {&p.X, &p.Y};
      for (double* c : coords) {
        const QString text = next("coordinate");
        if (!TryStrToFloat(text, *c))
          BadFile(QStringLiteral("line %1 should hold a number, not \"%2\"").arg(line).arg(text.left(40)));
      }
    }
    // Equal x values are refused as well as falling ones.
    for (size_t i = 1; i < read[ch].size(); ++i)
      if (!(read[ch][i].X > read[ch][i - 1].X))
        BadFile(QStringLiteral("the %1 points do not go from left to right (point %2 of %3)")
                    .arg(block)
                    .arg(i + 1)
                    .arg(read[ch].size()));
  }
  Channels = std::move(read);
  return true;
}

// Appends to List without clearing it, and takes the curves from FChannels, not from
// FWorkingPoints.
void TRGBCurves::SaveToStrings(TStringList& List) const {
  for (const QString& line : RGBCurves_CurveLines(FChannels)) List.Add(line);
}

void TRGBCurves::LoadFromStrings(const TStringList& List) {
  QStringList lines;
  for (int i = 0; i < List.Count(); ++i) lines << List.Strings(i);
  // A bad file raises before anything changed.
  if (!RGBCurves_ParseCurveLines(lines, FChannels)) return;
  // The curves have been replaced, so the working points must be loaded again before Changed().
  // The handler is called last and sees the new state.
  FActiveChannel = 0;
  LoadWorkingPoints();
  Changed();
  if (OnChangeRGBMode) OnChangeRGBMode(this);
}

void TRGBCurves::SaveCurvesWithDialog() {
  QString file;
  if (!PromptForFileName(file, kFilter, QStringLiteral("kcc"), QString(), InitialFolder, true)) return;
  TStringList list;
  SaveToStrings(list);
  try {
    list.SaveToFile(file);
  } catch (const EKavroError& e) {
    MessageDlg(e.Message, mtError, {mbOK}, 0);
  }
}

bool TRGBCurves::LoadCurvesWithDialog() {
  QString file;
  if (!PromptForFileName(file, kFilter, QStringLiteral("kcc"), QString(), InitialFolder, false)) return false;
  // Parsing happens inside the try as well, so a malformed file is reported with its name and the
  // curves stay as they were.
  try {
    TStringList list;
    list.LoadFromFile(file);
    LoadFromStrings(list);
  } catch (const EKavroError& e) {
    MessageDlg(file + QStringLiteral("\n") + e.Message, mtError, {mbOK}, 0);
    return false;
  }
  return true;
}
