// The project tabs: parking the current project in its own project folder, switching to another
// one and closing projects, with the view state of a parked project in "environment.dat", and
// the window and tab captions.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <algorithm>
#include <cmath>

#include "base/Globals.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_Undo_Defs.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "kg_version.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StrConv.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"

namespace {

constexpr int32_t SelUndoFiles = 50;

QString MaskTempFile() { return G_InstanceTempFolder + QStringLiteral("maskobj.bmp"); }

QString FileNameOnly(const QString& Path) { return QFileInfo(Path).fileName(); }

// Moves From to To, replacing To; nothing when From is missing.
void MoveFile(const QString& From, const QString& To) {
  if (!QFile::exists(From)) return;
  QFile::remove(To);
  QFile::rename(From, To);
}

QString WithSeparator(const QString& Folder) {
  return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

}  // namespace

// ---- parking

bool TFormMain_Kavro::ParkCurrentProject() {
  if (OpenProjectCount() == 0 || !G_CurrentProject || !G_CurrentProject->Ready || !G_Output) return true;
  PrepareForPark();
  BackgroundSave_WaitAll();
  // The stack stays in memory while there is room: nothing is written or read back then.
  const bool inMemory = Editor_OutputFitsInMemory();
  if (!SaveProjectFolder(G_ProjectsShell->ActiveIndex, inMemory)) return false;
  DeleteWorkingFiles();
  UnbindCurrentProject(inMemory);
  ClearCanvas();
  return true;
}

void TFormMain_Kavro::PrepareForPark() {
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  Timer_Selections->stop();
  Editor_Wait(false, -1, -1);
}

bool TFormMain_Kavro::SaveProjectFolder(int32_t Index, bool KeepPictures) {
  const QString folder = TempFile_ProjectFolderName(Index);
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  if (!SaveProjectSnapshot(Index, TempFile_ProjectFolder(Index), KeepPictures)) return false;
  SaveEnvironment(folder);
  return true;
}

bool TFormMain_Kavro::SaveProjectSnapshot(int32_t n, const QString& Folder, bool KeepPictures) {
  // A snapshot that could not be made complete leaves the project current with its files.
  if (!ProjectSnapshotWrite(n, KeepPictures)) return false;
  MoveFile(TempFile_InitialBitmapName(), TempFile_ProjectInitialBitmapName(n));
  if (Mask_TempFileExists() && G_Mask) {
    G_Mask->SetMaskBitmap(G_Mask->MaskBitmap.get(), true, false);
    MoveFile(MaskTempFile(), Folder + QStringLiteral("maskobj.bmp"));
  }
  for (int32_t slot = 1; slot <= UNDO_MAX_RECORDS; ++slot) {
    const QString name = Undo_RecordFileName(slot);
    MoveFile(name, Folder + FileNameOnly(name));
  }
  for (int32_t i = 1; i <= SelUndoFiles; ++i) {
    const QString name = TempFile_UndoMaskName(i);
    MoveFile(name, Folder + FileNameOnly(name));
  }
  return true;
}

void TFormMain_Kavro::DeleteWorkingFiles() {
  for (int32_t i = 1; i <= SelUndoFiles; ++i) QFile::remove(TempFile_UndoMaskName(i));
  if (G_Output)
    for (int32_t i = 1; i <= G_Output->ImgLayerCount(); ++i) QFile::remove(TempFile_LayerBitmapName(i));
  QFile::remove(TempFile_InitialBitmapName());
  QFile::remove(MaskTempFile());
}

void TFormMain_Kavro::ClearCanvas() {
  if (OpenProjectCount() <= 1) {
    Image1->Picture().SetSize(0, 0);
    Image1->update();
  }
  Label_layer->clear();
}

// ---- switching

void TFormMain_Kavro::SwitchToProject(int32_t Index) {
  if (OpenProjectCount() == 0) return;
  G_ProjectsShell->SetActiveIndex(std::min(std::max(0, Index), OpenProjectCount() - 1));
  G_CurrentProject = G_ProjectsShell->ActiveProject();
  RestoreProjectFolder(G_ProjectsShell->ActiveIndex);
  {
    const QSignalBlocker block(TabPageControl);
    TabPageControl->setCurrentIndex(G_ProjectsShell->ActiveIndex);
  }
  // The restored stack has no composition yet: every visible layer is drawn again.
  if (RefreshView) RefreshView(false, false);
  QueueWindowRefresh();
}

void TFormMain_Kavro::RestoreProjectFolder(int32_t Index) {
  const QString folder = TempFile_ProjectFolder(Index);
  QFile::remove(TempFile_InitialBitmapName());
  MoveFile(TempFile_ProjectInitialBitmapName(Index), TempFile_InitialBitmapName());
  RestoreProjectSnapshot(Index, folder);
  LoadEnvironment(folder, folder + QStringLiteral("environment.dat"));
}

void TFormMain_Kavro::RestoreProjectSnapshot(int32_t n, const QString& Folder) {
  const bool inMemory = G_CurrentProject && G_CurrentProject->ParkedOutput;
  BindNewOutput();
  if (inMemory)
    ProjectSnapshotReturnFiles(n);
  else
    ProjectSnapshotRead(n);
  // Each layer's picture is read back now, so its size is known before anything shows it.
  if (G_Output && !inMemory)
    for (int32_t i = 1; i <= G_Output->ImgLayerCount(); ++i) {
      TBitmap picture;
      try {
        Layers_LoadBitmap(false, i, picture);
      } catch (const EKavroError&) {
        // A missing working file is skipped, as every step of restoring skips one.
      }
    }
  Layers_OffsetAndScaleAll(TLayersOffsetScale{}, false, false, 0);
  for (int32_t slot = 1; slot <= UNDO_MAX_RECORDS; ++slot) {
    const QString name = Undo_RecordFileName(slot);
    MoveFile(Folder + FileNameOnly(name), name);
  }
  for (int32_t i = 1; i <= SelUndoFiles; ++i) {
    const QString name = TempFile_UndoMaskName(i);
    MoveFile(Folder + FileNameOnly(name), name);
  }
  const QString parkedMask = Folder + QStringLiteral("maskobj.bmp");
  if (QFile::exists(parkedMask) && G_Mask) {
    MoveFile(parkedMask, MaskTempFile());
    G_Mask->LoadFromFile(MaskTempFile(), false, true);
  }
}

// ---- closing

bool TFormMain_Kavro::CloseCurrentProject() {
  if (OpenProjectCount() == 0) return false;
  if (BatchRunning && BatchRunning()) {
    MessageDlg(QStringLiteral("Impossible to delete projects while batch processing is running"), mtInformation,
               {mbOK}, 0);
    return false;
  }
  const int32_t active = G_ProjectsShell->ActiveIndex;
  if (!AskCloseProject(active)) return false;
  if (!ParkCurrentProject()) return false;
  RemoveProjectFolder(active);
  // The closed project goes; nothing is current until another one is switched to.
  G_CurrentProject = nullptr;
  G_ProjectsShell->DeleteProject(active);
  return true;
}

void TFormMain_Kavro::DiscardNewProject(int32_t ReturnTo) {
  const int32_t active = G_ProjectsShell->ActiveIndex;
  DeleteWorkingFiles();
  UnbindCurrentProject(false);
  ClearCanvas();
  RemoveProjectFolder(active);
  G_CurrentProject = nullptr;
  G_ProjectsShell->DeleteProject(active);
  if (OpenProjectCount() > 0) SwitchToProject(ReturnTo);
}

void TFormMain_Kavro::RemoveProjectFolder(int32_t Index) {
  const int32_t count = OpenProjectCount();
  if (count <= 1 || Index >= count - 1) return;
  {
    const QSignalBlocker block(TabPageControl);
    for (int32_t i = Index; i < count - 1 && i + 1 < TabPageControl->count(); ++i) {
      TabPageControl->setTabText(i, TabPageControl->tabText(i + 1));
      TabPageControl->setTabIcon(i, TabPageControl->tabIcon(i + 1));
    }
  }
  QDir(TempFile_ProjectFolderName(Index)).removeRecursively();
  for (int32_t b = Index + 1; b < count; ++b) {
    QDir().rename(TempFile_ProjectFolderName(b), TempFile_ProjectFolderName(b - 1));
    QFile::rename(TempFile_ProjectFolder(b - 1) + QStringLiteral("project") + QString::number(b) + QStringLiteral(".dat"),
                  TempFile_ProjectDatName(b - 1));
  }
}

void TFormMain_Kavro::MenuItem_File_CloseClick() {
  if (CloseCurrentProject()) SwitchToProject(G_ProjectsShell->ActiveIndex - 1);
}

void TFormMain_Kavro::MenuItem_File_CloseAllClick() {
  if (!ParkCurrentProject()) return;
  for (int32_t i = OpenProjectCount() - 1; i >= 0; --i) {
    SwitchToProject(i);
    if (!CloseCurrentProject() && i > 0) ParkCurrentProject();
  }
  // A refused project that was parked again must not stay without a current one.
  if (OpenProjectCount() > 0 && !Project_IsOpen()) SwitchToProject(G_ProjectsShell->ActiveIndex);
}

// ---- the tab strip

void TFormMain_Kavro::TabPageControlChange() {
  if (OpenProjectCount() <= 1) return;
  const int32_t index = TabPageControl->currentIndex();
  if (index == G_ProjectsShell->ActiveIndex && Project_IsOpen()) return;
  if (!ParkCurrentProject()) {
    const QSignalBlocker block(TabPageControl);
    TabPageControl->setCurrentIndex(G_ProjectsShell->ActiveIndex);
    return;
  }
  SwitchToProject(index);
}

void TFormMain_Kavro::ProjectAdded(QObject*, int32_t Index) {
  QueueWindowRefresh();
  if (!G_ProjectsShell || Index < 0 || Index >= G_ProjectsShell->Count()) return;
  AddTab(Index);
  ImageList_Projects_Tabs.emplace_back();
  TabPageControl->tabBar()->update();
}

void TFormMain_Kavro::ProjectRemoved(QObject*, int32_t) {
  QueueWindowRefresh();
  const int32_t active = G_ProjectsShell ? G_ProjectsShell->ActiveIndex : 0;
  if (active >= 0 && active < int32_t(ImageList_Projects_Tabs.size()))
    ImageList_Projects_Tabs.erase(ImageList_Projects_Tabs.begin() + active);
  {
    // The captions after the closed tab were moved left already: the last page goes.
    const QSignalBlocker block(TabPageControl);
    if (TabPageControl->count() > 0) {
      QWidget* page = TabPageControl->widget(TabPageControl->count() - 1);
      TabPageControl->removeTab(TabPageControl->count() - 1);
      delete page;
    }
  }
  FitTabStrip();
  if (OpenProjectCount() == 0) {
    TabPageControl->setVisible(false);
    ImageList_Projects_Tabs.clear();
    EnterNoProjectState();
  }
}

void TFormMain_Kavro::AddTab(int32_t Index) {
  const QSignalBlocker block(TabPageControl);
  auto* page = new QWidget(TabPageControl);
  const int32_t at = TabPageControl->insertTab(std::min(Index, int32_t(TabPageControl->count())), page, QString());
  TabPageControl->setCurrentIndex(at);
  TabPageControl->setVisible(true);
  FitTabStrip();
}

void TFormMain_Kavro::FitTabStrip() {
  if (!TabPageControl) return;
  TabPageControl->setFixedHeight(TabPageControl->tabBar()->sizeHint().height() + 4);
}

void TFormMain_Kavro::SetTabCaption(const QString& FileName) {
  if (!TabPageControl || !G_ProjectsShell) return;
  const int32_t active = G_ProjectsShell->ActiveIndex;
  if (active < 0 || active >= TabPageControl->count()) return;
  const QFileInfo info(FileName);
  QString name = info.completeBaseName();
  if (name.size() > 24) name = LeftChars(name, 24) + QStringLiteral("..");
  QString caption = QLatin1Char(' ') + name;
  if (G_CurrentProject && G_CurrentProject->IsFrame)
    caption += QStringLiteral("_Frame_") + QString::number(G_CurrentProject->FrameIndex);
  if (!info.suffix().isEmpty()) caption += QLatin1Char('.') + info.suffix();
  TabPageControl->setTabText(active, caption);
}

// ---- the environment file

void TFormMain_Kavro::SaveEnvironment(const QString& Folder) {
  const QStringList lines{
      QStringLiteral("Kavro Environment Data file v."),
      QStringLiteral(KG_VERSION),
      QString::number(KG_BUILD),
      QString::number(G_Mask && G_Mask->Active ? 1 : 0),
      QStringLiteral("0"),
      QString::number(int64_t(std::nearbyint(double(View_Zoom) * 100))),
      QString::number(View_ScrollX),
      QString::number(View_ScrollY),
      QString::number(G_WorkArea.WorkArea_Left),
      QString::number(G_WorkArea.WorkArea_Top),
      QString::number(G_WorkArea.WorkArea_Right),
      QString::number(G_WorkArea.WorkArea_Bottom),
      QString::number(G_SelUndoPosition),
      QString::number(G_TextLayersCurrent ? 1 : 0),
      QString::number(ToolId_ToByte(G_CurrentToolId)),
      QString::number(G_EditMode),
  };
  QByteArray text;
  for (const QString& line : lines) text += line.toLatin1() + "\r\n";
  const QString name = WithSeparator(Folder) + QStringLiteral("environment.dat");
  if (!WriteFileAtomic(name, text.constData(), text.size()))
    throw EFCreateError(QStringLiteral("Cannot create file \"") + name + QLatin1Char('"'));
}

void TFormMain_Kavro::LoadEnvironment(const QString&, const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EFOpenError(QStringLiteral("Cannot open file \"") + FileName + QLatin1Char('"'));
  QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  auto line = [&lines](int i) -> const QString& {
    if (i >= lines.size()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return lines[i];
  };
  if (G_Mask) G_Mask->Active = line(3) != QLatin1String("0");
  View_Zoom = float(StrToInt(line(5)) / 100.0);
  if (G_Output && G_Output->Background) {
    ScrollBar1->setMaximum(G_Output->Background->Width());
    ScrollBar2->setMaximum(G_Output->Background->Height());
  }
  View_ScrollX = StrToInt(line(6));
  ScrollBar1->setValue(View_ScrollX);
  View_ScrollY = StrToInt(line(7));
  ScrollBar2->setValue(View_ScrollY);
  G_WorkArea.WorkArea_Left = StrToInt(line(8));
  G_WorkArea.WorkArea_Top = StrToInt(line(9));
  G_WorkArea.WorkArea_Right = StrToInt(line(10));
  G_WorkArea.WorkArea_Bottom = StrToInt(line(11));
  G_SelUndoPosition = StrToInt(line(12));
  const int32_t mode = StrToInt(line(13));
  if (mode == 0 || mode == 1) G_TextLayersCurrent = mode == 1;
  G_CurrentToolId = ToolId_FromByte(Byte(StrToInt(line(14)) & 0xFF));
  G_EditMode = StrToInt(line(15)) & 0xFF;
  ActivateProject(false);
}

// ---- commands

void TFormMain_Kavro::ConnectProjectCommands() {
  connect(TabPageControl, &QTabWidget::currentChanged, this, [this](int) { TabPageControlChange(); });
  // The tab strip's menu acts on the current project: a right click first makes its tab current,
  // as a left click does, so that the menu never closes another project than the one pointed at.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  QAction* close = PopupMenu1->addAction(QStringLiteral("&Close Project"));
  close->setObjectName(QStringLiteral("CloseProject1"));
  connect(close, &QAction::triggered, this, [this] { MenuItem_File_CloseClick(); });
  QTabBar* tabs = TabPageControl->tabBar();
  tabs->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tabs, &QWidget::customContextMenuRequested, this, [this, tabs](const QPoint& At) {
    const int tab = tabs->tabAt(At);
    if (tab < 0) return;
    TabPageControl->setCurrentIndex(tab);
    if (TabPageControl->currentIndex() == tab) PopupMenu1->popup(tabs->mapToGlobal(At));
  });
  SetCommandHandler(QStringLiteral("MenuItem_File_OpenFile"), [this] { MenuItem_File_OpenFileClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_OpenKavro"), [this] { MenuItem_File_OpenKavroClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_Close"), [this] { MenuItem_File_CloseClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_CloseAll"), [this] { MenuItem_File_CloseAllClick(); });
}
