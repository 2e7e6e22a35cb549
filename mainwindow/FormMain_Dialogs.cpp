// The dialog convention: every edit dialog is made on first use and kept; while one is open the
// main window and the Layers palette are disabled; its applied event repaints the view.
#include <QtWidgets/QApplication>

#include "dialogs/EditDialog.h"
#include "dialogs/FormLayers.h"
#include "mainwindow/FormMain.h"

namespace {

// The classes wired by the convention: closed and opened always, applied where it is set.
enum class Applied { None, DialogApplied, RefreshView, NewProject };
struct Wiring {
  const char* ClassName;
  Applied OnApplied;
};
const Wiring DialogWiring[] = {
    {"TFormObjectsFactory", Applied::None},     {"TFormAddText", Applied::None},
    {"TFormCorrections", Applied::DialogApplied}, {"TFormFilters", Applied::DialogApplied},
    {"TFormResizeRescale", Applied::DialogApplied}, {"TFormFilters_LightStudio", Applied::DialogApplied},
    {"TFormTransformations", Applied::DialogApplied}, {"TForm_Save", Applied::None},
    {"TFormClone", Applied::None},              {"TFormSelectionTransform", Applied::RefreshView},
    {"TFormLayerAlphaChannel", Applied::DialogApplied}, {"TFormNewProject", Applied::NewProject},
    {"TFormPrintPicture", Applied::None},       {"TFormGroupLayers", Applied::None},
    {"TFormWebGallery", Applied::None},
};

// The class's own name, without namespaces.
QString ClassOf(const QObject* o) {
  QString name = QString::fromLatin1(o->metaObject()->className());
  const qsizetype at = name.lastIndexOf(QLatin1String("::"));
  return at < 0 ? name : name.mid(at + 2);
}

}  // namespace

QWidget* TFormMain_Kavro::GetEditDialog(QWidget* Form, const std::function<QWidget*()>& Create) {
  if (Form) return Form;
  QWidget* dialog = Create();
  FOwnedDialogs.emplace_back(dialog);
  auto* events = dynamic_cast<TEditDialogEvents*>(dialog);
  if (!events) return dialog;
  const QString cls = ClassOf(dialog);
  for (const Wiring& w : DialogWiring) {
    if (cls != QLatin1String(w.ClassName)) continue;
    events->OnDialogClosed = [this](QWidget* d) { ToolDialogClosed(d); };
    events->OnDialogOpened = [this](QWidget* d) { ToolDialogOpened(d); };
    switch (w.OnApplied) {
      case Applied::DialogApplied:
        events->OnDialogApplied = [this](QWidget* d) { DialogApplied(d); };
        break;
      case Applied::RefreshView:
        events->OnDialogApplied = [this](QWidget* d) { SelectionTransformApplied(d); };
        break;
      case Applied::NewProject:
        events->OnDialogApplied = [this](QWidget* d) {
          if (OnNewProjectCreated) OnNewProjectCreated(d);
        };
        break;
      case Applied::None:
        break;
    }
    if (OnDialogCreated) OnDialogCreated(dialog, cls);
    break;
  }
  return dialog;
}

void TFormMain_Kavro::ToolDialogOpened(QWidget* Dialog) {
  DisableUI();
  SaveAllPalettePositions();
  PalettesSuspended = true;
  if (OnToolDialogOpened) OnToolDialogOpened(Dialog, ClassOf(Dialog));
}

void TFormMain_Kavro::ToolDialogClosed(QWidget* Dialog) {
  EnableUI();
  UpdateCaption();
  QueueWindowRefresh();
  if (OnToolDialogClosed) OnToolDialogClosed(Dialog, ClassOf(Dialog));
  RestorePalettes();
}

// The selection transform changes only the selection: no recomposition.
void TFormMain_Kavro::SelectionTransformApplied(QWidget*) {
  QueueWindowRefresh();
  if (RefreshView) RefreshView(false, false);
}

void TFormMain_Kavro::DialogApplied(QWidget* Dialog) {
  if (OnDialogApplied) OnDialogApplied(Dialog, ClassOf(Dialog));
  if (RefreshView) RefreshView(true, false);
  QueueWindowRefresh();
}
