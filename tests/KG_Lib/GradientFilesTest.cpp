/*
 * Checks that gradients and gradient lists come back unchanged from streams, files and the
 * clipboard, and that damaged input raises an error and leaves the target as it was. A fully
 * populated sample is saved, loaded into a plain black and white gradient, and both are flattened
 * into number vectors for comparison. Malformed and partial streams are made by patching the bytes
 * of a saved one or by writing chunks one at a time. A stream has to be rewound before it is
 * loaded, which the helpers that return one take care of.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "KG_Lib/PegtopColorGradientClipboard.h"
#include "KG_Lib/PegtopColorGradientList.h"
#include "KG_Lib/PegtopColorGradients.h"
#include "platform/vcl/ChunkFiles.h"
#include "platform/vcl/Clipboard.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "support/TempFolder.h"

namespace {
// The number passed along with this array is the last index, not the count: 1 for these two
// colours, as Sample passes 2 for its three.
const TColor BlackWhite[2] = {clBlack, clWhite};

// Every stored field of a gradient, for round-trip comparisons.
std::vector<int64_t> Fields(const TPegtopCustomColorGradient& g) {
  // The order matters: the test for missing chunks patches entries 0 to 3 as seamless, colour
  // frequency, smoothness and mode. The name is not part of the vector and has to be compared
  // separately.
  std::vector<int64_t> f = {g.Seamless(), g.Color().Frequency(), g.Color().Smoothness(), g.Color().Mode(),
                            g.Opacity().Frequency(), g.Opacity().Smoothness()};
  const auto& cn = g.Color().Noise();
  for (int32_t v : {cn.Strength(), cn.Frequency(), cn.Roughness(), cn.RandomKey(), cn.RedMin(), cn.RedMax(),
                    cn.GreenMin(), cn.GreenMax(), cn.BlueMin(), cn.BlueMax(), cn.HueAvg(), cn.HueRange(),
                    cn.SaturationMin(), cn.SaturationMax(), cn.BrightnessMin(), cn.BrightnessMax()})
    f.push_back(v);
  const auto& on = g.Opacity().Noise();
  for (int32_t v : {on.Strength(), on.Frequency(), on.Roughness(), on.RandomKey(), on.OpacityMin(), on.OpacityMax()})
    f.push_back(v);
  for (int32_t i = 0; i < g.Color().Keys().Count(); ++i)
    f.insert(f.end(), {g.Color().Keys().Keys(i)->Position(), g.Color().Keys().Keys(i)->Color()});
  // Marks the end of the colour keys, so that the same numbers split differently between the two
  // key lists do not compare equal.
  f.push_back(-1);
  for (int32_t i = 0; i < g.Opacity().Keys().Count(); ++i)
    f.insert(f.end(), {g.Opacity().Keys().Keys(i)->Position(), g.Opacity().Keys().Keys(i)->Opacity()});
  return f;
}

// A gradient with every field away from its default.
std::unique_ptr<TPegtopColorGradient> Sample() {
  // The middle colour has its top bit set, so it is no plain RGB value; it has to come back bit
  // for bit.
  const TColor colors[3] = {RGB(1, 2, 3), TColor(0x80000005), RGB(250, 128, 7)};
  auto g = std::make_unique<TPegtopColorGradient>(colors, 2);
  g->SetName(QStringLiteral("Sunset \u00e9t\u00e9"));
  g->SetSeamless(true);
  g->Color().SetFrequency(3);
  g->Color().SetSmoothness(77);
  g->Color().SetMode(pgmHSB);
  g->Opacity().SetFrequency(4);
  g->Opacity().SetSmoothness(200);
  auto& c = g->Color().Noise();
  // The values within each noise record differ from one another, so two fields swapped or shifted
  // by one in the file show up in the comparison. The negative random key checks that the sign
  // survives.
  c.SetStrength(11); c.SetFrequency(5); c.SetRoughness(12); c.SetRandomKey(-4242);
  c.SetRedMin(13); c.SetRedMax(14); c.SetGreenMin(15); c.SetGreenMax(16); c.SetBlueMin(17); c.SetBlueMax(18);
  c.SetHueAvg(19); c.SetHueRange(20); c.SetSaturationMin(21); c.SetSaturationMax(22);
  c.SetBrightnessMin(23); c.SetBrightnessMax(24);
  auto& o = g->Opacity().Noise();
  o.SetStrength(31); o.SetFrequency(6); o.SetRoughness(32); o.SetRandomKey(33); o.SetOpacityMin(34); o.SetOpacityMax(35);
  g->Opacity().Keys().Keys(1)->SetOpacity(17);
  // Gives the opacity side one key more than it started with, so that loading has to rebuild the
  // list and not just fill in existing keys.
  g->Opacity().Keys().Add()->SetPosition(400);
  return g;
}

TMemoryStream Saved(const TPegtopCustomColorGradient& g) {
  TMemoryStream s;
  g.SaveToStream(s);
  // Writing leaves the position at the end, where a load would find nothing to read.
  s.SetPosition(0);
  return s;
}

TMemoryStream FromBytes(const std::vector<uint8_t>& bytes) {
  TMemoryStream s;
  // An empty vector may return a null data pointer, so nothing is written for it and the stream
  // simply stays empty.
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(0);
  return s;
}

// Copies the whole memory of the stream whatever its position, so it also works after a load has
// read to the end.
std::vector<uint8_t> Bytes(TMemoryStream& s) { return {s.Memory(), s.Memory() + s.Size()}; }

// Copies the bytes rather than assigning through an int pointer, because the offset need not be
// aligned. The vector has to reach at least to at + 4.
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

// A gradient stream built chunk by chunk.
struct Builder {
  // S has to stay above W: members are initialised in the order they are declared, and W is
  // constructed from S.
  TMemoryStream S;
  TChunkWriter W{S};
  // The array parameter accepts just literals of four characters plus the terminator, so an id of
  // another length does not compile. The payload is four bytes a field.
  void Data(const char (&id)[5], std::vector<int32_t> fields) {
    W.WriteData(ChunkId(id), fields.data(), int32_t(fields.size() * 4));
  }
  // Closes nothing itself. Containers opened through W have to be ended first, since the size in
  // their header is filled in afterwards.
  std::vector<uint8_t> Done() { return Bytes(S); }
};

// Builds a stream with nothing but keys in it, written in the given order and with unchecked
// values, so that limiting and sorting are left to the loader. Each key chunk has four fields: the
// position, two zeros, and the colour or opacity.
std::vector<uint8_t> WithKeys(std::vector<std::pair<int32_t, int32_t>> colourKeys,
                              std::vector<std::pair<int32_t, int32_t>> opacityKeys) {
  Builder b;
  b.W.BeginContainer(ChunkId("XGRD"));
  b.W.BeginContainer(ChunkId("CDEF"));
  b.W.BeginContainer(ChunkId("KEYS"));
  for (auto [p, c] : colourKeys) b.Data("CKEY", {p, 0, 0, c});
  b.W.EndContainer();
  b.W.EndContainer();
  b.W.BeginContainer(ChunkId("ODEF"));
  b.W.BeginContainer(ChunkId("KEYS"));
  for (auto [p, o] : opacityKeys) b.Data("OKEY", {p, 0, 0, o});
  b.W.EndContainer();
  b.W.EndContainer();
  b.W.EndContainer();
  return b.Done();
}

// Returns an empty string when the load succeeds. Just EStreamError is turned into a message; an
// exception of another type passes through and fails the test.
QString ErrorOf(const std::vector<uint8_t>& bytes, TPegtopCustomColorGradient& g, int32_t index = 0) {
  TMemoryStream s = FromBytes(bytes);
  try {
    g.LoadFromStream(s, index);
  } catch (const EStreamError& e) {
    return e.Message;
  }
  return QString();
}
}  // namespace

TEST(GradientFiles, EveryFieldRoundTripsThroughTheStreamAndTheFile) {
  auto g = Sample();
  TMemoryStream s = Saved(*g);
  TPegtopColorGradient back(BlackWhite, 1);
  back.LoadFromStream(s, 0);
  EXPECT_EQ(Fields(back), Fields(*g));
  EXPECT_EQ(back.Name(), g->Name());
  // The loader has to stop exactly at the end of the gradient, neither short of it nor past it.
  EXPECT_EQ(s.Position(), s.Size());

  TempFolder dir;
  g->SaveToFile(dir.File("a.gdt"));
  TPegtopColorGradient fromFile(BlackWhite, 1);
  fromFile.LoadFromFile(dir.File("a.gdt"), 0);
  EXPECT_EQ(Fields(fromFile), Fields(*g));
}

TEST(GradientFiles, LayoutOfTheNameRecord) {
  TPegtopColorGradient g(BlackWhite, 1);
  g.SetName(QString(35, QChar('x')));
  TMemoryStream s = Saved(g);
  const auto b = Bytes(s);
  ASSERT_EQ(std::memcmp(&b[0], "XGRD", 4), 0);
  int32_t size;
  std::memcpy(&size, &b[4], 4);
  // The size leaves out the id and the size field themselves, 4 + 4 = 8 bytes.
  EXPECT_EQ(size, int32_t(b.size()) - 8);  // back-patched
  ASSERT_EQ(std::memcmp(&b[8], "GDAT", 4), 0);
  std::memcpy(&size, &b[12], 4);
  // One length byte, 31 bytes of name and four bytes for the seamless flag make 36. The 35 letters
  // are therefore cut to 31, and the next chunk starts at 16 + 36 = 52.
  EXPECT_EQ(size, 36);
  EXPECT_EQ(b[16], 31);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&b[17]), 31), QByteArray(31, 'x'));
  EXPECT_EQ(b[48] | b[49] | b[50] | b[51], 0);  // not seamless
  EXPECT_EQ(std::memcmp(&b[52], "CDEF", 4), 0);

  // UTF-8 names are cut on a character boundary: 30 ASCII bytes and a two-byte letter give 30.
  g.SetName(QString(30, QChar('a')) + QChar(0xE9));
  // The name needs 30 + 2 = 32 bytes, one more than fits. A cut at 31 would leave half of the last
  // letter, so all of it is dropped.
  TMemoryStream u = Saved(g);
  EXPECT_EQ(Bytes(u)[16], 30);
  TPegtopColorGradient back(BlackWhite, 1);
  back.LoadFromStream(u, 0);
  EXPECT_EQ(back.Name(), QString(30, QChar('a')));

  // Names from older files in the Windows code page.
  auto bytes = Bytes(u);
  // Byte 0xE9 opens a three-byte UTF-8 sequence, but a single byte follows within the length of 3,
  // so the name is not valid UTF-8. It is then read in the code page, where 0xE9 is é and 0x80 is
  // the euro sign.
  bytes[16] = 3;
  bytes[17] = 'c'; bytes[18] = 0xE9; bytes[19] = 0x80;
  TMemoryStream ansi = FromBytes(bytes);
  back.LoadFromStream(ansi, 0);
  EXPECT_EQ(back.Name(), QStringLiteral("c\u00e9\u20ac"));
}

TEST(GradientFiles, FileNameNamesAnUnnamedGradient) {
  TempFolder dir;
  TPegtopColorGradient g(BlackWhite, 1);
  g.SaveToFile(dir.File("Sunset glow.gdt"));
  // Saving changes the gradient itself: an empty name is replaced by the file name without folder
  // and extension.
  EXPECT_EQ(g.Name(), QStringLiteral("Sunset glow"));
  TPegtopColorGradient h(BlackWhite, 1);
  EXPECT_THROW(h.LoadFromFile(dir.File("missing.gdt"), 0), EFOpenError);
}

TEST(GradientFiles, MissingChunksKeepWhatTheyCarryAndFirstCopiesWin) {
  auto target = Sample();
  const auto before = Fields(*target);
  // Only a GDAT (twice) and a short CDAT: keys, noise and the opacity side stay.
  Builder b;
  b.W.BeginContainer(ChunkId("XGRD"));
  // Nine zero integers are the 36 bytes of a name record, so the seamless flag is off. Byte 0 is
  // the name's length and byte 1 its single letter, which differs between the two copies to tell
  // which one was used.
  std::vector<int32_t> gdat(9, 0);
  reinterpret_cast<uint8_t*>(gdat.data())[0] = 1;
  reinterpret_cast<uint8_t*>(gdat.data())[1] = 'A';
  b.Data("GDAT", gdat);
  reinterpret_cast<uint8_t*>(gdat.data())[1] = 'B';
  b.Data("GDAT", gdat);
  b.Data("ZZZZ", {1, 2, 3});  // unknown ids are skipped
  b.W.BeginContainer(ChunkId("CDEF"));
  // Carries frequency and smoothness but no mode. The sample's mode is pgmHSB and pgmRGB is
  // expected below: a field missing from a chunk that is present falls back to a default, while a
  // chunk missing altogether keeps the old values.
  b.Data("CDAT", {7, 9});
  b.W.EndContainer();
  b.W.EndContainer();
  EXPECT_EQ(ErrorOf(b.Done(), *target), QString());
  EXPECT_EQ(target->Name(), QStringLiteral("A"));
  EXPECT_FALSE(target->Seamless());
  EXPECT_EQ(target->Color().Frequency(), 7);
  EXPECT_EQ(target->Color().Smoothness(), 9);
  EXPECT_EQ(target->Color().Mode(), pgmRGB);
  auto after = Fields(*target);
  auto expected = before;
  expected[0] = 0; expected[1] = 7; expected[2] = 9; expected[3] = pgmRGB;
  EXPECT_EQ(after, expected);
}

TEST(GradientFiles, KeysFromFilesAreLimitedAndSorted) {
  TPegtopColorGradient g(BlackWhite, 1);
  // Positions are limited to 0 to 999, so -50 becomes 0 and 5000 becomes 999; opacities are
  // limited to 0 to 255, so -3 becomes 0 and 999 becomes 255. Both lists are then ordered by
  // position.
  const auto bytes = WithKeys({{900, clRed}, {-50, clLime}, {5000, clBlue}, {100, clWhite}},
                              {{600, -3}, {200, 999}});
  EXPECT_EQ(ErrorOf(bytes, g), QString());
  std::vector<int64_t> keys;
  for (int32_t i = 0; i < g.Color().Keys().Count(); ++i)
    keys.insert(keys.end(), {g.Color().Keys().Keys(i)->Position(), g.Color().Keys().Keys(i)->Color()});
  EXPECT_EQ(keys, (std::vector<int64_t>{0, clLime, 100, clWhite, 900, clRed, 999, clBlue}));
  EXPECT_EQ(g.Opacity().Keys().Keys(0)->Position(), 200);
  EXPECT_EQ(g.Opacity().Keys().Keys(0)->Opacity(), 255);
  EXPECT_EQ(g.Opacity().Keys().Keys(1)->Opacity(), 0);
  TPegtopColorArray table(256);
  // Entry 255 of 256 lies at 255 * 1000 / 256 = 996, between red at 900 and blue at 999. An even
  // mix there is 96 / 99 blue, about 247 blue and 8 red, which the limits of 240 and 15 allow for.
  g.Color().GetColors(table, 0, false, 1);
  EXPECT_EQ(table[0], clLime);
  EXPECT_GT(GetBValue(table[255]), 240);  // 996, nearly at the blue key
  EXPECT_LT(GetRValue(table[255]), 15);
}

TEST(GradientFiles, DamagedStreamsAreRejectedAndChangeNothing) {
  // The lambda gives the stream a name, because Bytes takes a non-const reference and cannot bind
  // to the temporary that Saved returns.
  const auto good = [] { auto g = Sample(); TMemoryStream s = Saved(*g); return Bytes(s); }();
  auto negative = good;
  Put32(negative, 12, -20);  // GDAT size
  auto tooBig = good;
  Put32(tooBig, 4, int32_t(good.size()));  // XGRD claims more than the stream has
  auto innerTooBig = good;
  // The header of CDEF starts at 52, so its size is at 56. This size plus the offset of the data,
  // 60, exceeds an int32_t, so an end computed in 32 bits would wrap instead of being found too
  // large.
  Put32(innerTooBig, 56, 0x7FFFFFF0);  // CDEF size
  auto trailing = good;
  // The container grows by the three added bytes, so its size agrees with the stream again. What
  // fails is inside: three bytes are too few for the eight of another chunk header.
  Put32(trailing, 4, int32_t(good.size()) - 8 + 3);
  trailing.insert(trailing.end(), {1, 2, 3});
  std::vector<uint8_t> old = {'X', 'G', 'R', '1', 0, 0, 0, 0};
  auto oldHuge = old;
  Put32(oldHuge, 4, 10001);
  auto oldShort = old;
  Put32(oldShort, 4, 3);  // announces 24 bytes of arrays, has none
  auto oldNegative = old;
  Put32(oldNegative, 4, -1);
  // A well-formed list with no entries, so the error names the missing index instead of calling
  // the file invalid.
  std::vector<uint8_t> list = {'X', 'G', 'R', 'C', 0, 0, 0, 0};

  const QString invalid = QStringLiteral("The color gradient file is not valid.");
  struct Case { const char* what; std::vector<uint8_t> bytes; int32_t index; QString error; };
  const Case cases[] = {
      {"empty", {}, 0, invalid},
      {"three bytes", {'X', 'G', 'R'}, 0, invalid},
      {"unknown id", {'A', 'B', 'C', 'D', 0, 0, 0, 0}, 0, invalid},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 100), 0, invalid},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8), 0, invalid},
      {"negative size", negative, 0, invalid},
      {"size beyond the stream", tooBig, 0, invalid},
      {"inner size beyond its container", innerTooBig, 0, invalid},
      {"trailing bytes in a container", trailing, 0, invalid},
      {"old stream, count above 10000", oldHuge, 0, invalid},
      {"old stream shorter than its count", oldShort, 0, invalid},
      {"old stream, negative count", oldNegative, 0, invalid},
      {"empty list", list, 0, QStringLiteral("The gradient list does not contain a gradient with index 0.")},
  };
  for (const auto& c : cases) {
    auto g = Sample();
    const auto before = Fields(*g);
    int notified = 0;
    // Counts notifications, because a loader that changes the gradient and then restores it would
    // pass the field comparison but still disturb its listeners.
    g->OnChange = [&](TPegtopCustomColorGradient*) { ++notified; };
    EXPECT_EQ(ErrorOf(c.bytes, *g, c.index), c.error) << c.what;
    EXPECT_EQ(Fields(*g), before) << c.what;
    EXPECT_EQ(notified, 0) << c.what;
  }
  // Every prefix of a good stream is rejected without harm.
  for (size_t n = 0; n < good.size(); ++n) {
    // The cuts fall at each offset in turn, so chunk headers, sizes and payloads are all broken
    // off midway once.
    TPegtopColorGradient g(BlackWhite, 1);
    EXPECT_EQ(ErrorOf(std::vector<uint8_t>(good.begin(), good.begin() + long(n)), g), invalid) << n;
  }
}

TEST(GradientFiles, OlderFlatStream) {
  std::vector<uint8_t> b = {'X', 'G', 'R', '1', 3, 0, 0, 0};
  // The positions come first and the colours after them, each as four bytes with the lowest first.
  // Positions here run from 0 to 4095 and are brought to 0 to 999, so 2048 arrives as 500.
  for (int32_t p : {0, 2048, 4095}) b.insert(b.end(), {uint8_t(p), uint8_t(p >> 8), 0, 0});
  for (uint32_t c : {0x000000FFu, 0x0000FF00u, 0x00FF0000u}) b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
  auto g = Sample();
  EXPECT_EQ(ErrorOf(b, *g), QString());
  ASSERT_EQ(g->Color().Keys().Count(), 3);
  EXPECT_EQ(g->Color().Keys().Keys(1)->Position(), 500);
  EXPECT_EQ(g->Color().Keys().Keys(2)->Position(), 999);
  EXPECT_EQ(g->Color().Keys().Keys(2)->Color(), clBlue);
  ASSERT_EQ(g->Opacity().Keys().Count(), 2);
  EXPECT_EQ(g->Opacity().Keys().Keys(1)->Position(), 999);
  EXPECT_EQ(g->Opacity().Keys().Keys(1)->Opacity(), 255);
  EXPECT_TRUE(g->Name().isEmpty());
  // The seamless flag keeps the sample's value, while the name, frequency, noise strength and
  // opacity keys are reset rather than left over.
  EXPECT_TRUE(g->Seamless());  // kept
  EXPECT_EQ(g->Color().Frequency(), 1);
  EXPECT_EQ(g->Color().Noise().Strength(), 0);
}

TEST(GradientFiles, GradientListsRoundTripAndServeSingleGradients) {
  TempFolder dir;
  TPegtopColorGradientList list;
  auto sample = Sample();
  list.Add()->Assign(*sample);
  TPegtopColorGradient* second = list.Add();
  second->SetName(QStringLiteral("Second"));
  second->Color().Keys().Keys(0)->SetColor(clRed);
  list.SaveToFile(dir.File("My presets.gdl"));
  EXPECT_EQ(list.Name, QStringLiteral("My presets"));

  TPegtopColorGradientList back;
  // The extra item shows that loading with false replaces the contents: two items are left, not
  // three. It is added before OnChange is set, so the single counted change is that of the whole
  // load.
  back.Add();
  int changes = 0;
  back.OnChange = [&](TPegtopColorGradientList*) { ++changes; };
  back.LoadFromFile(dir.File("My presets.gdl"), false);
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Name, QStringLiteral("My presets"));
  EXPECT_EQ(Fields(*back.Items(0)), Fields(*sample));
  EXPECT_EQ(back.Items(0)->Name(), sample->Name());
  EXPECT_EQ(Fields(*back.Items(1)), Fields(*second));
  // Loading with true appends, so the two items become four.
  back.LoadFromFile(dir.File("My presets.gdl"), true);
  EXPECT_EQ(back.Count(), 4);

  TPegtopColorGradient g(BlackWhite, 1);
  // The index picks one gradient out of a list file; with two items, index 2 is already past the
  // end.
  g.LoadFromFile(dir.File("My presets.gdl"), 1);
  EXPECT_EQ(Fields(g), Fields(*second));
  EXPECT_THROW(g.LoadFromFile(dir.File("My presets.gdl"), 2), EStreamError);

  // A single gradient file as a list: one item, named after the file when unnamed.
  TPegtopColorGradient unnamed(BlackWhite, 1);
  TMemoryStream one = Saved(unnamed);
  one.SaveToFile(dir.File("Lone.gdt"));
  back.LoadFromFile(dir.File("Lone.gdt"), false);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Items(0)->Name(), QStringLiteral("Lone"));

  // A damaged list leaves the list as it was.
  TMemoryStream s;
  list.SaveToStream(s);
  auto bytes = Bytes(s);
  bytes.resize(bytes.size() - 5);
  TMemoryStream damaged = FromBytes(bytes);
  // False asks for replacement, so a loader that cleared the list before reading would leave it
  // empty. The old item has to be there still.
  EXPECT_THROW(back.LoadFromStream(damaged, false, QString()), EStreamError);
  EXPECT_EQ(back.Count(), 1);
}

TEST(GradientFiles, ClipboardCarriesTheGradientStream) {
  auto g = Sample();
  GradientClipboard_Copy(*g);
  ASSERT_TRUE(GradientClipboard_CanPaste());
  TPegtopColorGradient back(BlackWhite, 1);
  ASSERT_TRUE(GradientClipboard_Paste(back));
  EXPECT_EQ(Fields(back), Fields(*g));
  // The id is right, but the four letters after it are read as a size far beyond the data. Paste
  // throws in that case instead of returning false, and the gradient keeps its fields.
  Clipboard_SetData(QString::fromLatin1(GradientClipboard_MimeType), QByteArray("XGRDjunk"));
  EXPECT_THROW(GradientClipboard_Paste(back), EStreamError);
  EXPECT_EQ(Fields(back), Fields(*g));
}
