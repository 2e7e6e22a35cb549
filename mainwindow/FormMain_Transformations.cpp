// The Transform menu's transformations dialog, the Filters menu's light studio, and the
// commands of the Tasks menu.
#include <QtCore/QVariant>
#include <QtGui/QAction>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidgetAction>

#include <utility>

#include "adjustments/FormFilters.h"
#include "adjustments/FormFilters_LightStudio.h"
#include "adjustments/FormTransformations.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

namespace {

const char* const TransformCommandPrefix = "MenuItem_Transform_";

// Released on close, so each opening starts from the layer as it is then.
template <class T>
void ReleaseOnClose(QObject* Owner, T*& Reference) {
  T* dialog = Reference;
  if (!dialog) return;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QObject::destroyed, Owner, [&Reference, dialog] {
    if (Reference == dialog) Reference = nullptr;
  });
}

}  // namespace

void TFormMain_Kavro::ConnectLightAndTaskCommands() {
  for (const QString& name : CommandNames()) {
    if (!name.startsWith(QLatin1String(TransformCommandPrefix))) continue;
    const int32_t id = Command(name)->property("Code").toInt();
    SetCommandHandler(name, [this, id] { OpenTransformationsDialog(id); });
  }
  SetCommandHandler(QStringLiteral("MenuStudioLuci1"), [this] { MenuStudioLuci1Click(); });
  // The task wizard's entries and the quick-fix wizard panel (FormMain_Tasks.cpp).
  SetCommandHandler(QStringLiteral("Recolorapicture1"), [this] { Recolorapicture1Click(); });
  SetCommandHandler(QStringLiteral("RemoveRedEye1"), [this] { RemoveRedEye1Click(); });
  SetCommandHandler(QStringLiteral("Clone1"), [this] { Clone1Click(); });
  SetCommandHandler(QStringLiteral("QuickFixaPhoto1"), [this] { QuickFixaPhoto1Click(); });
  SetCommandHandler(QStringLiteral("ImproveSharpness1"), [this] { RunTaskWizard(4); });
  if (QAction* wizard = Command(QStringLiteral("MenuItem_QuickFixWizard"))) wizard->setCheckable(true);
  SetCommandHandler(QStringLiteral("MenuItem_QuickFixWizard"), [this] { MenuItem_QuickFixWizardClick(); });
  if (auto* button = findChild<QToolButton*>(QStringLiteral("ToolButton_QuickfixWiz"))) {
    button->setCheckable(true);
    connect(button, &QToolButton::clicked, this, [this] { ToolButton_QuickfixWizClick(); });
    // The tool bars' state switch enables each entry as the command it is named after: the
    // button's entry stands for the menu item, so both work with a picture open.
    for (QAction* entry : ToolBar_MenuEdit->actions())
      if (auto* holder = qobject_cast<QWidgetAction*>(entry); holder && holder->defaultWidget() == button)
        holder->setObjectName(QStringLiteral("MenuItem_QuickFixWizard"));
  }
}

void TFormMain_Kavro::OpenTransformationsDialog(int32_t Id) {
  if (!G_Output || !G_Output->Background || G_Output->Background->Empty()) return;
  // A window closed a moment ago waits for its release: a new one starts from the layer as it is.
  if (FormTransformations && !FormTransformations->isVisible()) delete FormTransformations;
  const bool made = !FormTransformations;
  GetEditDialog(FormTransformations);
  if (made) ReleaseOnClose(this, FormTransformations);
  FormTransformations->ShowTransformation(Id);
  Editor_Wait(false, 0, 0);
}

void TFormMain_Kavro::MenuStudioLuci1Click() {
  if (!G_Output || !G_Output->Background || G_Output->Background->Empty()) return;
  if (FormFilters_LightStudio && !FormFilters_LightStudio->isVisible()) delete FormFilters_LightStudio;
  const bool made = !FormFilters_LightStudio;
  GetEditDialog(FormFilters_LightStudio);
  if (made) {
    ReleaseOnClose(this, FormFilters_LightStudio);
    TFormFilters_LightStudio* dialog = FormFilters_LightStudio;
    // The light's colour joins the recent colours when the studio closes.
    dialog->OnDialogClosed = [this, dialog, closed = dialog->OnDialogClosed](QWidget* d) {
      AddRecentColor(dialog->Shape_Color->Color());
      if (closed) closed(d);
    };
  }
  FormFilters_LightStudio->LoadLastSettings();
  FormFilters_LightStudio->ShowLightStudio(-1);
}
