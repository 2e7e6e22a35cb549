// The picture road: loading for projects and in general, flattening alpha, frame ranges, raw
// options, the savers and their metadata.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cmath>
#include <vector>

#include <gif_lib.h>
#include <tiffio.h>

#include "document/EditorQueries.h"
#include "document/ImageIO.h"
#include "base/Globals.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/ImageEnView.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/IniFile.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "support/PictureCompare.h"
#include "support/TestPictures.h"
#include "support/TempFolder.h"
#include "kg_paths.h"

namespace {

// Gives each test its own folder and settings file. The queries are global and their lambdas
// capture locals of the test by reference, so TearDown clears them before the next test. Tmp is a
// member and outlives TearDown, so the settings object is released while its folder still exists.
class ImageIO : public ::testing::Test {
 protected:
  void SetUp() override { G_IniFile = std::make_unique<TIniFile>(Tmp.File(QStringLiteral("kg.ini"))); }
  void TearDown() override {
    G_IniFile.reset();
    G_EditorQueries = {};
  }
  QString File(const char* name) const { return Tmp.File(QLatin1String(name)); }
  TempFolder Tmp;
};

// Writes a 4 x 4 GIF in red and blue whose left column tells the frames apart: red in even frames,
// blue in odd ones, counted from 0. A failed assertion here leaves only this helper, not the test
// that called it.
void WriteGif(const QString& name, int frames) {
  int err = 0;
  GifFileType* gif = EGifOpenFileName(name.toLocal8Bit().constData(), false, &err);
  ASSERT_NE(gif, nullptr);
  GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colors);
  EGifPutScreenDesc(gif, 4, 4, 1, 0, map);
  for (int f = 0; f < frames; ++f) {
    EGifPutImageDesc(gif, 0, 0, 4, 4, false, nullptr);
    GifPixelType line[4] = {GifPixelType(f & 1), 0, 0, 0};
    for (int y = 0; y < 4; ++y) EGifPutLine(gif, line, 4);
  }
  EGifCloseFile(gif, &err);
  // giflib copies the map it is given, so this one still has to be freed here.
  GifFreeMapObject(map);
}

// Three pixels, red 0, 30 and 60, transparency 0, 100 and 200.
void MakeThreeWithAlpha(TBitmap& b) {
  b.SetPixelFormat(pf32bit);
  b.SetSize(3, 1);
  for (int x = 0; x < 3; ++x) {
    b.SetPixelColor(x, 0, RGB(10, 20, uint8_t(30 * x)));
    // A pixel takes 4 bytes and the last holds its transparency: for x = 2 that is byte 11, set to
    // 200.
    b.ScanLine(0)[4 * x + 3] = uint8_t(x * 100);
  }
}

TEST_F(ImageIO, AlphaPngOpensFlattenedOntoWhite) {
  TIEBitmap pic = Flat(4, 2, clRed);
  // The alpha line of a TIEBitmap counts opacity, 255 being opaque. The fourth byte of a 32-bit
  // TBitmap runs the other way: there 0 is opaque and 255 transparent.
  for (int x = 0; x < 4; ++x) {
    pic.AlphaLine(0)[x] = 0;            // fully transparent
    pic.AlphaLine(1)[x] = uint8_t(x == 0 ? 255 : 128);
  }
  TImageEnIO io(&pic);
  // Four samples per pixel make the saver write the alpha channel; a picture saved without this
  // setting is reported further down as having none.
  io.Params.SamplesPerPixel = 4;
  io.Params.DpiX = 300;
  io.SaveToFile(File("a.png"));
  EXPECT_TRUE(ImgIO_HasAlpha(File("a.png")));
  TBitmap out;
  int32_t dpi = 0;
  ImgIO_LoadPictureForProject(out, File("a.png"), 0, QString(), dpi);
  EXPECT_EQ(out.PixelFormat(), pf24bit);
  // A picture with alpha comes in at 120 dpi, whatever its file says: 300 was stored above. The
  // JPEG in a later test keeps its own 300.
  EXPECT_EQ(dpi, 120);
  EXPECT_EQ(out.PixelColor(2, 0), clWhite);
  EXPECT_EQ(out.PixelColor(0, 1), clRed);
  // Alpha 128: transparency 127 of 255, Round(49.8) = 50 per cent of white shows through.
  EXPECT_EQ(out.PixelColor(1, 1), RGB(255, 128, 128));
  // The general loader has to flatten the same file to the same pixels as the one for projects.
  TBitmap general;
  ImgIO_LoadPicture(general, File("a.png"), QString());
  EXPECT_TRUE(PicturesEqual(out, general));
}

// The question before an open reads a PNG's header only; a picture that is no PNG inside is
// still asked through its reader.
TEST_F(ImageIO, AlphaQuestionTakesAPngHeaderAndFallsBackForOtherContent) {
  TIEBitmap pic = Flat(40, 30, clRed);
  pic.AlphaLine(0)[0] = 0;
  TImageEnIO io(&pic);
  io.Params.SamplesPerPixel = 4;
  io.SaveToFile(File("a.png"));
  QFile png(File("a.png"));
  ASSERT_TRUE(png.open(QIODevice::ReadOnly));
  // A PNG starts with an 8-byte signature and a 25-byte header chunk, 33 bytes together. Forty
  // bytes hold the whole header but no pixel data, so a decoder could not answer from this file.
  const QByteArray head = png.read(40);
  png.close();
  QFile cut(File("cut.png"));
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  cut.write(head);
  cut.close();
  EXPECT_TRUE(ImgIO_HasAlpha(File("cut.png")));
  // A BMP under a PNG's name: the 32-bit one is reported with alpha and the 24-bit one without, so
  // the answer follows the content and not the extension.
  TBitmap b(2, 2, pf32bit);
  b.SaveToFile(File("bmp-inside.png"));
  EXPECT_TRUE(ImgIO_HasAlpha(File("bmp-inside.png")));
  b.SetPixelFormat(pf24bit);
  b.SaveToFile(File("bmp24-inside.png"));
  EXPECT_FALSE(ImgIO_HasAlpha(File("bmp24-inside.png")));
}

TEST_F(ImageIO, Png32KeepsTransparencyAndOtherPngsEmptyTheBitmap) {
  TBitmap b;
  MakeThreeWithAlpha(b);
  ImgIO_SavePng32(b, File("t.png"));
  TBitmap back;
  ImgIO_LoadPng32(back, File("t.png"));
  EXPECT_TRUE(PicturesEqual(b, back));
  TIEBitmap rgb = Flat(2, 2, clBlue);
  TImageEnIO(&rgb).SaveToFile(File("rgb.png"));
  EXPECT_FALSE(ImgIO_HasAlpha(File("rgb.png")));
  // The bitmap still holds the three pixels read before, so finding it empty shows that the loader
  // cleared it.
  ImgIO_LoadPng32(back, File("rgb.png"));
  EXPECT_TRUE(back.Empty());
  // 32-bit BMPs are the program's own transparency pictures.
  b.SaveToFile(File("t.bmp"));
  EXPECT_TRUE(ImgIO_HasAlpha(File("t.bmp")));
  TBitmap flat;
  ImgIO_LoadBmp32Flattened(flat, File("t.bmp"));
  EXPECT_EQ(flat.PixelColor(0, 0), RGB(10, 20, 0));
}

TEST_F(ImageIO, AnOpenAsksEverythingOfTheBytesItReadOnce) {
  // Each file is removed once read: what is asked afterwards can only come from the bytes.
  TBitmap b;
  MakeThreeWithAlpha(b);
  ImgIO_SavePng32(b, File("t.png"));
  b.SaveToFile(File("t.bmp"));
  for (const char* name : {"t.png", "t.bmp"}) {
    const TPictureFile file = ImgIO_ReadPictureFile(File(name));
    ASSERT_TRUE(QFile::remove(File(name)));
    EXPECT_TRUE(ImgIO_HasAlpha(file)) << name;
    TBitmap back;
    ImgIO_LoadAlphaPicture(back, file);
    EXPECT_TRUE(PicturesEqual(b, back)) << name;
    // The same bytes now serve the flattening loader. Pixel 0 has transparency 0 and so keeps its
    // exact colour.
    int32_t dpi = 0;
    ImgIO_LoadPictureForProject(back, file, 0, QString(), dpi);
    EXPECT_EQ(back.PixelFormat(), pf24bit);
    EXPECT_EQ(back.PixelColor(0, 0), RGB(10, 20, 0)) << name;
  }
  WriteGif(File("anim.gif"), 5);
  const TPictureFile gif = ImgIO_ReadPictureFile(File("anim.gif"));
  ASSERT_TRUE(QFile::remove(File("anim.gif")));
  EXPECT_FALSE(ImgIO_HasAlpha(gif));
  G_EditorQueries.ThreeValues = [](TInputQueryOptions& first, TInputQueryOptions& last, TInputQueryOptions& every) {
    first.Value = 1;
    last.Value = 3;
    every.Value = 2;
    return true;
  };
  int32_t from = 0, to = 0, count = 0, step = 0;
  ImgIO_AskFrameRange(gif, from, to, count, step);
  // The count is the number of frames in the file, 5, not the number chosen; the other three are
  // the answers given above.
  EXPECT_EQ((std::vector<int>{from, to, count, step}), (std::vector<int>{1, 3, 5, 2}));
  TBitmap frame;
  int32_t dpi = 0;
  // Frame 3 is odd, so its left column is blue; frame 0 would give red.
  ImgIO_LoadPictureForProject(frame, gif, 3, QString(), dpi);
  EXPECT_EQ(frame.PixelColor(0, 0), clBlue);
}

TEST_F(ImageIO, TheBrowsersPngFormatReadsOnlyPngsWithAlphaFlattened) {
  ImgIO_InitPngBrowserFormat();
  EXPECT_EQ(G_PngBrowserFormat.Extension, QStringLiteral(".png"));
  EXPECT_EQ(G_PngBrowserFormat.Description, QStringLiteral("Custom PNG Implementation"));
  ASSERT_TRUE(G_PngBrowserFormat.Reader);
  TBitmap b(2, 1, pf32bit);
  b.SetPixelColor(0, 0, clRed);
  b.SetPixelColor(1, 0, clRed);
  // Bytes 3 and 7 are the transparency of the two pixels: the first is opaque and stays red, the
  // second is fully transparent and shows the white behind it.
  b.ScanLine(0)[3] = 0;
  b.ScanLine(0)[7] = 255;
  ImgIO_SavePng32(b, File("alpha.png"));
  TIEBitmap thumb;
  bool cacheable = false;
  EXPECT_TRUE(G_PngBrowserFormat.Reader(cacheable, thumb, File("alpha.png"), 0));
  EXPECT_EQ(thumb.VclBitmap().PixelColor(0, 0), clRed);
  EXPECT_EQ(thumb.VclBitmap().PixelColor(1, 0), clWhite);
  // Any other PNG is left to the browser's own reader.
  TIEBitmap rgb = Flat(2, 2, clBlue);
  TImageEnIO(&rgb).SaveToFile(File("rgb.png"));
  TIEBitmap other;
  // False means the reader did not take the file.
  EXPECT_FALSE(G_PngBrowserFormat.Reader(cacheable, other, File("rgb.png"), 0));
}

TEST_F(ImageIO, AnUnreadablePictureIsAnErrorNotABlankProject) {
  QFile f(File("bad.jpg"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xFF\xD8\xFF\xE0 not really a JPEG");
  f.close();
  // A size that no file here has, so that a failed load that touched the bitmap would show.
  TBitmap out(5, 5, pf24bit);
  int32_t dpi = 0;
  // Caught by hand because the message is checked too: it has to name the file.
  try {
    ImgIO_LoadPictureForProject(out, File("bad.jpg"), 0, QString(), dpi);
    FAIL() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_TRUE(e.Message.contains(QStringLiteral("bad.jpg")));
  }
  // The failed load left the bitmap as it was.
  EXPECT_EQ(out.Width(), 5);
  EXPECT_THROW(ImgIO_LoadPicture(out, File("bad.jpg"), QString()), EInvalidGraphic);
  // A file that cannot be opened raises another exception than one that opens but cannot be
  // decoded, so callers can tell the two apart.
  EXPECT_THROW(ImgIO_LoadPicture(out, File("missing.png"), QString()), EFOpenError);
  // A readable one gives its own resolution.
  TIEBitmap pic = Flat(6, 4, clGreen);
  TImageEnIO io(&pic);
  io.Params.DpiX = io.Params.DpiY = 300;
  io.SaveToFile(File("ok.jpg"));
  ImgIO_LoadPictureForProject(out, File("ok.jpg"), 0, QString(), dpi);
  EXPECT_EQ(dpi, 300);
  EXPECT_EQ(out.Width(), 6);
}

TEST_F(ImageIO, AnimatedGifAsksTheFrameRange) {
  WriteGif(File("anim.gif"), 5);
  // Start values that differ from the defaults show which arguments the call writes.
  int32_t from = 9, to = 9, count = 9, step = 7;
  int asked = 0;
  G_EditorQueries.ThreeValues = [&](TInputQueryOptions& a, TInputQueryOptions& b, TInputQueryOptions& c) {
    ++asked;
    EXPECT_EQ(a.Caption, QStringLiteral("Animated Gif"));
    EXPECT_EQ(a.Prompt, QStringLiteral("From"));
    // Frames are counted from 0, so the last of five is 4.
    EXPECT_EQ(b.Value, 4);
    EXPECT_EQ(c.MaxValue, 4);
    // From is put above To on purpose, to reach the range check.
    a.Value = 3;
    b.Value = 1;
    c.Value = 2;
    return asked > 1;  // the first one is cancelled
  };
  // Cancelled: the answers are dropped and the range falls back to frame 0 of a single frame,
  // while the step keeps the 7 it came with.
  ImgIO_AskFrameRange(File("anim.gif"), from, to, count, step);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(step, 7);
  ImgIO_AskFrameRange(File("anim.gif"), from, to, count, step);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(from, 1);  // brought down to To by the range check
  EXPECT_EQ(to, 1);
  EXPECT_EQ(step, 2);
  // The chosen frame is read.
  TBitmap frame;
  int32_t dpi = 0;
  // The frame number is counted from 0 here as well: 3 is an odd frame, hence blue.
  ImgIO_LoadPictureForProject(frame, File("anim.gif"), 3, QString(), dpi);
  EXPECT_EQ(frame.PixelColor(0, 0), clBlue);
}

TEST_F(ImageIO, SinglePagesAndOtherFormatsAskNothing) {
  // One grey row of two pixels makes a TIFF with a single page.
  TIFF* tif = TIFFOpen(File("one.tif").toLocal8Bit().constData(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  uint8_t row[2] = {0, 255};
  TIFFWriteScanline(tif, row, 0, 0);
  TIFFClose(tif);
  WriteGif(File("still.gif"), 1);
  int asked = 0;
  G_EditorQueries.ThreeValues = [&](TInputQueryOptions&, TInputQueryOptions&, TInputQueryOptions&) {
    ++asked;
    return true;
  };
  // The AVI is never written to disk, so its answer has to come without reading it. All three get
  // the range of a single picture, and the counter below shows that no question was put.
  for (const char* name : {"one.tif", "still.gif", "clip.avi"}) {
    int32_t from = 5, to = 5, count = 5, step = 5;
    ImgIO_AskFrameRange(File(name), from, to, count, step);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);
    EXPECT_EQ(count, 1);
  }
  EXPECT_EQ(asked, 0);
}

TEST_F(ImageIO, RawOptionsAndSwitches) {
  // Old text shows that the call empties the switches for a file that is not raw, instead of
  // leaving them.
  QString switches = QStringLiteral("old");
  ImgIO_AskRawOptions(File("photo.jpg"), switches, false);
  EXPECT_TRUE(switches.isEmpty());
  // Nor does such a file write anything to the settings.
  EXPECT_FALSE(QFile::exists(File("kg.ini")));
  // For a raw file the name is stored in the settings even when no window is asked for.
  ImgIO_AskRawOptions(File("photo.NEF"), switches, false);
  EXPECT_EQ(G_IniFile->ReadString(QStringLiteral("Current_File"), QStringLiteral("Name"), QString()), File("photo.NEF"));
  ImgIO_AskRawOptions(File("photo.NEF"), switches, true);  // no window to ask: closed, as by its border
  EXPECT_TRUE(switches.isEmpty());
  G_EditorQueries.RawImportOptions = [] {
    // The window stores its choices in the settings file and reports "OK".
    G_IniFile->WriteInteger(QStringLiteral("RawImport_General"), QStringLiteral("HighLightsRecovery"), 0);
    G_IniFile->WriteInteger(QStringLiteral("RawImport_General"), QStringLiteral("WB_Type"), 1);
    return mrOk;
  };
  ImgIO_AskRawOptions(File("photo.NEF"), switches, true);
  // The switches are built from the stored choices: HighLightsRecovery 0 gives "-H 0" and WB_Type
  // 1 gives "-r 1 1 1 1". The text ends in a space.
  EXPECT_EQ(switches, QStringLiteral("-H 0 -r 1 1 1 1 "));
  TIOParams p;
  // The first flag sets the camera's white balance and the second the half size. The second call
  // on the same parameters shows that a flag is also switched off again.
  ImgIO_SetRawParams(p, QString(), true, false);
  EXPECT_TRUE(p.RAW_UseCameraWB);
  ImgIO_SetRawParams(p, QStringLiteral(" -r 1 1 1 1 "), false, true);
  EXPECT_FALSE(p.RAW_UseCameraWB);
  EXPECT_TRUE(p.RAW_HalfSize);
  EXPECT_EQ(p.RAW_ExtraParams, QStringLiteral(" -r 1 1 1 1 "));
}

}  // namespace

namespace {

// Saves one picture under seven extensions, then checks that what is lossless comes back unchanged
// and that a save that cannot be done returns false.
TEST_F(ImageIO, SaveByExtensionReportsWhetherItWrote) {
  TBitmap pic;
  MakeTestPicture(pic, 40, 30, pf24bit);
  QString error;
  for (const char* name : {"s.bmp", "s.tga", "s.png", "s.jpg", "s.tif", "s.gif", "s.ico"}) {
    EXPECT_TRUE(ImgIO_SaveByExtension(pic, File(name), 90, true, false, false, 8, true, &error)) << name;
    EXPECT_TRUE(QFile::exists(File(name))) << name;
  }
  EXPECT_EQ(QFileInfo(File("s.ico")).size(), 2238);
  // An uncompressed TGA: a header of 18 bytes and three bytes for each of the 1200 pixels, 3618 in
  // all.
  EXPECT_EQ(QFileInfo(File("s.tga")).size(), 18 + 40 * 30 * 3);
  TBitmap back;
  ImgIO_LoadPicture(back, File("s.bmp"), QString());
  EXPECT_TRUE(PicturesEqual(pic, back));
  // With 24 in place of 8 the PNG has to give back the same pixels. The error text may be left
  // out.
  ASSERT_TRUE(ImgIO_SaveByExtension(pic, File("s24.png"), 90, true, false, false, 24, true));
  ImgIO_LoadPicture(back, File("s24.png"), QString());
  EXPECT_TRUE(PicturesEqual(pic, back));
  // Nothing written: an unknown extension, a folder that does not exist.
  EXPECT_FALSE(ImgIO_SaveByExtension(pic, File("s.xyz"), 90, true, false, false, 8, true, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("s.xyz")));
  EXPECT_FALSE(QFile::exists(File("s.xyz")));
  EXPECT_FALSE(ImgIO_SaveByExtension(pic, File("no/such/folder/s.jpg"), 90, true, false, false, 8, true, &error));
  EXPECT_FALSE(error.isEmpty());
}

// The picture's size decides which writer a GIF takes: 16 x 16 goes through the component, 30 x 30
// through the other road. The interlace flag in the file tells which one wrote it.
TEST_F(ImageIO, SmallGifsTakeTheComponentRoad) {
  TBitmap small, large;
  MakeTestPicture(small, 16, 16, pf24bit);
  MakeTestPicture(large, 30, 30, pf24bit);
  ASSERT_TRUE(ImgIO_SaveByExtension(small, File("small.gif"), 90, false, false, false, 4, true));
  ASSERT_TRUE(ImgIO_SaveByExtension(large, File("large.gif"), 90, false, false, true, 4, true));
  TImageEnIO a, b;
  a.ParamsFromFile(File("small.gif"));
  b.ParamsFromFile(File("large.gif"));
  EXPECT_FALSE(a.Params.GIF_Interlaced);  // the component writes plain rows
  EXPECT_TRUE(b.Params.GIF_Interlaced);
  // The 4 passed to the save arrives as 4 bits per sample, a palette of at most 16 colours.
  EXPECT_EQ(b.Params.BitsPerSample, 4);
  EXPECT_TRUE(b.Params.GIF_FlagTranspColor);
  // The component's transparency: the corner colour, and palette entries close to it with it.
  TBitmap few(16, 16, pf24bit);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) few.SetPixelColor(x, y, x < 8 ? RGB(200, 100, 50) : y < 8 ? RGB(210, 110, 60) : clBlue);
  ASSERT_TRUE(ImgIO_SaveByExtension(few, File("few.gif"), 90, false, false, true, 4, true));
  TBitmap back;
  TImageEnIO c(&back);
  // Transparent pixels take the background on loading, so white marks them in the checks below.
  c.Background = clWhite;
  c.LoadFromFile(File("few.gif"));
  EXPECT_TRUE(c.Params.GIF_FlagTranspColor);
  EXPECT_EQ(c.Params.GIF_TranspColor, RGB(200, 100, 50));
  EXPECT_EQ(back.PixelColor(12, 2), clWhite);  // the near colour turned transparent too
  EXPECT_EQ(back.PixelColor(12, 12), clBlue);
}

TEST_F(ImageIO, DitheredGifOverAnExistingFileUsesANumberedTemporary) {
  TBitmap pic;
  MakeTestPicture(pic, 40, 30, pf24bit);
  // The target has to exist already, since that is the case under test.
  QFile::copy(QStringLiteral(KG_SOURCE_DIR "/fuzz/corpus/picture/i.gif"), File("d.gif"));
  // This name is taken, so the temporary file has to go on to the next number. The four bytes
  // inside show later that it was not overwritten.
  QFile one(File("d.gif1"));
  ASSERT_TRUE(one.open(QIODevice::WriteOnly));
  one.write("keep");
  one.close();
  TImageEnIO io;
  io.Params.GIF_Dither = true;
  io.Params.BitsPerSample = 4;
  io.Params.SamplesPerPixel = 1;
  ImgIO_SaveThroughIO(pic, File("d.gif"), io, true, true);
  // The temporary file is gone once the save is done.
  EXPECT_FALSE(QFile::exists(File("d.gif2")));
  EXPECT_EQ(QFileInfo(File("d.gif1")).size(), 4);
  TImageEnIO back;
  back.ParamsFromFile(File("d.gif"));
  // The width is that of the new picture, so the old file was replaced. Four bits in one sample
  // allow at most 16 palette entries.
  EXPECT_EQ(back.Params.Width, 40);
  EXPECT_LE(back.Params.ColorMap.size(), 16u);
}

TEST_F(ImageIO, ExifSurvivesAResaveWithTheSoftwareTagAndAFreshThumbnail) {
  TIEBitmap source;
  source.Allocate(300, 200);
  TImageEnIO cam(&source);
  // The pixels are written first; the metadata set below is then injected into the finished file.
  cam.SaveToFile(File("cam.jpg"));
  cam.Params.EXIF_HasEXIFData = true;
  cam.Params.EXIF_Software = QStringLiteral("Camera firmware");
  cam.Params.EXIF_XPAuthor = QStringLiteral("Ann");
  cam.Params.EXIF_Bitmap.Allocate(160, 120);
  cam.Params.IPTC_Info = {{2, 5, QByteArray("Object")}};
  cam.InjectMetadata(File("cam.jpg"), true, true);

  TBitmap edited;
  MakeTestPicture(edited, 300, 200, pf24bit);
  TImageEnIO io;
  // Only the parameters are read from the camera's file. They carry its metadata into the save,
  // while the pixels come from the edited bitmap.
  io.ParamsFromFile(File("cam.jpg"));
  ImgIO_SaveThroughIO(edited, File("out.jpg"), io, true, true);
  TImageEnIO back;
  back.ParamsFromFile(File("out.jpg"));
  // The software tag is replaced with the program's own text, while the author is kept.
  EXPECT_EQ(back.Params.EXIF_Software, SoftwareText.trimmed());
  EXPECT_EQ(back.Params.EXIF_XPAuthor, QStringLiteral("Ann"));
  EXPECT_EQ(back.Params.EXIF_Bitmap.Width(), 160);
  // The thumbnail is made anew in the picture's proportions: 200 x 160 / 300 = 106.7, so 107 rows
  // instead of the 120 the camera had.
  EXPECT_EQ(back.Params.EXIF_Bitmap.Height(), 107);
  ASSERT_EQ(back.Params.IPTC_Info.size(), 1u);
  EXPECT_EQ(back.Params.IPTC_Info[0].Value, QByteArray("Object"));
  // The thumbnail shows the edited picture, not the camera's black one.
  const uint8_t* t = back.Params.EXIF_Bitmap.ScanLine(50);
  // The three channels of column 150 are added up. The limit of 30 leaves room for JPEG noise
  // around black.
  EXPECT_GT(int(t[3 * 150]) + t[3 * 150 + 1] + t[3 * 150 + 2], 30);
}

TEST_F(ImageIO, StreamsAndViews) {
  TBitmap pic, back;
  MakeTestPicture(pic, 9, 5, pf24bit);
  TMemoryStream ms;
  // The stream already holds ten bytes and stands at its end. The round trip must work all the
  // same, with no rewinding between the two calls.
  ms.WriteBuffer("0123456789", 10);
  ImgIO_BitmapToStream(pic, ms);
  ImgIO_BitmapFromStream(back, ms);
  EXPECT_TRUE(PicturesEqual(pic, back));
  std::unique_ptr<TImageEnView> view = ImgIO_CreateViewFromFile(QStringLiteral(KG_SOURCE_DIR "/fuzz/corpus/psd/raw.psd"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->LayersCount(), 2);
  EXPECT_FALSE(view->isVisible());
  // A missing file gives a null pointer here, where ImgIO_LoadPicture throws.
  EXPECT_EQ(ImgIO_CreateViewFromFile(File("missing.psd")), nullptr);
  view = ImgIO_CreateViewFromFile(QStringLiteral(KG_SOURCE_DIR "/fuzz/corpus/picture/q.jpg"));
  ASSERT_NE(view, nullptr);
  // The PSD gave one view layer for each of its two layers; a plain picture gives a single one.
  EXPECT_EQ(view->LayersCount(), 1);
}

TEST_F(ImageIO, BitmapToIconKeepsTheTopLeftAtTheIconSize) {
  // Wider and lower than the 32 x 32 icon, so one picture shows both cases: columns from 32 on are
  // cut off, and rows from 10 on are filled with white.
  TBitmap pic(50, 10, pf24bit);
  pic.Canvas().Brush.Color = clRed;
  pic.Canvas().FillRect(Rect(0, 0, 50, 10));
  TIcon icon;
  ImgIO_BitmapToIcon(icon, pic);
  ASSERT_TRUE(icon.HandleAllocated());
  EXPECT_EQ(icon.Width(), 32);
  EXPECT_EQ(icon.ColorBitmap()->PixelColor(31, 9), clRed);
  EXPECT_EQ(icon.ColorBitmap()->PixelColor(0, 20), clWhite);
  // In an icon's mask black means that the pixel is drawn, so the picture's area is opaque.
  EXPECT_EQ(icon.MaskBitmap()->PixelColor(5, 5), clBlack);
}

}  // namespace
