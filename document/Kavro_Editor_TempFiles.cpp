/*
 * Builds the paths of the instance folder's working files and parks a layer stack in a project
 * folder, from which it can be rebuilt. ProjectSnapshotWrite puts the stack's data into a text
 * descriptor, saves the background picture and at last renames the layers' bitmaps into the
 * folder; ProjectSnapshotLoad reads the descriptor in the same order and can move the bitmaps
 * home. The descriptor has no field names: a value is known by its line alone, so the two
 * functions must change together. ParkedLayerFile gives both sides the same path for a layer.
 */
#include "document/Kavro_Editor_TempFiles.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <vector>

#include "base/Globals.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_ProjectFile.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StrConv.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TextFile.h"
#include "platform/win/Dialogs.h"

namespace {

const QString& CannotCreateProjectFile() {
  static const QString text = QStringLiteral("Cannot create project file");
  return text;
}

// "~" + the name with every character that could steer the path (or "%" itself) written as %XX
// of its UTF-8 bytes. No fixed working file starts with "~", and the encoding is one to one, so
// distinct layer names keep distinct files. Very long names end in a digest instead.
QString LayerFileBase(const QString& layerName) {
  // "/" and "%" are not in this list, so "a/b" becomes "~a%2Fb" while a layer really called
  // "a%2Fb" becomes "~a%252Fb". Adding "%" here would let the two share a file.
  static const QString keep = QStringLiteral(" -_.()+,=&'!~[]");
  QString out = QStringLiteral("~");
  for (const QChar c : layerName) {
    if (c.isLetterOrNumber() || keep.contains(c)) {
      out += c;
    } else {
      const QByteArray bytes = QString(c).toUtf8();
      // The cast keeps bytes from 0x80 up from turning negative where char is signed; "×" (bytes
      // C3 97) gives "%C3%97". The padding makes a tab "%09", always two digits.
      for (const char b : bytes) out += QLatin1Char('%') + QString::number(uint8_t(b), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
  }
  // The digest covers the whole layer name, so long names with the same beginning still differ. At
  // most 150 bytes of head, "~" and 40 hex digits make 191, which leaves room for ".bmp". A cut
  // through a %XX does no harm, since the digest tells the names apart.
  if (out.toUtf8().size() > 200) {
    const QByteArray digest = QCryptographicHash::hash(layerName.toUtf8(), QCryptographicHash::Sha1).toHex();
    // Cut by bytes, not characters: a file name may hold at most 255 bytes.
    QString head = out.left(120);
    while (head.toUtf8().size() > 150) head.chop(1);
    if (!head.isEmpty() && head.back().isHighSurrogate()) head.chop(1);
    out = head + QLatin1Char('~') + QString::fromLatin1(digest);
  }
  return out;
}

// Without a "/" lastIndexOf gives -1, so the cut starts at 0 and the whole path comes back.
QString FileNameOnly(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Where a layer's working file lies while its project is parked in Folder: under the name the
// descriptor gives back.
QString ParkedLayerFile(const QString& Folder, const QString& LayerName) {
  // Folder must end in a separator: for project 2 a layer "Sky" gives ".../project2/~Sky.bmp".
  return Folder + FileNameOnly(TempFile_LayerBitmapNameOf(ProjectFile_OneLine(LayerName)));
}

// Moves a parked layer's working file back into place, when the folder holds it.
void ReturnLayerFile(const QString& Parked, const QString& Working) {
  // Tested before the removal below; otherwise a layer with nothing parked would lose the working
  // file it has.
  if (!FileRoad_Exists(Parked)) return;
  FileRoad_Remove(Working);
  FileRoad_Rename(Parked, Working);
}

}  // namespace

QString TempFile_LayerBitmapNameOf(const QString& LayerName) {
  return G_InstanceTempFolder + LayerFileBase(LayerName) + QStringLiteral(".bmp");
}

// Index counts from 1. The path follows the layer's present name, so a renamed layer is looked for
// under another file name.
QString TempFile_LayerBitmapName(int32_t Index) { return TempFile_LayerBitmapNameOf(G_Output->ImgLayer(Index)->Name); }

bool TempFile_LayerBitmapExists(const QString& LayerName) {
  return FileRoad_Exists(TempFile_LayerBitmapNameOf(LayerName));
}

void TempFile_SaveBitmap(const TBitmap& Bitmap, const QString& FileName) {
  QString why;
  // The size is worked out in 64 bits: 160000 bytes a line by 20000 lines is 3200000000, more than
  // an int32_t holds. The reason for a failure comes back in why and becomes the exception's
  // message.
  if (!WriteFileAtomicBy(
          FileName, int64_t(Bitmap.BytesPerLine()) * Bitmap.Height() + 1078,
          [&Bitmap](TStream& s) { Bitmap.SaveToStream(s); }, &why, FileFault_WorkingFileText))
    throw EFCreateError(why);
}

QString TempFile_InitialBitmapName() { return G_InstanceTempFolder + QStringLiteral("$initial.bmp"); }

QString TempFile_UndoMaskName(int32_t n) {
  return G_InstanceTempFolder + QStringLiteral("$undomask") + QString::number(n) + QStringLiteral(".undomask");
}

QString TempFile_ProjectFolderName(int32_t n) { return G_InstanceTempFolder + QStringLiteral("project") + QString::number(n); }

QString TempFile_ProjectFolder(int32_t n) { return TempFile_ProjectFolderName(n) + QLatin1Char('/'); }

// For n = 2 this is project2/project2.dat in the instance folder.
QString TempFile_ProjectDatName(int32_t n) {
  return TempFile_ProjectFolder(n) + QStringLiteral("project") + QString::number(n) + QStringLiteral(".dat");
}

QString TempFile_ProjectInitialBitmapName(int32_t n) { return TempFile_ProjectFolder(n) + QStringLiteral("$Initial.bmp"); }

QString TempFile_BatchFileName(int32_t n) {
  return TempFile_ProjectFolder(n) + QStringLiteral("batchfile") + QString::number(n) + QStringLiteral(".bmp");
}

QString TempFile_ProjectBackgroundName(int32_t n) {
  return TempFile_ProjectFolder(n) + QStringLiteral("$$$$$$$$$background$$$$$$$$$.bmp");
}

// The layers' files are not touched before the last loop, so the earlier exits have none to bring
// back.
bool ProjectSnapshotWrite(int32_t n, bool KeepPictures) {
  TKavro_Output& out = *G_Output;
  const int32_t count = out.ImgLayerCount();
  // A layer whose working file failed to save would be parked without its picture.
  for (int32_t i = 1; i <= count; ++i) {
    if (BackgroundSave_FileFailed(TempFile_LayerBitmapName(i))) {
      ShowMessage(CannotCreateProjectFile());
      return false;
    }
  }
  const QString datName = TempFile_ProjectDatName(n);
  try {
    TextFile f;
    f.Rewrite(datName);
    // Loading reads past this line and the two sizes after it; the background picture brings its
    // own size.
    f.WriteLn(QStringLiteral("5"));
    f.WriteLn(QString::number(out.Background->Width()));
    f.WriteLn(QString::number(out.Background->Height()));
    f.WriteLn(QString::number(G_CurrentProject->ResolutionX));
    f.WriteLn(QString::number(G_CurrentProject->ResolutionY));
    // Loading skips this line too, but it must stay, or the counts after it would be read from the
    // wrong place.
    f.WriteLn(QStringLiteral("0"));
    f.WriteLn(QString::number(count));
    f.WriteLn(QString::number(out.TxtLayerCount()));
    for (int32_t i = 1; i <= count; ++i) {
      const TKavro_Output_Img_Layer& l = *out.ImgLayer(i);
      // Eleven lines for each image layer. The name must fill exactly one of them, as a line break
      // in it would shift every value that follows.
      f.WriteLn(ProjectFile_OneLine(l.Name));
      f.WriteLn(QString::number(l.GetWidth()));
      f.WriteLn(QString::number(l.GetHeight()));
      f.WriteLn(QStringLiteral("0"));
      f.WriteLn(QString::number(l.X));
      f.WriteLn(QString::number(l.Y));
      f.WriteLn(QString::number(l.Transparency));
      f.WriteLn(QString::number(l.BlendMode));
      f.WriteLn(ProjectFile_Flag(l.Visible));
      f.WriteLn(ProjectFile_Flag(l.AlphaEditable));
      f.WriteLn(ProjectFile_Flag(l.KeepProportions));
    }
    for (int32_t t = 1; t <= out.TxtLayerCount(); ++t) ProjectFile_WriteTextLayer(f, *out.TxtLayer(t));
    f.Close();
    // ProjectSnapshotLoad needs this picture. A stack kept in memory gets its files back through
    // ProjectSnapshotReturnFiles instead, which does without it.
    if (!KeepPictures) out.Background->SaveToFile(TempFile_ProjectBackgroundName(n));
  } catch (const EKavroError&) {
    // ProjectSnapshotLoad goes by the descriptor, so none may stay behind for a snapshot that
    // failed.
    FileRoad_Remove(datName);
    ShowMessage(CannotCreateProjectFile());
    return false;
  }

  // The working files go last; one that cannot be moved brings the others back.
  const QString folder = TempFile_ProjectFolder(n);
  std::vector<std::pair<QString, QString>> moved;
  for (int32_t i = 1; i <= count; ++i) {
    const QString from = TempFile_LayerBitmapName(i);
    // A layer without a working file is no failure. Of two layers with the same name the first
    // moves the shared file and the second passes here.
    if (!FileRoad_Exists(from)) continue;
    const QString to = ParkedLayerFile(folder, out.ImgLayer(i)->Name);
    FileRoad_Remove(to);
    if (!FileRoad_Rename(from, to)) {
      for (auto it = moved.rbegin(); it != moved.rend(); ++it) FileRoad_Rename(it->second, it->first);
      FileRoad_Remove(datName);
      FileRoad_Remove(TempFile_ProjectBackgroundName(n));
      ShowMessage(CannotCreateProjectFile());
      return false;
    }
    moved.emplace_back(from, to);
  }
  return true;
}

void ProjectSnapshotRead(int32_t n) { ProjectSnapshotLoad(n, *G_CurrentProject, *G_Output, true); }

QString ProjectSnapshotLayerFile(int32_t n, const QString& LayerName) {
  return ParkedLayerFile(TempFile_ProjectFolder(n), LayerName);
}

void ProjectSnapshotLoad(int32_t n, TKavro_Project& project, TKavro_Output& out, bool ReturnFiles) {
  TextFile f;
  try {
    f.Reset(TempFile_ProjectDatName(n));
  } catch (const EKavroError&) {
    // A descriptor that cannot be opened leaves project and out as they were, without a message.
    return;
  }
  project.Loading = true;
  // The destructor runs however the function is left, so an exception from a malformed number also
  // ends Loading and closes the file. It is set up only after the file was opened.
  struct TEndLoading {
    TKavro_Project& Project;
    TextFile& File;
    ~TEndLoading() {
      Project.Loading = false;
      File.Close();
    }
  } endLoading{project, f};

  out.Background->LoadFromFile(TempFile_ProjectBackgroundName(n));
  for (int k = 0; k < 3; ++k) f.ReadLn();
  project.ResolutionX = StrToInt(f.ReadLn());
  project.ResolutionY = StrToInt(f.ReadLn());
  f.ReadLn();
  const int32_t imgCount = StrToInt(f.ReadLn());
  const int32_t txtCount = StrToInt(f.ReadLn());
  // Checked before the counts are stored or decide how many layers are added.
  ProjectFile_CheckLayerCounts(imgCount, txtCount, TempFile_ProjectDatName(n));
  project.ImgLayerCount = imgCount;
  project.TxtLayerCount = txtCount;
  const QString folder = TempFile_ProjectFolder(n);
  for (int32_t i = 1; i <= imgCount; ++i) {
    TKavro_Output_Img_Layer& l = *out.ImgLayer(out.AddImgLayer());
    l.Name = f.ReadLn();
    // Both paths derive from the name, so it has to be read first. Without ReturnFiles the bitmap
    // stays parked.
    if (ReturnFiles) ReturnLayerFile(ParkedLayerFile(folder, l.Name), TempFile_LayerBitmapNameOf(l.Name));
    for (int k = 0; k < 3; ++k) f.ReadLn();
    l.X = StrToInt(f.ReadLn());
    l.Y = StrToInt(f.ReadLn());
    l.Transparency = StrToInt(f.ReadLn());
    l.BlendMode = StrToInt(f.ReadLn());
    // Any text but exactly "true" counts as false, for this flag and the two below.
    l.Visible = f.ReadLn() == QLatin1String("true");
    l.AlphaEditable = f.ReadLn() == QLatin1String("true");
    l.KeepProportions = f.ReadLn() == QLatin1String("true");
    l.Saving = false;
  }
  for (int32_t t = 1; t <= txtCount; ++t)
    ProjectFile_ReadTextLayer(f, *out.TxtLayer(out.AddTxtLayer()), true, TempFile_ProjectDatName(n));
}

// Works from the names of the stack in memory and does not open the descriptor, so a layer must
// still have the name it was parked under.
void ProjectSnapshotReturnFiles(int32_t n) {
  const QString folder = TempFile_ProjectFolder(n);
  for (int32_t i = 1; i <= G_Output->ImgLayerCount(); ++i) {
    TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
    ReturnLayerFile(ParkedLayerFile(folder, l.Name), TempFile_LayerBitmapName(i));
    l.Saving = false;
  }
}
