// The Filters dialog's commands and the one-click fixes of the Exposure, Color, Detail/Noise/Lens,
// One-Click Fix and Process menus.
#include <QtCore/QMetaObject>
#include <QtCore/QVariant>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>

#include "KG_Lib/Mypix.h"
#include "adjustments/FilterDispatcher.h"
#include "adjustments/FilterOperations.h"
#include "adjustments/FormFilters.h"
#include "adjustments/Kavro_Editor_Filter_QuickFix_Types.h"
#include "adjustments/OneClickFixes.h"
#include "adjustments/QuickFix_Frame_Unit.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/BusyPump.h"

namespace {

// The menu entries that run a one-click fix; each carries its fix code.
const char* const OneClickCommands[] = {
    "MenuItem_OneClick_QuickFix", "MenuItem_OneClick_AutoStretch", "MenuItem_OneClick_AutoDynamicRange",
    "MenuItem_OneClick_AutoAdaptiveFix", "MenuItem_OneClick_ACE", "MenuItem_OneClick_RETINEX",
    "MenuItem_OneClick_VIVACITY", "MenuItem_AutoContrast", "MenuItem_AutoWhiteBalance", "MenuItem_AutoDecontrast",
    "MenuItem_SmartFlash_Strong", "MenuItem_SmartFlash_Normal", "MenuItem_SmartFlash_Subtle",
    "MenuItem_ReduceHilights_Strong", "MenuItem_ReduceHilights_Normal", "MenuItem_ReduceHilights_Subtle",
    "MenuItem_Gamma_Minus10", "MenuItem_Gamma_Minus20", "MenuItem_Gamma_Plus10", "MenuItem_Gamma_Plus20",
    "MenuItem_AutoColors", "MenuItem_AutoSkinTones", "MenuItem_AutoVegetationTones", "MenuItem_AutoSkyTones",
    "MenuItem_AutoSharpen", "MenuItem_ClarifySubtle", "MenuItem_ClarifyStrong", "MenuItem_RemoveJpegNoise",
    "MenuItem_RemovePixelationNoise", "MenuItem_RemoveLuminanceNoise", "MenuItem_RemoveChromaNoise",
    "MenuItem_RemoveNoiseBilateral", "MenuItem_AutoSmoothSkin", "MenuItem_ChromaticAberration",
    "MenuItem_Process_Negative", "MenuItem_Process_QuickGrayscale", "MenuItem_Process_Equalize",
};

// Scoped wait cursor: Qt keeps override cursors on a stack, so each set needs exactly one restore,
// and the destructor supplies it on early returns and exceptions too.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Two passes wire the menus: the first goes by the Code property of every known command, the
// second by the fixed list above. An entry that passes neither test gets no handler here.
void TFormMain_Kavro::ConnectAdjustmentsCommands() {
  for (const QString& name : CommandNames()) {
    QAction* action = Command(name);
    // A missing action yields an invalid QVariant, so the test below skips it together with
    // actions that carry no Code.
    const QVariant code = action ? action->property("Code") : QVariant();
    // Codes of the declared filters open the Filters dialog; the others are corrections,
    // transformations and fixes.
    if (!code.isValid() || !FindFilterOperation(code.toInt())) continue;
    // Held by value for the lambda, which runs long after this loop's variables are gone.
    const int32_t id = code.toInt();
    SetCommandHandler(name, [this, id] { OpenFiltersDialog(id); });
  }
  for (const char* n : OneClickCommands) {
    const QString name = QLatin1String(n);
    QAction* action = Command(name);
    if (!action) continue;
    // An action without a Code reads as 0 here, and OneClickFixAvailable decides whether that
    // counts as a fix.
    const int32_t fix = action->property("Code").toInt();
    if (OneClickFixAvailable(fix)) SetCommandHandler(name, [this, fix] { RunOneClickFix(fix); });
  }
  // Opening the Filters menu commits a pending layer-tool operation first.
  if (QMenu* filters = MenuOf(QStringLiteral("MenuFiltriEffetti1")))
    connect(filters, &QMenu::aboutToShow, this, [this] { MenuFiltriEffetti1Click(); });
}

// CommitPendingLayerTool is an optional hook; when it is not set, opening the menu commits
// nothing.
void TFormMain_Kavro::MenuFiltriEffetti1Click() {
  if (CommitPendingLayerTool) CommitPendingLayerTool();
}

// One dialog serves all filters: it is created on first use, then only told which filter to show,
// until its destruction clears FormFilters and the next call builds a new one.
void TFormMain_Kavro::OpenFiltersDialog(int32_t Id) {
  AddRecentColor(WorkColor);
  if (!FormFilters) {
    GetEditDialog(FormFilters);
    // The dialog frees itself when it closes.
    connect(FormFilters, &QObject::destroyed, this, [this] { FormFilters = nullptr; });
    // It borrows the program's own Texture and Gradients palettes.
    auto borrow = [this](TPaletteFrame*& Palette, const TPaletteClass& Class) {
      // The palette pointer comes in by reference, so a palette created here is stored in the
      // window's own member and the next request finds it instead of making a second one.
      if (!Palette) {
        Palette = Class.Create();
        ConnectPalette(Palette);
      }
      return Palette;
    };
    // The borrow lambda is copied into the callback, because the local one ends with this function
    // while the dialog may ask much later.
    FormFilters->GetTexturePalette = [this, borrow] { return borrow(FormTexture, PaletteClassTexture()); };
    FormFilters->GetGradientsPalette = [this, borrow] { return borrow(FormGradients, PaletteClassGradients()); };
  }
  FormFilters->ShowFilter(Id);
  Editor_Wait(false, 0, 0);
}

// Index 0 or below means the background, anything above it an image layer. The undo record is
// taken before the pixels change, with a negative index recorded as 0.
void TFormMain_Kavro::RunOneClickFix(int32_t Fix) {
  if (!G_CurrentProject || !G_Output) return;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  Undo_AddLayerRecord(std::max(0, index));
  {
    // Declared before the refresh guard and so destroyed after it: the view is redrawn while the
    // wait cursor still shows, also when the layer branch returns early.
    TWaitCursor wait;
    struct TRefreshAfter {
      TFormMain_Kavro* Form;
      ~TRefreshAfter() {
        if (Form->RefreshView) Form->RefreshView(true, false);
      }
    } refresh{this};
    if (index <= 0) {
      // The canvas keeps painting the background while the fix works on a copy, swapped in after.
      TBitmap work;
      // The background itself goes along as the untouched picture, which spares ApplyOneClickFix a
      // second copy. If the fix returns false, no swap happens and the background stays as it was.
      work.Assign(*G_Output->Background);
      if (ApplyOneClickFix(work, G_Output->Background.get(), false, Fix, 0)) G_Output->Background->Swap(work);
    } else {
      // The layer's alpha is set aside untouched and joined again afterwards.
      TBitmap picture, alpha;
      Layers_LoadBitmap(false, index, picture);
      G_Pixlib->AlphaToGray8(picture, alpha);
      // A false result leaves before the store, so the layer keeps its old bitmap; only the local
      // copies are dropped.
      if (!ApplyOneClickFix(picture, nullptr, true, Fix, index)) return;
      G_Pixlib->SetAlphaFromGray(picture, alpha);
      Layers_StoreBitmap(index, picture, true);
    }
  }
}

// Runs one fix on Target in place and returns false if nothing was done. The order is fixed: find
// the area, ask the user, copy what the worker needs, work aside, then limit the result to the
// selection.
bool TFormMain_Kavro::ApplyOneClickFix(TBitmap& Target, const TBitmap* Untouched, bool IsLayer, int32_t Fix,
                                       int32_t LayerIndex) {
  // All three conditions are needed, since the mask bitmap is dereferenced at the end on the
  // strength of this flag.
  const bool selected = G_Mask && G_Mask->Active && G_Mask->MaskBitmap;
  const TKavro_Output_Img_Layer* layer = IsLayer ? G_Output->ImgLayer(LayerIndex) : nullptr;
  const int32_t lx = layer ? layer->X : 0, ly = layer ? layer->Y : 0;
  // Has to come before G_ProcessRect is read below, so that the rectangle fits the present
  // selection.
  Selection_UpdateWorkRect(true, selected);
  // Turns the inclusive project rectangle into a half-open one in Target's own coordinates. With a
  // layer at X 50, 200 wide, and a process rectangle from 100 to 299, Left is 50 and Right is
  // min(200, 250) = 200.
  TRect local{std::max(0, G_ProcessRect.Left - lx), std::max(0, G_ProcessRect.Top - ly),
              std::min(Target.Width(), G_ProcessRect.Right + 1 - lx),
              std::min(Target.Height(), G_ProcessRect.Bottom + 1 - ly)};
  if (local.Right <= local.Left || local.Bottom <= local.Top) return false;
  TOneClickAnswers answers;
  // Questions are put here, on the calling thread and before any pixel changes, so a refusal
  // leaves Target as it was.
  if (!OneClickFix_Ask(Fix, Target.Width(), Target.Height(), local, answers)) return false;
  TBitmap keep;
  // The original pixels are needed only to restore what lies outside the selection, so without a
  // selection no copy is made.
  if (selected && !Untouched) {
    keep.Assign(Target);
    Untouched = &keep;
  }

  // What the work reads of the window is taken here; what it shows is handed back to this thread.
  TOneClickContext context;
  context.PaintColor = WorkColor;
  context.ShowStatus = [this](const QString& Text) {
    // Queued onto the window's thread with the text held by value; the worker neither waits for
    // the popup nor touches the widget.
    QMetaObject::invokeMethod(
        this, [this, Text] { ShowStatusPopup(Text); }, Qt::QueuedConnection);
  };
  context.Watermark = WatermarkFixJob();
  // The worker gets its own filter, loaded from the frame's settings, so it does not read the
  // frame's filter while the user interface may be using it.
  TKavro_Filter_QuickFix quickFix(G_BitmapEditor.get());
  if (G_QuickFixFrame) {
    quickFix.Assign(G_QuickFixFrame->Filter());
    // Replaces the copied handler with one that posts the percentage. The frame is tested again
    // when the post arrives, since it may have gone by then.
    quickFix.OnProgress = [this](TKavro_Filter*, int32_t Percent) {
      QMetaObject::invokeMethod(
          this,
          [Percent] {
            if (G_QuickFixFrame && G_QuickFixFrame->Filter().OnProgress)
              G_QuickFixFrame->Filter().OnProgress(&G_QuickFixFrame->Filter(), Percent);
          },
          Qt::QueuedConnection);
    };
    context.QuickFix = &quickFix;
  }
  // The lambda holds this function's locals by reference and the code below reads Target, so the
  // work must be finished when this call returns.
  BusyPump_RunAside([&] { OneClickFix_Work(Fix, Target, local, context, answers); });
  if (!selected) return true;

  // A layer edit is confined by layer index, while the background is combined through the mask
  // bitmap, which takes an inclusive rectangle; hence the conversion back from the half-open one.
  if (IsLayer)
    Selection_ConfineLayerEdit(LayerIndex, *Untouched, Target, local);
  else
    Selection_ApplyThroughMask(1, *Untouched, Target, InclusiveOf(local), *G_Mask->MaskBitmap);
  return true;
}
