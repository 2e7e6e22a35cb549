/*
 * Checks the container file format at byte level: the read and write primitives, the tagged frame
 * that the base handler puts round a body, and the block files of TKavroObject_IOFormatHandler in
 * current and older layouts. Bytes assembles images independently of the writer, and Fill turns an
 * image into a stream to load. ReadAll and StreamBytes turn files and streams back into bytes to
 * compare. The damage tests patch a good file at offsets that the test of the empty file
 * establishes.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include "document/KavroObject_IOFormatHandler.h"
#include "platform/vcl/SysUtils.h"
#include "support/TempFolder.h"

namespace {

// Builds file images field by field.
struct Bytes {
  QByteArray Data;
  // Copies up to the terminating zero, so parts that contain zero bytes must go through Raw, Int
  // or Int64.
  Bytes& Text(const char* t) { Data += t; return *this; }
  Bytes& Int(int32_t v) { char b[4]; qToLittleEndian(v, b); Data.append(b, 4); return *this; }
  Bytes& Int64(int64_t v) { char b[8]; qToLittleEndian(v, b); Data.append(b, 8); return *this; }
  Bytes& Raw(const QByteArray& b) { Data += b; return *this; }
  // Info length, info, data length, data, with both lengths in 64 bits. An empty block takes 16
  // bytes; 3 info and 6 data bytes make 25.
  Bytes& Block(const QByteArray& data, const QByteArray& info = {}) {
    return Int64(info.size()).Raw(info).Int64(data.size()).Raw(data);
  }
  Bytes& ClassSig(const char* name) { return Text("<<CLASSSIGNATURE_START>>").Text(name).Text("<<CLASSSIGNATURE_END>>"); }
  // Takes 116 bytes: for each of the two numbers a 28-byte start tag, 4 bytes of value and a
  // 26-byte end tag.
  Bytes& ClassVer(int32_t major, int32_t minor) {
    return Text("<<CLASSVERSION_MAJOR_START>>").Int(major).Text("<<CLASSVERSION_MAJOR_END>>")
        .Text("<<CLASSVERSION_MINOR_START>>").Int(minor).Text("<<CLASSVERSION_MINOR_END>>");
  }
};

// Rewinds after writing, because the position is then at the end, where a reader would find
// nothing.
void Fill(TMemoryStream& s, const QByteArray& b) {
  s.Clear();
  s.WriteBuffer(b.constData(), b.size());
  s.SetPosition(0);
}

QByteArray ReadAll(const QString& file) {
  QFile f(file);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

QByteArray StreamBytes(TMemoryStream& s) { return QByteArray(reinterpret_cast<const char*>(s.Memory()), int(s.Size())); }

int32_t IntAt(const QByteArray& b, int at) { return qFromLittleEndian<int32_t>(b.constData() + at); }

// A handler of the base level only: one number as header, one text as body.
class TTestHandler : public TIOFormatHandler {
 public:
  TTestHandler() : TIOFormatHandler(QStringLiteral("Test"), 4, 7) {}
  int32_t Number = 0;
  QString Body;
  void WriteGeneralHeaderContent(TIOFormatFileStreamHandler& s) override { s.WriteInt32(Number); }
  void ReadGeneralHeaderContent(TStream& s) override { IOFormat_ReadInt32(s, Number); }
  void WriteBody(TIOFormatFileStreamHandler& s) override { s.WriteChars(Body); }
  // The body has no stored length, so the text runs from the position reached after the header to
  // the end of the stream.
  void ReadBody(TStream& s) override { IOFormat_ReadText(s, Body, int32_t(s.Size() - s.Position()), {}); }
};

// A failed read must leave the position and the output variable alone. Three bytes are one short
// of a 32-bit number, so v keeps its 7.
TEST(ContainerPrimitives, ReadersRestoreThePositionWhenTheyFail) {
  TMemoryStream s;
  Fill(s, "abc");
  int32_t v = 7;
  EXPECT_FALSE(IOFormat_ReadInt32(s, v));
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(v, 7);
  EXPECT_FALSE(IOFormat_ExpectText(s, QStringLiteral("abd")));
  EXPECT_FALSE(IOFormat_ExpectText(s, QStringLiteral("ABC")));  // case counts
  EXPECT_FALSE(IOFormat_ExpectText(s, QStringLiteral("abcd")));
  EXPECT_EQ(s.Position(), 0);
  EXPECT_TRUE(IOFormat_ExpectText(s, QStringLiteral("ab")));
  EXPECT_EQ(s.Position(), 2);
  QString t;
  s.SetPosition(0);
  EXPECT_TRUE(IOFormat_ReadText(s, t, 3, {}));
  EXPECT_EQ(t, QStringLiteral("abc"));
  EXPECT_FALSE(IOFormat_ReadText(s, t, 1, {}));  // nothing left
  EXPECT_EQ(s.Position(), 3);
}

TEST(ContainerPrimitives, SearchStopsBelowTheLimit) {
  // The limit bounds where a match begins, not where it ends: a needle at 999 is found although it
  // reaches to offset 1004, one at 1000 is not.
  for (const auto& [at, found] : {std::pair{0, true}, {999, true}, {1000, false}}) {
    TMemoryStream s;
    Fill(s, QByteArray(at, 'x') + "NEEDLE" + QByteArray(10, 'y'));
    EXPECT_EQ(IOFormat_SearchText(s, QStringLiteral("NEEDLE"), 1000, false), found) << at;
    EXPECT_EQ(s.Position(), 0);
    if (found) {
      EXPECT_TRUE(IOFormat_SearchText(s, QStringLiteral("NEEDLE"), 1000, true));
      // With true as the last argument the position ends just behind the match, at 1005 for a
      // needle at 999; with false it goes back to the start.
      EXPECT_EQ(s.Position(), at + 6);
    }
  }
}

TEST(ContainerPrimitives, EmptyTextWritesNothing) {
  TIOFormatFileStreamHandler f;
  f.WriteChars(QString());
  f.WriteMarker(QStringLiteral("<<M>>"));
  f.WriteInt32(-2);
  // Five marker bytes plus FE FF FF FF for -2 make 9, so the empty text leaves neither a length
  // nor a terminator.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(f.Memory()), qsizetype(f.Size())),
            QByteArray("<<M>>\xFE\xFF\xFF\xFF", 9));
}

TEST(ContainerHandler, WritesTheFixedLayoutAndReadsItBack) {
  TempFolder dir;
  TTestHandler h;
  h.Number = 42;
  h.Body = QStringLiteral("body");
  h.SaveToFile(dir.File("t"));
  const QByteArray expected = Bytes()
      .ClassSig("TIOFormatHandler").ClassVer(3, 0)
      .Text("<<SIGNATURE_START>>Test<<SIGNATURE_END>>")
      .Text("<<VERSION_MAJOR_START>>").Int(4).Text("<<VERSION_MAJOR_END>>")
      .Text("<<VERSION_MINOR_START>>").Int(7).Text("<<VERSION_MINOR_END>>")
      .Text("<<HEADER_GENERAL_START>>").Int(42).Text("<<HEADER_GENERAL_END>>")
      .Text("body").Data;
  EXPECT_EQ(ReadAll(dir.File("t")), expected);
  EXPECT_FALSE(QFile::exists(dir.File("t.part")));

  TTestHandler r;
  // The constructor has already set 4 and 7; clearing them proves that the values checked below
  // come from the file.
  r.VersionMajor = r.VersionMinor = 0;
  ASSERT_TRUE(r.LoadFromFile(dir.File("t")));
  EXPECT_EQ(r.Number, 42);
  EXPECT_EQ(r.Body, QStringLiteral("body"));
  EXPECT_EQ(r.VersionMajor, 4);
  EXPECT_EQ(r.VersionMinor, 7);
  // A file that cannot be opened raises an exception instead of returning false, so callers have
  // two kinds of failure to handle.
  EXPECT_THROW(r.LoadFromFile(dir.File("missing")), EFOpenError);
}

TEST(ContainerHandler, ClassSignatureAndVersionChecks) {
  TTestHandler h;
  TMemoryStream s;
  // The expected name is a prefix of the stored one, so the check must also demand the end tag
  // right behind the name.
  Fill(s, Bytes().Text("<<CLASSSIGNATURE_START>>TIOFormatHandlerX<<CLASSSIGNATURE_END>>").Data);
  EXPECT_FALSE(h.CheckClassSignature(s));
  // A missing major end marker is tolerated; a missing minor end marker fails but keeps the numbers.
  Fill(s, Bytes().Text("<<CLASSVERSION_MAJOR_START>>").Int(5)
              .Text("<<CLASSVERSION_MINOR_START>>").Int(6).Text("<<CLASSVERSION_MINOR_END>>").Data);
  EXPECT_TRUE(h.ReadClassVersion(s));
  EXPECT_EQ(h.ClassVersionMajor, 5);
  EXPECT_EQ(h.ClassVersionMinor, 6);
  Fill(s, Bytes().Text("<<CLASSVERSION_MAJOR_START>>").Int(8).Text("<<CLASSVERSION_MAJOR_END>>")
              .Text("<<CLASSVERSION_MINOR_START>>").Int(9).Data);
  EXPECT_FALSE(h.ReadClassVersion(s));
  EXPECT_EQ(h.ClassVersionMajor, 8);
  EXPECT_EQ(h.ClassVersionMinor, 9);
}

QByteArray ObjectsFile(TKavroObject_IOFormatHandler& h) {
  TempFolder dir;
  h.SaveToFile(dir.File("o.ocf"));
  return ReadAll(dir.File("o.ocf"));
}

TEST(ObjectsFile, EmptyFileHasTheFixedOffsets) {
  TKavroObject_IOFormatHandler h;
  const QByteArray b = ObjectsFile(h);
  // Three class signatures of 62, 69 and 74 bytes make 205, three version blocks of 116 lead to
  // 553, signature, format version and header to 782, and the empty main block adds 16.
  ASSERT_EQ(b.size(), 798);
  EXPECT_EQ(b.mid(0, 62), Bytes().ClassSig("TIOFormatHandler").Data);
  EXPECT_EQ(b.mid(62, 69), Bytes().ClassSig("TMultiPicsFormatHandler").Data);
  EXPECT_EQ(b.mid(131, 74), Bytes().ClassSig("TKavroObject_IOFormatHandler").Data);
  // The first class level's major number follows 205 bytes of signatures and a 28-byte tag. Its
  // minor number lies 58 bytes on, and the next levels follow at steps of 116: 349 and 465.
  EXPECT_EQ(IntAt(b, 233), 3);
  EXPECT_EQ(IntAt(b, 291), 0);
  EXPECT_EQ(IntAt(b, 349), 2);
  EXPECT_EQ(IntAt(b, 465), 2);
  EXPECT_EQ(b.mid(572, 47), QByteArray("Kavro Glimmerpane Objects Multi Pictures Format"));
  EXPECT_EQ(IntAt(b, 659), 1);
  EXPECT_EQ(IntAt(b, 707), 0);
  EXPECT_EQ(IntAt(b, 756), 0);
  // The main block is written even when empty, as two zero lengths, and is not part of the block
  // count.
  EXPECT_EQ(b.mid(782), QByteArray(16, '\0'));

  TKavroObject_IOFormatHandler r;
  TMemoryStream s;
  Fill(s, b);
  ASSERT_TRUE(r.LoadFromStream(s));
  EXPECT_EQ(r.BlockCount(), 0);
  EXPECT_FALSE(r.Damaged);
  EXPECT_FALSE(r.OldFormat);
  EXPECT_EQ(r.Layout, 2);
}

TEST(ObjectsFile, BlocksRoundTripInOrder) {
  TKavroObject_IOFormatHandler h;
  TPicBlock a, empty;
  a.DataStream->WriteBuffer("pixels", 6);
  a.InfoStream->WriteBuffer("inf", 3);
  // Kind is checked in memory alone; the expected file bytes have no place for it.
  a.Kind = 5;
  h.AddBlock(a);
  h.AddBlock(empty);
  h.MainBlock->DataStream->WriteBuffer("M", 1);
  EXPECT_EQ(h.GetBlock(0)->Kind, 5);
  EXPECT_EQ(h.GetBlock(2), nullptr);
  EXPECT_EQ(h.GetBlock(-1), nullptr);
  const QByteArray b = ObjectsFile(h);
  EXPECT_EQ(b.size(), 798 + 1 + (16 + 9) + 16);
  // The main block's one data byte sits at offset 798, so the added blocks begin at 799, in the
  // order of the AddBlock calls.
  EXPECT_EQ(b.mid(798 + 1), Bytes().Block("pixels", "inf").Block({}).Data);

  TKavroObject_IOFormatHandler r;
  TMemoryStream s;
  Fill(s, b);
  ASSERT_TRUE(r.LoadFromStream(s));
  EXPECT_FALSE(r.Damaged);
  ASSERT_EQ(r.BlockCount(), 2);
  EXPECT_EQ(StreamBytes(*r.GetBlock(0)->DataStream), QByteArray("pixels"));
  EXPECT_EQ(StreamBytes(*r.GetBlock(0)->InfoStream), QByteArray("inf"));
  EXPECT_EQ(r.GetBlock(1)->DataStream->Size(), 0);
  EXPECT_EQ(StreamBytes(*r.MainBlock->DataStream), QByteArray("M"));
}

// The layouts of older files: bare class name and version numbers, the old signature.
QByteArray OldFile(int32_t classMajor, bool markedSignature, const QByteArray& blocks, int32_t count) {
  Bytes b;
  b.Text("TMultiPicsFormatHandler").Int(classMajor).Int(0);
  if (markedSignature) b.Text("<<SIGNATURE_START>>Kavro Glimmerpane Multi Pictures Format<<SIGNATURE_END>>");
  else b.Text("Kavro Glimmerpane Multi Pictures Format");
  b.Int(1).Int(0);
  // From class major 2 on the block count stands between header tags. Before that it is bare and
  // comes second, behind another 32-bit number.
  if (classMajor >= 2) b.Text("<<HEADER_GENERAL_START>>").Int(count).Text("<<HEADER_GENERAL_END>>");
  else b.Int(99).Int(count);
  return b.Raw(blocks).Data;
}

TEST(ObjectsFile, ReadsOlderLayouts) {
  struct Case { int32_t ClassMajor; bool Marked; QByteArray Blocks; int Layout; };
  // The first entry in Blocks is the main block, hence three entries for a count of 2. Layout 0
  // has a single 32-bit length per block and no info part.
  const Case cases[] = {
      {2, true, Bytes().Block({}).Block("one").Block("two!").Data, 1},
      {2, false, Bytes().Block({}).Block("one").Block("two!").Data, 1},
      {1, false, Bytes().Int(0).Int(3).Text("one").Int(4).Text("two!").Data, 0},
  };
  for (const Case& c : cases) {
    TKavroObject_IOFormatHandler r;
    TMemoryStream s;
    Fill(s, OldFile(c.ClassMajor, c.Marked, c.Blocks, 2));
    ASSERT_TRUE(r.LoadFromStream(s)) << c.Layout;
    EXPECT_TRUE(r.OldFormat);
    EXPECT_EQ(r.Layout, c.Layout);
    EXPECT_FALSE(r.Damaged);
    ASSERT_EQ(r.BlockCount(), 2);
    EXPECT_EQ(StreamBytes(*r.GetBlock(0)->DataStream), QByteArray("one"));
    EXPECT_EQ(StreamBytes(*r.GetBlock(1)->DataStream), QByteArray("two!"));
  }
  // An old multi-picture file in the marked layout.
  TKavroObject_IOFormatHandler old;
  old.Signature = KavroOldMultiPicsSignature;
  TPicBlock a;
  a.DataStream->WriteBuffer("abc", 3);
  old.AddBlock(a);
  QByteArray b = ObjectsFile(old);
  // Written by the older program: without this level's class signature and version blocks.
  b.remove(131, 74);
  // The version blocks of the first two levels end at 205 + 2 * 116 = 437. The first cut moved
  // that point back by 74, so this one starts at 363.
  b.remove(437 - 74, 116);
  TKavroObject_IOFormatHandler r;
  TMemoryStream s;
  Fill(s, b);
  ASSERT_TRUE(r.LoadFromStream(s));
  EXPECT_TRUE(r.OldFormat);
  EXPECT_EQ(r.Layout, 2);
  ASSERT_EQ(r.BlockCount(), 1);
  EXPECT_EQ(StreamBytes(*r.GetBlock(0)->DataStream), QByteArray("abc"));
}

TEST(ObjectsFile, ForeignFilesAreNotRead) {
  // The old signature beyond the first 1000 bytes is not looked for.
  QByteArray far = OldFile(2, false, Bytes().Block({}).Data, 0);
  // The name and two 32-bit numbers end at 31, so the padding moves the signature from there to
  // 1031.
  far.insert(23 + 8, QByteArray(1000, ' '));
  const QByteArray inputs[] = {QByteArray(), QByteArray("BM\0\0", 4), far,
                               Bytes().ClassSig("TIOFormatHandler").ClassSig("Other").Data};
  for (const QByteArray& in : inputs) {
    TKavroObject_IOFormatHandler r;
    TMemoryStream s;
    Fill(s, in);
    EXPECT_FALSE(r.LoadFromStream(s)) << in.left(40).toStdString();
    EXPECT_EQ(r.BlockCount(), 0);
  }
}

TEST(ObjectsFile, DamagedCountsAndSizesAreFlaggedWithoutAllocating) {
  TKavroObject_IOFormatHandler h;
  TPicBlock a;
  a.DataStream->WriteBuffer("0123456789", 10);
  h.AddBlock(a);
  h.AddBlock(a);
  const QByteArray good = ObjectsFile(h);
  QByteArray hugeCount = good, hugeSize = good, negative = good;
  qToLittleEndian<int32_t>(0x7FFFFFFF, hugeCount.data() + 756);
  qToLittleEndian<int32_t>(-3, negative.data() + 756);
  // The first block starts at 798 with its info length, and its data length follows at 806. It now
  // claims 2^40 bytes where 10 are present.
  qToLittleEndian<int64_t>(int64_t(1) << 40, hugeSize.data() + 798 + 8);
  struct Case { QByteArray In; int Blocks; };
  // The good file has 798 + 2 * 26 = 850 bytes. Cut by one byte or down to 800 it still yields
  // both blocks, while an impossible count yields none.
  const Case cases[] = {{good.left(good.size() - 1), 2}, {good.left(800), 2}, {hugeCount, 0},
                        {negative, 0}, {hugeSize, 2}};
  for (const Case& c : cases) {
    TKavroObject_IOFormatHandler r;
    TMemoryStream s;
    Fill(s, c.In);
    // Damage does not make loading fail, so a caller that needs complete data must look at Damaged
    // as well as the result.
    EXPECT_TRUE(r.LoadFromStream(s));
    EXPECT_TRUE(r.Damaged);
    EXPECT_EQ(r.BlockCount(), c.Blocks);
    // Behind the false length 36 bytes remain, so the limit of 10 also shows that the rest of the
    // file is not taken as the first block's data.
    for (int i = 0; i < r.BlockCount(); ++i) EXPECT_LE(r.GetBlock(i)->DataStream->Size(), 10);
  }
}

}  // namespace
