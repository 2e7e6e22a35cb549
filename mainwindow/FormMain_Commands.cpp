// The commands by name, which of them have handlers, and the handlers of the window's frame.
// A command without a handler is disabled: its part of the program has not come yet.
#include <QtCore/QDebug>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

#include "mainwindow/FormMain.h"

#include "base/Globals.h"

QAction* TFormMain_Kavro::Command(const QString& Name) const {
  const auto it = FCommands.find(Name);
  return it == FCommands.end() ? nullptr : it->second;
}

QMenu* TFormMain_Kavro::MenuOf(const QString& Name) const {
  const auto it = FMenus.find(Name);
  return it == FMenus.end() ? nullptr : it->second;
}

bool TFormMain_Kavro::HasCommandHandler(const QString& Name) const {
  const auto it = FHandlers.find(Name);
  return it != FHandlers.end() && it->second;
}

QStringList TFormMain_Kavro::CommandNames() const {
  QStringList names;
  for (const auto& [name, action] : FCommands) names << name;
  return names;
}

void TFormMain_Kavro::UpdateCommandEnabled(QAction* Action) {
  if (!Action || Action->menu()) return;
  Action->setEnabled(HasCommandHandler(Action->objectName()));
}

void TFormMain_Kavro::SetCommandHandler(const QString& Name, std::function<void()> Handler) {
  QAction* action = Command(Name);
  if (!action) {
    // A misspelt name would leave its item silently disabled: say so where tests see it.
    qCritical("A command handler was bound to \"%s\", which no menu item has", qPrintable(Name));
    return;
  }
  FHandlers[Name] = std::move(Handler);
  UpdateCommandEnabled(action);
}

void TFormMain_Kavro::ConnectCommands() {
  for (const auto& [name, action] : FCommands) {
    UpdateCommandEnabled(action);
    if (action->menu()) continue;
    const QString command = name;
    connect(action, &QAction::triggered, this, [this, command] {
      // A command refused or failed says why as the application's handler says it, however the
      // item was triggered, and the window still shows the state it left.
      try {
        if (auto it = FHandlers.find(command); it != FHandlers.end() && it->second) it->second();
      } catch (const std::exception& e) {
        Globals_LogException(this, e);
      }
      // Whatever the command changed, the window shows it once the command is done.
      QueueWindowRefresh();
    });
  }
  SetCommandHandler(QStringLiteral("ToolsWindow1"), [this] { ToolsWindow1Click(); });
  SetCommandHandler(QStringLiteral("LayersWindow1"), [this] { LayersWindow1Click(); });
  SetCommandHandler(QStringLiteral("Textures1"), [this] { Textures1Click(); });
  SetCommandHandler(QStringLiteral("MenuGradienti1"), [this] { MenuGradienti1Click(); });
  SetCommandHandler(QStringLiteral("Histogram1"), [this] { Histogram1Click(); });
  SetCommandHandler(QStringLiteral("Menu_AnchorFloatingWindows1"), [this] { Menu_AnchorFloatingWindows1Click(); });
  SetCommandHandler(QStringLiteral("ShowToolbar_File1"), [this] { ShowToolbar_File1Click(); });
  SetCommandHandler(QStringLiteral("ShowToolbar_Corr1"), [this] { ShowToolbar_Corr1Click(); });
  SetCommandHandler(QStringLiteral("ShowToolbar_Batch1"), [this] { ShowToolbar_Batch1Click(); });
  SetCommandHandler(QStringLiteral("ShowPreviews1"), [this] { ShowPreviews1Click(); });
  SetCommandHandler(QStringLiteral("Rulers1"), [this] { Rulers1Click(); });
  SetCommandHandler(QStringLiteral("menu_Env_LayoutAlign_Left"), [this] { menu_Env_LayoutAlign_LeftClick(); });
  SetCommandHandler(QStringLiteral("menu_Env_LayoutAlign_Right"), [this] { menu_Env_LayoutAlign_RightClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_Exit"), [this] { MenuItem_File_ExitClick(); });
  if (QMenu* options = MenuOf(QStringLiteral("Options1")))
    connect(options, &QMenu::aboutToShow, this, [this] { Options1Click(); });
  // The palettes of later parts have no window yet.
  for (const char* name : {"Histogram1"})
    Command(QLatin1String(name))->setEnabled(false);
  ConnectUndoCommands();
  ConnectHelpCommands();
  ConnectAdjustmentsCommands();
  ConnectOutputCommands();
  ConnectLayerCommands();
  ConnectCanvasCommands();
  ConnectResizeCommands();
  ConnectBatchCommands();
  ConnectLightAndTaskCommands();
  ConnectProcessCommands();
  ConnectBatchRunCommands();
  ConnectPaintCommands();
  ConnectEditCommands();
  ConnectObjectsCommands();
  ConnectPluginCommands();
  ConnectFileCommands();
  ConnectBrowseCommands();
  // The paste commands read the clipboard: their states follow it.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { QueueWindowRefresh(); });
  QueueWindowRefresh();
}
