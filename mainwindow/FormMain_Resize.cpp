// Rescale Project and Change Canvas Size: the Resize dialog on its page.
#include <QtWidgets/QTabWidget>

#include "adjustments/FormResizeRescale.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

void TFormMain_Kavro::ConnectResizeCommands() {
  SetCommandHandler(QStringLiteral("Modifica1"), [this] { OpenResizeDialog(0); });
  SetCommandHandler(QStringLiteral("ResizeCanvas1"), [this] { ResizeCanvas1Click(); });
}

void TFormMain_Kavro::ResizeCanvas1Click() { OpenResizeDialog(1); }

void TFormMain_Kavro::OpenResizeDialog(int32_t Page) {
  if (!G_Output || !G_Output->Background || G_Output->Background->Empty()) return;
  const bool made = !FormResizeRescale;
  GetEditDialog(FormResizeRescale);
  TFormResizeRescale* dialog = FormResizeRescale;
  if (made) {
    // Released on close, so every opening starts from the picture as it is then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QObject::destroyed, this, [this, dialog] {
      if (FormResizeRescale == dialog) FormResizeRescale = nullptr;
    });
    dialog->OnDialogApplied = [this](QWidget* d) {
      // The view re-centred on the new picture at the same zoom.
      if (G_Output && G_Output->Background)
        ZoomAt(G_Output->Background->Width() / 2, G_Output->Background->Height() / 2, View_Zoom);
      UpdateZoomControls();
      DialogApplied(d);
    };
  }
  dialog->PageControl1->setCurrentIndex(Page);
  dialog->show();
}
