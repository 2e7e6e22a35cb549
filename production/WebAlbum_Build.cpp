// CreateWebAlbum and its steps: folders, album pictures and thumbnails, navigator images, audio,
// pages, memo texts, and the project saved into the album folder.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <map>

#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Resample32bit.h"
#include "base/FileFormats.h"
#include "base/Utils.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/TextFile.h"
#include "platform/win/Dialogs.h"
#include "production/WebAlbum_Builder.h"

namespace {

// One row of the table below. Ext, with its dot, is appended to picture and thumbnail names, and
// PictureQuality goes to the saver as it stands. JpegThumbs marks the rows where a framed
// thumbnail gets quality 96 instead of 90. TrueColor only counts for PNG, where 1 saves 24 bits
// and 0 saves 8.
struct TOutputFormat {
  const char* Ext;
  int32_t PictureQuality;
  bool JpegThumbs;
  Byte TrueColor;
};
// By FileFormat: "Jpeg for Slow Internet" ... "BMP".
constexpr std::array<TOutputFormat, 7> OutputFormats = {{{".jpg", 86, true, 1},
                                                         {".jpg", 90, true, 1},
                                                         {".gif", 90, false, 1},
                                                         {".gif", 90, false, 1},
                                                         {".png", 90, false, 1},
                                                         {".png", 90, false, 0},
                                                         {".bmp", 90, false, 1}}};

// A FileFormat past the end of the table takes the last row instead of reading outside it: 9
// becomes index 6, ".bmp".
const TOutputFormat& OutputFormatOf(Byte FileFormat) {
  return OutputFormats[std::min<size_t>(FileFormat, OutputFormats.size() - 1)];
}

// Puts "_or" before the extension, so "pictures/a_2.jpg" becomes "pictures/a_2_or.jpg".
// PictureLink builds the same name for the pages, so the two have to change together.
QString WithOrSuffix(const QString& File) {
  return WebAlbum_ChangeFileExt(File, QString()) + QStringLiteral("_or") + WebAlbum_ExtractFileExt(File);
}

// Saves through the general saver; a picture that could not be written ends the build.
void SaveOrThrow(const TBitmap& Picture, const QString& FileName, int32_t Quality, bool Progressive, bool Dither,
                 bool Transparent, int32_t Bits) {
  // The saver's own message is preferred; the general text with the file name is used only when it
  // gave none.
  QString error;
  if (!ImgIO_SaveByExtension(Picture, FileName, Quality, Progressive, Dither, Transparent, Bits, true, &error))
    throw EWriteError(error.isEmpty() ? QStringLiteral("Cannot write \"%1\"").arg(QDir::toNativeSeparators(FileName))
                                      : error);
}

// Lanczos-3 into the new size.
void Reduce(TBitmap& Picture, int32_t NewWidth, int32_t NewHeight) {
  // A very long, thin picture can round to a side of 0: 2000 x 1 reduced to a width of 800 gives a
  // height of 0.4. The lower limit of 1 keeps the resampler's target valid.
  Resample32bit_Stretch24bit(Picture, std::max(1, NewWidth), std::max(1, NewHeight), 3.0, KernelLanczos3);
}

// A folder named in a project is renamed only when it is an album folder of this root: directly
// below it and holding the album's project under the folder's own name, as the build leaves it.
bool IsRenamableAlbumFolder(const QString& Folder, const QString& Root) {
  // QDir takes an empty path for the current directory, so an empty root must be refused before
  // the comparison below.
  if (Folder.isEmpty() || Root.isEmpty()) return false;
  // The trailing slash has to go first: QFileInfo gives an empty fileName() for a path ending in
  // one, and absoluteDir() would then be the folder itself instead of its parent.
  const QFileInfo folder(Folder.endsWith(QLatin1Char('/')) ? Folder.chopped(1) : Folder);
  if (!folder.isDir() || folder.isSymLink()) return false;
  // canonicalPath() is empty for a folder that does not exist, so a vanished root cannot match the
  // parent of an existing folder.
  if (folder.absoluteDir().canonicalPath() != QDir(Root).canonicalPath()) return false;
  // For a folder "Trip" this looks for "Trip/Trip.wpf".
  return QFileInfo(folder.absoluteFilePath() + QLatin1Char('/') + folder.fileName() + QStringLiteral(".wpf")).isFile();
}

}  // namespace

// Runs waiting events in the middle of a build. Their handlers can change the builder's fields,
// which is how AbortRequested gets set, so the picture loops test it right after this call. Does
// nothing without an application object.
void TWebAlbumBuilder::PumpMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Called from the destructor of the guard in CreateWebAlbum, also while an exception is on its way
// out, so OnBuildStateChanged must not throw.
void TWebAlbumBuilder::ResetBuildState() {
  Building = false;
  if (OnBuildStateChanged) OnBuildStateChanged();
}

// Dithered and TrueColor of the entry are filled in by PreparePictureItems, which therefore has to
// run before any picture is saved.
void TWebAlbumBuilder::SavePicture(const TBitmap& Picture, const QString& FileName, int32_t Quality,
                                   const TWebPicItem& Entry) const {
  // "PNG true color" keeps every colour; "Gif not dithered" is the one format saved without dither.
  const bool png = FileFormats_IsExtensionOf(WebAlbum_ExtractFileExt(FileName), TFileFormat::Png);
  SaveOrThrow(Picture, FileName, Quality, true, Entry.Dithered && Settings.FileFormat != 3, false,
              png && Entry.TrueColor ? 24 : 8);
}

// Settles the album folder, builds from a working copy of PicList, and records the outcome in
// PicList before the project is saved. An abort leaves without marking entries as done or saving
// the project, so the next build takes up the same entries. Write errors pass to the caller as
// exceptions.
void TWebAlbumBuilder::CreateWebAlbum() {
  TAlbumSettings& album = Settings.Album;
  Building = true;
  if (OnBuildStateChanged) OnBuildStateChanged();

  // The comparison ignores case, so a title changed only in case asks nothing and AlbumFolder
  // keeps its stored spelling.
  const QString folder = WebAlbum_AlbumFolderOf(album);
  if (folder.compare(album.AlbumFolder, Qt::CaseInsensitive) != 0) {
    if (IsRenamableAlbumFolder(album.AlbumFolder, album.RootFolder)) {
      const int32_t answer = MessageDlg(
          QStringLiteral("You modified the Title of your Album, do you just want to Change the folder name?"),
          mtConfirmation, mbYesNo, 0);
      if (answer == mrYes) {
        // Both paths must end in a slash here, since chop(1) removes the last character whatever
        // it is. The joins of AlbumFolder with subfolder names further down need that slash too.
        QString from = album.AlbumFolder, to = folder;
        from.chop(1);
        to.chop(1);
        // A folder that could not take the new name leaves the album to be built complete in the new one.
        QString why;
        if (!FileRoad_Rename(from, to, &why)) {
          ShowMessage(QStringLiteral("Cannot rename the folder \"%1\" to \"%2\". %3")
                          .arg(FileName_Shown(QDir::toNativeSeparators(from)),
                               FileName_Shown(QDir::toNativeSeparators(to)), why));
          InvalidateAll();
        }
      } else {
        // Answering No leaves the old folder where it is and builds a second album under the new
        // name.
        InvalidateAll();
      }
    } else {
      InvalidateAll();
    }
    // Set whatever the answer was, because the steps below take their target paths from
    // AlbumFolder.
    album.AlbumFolder = folder;
  }

  // Declared outside the block because the names in it are still copied to PicList after the guard
  // has gone.
  TWebPicList buildList;
  {
    // The reset steps run on every way out of the build.
    struct TResetGuard {
      TWebAlbumBuilder* Self;
      ~TResetGuard() { Self->ResetBuildState(); }
    } guard{this};
    // Declared after the guard, so it is destroyed first: the wait cursor object is gone when
    // OnBuildStateChanged is told. The block also ends before the closing messages, which appear
    // with Building already false.
    TWaitCursor wait;

    // The empty first name stands for the album folder itself, which is made before its
    // subfolders.
    for (const QString& sub : {QString(), WebFolders.Pictures, WebFolders.Thumbnails, WebFolders.Script,
                               WebFolders.Audio, WebFolders.Other, WebFolders.Memos})
      if (QString why; !FileRoad_MakeFolder(album.AlbumFolder + sub, &why)) throw EInOutError(why);

    TWebAudioList buildAudio;
    MissingSources.clear();
    // buildList keeps the order of PicList; the later loops pair the two by index.
    PreparePictureItems(buildList);
    PrepareAudioItems(buildAudio);
    // Must come before the thumbnails: it resets Done in buildList for entries whose name moved,
    // and MakeAlbumThumbnails skips entries by that same field.
    ProcessAlbumPictures(buildList);
    if (!AbortRequested) MakeAlbumThumbnails(buildList);
    // The flag is taken down before leaving, or the next build would stop at its first picture.
    if (AbortRequested) {
      AbortRequested = false;
      return;
    }

    WriteIndexPage();
    WriteMenuPage(buildList);
    WritePresentationPage();
    WritePicDataScript(buildList);
    WriteAudioScript(buildAudio);
    WriteSlideShowScript();
    WriteNavigatorImages();
    WriteStyleSheet();
    CopyAudioFiles(buildAudio);

    // A page takes its picture's name with ".htm", the same rule by which the menu and the quick
    // links find it. Pages are written for done entries as well.
    for (int32_t i = 0; i < int32_t(buildList.size()); ++i) {
      const TWebPicItem& p = buildList[size_t(i)];
      WriteOriginalPage(WebAlbum_ChangeFileExt(p.PictureFile, QStringLiteral(".htm")), PictureLink(p), i, buildList);
    }

    // Texts kept in the album under an entry's former name move with the entry; read them all
    // first, since two entries may trade names.
    std::map<size_t, QByteArray> movedTexts;
    for (size_t i = 0; i < PicList.size() && i < buildList.size(); ++i) {
      const QString& previous = PicList[i].MemoFile;
      const QString now = album.AlbumFolder + WebFolders.Memos + WebAlbum_ExtractFileName(buildList[i].MemoFile);
      QFile f(previous);
      // The file is opened last, after both path tests, so only a text already in this album's
      // memo folder under another name is read, such as "a_2.txt" whose entry is now "a".
      if (previous != now && QFileInfo(previous).absolutePath() == QFileInfo(now).absolutePath() &&
          f.open(QIODevice::ReadOnly))
        movedTexts[i] = f.readAll();
    }
    for (size_t i = 0; i < PicList.size() && i < buildList.size(); ++i) {
      TWebPicItem& p = PicList[i];
      // A failure with one entry's text is dropped by the handlers below and the loop goes on to
      // the next entry.
      try {
        // The text is staged under the entry's own name; in the album it takes the build's
        // name, which the pages link to.
        const QString staged = StagingFolder + WebAlbum_ExtractFileName(p.MemoFile);
        // MemoFile may change only after the staged path has been formed, since that path comes
        // from its old value.
        p.MemoFile = album.AlbumFolder + WebFolders.Memos + WebAlbum_ExtractFileName(buildList[i].MemoFile);
        const QString page = WebAlbum_ChangeFileExt(p.MemoFile, QStringLiteral(".htm"));
        // The moved text is written before the staged one is looked at, so that a staged edit,
        // being newer, replaces it.
        if (const auto moved = movedTexts.find(i); moved != movedTexts.end()) {
          WriteFileAtomic(p.MemoFile, moved->second.constData(), moved->second.size());
        }
        // A staged edit comes first, then a text already in the album, then an empty page. The
        // staged file is removed only after a successful copy, so a failed copy does not lose the
        // edit.
        if (!StagingFolder.isEmpty() && FileRoad_IsFile(staged)) {
          if (CopyFileQuietly(staged, p.MemoFile)) FileRoad_Remove(staged);
          WriteMemoPage(p.MemoFile, page);
        } else if (FileRoad_IsFile(p.MemoFile)) {
          WriteMemoPage(p.MemoFile, page);
        } else {
          WriteEmptyMemoPage(page);
        }
      } catch (const EKavroError&) {
      } catch (const std::exception&) {
      }
    }
    WriteMemoFramePage(album.AlbumFolder + QStringLiteral("memoframe.htm"), buildList);
  }
  if (AbortRequested) {
    AbortRequested = false;
    return;
  }

  // Asked before the project is saved below, as afterwards the file would be there for a new album
  // too.
  const bool updated = FileRoad_Exists(ProjectFileInAlbumFolder());
  if (!MissingSources.isEmpty()) {
    QStringList shown;
    for (const QString& f : MissingSources) shown << QDir::toNativeSeparators(f);
    MessageDlg(QStringLiteral("These pictures were not found and are missing from the album:\n") +
                   shown.join(QLatin1Char('\n')),
               mtWarning, {mbOK}, 0);
  }
  MessageDlg(updated ? QStringLiteral("The Web Album has been Updated!")
                     : QStringLiteral("The Web Album was Created successfully! The project of this album has been "
                                      "automatically saved in the album folder: you can reload it when you want to "
                                      "update changes to your Album"),
             mtInformation, {mbOK}, 0);
  for (size_t i = 0; i < PicList.size(); ++i) {
    TWebPicItem& p = PicList[i];
    // A missing source keeps its entry at 0, so the next build tries it again. The names stored
    // here are what ProcessAlbumPictures compares with next time to notice an entry that moved.
    p.Done = MissingSources.contains(p.SourceFile) ? 0 : 1;
    if (i < buildList.size()) {
      p.PictureName = buildList[i].PictureName;
      p.ThumbName = buildList[i].ThumbName;
    }
  }
  buildList.clear();
  // Comes after the loop above, so that the saved project holds the new Done marks, names and
  // sizes.
  SaveProjectInAlbumFolder();
  ShellOpen(album.AlbumFolder + QStringLiteral("index.htm"));
}

// With LinkToOriginals the pages point to the "_or" copy, otherwise to the album picture. The name
// must agree with WithOrSuffix, apart from the URL escaping.
QString TWebAlbumBuilder::PictureLink(const TWebPicItem& Entry) const {
  if (!Settings.Appearance.LinkToOriginals) return UrlEscape(Entry.PictureName);
  return UrlEscape(WebAlbum_ChangeFileExt(Entry.PictureName, QString())) + QStringLiteral("_or") +
         UrlEscape(WebAlbum_ExtractFileExt(Entry.PictureName));
}

// Works out names, target paths, sizes and qualities from the settings for a copy of PicList;
// PicList itself stays unchanged, so its former names can still be compared.
void TWebAlbumBuilder::PreparePictureItems(TWebPicList& BuildList) const {
  const TAllSettings& s = Settings;
  const TOutputFormat& out = OutputFormatOf(s.FileFormat);
  const QString ext = QString::fromLatin1(out.Ext);
  const TSize box = MaxPictureSize(s);
  const int32_t memoWidth = MemoPanelWidth(s);
  BuildList = CopyPicList(PicList);
  // Pictures of the same name from different folders get names of their own ("a", "a_2", ...);
  // web servers may ignore case, so names differ in more than case.
  QSet<QString> pictureStems, thumbStems;
  // Compares in lower case but returns the name in its own case. Stems that come out as "a", "a"
  // and "A" become "a", "a_2" and "A_3", since "A" and "A_2" are both taken by then.
  auto uniqueStem = [](QSet<QString>& Used, const QString& Name) {
    const QString stem = WebAlbum_Underscored(WebAlbum_ChangeFileExt(Name, QString()));
    QString candidate = stem;
    for (int32_t n = 2; Used.contains(candidate.toLower()); ++n) candidate = stem + QStringLiteral("_%1").arg(n);
    Used.insert(candidate.toLower());
    return candidate;
  };
  for (TWebPicItem& p : BuildList) {
    p.PictureQuality = out.PictureQuality;
    p.ThumbQuality = out.JpegThumbs && s.Appearance.ThumbFrame ? 96 : 90;
    p.TrueColor = out.TrueColor;
    p.Dithered = 1;
    p.MaxWidth = box.cx;
    p.MaxHeight = box.cy;
    const TSize thumb = WebAlbum_ThumbBox(s, p.Title);
    p.ThumbBoxWidth = thumb.cx;
    p.ThumbBoxHeight = thumb.cy;
    // Pictures and thumbnails go to separate folders, so each kind has its own set of used names,
    // and one entry's two files may have different stems.
    p.PictureName = uniqueStem(pictureStems, p.FileName) + ext;
    p.ThumbName = uniqueStem(thumbStems, p.ThumbSourceName) + ext;
    p.PictureFile = s.Album.AlbumFolder + WebFolders.Pictures + p.PictureName;
    p.ThumbFile = s.Album.AlbumFolder + WebFolders.Thumbnails + p.ThumbName;
    // The whole path passes through WebAlbum_Underscored here, so CreateWebAlbum takes only the
    // file name from it and puts the folder in front again.
    p.MemoFile = WebAlbum_Underscored(s.Album.AlbumFolder + WebFolders.Memos +
                                      WebAlbum_ChangeFileExt(p.PictureName, QStringLiteral(".txt")));
    // For the horizontal strip the title is cut to 16 characters, the same width it is then
    // wrapped to.
    const QString t = s.Orientation == 1 ? p.Title.left(16) : p.Title;
    p.ShortTitle = WebAlbum_WrapText(t, WebAlbum_TitleBreakChars, 16);
    // The wrap width in characters is the panel width divided by the font size: 150 and 10 give
    // 15. The lower limit of 1 prevents a division by zero.
    if (memoWidth > 4)
      p.MemoTitle = WebAlbum_WrapText(t, WebAlbum_TitleBreakChars, memoWidth / std::max(1, s.Appearance.Page.FontSize));
  }
}

// Pairs each source with its place in the album; CopyAudioFiles later copies by these two paths.
void TWebAlbumBuilder::PrepareAudioItems(TWebAudioList& BuildAudio) const {
  BuildAudio.clear();
  for (const TWebAudioItem& a : Settings.Audio.Items) {
    TWebAudioItem b;
    b.FileName = a.FileName;
    b.SourceFile = a.SourceFile;
    b.AlbumName = WebAlbum_Underscored(a.FileName);
    b.AlbumFile = Settings.Album.AlbumFolder + WebFolders.Audio + b.AlbumName;
    BuildAudio.push_back(b);
  }
}

// Makes the pictures that are not done yet. With UseOriginals they are saved at full size without
// mat or shadow; otherwise MakeAlbumPicture fits them into the box. The sizes found go back to
// PicList, from where they reach the saved project.
void TWebAlbumBuilder::ProcessAlbumPictures(TWebPicList& BuildList) {
  const TAppearenceSettings& ap = Settings.Appearance;
  const int32_t n = int32_t(BuildList.size());
  for (int32_t i = 0; i < n; ++i) {
    PumpMessages();
    if (AbortRequested) break;
    TWebPicItem& p = BuildList[size_t(i)];
    // An entry whose name moved (a namesake was removed or added before it) is made again.
    if (size_t(i) < PicList.size() && !PicList[size_t(i)].PictureName.isEmpty() &&
        PicList[size_t(i)].PictureName != p.PictureName)
      p.Done = 0;
    if (p.Done == 1) continue;
    if (!QFileInfo(p.SourceFile).isFile()) {
      // Only the picture is skipped. The thumbnail has a source of its own and is still tried.
      MissingSources << p.SourceFile;
      continue;
    }
    TBitmap picture;
    if (ap.UseOriginals) {
      LoadSourcePicture(picture, p.SourceFile);
      if (p.QuickFix) ApplyQuickFix(picture);
      if (p.Rotation != 0) RotateByCode(picture, p.Rotation);
      // Measured after the rotation, which may exchange width and height.
      p.Width = picture.Width();
      p.Height = picture.Height();
      // Both files hold the same full-size picture in this mode, but the pages link to the "_or"
      // name when LinkToOriginals is set, so it has to exist.
      if (ap.LinkToOriginals) SavePicture(picture, WithOrSuffix(p.PictureFile), p.PictureQuality, p);
      SavePicture(picture, p.PictureFile, p.PictureQuality, p);
    } else {
      bool ok = false;
      MakeAlbumPicture(&p, p.SourceFile, p.MaxWidth, p.MaxHeight, p.Rotation, ap.PictureFrame, picture, ok, p.Width,
                       p.Height);
      if (ok) SavePicture(picture, p.PictureFile, p.PictureQuality, p);
    }
    if (size_t(i) < PicList.size()) {
      PicList[size_t(i)].Width = p.Width;
      PicList[size_t(i)].Height = p.Height;
    }
    if (OnProgress) OnProgress(i, n - 1);
    PumpMessages();
  }
  // Reached after an abort too, so the progress bar is reset either way.
  if (OnProgress) OnProgress(0, 0);
}

// Relies on Done as ProcessAlbumPictures left it. A thumbnail whose source is not there is passed
// over without an entry in MissingSources.
void TWebAlbumBuilder::MakeAlbumThumbnails(TWebPicList& BuildList) {
  const TAppearenceSettings& ap = Settings.Appearance;
  const int32_t n = int32_t(BuildList.size());
  for (int32_t i = 0; i < n; ++i) {
    PumpMessages();
    if (AbortRequested) break;
    const TWebPicItem& p = BuildList[size_t(i)];
    if (p.Done == 1) continue;
    TBitmap thumb;
    bool ok = false;
    MakeThumbnail(p, ap.ThumbFrame, p.Rotation, p.ThumbBoxWidth, p.ThumbBoxHeight, p.ThumbSourceFile, thumb, ok);
    if (ok) SavePicture(thumb, p.ThumbFile, p.ThumbQuality, p);
    if (OnProgress) OnProgress(i, n - 1);
    PumpMessages();
  }
  if (OnProgress) OnProgress(0, 0);
}

// Ok becomes true only at the very end; a missing source returns with Picture, Width and Height
// untouched. Width and Height report the size after rotation but before reduction, not that of the
// finished picture.
void TWebAlbumBuilder::MakeAlbumPicture(const TWebPicItem* Entry, const QString& SourceFile, int32_t MaxWidth,
                                        int32_t MaxHeight, Byte Rotation, bool Frame, TBitmap& Picture, bool& Ok,
                                        int32_t& Width, int32_t& Height) const {
  Ok = false;
  if (SourceFile.isEmpty() || !FileRoad_IsFile(SourceFile)) return;
  int32_t bw = MaxWidth, bh = MaxHeight;
  if (Frame) {
    bw = int32_t(Round(MaxWidth * 0.96));
    bh = int32_t(Round(MaxHeight * 0.96));
  }
  // A box of no size (very small screens) still gets a picture of one pixel or more.
  bw = std::max(1, bw);
  bh = std::max(1, bh);
  LoadSourcePicture(Picture, SourceFile);
  if (Entry && Entry->QuickFix) ApplyQuickFix(Picture);
  if (Rotation != 0) RotateByCode(Picture, Rotation);
  // Saved at this point because the reduction, mat and shadow below all change Picture in place.
  if (Entry && Settings.Appearance.LinkToOriginals)
    SavePicture(Picture, WithOrSuffix(Entry->PictureFile), Entry->PictureQuality, *Entry);
  Width = Picture.Width();
  Height = Picture.Height();
  const double w = std::max(1, Width), h = std::max(1, Height);
  // A picture that fits is never enlarged. Otherwise the side with the smaller ratio decides: 3000
  // x 1000 in a box of 800 x 600 has ratios 0.27 and 0.6, so the width becomes 800 and the height
  // 267.
  if (bw < w || bh < h) {
    if (bh / h > bw / w) Reduce(Picture, bw, int32_t(Round(h / w * bw)));
    else Reduce(Picture, int32_t(Round(w / h * bh)), bh);
  }
  if (Frame) {
    // The border comes from the box and not from the picture, so album pictures sharing a box get
    // the same one. It is added after the reduction and so is not scaled with the picture.
    const int32_t b = WebAlbum_PictureBorder(Settings.ScreenSize, MaxWidth, MaxHeight);
    DrawGradientMat(Picture, Picture.Width() + b, Picture.Height() + b);
  }
  if (Settings.Appearance.PictureShadow) AddPictureShadow(Picture, Settings.Appearance.Page.BackColor);
  Ok = true;
}

// Like MakeAlbumPicture, but with a tenth of the box kept for the frame, and with frame and shadow
// added only to a picture that had to be reduced.
void TWebAlbumBuilder::MakeThumbnail(const TWebPicItem& Entry, bool Frame, Byte Rotation, int32_t BoxWidth,
                                     int32_t BoxHeight, const QString& Source, TBitmap& Picture, bool& Ok) const {
  Ok = false;
  if (Source.isEmpty() || !FileRoad_IsFile(Source)) return;
  int32_t bw = BoxWidth, bh = BoxHeight;
  if (Frame) {
    bw = int32_t(Round(BoxWidth * 0.9));
    bh = int32_t(Round(BoxHeight * 0.9));
  }
  bw = std::max(1, bw);
  bh = std::max(1, bh);
  LoadSourcePicture(Picture, Source);
  if (Entry.QuickFix) ApplyQuickFix(Picture);
  if (Rotation != 0) RotateByCode(Picture, Rotation);
  const double w = std::max(1, Picture.Width()), h = std::max(1, Picture.Height());
  if (bw < w || bh < h) {
    // With a frame, a box of 120 x 100 leaves 108 x 90. For 1600 x 1200 the ratios are 0.075 for
    // the height and 0.0675 for the width, so the width decides and the result is 108 x 81.
    if (double(bh) / h <= double(bw) / w) Reduce(Picture, int32_t(Round(bh * w / h)), bh);
    else Reduce(Picture, bw, int32_t(Round(bw * h / w)));
    if (Frame) DrawPictureFrame(Picture, BoxWidth, BoxHeight);
    if (Settings.Appearance.ThumbShadow) AddPictureShadow(Picture, Settings.Appearance.Page.BackColor);
  }
  Ok = true;
}

// Colours a template image with a lighter shade of the page's font colour and saves it in the
// album; the template file is only read.
void TWebAlbumBuilder::TintNavigatorImage(const QString& FileName) {
  const TWebObjectAppearence& pg = Settings.Appearance.Page;
  TBitmap picture;
  ImgIO_LoadPicture(picture, TemplateFolder + WebFolders.Other + FileName, QString());
  // The sum is limited before the cast to Byte, which would wrap: 230 + 50 gives 255 here instead
  // of 24.
  const TColor tint = RGB(Byte(std::min(255, GetRValue(pg.FontColor) + 50)),
                          Byte(std::min(255, GetGValue(pg.FontColor) + 50)),
                          Byte(std::min(255, GetBValue(pg.FontColor) + 50)));
  Tbitmapeditor().MixColor(&picture, BE_WholeRect(picture), tint, 255);
  SaveOrThrow(picture, Settings.Album.AlbumFolder + WebFolders.Other + FileName, 100, false, false, true, 8);
}

void TWebAlbumBuilder::WriteNavigatorImages() {
  const TAllSettings& s = Settings;
  const TAppearenceSettings& ap = s.Appearance;
  const QString t = TemplateFolder + WebFolders.Other;
  const QString o = s.Album.AlbumFolder + WebFolders.Other;
  for (const char* name : {"back.gif", "forward.gif", "gotoend.gif", "gotofirst.gif", "stop.gif", "start.gif",
                           "gohome.gif"})
    TintNavigatorImage(QString::fromLatin1(name));
  // The bar image is optional in a template, unlike the seven above.
  if (FileRoad_IsFile(t + QStringLiteral("bar.gif"))) TintNavigatorImage(QStringLiteral("bar.gif"));
  for (const char* name : {"play1.gif", "play2.gif"})
    CopyFileQuietly(t + QString::fromLatin1(name), o + QString::fromLatin1(name));

  // Plain strips in the two page colours. The menu page uses the background one behind framed
  // thumbnails, so the file name has to match there.
  for (const auto& [name, colour] : {std::pair{"colorbkground.gif", ap.Page.BackColor},
                                     std::pair{"colorforeground.gif", ap.Page.FontColor}}) {
    TBitmap strip(100, 5, pf24bit);
    strip.Canvas().Brush.Color = colour;
    strip.Canvas().FillRect(Rect(0, 0, 100, 5));
    SaveOrThrow(strip, o + QString::fromLatin1(name), 80, true, true, false, 8);
  }

  const QString texture = ap.Page.TextureFile;
  if (!texture.isEmpty() && QFileInfo(texture).isFile()) {
    const QString copy = o + WebAlbum_ExtractFileName(texture);
    CopyFileQuietly(texture, copy);
    // The colouring works on the album's copy and saves over it, so the user's texture file stays
    // as it was and the pages find the result under the same name.
    if (ap.TextureColored) {
      TBitmap picture;
      ImgIO_LoadPicture(picture, copy, QString());
      Tbitmapeditor editor;
      const TInclusiveRect whole = BE_WholeRect(picture);
      editor.MixColor(&picture, whole, ap.Page.BackColor, 255);
      editor.BlendColor(&picture, whole, ap.Page.BackColor, 255, 1);
      SaveOrThrow(picture, copy, 100, false, false, true, 8);
    }
  }

  const TSize box = MaxPictureSize(s);
  TBitmap presentation;
  bool ok = false;
  int32_t w = 0, h = 0;
  // The height left for the picture is the box less 3.2 title lines plus 50: 600 with a line of 20
  // gives 586. A null entry means no quick fix and no "_or" copy, and an empty file name leaves ok
  // false.
  MakeAlbumPicture(nullptr, ap.PresentationPicture, box.cx,
                   box.cy - int32_t(Round(TitleLineHeight(s) * 3.2)) + 50, 0, ap.PictureFrame, presentation,
                   ok, w, h);
  if (ok)
    SaveOrThrow(presentation,
                o + WebAlbum_ChangeFileExt(WebAlbum_ExtractFileName(ap.PresentationPicture), QStringLiteral(".jpg")),
                80, true, true, false, 8);
}

// Runs over the whole list at each build, and the result is not looked at, so a sound that cannot
// be copied does not end the build.
void TWebAlbumBuilder::CopyAudioFiles(const TWebAudioList& BuildAudio) {
  for (const TWebAudioItem& a : BuildAudio) CopyFileQuietly(a.SourceFile, a.AlbumFile);
}
