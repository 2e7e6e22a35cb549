// Extension tables, filter rule, natural order and the small geometry and picture helpers of the
// thumbnails browser.
#include <gtest/gtest.h>

#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/Thumbsbrowser_utils.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/StringList.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace {

// The flags are independent and none can be worked out from another: .mp4 is a video but not
// browsable, .pdf is writable but not browsable, and raw files are browsable but not writable.
struct ExtCase {
  const char* ext;
  bool jpeg, raw, video, browsable, writable;
};

TEST(ThumbsUtils, ExtensionTablesCompareWithoutCaseAndBlanks) {
  const ExtCase cases[] = {
      {".JPG", true, false, false, true, true},   {" .jpe ", true, false, false, true, true},
      {".nef", false, true, false, true, false},  {".DNG", false, true, false, true, false},
      {".mp4", false, false, true, false, false}, {".MOV", false, false, true, true, false},
      {".pdf", false, false, false, false, true}, {".txt", false, false, false, false, false},
      {"", false, false, false, false, false},
  };
  TThumbsBrowser browser;
  for (const ExtCase& c : cases) {
    SCOPED_TRACE(c.ext);
    const QString e = QString::fromLatin1(c.ext);
    // The three table functions get the text with its blanks and must trim it themselves, while
    // the browser methods below get it trimmed. The " .jpe " row therefore tests blanks on the
    // table functions only.
    EXPECT_EQ(ThumbsUtils_IsJpegExt(e), c.jpeg);
    EXPECT_EQ(ThumbsUtils_IsRawExt(e), c.raw);
    EXPECT_EQ(ThumbsUtils_IsVideoExt(e), c.video);
    EXPECT_EQ(browser.IsBrowsableExtension(e.trimmed()), c.browsable);
    EXPECT_EQ(browser.IsWritableExtension(e.trimmed()), c.writable);
  }
  EXPECT_TRUE(ThumbsUtils_IsTiffExt(QStringLiteral(".tiff")));
  EXPECT_TRUE(ThumbsUtils_IsGifExt(QStringLiteral(".Gif")));
}

TEST(ThumbsUtils, CustomFormatsAreBrowsableAndFoundByExtension) {
  TThumbsBrowser browser;
  TTB_Browser_FileFormat f;
  // Clearing does not set every flag to false: Flag3 comes out true, and Reader is left empty.
  ThumbsUtils_ClearFileFormat(f);
  EXPECT_TRUE(f.Flag3);
  EXPECT_FALSE(f.Flag1 || f.Flag2 || bool(f.Reader));
  f.Extension = QStringLiteral(".kbr");
  browser.CustomFormats.push_back(f);
  EXPECT_TRUE(browser.IsBrowsableExtension(QStringLiteral(".KBR")));
  // Only the extension of the probe is filled in, as the search compares nothing else here, and
  // without regard to case. The result is an index into the list, or -1.
  TTB_Browser_FileFormat probe;
  probe.Extension = QStringLiteral(".KBr");
  EXPECT_EQ(ThumbsUtils_FindFileFormat(probe, browser.CustomFormats), 0);
  probe.Extension = QStringLiteral(".png");
  EXPECT_EQ(ThumbsUtils_FindFileFormat(probe, browser.CustomFormats), -1);
}

TEST(ThumbsUtils, FilterRule) {
  // Extensions match without regard to case, but the "[RAW FILES]" token must be spelled exactly.
  // Spellings of one format stay apart: "*.tiff" does not take .tif, nor "*.jpg" .jpeg.
  struct {
    const char* ext;
    const char* filter;
    bool match;
  } const cases[] = {
      {".JPG", "*.jpg", true},        {".nef", "[RAW FILES]", true}, {".nef", "[raw files]", false},
      {".tif", "*.tiff", false},      {".png", "*.*", true},         {".png", "[RAW FILES]", false},
      {".jpeg", "*.jpg", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.ext), QLatin1String(c.filter)).toStdString());
    EXPECT_EQ(ThumbsUtils_FilterMatchesExt(QLatin1String(c.ext), QLatin1String(c.filter)), c.match);
  }
  EXPECT_TRUE(ThumbsUtils_FilterMatchesFile(QStringLiteral("/p/x.y/IMG.NEF"), QStringLiteral("[RAW FILES]")));
  // The dot belongs to the folder, so the file has no extension and must not match.
  EXPECT_FALSE(ThumbsUtils_FilterMatchesFile(QStringLiteral("/p/x.jpg/IMG"), QStringLiteral("*.jpg")));
}

TEST(ThumbsUtils, NaturalCompare) {
  // Digit runs are compared as numbers, so a2 comes before a10. Leading zeros count, however: p007
  // sorts after p10, which agrees with three digits against two and not with 7 against 10. The
  // 14-digit pair would not fit into 32 bits. With ignoreExt set, names that differ only in the
  // case of the extension are still told apart.
  struct {
    const char* a;
    const char* b;
    bool ignoreExt;
    int sign;
  } const cases[] = {
      {"a2", "a10", false, -1},
      {"A2", "a2", false, 0},
      {"a12b", "a12c", false, -1},
      {"x.jpg", "x.JPG", true, 1},
      {"x.jpg", "x.JPG", false, 0},
      {"p9", "p10", false, -1},
      {"p007", "p10", false, 1},
      {"n12345678901234", "n12345678909999", false, -1},
      {"b", "", false, 1},
      {"img_2.png", "img_10.jpg", true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.a), QLatin1String(c.b)).toStdString());
    const int r = ThumbsUtils_NaturalCompare(QLatin1String(c.a), QLatin1String(c.b), c.ignoreExt);
    // Only the sign is compared, so the function is free to return any magnitude.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    // Swapping the arguments must flip the sign; a sort using this comparison needs that to give a
    // consistent order.
    const int back = ThumbsUtils_NaturalCompare(QLatin1String(c.b), QLatin1String(c.a), c.ignoreExt);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

TEST(ThumbsUtils, PercentAndCaptionCount) {
  // The arguments are position, first and last, with both ends counted: 5 within 1 to 10 is 5 of
  // 10, or 50. A range whose last lies before its first, such as 5 to 4, has no items and gives 0.
  EXPECT_EQ(ThumbsUtils_Percent(5, 1, 10), 50);
  EXPECT_EQ(ThumbsUtils_Percent(3, 3, 3), 100);
  EXPECT_EQ(ThumbsUtils_Percent(1, 5, 4), 0);
  EXPECT_EQ(ThumbsUtils_Percent(1, 1, 8), 12);  // 12.5 rounds to even
  EXPECT_EQ(ThumbsUtils_CountCaptionLines({}), 0);
  EXPECT_EQ(ThumbsUtils_CountCaptionLines({cap_ShowFileName, cap_ShowEXIF_XPComment, cap_ShowFileSize}), 3);
  TTB_Thumb_CaptionsSettings all;
  // Sets all eight caption flags at once through the raw bits, so eight lines are expected.
  all.Bits = 0xFF;
  EXPECT_EQ(ThumbsUtils_CountCaptionLines(all), 8);
}

TEST(ThumbsUtils, FitIntoBoxTouchesTheBox) {
  // The tighter side decides the scale, and small pictures are enlarged too: 50 x 25 becomes 100 x
  // 50. The other side is rounded: 3 x 2 gives 66.7, so 67, while 200 x 100 in a box of 5 gives
  // 2.5, which becomes 2. A zero width leaves both sides unchanged.
  struct {
    int w, h, maxW, maxH, expW, expH;
  } const cases[] = {
      {200, 100, 100, 100, 100, 50}, {100, 200, 100, 100, 50, 100}, {50, 25, 100, 100, 100, 50},
      {3, 2, 100, 100, 100, 67},     {200, 100, 5, 5, 5, 2},         {100, 100, 40, 30, 30, 30},
      {0, 10, 100, 100, 0, 10},
  };
  for (const auto& c : cases) {
    // The function changes its arguments in place, so it works on copies and the messages can
    // still show the original size.
    int w = c.w, h = c.h;
    ThumbsUtils_FitIntoBox(w, h, c.maxW, c.maxH);
    EXPECT_EQ(w, c.expW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.expH) << c.w << "x" << c.h;
  }
}

TEST(ThumbsUtils, SmallHelpers) {
  const TRect r{10, 10, 20, 30};
  // The right and bottom edges count as inside, so a point is outside only from 21 on.
  EXPECT_TRUE(ThumbsUtils_PointInRect({20, 30}, r));
  EXPECT_TRUE(ThumbsUtils_PointInRect({10, 10}, r));
  EXPECT_FALSE(ThumbsUtils_PointInRect({21, 15}, r));
  EXPECT_EQ(ThumbsUtils_InvertColor(RGB(0, 128, 255)), RGB(255, 127, 0));

  // The time comes from the first argument and the date from the second. The 5 whole days in the
  // first must be dropped.
  const TDateTime combined = ThumbsUtils_CombineDateTime(5 + EncodeTime(18, 3, 55, 250), EncodeDate(2009, 7, 14));
  // Taking the fraction out of a larger number costs some precision; 1e-9 of a day is less than a
  // tenth of a millisecond.
  EXPECT_NEAR(combined, EncodeDate(2009, 7, 14) + EncodeTime(18, 3, 55, 250), 1e-9);

  TStringList list;
  ThumbsUtils_AddUnique(QStringLiteral("/a/"), list);
  ThumbsUtils_AddUnique(QStringLiteral("/A/"), list);
  ThumbsUtils_AddUnique(QStringLiteral("/b/"), list);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(ThumbsUtils_IndexInRange(&list, 1));
  EXPECT_FALSE(ThumbsUtils_IndexInRange(&list, 2));
  // The type is given explicitly because it cannot be deduced from nullptr.
  EXPECT_FALSE(ThumbsUtils_IndexInRange<TStringList>(nullptr, 0));

  TStringList target;
  target.Add(QStringLiteral("old"));
  TStringList* dest = &target;
  ThumbsUtils_AssignStrings(&list, dest);
  EXPECT_EQ(target.CommaText(), list.CommaText());
  // The pointer is passed by reference: a null source sets dest itself to null instead of clearing
  // the list it points to.
  ThumbsUtils_AssignStrings(nullptr, dest);
  EXPECT_EQ(dest, nullptr);
  EXPECT_EQ(target.Count(), 2);  // not freed, not emptied
}

TEST(ThumbsUtils, RawOrientationMapping) {
  // The index is the orientation. 5 and 7 change places, as do 6 and 8, and everything else,
  // including 9, gives 0.
  const int expected[10] = {0, 0, 0, 0, 0, 7, 8, 5, 6, 0};
  for (int o = 0; o < 10; ++o) EXPECT_EQ(ThumbsUtils_MapRawOrientation(o), expected[o]) << o;
}

// A 3 x 2 picture whose top-left pixel alone is red: where it lands tells the transform.
TEST(ThumbsUtils, ApplyOrientationMovesTheTopLeftCorner) {
  // Orientations 5 to 8 exchange width and height. With 6 the corner lands at the bottom left, a
  // quarter turn counterclockwise; with 8 it lands at the top right, a clockwise one.
  struct {
    int orientation, w, h, x, y;
  } const cases[] = {
      {1, 3, 2, 0, 0}, {2, 3, 2, 2, 0}, {3, 3, 2, 2, 1}, {4, 3, 2, 0, 1},
      {5, 2, 3, 0, 0}, {6, 2, 3, 0, 2}, {7, 2, 3, 1, 2}, {8, 2, 3, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    TIEBitmap p = Flat(3, 2, clBlack);
    // Pixels are stored blue, green, red, so byte 2 is the red of the first pixel.
    p.ScanLine(0)[2] = 255;
    ThumbsUtils_ApplyOrientation(p, c.orientation);
    // ASSERT and not EXPECT, since the loop below reads pixels by the expected size and could run
    // past a smaller picture.
    ASSERT_EQ(p.Width(), c.w);
    ASSERT_EQ(p.Height(), c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        EXPECT_EQ(p.ScanLine(y)[3 * x + 2], (x == c.x && y == c.y) ? 255 : 0) << x << "," << y;
  }
}

TEST(ThumbsUtils, CacheKeyJoinsNameLocaleDateAndSize) {
  TFormatSettings s;
  s.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  s.DateSeparator = QLatin1Char('.');
  // The settings are put back by the last line of the test; the EXPECT checks between do not stop
  // on failure, so it is still reached.
  const TFormatSettings saved = FormatSettings();
  FormatSettings() = s;
  const TDateTime d = EncodeDate(2009, 7, 14);
  // Name, date text and size follow each other without separators. As the date is written in the
  // program's locale, a change of locale changes the key of the same file. At midnight the time is
  // missing, so the size 7 stands directly after the year: 20097.
  EXPECT_EQ(ThumbsBrowser_CacheKey(QStringLiteral("/p/a.jpg"), 1234, d + EncodeTime(18, 3, 5, 0)),
            QStringLiteral("/p/a.jpg14.07.2009 18:03:051234"));
  EXPECT_EQ(ThumbsBrowser_CacheKey(QStringLiteral("/p/a.jpg"), 7, d), QStringLiteral("/p/a.jpg14.07.20097"));
  FormatSettings() = saved;
}

TEST(ThumbsUtils, LoadPictureIntoReadsTheFile) {
  TempFolder tmp;
  TImageEnIO writer;
  TIEBitmap src = Flat(12, 7, RGB(10, 200, 30));
  writer.AttachedIEBitmap(&src);
  writer.SaveToFile(tmp.File(QStringLiteral("p.png")));
  TIEBitmap loaded;
  ThumbsUtils_LoadPictureInto(loaded, tmp.File(QStringLiteral("p.png")));
  EXPECT_EQ(loaded.Width(), 12);
  EXPECT_EQ(loaded.Height(), 7);
  // Byte 1 is green, and PNG is lossless, so the value must come back exactly.
  EXPECT_EQ(loaded.ScanLine(3)[1], 200);
  EXPECT_THROW(ThumbsUtils_LoadPictureInto(loaded, tmp.File(QStringLiteral("missing.png"))), EKavroError);
}

// A JPEG of W x H with an EXIF thumbnail of TW x TH.
void WriteJpegWithExifThumb(const QString& name, int w, int h, int tw, int th) {
  TIEBitmap pic = Flat(w, h, RGB(200, 50, 50));
  TImageEnIO io(&pic);
  // The file is written first because the EXIF data is put into the existing JPEG afterwards.
  io.SaveToFile(name);
  io.Params.EXIF_HasEXIFData = true;
  // A value other than 0, so the tests can see that the thumbnail functions reset it.
  io.Params.EXIF_Orientation = 6;
  if (tw > 0) io.Params.EXIF_Bitmap = Flat(tw, th, clBlue);
  io.InjectMetadata(name, true, false);
}

TSize ExifThumbSize(const QString& name, int* orientation = nullptr) {
  // A new reader takes the values from the file, so the tests see what was really stored.
  TImageEnIO io;
  io.ParamsFromFile(name);
  if (orientation) *orientation = io.Params.EXIF_Orientation;
  return {io.Params.EXIF_Bitmap.Width(), io.Params.EXIF_Bitmap.Height()};
}

TEST(ThumbsUtils, RenewExifThumbnailOnlyWhenItDoesNotFit) {
  TempFolder tmp;
  const QString fits = tmp.File(QStringLiteral("fits.jpg"));
  WriteJpegWithExifThumb(fits, 300, 200, 160, 120);  // 1.33 against 1.5
  // Without force, the difference between 1.33 and 1.5 is tolerated and the thumbnail stays. With
  // true it is made anew at 160 wide, and 160 x 200 / 300 gives 107 high.
  ThumbsUtils_RenewJpegExifThumbnail(fits, false);
  EXPECT_EQ(ExifThumbSize(fits), (TSize{160, 120}));
  ThumbsUtils_RenewJpegExifThumbnail(fits, true);
  EXPECT_EQ(ExifThumbSize(fits), (TSize{160, 107}));

  const QString upright = tmp.File(QStringLiteral("upright.jpg"));
  WriteJpegWithExifThumb(upright, 300, 200, 120, 160);  // 0.75 against 1.5
  ThumbsUtils_RenewJpegExifThumbnail(upright, false);
  // Starts at a value the file is not expected to hold, so a read that never happened would fail
  // the check for 0.
  int orientation = -1;
  EXPECT_EQ(ExifThumbSize(upright, &orientation), (TSize{160, 107}));
  EXPECT_EQ(orientation, 0);
}

TEST(ThumbsUtils, RotateExifThumbnailTurnsItOrMakesOne) {
  TempFolder tmp;
  const QString a = tmp.File(QStringLiteral("a.jpg"));
  WriteJpegWithExifThumb(a, 300, 200, 160, 120);
  // An existing thumbnail is turned itself, so 160 x 120 becomes 120 x 160 whatever the shape of
  // the picture.
  ThumbsUtils_RotateJpegExifThumbnail(a, 90);
  int orientation = -1;
  EXPECT_EQ(ExifThumbSize(a, &orientation), (TSize{120, 160}));
  EXPECT_EQ(orientation, 0);

  const QString none = tmp.File(QStringLiteral("none.jpg"));
  WriteJpegWithExifThumb(none, 200, 300, 0, 0);
  ThumbsUtils_RotateJpegExifThumbnail(none, 90);
  // With no thumbnail to turn, one is made from the picture at half its size. It keeps the upright
  // 200 x 300 shape, so the 90 degrees are not applied to it.
  EXPECT_EQ(ExifThumbSize(none), (TSize{100, 150}));
}

}  // namespace
