// The save road: the current project goes out as a picture (the composition of its visible
// layers) or as a project file that keeps the layers. The writers put every file under a
// temporary name first, so a failed save leaves the old file and the project's state as they were.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "base/FileFormats.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/RegistrySettings.h"
#include "base/Utils.h"
#include "dialogs/Form_Save.h"
#include "dialogs/MessageQueries.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ProjectFile.h"
#include "document/Kavro_Editor_ProjectLife.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/win/Dialogs.h"

namespace {

QString ExtensionOf(const QString& Name) {
  const QString suffix = QFileInfo(Name).suffix();
  return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

QString FolderOf(const QString& Name) { return IncludeBackslash(QFileInfo(Name).absolutePath()); }

bool FolderExists(const QString& Folder) { return !Folder.isEmpty() && QDir(Folder).exists(); }

// The file types of the pack's save dialog, in its order.
const QLatin1String PictureSaveFilter(
    "Windows Bitmap (BMP)|*.bmp|JPEG (JPG)|*.jpg|Gif (GIF)|*.gif|Portable Network Graphics (PNG)|*.png|"
    "TIFF Bitmap (TIF)|*.tif|PaintBrush (PCX)|*.pcx|Targa Bitmap (TGA)|*.tga|Portable PixMap (PXM)|*.pxm|"
    "Portable PixMap (PPM)|*.ppm|Portable GreyMap (PGM)|*.pgm|Portable Bitmap (PBM)|*.pbm|"
    "JPEG2000 (JP2)|*.jp2|JPEG2000 Code Stream (J2K)|*.j2k|Icon Files (ICO)|*.ico");

// The colour parameter of the writer after a save gives the next save's mode.
TSaveMode SaveModeFromSamples(int32_t SamplesPerPixel) {
  if (SamplesPerPixel == 1) return TSaveMode::OneSample;
  if (SamplesPerPixel == 3) return TSaveMode::ThreeSamples;
  return TSaveMode::OtherSamples;
}

}  // namespace

// ---- proposals

QString TFormMain_Kavro::DefaultSaveExtension() const {
  const TKavro_Project& p = *G_CurrentProject;
  QString ext = ExtensionOf(p.FileName);
  if (ext.isEmpty() || FileFormats_IsExtensionOf(ext, TFileFormat::Project)) {
    ext = QStringLiteral(".bmp");
  } else if (FileFormats_IsExtensionOf(ext, TFileFormat::AllSavable) ||
             FileFormats_IsExtensionOf(ext, TFileFormat::CameraRaw)) {
    ext = FileFormats_DefaultExtension(FileFormats_FormatFromExtension(ext), false);
  }
  const QString pictureExt = ExtensionOf(p.PictureFileName);
  if (!p.FirstSavedFileName.isEmpty() && !pictureExt.isEmpty() &&
      FileFormats_IsExtensionOf(pictureExt, TFileFormat::AllSavable))
    ext = pictureExt;
  return ext;
}

QString TFormMain_Kavro::DefaultSaveFolder() const {
  const QFileInfo file(G_CurrentProject->FileName);
  // A bare name (a new picture) has no folder of its own.
  if (file.path() != QLatin1String(".") && FolderExists(file.path())) return FolderOf(G_CurrentProject->FileName);
  if (FolderExists(G_LastFolder_SaveRaster)) return IncludeBackslash(G_LastFolder_SaveRaster);
  return IncludeBackslash(QDir::homePath());
}

QString TFormMain_Kavro::SuggestSaveName() const {
  const TKavro_Project& p = *G_CurrentProject;
  const QString folder = DefaultSaveFolder();
  const QString ext = DefaultSaveExtension();
  QString base = QFileInfo(p.FileName).completeBaseName();
  QString proposal = folder + base + ext;
  if (!p.FirstSavedFileName.isEmpty()) return proposal;
  if (p.IsFrame) {
    base += QStringLiteral("_Frame_") + QString::number(p.FrameIndex);
    proposal = folder + base + ext;
  }
  if (ExtensionOf(p.FileName).isEmpty()) return proposal;
  const QString suffixed = base + p.SaveSuffix();
  // Looked up by the name's bytes: a name that is not UTF-8 must not seem free and be written over.
  for (int n = 0; FileRoad_Exists(proposal); ++n)
    proposal = folder + suffixed + (n == 0 ? QString() : QLatin1Char('(') + QString::number(n) + QLatin1Char(')')) + ext;
  return proposal;
}

// ---- writer parameters

void TFormMain_Kavro::SetDefaultSaveParams(TImageEnIO& Writer) const {
  const TKavro_Project& p = *G_CurrentProject;
  Writer.Params.DpiX = p.ResolutionX;
  Writer.Params.DpiY = p.ResolutionY;
  Writer.Params.JPEG_Quality = std::max(90, RegReadInteger(QStringLiteral("Settings_General"),
                                                           QStringLiteral("Last_JPEG_Qty"), 92));
  const TBitmap& background = *G_Output->Background;
  const int32_t mean = (background.Width() + background.Height()) / 2;
  const int32_t side = mean >= 64 ? 64 : mean >= 32 ? 32 : 16;
  // The icon writer takes its depth from the picture (24 bits); only the size is chosen here.
  Writer.Params.ICO_Sizes = {{side, side}};
}

void TFormMain_Kavro::CopySourceParams(TImageEnIO& Writer) const {
  const TKavro_Project& p = *G_CurrentProject;
  if (p.SourceFileName.isEmpty() || !QFileInfo(p.SourceFileName).isFile()) return;
  TImageEnIO source;
  try {
    source.ParamsFromFile(p.SourceFileName);
  } catch (const std::exception&) {
    // The source was deleted or is no picture: the defaults stay.
    SetDefaultSaveParams(Writer);
    return;
  }
  Writer.Params = source.Params;
  // The project's own resolution may differ from its source's (a resize changes it).
  Writer.Params.DpiX = p.ResolutionX;
  Writer.Params.DpiY = p.ResolutionY;
  Writer.Params.JPEG_Quality = p.JpegQuality;
}

// ---- pictures

void TFormMain_Kavro::SavePicture() {
  if (!Project_IsOpen()) return;
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  // The stored dialog style: 0 the desktop's file dialog, anything else the program's own.
  SavePictureToFile(G_GlobalOptions && G_GlobalOptions->GL_OPT_SAVE_DLGSTYLE == 0 ? TSavePictureMode::FileDialog
                                                                                  : TSavePictureMode::ProgramDialog);
}

void TFormMain_Kavro::SavePictureToFile(TSavePictureMode Mode) {
  if (!Project_IsOpen()) return;
  // The composition is what the picture is: made afresh from the layers as they are now.
  Recompose();
  TBitmap& picture = Layers_ShownPicture();
  TImageEnIO writer(&picture);
  SetDefaultSaveParams(writer);
  CopySourceParams(writer);
  const QString proposal = SuggestSaveName();
  const QString folder = FolderOf(proposal);
  const QString name = QFileInfo(proposal).fileName();
  const QString ext = ExtensionOf(proposal);
  const bool transparent = G_CurrentProject->SaveMode == TSaveMode::Transparent;
  if (Mode == TSavePictureMode::NoDialog) {
    WritePictureFile(nullptr, writer, picture, false, folder + name,
                     !G_GlobalOptions || G_GlobalOptions->GL_OPT_ASKOWQUICKSAVE);
    return;
  }
  if (Mode == TSavePictureMode::ProgramDialog) {
    if (!Form_Save) {
      GetEditDialog(Form_Save);
      connect(Form_Save, &QObject::destroyed, this, [this] { Form_Save = nullptr; });
    }
    Form_Save->OnSavePicture = [this](QWidget* Sender, TImageEnIO& IO, TBitmap& Bitmap, bool AlphaMode,
                                      const QString& FileName, bool AskOverwrite) {
      return WritePictureFile(Sender, IO, Bitmap, AlphaMode, FileName, AskOverwrite);
    };
    Form_Save->ExecuteSaveDialog(name, ext, picture, writer.Params, folder, transparent);
    return;
  }
  // The file dialog confirms an overwrite itself; it opens on the proposed name's file type.
  QString chosen = name;
  if (!PromptForFileName(chosen, PictureSaveFilter, ext.mid(1), QString(), folder, true)) return;
  if (QFileInfo(chosen).isRelative()) chosen = folder + chosen;
  WritePictureFile(nullptr, writer, picture, transparent, chosen, false);
}

bool TFormMain_Kavro::WritePictureFile(QWidget* Dialog, TImageEnIO& Writer, TBitmap& Picture, bool Transparent,
                                       const QString& FileName, bool AskOverwrite) {
  Q_UNUSED(Dialog);
  if (AskOverwrite && AskOverwriteFile(FileName) == mrNo) return false;
  TKavro_Project& p = *G_CurrentProject;
  Writer.AttachedBitmap(&Picture);
  // The transparent layers go out as a PNG with alpha; any other type gets the ordinary writer,
  // so that the file the project is marked as saved in exists.
  const bool pngWithAlpha = Transparent && FileFormats_IsExtensionOf(ExtensionOf(FileName), TFileFormat::Png);
  bool alphaPng = false;
  if (pngWithAlpha) {
    TBitmap layers;
    alphaPng = Layers_PictureWithTransparency(layers);
    ImgIO_SavePng32(layers, FileName);
  } else {
    ImgIO_SaveThroughIO(Picture, FileName, Writer, true, true);
  }
  // Only a written file changes the project's names and state.
  // A picture written opaque for want of anything transparent stays an ordinary picture.
  Project_MarkPictureSaved(
      p, FileName, Writer.Params.JPEG_Quality,
      alphaPng ? TSaveMode::Transparent : SaveModeFromSamples(pngWithAlpha ? 3 : Writer.Params.SamplesPerPixel));
  G_LastFolder_SaveRaster = FolderOf(FileName);
  UpdateCaption();
  SetTabCaption(FileName);
  return true;
}

// ---- projects

void TFormMain_Kavro::QuickSave() {
  if (!Project_IsOpen()) return;
  const TKavro_Project& p = *G_CurrentProject;
  const QString ext = ExtensionOf(p.FileName);
  if (!ext.isEmpty() && ext.compare(ExtensionOf(p.PictureFileName), Qt::CaseInsensitive) == 0) {
    if (p.SaveMode != TSaveMode::Transparent)
      SavePictureToFile(TSavePictureMode::NoDialog);
    else
      SavePicture();
  } else if ((!ext.isEmpty() && FileFormats_IsExtensionOf(ext, TFileFormat::Project)) || p.ImgLayerCount > 0 ||
             p.TxtLayerCount > 0) {
    SaveProjectAs();
  } else {
    SavePicture();
  }
}

void TFormMain_Kavro::SaveProjectAs() {
  if (!Project_IsOpen()) return;
  const QString start = FormMain_ExistingFolderOrHome(!G_LastFolder_SaveProject.isEmpty() ? G_LastFolder_SaveProject
                                                                                        : G_LastFolder_Projects);
  QString name = start + QFileInfo(G_CurrentProject->FileName).completeBaseName();
  if (!PromptForFileName(name, QStringLiteral("Kavro 4.0 Project|*.kcs"), QStringLiteral("kcs"), QString(), start,
                         true))
    return;
  // The file dialog has asked about an existing file already.
  WriteProjectFile(name, false);
}

bool TFormMain_Kavro::WriteProjectFile(const QString& FileName, bool AskOverwrite) {
  if (AskOverwrite && AskOverwriteFile(FileName) == mrNo) return false;
  if (!Project_SaveAsProjectFile(FileName)) return false;
  // The full name: the next proposal starts in the project's folder.
  G_LastFolder_SaveProject = FolderOf(FileName);
  UpdateCaption();
  SetTabCaption(FileName);
  return true;
}

// ---- commands

void TFormMain_Kavro::MenuItem_File_SaveFileClick() { SavePicture(); }

void TFormMain_Kavro::MenuItem_File_QuickSaveClick() {
  if (!Project_IsOpen()) return;
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  QuickSave();
}

void TFormMain_Kavro::MenuItem_File_SaveKavroClick() {
  if (!Project_IsOpen()) return;
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  SaveProjectAs();
}

void TFormMain_Kavro::ConnectSaveCommands() {
  SetCommandHandler(QStringLiteral("MenuItem_File_SaveFile"), [this] { MenuItem_File_SaveFileClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_QuickSave"), [this] { MenuItem_File_QuickSaveClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_SaveKavro"), [this] { MenuItem_File_SaveKavroClick(); });
}
