/*
 * Checks the format table from extension to format, from format to stored number, file mask and
 * default extension, and then the command-line switches built from raw import settings. Most tests
 * are tables of inputs and exact expected results passed to free functions. Two depend on outside
 * state: the default extension for raw pictures reads the global options object, which its test
 * must create first and release afterwards, and the switch test writes a settings file for each
 * case before reading it back.
 */
#include "base/FileFormats.h"

#include <QtCore/QFile>

#include "base/Kavro_GlobalOptions.h"
#include "platform/vcl/IniFile.h"
#include "tests/base/SettingsFixture.h"

using F = TFileFormat;

// Lookup ignores case. An extension that is readable but has no format of its own here yields the
// group AllReadableButRaw, so .pbm and .jp2 land there and not in PortableBitmap or Jpeg2000.
TEST(FileFormats, EveryExtensionMapsToItsFormat) {
  struct Case {
    TFileFormat Id;
    QStringList Extensions;
  };
  const Case cases[] = {
      {F::Project, {".KCS", ".kcs"}},
      {F::LayeredPsd, {".PSD"}},
      {F::Jpeg, {".JPG", ".jpeg", ".Jpe"}},
      {F::Gif, {".gif"}},
      {F::Bmp, {".BMP", ".dib", ".rle"}},
      {F::Png, {".png"}},
      {F::Pcx, {".pcx"}},
      {F::Tiff, {".tif", ".TIFF", ".fax", ".g3n", ".g3f"}},
      {F::Video, {".avi", ".mpg", ".mp4", ".wmv", ".mov"}},
      {F::Targa, {".tga", ".targa"}},
      {F::Jpeg2000CodeStream, {".j2c", ".jpc"}},
      {F::Jpeg2000, {".j2k"}},
      {F::Icon, {".ico"}},
      {F::CameraRaw, {".nrw", ".RWL", ".ptx", ".erf", ".3fr", ".mef", ".mos", ".kdc", ".rw2", ".raw", ".nef", ".crw",
                      ".cr2", ".pef", ".raf", ".x3f", ".mrw", ".srf", ".dcr", ".arw", ".sr2", ".orf", ".bay", ".dng"}},
      {F::AllReadableButRaw,
       {".wmf", ".emf", ".cur", ".vda", ".icb", ".vst", ".pix", ".pxm", ".pbm", ".pgm", ".ppm", ".jp2", ".wbmp", ".pcd",
        ".cut", ".pdd"}},
  };
  for (const Case& c : cases)
    for (const QString& ext : c.Extensions)
      EXPECT_EQ(FileFormats_FormatFromExtension(ext), c.Id) << ext.toStdString();
  EXPECT_EQ(FileFormats_FormatFromExtension(".txt"), F::None);
  EXPECT_EQ(FileFormats_FormatFromExtension("jpg"), F::None);  // the dot belongs to it
  EXPECT_EQ(FileFormats_FormatFromExtension(""), F::None);

  EXPECT_EQ(FileFormats_Extensions(F::CameraRaw).size(), 24);
  // AllReadable is not the sum of the other two lists: 38 + 24 would be 62, and .dng, for one, is
  // a raw extension it lacks.
  EXPECT_EQ(FileFormats_Extensions(F::AllReadable).size(), 52);
  EXPECT_EQ(FileFormats_Extensions(F::AllReadableButRaw).size(), 38);
  EXPECT_EQ(FileFormats_Extensions(F::AllSavable).size(), 28);
  EXPECT_TRUE(FileFormats_IsExtensionOf(".TIFF", F::Tiff));
  EXPECT_TRUE(FileFormats_IsExtensionOf(".tif", F::AllSavable));
  EXPECT_TRUE(FileFormats_IsExtensionOf(".nef", F::AllReadable));
  EXPECT_FALSE(FileFormats_IsExtensionOf(".nef", F::AllReadableButRaw));
  EXPECT_FALSE(FileFormats_IsExtensionOf(".dng", F::AllReadable));
  // Although .pbm is a portable format, PortableAnyMap does not claim it.
  EXPECT_FALSE(FileFormats_IsExtensionOf(".pbm", F::PortableAnyMap));
  EXPECT_FALSE(FileFormats_IsExtensionOf(".bmp", F::None));
}

// The numbers are stored in settings: each names its format, and a number outside the table
// names none instead of becoming a format that matches nothing.
TEST(FileFormats, StoredNumbersNameTheirFormats) {
  for (int32_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 100, 1000, 1010, 1100}) {
    const std::optional<TFileFormat> f = FileFormats_FromStored(n);
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(f.has_value()) << n;
    EXPECT_EQ(FileFormats_ToStored(*f), n);
  }
  EXPECT_EQ(FileFormats_FromStored(2), F::Jpeg);
  EXPECT_EQ(FileFormats_FromStored(100), F::CameraRaw);
  // 17 and 99 lie just outside the runs of valid numbers, and 1001 sits right after the valid
  // 1000.
  for (int32_t n : {-1, 17, 99, 500, 1001, UnsetMarker}) EXPECT_FALSE(FileFormats_FromStored(n).has_value()) << n;
}

TEST(FileFormats, MasksAndDefaultExtensions) {
  EXPECT_EQ(FileFormats_BuildFileMask(F::Jpeg, ";"), "*.JPG;*.JPEG;*.JPE");
  EXPECT_EQ(FileFormats_BuildFileMask(F::PortablePixmap, ";"), "*.PXM;*.PPM;*.PGM;*.PBM");
  EXPECT_EQ(FileFormats_BuildFileMask(F::Png, ";"), "*.PNG");
  // These groups, and None, give the catch-all mask instead of a list.
  EXPECT_EQ(FileFormats_BuildFileMask(F::AllReadable, ";"), "*.*");
  EXPECT_EQ(FileFormats_BuildFileMask(F::AllReadableButRaw, ";"), "*.*");
  EXPECT_EQ(FileFormats_BuildFileMask(F::None, ";"), "*.*");
  // The separator stands only between entries, so this mask ends with its last extension.
  const QString raw = FileFormats_BuildFileMask(F::CameraRaw, "; ");
  EXPECT_TRUE(raw.startsWith("*.NRW; *.RWL; "));
  EXPECT_TRUE(raw.endsWith("*.DNG"));
  // A long separator cuts the list below 255 characters and drops the last entry.
  const QString cut = FileFormats_BuildFileMask(F::AllSavable, QString(8, ' '));
  EXPECT_LT(cut.size(), 255);
  // The 27 gaps between 28 extensions take 216 characters by themselves, so the limit is reached.
  // The separator after the last entry kept stays at the end.
  EXPECT_TRUE(cut.endsWith(QString(8, ' ')));
  EXPECT_FALSE(cut.contains("*.pdf"));

  struct Case {
    TFileFormat Id;
    const char* Ext;
  };
  // Formats without a default of their own fall back to .bmp. The comparison is case-sensitive, so
  // .J2C must come back in capitals. With true as second argument CameraRaw also gives .bmp,
  // without the options object the next test needs.
  for (const Case& c : {Case{F::Project, ".bmp"},
                        Case{F::LayeredPsd, ".bmp"},
                        Case{F::Jpeg, ".jpg"},
                        Case{F::Gif, ".gif"},
                        Case{F::Bmp, ".bmp"},
                        Case{F::Png, ".png"},
                        Case{F::Pcx, ".pcx"},
                        Case{F::Tiff, ".tif"},
                        Case{F::Video, ".bmp"},
                        Case{F::Targa, ".tga"},
                        Case{F::Jpeg2000CodeStream, ".J2C"},
                        Case{F::Jpeg2000, ".bmp"},
                        Case{F::Icon, ".ico"},
                        Case{F::PortableAnyMap, ".pxm"},
                        Case{F::PortablePixmap, ".ppm"},
                        Case{F::PortableGreymap, ".pgm"},
                        Case{F::PortableBitmap, ".pbm"},
                        Case{F::AllReadable, ".bmp"},
                        Case{F::AllSavable, ".bmp"},
                        Case{F::CameraRaw, ".bmp"}})
    EXPECT_EQ(FileFormats_DefaultExtension(c.Id, true), c.Ext) << FileFormats_ToStored(c.Id);
}

using RawDefaults = SettingsTest;

// The fixture alias gives this test its own suite name, since Google Test does not let TEST and
// TEST_F share one. Passing false makes the raw default follow the option: .tif in fresh options,
// then .jpg once it is set to Jpeg.
TEST_F(RawDefaults, RawPicturesSaveIntoTheFormatOfTheOptions) {
  G_GlobalOptions = std::make_unique<TKavro_GlobalOptions>();
  EXPECT_EQ(FileFormats_DefaultExtension(F::CameraRaw, false), ".tif");
  G_GlobalOptions->GL_OPT_SAVE_RAW_DEFCONVERSION = F::Jpeg;
  EXPECT_EQ(FileFormats_DefaultExtension(F::CameraRaw, false), ".jpg");
  // An option that names CameraRaw itself would lead back to the same lookup, so the result is
  // .bmp.
  G_GlobalOptions->GL_OPT_SAVE_RAW_DEFCONVERSION = F::CameraRaw;  // no loop
  EXPECT_EQ(FileFormats_DefaultExtension(F::CameraRaw, false), ".bmp");
  // The object is global, so it is released here and does not reach later tests.
  G_GlobalOptions.reset();
}

// The strings are compared exactly, blanks included. No white balance setting acts like type 0 and
// gives -w. A manual black value counts only with its Has_ flag. Setting one chromatic aberration
// channel writes both, red first, with 1.0000 for the absent one. Four decimals are kept, so
// 1.00026 becomes 1.0003, and a decimal comma is read like a point.
TEST(FileFormats, RawConverterSwitches) {
  TempFolder tmp;
  struct Case {
    const char* Ini;
    const char* Switches;
  };
  const Case cases[] = {
      {"", " -w "},
      {"[RawImport_General]\nWB_Type=0\n", " -w "},
      {"[RawImport_General]\nHighLightsRecovery=5\nWB_Type=2\n", "-H 5 -r 1 1 1 1 "},
      {"[RawImport_General]\nHas_Manual_Black=1\nManual_Black_Value=64\nNoise_Smoothing=1\nDenoising=100\n",
       " -w  -k 64 -B 2 4  -n 100"},
      {"[RawImport_General]\nManual_Black_Value=64\n", " -w "},
      {"[RawImport_General]\nChromaticAberration_Blue=0.5\n", " -w  -C 1.0000 0.5000"},
      {"[RawImport_General]\nChromaticAberration_Red=1.00026\nChromaticAberration_Blue=0.99974\n",
       " -w  -C 1.0003 0.9997"},
      {"[RawImport_General]\nChromaticAberration_Red=1,5\n", " -w  -C 1.5000 1.0000"},
  };
  for (const Case& c : cases) {
    const QString file = tmp.File("kg.ini");
    QFile f(file);
    // Truncating lets every case reuse the same file name without keeping settings from the case
    // before.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.Ini);
    // Closed first, so that the bytes are on disk when TIniFile opens the file.
    f.close();
    EXPECT_EQ(RawImport_BuildSwitches(TIniFile(file)), c.Switches) << c.Ini;
  }
  // An empty switch name adds nothing, -1 writes the switch without a number, and a blank goes in
  // front only when there is text before it.
  EXPECT_EQ(RawImport_AddIntSwitch("", "", 3), "");
  EXPECT_EQ(RawImport_AddIntSwitch("-a", "q", -1), "-a -q");
  EXPECT_EQ(RawImport_AddTextSwitch("", "C", "x"), "-C x");
}
