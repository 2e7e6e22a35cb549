/*
 * Drives a TKavroGradient through its public calls and compares its 256-entry Table, key
 * positions, end points and drawn pixels with values worked out by hand. Changes go in through the
 * colour and opacity key lists, the preview's line or a loaded file, and are read back from the
 * gradient without an explicit refresh of Table. Within a test the steps share one gradient, so
 * later checks depend on the state that earlier ones left. Files live in a TempFolder made by the
 * test that needs them.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "platform/imaging/ImageEnVect.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/SysUtils.h"
#include "support/TempFolder.h"

namespace {
// The ASSERT leaves only this helper, so after a failed open the calling test still runs on.
// Without the Text flag the line ends reach the disk as given, and the destructor of f closes the
// file before the caller loads it.
void WriteText(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

std::vector<int32_t> Positions(const TPegtopGradientKeyList& list) {
  std::vector<int32_t> p;
  for (int32_t i = 0; i < list.Count(); ++i) p.push_back(list.Key(i)->Position());
  return p;
}
}  // namespace

TEST(ProgramGradient, TableFollowsEveryChange) {
  TKavroGradient g;
  const TColor three[3] = {clRed, clLime, clBlue};
  // The second argument is the highest index, not the count: 2 for three colours, and -1 further
  // down for none.
  TPegtopColorGradient source(three, 2);
  source.Opacity().Keys().Keys(1)->SetOpacity(0);
  g.Assign(source);
  TPegtopColorArray colours(256);
  g.Color().GetColors(colours, 0, true, 1);
  for (int i = 0; i < 256; ++i) {
    // Table is spread over 255 steps and the colour array over 256, so the indexes drift apart:
    // entry 127 reads colour 127, entry 128 reads 129, and entries 254 and 255 both read 255
    // because of the cap.
    const uint32_t c = uint32_t(colours[size_t(std::min<int64_t>(255, Round(256.0L * i / 255)))]);
    const auto& e = g.Table[size_t(i)];
    ASSERT_EQ(e.Blue | e.Green << 8 | e.Red << 16, c) << i;
    // The opacity falls from 255 towards 0 but does not arrive: entry 255 sits at position 255000
    // / 256 = 996 of 999, MulDiv gives 254, and an opacity of 1 is left.
    ASSERT_EQ(e.Opacity, 255 - MulDiv(i * 1000 / 256, 255, 999) * 255 / 255) << i;
  }
  g.Color().Keys().Keys(0)->SetColor(clWhite);
  EXPECT_EQ(g.Table[0].Green, 255);
}

TEST(ProgramGradient, LockedKeysFollowTheLeadingList) {
  TKavroGradient g;
  // LockMode picks the list that leads: with 1 a key added to the colours also appears among the
  // opacities, with 2 moving or removing an opacity key does the same to the colours.
  g.LockMode = 1;
  g.SetLocked(true);
  TPegtopColorKey* k = g.Color().Keys().Add();
  k->SetPosition(300);
  EXPECT_EQ(Positions(g.Color().Keys()), (std::vector<int32_t>{0, 300, 999}));
  EXPECT_EQ(Positions(g.Opacity().Keys()), (std::vector<int32_t>{0, 300, 999}));
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(g.Opacity().Keys().Keys(i)->Opacity(), 255);

  g.LockMode = 2;
  g.Opacity().Keys().Keys(1)->SetPosition(700);
  EXPECT_EQ(Positions(g.Color().Keys()), (std::vector<int32_t>{0, 700, 999}));
  g.Opacity().Keys().Remove(g.Opacity().Keys().Keys(1));
  EXPECT_EQ(g.Color().Keys().Count(), 2);
  EXPECT_EQ(g.Color().Keys().Keys(0)->Color(), clBlack);
}

TEST(ProgramGradient, PreviewEndPointsAndScaling) {
  TKavroGradient g;
  EXPECT_EQ(g.ScaledStartPoint(Rect(0, 0, 1000, 500)), Point(0, 0));  // no preview
  TImageEnVect view;
  view.SetBounds(100, 50);
  int notified = 0;
  struct Listener {
    int* N;
    void Changed(TPegtopCustomColorGradient*) { ++*N; }
  } listener{&notified};
  g.AddListener(&Listener::Changed, &listener);
  g.AttachPreview(&view);
  // The default points lie 5 pixels inside the 100 x 50 view: 99 - 5 = 94 and 49 - 5 = 44. Scaling
  // to 1000 x 500 multiplies both coordinates by 10.
  EXPECT_EQ(g.StartPoint(), Point(5, 5));
  EXPECT_EQ(g.EndPoint(), Point(94, 44));
  EXPECT_EQ(g.ScaledStartPoint(Rect(0, 0, 1000, 500)), Point(50, 50));
  EXPECT_EQ(g.ScaledEndPoint(Rect(0, 0, 1000, 500)), Point(940, 440));
  ASSERT_EQ(view.ObjectsCount(), 1);
  EXPECT_EQ(view.ObjPoint(0, 1), Point(94, 44));
  EXPECT_EQ(view.ObjPenColor(0), 255);
  EXPECT_EQ(view.Picture().Width(), 100);
  EXPECT_EQ(view.Picture().Height(), 50);

  // Dragging the line's end moves EndPoint and tells the listeners.
  view.MouseDown(Point(93, 45));
  // The press was one pixel off the end point in both directions and still caught it. The release
  // point is taken as it is, without carrying that offset over.
  view.MouseUp(Point(60, 20));
  EXPECT_EQ(g.EndPoint(), Point(60, 20));
  EXPECT_GE(notified, 1);
  const int before = notified;
  g.SetStyle(2);
  EXPECT_EQ(notified, before + 1);
  g.RemoveListener(&Listener::Changed, &listener);
}

TEST(ProgramGradient, DrawOnBitmapScalesTheEndPoints) {
  TKavroGradient g;
  g.Dither = false;
  TBitmap b(20, 10, pf24bit);
  // Without a preview both points are (0, 0): entry 0 on row 0, entry 255 from row 1 down.
  g.DrawOnBitmap(b, Rect(0, 0, 20, 10), Rect(0, 0, 20, 10), 0, 1);
  EXPECT_EQ(b.PixelColor(7, 0), clBlack);
  EXPECT_EQ(b.PixelColor(7, 5), RGB(254, 254, 254));

  TImageEnVect view;
  view.SetBounds(100, 50);
  g.AttachPreview(&view);
  // The target is a fifth of the view's size, so (100, 0) in the view must become (20, 0) on the
  // bitmap, the point given to Draw for the expected picture.
  view.SetObjPoint(0, 0, Point(0, 0));
  view.SetObjPoint(0, 1, Point(100, 0));
  g.PreviewPointsChanged();
  g.DrawOnBitmap(b, Rect(0, 0, 20, 10), Rect(0, 0, 20, 10), 0, 1);
  TBitmap expected(20, 10, pf24bit);
  g.Draw(expected.Canvas(), Rect(0, 0, 20, 10), Point(0, 0), Point(20, 0), 0, false, 0, 1);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(b.PixelColor(x, 3), expected.PixelColor(x, 3)) << x;
}

TEST(ProgramGradient, CheckerStartsWhite) {
  TKavroGradient g;
  TBitmap b(100, 40, pf24bit);
  // A size of -1 gives cells of 4 pixels here. A cell is grey when its column and row add up to an
  // odd number, as 24 + 9 does for the last pixel.
  g.DrawChecker(b, Rect(0, 0, 100, 40), Rect(0, 0, 100, 40), -1, 0, 0);
  EXPECT_EQ(b.PixelColor(0, 0), clWhite);
  EXPECT_EQ(b.PixelColor(3, 3), clWhite);
  EXPECT_EQ(b.PixelColor(4, 0), RGB(128, 128, 128));
  EXPECT_EQ(b.PixelColor(0, 4), RGB(128, 128, 128));
  EXPECT_EQ(b.PixelColor(4, 4), clWhite);
  EXPECT_EQ(b.PixelColor(99, 39), RGB(128, 128, 128));  // cell 24, row 9
  g.DrawChecker(b, Rect(0, 0, 100, 40), Rect(0, 0, 100, 40), 0, 0, 0);  // never loops forever
}

TEST(ProgramGradient, TextLayoutIsTriedBeforeTheChunkReader) {
  TempFolder dir;
  TKavroGradient g;
  // After the key count and the blend mode come five lines per key: red, green, blue, a position
  // step and a transparency in percent. The steps 30 and 60 lead to 300 and 900, while the first
  // key stays at 0 despite its 10. Transparency is turned round into opacity, so 50 becomes 128.
  WriteText(dir.File("t.gdt"), "3\r\n5\r\n255\r\n0\r\n0\r\n10\r\n0\r\n0\r\n255\r\n0\r\n30\r\n50\r\n0\r\n0\r\n255\r\n60\r\n100\r\n");
  g.LoadFromFile(dir.File("t.gdt"));
  EXPECT_EQ(g.BlendMode(), 5);
  EXPECT_EQ(Positions(g.Color().Keys()), (std::vector<int32_t>{0, 300, 900}));
  EXPECT_EQ(g.Color().Keys().Keys(1)->Color(), clLime);
  EXPECT_EQ(g.Opacity().Keys().Keys(0)->Opacity(), 255);
  EXPECT_EQ(g.Opacity().Keys().Keys(1)->Opacity(), 128);
  EXPECT_EQ(g.Opacity().Keys().Keys(2)->Opacity(), 0);
  EXPECT_EQ(g.Table[255].Opacity, 0);  // past the last key

  WriteText(dir.File("u.gdt"), "3\n0\n1\n1\n1\n0\n0\n2\n2\n2\n30\n0\n3\n3\n3\n70\n0\n");
  EXPECT_TRUE(g.LoadFromTextFile(dir.File("u.gdt")));
  EXPECT_EQ(Positions(g.Color().Keys()), (std::vector<int32_t>{0, 0, 700}));

  // A chunk file ends the text attempt at line 1 and loads through the chunk reader.
  TPegtopColorGradient source(nullptr, -1);
  const TColor one[1] = {clAqua};
  source.Color().Keys().SetEvenColors(one, 0);
  source.SaveToFile(dir.File("c.gdt"));
  g.LoadFromFile(dir.File("c.gdt"));
  ASSERT_EQ(g.Color().Keys().Count(), 1);
  EXPECT_EQ(g.Table[100].Red, 0);
  EXPECT_EQ(g.Table[100].Blue, 255);

  // A letter on a key line: the keys stay and the chunk reader reports the file.
  WriteText(dir.File("bad.gdt"), "2\n0\n255\nx\n0\n");
  try {
    g.LoadFromFile(dir.File("bad.gdt"));
    ADD_FAILURE();
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message, QStringLiteral("The color gradient file is not valid."));
  }
  // The one key is still the aqua one from the chunk file; the header of the rejected text
  // announced two.
  EXPECT_EQ(g.Color().Keys().Count(), 1);
  g.LoadFromFile(dir.File("none.gdt"));  // nothing happens
  EXPECT_EQ(g.Color().Keys().Count(), 1);
}

TEST(ProgramGradient, OwnListenerRunsLastAfterATextLoad) {
  TempFolder dir;
  TKavroGradient g;
  std::vector<int> order;
  struct Other {
    std::vector<int>* Order;
    void Changed(TPegtopCustomColorGradient* sender) {
      // The table is rebuilt after this listener: it still shows the colours before the change.
      Order->push_back(static_cast<TKavroGradient*>(sender)->Table[0].Red);
    }
  } other{&order};
  g.AddListener(&Other::Changed, &other);
  WriteText(dir.File("t.gdt"), "1\n0\n200\n0\n0\n0\n0\n");
  ASSERT_TRUE(g.LoadFromTextFile(dir.File("t.gdt")));
  // Drops whatever the load itself recorded, so that the size check counts the call from
  // SetSeamless alone.
  order.clear();
  g.SetSeamless(true);
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0], 200);  // the text load already rebuilt it once
  g.Color().Keys().Keys(0)->SetColor(RGB(10, 0, 0));
  EXPECT_EQ(order.back(), 200);  // told before the table follows
  EXPECT_EQ(g.Table[0].Red, 10);
}
