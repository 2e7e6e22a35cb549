// Thumb items: kept-picture sizes, captions, marks, and making the kept picture from files.
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/Thumbsbrowser_utils.h"
#include "platform/imaging/ImageEnIO.h"
#include "support/TempFolder.h"
#include "support/TestDng.h"
#include "support/TestPictures.h"

namespace {

// The full picture is red and the embedded thumbnail blue, so the colour of a loaded thumb tells
// which of the two it was made from.
constexpr TColor PictureColor = RGB(220, 30, 30);
constexpr TColor EmbeddedColor = RGB(30, 30, 220);

// A JPEG of W x H in PictureColor; with TW > 0 an EXIF thumbnail of TW x TH in EmbeddedColor.
QString WriteJpeg(const TempFolder& tmp, const QString& name, int w, int h, int tw, int th, int orientation) {
  const QString file = tmp.File(name);
  TIEBitmap pic = Flat(w, h, PictureColor);
  TImageEnIO io(&pic);
  // The file has to exist before InjectMetadata can write into it, and the EXIF fields are set
  // only after this save.
  io.SaveToFile(file);
  io.Params.EXIF_HasEXIFData = true;
  io.Params.EXIF_Orientation = orientation;
  io.Params.EXIF_XPAuthor = QStringLiteral("Ann");
  if (tw > 0) io.Params.EXIF_Bitmap = Flat(tw, th, EmbeddedColor);
  io.InjectMetadata(file, true, false);
  return file;
}

// A 30 x 20 PNG without EXIF data.
void WritePng(const QString& file) {
  TIEBitmap src = Flat(30, 20, clLime);
  TImageEnIO io(&src);
  io.SaveToFile(file);
}

bool IsBlue(const TIEBitmap& p) {
  // Scan lines hold three bytes per pixel in the order blue, green, red. The wide limits leave
  // room for the small colour changes of JPEG compression: the embedded colour has blue 220 and
  // red 30.
  const uint8_t* px = p.ScanLine(p.Height() / 2) + 3 * (p.Width() / 2);
  return px[0] > 150 && px[2] < 100;
}

TEST(ThumbItems, FitToBufferNeverEnlarges) {
  // The longer side is brought down to 100 and the other follows: 150 x 101 gives 101 x 100 / 150
  // = 67.3, so 67.
  struct {
    uint32_t w, h, ew, eh;
  } const cases[] = {{60, 40, 60, 40}, {300, 300, 100, 100}, {4000, 3000, 100, 75}, {3000, 4000, 75, 100},
                     {150, 101, 100, 67}, {0, 0, 0, 0}};
  TThumb t;
  for (const auto& c : cases) {
    // Starting from 1 shows that an empty picture really gets 0 x 0 written, rather than leaving
    // the outputs untouched.
    uint32_t w = 1, h = 1;
    t.FitToBuffer(c.w, c.h, w, h);
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
  }
}

TEST(ThumbItems, CaptionsFollowTheSettingsInTheirOrder) {
  // The format settings are shared by the whole program, so they are saved here and put back at
  // the end.
  const TFormatSettings saved = FormatSettings();
  FormatSettings().ShortDateFormat = QStringLiteral("yyyy/mm/dd");
  FormatSettings().DateSeparator = QLatin1Char('/');
  TThumbEx t;
  t.Name = QStringLiteral("a.jpg");
  t.FileDate = EncodeDate(2009, 7, 14) + EncodeTime(18, 3, 55, 0);
  t.ExifDate = -1.0;
  t.ExifTitle = QStringLiteral("Sea");
  t.FileSize = 1048576;
  t.PictureWidth = 400;
  t.PictureHeight = 300;
  TTB_Thumb_CaptionsSettings all;
  // All eight caption bits are on, one for each line expected below.
  all.Bits = 0xFF;
  t.SetCaptionSettings(all);
  EXPECT_EQ(t.CaptionLines.Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
            QStringList({QStringLiteral("a.jpg"), QStringLiteral("2009/07/14 18:03"), QStringLiteral("????" "/??" "/??" " ??:??"),
                         QStringLiteral("????"), QStringLiteral("Sea"), QStringLiteral("????"), QStringLiteral("1024 Kb"),
                         QStringLiteral("400 X 300")}));
  t.FileSize = 1572864;
  // The lines are made when the settings are assigned, so a changed field shows only after this
  // call. 1572864 / 1048576 gives 1.5 Mb.
  t.SetCaptionSettings({cap_ShowFileSize});
  EXPECT_EQ(t.CaptionLines.Strings(0), QStringLiteral("1.5 Mb"));
  t.ExifDate = EncodeDate(2010, 1, 2);
  t.SetCaptionSettings({cap_ShowEXIFDateTime});
  EXPECT_EQ(t.CaptionLines.Strings(0), QStringLiteral("2010/01/02 00:00"));
  FormatSettings() = saved;
}

TEST(ThumbItems, MarksCallBackAndAssignCopiesWithoutCalling) {
  TThumbEx t;
  int calls = 0;
  TThumbEx* seen = nullptr;
  t.OnCheckedChanged = [&](TThumbEx* x) { ++calls; seen = x; };
  t.SetChecked(false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, &t);
  t.SetRotation(2);
  t.Tag = 6;
  t.Key = QStringLiteral("k");
  t.Picture = Flat(10, 5, clRed);
  TThumbEx copy;
  copy.Assign(t);
  // Assign takes over the checked state without reporting it, so the count stays at 1.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(copy.Checked());
  EXPECT_EQ(copy.Rotation(), 2);
  // Tag is not copied: the source has 6, the copy keeps 0.
  EXPECT_EQ(copy.Tag, 0);
  EXPECT_EQ(copy.Key, QStringLiteral("k"));
  EXPECT_EQ(copy.Picture.Width(), 10);
  copy.SetChecked(true);
  EXPECT_EQ(calls, 2);  // the callbacks came along
}

TEST(ThumbItems, AspectMatchesPicture) {
  TThumb t;
  t.PictureWidth = 400;
  t.PictureHeight = 300;
  t.KeptWidth = 100;
  t.KeptHeight = 75;
  EXPECT_TRUE(t.AspectMatchesPicture());
  // 100 x 100 has a ratio of 1 against 1.333 for 400 x 300.
  t.KeptHeight = 100;
  EXPECT_FALSE(t.AspectMatchesPicture());
  // Without a known picture size there is no ratio to compare, and that counts as a match.
  t.PictureWidth = 0;
  EXPECT_TRUE(t.AspectMatchesPicture());
}

TEST(ThumbItems, EmbeddedThumbnailServesWhenItFitsThePicture) {
  TempFolder tmp;
  // An embedded thumbnail is used in two cases: its proportions match and the orientation is 1, or
  // it stands upright as orientation 6 asks. The last two columns are the rotation mark and the
  // Tag after loading.
  struct {
    const char* name;
    int tw, th, orientation;
    bool rotateButtons;
    bool embedded;
    int rotation, tag;
  } const cases[] = {
      {"fits.jpg", 160, 120, 1, true, true, 1, 0},      // same proportions: no decoding
      {"off.jpg", 160, 107, 1, true, false, 1, 0},      // 1.495 against 1.333: decoded
      {"upright.jpg", 120, 160, 6, true, true, 0, 0},   // turned by the camera: turned back, marked
      {"upright2.jpg", 120, 160, 6, false, true, 1, 6}, // without rotate buttons no mark
      {"sixfits.jpg", 160, 120, 6, true, false, 1, 0},  // fits but oriented: decoded
      {"none.jpg", 0, 0, 1, true, false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = WriteJpeg(tmp, QLatin1String(c.name), 400, 300, c.tw, c.th, c.orientation);
    TThumbEx t;
    // Element flag 4 turns the rotate buttons on.
    t.SetElementFlags(c.rotateButtons ? 4 : 0);
    // Starting from mark 1 makes visible which loads change it: only the turned thumbnail with
    // rotate buttons ends at 0.
    t.SetRotation(1);
    t.LoadFromFile(file);
    // The size is the same in each case, since 160 x 120, the turned 120 x 160 and the full 400 x
    // 300 all shrink to 100 x 75. Only the colour shows the source.
    EXPECT_EQ(t.Picture.Width(), 100);
    EXPECT_EQ(t.Picture.Height(), 75);
    EXPECT_EQ(t.KeptWidth, 100u);
    EXPECT_EQ(IsBlue(t.Picture), c.embedded);
    EXPECT_EQ(t.Rotation(), c.rotation);
    EXPECT_EQ(t.Tag, c.tag);
    // The picture size is that of the file's full image, even when the embedded thumbnail supplied
    // the pixels.
    EXPECT_EQ(t.PictureWidth, 400);
    EXPECT_EQ(t.PictureHeight, 300);
    EXPECT_TRUE(t.HasExif);
    EXPECT_EQ(t.ExifAuthor, QStringLiteral("Ann"));
    EXPECT_EQ(t.ExifDate, -1.0);  // EXIF data without a capture date
    EXPECT_EQ(t.Key, ThumbsBrowser_CacheKey(file, QFileInfo(file).size(), t.FileDate));
    EXPECT_EQ(t.Name, QLatin1String(c.name));
    EXPECT_EQ(t.Folder, tmp.Path() + QStringLiteral("/"));
  }
}

TEST(ThumbItems, CustomReaderVideoRawAndBrokenFiles) {
  TempFolder tmp;
  WritePng(tmp.File(QStringLiteral("p.png")));

  // A reader that declines leaves the file to the normal path.
  TThumb t;
  t.LoadWithReader(tmp.File(QStringLiteral("p.png")), [](bool&, TIEBitmap&, const QString&, int32_t) { return false; });
  // The 30 x 20 picture is smaller than the buffer and is kept at its own size.
  EXPECT_EQ(t.Picture.Width(), 30);
  EXPECT_EQ(t.ExifDate, -1.0);  // no EXIF data: left as it was
  // One that makes a picture decides whether it may be cached.
  t.LoadWithReader(tmp.File(QStringLiteral("p.png")), [](bool& cacheable, TIEBitmap& p, const QString&, int32_t) {
    p = Flat(200, 50, clBlue);
    cacheable = false;
    return true;
  });
  EXPECT_FALSE(t.Cacheable);
  // What a reader supplies is fitted as well: 200 x 50 becomes 100 x 25.
  EXPECT_EQ(t.Picture.Width(), 100);
  EXPECT_EQ(t.Picture.Height(), 25);

  QFile video(tmp.File(QStringLiteral("clip.avi")));
  ASSERT_TRUE(video.open(QIODevice::WriteOnly));
  video.write("RIFF....AVI ");
  // Closing writes the 12 bytes out before the thumb reads the file and its size.
  video.close();
  TThumb v;
  EXPECT_NO_THROW(v.LoadFromFile(video.fileName()));
  // A video gives no picture and no error, but its file details are still filled in.
  EXPECT_TRUE(v.Picture.Empty());
  EXPECT_EQ(v.FileSize, 12);

  ASSERT_TRUE(WriteTestDng(tmp.File(QStringLiteral("raw.dng"))));
  TThumb r;
  r.LoadFromFile(tmp.File(QStringLiteral("raw.dng")));
  EXPECT_GT(r.Picture.Width(), 0);
  EXPECT_LE(std::max(r.Picture.Width(), r.Picture.Height()), 100);

  QFile broken(tmp.File(QStringLiteral("broken.jpg")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // The first bytes are a JPEG's, so the file is taken for one and fails only when it is decoded.
  broken.write(QByteArray("\xFF\xD8\xFF\xE0 not really", 15));
  broken.close();
  TThumb b;
  // Set to false beforehand, so that the value true after the failed load can only come from the
  // load.
  b.Cacheable = false;
  EXPECT_THROW(b.LoadFromFile(broken.fileName()), EKavroError);
  EXPECT_TRUE(b.Picture.Empty());
  EXPECT_TRUE(b.Cacheable);  // the picture was finished all the same

  TThumb missing;
  // A file that does not exist is passed over without an exception, and the thumb's name stays
  // empty.
  missing.LoadFromFile(tmp.File(QStringLiteral("nothing.jpg")));
  EXPECT_TRUE(missing.FullName.isEmpty());
}

TEST(ThumbItems, RefreshFileParamsKeepsPictureAndKey) {
  TempFolder tmp;
  WritePng(tmp.File(QStringLiteral("p.png")));
  TThumb t;
  t.Key = QStringLiteral("old");
  t.Picture = Flat(5, 5, clRed);
  t.ExifDate = 100;
  t.RefreshFileParams(tmp.File(QStringLiteral("p.png")));
  EXPECT_EQ(t.PictureWidth, 30);
  EXPECT_EQ(t.PictureHeight, 20);
  // The refresh replaces the old date of 100 with -2, here for a file without EXIF data. That
  // differs from the -1 used for EXIF data without a capture date.
  EXPECT_EQ(t.ExifDate, -2.0);
  // Key and picture stay as they were, so afterwards the thumb holds the file's new size of 30 x
  // 20 beside the old 5 x 5 picture.
  EXPECT_EQ(t.Key, QStringLiteral("old"));
  EXPECT_EQ(t.Picture.Width(), 5);
}

}  // namespace
