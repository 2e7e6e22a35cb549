// The open road: every way of bringing pictures and projects into the editor ends here. Each
// opener parks the current project first and makes one new project per picture, page or
// project file, which gets a tab, becomes current and is shown.
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>

#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "base/FileFormats.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/RecentLists.h"
#include "base/Utils.h"
#include "document/ImageIO.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Clipboard.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ProjectFile.h"
#include "document/Kavro_Editor_ProjectLife.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageEnView.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"

namespace {

QString ExtensionOf(const QString& Name) {
  const QString suffix = QFileInfo(Name).suffix();
  return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// Why a name given to open is no file that can be read; empty when it is one. Looked up by the
// name's bytes, which need not be UTF-8.
QString NotAFileReason(const QString& Name) {
  const QByteArray bytes = FileName_ToBytes(Name);
  struct stat st {};
  if (::stat(bytes.constData(), &st) != 0) return QStringLiteral("there is no such file");
  if (S_ISDIR(st.st_mode)) return QStringLiteral("it is a folder, not a picture");
  if (!S_ISREG(st.st_mode)) return QStringLiteral("it is not a file");
  if (::access(bytes.constData(), R_OK) != 0) return QStringLiteral("you have no permission to read it");
  return QString();
}

QString FolderOf(const QString& Name) { return QFileInfo(Name).absolutePath() + QLatin1Char('/'); }

// Name goes to the front of a recent list: inserted when it is not among the first five, else
// moved from where it was found.
void MoveToFront(TStringList& List, int Found, const QString& Name) {
  if (Found < 0) {
    List.Insert(0, Name);
  } else if (Found > 0) {
    List.Move(Found, 0);
  }
}

// The last steps of every new project: the initial picture is written (at once when the project
// is parked again right away), the canvas follows the background, and the project is shown.
void ShowNewProject(TFormMain_Kavro& Form, bool SyncInitialSave) {
  if (SyncInitialSave)
    TempFile_SaveBitmap(*G_Output->Background, TempFile_InitialBitmapName());
  else
    Project_SaveInitialBitmapAsync(*G_Output->Background, &Form);
  Layers_OffsetAndScaleAll(TLayersOffsetScale{}, false, false, 0);
  Form.ActivateProject(true);
  if (Form.RefreshView) Form.RefreshView(true, false);
  Editor_Wait(false, -1, -1);
}

// A picture with alpha opens as a white background with the picture as its one image layer.
void OpenAlphaPictureOf(TFormMain_Kavro& Form, const TPictureFile& File) {
  TBitmap picture;
  QString damage;
  ImgIO_LoadAlphaPicture(picture, File, &damage);
  TBitmap background;
  Project_WhiteBackgroundFor(picture, background);
  if (!Form.ParkCurrentProject()) return;
  Form.CreateProjectFromBitmap(std::move(background), Utils_GetExactPathName(File.Name), 96, 96, false, 0, false);
  Project_AddAlphaPictureLayer(picture);
  Form.ReportDamage(damage);
}

}  // namespace

QString FormMain_ExistingFolderOrHome(const QString& Folder) {
  if (!Folder.isEmpty() && FileRoad_IsFolder(Folder)) return IncludeBackslash(FileName_Absolute(Folder));
  return IncludeBackslash(QDir::homePath());
}

void TFormMain_Kavro::OpenFiles(TStringList* Files, const TOpenFileRecords* Records, bool ClearAfter) {
  if (!Files) return;
  QStringList notFiles;
  std::vector<std::exception_ptr> failures;
  {
    const int count = Files->Count();
    const bool useRecords = Records && int(Records->size()) == count;
    const bool several = count > 1;
    G_OpeningFiles = true;
    struct TEnd {
      TStringList* Files;
      bool ClearAfter;
      ~TEnd() {
        if (ClearAfter) Files->Clear();
        G_OpeningFiles = false;
      }
    } end{Files, ClearAfter};
    for (int i = 0; i < count; ++i) {
      const QString name = Files->Strings(i);
      if (const QString why = NotAFileReason(name); !why.isEmpty()) {
        notFiles << QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(name), why);
        continue;
      }
      // A file that cannot be opened is reported on its own; the files after it still open.
      try {
        const QString ext = ExtensionOf(name);
        if (FileFormats_IsExtensionOf(ext, TFileFormat::LayeredPsd)) {
          OpenLayeredPsd(name);
        } else if (FileFormats_IsExtensionOf(ext, TFileFormat::Project)) {
          if (ParkCurrentProject()) OpenProjectFile(name, several);
        } else {
          OpenPictureFile(name, useRecords ? &(*Records)[size_t(i)] : nullptr, several);
        }
      } catch (const std::exception&) {
        // An opener that failed after parking would leave the tabs without a current project: the
        // parked one comes back before the error is reported.
        if (OpenProjectCount() > 0 && !Project_IsOpen()) SwitchToProject(G_ProjectsShell->ActiveIndex);
        failures.push_back(std::current_exception());
      }
    }
  }
  // Said once the road has ended: a picture handed over while a box shows opens meanwhile, under
  // the box, which the main window owns.
  for (const std::exception_ptr& failure : failures) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      Globals_LogException(this, e);
    }
  }
  if (!notFiles.isEmpty())
    MessageDlg(QStringLiteral("These cannot be opened:\n\n") + notFiles.join(QLatin1Char('\n')), mtError, {mbOK}, 0);
}

void TFormMain_Kavro::OpenFileList(TStringList* Files, bool ClearAfter) { OpenFiles(Files, nullptr, ClearAfter); }

void TFormMain_Kavro::OpenPictureFile(const QString& Name, const TOpenFileRecord* Record, bool Several) {
  // Read once: every question below and the pixels come from these bytes.
  TPictureFile file = ImgIO_ReadPictureFile(Name);
  if (ImgIO_HasAlpha(file)) {
    OpenAlphaPictureOf(*this, file);
    return;
  }
  int32_t from = 0, to = 0, frames = 1, step = 0;
  ImgIO_AskFrameRange(file, from, to, frames, step);
  QString rawOptions;
  // The options window belongs to camera raw files only.
  const bool askRaw = FileFormats_IsExtensionOf(ExtensionOf(Name), TFileFormat::CameraRaw) &&
                      !(G_GlobalOptions && G_GlobalOptions->GL_OPT_RAW_KEEPSETTINGS);
  ImgIO_AskRawOptions(Name, rawOptions, askRaw);
  const QString exactName = Utils_GetExactPathName(Name);
  int32_t page = from;
  bool lastPending = false;
  while (page <= to || lastPending) {
    if (!ParkCurrentProject()) return;
    TBitmap bitmap;
    int32_t dpi = 0;
    QString damage;
    ImgIO_LoadPictureForProject(bitmap, file, page, rawOptions, dpi, &damage);
    // One picture of the file: its bytes are not kept beside the new project.
    if (step == 0 || to == from) file = TPictureFile{};
    if (Record && (Record->RotationMark == 0 || Record->RotationMark == 2)) {
      // Grown, so that a quarter turn of an oblong picture keeps all of it.
      ImgProc_RotateDegrees(bitmap, Record->RotationMark == 0 ? -90 : 90, true, int32_t(clWhite),
                            TPoint{bitmap.Width() / 2, bitmap.Height() / 2});
    }
    CreateProjectFromBitmap(std::move(bitmap), exactName, dpi, dpi, to > from, page, Several || to > from);
    ReportDamage(damage);
    if (step == 0 || to == from) break;
    const int32_t opened = page;
    page += step;
    if (lastPending) {
      lastPending = false;
    } else if (page > to && opened != to) {
      page = to;
      lastPending = true;
    }
  }
}

// A picture whose data ended early is open with the rows that were there: the user is told, once
// it shows, and the project keeps the words for the batch report.
void TFormMain_Kavro::ReportDamage(const QString& Words) {
  if (Words.isEmpty()) return;
  if (Project_IsOpen()) Project_NoteSourceDamage(*G_CurrentProject, Words);
  MessageDlg(Words, mtWarning, {mbOK}, 0);
}

void TFormMain_Kavro::OpenLayeredPsd(const QString& Name) {
  // Read once: the layers and the merged picture come from these bytes. The reader's own words
  // name the file and its fault.
  const TPictureFile file = ImgIO_ReadPictureFile(Name);
  auto view = std::make_unique<TImageEnView>();
  view->hide();
  QString damage;
  ImgIO_LoadIntoView(*view, file, &damage);
  if (view->LayersCount() < 1)
    throw EInvalidGraphic(QStringLiteral("\"%1\" cannot be opened: the file is damaged (PSD: no layers)")
                              .arg(QDir::toNativeSeparators(Name)));
  if (!ParkCurrentProject()) return;
  TBitmap background;
  view->Layers[0].Bitmap.CopyToBitmap(background);
  background.SetPixelFormat(pf24bit);
  CreateProjectFromBitmap(std::move(background), Utils_GetExactPathName(Name), 120, 120, false, 0, true);
  Project_AddPsdLayers(*view, file);
  ReportDamage(damage);
}

void TFormMain_Kavro::OpenProjectFile(const QString& Name, bool Several) {
  if (FileRoad_Exists(Name) && G_RecentProjects) {
    MoveToFront(*G_RecentProjects, ProjectHistory_IndexOf(Name), Name);
    // The recent-projects menu is rebuilt when it is opened.
  }
  const int32_t previous = G_ProjectsShell->ActiveIndex;
  Project_CreateFromProjectFile(Name);
  SetZoom(1.0f);
  SetTabCaption(Name);
  // A file that gives no picture leaves no project behind: its tab goes before the error is told.
  try {
    ProjectDescriptorRead(Name);
  } catch (...) {
    DiscardNewProject(previous);
    throw;
  }
  if (G_Output->Background->Empty()) {
    DiscardNewProject(previous);
    return;
  }
  ShowNewProject(*this, Several);
}

void TFormMain_Kavro::CreateProjectFromBitmap(const TBitmap& Bitmap, const QString& FileName, int32_t ResolutionX,
                                              int32_t ResolutionY, bool IsFrame, int32_t FrameIndex,
                                              bool SyncInitialSave) {
  TBitmap copy;
  copy.Assign(Bitmap);
  CreateProjectFromBitmap(std::move(copy), FileName, ResolutionX, ResolutionY, IsFrame, FrameIndex, SyncInitialSave);
}

void TFormMain_Kavro::CreateProjectFromBitmap(TBitmap&& Bitmap, const QString& FileName, int32_t ResolutionX,
                                              int32_t ResolutionY, bool IsFrame, int32_t FrameIndex,
                                              bool SyncInitialSave) {
  // Weighed before the project is added: a refusal half-way would leave a broken tab, and the
  // kernel ends a program that runs out.
  Editor_RequireRoomForProject(Bitmap.Width(), Bitmap.Height());
  if (!QFileInfo(FileName).path().isEmpty() && QFileInfo(FileName).path() != QLatin1String(".") &&
      FileRoad_Exists(FileName) && G_RecentFiles)
    MoveToFront(*G_RecentFiles, FileHistory_IndexOf(FileName), FileName);
  Project_CreateFromPicture(std::move(Bitmap), FileName, ResolutionX, ResolutionY, IsFrame, FrameIndex);
  SetTabCaption(FileName);
  SetZoom(1.0f);
  ShowNewProject(*this, SyncInitialSave);
}

void TFormMain_Kavro::ActivateProject(bool NewContent) {
  struct TResume {
    bool& Flag;
    ~TResume() { Flag = false; }
  } resume{RepaintSuspended};
  RepaintSuspended = true;
  // A drag begun on the project shown before never reaches this one.
  DropCanvasDrag();
  if (OpenProjectCount() == 1) {
    EnterProjectState();
    RestorePalettes();
  }
  if (NewContent)
    ZoomToFit(false);
  else
    SetZoom(View_Zoom);
  UpdateViewButtons();
  UpdateUndoGauge();
  UpdateUndoButtons();
  UpdateSelectionCommands();
  RefreshImageLayerList();
  RefreshTextLayerGrid();
  RefreshLayerToolbar();
  // The stored mode is applied in full, also when it equals the one shown.
  const int32_t mode = G_EditMode;
  G_EditMode = -1;
  SetEditMode(mode);
  if (OnSelectTool) OnSelectTool(G_CurrentToolId);
  LayerModeChanged(nullptr);
  UpdateCaption();
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  QueueWindowRefresh();
}

void TFormMain_Kavro::MenuItem_File_OpenFileClick() {
  QStringList names;
  if (!PromptForFileNames(names,
                          FileFormats_BuildFileMask(TFileFormat::AllReadable, QStringLiteral(";"))
                              .prepend(QStringLiteral("All pictures|")),
                          QString(), FormMain_ExistingFolderOrHome(G_LastFolder_Files)))
    return;
  TStringList files;
  for (const QString& name : names) files.Add(name);
  OpenFiles(&files, nullptr, true);
  if (!names.isEmpty()) G_LastFolder_Files = FolderOf(names.first());
}

void TFormMain_Kavro::MenuItem_File_OpenKavroClick() {
  const QString start =
      FormMain_ExistingFolderOrHome(!G_LastFolder_Projects.isEmpty() ? G_LastFolder_Projects : G_LastFolder_SaveProject);
  QStringList names;
  if (!PromptForFileNames(names, QStringLiteral("Kavro 4.0 Projects|*.kcs"), QString(), start)) return;
  // Opened as any chosen file is: a project that cannot be read is told and the one before comes back.
  TStringList files;
  for (const QString& name : names) files.Add(name);
  OpenFiles(&files, nullptr, true);
  if (!names.isEmpty()) G_LastFolder_Projects = FolderOf(names.first());
}
