// The project tabs: the window's side of parking the current project, switching to another one
// and closing projects (the model does the work, document/Kavro_Editor_Parking.h), and the tab
// captions.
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

#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Parking.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StrConv.h"
#include "platform/win/Dialogs.h"

// ---- parking

bool TFormMain_Kavro::ParkCurrentProject() {
  // Having nothing to park counts as success, so callers can go on to open or switch. False is
  // left for a parking that failed.
  if (OpenProjectCount() == 0 || !G_CurrentProject || !G_CurrentProject->Ready || !G_Output) return true;
  PrepareForPark();
  // On failure the canvas is not cleared, because the project is still the current one.
  if (!Project_ParkCurrent()) return false;
  ClearCanvas();
  return true;
}

void TFormMain_Kavro::PrepareForPark() {
  // The pointer is released and the pending layer tool committed before parking, so that
  // unfinished work goes into the project it belongs to. The selection timer is stopped so that it
  // cannot fire while no project is current.
  LetGoOfCanvas();
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  Timer_Selections->stop();
  Editor_Wait(false, -1, -1);
}

void TFormMain_Kavro::ClearCanvas() {
  // The picture is emptied just when this is the last project. Otherwise the old image stays until
  // the next project is drawn over it, which avoids a blank canvas during a switch.
  if (OpenProjectCount() <= 1) {
    Image1->Picture().SetSize(0, 0);
    Image1->update();
  }
  Label_layer->clear();
}

// ---- switching

void TFormMain_Kavro::SwitchToProject(int32_t Index) {
  if (OpenProjectCount() == 0) return;
  // The tab is chosen below from ActiveIndex and not from Index, because closing a project passes
  // ActiveIndex - 1, which can be -1.
  Project_BringBack(Index);
  ShowBroughtBackProject();
  {
    // Without the blocker, currentChanged would call TabPageControlChange and begin another switch
    // in the middle of this one.
    const QSignalBlocker block(TabPageControl);
    TabPageControl->setCurrentIndex(G_ProjectsShell->ActiveIndex);
  }
  // The restored stack has no composition yet: every visible layer is drawn again.
  if (RefreshView) RefreshView(false, false);
  QueueWindowRefresh();
}

void TFormMain_Kavro::ShowBroughtBackProject() {
  if (G_Output && G_Output->Background) {
    // The ranges are set before the values, since a scroll bar clamps its value to its range and
    // would lose a position beyond the previous project's size.
    ScrollBar1->setMaximum(G_Output->Background->Width());
    ScrollBar2->setMaximum(G_Output->Background->Height());
  }
  ScrollBar1->setValue(View_ScrollX);
  ScrollBar2->setValue(View_ScrollY);
  ActivateProject(false);
}

// ---- closing

bool TFormMain_Kavro::CloseCurrentProject() {
  if (OpenProjectCount() == 0) return false;
  if (BatchRunning && BatchRunning()) {
    MessageDlg(QStringLiteral("Impossible to delete projects while batch processing is running"), mtInformation,
               {mbOK}, 0);
    return false;
  }
  // Remembered before parking, so that the project asked about is also the one closed.
  const int32_t active = G_ProjectsShell->ActiveIndex;
  // The question needs the pointer.
  LetGoOfCanvas();
  // The question comes before parking, so a refusal leaves the project open and current. After a
  // successful close no project is current, and the caller has to bring one back.
  if (!AskCloseProject(active)) return false;
  if (!ParkCurrentProject()) return false;
  Projects_CloseParked(active);
  return true;
}

void TFormMain_Kavro::DiscardNewProject(int32_t ReturnTo) {
  ClearCanvas();
  Project_DiscardCurrent();
  if (OpenProjectCount() > 0) SwitchToProject(ReturnTo);
}

void TFormMain_Kavro::MenuItem_File_CloseClick() {
  if (CloseCurrentProject()) SwitchToProject(G_ProjectsShell->ActiveIndex - 1);
}

void TFormMain_Kavro::MenuItem_File_CloseAllClick() {
  if (!ParkCurrentProject()) return;
  // Going from the last index down means that a removal does not shift the projects still to be
  // visited.
  for (int32_t i = OpenProjectCount() - 1; i >= 0; --i) {
    SwitchToProject(i);
    // A project the user keeps is parked so that the next one can be brought back. The one at
    // index 0 stays current, as nothing follows it.
    if (!CloseCurrentProject() && i > 0) ParkCurrentProject();
  }
  // A refused project that was parked again must not stay without a current one.
  if (OpenProjectCount() > 0 && !Project_IsOpen()) SwitchToProject(G_ProjectsShell->ActiveIndex);
}

// ---- the tab strip

void TFormMain_Kavro::TabPageControlChange() {
  if (OpenProjectCount() <= 1) return;
  const int32_t index = TabPageControl->currentIndex();
  // A change to the tab of the project already open needs no parking.
  if (index == G_ProjectsShell->ActiveIndex && Project_IsOpen()) return;
  if (!ParkCurrentProject()) {
    const QSignalBlocker block(TabPageControl);
    // Parking failed, so the strip is put back to the project that is still current, with signals
    // blocked to keep this method from being called again.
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

void TFormMain_Kavro::ProjectRemoved(QObject*, int32_t Index) {
  QueueWindowRefresh();
  if (Index >= 0 && Index < int32_t(ImageList_Projects_Tabs.size()))
    ImageList_Projects_Tabs.erase(ImageList_Projects_Tabs.begin() + Index);
  {
    // The project's own tab goes: the tabs after it, with their captions, move one to the left.
    const QSignalBlocker block(TabPageControl);
    if (TabPageControl->count() > 0) {
      // The index is limited to the existing tabs, so an index out of range removes the nearest
      // one.
      const int32_t tab = std::min(std::max(0, Index), int32_t(TabPageControl->count()) - 1);
      QWidget* page = TabPageControl->widget(tab);
      // removeTab does not delete the page widget, so it is fetched beforehand and deleted
      // afterwards.
      TabPageControl->removeTab(tab);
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
  // Inserting the first tab or selecting the new one emits currentChanged, which would otherwise
  // start a project switch while the project is still being added.
  const QSignalBlocker block(TabPageControl);
  auto* page = new QWidget(TabPageControl);
  const int32_t at = TabPageControl->insertTab(std::min(Index, int32_t(TabPageControl->count())), page, QString());
  TabPageControl->setCurrentIndex(at);
  TabPageControl->setVisible(true);
  FitTabStrip();
}

void TFormMain_Kavro::FitTabStrip() {
  if (!TabPageControl) return;
  // The pages are empty widgets, so the control is held to the height of its tab strip plus 4
  // pixels.
  TabPageControl->setFixedHeight(TabPageControl->tabBar()->sizeHint().height() + 4);
}

void TFormMain_Kavro::SetTabCaption(const QString& FileName) {
  if (!TabPageControl || !G_ProjectsShell) return;
  const int32_t active = G_ProjectsShell->ActiveIndex;
  if (active < 0 || active >= TabPageControl->count()) return;
  const QFileInfo info(FileName);
  // completeBaseName drops just the last suffix: frame 3 of "photo.v2.jpg" becomes "
  // photo.v2_Frame_3.jpg". The 24-character limit applies to the base name alone, so frame number
  // and suffix stay readable.
  QString name = info.completeBaseName();
  if (name.size() > 24) name = LeftChars(name, 24) + QStringLiteral("..");
  QString caption = QLatin1Char(' ') + name;
  if (G_CurrentProject && G_CurrentProject->IsFrame)
    caption += QStringLiteral("_Frame_") + QString::number(G_CurrentProject->FrameIndex);
  if (!info.suffix().isEmpty()) caption += QLatin1Char('.') + info.suffix();
  TabPageControl->setTabText(active, caption);
}

// ---- commands

void TFormMain_Kavro::ConnectProjectCommands() {
  // currentChanged also fires when code changes the tab, which is why the methods above block
  // signals around their own changes.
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
    // Setting the tab runs TabPageControlChange at once, and that puts the old tab back if parking
    // fails. The menu then stays closed, because it would act on the wrong project.
    if (TabPageControl->currentIndex() == tab) PopupMenu1->popup(tabs->mapToGlobal(At));
  });
  SetCommandHandler(QStringLiteral("MenuItem_File_OpenFile"), [this] { MenuItem_File_OpenFileClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_OpenKavro"), [this] { MenuItem_File_OpenKavroClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_Close"), [this] { MenuItem_File_CloseClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_CloseAll"), [this] { MenuItem_File_CloseAllClick(); });
}
