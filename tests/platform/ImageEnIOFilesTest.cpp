/*
 * Builds picture files with giflib, libtiff, the layer's own encoders or byte by byte, then reads
 * them back through TImageEnIO. A test usually writes into a TempFolder, sets Params to choose a
 * frame, layers or a preview, loads, and checks pixels in the bound bitmap. Params carries both
 * requests and results and outlives a load, so a second load on the same object starts from the
 * earlier settings. Damaged files come from a table whose rows make their bytes on demand; one
 * parameterised test expects each to be refused with the target bitmap left as it was.
 */
#include <gtest/gtest.h>

// The imaging IO layer on files made by other writers: multi-frame GIF and TIFF, a DNG, a PSD
// with layers, metadata, colour profiles, and a table of damaged files.
#include <QtCore/QFile>
#include <cmath>
#include <vector>

#include <gif_lib.h>
#include <lcms2.h>
#include <tiffio.h>

#include "platform/imaging/IECodecs.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"
#include "support/TempFolder.h"
#include "support/TestDng.h"
#include "support/TestPictures.h"
#include "support/Watchdog.h"

namespace {

// A failed assertion returns from this helper only, so the calling test carries on. The file is
// closed when f goes out of scope, which makes the bytes complete for the next reader.
void WriteFile(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Expects three bytes a pixel stored blue, green, red, hence the reversed indexes. The point must
// lie inside the picture.
TColor PixelAt(const TIEBitmap& p, int x, int y) {
  const uint8_t* s = p.ScanLine(y) + 3 * x;
  return RGB(s[2], s[1], s[0]);
}

// Three frames of 10 x 10: red, then green over the left half only, then blue.
void WriteAnimatedGif(const QString& name) {
  int err = 0;
  GifFileType* gif = EGifOpenFileName(name.toLocal8Bit().constData(), false, &err);
  ASSERT_NE(gif, nullptr);
  GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  // The frame delays need GIF89a, and the version has to be chosen before the screen descriptor
  // call writes the header.
  EGifSetGifVersion(gif, true);
  // The background is index 3, black, which no frame uses, so a background pixel showing through
  // could not be mistaken for a frame's colour.
  EGifPutScreenDesc(gif, 10, 10, 2, 3, map);
  const struct {
    int Left, Width;
    GifPixelType Index;
  } frames[3] = {{0, 10, 0}, {0, 5, 1}, {0, 10, 2}};
  for (const auto& f : frames) {
    // The delay is a little-endian count of hundredths in the middle two bytes. The last byte
    // names a transparent index, but the flag for it in the first byte is clear, so index 0 stays
    // solid red.
    const GifByteType gce[4] = {0, 10, 0, 0};  // no disposal, 0.1 s
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    EGifPutImageDesc(gif, f.Left, 0, f.Width, 10, false, nullptr);
    std::vector<GifPixelType> line(size_t(f.Width), f.Index);
    for (int y = 0; y < 10; ++y) EGifPutLine(gif, line.data(), f.Width);
  }
  EGifCloseFile(gif, &err);
  // The GIF file holds its own copy of the colour map, so this one is still ours to free.
  GifFreeMapObject(map);
}

TEST(ImageEnIOFiles, AnimatedGifCountsAndComposesItsFrames) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("anim.gif"));
  WriteAnimatedGif(name);
  TIEBitmap pic;
  TImageEnIO io(&pic);
  io.ParamsFromFile(name);
  EXPECT_EQ(io.Params.ImageCount, 3);
  EXPECT_EQ(io.Params.Width, 10);
  // The index counts from zero: 1 is the green half frame, which must be laid over frame 0 to give
  // a full picture.
  io.Params.ImageIndex = 1;
  io.LoadFromFile(name);
  EXPECT_EQ(PixelAt(pic, 0, 0), clLime);
  EXPECT_EQ(PixelAt(pic, 9, 9), clRed);  // frame 0 shows through beside the half frame
  EXPECT_EQ(io.Params.GIF_DelayTime, 10);
  io.Params.ImageIndex = 2;
  io.LoadFromFile(name);
  EXPECT_EQ(PixelAt(pic, 9, 9), clBlue);
  // One past the last of three frames has to throw rather than fall back to a frame that exists.
  io.Params.ImageIndex = 3;
  EXPECT_THROW(io.LoadFromFile(name), EInvalidGraphic);
}

TEST(ImageEnIOFiles, MultiPageTiffReadsEachPage) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("pages.tif"));
  WriteMultiPageTiff(name, 3);
  TIEBitmap pic;
  TImageEnIO io(&pic);
  io.ParamsFromFile(name);
  EXPECT_EQ(io.Params.ImageCount, 3);
  io.Params.ImageIndex = 2;
  io.LoadFromFile(name);
  EXPECT_EQ(pic.Width(), 10);
  EXPECT_EQ(PixelAt(pic, 3, 3), RGB(100, 100, 100));
  // A single page asks for nothing more.
  WriteMultiPageTiff(name, 1);
  // ImageIndex is still 2 from the load above while the file now has one page, so the count must
  // come from the file and not from the request.
  io.ParamsFromFile(name);
  EXPECT_EQ(io.Params.ImageCount, 1);
}

TEST(ImageEnIOFiles, DecodesACameraDng) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("shot.dng"));
  ASSERT_TRUE(WriteTestDng(name));
  TIEBitmap pic;
  TImageEnIO io(&pic);
  // Switches in dcraw's style. The leading and doubled spaces mean that splitting the string meets
  // empty pieces.
  io.Params.RAW_ExtraParams = QStringLiteral(" -w  -H 2 -C 1.0000 0.9990");
  io.LoadFromFile(name);
  EXPECT_EQ(pic.Width(), 64);
  EXPECT_EQ(pic.Height(), 48);
  EXPECT_EQ(io.Params.EXIF_Model, QStringLiteral("Test Camera"));
  // Not a flat picture: the pattern came through.
  EXPECT_NE(PixelAt(pic, 2, 2), PixelAt(pic, 60, 40));
  // At half size each 2 x 2 block of sensor cells gives one pixel, so 64 columns become 32.
  io.Params.RAW_HalfSize = true;
  io.LoadFromFile(name);
  EXPECT_EQ(pic.Width(), 32);
}

// DNG converters put an uncompressed 8-bit RGB preview in the first IFD, pixel by pixel, or (with
// compression 0) as colour layers, which LibRaw unpacks into a buffer a third of what it writes.
// Either reads as written, and the raw picture beside it still decodes.
TEST(ImageEnIOFiles, ADngsUncompressedPreviewReadsAsWritten) {
  TempFolder dir;
  for (const bool layered : {false, true}) {
    SCOPED_TRACE(layered ? "layered" : "plain");
    const QString name = dir.File(layered ? QStringLiteral("layered.dng") : QStringLiteral("plain.dng"));
    ASSERT_TRUE(WriteTestDngWithRgbPreview(name, 32, 24, layered));
    TIEBitmap pic;
    TImageEnIO io(&pic);
    // The preview is 32 x 24 and the raw picture 64 x 48, so the size alone tells which of the two
    // was read.
    io.Params.RAW_GetExifThumbnail = true;
    io.LoadFromFile(name);
    ASSERT_EQ(pic.Width(), 32);
    ASSERT_EQ(pic.Height(), 24);
    // Three corners and an inner point; a wrong row length or swapped colour layers would show at
    // one of them.
    for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {5, 17}, {31, 23}}) {
      uint8_t rgb[3];
      TestDngPreviewPixel(uint32_t(x), uint32_t(y), rgb);
      EXPECT_EQ(PixelAt(pic, x, y), RGB(rgb[0], rgb[1], rgb[2])) << x << "," << y;
    }
    io.Params.RAW_GetExifThumbnail = false;
    io.LoadFromFile(name);
    EXPECT_EQ(pic.Width(), 64);
    EXPECT_EQ(pic.Height(), 48);
  }
}

// A few KB that begin like an ISO-media camera raw, with a file-type box claiming 4 GB of brands:
// the metadata road hands it to no parser that reads such a length (one would take a minute and
// ask for gigabytes), and the picture reader refuses it at once.
TEST(ImageEnIOFiles, AnIsoMediaFileWithAHugeBoxIsLeftAtOnce) {
  // A box starts with a big-endian length and a four-letter type. The length claims 4294967295
  // bytes, but the array ends at 2048: 12 bytes of head and 509 brands of 4.
  QByteArray crafted = QByteArray::fromHex("ffffffff") + QByteArray("ftypcrx ");
  while (crafted.size() < 2048) crafted += QByteArray("crx ");
  const auto* data = reinterpret_cast<const uint8_t*>(crafted.constData());
  EXPECT_TRUE(RunsBounded(
      [&] {
        TIOParams params;
        IECodec::ReadMetadata(data, size_t(crafted.size()), params);
      },
      5, 64));
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("crafted.cr3"));
  WriteFile(name, crafted);
  EXPECT_TRUE(RunsBounded(
      [&] {
        TIEBitmap pic;
        // Only the bounds matter here, so a refusal is swallowed and the picture is not looked at.
        try {
          TImageEnIO(&pic).LoadFromFile(name);
        } catch (const EKavroError&) {
        }
      },
      5, 64));
}

TEST(ImageEnIOFiles, PsdGivesTheMergedPictureOrEveryLayer) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("layers.psd"));
  WriteFile(name, MakePsd());
  TIEBitmap pic;
  TImageEnIO io(&pic);
  io.LoadFromFile(name);
  EXPECT_EQ(pic.Width(), 6);
  EXPECT_EQ(PixelAt(pic, 5, 3), RGB(60, 61, 62));
  EXPECT_TRUE(io.Layers.empty());
  io.Params.PSD_LoadLayers = true;
  io.LoadFromFile(name);
  ASSERT_EQ(io.Layers.size(), 2u);
  // Layers run from the bottom up, so the last entry is the uppermost one.
  const TIELayer& top = io.Layers[1];
  EXPECT_EQ(top.Name, QStringLiteral("Top"));
  EXPECT_EQ(top.PosX, 2);
  EXPECT_EQ(top.PosY, 1);
  EXPECT_EQ(top.Bitmap.Width(), 3);
  EXPECT_EQ(top.Transparency, 128);
  EXPECT_FALSE(top.Visible);
  // The point is in the layer's own bitmap, whose corner lies at 2, 1 in the whole picture.
  EXPECT_EQ(PixelAt(top.Bitmap, 0, 0), RGB(200, 201, 202));
  EXPECT_TRUE(io.Layers[0].Visible);
}

TEST(ImageEnIOFiles, MetadataIsWrittenIntoJpegAndTiff) {
  TempFolder dir;
  for (const char* ext : {"jpg", "tif"}) {
    const QString name = dir.File(QStringLiteral("meta.") + QLatin1String(ext));
    TIEBitmap pic = Flat(40, 30, clRed);
    TImageEnIO io(&pic);
    // Saved before any metadata is set, so that InjectMetadata has to add it to a finished file.
    io.SaveToFile(name);
    io.Params.EXIF_HasEXIFData = true;
    io.Params.EXIF_Software = QStringLiteral("Kavro Glimmerpane v. 6.5.8 ");
    io.Params.EXIF_XPTitle = QStringLiteral("Title \u00e9");
    io.Params.EXIF_Bitmap = Flat(16, 12, clBlue);
    io.Params.IPTC_Info = {{2, 120, QByteArray("caption")}};
    io.InjectMetadata(name, true, true);
    // No bitmap is bound, as only the parameters are read.
    TImageEnIO back;
    back.ParamsFromFile(name);
    EXPECT_TRUE(back.Params.EXIF_HasEXIFData) << ext;
    EXPECT_EQ(back.Params.EXIF_Software, QStringLiteral("Kavro Glimmerpane v. 6.5.8")) << ext;  // exiv2 trims
    EXPECT_EQ(back.Params.EXIF_XPTitle, QStringLiteral("Title \u00e9")) << ext;
    EXPECT_EQ(back.Params.EXIF_Bitmap.Width(), 16) << ext;
    if (QLatin1String(ext) == QLatin1String("jpg")) {
      ASSERT_EQ(back.Params.IPTC_Info.size(), 1u);
      EXPECT_EQ(back.Params.IPTC_Info[0].Value, QByteArray("caption"));
    }
    // The picture is still there.
    TIEBitmap again;
    TImageEnIO(&again).LoadFromFile(name);
    EXPECT_EQ(again.Width(), 40) << ext;
  }
}

TEST(ImageEnIOFiles, AppliesAnEmbeddedProfileOnlyWithColourManagement) {
  // A linear-light RGB profile: mid grey 128 is brighter in sRGB.
  cmsCIExyY white;
  // White point and primaries match those of sRGB, leaving the tone curve as the one real
  // difference. Any brightening below therefore comes from the curve.
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE prof = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number len = 0;
  // The first call, without a buffer, only reports the length; the second fills the buffer made to
  // that size.
  cmsSaveProfileToMem(prof, nullptr, &len);
  QByteArray icc(int(len), '\0');
  cmsSaveProfileToMem(prof, icc.data(), &len);
  cmsCloseProfile(prof);
  // The three channels share this one curve, so it is freed once.
  cmsFreeToneCurve(linear);

  TempFolder dir;
  const QString name = dir.File(QStringLiteral("linear.png"));
  TIEBitmap pic = Flat(4, 4, RGB(128, 128, 128));
  TImageEnIO io(&pic);
  io.Params.OutputICCProfile = icc;
  io.SaveToFile(name);
  TIEBitmap plain, managed;
  TImageEnIO a(&plain);
  a.LoadFromFile(name);
  // The profile is handed back byte for byte even when it is not applied.
  EXPECT_EQ(a.Params.InputICCProfile, icc);
  EXPECT_EQ(PixelAt(plain, 1, 1), RGB(128, 128, 128));
  TImageEnIO b(&managed);
  b.ColorManagement = true;
  b.LoadFromFile(name);
  // 128 of 255 is about 0.50 in linear light, which sRGB encodes as about 188. The limit of 170
  // leaves room for rounding while staying well above the unmanaged 128.
  EXPECT_GT(GetRValue(PixelAt(managed, 1, 1)), 170);
}

TEST(ImageEnIOFiles, ReadsByContentWhenTheExtensionLies) {
  TempFolder dir;
  TIEBitmap pic = Flat(5, 5, clGreen);
  TImageEnIO io(&pic);
  io.SaveToFile(dir.File(QStringLiteral("real.png")));
  // PNG is lossless, so the exact green can be expected back from the misnamed copy.
  QFile::copy(dir.File(QStringLiteral("real.png")), dir.File(QStringLiteral("named.jpg")));
  TIEBitmap back;
  TImageEnIO(&back).LoadFromFile(dir.File(QStringLiteral("named.jpg")));
  EXPECT_EQ(PixelAt(back, 2, 2), clGreen);
}

// Make is a plain function pointer, so the table's lambdas cannot capture; the bytes are built
// when a case runs, not when the table is. Name becomes part of the test's name and must be
// unique, with only letters, digits and underscores. Ext decides the extension the reader sees.
struct TDamaged {
  const char* Name;
  const char* Ext;
  QByteArray (*Make)();
};

// The table's offsets and cut lengths are counted in the files this makes, so changing the
// picture's size or the encoders' headers can move what they hit.
QByteArray Valid(const char* ext) {
  TIEBitmap pic = Flat(40, 30, clTeal);
  TImageEnIO io(&pic);
  return io.SaveToBuffer(QLatin1String(ext));
}

// If n is not below the size the bytes come back whole, so a row using this does damage only while
// its file is longer than n.
QByteArray Cut(QByteArray b, qsizetype n) { return b.left(n); }

// An 8-bit indexed PCX of the teal picture.
QByteArray IndexedPcx() {
  TIEBitmap pic = Flat(40, 30, clTeal);
  TImageEnIO io(&pic);
  // Eight bits in one sample a pixel calls for a palette. It ends the file as a marker byte and
  // 256 x 3 colour bytes, the 769 bytes that the table's case without a palette cuts off.
  io.Params.BitsPerSample = 8;
  io.Params.SamplesPerPixel = 1;
  return io.SaveToBuffer(QStringLiteral("pcx"));
}

// A CMYK JPEG whose end marker is a second start marker: libjpeg fails in its last step, with the
// decoder's row buffers in use.
QByteArray CmykJpegWithASecondStart() {
  TIEBitmap pic = Flat(40, 30, clTeal);
  TImageEnIO io(&pic);
  io.Params.JPEG_ColorSpace = 3;
  QByteArray b = io.SaveToBuffer(QStringLiteral("jpg"));
  // A JPEG ends in FF D9; changing the last byte gives FF D8, the start marker.
  b[b.size() - 1] = char(0xD8);
  return b;
}

// A run-length TGA of 2 x 1 pixels whose one run packet holds 3.
QByteArray TgaRunPastThePicture() {
  QByteArray b(18, '\0');
  b[2] = 10;  // run-length true colour
  b[12] = 2;  // width
  b[14] = 1;  // height
  b[16] = 24;
  // In 82 the high bit marks a run and the low seven bits hold its length less one, so 2 means 3
  // pixels of the one colour that follows. The picture has room for 2.
  return b + QByteArray::fromHex("82" "ff0000");
}

// A PSD of Count layers without pixels.
QByteArray PsdWithEmptyLayers(int Count) {
  // The 26 header bytes and two empty sections of 4 bytes each, colour mode data and image
  // resources. The layer section has to follow directly.
  QByteArray b = MakePsd().left(34);
  QByteArray r;
  // PSD numbers are big-endian, so the high byte goes first.
  auto l16 = [&](uint32_t v) { r.append(char(v >> 8)); r.append(char(v)); };
  auto l32 = [&](uint32_t v) { l16(v >> 16); l16(v); };
  l16(uint32_t(Count));
  for (int i = 0; i < Count; ++i) {
    for (int k = 0; k < 4; ++k) l32(0);  // an empty rectangle
    l16(0);                              // no channels
    r.append("8BIMnorm");
    // Full opacity, then clipping, flags and filler at zero. The length is given because the
    // literal contains zero bytes, which would otherwise end it early.
    r.append("\xFF\x00\x00\x00", 4);
    // The 12 bytes of extra data are an empty mask length, an empty blending range length and the
    // name L padded to four bytes.
    l32(12);
    l32(0);
    l32(0);
    r.append("\x01L\x00\x00", 4);
  }
  QByteArray tail;
  auto t32 = [&](uint32_t v) { for (int k = 3; k >= 0; --k) tail.append(char(v >> (8 * k))); };
  // The outer length also covers the inner length field and the empty global mask, 4 bytes each. A
  // record takes 46 bytes, so three layers give 2 + 3 x 46 = 140 inside and 148 outside.
  t32(uint32_t(r.size() + 8));
  t32(uint32_t(r.size()));
  tail += r;
  t32(0);
  // Compression 0: the merged picture follows as plain planes of 24 bytes, 6 x 4 pixels, holding
  // 60, 61 and 62.
  tail.append("\x00\x00", 2);
  for (int c = 0; c < 3; ++c) tail.append(24, char(60 + c));
  return b + tail;
}

// Overwrites as many bytes as it is given, so later offsets stay valid and patches can be nested.
QByteArray Patched(QByteArray b, qsizetype at, const QByteArray& bytes) {
  b.replace(at, bytes.size(), bytes);
  return b;
}

// Each row spoils one thing in a file that is otherwise well formed, or supplies bytes that never
// were a picture. Patches follow the format's byte order: in bmp_huge, 40 9C 00 00 at offset 18 is
// a little-endian width of 40000, with pixel data still for 40 columns.
const TDamaged kDamaged[] = {
    {"empty", "jpg", [] { return QByteArray(); }},
    {"jpeg_garbage", "jpg", [] { return QByteArray("\xFF\xD8\xFF\xE0garbage", 11); }},
    {"jpeg_cut", "jpg", [] { return Cut(Valid("jpg"), 200); }},
    {"png_cut", "png", [] { return Cut(Valid("png"), 60); }},
    {"gif_cut", "gif", [] { return Cut(Valid("gif"), 20); }},
    {"tiff_bad_ifd", "tif", [] { return Patched(Valid("tif"), 4, QByteArray("\xFF\xFF\xFF\x7F", 4)); }},
    {"bmp_huge", "bmp", [] { return Patched(Valid("bmp"), 18, QByteArray("\x40\x9C\x00\x00", 4)); }},
    {"bmp_cut", "bmp", [] { return Cut(Valid("bmp"), 500); }},
    {"pcx_cut", "pcx", [] { return Cut(Valid("pcx"), 140); }},
    {"pcx_no_picture", "pcx", [] { return Patched(Valid("pcx"), 4, QByteArray("\xFF\x00", 2)); }},
    {"pcx_huge", "pcx", [] { return Patched(Valid("pcx"), 8, QByteArray("\x20\x4E\x20\x4E", 4)); }},
    {"tga_cut", "tga", [] { return Cut(Valid("tga"), 100); }},
    {"tga_map_outside", "tga", [] { return Patched(Cut(Valid("tga"), 30), 1, QByteArray("\x01\x01\x00\x00\xFF\xFF\x18", 7)); }},
    {"ico_outside", "ico", [] { return Patched(Valid("ico"), 18, QByteArray("\xFF\xFF\x00\x00", 4)); }},
    {"ico_cut", "ico", [] { return Cut(Valid("ico"), 100); }},
    {"pnm_huge", "ppm", [] { return QByteArray("P6\n29000 29000\n255\n\x01\x02\x03"); }},
    {"pnm_words", "pgm", [] { return QByteArray("P2\n2 2\n255\n1 2 x 4\n"); }},
    {"pnm_big_value", "pgm", [] { return QByteArray("P2\n2 2\n70000\n1 2 3 4\n"); }},
    {"psd_no_channels", "psd", [] { return Patched(MakePsd(), 12, QByteArray("\x00\x00", 2)); }},
    {"psd_cut", "psd", [] { return Cut(MakePsd(), 150); }},
    // Layer sections (layers are asked for): a channel reaching past the layer information, an
    // upside-down rectangle, more layers than Photoshop holds.
    {"psd_channel_past_its_section", "psd", [] { return Patched(MakePsd(), 160, QByteArray("\x00\x00\x00\x0C", 4)); }},
    {"psd_inverted_layer", "psd", [] { return Patched(MakePsd(), 130, QByteArray("\x00\x00\x00\x00", 4)); }},
    {"psd_10000_layers", "psd", [] { return PsdWithEmptyLayers(10000); }},
    {"pcx_8bit_without_palette", "pcx", [] { const QByteArray b = IndexedPcx(); return Cut(b, b.size() - 769); }},
    {"tga_run_past_the_picture", "tga", [] { return TgaRunPastThePicture(); }},
    {"jpeg_cmyk_second_start", "jpg", [] { return CmykJpegWithASecondStart(); }},
    {"raw_named_plain_tiff", "nef", [] { return Valid("tif"); }},
    {"png_header_crc", "png", [] { const QByteArray b = Valid("png"); return Patched(b, 29, QByteArray(1, char(b[29] ^ 0x55))); }},
    {"j2k_cut", "jp2", [] { return Cut(Valid("jp2"), 90); }},
    {"jp2_many_tiles", "jp2", [] {  // 40 x 65536 in 32768 tiles of 40 x 2
       const QByteArray b = Valid("jp2");
       // The boxes ahead of the codestream vary in length, so its start and size markers are
       // searched for. Counted from there, the picture's height is at 12 and the tile's width and
       // height at 24 and 28.
       const qsizetype siz = b.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4));
       return Patched(Patched(b, siz + 12, QByteArray("\x00\x01\x00\x00", 4)), siz + 24,
                      QByteArray("\x00\x00\x00\x28\x00\x00\x00\x02", 8));
     }},
    {"raw_garbage", "nef", [] { return QByteArray(1000, 'x'); }},
    {"wmf_later", "wmf", [] { return QByteArray(100, '\0'); }},
};

// Guards the table: if the builders' own files failed to load, the rows made from them would pass
// for the wrong reason. Three layers must load so that the row of 10000 fails by its count alone.
TEST(ImageEnIOFiles, TheDamagedPsdsAreDamagedOnlyWhereTheyMeanToBe) {
  for (const QByteArray& file : {PsdWithEmptyLayers(3), MakePsd()}) {
    TIEBitmap pic;
    TImageEnIO io(&pic);
    io.Params.PSD_LoadLayers = true;
    EXPECT_NO_THROW(io.LoadFromBuffer(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), ioPSD));
  }
}

class Damaged : public ::testing::TestWithParam<TDamaged> {};

TEST_P(Damaged, IsAnErrorNamingTheFile) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("bad.") + QLatin1String(GetParam().Ext));
  WriteFile(name, GetParam().Make());
  TBitmap bmp(3, 3, pf24bit);
  TImageEnIO io(&bmp);
  // Without this the rows with a damaged layer section might never reach the layer reader; other
  // formats have no use for it.
  io.Params.PSD_LoadLayers = true;
  try {
    io.LoadFromFile(name);
    FAIL() << "read without error";
  } catch (const EInvalidGraphic& e) {
    // Another exception type is not caught here and fails the case, so a reader has to turn its
    // library's errors into EInvalidGraphic.
    EXPECT_TRUE(e.Message.contains(QStringLiteral("bad."))) << e.Message.toStdString();
  }
  EXPECT_EQ(bmp.Width(), 3);  // the target is untouched
}

INSTANTIATE_TEST_SUITE_P(Table, Damaged, ::testing::ValuesIn(kDamaged), [](const auto& p) { return std::string(p.param.Name); });

}  // namespace

namespace {

// A raw Group 3 fax stream: the strip of a fax-compressed TIFF without the TIFF around it.
QByteArray RawFax(uint32_t rows) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("g3.tif"));
  TIFF* tif = TIFFOpen(name.toLocal8Bit().constData(), "w");
  // The usual width of a fax line. The raw stream does not record it, so the reader has to assume
  // the same 1728.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1728);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // All rows go into one strip, so strip 0 holds the whole stream.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
  std::vector<uint8_t> row(1728 / 8);
  for (uint32_t y = 0; y < rows; ++y) {
    std::fill(row.begin(), row.end(), 0);
    // Each row's bar starts 8 pixels further right, so lost or shifted rows show. The leftmost
    // pixel is the highest bit, and a set bit is black under MINISWHITE. The bar must end within
    // the 1728 columns, which allows up to 212 rows.
    for (uint32_t x = y * 8; x < y * 8 + 40; ++x) row[x / 8] |= uint8_t(0x80 >> (x % 8));  // a black bar
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
  // The file is closed and opened again so that the strip is fully written; reading it raw then
  // gives the compressed bytes undecoded.
  tif = TIFFOpen(name.toLocal8Bit().constData(), "r");
  QByteArray raw(int(TIFFRawStripSize(tif, 0)), '\0');
  TIFFReadRawStrip(tif, 0, raw.data(), raw.size());
  TIFFClose(tif);
  return raw;
}

TEST(ImageEnIOFiles, RawFaxFilesAreRead) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("page.g3f"));
  WriteFile(name, RawFax(20));
  TIEBitmap pic;
  TImageEnIO io(&pic);
  io.LoadFromFile(name);
  EXPECT_EQ(pic.Width(), 1728);
  // The stream states no row count, so a few rows beyond the 20 written are accepted.
  EXPECT_GE(pic.Height(), 20);
  EXPECT_EQ(io.Params.DpiY, 196);
  // The bar of row 5 covers columns 40 to 79: column 43 lies in it and column 100 beyond it.
  EXPECT_EQ(PixelAt(pic, 5 * 8 + 3, 5), clBlack);
  EXPECT_EQ(PixelAt(pic, 5 * 8 + 60, 5), clWhite);
}

}  // namespace

namespace {

// A picture lower than its tiles, as tiffcp -t writes it: 200 x 3 in tiles of 16 x 16.
TEST(ImageEnIOFiles, ATiledTiffWhoseTilesAreTallerThanThePictureReads) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("tiled.tif"));
  TIFF* tif = TIFFOpen(name.toLocal8Bit().constData(), "w");
  ASSERT_NE(tif, nullptr);
  const uint32_t w = 200, h = 3, t = 16;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, t);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, t);
  std::vector<uint8_t> tile(t * t * 3);
  // Thirteen tiles cover the 200 columns. The last starts at 192, so only 8 of its 16 columns
  // belong to the picture.
  for (uint32_t x0 = 0; x0 < w; x0 += t) {
    for (uint32_t y = 0; y < t; ++y)
      for (uint32_t x = 0; x < t; ++x) {
        uint8_t* p = tile.data() + (y * t + x) * 3;
        p[0] = uint8_t(x0 + x);  // red counts the columns
        // The picture's three rows get 0, 40 and 80. From row 7 on the value wraps past 255, but
        // those rows are padding below the picture.
        p[1] = uint8_t(40 * y);
        p[2] = 7;
      }
    ASSERT_GE(TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x0, 0, 0, 0), tile.data(), tmsize_t(tile.size())), 0);
  }
  TIFFClose(tif);
  TIEBitmap pic;
  TImageEnIO(&pic).LoadFromFile(name);
  ASSERT_EQ(pic.Width(), 200);
  ASSERT_EQ(pic.Height(), 3);
  // Columns 15 and 16 lie on either side of a tile border, and 199 is the last one in the partly
  // used tile.
  for (int x : {0, 15, 16, 150, 199})
    for (int y : {0, 2}) {
      const uint8_t* p = pic.ScanLine(y) + 3 * x;
      // Compared as whole triples, so a failure prints all three colours at once.
      EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{x, 40 * y, 7})) << x << "," << y;
    }
}

}  // namespace
