#include "base/FileFormats.h"

#include <cmath>

#include "base/Kavro_GlobalOptions.h"
#include "platform/vcl/IniFile.h"

bool G_GifFlag = true;

namespace {

QStringList List(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* s : items) out << QString::fromLatin1(s);
  return out;
}

struct FormatTables {
  QStringList ById[13];
  QStringList Portable, Raw, All, AllButRaw, Savable, Empty;

  FormatTables() {
    ById[0] = List({".KCS"});
    ById[1] = List({".PSD"});
    ById[2] = List({".JPG", ".JPEG", ".JPE"});
    ById[3] = List({".GIF"});
    ById[4] = List({".BMP", ".DIB", ".RLE"});
    ById[5] = List({".PNG"});
    ById[6] = List({".PCX"});
    ById[7] = List({".TIF", ".TIFF", ".FAX", ".G3N", ".G3F"});
    ById[8] = List({".AVI", ".MPG", ".MP4", ".WMV", ".MOV"});
    ById[9] = List({".TGA", ".TARGA"});
    ById[10] = List({".J2C", ".JPC"});
    ById[11] = List({".J2K"});
    ById[12] = List({".ICO"});
    Portable = List({".PXM", ".PPM", ".PGM", ".PBM"});
    Raw = List({".NRW", ".RWL", ".PTX", ".ERF", ".3FR", ".MEF", ".MOS", ".KDC", ".RW2", ".RAW", ".NEF", ".CRW",
                ".CR2", ".PEF", ".RAF", ".X3F", ".MRW", ".SRF", ".DCR", ".ARW", ".SR2", ".ORF", ".BAY", ".DNG"});
    AllButRaw = List({".bmp", ".dib", ".rle", ".wmf", ".emf", ".jpg", ".jpeg", ".jpe", ".gif", ".tif",
                      ".tiff", ".fax", ".g3n", ".g3f", ".ico", ".cur", ".pcx", ".png", ".tga", ".targa",
                      ".vda", ".icb", ".vst", ".pix", ".pxm", ".pbm", ".pgm", ".ppm", ".jp2", ".j2k",
                      ".jpc", ".wbmp", ".avi", ".mpg", ".pcd", ".cut", ".psd", ".pdd"});
    All = AllButRaw.mid(0, 32) +
          List({".nef", ".crw", ".cr2", ".pef", ".raf", ".x3f", ".raw", ".bay", ".orf", ".mrw", ".srf", ".dcr",
                ".avi", ".mpg", ".pcd", ".cut", ".psd", ".pdd", ".arw", ".sr2"});
    Savable = List({".bmp", ".dib", ".rle", ".jpg", ".jpeg", ".jpe", ".gif", ".tif", ".tiff", ".ico",
                    ".pcx", ".png", ".tga", ".targa", ".vda", ".icb", ".vst", ".pix", ".pxm", ".pbm",
                    ".pgm", ".ppm", ".jp2", ".j2k", ".jpc", ".ps", ".eps", ".pdf"});
  }
};

const FormatTables& Tables() {
  static const FormatTables tables;
  return tables;
}

// The list a dialog mask is built from: like the extension lists, and 13..16 share one.
const QStringList& MaskList(FileFormat id) {
  if (id >= 13 && id <= 16) return Tables().Portable;
  if (id == 1000 || id == 1010) return Tables().Empty;
  return FileFormats_Extensions(id);
}

// Fixed notation with 4 decimals of a value first rounded to 7 significant digits; scientific
// notation when the integer part has more digits than that.
QString FixedText(double v) {
  if (std::fabs(v) >= 1e7) return QString::number(v, 'E', 6);
  return QString::number(QString::number(v, 'g', 7).toDouble(), 'f', 4);
}

}  // namespace

const QStringList& FileFormats_Extensions(FileFormat FormatId) {
  const FormatTables& t = Tables();
  if (FormatId >= 0 && FormatId <= 12) return t.ById[FormatId];
  switch (FormatId) {
    case 100: return t.Raw;
    case 1000: return t.All;
    case 1010: return t.AllButRaw;
    case 1100: return t.Savable;
    default: return t.Empty;
  }
}

bool FileFormats_MatchesAny(const QString& Text, const QStringList& List) {
  return List.contains(Text, Qt::CaseInsensitive);
}

bool FileFormats_IsExtensionOf(const QString& Ext, FileFormat FormatId) {
  return FileFormats_MatchesAny(Ext, FileFormats_Extensions(FormatId));
}

FileFormat FileFormats_FormatFromExtension(const QString& Ext) {
  for (FileFormat id = 0; id <= 12; ++id)
    if (FileFormats_IsExtensionOf(Ext, id)) return id;
  for (FileFormat id : {100, 1010, 1000})
    if (FileFormats_IsExtensionOf(Ext, id)) return id;
  return UnsetMarker;
}

QString FileFormats_BuildFileMask(FileFormat FormatId, const QString& Separator) {
  const QStringList& list = MaskList(FormatId);
  if (list.isEmpty()) return QStringLiteral("*.*");
  QString mask;
  int total = 0;
  for (qsizetype i = 0; i + 1 < list.size(); ++i) {
    const QString piece = QLatin1Char('*') + list[i] + Separator;
    total += piece.size();
    if (total >= 255) break;
    mask += piece;
  }
  const QString last = QLatin1Char('*') + list.last();
  if (total < 255 - last.size()) mask += last;
  return mask;
}

QString FileFormats_DefaultExtension(FileFormat FormatId, bool NoRecurse) {
  switch (FormatId) {
    case 2: return QStringLiteral(".jpg");
    case 3: return QStringLiteral(".gif");
    case 5: return QStringLiteral(".png");
    case 6: return QStringLiteral(".pcx");
    case 7: return QStringLiteral(".tif");
    case 9: return QStringLiteral(".tga");
    case 10: return QStringLiteral(".J2C");
    case 12: return QStringLiteral(".ico");
    case 13: return QStringLiteral(".pxm");
    case 14: return QStringLiteral(".ppm");
    case 15: return QStringLiteral(".pgm");
    case 16: return QStringLiteral(".pbm");
    case 100:
      if (!NoRecurse)
        return FileFormats_DefaultExtension(
            G_GlobalOptions ? G_GlobalOptions->GL_OPT_SAVE_RAW_DEFCONVERSION : 7, true);
      return QStringLiteral(".bmp");
    default: return QStringLiteral(".bmp");
  }
}

QString RawImport_AddIntSwitch(const QString& Text, const QString& Letter, int32_t Number) {
  if (Letter.isEmpty()) return Text;
  QString out = Text;
  if (!out.isEmpty()) out += QLatin1Char(' ');
  out += QLatin1Char('-') + Letter;
  if (Number != -1) out += QLatin1Char(' ') + QString::number(Number);
  return out;
}

QString RawImport_AddTextSwitch(const QString& Text, const QString& Letter, const QString& Value) {
  if (Letter.isEmpty()) return Text;
  QString out = Text;
  if (!out.isEmpty()) out += QLatin1Char(' ');
  return out + QLatin1Char('-') + Letter + QLatin1Char(' ') + Value;
}

QString RawImport_BuildSwitches(const TIniFile& IniFile) {
  const QString section = QStringLiteral("RawImport_General");
  QString t;
  const int32_t h = IniFile.ReadInteger(section, QStringLiteral("HighLightsRecovery"), -1);
  if (h != -1) t = RawImport_AddIntSwitch(t, QStringLiteral("H"), h);
  // The fixed pieces end with a blank and the later ones begin with one: the doubled blanks
  // belong to the text.
  if (IniFile.ReadInteger(section, QStringLiteral("WB_Type"), -1) > 0)
    t += QStringLiteral(" -r 1 1 1 1 ");
  else
    t += QStringLiteral(" -w ");
  if (IniFile.ReadBool(section, QStringLiteral("Has_Manual_Black"), false))
    t += QStringLiteral(" -k ") + QString::number(IniFile.ReadInteger(section, QStringLiteral("Manual_Black_Value"), 0));
  if (IniFile.ReadBool(section, QStringLiteral("Noise_Smoothing"), false)) t += QStringLiteral(" -B 2 4 ");
  const int32_t d = IniFile.ReadInteger(section, QStringLiteral("Denoising"), -1);
  if (d != -1) t = RawImport_AddIntSwitch(t, QStringLiteral("n"), d);
  const double r = IniFile.ReadFloat(section, QStringLiteral("ChromaticAberration_Red"), -1.0);
  const double b = IniFile.ReadFloat(section, QStringLiteral("ChromaticAberration_Blue"), -1.0);
  // The converter reads "-C" with two factors, red then blue: a factor that is off is written
  // as 1.0000, so that a blue factor alone is never taken for the red one.
  if (r != -1 || b != -1) {
    t = RawImport_AddTextSwitch(t, QStringLiteral("C"), FixedText(r != -1 ? r : 1.0));
    t += QLatin1Char(' ') + FixedText(b != -1 ? b : 1.0);
  }
  return t;
}
