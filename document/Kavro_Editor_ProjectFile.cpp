#include "document/Kavro_Editor_ProjectFile.h"

#include <unistd.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/VersionCheck.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StrConv.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/TextFile.h"
#include "platform/win/Dialogs.h"

namespace {

const QString kTrue = QStringLiteral("true");

bool IsTrueIgnoringCase(const QString& Line) { return Line.compare(kTrue, Qt::CaseInsensitive) == 0; }

[[noreturn]] void Damaged(const QString& FileName, const QString& What) {
  throw EReadError(QStringLiteral("The project file \"%1\" is damaged: %2.").arg(FileName, What));
}

// The descriptor's next line; a descriptor that ends early is damaged.
QString ReadLine(TextFile& F, const QString& FileName) {
  if (F.Eof()) Damaged(FileName, QStringLiteral("lines of its description are missing"));
  return F.ReadLn();
}

int64_t ReadInt64(TextFile& F, const QString& FileName) {
  const QString line = ReadLine(F, FileName).trimmed();
  bool ok = false;
  const int64_t v = line.toLongLong(&ok);
  if (!ok) Damaged(FileName, QStringLiteral("\"%1\" stands where a number belongs").arg(line.left(40)));
  return v;
}

int32_t ReadInt(TextFile& F, const QString& FileName) {
  const int64_t v = ReadInt64(F, FileName);
  if (v < INT32_MIN || v > INT32_MAX) Damaged(FileName, QStringLiteral("the number %1 is out of range").arg(v));
  return int32_t(v);
}

// Count bytes of the data file from its position into Picture; the length comes from the
// descriptor, so it is checked against what the file holds before anything is allocated.
void ReadPicture(TStream& Data, int64_t Count, TBitmap& Picture, const QString& FileName) {
  if (Count <= 0 || Count > Data.Size() - Data.Position()) Damaged(FileName, QStringLiteral("a picture is missing"));
  TMemoryStream m;
  m.CopyFrom(Data, Count);
  m.SetPosition(0);
  try {
    Picture.LoadFromStream(m);
  } catch (const EInvalidGraphic& e) {
    Damaged(FileName, QStringLiteral("a picture in it cannot be read (%1)").arg(e.Message));
  }
}

// Working files are named after their layers: a name met twice (a file edited by hand) would make
// two layers share one picture, so the later one gets a number.
QString UniqueLayerName(const TKavro_Output& Out, int32_t Index, const QString& Name) {
  auto taken = [&](const QString& n) {
    for (int32_t i = 1; i < Index; ++i)
      if (TempFile_LayerBitmapNameOf(Out.ImgLayer(i)->Name) == TempFile_LayerBitmapNameOf(n)) return true;
    return false;
  };
  QString unique = Name;
  for (int k = 2; taken(unique); ++k) unique = Name + QStringLiteral(" (%1)").arg(k);
  return unique;
}

// Replaces To by From in one step, never through a link at To.
bool ReplaceFile(const QString& From, const QString& To, QString* Why = nullptr) {
  return FileRoad_Move(From, To, true, Why);
}

// A hidden name beside Path for the new file while it is written. A name the user chose may fill
// the file system's limit on its own: the pending name then stands for it by a digest instead.
QString PendingName(const QString& Path) {
  const QFileInfo info(Path);
  const QString name = QStringLiteral(".") + info.fileName() + QStringLiteral(".part");
  const long limit = pathconf(FileName_ToBytes(info.path()).constData(), _PC_NAME_MAX);
  if (FileName_ToBytes(name).size() <= (limit > 0 ? limit : 255)) return info.path() + QLatin1Char('/') + name;
  const QByteArray digest =
      QCryptographicHash::hash(FileName_ToBytes(info.fileName()), QCryptographicHash::Sha1).toHex();
  return info.path() + QStringLiteral("/.kavro-") + QString::fromLatin1(digest) + QStringLiteral(".part");
}

// Whether File begins as a file of a project save does: a BMP (data) or a descriptor's version line.
bool HoldsOwnData(const QString& File) {
  QFile f(File);
  return OpenRegularFileToRead(f) && f.read(2) == "BM";
}

bool HoldsOwnDescriptor(const QString& File) {
  QFile f(File);
  if (!OpenRegularFileToRead(f)) return false;
  const QByteArray head = f.read(4);
  const int end = int(head.indexOf("\r\n"));
  bool ok = false;
  const int version = end > 0 ? head.left(end).toInt(&ok) : 0;
  return ok && version >= 1 && version <= ProjectDescriptorVersion;
}

void RemoveIf(const QString& File, bool (*Own)(const QString&)) {
  if (FileRoad_Facts(File).Kind == TFileKind::File && Own(File)) FileRoad_Remove(File);
}

// The renames of a save run in this order: the old data file aside, the new data file in place,
// the new descriptor in place; then the set-aside file goes. Whatever a kill left between them is
// brought to a whole pair, the old or the new.
void SettleInterruptedSave(const QString& FileName) {
  const QString descriptor = ProjectDescriptorFile(FileName);
  const QString pendingData = PendingName(FileName), pendingDescriptor = PendingName(descriptor);
  const QString oldData = PendingName(FileName + QStringLiteral(".old"));
  const auto isFile = [](const QString& Name) { return FileRoad_Facts(Name).Kind == TFileKind::File; };
  const bool aside = isFile(oldData) && HoldsOwnData(oldData);
  if (aside && !FileRoad_Exists(FileName)) {
    ReplaceFile(oldData, FileName);
  } else if (FileRoad_Exists(FileName) && !FileRoad_Exists(pendingData) && isFile(pendingDescriptor) &&
             HoldsOwnDescriptor(pendingDescriptor) && (aside || !FileRoad_Exists(descriptor))) {
    ReplaceFile(pendingDescriptor, descriptor);
  }
  RemoveIf(pendingData, HoldsOwnData);
  RemoveIf(pendingDescriptor, HoldsOwnDescriptor);
  if (FileRoad_Exists(FileName)) RemoveIf(oldData, HoldsOwnData);
}

// Appends a working file that is a 32-bit BMP in exactly the form the picture writer gives it
// (plain header, bottom-up rows, no colour table): its bytes are the ones that decoding and
// writing it again would give. False, with nothing appended, for any other file.
bool AppendOwnBmp(const QString& File, TMemoryStream& Data, int32_t& Width, int32_t& Height) {
  QFile f(File);
  if (!OpenRegularFileToRead(f)) return false;
  const int64_t size = f.size();
  uint8_t h[54];
  if (size < 54 || f.read(reinterpret_cast<char*>(h), 54) != 54) return false;
  auto u32 = [&h](int o) {
    return uint32_t(h[o]) | uint32_t(h[o + 1]) << 8 | uint32_t(h[o + 2]) << 16 | uint32_t(h[o + 3]) << 24;
  };
  auto u16 = [&h](int o) { return uint32_t(h[o]) | uint32_t(h[o + 1]) << 8; };
  const int64_t w = int32_t(u32(18)), hh = int32_t(u32(22));
  if (h[0] != 'B' || h[1] != 'M' || int64_t(u32(2)) != size || u32(6) != 0 || u32(10) != 54 || u32(14) != 40 ||
      w <= 0 || hh <= 0 || u16(26) != 1 || u16(28) != 32 || u32(30) != 0 || int64_t(u32(34)) != w * 4 * hh ||
      54 + w * 4 * hh != size || u32(38) != 0 || u32(42) != 0 || u32(46) != 0 || u32(50) != 0)
    return false;
  const int64_t start = Data.Size();
  Data.SetSize(start + size);
  std::memcpy(Data.Memory() + start, h, 54);
  if (f.read(reinterpret_cast<char*>(Data.Memory() + start + 54), size - 54) != size - 54) {
    Data.SetSize(start);
    return false;
  }
  Data.Seek(0, soEnd);
  Width = int32_t(w);
  Height = int32_t(hh);
  return true;
}

[[noreturn]] void TooManyLayers(const QString& FileName, int32_t Limit, const char* Kind) {
  throw EReadError(QStringLiteral("The project file \"%1\" cannot be opened: it names more than %2 %3 layers.")
                       .arg(FileName)
                       .arg(Limit)
                       .arg(QLatin1String(Kind)));
}

}  // namespace

void ProjectFile_CheckLayerCounts(int32_t Images, int32_t Texts, const QString& FileName) {
  if (Images < 0 || Texts < 0) Damaged(FileName, QStringLiteral("a layer count is negative"));
  if (Images > LAYERS_MAX_IMAGE) TooManyLayers(FileName, LAYERS_MAX_IMAGE, "image");
  if (Texts > LAYERS_MAX_TEXT) TooManyLayers(FileName, LAYERS_MAX_TEXT, "text");
}

QString ProjectFile_OneLine(QString Text) {
  Text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return Text;
}

void ProjectFile_SettleInterruptedSaves(const QString& Folder) {
  if (Folder.isEmpty() || !FileRoad_IsFolder(Folder)) return;
  const QDir dir(Folder);
  QStringList projects;
  const QString suffix = QStringLiteral(".part");
  for (const TFolderEntry& e : FileRoad_List(Folder, flFiles | flHidden, {QStringLiteral(".*") + suffix})) {
    const QString& entry = e.Name;
    // ".<name>.part" stands for <name>; a digest name cannot be traced back and is left.
    QString name = entry.mid(1, entry.size() - 1 - suffix.size());
    if (name.startsWith(QLatin1String("kavro-"))) continue;
    if (name.endsWith(QLatin1String(".old"))) name.chop(4);
    // A pending descriptor stands for the data file of the project format beside it.
    if (name.endsWith(ProjectDescriptorExtension, Qt::CaseInsensitive) && HoldsOwnDescriptor(dir.filePath(entry)))
      name = name.chopped(ProjectDescriptorExtension.size()) + ProjectDataFileExtension;
    const QString project = dir.filePath(name);
    if (!projects.contains(project)) projects << project;
  }
  for (const QString& project : projects) SettleInterruptedSave(project);
}

QString ProjectFile_Flag(bool Value) { return Value ? kTrue : QStringLiteral("false"); }

QString ProjectDescriptorFile(const QString& ProjectDataFile) {
  const QFileInfo info(ProjectDataFile);
  const QString suffix = info.suffix();
  QString base = ProjectDataFile;
  if (!suffix.isEmpty()) base.chop(suffix.size() + 1);
  return base + ProjectDescriptorExtension;
}

bool ProjectDescriptorWrite(const QString& FileName) {
  return ProjectFile_Write(FileName, *G_CurrentProject, *G_Output, [](int32_t i) {
    const QString work = TempFile_LayerBitmapName(i);
    BackgroundSave_WaitLayer(i, work);
    return work;
  });
}

bool ProjectFile_Write(const QString& FileName, const TKavro_Project& p, const TKavro_Output& out,
                       const std::function<QString(int32_t Index)>& LayerFile) {
  // Both files are written under pending names and renamed into place at the end, the
  // descriptor last; until then the old pair stays whole.
  const QString descriptor = ProjectDescriptorFile(FileName);
  const QString pendingDescriptor = PendingName(descriptor), pendingData = PendingName(FileName);
  const QString oldData = PendingName(FileName + QStringLiteral(".old"));
  // A link at any of the names would be renamed into place or replaced: a planted one is told of,
  // and nothing is written.
  for (const QString& name : {FileName, descriptor, pendingData, pendingDescriptor, oldData})
    if (FileRoad_Facts(name).Kind == TFileKind::Link)
      throw EFCreateError(FileFault_SaveText(FileName, 0, FileFault_LinkText(name)));
  TextFile d;
  try {
    d.Rewrite(pendingDescriptor);
  } catch (EInOutError& e) {
    MessageDlg(e.Message.replace(QDir::toNativeSeparators(pendingDescriptor), QDir::toNativeSeparators(FileName)),
               mtError, {mbOK}, 0);
    return false;
  }
  TMemoryStream data;
  // Room for every picture at once: the stream is not moved as it grows.
  int64_t total = int64_t(out.Background->BytesPerLine()) * out.Background->Height() + 2048;
  std::vector<QString> layerFiles(size_t(out.ImgLayerCount()) + 1);
  for (int32_t i = 1; i <= out.ImgLayerCount(); ++i) {
    layerFiles[size_t(i)] = LayerFile(i);
    total += FileRoad_Facts(layerFiles[size_t(i)]).Size;
  }
  data.Reserve(total);
  out.Background->SaveToStream(data);
  const int64_t backgroundLength = data.Size();

  d.WriteLn(QString::number(ProjectDescriptorVersion));
  d.WriteLn(QString::number(out.Background->Width()));
  d.WriteLn(QString::number(out.Background->Height()));
  d.WriteLn(QString::number(p.ResolutionX));
  d.WriteLn(QString::number(p.ResolutionY));
  d.WriteLn(QString::number(p.UndoDepth));
  d.WriteLn(QString::number(p.GridX));
  d.WriteLn(QString::number(p.GridY));
  d.WriteLn(ProjectFile_OneLine(p.SaveSuffix()));
  d.WriteLn(ProjectFile_Flag(p.UseGlobalSaveSuffix));
  d.WriteLn(ProjectFile_OneLine(p.NewLayerName()));
  d.WriteLn(ProjectFile_Flag(p.UseGlobalNewLayerName));
  d.WriteLn(ProjectFile_OneLine(p.BackgroundLayerName()));
  d.WriteLn(ProjectFile_Flag(p.UseGlobalBackgroundName));
  d.WriteLn(ProjectFile_OneLine(p.LayerFromCopyName()));
  d.WriteLn(ProjectFile_Flag(p.UseGlobalLayerFromCopyName));
  d.WriteLn(QString::number(backgroundLength));
  d.WriteLn(QString::number(out.ImgLayerCount()));
  d.WriteLn(QString::number(out.TxtLayerCount()));

  for (int32_t i = 1; i <= out.ImgLayerCount(); ++i) {
    const TKavro_Output_Img_Layer& layer = *out.ImgLayer(i);
    d.WriteLn(ProjectFile_OneLine(layer.Name));
    const QString& work = layerFiles[size_t(i)];
    if (BackgroundSave_FileFailed(work))
      throw EWriteError(
          QStringLiteral("The picture of layer \"%1\" could not be kept; the project was not saved.").arg(layer.Name));
    const int64_t start = data.Size();
    int32_t width = 0, height = 0;
    if (!AppendOwnBmp(work, data, width, height)) {
      TBitmap picture;
      picture.LoadFromFile(work);
      width = picture.Width();
      height = picture.Height();
      picture.SaveToStream(data);
    }
    d.WriteLn(QString::number(width));
    d.WriteLn(QString::number(height));
    d.WriteLn(QString::number(data.Size() - start));
    d.WriteLn(QString::number(layer.X));
    d.WriteLn(QString::number(layer.Y));
    d.WriteLn(QString::number(layer.Transparency));
    d.WriteLn(QString::number(layer.BlendMode));
    d.WriteLn(ProjectFile_Flag(layer.Visible));
  }
  for (int32_t i = 1; i <= out.TxtLayerCount(); ++i) ProjectFile_WriteTextLayer(d, *out.TxtLayer(i));
  try {
    d.Close();
    data.SaveToFile(pendingData);
  } catch (EKavroError& e) {
    FileRoad_Remove(pendingDescriptor);
    FileRoad_Remove(pendingData);
    // The user hears of the project, not of the hidden names it is written through.
    e.Message.replace(QDir::toNativeSeparators(pendingData), QDir::toNativeSeparators(FileName))
        .replace(QDir::toNativeSeparators(pendingDescriptor), QDir::toNativeSeparators(FileName));
    throw;
  } catch (...) {
    FileRoad_Remove(pendingDescriptor);
    FileRoad_Remove(pendingData);
    throw;
  }
  // The old data file is kept aside until the new descriptor stands, so a failed rename can
  // put it back.
  const bool hadData = FileRoad_Exists(FileName);
  FileRoad_Remove(oldData);
  QString why;
  const bool ok = (!hadData || ReplaceFile(FileName, oldData, &why)) && ReplaceFile(pendingData, FileName, &why) &&
                  ReplaceFile(pendingDescriptor, descriptor, &why);
  if (!ok) {
    if (hadData && FileRoad_Exists(oldData)) ReplaceFile(oldData, FileName);
    FileRoad_Remove(pendingDescriptor);
    FileRoad_Remove(pendingData);
    throw EWriteError(FileFault_SaveText(FileName, 0, why));
  }
  FileRoad_Remove(oldData);
  return true;
}

void ProjectDescriptorRead(const QString& FileName) {
  TextFile d;
  const QString descriptor = ProjectDescriptorFile(FileName);
  try {
    d.Reset(descriptor);
  } catch (const EInOutError&) {
    throw EReadError(QStringLiteral("The project file \"%1\" cannot be opened: its description \"%2\" is missing or "
                                    "cannot be read.")
                         .arg(FileName, descriptor));
  }
  const int32_t version = ReadInt(d, FileName);
  if (version > ProjectDescriptorVersion) {
    MessageDlg(QStringLiteral("Cannot Open this File. It was created with a more recent version of Kavro Glimmerpane. "
                              "Please download the most recent version from our site: ") +
                   VersionCheck_Address(DownloadPageAddressKey),
               mtInformation, {mbOK}, 0);
    return;
  }
  TKavro_Project& p = *G_CurrentProject;
  TKavro_Output& out = *G_Output;
  struct TLoadingFlag {
    bool& Flag;
    explicit TLoadingFlag(bool& f) : Flag(f) { Flag = true; }
    ~TLoadingFlag() { Flag = false; }
  } loading(p.Loading);

  TMemoryStream data;
  data.LoadFromFile(FileName);
  ReadLine(d, FileName);  // width and height: the picture gives them
  ReadLine(d, FileName);
  if (version >= 3) {
    p.ResolutionX = ReadInt(d, FileName);
    p.ResolutionY = ReadInt(d, FileName);
  }
  if (version >= 5) {
    // Lines 6 to 16 are read under a guard: a bad number ends the group, and the line after it
    // is taken as line 17.
    int32_t* numbers[3] = {&p.UndoDepth, &p.GridX, &p.GridY};
    bool bad = false;
    for (int32_t* n : numbers) {
      int32_t v = 0;
      if (!TryStrToInt(ReadLine(d, FileName).trimmed(), v)) {
        bad = true;
        break;
      }
      *n = v;
    }
    if (!bad) {
      p.ProjectSaveSuffix = ReadLine(d, FileName);
      p.UseGlobalSaveSuffix = IsTrueIgnoringCase(ReadLine(d, FileName));
      p.ProjectNewLayerName = ReadLine(d, FileName);
      p.UseGlobalNewLayerName = IsTrueIgnoringCase(ReadLine(d, FileName));
      p.ProjectBackgroundName = ReadLine(d, FileName);
      p.UseGlobalBackgroundName = IsTrueIgnoringCase(ReadLine(d, FileName));
      p.ProjectLayerFromCopyName = ReadLine(d, FileName);
      p.UseGlobalLayerFromCopyName = IsTrueIgnoringCase(ReadLine(d, FileName));
    }
  }
  const int64_t backgroundLength = ReadInt64(d, FileName);

  data.SetPosition(0);
  ReadPicture(data, backgroundLength, *out.Background, FileName);
  out.Background->SetPixelFormat(pf24bit);

  const int32_t images = ReadInt(d, FileName);
  const int32_t texts = ReadInt(d, FileName);
  ProjectFile_CheckLayerCounts(images, texts, FileName);
  p.ImgLayerCount = images;
  p.TxtLayerCount = texts;
  p.CurrentTxtLayerIndex = texts;

  for (int32_t n = 0; n < images; ++n) {
    const int32_t index = out.AppendImgLayer(std::make_unique<TKavro_Output_Img_Layer>());
    TKavro_Output_Img_Layer& layer = *out.ImgLayer(index);
    layer.Name = UniqueLayerName(out, index, ReadLine(d, FileName));
    ReadLine(d, FileName);
    ReadLine(d, FileName);
    TBitmap picture;
    ReadPicture(data, ReadInt(d, FileName), picture, FileName);
    picture.SetPixelFormat(version == 1 ? pf24bit : pf32bit);
    if (version == 1) {
      // Its colours and its transparency side by side; a single column would leave an empty layer
      // that no save could write.
      if (picture.Width() < 2) Damaged(FileName, QStringLiteral("a layer's picture has no room for its transparency"));
      ImgProc_AlphaFromRightHalf(picture);
    }
    layer.StoredWidth = picture.Width();
    layer.StoredHeight = picture.Height();
    picture.SaveToFile(TempFile_LayerBitmapName(index));
    layer.InMemory = false;
    layer.X = ReadInt(d, FileName);
    layer.Y = ReadInt(d, FileName);
    layer.Transparency = ReadInt(d, FileName);
    layer.BlendMode = ReadInt(d, FileName);
    layer.Visible = ReadLine(d, FileName) == kTrue;
  }
  for (int32_t n = 0; n < texts; ++n)
    ProjectFile_ReadTextLayer(d, *out.TxtLayer(out.AddTxtLayer()), version >= 4, FileName);
}

void ProjectFile_WriteTextLayer(TextFile& F, const TKavro_Output_Txt_Layer& T) {
  F.WriteLn(ProjectFile_OneLine(T.Text));
  F.WriteLn(ProjectFile_OneLine(T.FontName));
  F.WriteLn(QString::number(T.Color));
  F.WriteLn(QString::number(T.FontHeight));
  F.WriteLn(QString::number(T.CharWidth));
  for (uint8_t style : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) F.WriteLn(ProjectFile_Flag(T.Style & style));
  F.WriteLn(QString::number(T.X));
  F.WriteLn(QString::number(T.Y));
  F.WriteLn(QString::number(T.Transparency));
  F.WriteLn(QString::number(T.Angle));
  F.WriteLn(QString::number(T.Spare1));
  F.WriteLn(QString::number(T.Spare2));
  F.WriteLn(ProjectFile_Flag(T.Visible));
}

void ProjectFile_ReadTextLayer(TextFile& F, TKavro_Output_Txt_Layer& T, bool WithStyle, const QString& FileName) {
  T.Text = ReadLine(F, FileName);
  T.FontName = ReadLine(F, FileName);
  T.Color = TColor(ReadInt(F, FileName));
  T.FontHeight = ReadInt(F, FileName);
  T.CharWidth = ReadInt(F, FileName);
  if (WithStyle) {
    T.Style = 0;
    for (uint8_t style : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
      if (IsTrueIgnoringCase(ReadLine(F, FileName))) T.Style |= style;
  }
  T.X = ReadInt(F, FileName);
  T.Y = ReadInt(F, FileName);
  T.Transparency = ReadInt(F, FileName);
  T.Angle = ReadInt(F, FileName);
  T.Spare1 = ReadInt(F, FileName);
  T.Spare2 = ReadInt(F, FileName);
  T.Visible = IsTrueIgnoringCase(ReadLine(F, FileName));
}
