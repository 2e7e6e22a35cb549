/*
 * Moves the program-wide options between the settings store and one global object: construction
 * reads them, destruction writes them back. A single templated walk pairs each stored name with
 * its field, and the visitor passed in, Loader or Saver, picks the store call by the field's type.
 * Loading offers the field's present value as the default, so the class initializers hold wherever
 * the store has nothing. The registry revisions must have run before, since they carry older
 * sections and value names over to the ones read here.
 */
#include "base/Kavro_GlobalOptions.h"

#include "base/RegistryRevisions.h"
#include "base/RegistrySettings.h"

std::unique_ptr<TKavro_GlobalOptions> G_GlobalOptions;

namespace {

const QLatin1String kSection("TKavro_GlobalOptions");

// One walk over the fields in the order of the stored values, for Load and Save alike.
template <class Options, class Visitor>
void VisitFields(Options& o, Visitor&& v) {
  // These strings are the keys in the store, so changing one loses the user's stored value unless
  // a revision step renames it too.
  v("GL_OPT_ASKNEWVERSION", o.GL_OPT_ASKNEWVERSION);
  v("GL_OPT_SAVE_DLGSTYLE", o.GL_OPT_SAVE_DLGSTYLE);
  v("GL_OPT_SAVE_SUFFIX", o.GL_OPT_SAVE_SUFFIX);
  v("GL_OPT_ASKOWQUICKSAVE", o.GL_OPT_ASKOWQUICKSAVE);
  v("GL_OPT_SAVE_RAW_DEFCONVERSION", o.GL_OPT_SAVE_RAW_DEFCONVERSION);
  v("GL_OPT_RAW_KEEPSETTINGS", o.GL_OPT_RAW_KEEPSETTINGS);
  v("GL_OPT_MAXTWAINCOMPATIBILITY", o.GL_OPT_MAXTWAINCOMPATIBILITY);
  v("GL_OPT_NAMINGCONVENTIONS_DEF_NEWPROJECT", o.GL_OPT_NAMINGCONVENTIONS_DEF_NEWPROJECT);
  v("GL_OPT_NAMINGCONVENTIONS_DEF_NEWLAYER", o.GL_OPT_NAMINGCONVENTIONS_DEF_NEWLAYER);
  v("GL_OPT_NAMINGCONVENTIONS_DEF_BGLAYER", o.GL_OPT_NAMINGCONVENTIONS_DEF_BGLAYER);
  v("GL_OPT_NAMINGCONVENTIONS_DEF_LAYERFROMCOPY", o.GL_OPT_NAMINGCONVENTIONS_DEF_LAYERFROMCOPY);
  // The double underscore belongs to the key: ApplyRevision_Rev2 renames "Tolerance_AutoCrop" to
  // exactly this spelling.
  v("GL_OPT__OTHER_AUTOCROPTOL", o.GL_OPT__OTHER_AUTOCROPTOL);
  v("GL_OPT_OTHER_ENABLEPIXELMAGNIFICATION", o.GL_OPT_OTHER_ENABLEPIXELMAGNIFICATION);
  v("GL_OPT_OTHER_BIGPREVIEWS", o.GL_OPT_OTHER_BIGPREVIEWS);
  v("GL_OPT_BATCH_ENABLEUNDO_FOREACHITEM", o.GL_OPT_BATCH_ENABLEUNDO_FOREACHITEM);
  v("GL_OPT_APPEARENCE_PICTURECENTERED", o.GL_OPT_APPEARENCE_PICTURECENTERED);
  v("GL_OPT_APPEARENCE_SKINENABLED", o.GL_OPT_APPEARENCE_SKINENABLED);
  v("GL_OPT_APPEARENCE_SKINCURRENT", o.GL_OPT_APPEARENCE_SKINCURRENT);
  v("GL_OPT_APPEARENCE_DISPLAYCOLOR", o.GL_OPT_APPEARENCE_DISPLAYCOLOR);
}

struct Loader {
  void operator()(const char* name, int32_t& f) const { f = RegReadInteger(kSection, QLatin1String(name), f); }
  void operator()(const char* name, TFileFormat& f) const {
    // The default passes through the stored numbering as well, so a missing value converts back to
    // the format already in f.
    const int32_t stored = RegReadInteger(kSection, QLatin1String(name), FileFormats_ToStored(f));
    if (const std::optional<TFileFormat> known = FileFormats_FromStored(stored))
      f = *known;
    else
      qWarning("Setting %s: %d names no file format; %d is used", name, stored, FileFormats_ToStored(f));
  }
  void operator()(const char* name, bool& f) const { f = RegReadBool(kSection, QLatin1String(name), f); }
  void operator()(const char* name, QString& f) const { f = RegReadString(kSection, QLatin1String(name), f); }
};

struct Saver {
  void operator()(const char* name, int32_t f) const { RegWriteInteger(kSection, QLatin1String(name), f); }
  void operator()(const char* name, TFileFormat f) const {
    RegWriteInteger(kSection, QLatin1String(name), FileFormats_ToStored(f));
  }
  void operator()(const char* name, bool f) const { RegWriteBool(kSection, QLatin1String(name), f); }
  void operator()(const char* name, const QString& f) const { RegWriteString(kSection, QLatin1String(name), f); }
};

}  // namespace

// The build number has to be in place before Load, which uses it as the default; without a stored
// value the running build counts as already asked about.
TKavro_GlobalOptions::TKavro_GlobalOptions() : GL_OPT_ASKNEWVERSION(ProgramBuild) { Load(); }

TKavro_GlobalOptions::~TKavro_GlobalOptions() { Save(); }

void TKavro_GlobalOptions::Load() {
  // A missing section (removed by hand while the revision value stayed) reads as missing values:
  // the readers return the present values and leave the section behind.
  VisitFields(*this, Loader{});
}

// Here Options is deduced as a const type, so the walk shared with Load cannot alter a field.
void TKavro_GlobalOptions::Save() const { VisitFields(*this, Saver{}); }

void GlobalOptions_Initialize() { G_GlobalOptions = std::make_unique<TKavro_GlobalOptions>(); }

void GlobalOptions_Finalize() { G_GlobalOptions.reset(); }
