// The Transform menu's transformations dialog, the Filters menu's light studio, and the
// commands of the Tasks menu.
#include <QtCore/QVariant>
#include <QtGui/QAction>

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
  const std::pair<const char*, int32_t> tasks[] = {
      {"Recolorapicture1", 0}, {"RemoveRedEye1", 1}, {"Clone1", 2}, {"QuickFixaPhoto1", 3}, {"ImproveSharpness1", 4}};
  for (const auto& [name, code] : tasks)
    SetCommandHandler(QLatin1String(name), [this, code = code] { RunTaskWizard(code); });
  if (QAction* wizard = Command(QStringLiteral("MenuItem_QuickFixWizard"))) wizard->setCheckable(true);
  SetCommandHandler(QStringLiteral("MenuItem_QuickFixWizard"), [this] { ShowQuickFixWizard(true); });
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
