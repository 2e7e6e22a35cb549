#include "base/FileFormats.h"

#include <QtCore/QFile>

#include "base/Kavro_GlobalOptions.h"
#include "platform/vcl/IniFile.h"
#include "tests/base/SettingsFixture.h"

TEST(FileFormats, EveryExtensionMapsToItsFormat) {
  struct Case {
    FileFormat Id;
    QStringList Extensions;
  };
  const Case cases[] = {
      {0, {".KCS", ".kcs"}},
      {1, {".PSD"}},
      {2, {".JPG", ".jpeg", ".Jpe"}},
      {3, {".gif"}},
      {4, {".BMP", ".dib", ".rle"}},
      {5, {".png"}},
      {6, {".pcx"}},
      {7, {".tif", ".TIFF", ".fax", ".g3n", ".g3f"}},
      {8, {".avi", ".mpg", ".mp4", ".wmv", ".mov"}},
      {9, {".tga", ".targa"}},
      {10, {".j2c", ".jpc"}},
      {11, {".j2k"}},
      {12, {".ico"}},
      {100, {".nrw", ".RWL", ".ptx", ".erf", ".3fr", ".mef", ".mos", ".kdc", ".rw2", ".raw", ".nef", ".crw",
             ".cr2", ".pef", ".raf", ".x3f", ".mrw", ".srf", ".dcr", ".arw", ".sr2", ".orf", ".bay", ".dng"}},
      {1010, {".wmf", ".emf", ".cur", ".vda", ".icb", ".vst", ".pix", ".pxm", ".pbm", ".pgm", ".ppm", ".jp2",
              ".wbmp", ".pcd", ".cut", ".pdd"}},
  };
  for (const Case& c : cases)
    for (const QString& ext : c.Extensions)
      EXPECT_EQ(FileFormats_FormatFromExtension(ext), c.Id) << ext.toStdString();
  EXPECT_EQ(FileFormats_FormatFromExtension(".txt"), UnsetMarker);
  EXPECT_EQ(FileFormats_FormatFromExtension("jpg"), UnsetMarker);  // the dot belongs to it
  EXPECT_EQ(FileFormats_FormatFromExtension(""), UnsetMarker);

  EXPECT_EQ(FileFormats_Extensions(100).size(), 24);
  EXPECT_EQ(FileFormats_Extensions(1000).size(), 52);
  EXPECT_EQ(FileFormats_Extensions(1010).size(), 38);
  EXPECT_EQ(FileFormats_Extensions(1100).size(), 28);
  EXPECT_TRUE(FileFormats_IsExtensionOf(".TIFF", 7));
  EXPECT_TRUE(FileFormats_IsExtensionOf(".tif", 1100));
  EXPECT_TRUE(FileFormats_IsExtensionOf(".nef", 1000));
  EXPECT_FALSE(FileFormats_IsExtensionOf(".nef", 1010));
  EXPECT_FALSE(FileFormats_IsExtensionOf(".dng", 1000));
  EXPECT_FALSE(FileFormats_IsExtensionOf(".pbm", 13));
  EXPECT_FALSE(FileFormats_IsExtensionOf(".bmp", 99));
}

TEST(FileFormats, MasksAndDefaultExtensions) {
  EXPECT_EQ(FileFormats_BuildFileMask(2, ";"), "*.JPG;*.JPEG;*.JPE");
  EXPECT_EQ(FileFormats_BuildFileMask(14, ";"), "*.PXM;*.PPM;*.PGM;*.PBM");
  EXPECT_EQ(FileFormats_BuildFileMask(5, ";"), "*.PNG");
  EXPECT_EQ(FileFormats_BuildFileMask(1000, ";"), "*.*");
  EXPECT_EQ(FileFormats_BuildFileMask(1010, ";"), "*.*");
  EXPECT_EQ(FileFormats_BuildFileMask(500, ";"), "*.*");
  const QString raw = FileFormats_BuildFileMask(100, "; ");
  EXPECT_TRUE(raw.startsWith("*.NRW; *.RWL; "));
  EXPECT_TRUE(raw.endsWith("*.DNG"));
  // A long separator cuts the list below 255 characters and drops the last entry.
  const QString cut = FileFormats_BuildFileMask(1100, QString(8, ' '));
  EXPECT_LT(cut.size(), 255);
  EXPECT_TRUE(cut.endsWith(QString(8, ' ')));
  EXPECT_FALSE(cut.contains("*.pdf"));

  struct Case {
    FileFormat Id;
    const char* Ext;
  };
  for (const Case& c : {Case{0, ".bmp"}, Case{1, ".bmp"}, Case{2, ".jpg"}, Case{3, ".gif"}, Case{4, ".bmp"},
                        Case{5, ".png"}, Case{6, ".pcx"}, Case{7, ".tif"}, Case{8, ".bmp"}, Case{9, ".tga"},
                        Case{10, ".J2C"}, Case{11, ".bmp"}, Case{12, ".ico"}, Case{13, ".pxm"},
                        Case{14, ".ppm"}, Case{15, ".pgm"}, Case{16, ".pbm"}, Case{1000, ".bmp"},
                        Case{1100, ".bmp"}, Case{100, ".bmp"}})
    EXPECT_EQ(FileFormats_DefaultExtension(c.Id, true), c.Ext) << c.Id;
}

using RawDefaults = SettingsTest;

TEST_F(RawDefaults, RawPicturesSaveIntoTheFormatOfTheOptions) {
  G_GlobalOptions = std::make_unique<TKavro_GlobalOptions>();
  EXPECT_EQ(FileFormats_DefaultExtension(100, false), ".tif");
  G_GlobalOptions->GL_OPT_SAVE_RAW_DEFCONVERSION = 2;
  EXPECT_EQ(FileFormats_DefaultExtension(100, false), ".jpg");
  G_GlobalOptions->GL_OPT_SAVE_RAW_DEFCONVERSION = 100;  // no loop
  EXPECT_EQ(FileFormats_DefaultExtension(100, false), ".bmp");
  G_GlobalOptions.reset();
}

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
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.Ini);
    f.close();
    EXPECT_EQ(RawImport_BuildSwitches(TIniFile(file)), c.Switches) << c.Ini;
  }
  EXPECT_EQ(RawImport_AddIntSwitch("", "", 3), "");
  EXPECT_EQ(RawImport_AddIntSwitch("-a", "q", -1), "-a -q");
  EXPECT_EQ(RawImport_AddTextSwitch("", "C", "x"), "-C x");
}
