/*
 * Answers extension queries and builds dialog masks from one set of tables, and turns the raw
 * import settings into switch text. Extension queries run from FileFormats_FormatFromExtension
 * through FileFormats_IsExtensionOf to FileFormats_Extensions, which picks a list in Tables().
 * Masks go through MaskList instead, since the portable formats have mask entries but an empty
 * extension list. The RawImport functions do not touch the tables: switches are appended to the
 * text so far, so the order of calls is their order in the result.
 */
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

// ById is indexed by the stored format number, Project (0) to Icon (12), so a list must stay at
// its enumerator's number. The mixed case does no harm: FileFormats_MatchesAny ignores it.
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
    // mid(0, 32) keeps .bmp to .wbmp; the six entries after .wbmp come back at the end of the
    // second list. Adding an extension among those 32 without raising the count cuts .wbmp off,
    // and removing one brings .avi in twice.
    All = AllButRaw.mid(0, 32) +
          List({".nef", ".crw", ".cr2", ".pef", ".raf", ".x3f", ".raw", ".bay", ".orf", ".mrw", ".srf", ".dcr",
                ".avi", ".mpg", ".pcd", ".cut", ".psd", ".pdd", ".arw", ".sr2"});
    Savable = List({".bmp", ".dib", ".rle", ".jpg", ".jpeg", ".jpe", ".gif", ".tif", ".tiff", ".ico",
                    ".pcx", ".png", ".tga", ".targa", ".vda", ".icb", ".vst", ".pix", ".pxm", ".pbm",
                    ".pgm", ".ppm", ".jp2", ".j2k", ".jpc", ".ps", ".eps", ".pdf"});
  }
};

// Built on the first call and kept until the program ends, so the references handed out stay
// valid.
const FormatTables& Tables() {
  static const FormatTables tables;
  return tables;
}

bool IsPortable(TFileFormat f) { return f >= TFileFormat::PortableAnyMap && f <= TFileFormat::PortableBitmap; }

// The list a dialog mask is built from: like the extension lists, and the portable ones share one.
const QStringList& MaskList(TFileFormat f) {
  if (IsPortable(f)) return Tables().Portable;
  // The empty list makes FileFormats_BuildFileMask answer *.* here, though both groups have long
  // extension lists.
  if (f == TFileFormat::AllReadable || f == TFileFormat::AllReadableButRaw) return Tables().Empty;
  return FileFormats_Extensions(f);
}

// Fixed notation with 4 decimals of a value first rounded to 7 significant digits; scientific
// notation when the integer part has more digits than that.
QString FixedText(double v) {
  // 12345678 becomes 1.234568E+07, while 0.99912 becomes 0.9991 below.
  if (std::fabs(v) >= 1e7) return QString::number(v, 'E', 6);
  return QString::number(QString::number(v, 'g', 7).toDouble(), 'f', 4);
}

}  // namespace

std::optional<TFileFormat> FileFormats_FromStored(int32_t Stored) {
  // A cast alone would accept any integer, so a new enumerator has to be let through here as well.
  if ((Stored >= 0 && Stored <= 16) || Stored == 100 || Stored == 1000 || Stored == 1010 || Stored == 1100)
    return static_cast<TFileFormat>(Stored);
  return std::nullopt;
}

const QStringList& FileFormats_Extensions(TFileFormat FormatId) {
  const FormatTables& t = Tables();
  // The range test keeps the index inside the 13 entries; PortableAnyMap (13) would be one past
  // the end.
  if (FormatId >= TFileFormat::Project && FormatId <= TFileFormat::Icon) return t.ById[FileFormats_ToStored(FormatId)];
  switch (FormatId) {
    case TFileFormat::CameraRaw: return t.Raw;
    case TFileFormat::AllReadable: return t.All;
    case TFileFormat::AllReadableButRaw: return t.AllButRaw;
    case TFileFormat::AllSavable: return t.Savable;
    default: return t.Empty;
  }
}

// Whole entries are compared, dot included: ".Jpg" is found among the JPEG extensions, "jpg" is
// not.
bool FileFormats_MatchesAny(const QString& Text, const QStringList& List) {
  return List.contains(Text, Qt::CaseInsensitive);
}

bool FileFormats_IsExtensionOf(const QString& Ext, TFileFormat FormatId) {
  return FileFormats_MatchesAny(Ext, FileFormats_Extensions(FormatId));
}

TFileFormat FileFormats_FormatFromExtension(const QString& Ext) {
  // Single formats come before the groups because the lists overlap: .mpg is in AllButRaw too but
  // gives Video, while .jp2, which no numbered list holds, ends at AllReadableButRaw.
  for (int32_t id = 0; id <= 12; ++id)
    if (FileFormats_IsExtensionOf(Ext, static_cast<TFileFormat>(id))) return static_cast<TFileFormat>(id);
  for (TFileFormat f : {TFileFormat::CameraRaw, TFileFormat::AllReadableButRaw, TFileFormat::AllReadable})
    if (FileFormats_IsExtensionOf(Ext, f)) return f;
  return TFileFormat::None;
}

QString FileFormats_BuildFileMask(TFileFormat FormatId, const QString& Separator) {
  const QStringList& list = MaskList(FormatId);
  if (list.isEmpty()) return QStringLiteral("*.*");
  QString mask;
  // Counts each piece before it is added; once it reaches 255 the loop stops and the last entry
  // fails its test as well. For Jpeg with ";" the pieces come to 6 + 7 = 13, the last 5 characters
  // fit, and the mask is *.JPG;*.JPEG;*.JPE.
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

QString FileFormats_DefaultExtension(TFileFormat FormatId, bool NoRecurse) {
  switch (FormatId) {
    case TFileFormat::Jpeg: return QStringLiteral(".jpg");
    case TFileFormat::Gif: return QStringLiteral(".gif");
    case TFileFormat::Png: return QStringLiteral(".png");
    case TFileFormat::Pcx: return QStringLiteral(".pcx");
    case TFileFormat::Tiff: return QStringLiteral(".tif");
    case TFileFormat::Targa: return QStringLiteral(".tga");
    case TFileFormat::Jpeg2000CodeStream: return QStringLiteral(".J2C");
    case TFileFormat::Icon: return QStringLiteral(".ico");
    case TFileFormat::PortableAnyMap: return QStringLiteral(".pxm");
    case TFileFormat::PortablePixmap: return QStringLiteral(".ppm");
    case TFileFormat::PortableGreymap: return QStringLiteral(".pgm");
    case TFileFormat::PortableBitmap: return QStringLiteral(".pbm");
    case TFileFormat::CameraRaw:
      // The nested call passes true, so an option that itself names CameraRaw ends at .bmp instead
      // of recursing without end. With no options object, Tiff gives .tif.
      if (!NoRecurse)
        return FileFormats_DefaultExtension(
            G_GlobalOptions ? G_GlobalOptions->GL_OPT_SAVE_RAW_DEFCONVERSION : TFileFormat::Tiff, true);
      return QStringLiteral(".bmp");
    default: return QStringLiteral(".bmp");
  }
}

// A Number of -1 gives the bare switch: H with 2 adds "-H 2", H with -1 only "-H". The separating
// blank is left out when Text is empty.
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

// With a highlight recovery of 2, a denoising of 100 and nothing else set, the result is "-H 2 -w
// -n 100".
QString RawImport_BuildSwitches(const TIniFile& IniFile) {
  const QString section = QStringLiteral("RawImport_General");
  QString t;
  const int32_t h = IniFile.ReadInteger(section, QStringLiteral("HighLightsRecovery"), -1);
  // -1 has to be caught here: passed on, it would add a bare -H rather than no switch.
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
