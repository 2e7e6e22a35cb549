/*
 * Runs batch work on the browser's pictures: recycling, rotating, converting and naming files, and
 * laying out and printing pages of thumbs. CollectFiles is the common entry: a Mode and a Kind
 * pick thumbs and yield file names, which the batch methods walk through one by one. The print
 * side borrows that same collector, with its own date settings swapped in, and turns the names
 * back into thumbs grouped by page. Pages must be built before they are rendered or printed. Long
 * runs report percentages and are stopped through flags that are polled between items.
 */
#include "KG_Comps/ThumbsBrowserProcessors.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>

#include <algorithm>
#include <cmath>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsBrowser_shell.h"
#include "KG_Comps/Thumbsbrowser_utils.h"
#include "KG_Lib/GBlur.h"
#include "KG_Lib/Resample32bit.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/imaging/JpegTransform.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/StringList.h"

namespace {

int32_t RoundI(double v) { return int32_t(Round(v)); }

// A date counts as missing when it is negative or fails the year threshold; callers then fall back
// to the file date.
bool IsMissingDate(TDateTime Date, uint32_t Threshold) {
  return Date < 0 || !ThumbsShell_DateYearAtLeast(int32_t(Threshold), Date);
}

QDate DateOf(TDateTime Value) { return DateTimeToQt(Value).date(); }

// Returns the last suffix with its dot, so "a.tar.gz" gives ".gz" and a name without a suffix
// gives an empty string. It pairs with completeBaseName, which gives "a.tar", so that base plus
// extension rebuilds the name.
QString ExtensionOf(const QString& FileName) {
  const QString suffix = QFileInfo(FileName).suffix();
  return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// Restores the browser's update lock (and a flag of the caller) on every way out.
struct TUpdateScope {
  TThumbsBrowser* Browser;
  bool* Flag;
  bool FlagValue;
  // Begin and end set and clear one bool in the browser, so scopes do not nest: the first one to
  // end unlocks redrawing for the outer ones too. A null browser skips the lock, and the flag is
  // still written at the end.
  TUpdateScope(TThumbsBrowser* b, bool* flag, bool value) : Browser(b), Flag(flag), FlagValue(value) {
    if (Browser) Browser->BeginUpdate();
  }
  ~TUpdateScope() {
    if (Browser) Browser->EndUpdate();
    if (Flag) *Flag = FlagValue;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shell processor.

TThumbsBrowserShellProcessor::TThumbsBrowserShellProcessor(TThumbsBrowser* Owner) : Browser(Owner) {
  // The untouched defaults are kept beside the editable settings because ConvertFiles passes both
  // to MergedWith.
  DefaultSaveParameters = TIOSaveParams();
  SaveParameters = DefaultSaveParameters;
  ReferenceDate = RangeStart = RangeEnd = Now();
  PrepareFormats();
}

// The prepared formats are copies in which each "?" has been replaced by the separator:
// "yyyy?mm?dd" with "-" becomes "yyyy-mm-dd". They do not follow later edits of FileFormat or
// FolderFormat, so this has to run again after such a change and before BuildFileName is called
// with UseStored.
void TThumbsBrowserShellProcessor::PrepareFormats() {
  PreparedFileFormat = FileFormat;
  PreparedFileFormat.DateFormat.replace(QLatin1Char('?'), FileFormat.DateSeparator);
  PreparedFileFormat.TimeFormat.replace(QLatin1Char('?'), FileFormat.TimeSeparator);
  PreparedFolderFormat = FolderFormat;
  PreparedFolderFormat.DateFormat.replace(QLatin1Char('?'), FolderFormat.DateSeparator);
}

void TThumbsBrowserShellProcessor::Progress(int32_t Percent) {
  if (OnProgress) OnProgress(this, Percent);
}

// Modes 4 to 10 test the file date. Modes 11 to 16 repeat the tests 4 to 9 on the Exif date,
// falling back to the file date when the Exif date is missing; mode 12, for example, becomes test
// 5, the same month.
bool TThumbsBrowserShellProcessor::DateMatches(const TThumbEx* Thumb, int32_t Mode) const {
  TDateTime date = Thumb->FileDate;
  int32_t m = Mode;
  if (Mode >= 11) {
    m = Mode - 7;
    if (!IsMissingDate(Thumb->ExifDate, YearThreshold)) date = Thumb->ExifDate;
  }
  // Mode 10 asks for the same moment rather than the same day. The dates are fractional days, so
  // the tolerance is about nine microseconds and absorbs rounding of the floating-point value.
  if (m == 10) return std::fabs(date - ReferenceDate) <= 1e-10;
  const QDate d = DateOf(date), r = DateOf(ReferenceDate);
  // Tests 5 and 6 ignore the larger units: with a reference in May 2020, test 5 also accepts May
  // 2011. Test 7 wants year and month, test 8 the whole date.
  switch (m) {
    case 4: return d.year() == r.year();
    case 5: return d.month() == r.month();
    case 6: return d.day() == r.day();
    case 7: return d.year() == r.year() && d.month() == r.month();
    case 8: return d == r;
    case 9: {
      const QDate a = DateOf(RangeStart), b = DateOf(RangeEnd);
      return d.year() >= a.year() && d.year() <= b.year() && d.month() >= a.month() && d.month() <= b.month() &&
             d.day() >= a.day() && d.day() <= b.day();
    }
    default: return false;
  }
}

// Mode chooses the source: 0 shown, 1 selected, 2 checked, 3 marked for rotation, 4 to 16 the
// shown thumbs that pass DateMatches. Kind narrows it further: 0 keeps selected thumbs, 1 keeps
// checked ones, 2 keeps all. Values outside these ranges, or a missing browser, leave the list
// empty.
void TThumbsBrowserShellProcessor::CollectFiles(TStringList& List, int32_t Mode, int32_t Kind) {
  List.Clear();
  if (!Browser || Mode < 0 || Mode > 16 || Kind < 0 || Kind > 2) return;
  const std::vector<TThumbEx*>* source = &Browser->ShownThumbs;
  if (Mode == 1) source = &Browser->SelectedThumbs;
  if (Mode == 2) source = &Browser->CheckedThumbs;
  if (Mode == 3) source = &Browser->RotationThumbs;
  for (TThumbEx* t : *source) {
    if (Mode >= 4 && !DateMatches(t, Mode)) continue;
    if ((Kind == 0 && !t->Selected) || (Kind == 1 && !t->Checked())) continue;
    // A thumb without a file of its own is listed by a marker plus its index in the all list, for
    // example "***WIA***7". The index holds only until that list is sorted or changed.
    if (t->FromWia || t->FullName.isEmpty()) {
      const auto at = std::find(Browser->AllThumbs.begin(), Browser->AllThumbs.end(), t);
      List.Add(QStringLiteral("***WIA***") + QString::number(at - Browser->AllThumbs.begin()));
    } else {
      List.Add(t->FullName);
    }
  }
}

// Hands the collected files to the recycle bin in a single call. No thumb is removed from the
// browser's lists here.
void TThumbsBrowserShellProcessor::DeleteFiles(int32_t Mode, int32_t Kind) {
  TUpdateScope scope(Browser, nullptr, false);
  TStringList list;
  CollectFiles(list, Mode, Kind);
  if (list.Count() == 0) return;
  const QString names = ThumbsShell_BuildFileList(list);
  if (names.size() > 2) ThumbsShell_SendToRecycleBin(names);
}

// Returns 0 on success and 1 on failure, with exceptions turned into 1 so that a batch goes on to
// its next file. The thumbnail gets the complementary angle: 90 for the picture means 270 for the
// thumbnail.
int32_t TThumbsBrowserShellProcessor::RotateJpegFile(const QString& FileName, int32_t Angle) {
  try {
    if (!IE_JpegLosslessRotate(FileName, Angle)) return 1;
    // The embedded thumbnail turns the other way round in the pack's counting (anticlockwise).
    ThumbsUtils_RotateJpegExifThumbnail(FileName, 360 - Angle);
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

// Returns 0 when the file was overwritten in place, 1 on failure and 2 when the result went to a
// new BMP beside the source. Angles run opposite to those of RotateJpegFile, as the paired calls
// in RotateMarkedPictures show.
int32_t TThumbsBrowserShellProcessor::RotatePictureFile(const QString& FileName, int32_t Angle) {
  try {
    TIEBitmap picture;
    TImageEnIO io(&picture);
    ThumbsUtils_LoadPicture(io, FileName);
    // A second attempt with format detection, for files the first loader left empty.
    if (picture.Empty()) io.LoadFromFileAuto(FileName);
    if (picture.Empty()) return 1;
    const QString ext = ExtensionOf(FileName);
    // The pack keeps indexed and deeper pictures apart: those are turned as 24-bit copies.
    const bool plainRgb = io.Params.SamplesPerPixel == 3 && io.Params.BitsPerSample == 8 && io.Params.ColorMap.empty();
    const bool bilevel = io.Params.SamplesPerPixel == 1 && io.Params.BitsPerSample == 1;
    picture.RemoveAlphaChannel();
    TImageEnProc(&picture.VclBitmap()).Rotate(Angle);
    if (plainRgb || bilevel) {
      // A GIF or TIFF that does not hold exactly one image is sent to the copy branch, because
      // saving this one picture over it would lose the other frames.
      const bool multiFrame = (ThumbsUtils_IsGifExt(ext) || ThumbsUtils_IsTiffExt(ext)) && io.Params.ImageCount != 1;
      if (Browser && Browser->IsWritableExtension(ext) && !multiFrame) {
        // A quarter turn swaps width and height, so the parameters read from the source must be
        // refreshed before saving.
        io.Params.Width = picture.Width();
        io.Params.Height = picture.Height();
        io.SaveToFile(FileName);
        return 0;
      }
    }
    // Mode 2 keeps the base name and letter case 0 leaves it as it is, so "x/a.png" asks for
    // "x/a.bmp". The unique-name option keeps an existing file of that name from being
    // overwritten.
    TTB_Shell_FileRenameFormat format;
    format.Mode = 2;
    format.LetterCase = 0;
    format.DateSource = 1;
    QString copy;
    BuildFileName(false, QFileInfo(FileName).path() + QLatin1Char('/') + QFileInfo(FileName).completeBaseName() +
                             QStringLiteral(".bmp"),
                  QString(), -1, format, true, copy);
    io.Params.BMP_Compression = 0;
    io.SaveToFile(copy);
    if (Browser) Browser->AddFileThumb(copy);
    return 2;
  } catch (const std::exception&) {
    return 1;
  }
}

// Calls Each for every collected name and reports progress after it. The names are gathered before
// the loop, so Each may change selections or rotation marks without disturbing the walk. AbortFlag
// is cleared on entry and set on the way out, which means a stop request made before the call has
// no effect. A stop takes hold between files, and progress then jumps to 100.
void TThumbsBrowserShellProcessor::RunOverFiles(int32_t Mode, int32_t Kind, bool Lock,
                                                const std::function<void(const QString& Name)>& Each) {
  AbortFlag = false;
  TUpdateScope scope(Lock ? Browser : nullptr, &AbortFlag, true);
  TStringList list;
  CollectFiles(list, Mode, Kind);
  const int32_t n = list.Count();
  for (int32_t k = 0; k < n; ++k) {
    if (AbortFlag) {
      Progress(100);
      return;
    }
    Each(list.Strings(k));
    Progress(ThumbsUtils_Percent(k + 1, 1, n));
  }
}

void TThumbsBrowserShellProcessor::RotateMarkedPictures(int32_t Mode, int32_t Kind) {
  RunOverFiles(Mode, Kind, true, [this](const QString& name) {
    TThumbEx* thumb = Browser ? Browser->FindShownThumb(name) : nullptr;
    const QString ext = ExtensionOf(name);
    // Names that match no shown thumb, and videos, are passed over with their marks untouched.
    if (thumb && !ThumbsUtils_IsVideoExt(ext)) {
      ThumbsShell_ClearReadOnly(name);
      const bool jpeg = ThumbsUtils_IsJpegExt(ext);
      // Mark 2 and mark 0 are the two opposite quarter turns and 1 means no turn. The JPEG and the
      // general routine count in opposite directions, so 270 in one equals 90 in the other. The
      // mark goes back to 1 whatever the routine returned, so a second run does not turn the
      // picture again.
      if (thumb->Rotation() == 2) {
        jpeg ? RotateJpegFile(name, 270) : RotatePictureFile(name, 90);
        thumb->SetRotation(1);
      } else if (thumb->Rotation() == 0) {
        jpeg ? RotateJpegFile(name, 90) : RotatePictureFile(name, 270);
        thumb->SetRotation(1);
      }
    }
  });
}

void TThumbsBrowserShellProcessor::ConvertFiles(const QString& TargetFolder, const QString& NewExtension, int32_t Mode,
                                                int32_t Kind) {
  // Runs without the update lock, unlike the rotation. NewExtension must bring its own dot, as it
  // is appended directly to the base name.
  RunOverFiles(Mode, Kind, false, [&](const QString& name) {
    if (!Browser || !Browser->FindShownThumb(name)) return;
    TIEBitmap picture;
    TImageEnIO io(&picture);
    ThumbsUtils_LoadPicture(io, name);
    const QFileInfo info(name);
    // An empty or unusable target folder falls back to the folder of the source file.
    const QString folder = !TargetFolder.isEmpty() && FileRoad_IsFolder(TargetFolder) ? TargetFolder : info.path();
    QString base = QDir(folder).filePath(info.completeBaseName());
    // The digits add up from one try to the next: if "a.png" and "a1.png" exist, the third
    // candidate is "a12.png".
    for (int32_t counter = 1; FileRoad_Exists(base + NewExtension); ++counter) base += QString::number(counter);
    // Each picture merges into its own copy, so one file's values never stick to the next.
    static_cast<TIOSaveParams&>(io.Params) = SaveParameters.MergedWith(io.Params, DefaultSaveParameters);
    ThumbsUtils_SavePicture(io, base + NewExtension);
  });
}

// Mode 3 gives the counter starting from one, so Counter 0 yields "1". Modes 0 and 1 give a date
// and time text, and any other mode gives an empty string.
QString TThumbsBrowserShellProcessor::GeneratedPart(const QString& FileName, int32_t Counter,
                                                    const TTB_Shell_FileRenameFormat& Format) const {
  if (Format.Mode == 3) return QString::number(Counter + 1);
  if (Format.Mode != 0 && Format.Mode != 1) return QString();
  const TThumbEx* thumb = Browser ? Browser->FindShownThumb(FileName) : nullptr;
  TDateTime fileDate = thumb ? thumb->FileDate : ThumbsShell_FileDate(FileName);
  TDateTime date = fileDate;
  // The Exif date is available only through a shown thumb. If it is missing or below the year
  // threshold, the file date takes its place.
  if (Format.DateSource != 0 && thumb) date = thumb->ExifDate;
  if (IsMissingDate(date, YearThreshold)) date = fileDate;
  QString part;
  if (!Format.DateFormat.isEmpty()) part = FormatDateTime(Format.DateFormat, date);
  if (!Format.TimeFormat.isEmpty()) {
    const QString time = FormatDateTime(Format.TimeFormat, date);
    part = part.isEmpty() ? time : part + QLatin1Char(' ') + time;
  }
  // Drops milliseconds that are all zero: with "-" as separator, "12-30-05-000" is cut to
  // "12-30-05".
  const QString zeroMs = Format.TimeSeparator + QStringLiteral("000");
  if (part.endsWith(zeroMs)) part.chop(zeroMs.size());
  return part;
}

// Composes a full path and renames nothing. Mode 2 keeps the old base name, modes 0 and 3 put the
// custom text before the generated part, and mode 1 puts it after. With mode 3, text "Trip",
// separator "_" and Counter 4 the base is "Trip_5". NewName is assigned last, after the inputs
// have been read.
void TThumbsBrowserShellProcessor::BuildFileName(bool UseStored, const QString& FileName, const QString& TargetFolder,
                                                 int32_t Counter, const TTB_Shell_FileRenameFormat& Format,
                                                 bool MakeUnique, QString& NewName) {
  const TTB_Shell_FileRenameFormat& f = UseStored ? PreparedFileFormat : Format;
  const QFileInfo info(FileName);
  QString base;
  if (f.Mode == 2) {
    base = info.completeBaseName();
  } else {
    const QString part = GeneratedPart(FileName, Counter, f);
    // Without custom text the separator is left out too, so the name does not begin or end with a
    // stray one.
    if (f.CustomText.isEmpty()) base = part;
    else if (f.Mode == 0 || f.Mode == 3) base = f.CustomText + f.Separator + part;
    else if (f.Mode == 1) base = part + f.Separator + f.CustomText;
  }
  QString ext = ExtensionOf(FileName);
  // Cases 1 to 3 raise base and extension, base alone, or extension alone; 4 to 6 lower them in
  // the same order. Other values change nothing.
  switch (f.LetterCase) {
    case 1: base = base.toUpper(); ext = ext.toUpper(); break;
    case 2: base = base.toUpper(); break;
    case 3: ext = ext.toUpper(); break;
    case 4: base = base.toLower(); ext = ext.toLower(); break;
    case 5: base = base.toLower(); break;
    case 6: ext = ext.toLower(); break;
    default: break;
  }
  const QString folder = TargetFolder.isEmpty() ? info.path() : TargetFolder;
  QString name = ThumbsShell_IncludeBackslash(folder) + base + ext;
  if (MakeUnique) name = ThumbsShell_UniqueFileName(name);
  NewName = name;
}

// ---------------------------------------------------------------------------------------------
// Print processor.

std::function<std::unique_ptr<QPrinter>()> TThumbsBrowserPrintProcessor::CreatePrinter = [] {
  return std::make_unique<QPrinter>(QPrinter::HighResolution);
};

TThumbsBrowserPrintProcessor::TThumbsBrowserPrintProcessor(TThumbsBrowser* Owner) : Browser(Owner) {
  ReferenceDate = RangeStart = RangeEnd = Now();
}

TThumbsBrowserPrintProcessor::~TThumbsBrowserPrintProcessor() = default;

// Both counts are raised to at least 1, since the page count and the box size divide by them.
void TThumbsBrowserPrintProcessor::SetupPages(int32_t ARows, int32_t AColumns, int32_t Mode, int32_t Kind) {
  Rows = std::max(ARows, 1);
  Columns = std::max(AColumns, 1);
  BuildPages(Mode, Kind);
}

// Pages hold plain pointers to thumbs owned by the browser, so they must be built again after
// thumbs are deleted or cleared.
void TThumbsBrowserPrintProcessor::BuildPages(int32_t Mode, int32_t Kind) {
  if (!Browser || !Browser->ShellProcessor) return;
  TThumbsBrowserShellProcessor& shell = *Browser->ShellProcessor;
  TStringList list;
  {
    // Puts the shell processor's own date settings back when the block ends, even if collecting
    // throws. The old values are captured before the four assignments below.
    struct TKeep {
      TThumbsBrowserShellProcessor& s;
      uint32_t y;
      TDateTime r, a, b;
      ~TKeep() {
        s.YearThreshold = y;
        s.ReferenceDate = r;
        s.RangeStart = a;
        s.RangeEnd = b;
      }
    } keep{shell, shell.YearThreshold, shell.ReferenceDate, shell.RangeStart, shell.RangeEnd};
    shell.YearThreshold = YearThreshold;
    shell.ReferenceDate = ReferenceDate;
    shell.RangeStart = RangeStart;
    shell.RangeEnd = RangeEnd;
    shell.CollectFiles(list, Mode, Kind);
  }
  FileCount = list.Count();
  // Computed in 64 bits because the product of two large counts can exceed 32. The division rounds
  // up: 10 files on a 3 by 3 grid give (10 + 8) / 9 = 2 pages. No files still give one page, which
  // has no thumbs.
  const int64_t cells = int64_t(Columns) * Rows;
  PageCount = int32_t(std::max<int64_t>((FileCount + cells - 1) / cells, 1));
  Pages.clear();
  int32_t next = 0;
  for (int32_t p = 0; p < PageCount; ++p) {
    auto page = std::make_unique<TThumbsPrintPage>();
    page->Columns = Columns;
    page->Rows = Rows;
    // Reads the processor's handler at call time, so OnProgress may be assigned after the pages
    // were built.
    page->OnProgress = [this](TThumbsPrintPage* Page, int32_t Percent) {
      if (OnProgress) OnProgress(Page, Percent);
    };
    // Each name uses up a cell of the count even when no shown thumb matches it. Such a page holds
    // fewer thumbs, and the ones after the gap move up when drawn.
    for (int64_t c = 0; c < cells && next < FileCount; ++c, ++next)
      if (TThumbEx* t = Browser->FindShownThumb(list.Strings(next))) page->Thumbs.push_back(t);
    Pages.push_back(std::move(page));
  }
}

// Returns the side of the square picture box, the smaller of what width and height allow with 3
// percent margins. For 1000 by 1400, 4 columns, 5 rows and 20 for captions: 940 / 4 - 30 = 205
// across and 263 - 62 = 201 down, so 201.
int32_t TThumbsBrowserPrintProcessor::ThumbBoxSize(int32_t W, int32_t H, int32_t CaptionHeight) const {
  const int32_t mx = RoundI(W * 0.03), my = RoundI(H * 0.03);
  const int32_t s = std::min(int32_t(std::trunc(double(W - 2 * mx) / Columns)) - mx,
                             int32_t(std::trunc(double(H - 2 * my) / Rows)) - (my + CaptionHeight));
  // Many cells on a small page leave no room: the boxes shrink to a pixel rather than turn over.
  return std::max(s, 1);
}

namespace {

// The picture over a soft black shadow R pixels right and down, on white.
void AddDropShadow(TBitmap& Picture, int32_t R) {
  const int32_t w = Picture.Width(), h = Picture.Height();
  TBitmap canvas(w + 2 * R, h + 2 * R, pf24bit);
  canvas.Canvas().Brush.Color = clWhite;
  canvas.Canvas().FillRect(TRect{0, 0, canvas.Width(), canvas.Height()});
  TBitmap shadow(canvas.Width(), canvas.Height(), pf24bit);
  shadow.Canvas().Brush.Color = clWhite;
  shadow.Canvas().FillRect(TRect{0, 0, shadow.Width(), shadow.Height()});
  shadow.Canvas().Brush.Color = clBlack;
  shadow.Canvas().FillRect(TRect{R, R, R + w, R + h});
  if (R > 0) GBlur_GaussianBlur(shadow, double(R) / 2.0);
  canvas.Canvas().Draw(0, 0, shadow);
  canvas.Canvas().Draw(0, 0, Picture);
  Picture.Assign(canvas);
}

}  // namespace

// Draws one page into Bitmap, with the page size in inches multiplied by Dpi. A bad index or a
// page without thumbs returns before Bitmap is touched.
void TThumbsBrowserPrintProcessor::RenderPage(int32_t Index, TBitmap& Bitmap, int32_t Dpi, double PageWidth,
                                              double PageHeight) {
  if (Index < 0 || Index >= int32_t(Pages.size())) return;
  TThumbsPrintPage& page = *Pages[size_t(Index)];
  if (page.Thumbs.empty()) return;
  // Cleared here, so a page stopped earlier can be rendered again; a stop must therefore arrive
  // while the page is being drawn.
  page.AbortFlag = false;
  const int32_t W = RoundI(Dpi * PageWidth), H = RoundI(Dpi * PageHeight);
  Bitmap.SetPixelFormat(pf24bit);
  Bitmap.SetSize(std::max(W, 1), std::max(H, 1));
  TCanvas& cv = Bitmap.Canvas();
  cv.Brush.Color = clWhite;
  cv.Brush.Style = bsSolid;
  cv.FillRect(TRect{0, 0, Bitmap.Width(), Bitmap.Height()});
  cv.Font.Name = QStringLiteral("Arial");
  cv.Font.Style = fsBold;
  cv.Font.Color = clBlack;
  cv.Font.SetSize(std::max(8, RoundI(H * 8.0 / 2000.0)));
  const int32_t L = cv.TextHeight(QStringLiteral("I"));
  // Flags 0 to 2 each add one caption line (name, date, size). Flag 3 is the shadow and takes no
  // line.
  const int32_t C = L * (CaptionFlags[0] + CaptionFlags[1] + CaptionFlags[2]);
  const int32_t mx = RoundI(W * 0.03), my = RoundI(H * 0.03);
  const int32_t s = ThumbBoxSize(W, H, C);
  const int32_t x0 = (W - page.Columns * (s + mx)) / 2;
  const int32_t y0 = (H - page.Rows * (s + my + C)) / 2 - C;
  int32_t x = x0, y = y0;
  const int32_t dpi = Dpi == 0 ? 200 : Dpi;
  const uint32_t bufferSize = page.Thumbs.front()->BufferSize();
  const int32_t n = int32_t(page.Thumbs.size());
  int32_t k = 0;
  for (TThumbEx* t : page.Thumbs) {
    if (page.AbortFlag) break;
    // The longer side at its natural print size, limited to the box. At 200 dpi, 400 pixels with
    // resolution 300 give 267. Resolutions below 92, including an unset zero, count as 92, which
    // also avoids dividing by zero.
    const int32_t N = std::min(
        s, RoundI(double(std::max(t->PictureWidth, t->PictureHeight)) / std::max(92, t->Resolution) * dpi));
    TIEBitmap picture;
    // The picture already in memory is used if it is large enough and has the right proportions;
    // otherwise the file is read. A failed read leaves the cell with its captions only.
    if (N <= int32_t(bufferSize) && t->AspectMatchesPicture() && !t->Picture.Empty()) {
      picture = t->Picture;
    } else {
      try {
        ThumbsUtils_LoadPictureInto(picture, t->FullName);
      } catch (const std::exception&) {
        picture.Clear();
      }
    }
    TBitmap pic;
    if (!picture.Empty() && N > 0) {
      picture.CopyToBitmap(pic);
      pic.SetPixelFormat(pf24bit);
      const double ratio = double(pic.Width()) / double(pic.Height());
      // The longer side becomes N and the other follows the ratio: 300 by 200 with N = 150 gives
      // 150 by 100. The lower limit of 1 keeps very narrow pictures from vanishing.
      const int32_t pw = ratio > 1 ? N : std::max(1, RoundI(N * ratio));
      const int32_t ph = ratio > 1 ? std::max(1, RoundI(N / ratio)) : N;
      Resample32bit_Stretch24bit(pic, pw, ph, 3.0, KernelLanczos3);
      if (CaptionFlags[3]) AddDropShadow(pic, RoundI(s * 0.03));
      cv.Draw(x + (s - pic.Width()) / 2, y + (s - pic.Height()) / 2, pic);
    }
    QStringList captions;
    if (CaptionFlags[0]) captions << QFileInfo(t->FullName).fileName();
    if (CaptionFlags[1]) captions << DateTimeToStr(t->FileDate);
    if (CaptionFlags[2]) captions << QString::number(t->FileSize) + QStringLiteral(" bytes");
    cv.Brush.Style = bsClear;
    for (int32_t line = 0; line < captions.size(); ++line)
      cv.TextOut(x + (s - cv.TextWidth(captions[line])) / 2, y + s + line * L, captions[line]);
    cv.Brush.Style = bsSolid;
    ++k;
    if (page.OnProgress) page.OnProgress(&page, ThumbsUtils_Percent(k, 1, n));
    x += s + mx;
    if (k % page.Columns == 0) {
      x = x0;
      y += s + my + C;
    }
  }
  if (page.AbortFlag && page.OnProgress) page.OnProgress(&page, 100);
}

// Returns false when there is no usable printer, when the setup handler declines or when painting
// fails. IdleFlag is false during the run and set again on every way out; Abort sets the same flag
// to end the page loop.
bool TThumbsBrowserPrintProcessor::PrintPages(double PageWidth, double PageHeight) {
  IdleFlag = false;
  struct TIdle {
    bool& f;
    ~TIdle() { f = true; }
  } idle{IdleFlag};
  std::unique_ptr<QPrinter> printer = CreatePrinter ? CreatePrinter() : nullptr;
  if (!printer) return false;
  printer->setPageOrientation(PageWidth > PageHeight ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (OnPrinterSetup && !OnPrinterSetup(*printer)) return false;
  if (!printer->isValid()) return false;
  // A printer that writes a file writes it through the file road: whole, never through a link.
  return FileRoad_Print(
      *printer,
      [&] {
        QPainter painter;
        if (!painter.begin(printer.get())) return false;
        const int32_t dpiX = printer->logicalDpiX(), dpiY = printer->logicalDpiY();
        QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
        if (page.isEmpty()) page = QRect(0, 0, 1000, 1000);
        for (size_t i = 0; i < Pages.size() && !IdleFlag; ++i) {
          TBitmap bitmap;
          RenderPage(int32_t(i), bitmap, 200, PageWidth, PageHeight);
          bitmap.SetPixelFormat(pf24bit);
          // Pages are rendered at 200 dpi and stretched to the printer's own resolution: 8 inches
          // at 600 dpi cover 4800 pixels. The target is centred in the printable area.
          const int32_t rw = RoundI(PageWidth * dpiX), rh = RoundI(PageHeight * dpiY);
          const QRect target((page.width() - rw) / 2, (page.height() - rh) / 2, rw, rh);
          if (!bitmap.Empty()) painter.drawImage(target, BitmapToQImage(bitmap));
          // A new page is started between pages only, so no blank sheet follows the last one.
          if (i + 1 < Pages.size()) printer->newPage();
        }
        return painter.end();
      },
      &PrintError);
}

// Both flags are needed: the page flag ends the drawing under way, while IdleFlag keeps the loop
// from going on to further pages, whose own flags RenderPage would clear.
void TThumbsBrowserPrintProcessor::Abort() {
  IdleFlag = true;
  for (auto& p : Pages) p->AbortFlag = true;
}
