// The Texture and Gradients palettes' "Apply" buttons run the Process menu's fills. Also the quick-browse
// picker, which the texture and brush pickers open.
#include <QtWidgets/QApplication>

#include <algorithm>

#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "dialogs/FormGradients.h"
#include "dialogs/FormQuickBrowse.h"
#include "dialogs/FormTexture.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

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
