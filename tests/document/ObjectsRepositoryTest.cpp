// The objects container: the current, staging and repository objects, imports and exports of
// picture files, and the objects collection file.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include "base/Globals.h"
#include "document/ImageIO.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "kg_paths.h"
#include "platform/imaging/ImageEnView.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/IniFile.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"
#include "support/PictureCompare.h"
#include "support/TempFolder.h"

namespace {

// Each test gets a fresh folder and container. G_IniFile is global, so it is pointed at a file in
// that folder and released in TearDown, before Tmp is destroyed with the fixture.
class ObjectsRepository : public ::testing::Test {
 protected:
  void SetUp() override { G_IniFile = std::make_unique<TIniFile>(Tmp.File(QStringLiteral("kg.ini"))); }
  void TearDown() override { G_IniFile.reset(); }
  QString File(const char* name) const { return Tmp.File(QLatin1String(name)); }
  TempFolder Tmp;
  TKavroObject_Container Objects;
};

// A 32-bit object picture with transparency varying over it.
void Object32(TBitmap& b, int w, int h) {
  // Bytes 0 to 2 are colour and byte 3 is transparency. Each varies with x and y, so a swapped
  // channel, row or column makes PicturesEqual fail.
  MakePicture(b, w, h, pf32bit, [](int x, int y, int c) { return uint8_t(c == 3 ? (x * 40 + y) % 256 : x * 30 + y * 7 + c); });
}

// Passing false asks for an unshared copy, whose bitmap the caller must free; the returned pointer
// takes that over. Do not use this with a shared object, because the container would still own the
// bitmap.
std::unique_ptr<TBitmap> Picture(TKavroObject_Container& objects, int32_t index) {
  TKavroObject obj;
  EXPECT_TRUE(objects.GetObject(index, false, obj));
  return std::unique_ptr<TBitmap>(obj.Bitmap);
}

TEST_F(ObjectsRepository, CurrentObjectTakesACopyAndConvertsTheDoubleWidthForm) {
  int changed = 0;
  // Counts only events whose sender is this container.
  Objects.OnCurrentObjectChanged = [&](TKavroObject_Container* s) { changed += s == &Objects; };
  EXPECT_TRUE(Objects.IsEmpty(-1));
  TBitmap pic;
  Object32(pic, 6, 4);
  TBitmap doubled;
  doubled.Assign(pic);
  // Moves the transparency into a right half of its own, so 6 x 4 becomes 12 x 4. SetObjectAt has
  // to turn this form back into the 32-bit picture.
  ImgProc_AlphaToRightHalf(doubled);
  ASSERT_EQ(doubled.Width(), 12);
  Objects.SetObjectAt(-1, QStringLiteral("cut"), &doubled, TPoint{3, 4});
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(Objects.IsEmpty(-1));
  TKavroObject shared;
  // Index -1 is the current object. With true the result refers to the container's own bitmap, so
  // it must not be freed here.
  ASSERT_TRUE(Objects.GetObject(-1, true, shared));
  EXPECT_TRUE(shared.Shared);
  EXPECT_EQ(shared.Name, QStringLiteral("cut"));
  EXPECT_EQ(shared.X, 3);
  EXPECT_EQ(shared.Y, 4);
  EXPECT_TRUE(PicturesEqual(pic, *shared.Bitmap));
  auto copy = Picture(Objects, -1);
  // The unshared request gives a different bitmap with equal pixels.
  EXPECT_NE(copy.get(), shared.Bitmap);
  EXPECT_TRUE(PicturesEqual(pic, *copy));
  // The caller's picture stays the caller's.
  EXPECT_EQ(doubled.Width(), 12);
}

TEST_F(ObjectsRepository, ItemsKeepNamePositionAndCheckedFlag) {
  TBitmap a, b;
  Object32(a, 5, 3);
  Object32(b, 2, 7);
  ASSERT_TRUE(Objects.AddItem(QStringLiteral("a"), a, TPoint{1, 2}));
  ASSERT_TRUE(Objects.AddItem(QStringLiteral("b"), b, TPoint{0, 0}));
  EXPECT_EQ(Objects.Count(), 2);
  // Valid indexes are 0 to Count - 1, with -1 for the current object and -2 for the staging item;
  // 2 and -3 lie just outside and give null.
  EXPECT_EQ(Objects.ItemAt(2), nullptr);
  EXPECT_EQ(Objects.ItemAt(-3), nullptr);
  EXPECT_EQ(Objects.ItemAt(-2), Objects.StagingItem.get());
  EXPECT_TRUE(Objects.ItemAt(0)->Checked);
  Objects.SetChecked(0, false);
  // Replaces name and picture only; position (1, 2) and the cleared Checked flag must survive, as
  // the lines below check.
  Objects.SetObjectImage(0, QStringLiteral("renamed"), &b);
  TKavroObject obj;
  ASSERT_TRUE(Objects.GetObject(0, false, obj));
  // The unshared bitmap belongs to the caller, so it is wrapped at once.
  std::unique_ptr<TBitmap> owned(obj.Bitmap);
  EXPECT_EQ(obj.Name, QStringLiteral("renamed"));
  EXPECT_EQ(obj.X, 1);
  EXPECT_EQ(obj.Y, 2);
  EXPECT_FALSE(obj.Checked);
  EXPECT_FALSE(obj.Shared);
  EXPECT_TRUE(PicturesEqual(b, *owned));
  TKavroObject untouched;
  // A marker that shows a failed GetObject leaves its output argument alone.
  untouched.Name = QStringLiteral("keep");
  EXPECT_FALSE(Objects.GetObject(5, false, untouched));
  EXPECT_EQ(untouched.Name, QStringLiteral("keep"));

  // Staging, then storing it; making an item current.
  Objects.SetObjectAt(-2, QStringLiteral("staged"), &a, TPoint{9, 9});
  // Storing appends, so the staged object lands at index 2.
  ASSERT_TRUE(Objects.AddStagedToRepository());
  ASSERT_EQ(Objects.Count(), 3);
  EXPECT_EQ(Objects.ItemAt(2)->Name, QStringLiteral("staged"));
  EXPECT_TRUE(PicturesEqual(a, *Picture(Objects, 2)));
  int changed = 0;
  Objects.OnCurrentObjectChanged = [&](TKavroObject_Container*) { ++changed; };
  Objects.MakeCurrent(1);
  // There is no item 7: the call is ignored and raises no event, hence one change in all.
  Objects.MakeCurrent(7);
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(PicturesEqual(b, *Objects.Current.Bitmap));
  ASSERT_TRUE(Objects.AddCurrentToRepository());
  // MakeCurrent(1) carried the name along with the picture, so the stored copy is called "b" as
  // well.
  EXPECT_EQ(Objects.ItemAt(3)->Name, QStringLiteral("b"));
  // An index out of range is ignored. Deleting item 0 then leaves three of four items, and the old
  // item 1 moves down to 0.
  Objects.Delete(9);
  Objects.Delete(0);
  EXPECT_EQ(Objects.Count(), 3);
  EXPECT_EQ(Objects.ItemAt(0)->Name, QStringLiteral("b"));
  Objects.Clear();
  EXPECT_EQ(Objects.Count(), 0);
  // A staging item whose stream holds no picture cannot be stored.
  Objects.StagingItem->Stream->Clear();
  // The failure is reported by the result alone, and no half-made item is left behind.
  EXPECT_FALSE(Objects.AddStagedToRepository());
  EXPECT_EQ(Objects.Count(), 0);
}

TEST_F(ObjectsRepository, CollectionFileRoundTripAndAppends) {
  Objects.SaveToFile(File("empty.ocf"));
  // An empty collection still writes a fixed 798 bytes, so a changed size here means the file
  // layout changed.
  EXPECT_EQ(QFile(File("empty.ocf")).size(), 798);
  Objects.LoadFromFile(File("empty.ocf"));
  EXPECT_EQ(Objects.Count(), 0);

  TBitmap a, b;
  Object32(a, 4, 4);
  Object32(b, 3, 9);
  Objects.AddItem(QStringLiteral("a"), a, TPoint{5, 5});
  Objects.AddItem(QStringLiteral("b"), b, TPoint{0, 1});
  // Differs from the default on purpose, to show that the flag is not kept in the file.
  Objects.SetChecked(1, false);
  Objects.SaveToFile(File("two.ocf"));
  TKavroObject_Container loaded;
  loaded.LoadFromFile(File("two.ocf"));
  ASSERT_EQ(loaded.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    // Only the pictures make the round trip. Names come back as "obj", positions as 0, 0 and both
    // items as checked, whatever was saved.
    EXPECT_EQ(loaded.ItemAt(i)->Name, QStringLiteral("obj"));
    EXPECT_EQ(loaded.ItemAt(i)->X, 0);
    EXPECT_EQ(loaded.ItemAt(i)->Y, 0);
    EXPECT_TRUE(loaded.ItemAt(i)->Checked);
  }
  EXPECT_TRUE(PicturesEqual(a, *Picture(loaded, 0)));
  EXPECT_TRUE(PicturesEqual(b, *Picture(loaded, 1)));
  // Loading adds to what is there rather than replacing it: 2 + 2 = 4.
  loaded.LoadFromFile(File("two.ocf"));
  EXPECT_EQ(loaded.Count(), 4);
}

TEST_F(ObjectsRepository, DamagedOrForeignCollectionsAddNothing) {
  TBitmap a;
  Object32(a, 4, 4);
  Objects.AddItem(QStringLiteral("a"), a, TPoint{0, 0});
  Objects.AddItem(QStringLiteral("a"), a, TPoint{0, 0});
  Objects.SaveToFile(File("good.ocf"));
  QFile f(File("good.ocf"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  QByteArray count = good;
  // Overwrites the little-endian int32 at offset 756 with 1 << 30 = 1,073,741,824, a count far
  // beyond the two objects the file holds. The reader has to fail with a read error.
  qToLittleEndian<int32_t>(1 << 30, count.data() + 756);
  // The first variant loses its last 10 bytes, so the first object may still be readable.
  const QByteArray damaged[] = {good.left(good.size() - 10), count};
  TKavroObject_Container target;
  for (const QByteArray& bytes : damaged) {
    ASSERT_TRUE(WriteFileAtomic(File("bad.ocf"), bytes.constData(), bytes.size()));
    EXPECT_THROW(target.LoadFromFile(File("bad.ocf")), EReadError);
    // A load is all or nothing: objects read before the error must not stay in the container.
    EXPECT_EQ(target.Count(), 0);
  }
  a.SaveToFile(File("picture.ocf"));
  // A bitmap under the collection's extension is not an error: it loads nothing and does not
  // throw. A file that cannot be opened does throw.
  target.LoadFromFile(File("picture.ocf"));
  EXPECT_EQ(target.Count(), 0);
  EXPECT_THROW(target.LoadFromFile(File("missing.ocf")), EFOpenError);
}

TEST_F(ObjectsRepository, ImportKindsMakeTheTransparency) {
  TBitmap rgb;
  // The pixels at column 0, rows 0 and 1 have 200 in each byte. The others reach at most 5 x 20 +
  // 4 + 2 = 106, so none of them can match the colour key by chance.
  MakePicture(rgb, 6, 5, pf24bit, [](int x, int y, int c) { return uint8_t(x == 0 && y < 2 ? 200 : x * 20 + y + c); });
  rgb.SaveToFile(File("flat.bmp"));
  ASSERT_TRUE(ImgIO_SaveByExtension(rgb, File("flat.png"), 90, false, false, false, 24, false));
  // Answers the message boxes raised below, which would otherwise wait for a user; their texts are
  // read from DialogLog.
  ScopedDialogAnswerer answers(mrOk);
  int64_t size = 0;
  // By extension: a picture without alpha becomes fully opaque.
  for (const char* name : {"flat.bmp", "flat.png"}) {
    ASSERT_TRUE(Objects.ImportFile(false, true, File(name), 0, 0, size, nullptr, {}, nullptr)) << name;
    // The size reported is that of the 32-bit object, 120 bytes, not that of the file.
    EXPECT_EQ(size, 6 * 5 * 4);
  }
  ASSERT_EQ(Objects.Count(), 2);
  EXPECT_EQ(Objects.ItemAt(1)->Name, QStringLiteral("flat"));
  for (int i = 0; i < 2; ++i) {
    auto pic = Picture(Objects, i);
    ASSERT_EQ(pic->PixelFormat(), pf32bit);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(pic->ScanLine(y)[x * 4 + 3], ALPHA_OPAQUE);
  }
  // Colour key: the top-left pixel's colour becomes transparent.
  ASSERT_TRUE(Objects.ImportFile(true, false, File("flat.bmp"), 3, 0, size, nullptr, {}, nullptr));
  // The first argument was true, so the picture became the current object and the repository still
  // holds two.
  EXPECT_EQ(Objects.Count(), 2);
  const TBitmap& cur = *Objects.Current.Bitmap;
  EXPECT_EQ(cur.ScanLine(0)[3], ALPHA_TRANSPARENT);
  EXPECT_EQ(cur.ScanLine(1)[3], ALPHA_TRANSPARENT);
  // Row 2 of column 0 has the colour 2, 3, 4 and so differs from the key; byte 7 below is the
  // fourth byte of column 1.
  EXPECT_EQ(cur.ScanLine(2)[3], ALPHA_OPAQUE);
  EXPECT_EQ(cur.ScanLine(0)[7], ALPHA_OPAQUE);
  // A PNG without alpha is no 32-bit picture; kinds that do not fit the file store nothing.
  EXPECT_FALSE(Objects.ImportFile(false, true, File("flat.png"), 4, 0, size, nullptr, {}, nullptr));
  // Checked before the next two imports, so this one message belongs to the kind 4 import.
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("Not a Valid 32bit Image"));
  EXPECT_FALSE(Objects.ImportFile(false, true, File("flat.png"), 5, 0, size, nullptr, {}, nullptr));
  EXPECT_FALSE(Objects.ImportFile(false, true, File("flat.bmp"), 6, 0, size, nullptr, {}, nullptr));
  EXPECT_EQ(Objects.Count(), 2);
}

TEST_F(ObjectsRepository, ExportsReadBackAsTheSameObject) {
  TBitmap pic;
  Object32(pic, 10, 10);
  Objects.AddItem(QStringLiteral("o"), pic, TPoint{0, 0});
  Objects.ExportToFile(File("o.obf"), 0, 1);
  TBitmap obf;
  obf.LoadFromFile(File("o.obf"));
  // The exported form has no alpha channel: it is 24-bit and twice as wide, with the transparency
  // in the right half.
  EXPECT_EQ(obf.Width(), 20);
  EXPECT_EQ(obf.Height(), 10);
  EXPECT_EQ(obf.PixelFormat(), pf24bit);
  Objects.ExportToFile(File("o.png"), 0, 4);
  Objects.ExportToFile(File("o.bmp"), 0, 5);
  // Three exports that must not create a file: kind 2 writes nothing for this object, there is no
  // item 3, and no current object has been set.
  Objects.ExportToFile(File("none.bmp"), 0, 2);
  Objects.ExportToFile(File("nothing.bmp"), 3, 5);
  Objects.ExportToFile(File("nocurrent.bmp"), -1, 5);
  for (const char* name : {"none.bmp", "nothing.bmp", "nocurrent.bmp"}) EXPECT_FALSE(QFile::exists(File(name))) << name;
  int64_t size = 0;
  TKavroObject_Container back;
  // Kind 0 chooses the reader by extension; 1, 4 and 5 name it outright. Both ways have to give
  // the same pixels, transparency included.
  for (const auto& [name, kind] : {std::pair{"o.obf", 1}, {"o.png", 0}, {"o.bmp", 0}, {"o.png", 4}, {"o.bmp", 5}}) {
    ASSERT_TRUE(back.ImportFile(false, true, File(name), Byte(kind), 0, size, nullptr, {}, nullptr)) << name;
    // Imports are appended, so the newest object is the last one.
    EXPECT_TRUE(PicturesEqual(pic, *Picture(back, back.Count() - 1))) << name << " kind " << kind;
  }
}

TEST_F(ObjectsRepository, ImportFilesStopsAtTheMemoryLimit) {
  TBitmap rgb;
  MakeTestPicture(rgb, 500, 300, pf24bit);  // 600,000 bytes as an object: rounds to 1 MB
  rgb.SaveToFile(File("p.bmp"));
  TMemoryStream big;
  // Rounds down to 1 MB, which puts the repository exactly at the limit of 1 passed below. The
  // stream is plain filler: AddItemFromStream takes it without needing a picture in it.
  big.SetSize(1'499'999);
  ASSERT_TRUE(Objects.AddItemFromStream(QStringLiteral("big"), big, TPoint{0, 0}));
  ScopedDialogAnswerer answers(IDOK);
  // 1 MB is not above the limit: the first import is made, the total (2) then is.
  Objects.ImportFiles({File("p.bmp"), File("p.bmp")}, 0, nullptr, {}, false, 1);
  // The filler and the first import. The limit is tested before each file, so the total may pass
  // it by one object; the second file is refused with a single message.
  EXPECT_EQ(Objects.Count(), 2);
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("Too many objects in memory or Objects are Too Large to be stored, "
                                                "some objects could not be imported into the Repository!"));
  // With a callback nothing is stored and the callback gets each picture.
  Objects.Clear();
  QStringList seen;
  Objects.ImportFiles({File("p.bmp")}, 0, nullptr,
                      [&](QObject*, TBitmap& p, const QString& name, int32_t layer, const QString&) {
                        // Records the name without its extension, the layer number, which is 0 for
                        // a flat picture, and the width.
                        seen << QStringLiteral("%1 %2 %3").arg(name).arg(layer).arg(p.Width());
                      },
                      true, 1000);
  EXPECT_EQ(seen, QStringList{QStringLiteral("p 0 500")});
  EXPECT_EQ(Objects.Count(), 0);
}

TEST_F(ObjectsRepository, LayeredPictureGivesOneObjectPerUpperLayer) {
  const QString psd = QStringLiteral(KG_SOURCE_DIR "/fuzz/corpus/psd/raw.psd");
  std::unique_ptr<TImageEnView> view = ImgIO_CreateViewFromFile(psd);
  ASSERT_NE(view, nullptr);
  // Layer 0 is the bottom layer and gives no object, so a file with two layers yields one.
  ASSERT_EQ(view->LayersCount(), 2);
  Objects.ImportFiles({psd}, 6, nullptr, {}, false, 1000);
  ASSERT_EQ(Objects.Count(), 1);
  const TIELayer& layer = view->Layers[1];
  // A layer without a name falls back to the file's base name.
  EXPECT_EQ(Objects.ItemAt(0)->Name, layer.Name.isEmpty() ? QStringLiteral("raw") : layer.Name);
  TBitmap expected;
  // The expected picture comes from the same conversion the import is compared with, so this
  // proves the right layer was taken; the alpha check below tests the conversion itself.
  Objects_IELayerToBitmap(layer, expected);
  EXPECT_TRUE(PicturesEqual(expected, *Picture(Objects, 0)));
  // The layer's alpha becomes the transparency (255 - alpha).
  ASSERT_EQ(expected.PixelFormat(), pf32bit);
  if (layer.Bitmap.HasAlphaChannel()) {
    // File alpha and stored transparency run in opposite directions: alpha 255 is stored as 0.
    EXPECT_EQ(expected.ScanLine(0)[3], 255 - layer.Bitmap.AlphaLine(0)[0]);
  }
}

}  // namespace

namespace {
TEST_F(ObjectsRepository, OlderCollectionsLoadTheirObjects) {
  for (const char* name : {"old_layout1.ocf", "old_marked.ocf"}) {
    // A new container for each file, because loading appends and the count of 1 would not hold for
    // the second.
    TKavroObject_Container objects;
    objects.LoadFromFile(QStringLiteral(KG_SOURCE_DIR "/fuzz/corpus/objects/") + QLatin1String(name));
    ASSERT_EQ(objects.Count(), 1) << name;
    auto pic = Picture(objects, 0);
    ASSERT_EQ(pic->Width(), 2);
    EXPECT_EQ(pic->PixelFormat(), pf32bit);
    EXPECT_EQ(pic->ScanLine(0)[0], 1);
    // Byte 7 is the fourth byte of the second pixel, so the transparency of these older files has
    // to arrive as well as the colour.
    EXPECT_EQ(pic->ScanLine(0)[7], 255);
  }
}
}  // namespace
