// The Texture and Gradients palettes' "Apply" buttons run the Process menu's fills. Also the quick-browse
// picker, which the texture and brush pickers open.
#include "dialogs/FormGradients.h"
#include "dialogs/FormQuickBrowse.h"
#include "dialogs/FormTexture.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "mainwindow/FormMain.h"

void TFormMain_Kavro::ConnectFillPalette(TPaletteFrame* Palette) {
  // The pickers of every palette open through here.
  Editor_QuickBrowseOpen = [](const TQuickBrowseRequest& Request) { QuickBrowse_Open(Request); };
  if (auto* textures = qobject_cast<TFormTexture*>(Palette)) {
    textures->OnApply = [this](QObject*) { FillFromPalette(FillTexture); };
  } else if (auto* gradients = qobject_cast<TFormGradients*>(Palette)) {
    gradients->OnApply = [this](QObject*) { FillFromPalette(FillGradient); };
  }
}

void TFormMain_Kavro::FillFromPalette(TPaletteFill Kind) {
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  // The same fill as Process > Fill with Gradient / Texture.
  const QString command = Kind == FillGradient ? QStringLiteral("FillGradient1") : QStringLiteral("FillTexture1");
  if (HasCommandHandler(command)) Command(command)->trigger();
}
