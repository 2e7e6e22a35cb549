// The Corrections dialog's commands of the Exposure and Color menus, and the Process commands that
// work in place: fills of the work area, gamma conversions, auto-rotate, quarter turns and auto crop.
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>

#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "adjustments/FormCorrections.h"
#include "adjustments/OneClickFixes.h"
#include "dialogs/FormQuickBrowse.h"
#include "dialogs/FormTexture.h"
#include "dialogs/InputQueries.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "document/Kavro_Textures_Shell.h"
#include "base/Kavro_GlobalOptions.h"
#include "mainwindow/FormMain.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/win/Dialogs.h"

namespace {

// The menu entries that open the Corrections dialog; each carries its correction code.
const char* const CorrectionCommands[] = {
    "MenuItem_BrightnessContrast", "MenuItem_GammaLevels",        "MenuItem_LevelsFineTuning",
    "MenuItem_Exposure_Points",    "MenuItem_ShadowsMidHilights", "MenuItem_DecontrastNegativeOverlay",
    "MenuItem_DynamicRangeRecovery", "MenuItem_SmartFlashDialog", "MenuItem_FillLight",
    "MenuItem_MidtonesCompression", "MenuItem_Curves",            "MenuItem_CurvesDynamizer",
    "MenuItem_CurvesLightZones",   "MenuItem_WB_Temperature",     "MenuItem_WB_Multipliers",
    "MenuItem_CalibrateColor",     "MenuItem_Color_Points",       "MenuItem_Channels",
    "MenuItem_BalanceRGB",         "MenuItem_BalanceCMY",         "MenuItem_HueSaturation",
    "MenuItem_SaturationRGB",      "MenuItem_SaturationLab",      "MenuItem_ReplaceColor",
    "MenuItem_ConvertGrayscale",   "MenuItem_InvertColors",       "MenuItem_OptimizePalette",
};

// The values select the branch in FillClick and FillPicture. fkAlpha has no case in FillPicture,
// because FillClick handles it itself and just for an image layer.
enum TFillKind { fkColor, fkGradient, fkTexture, fkAlpha };

// Runs Release when the left button is let go over the watched control.
class TLeftReleaseFilter : public QObject {
 public:
  // Parent owns the filter, so it is deleted together with that object. Whatever Release captures
  // must stay valid for as long as the filter is installed.
  TLeftReleaseFilter(QObject* Parent, std::function<void()> Release) : QObject(Parent), FRelease(std::move(Release)) {}

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
      FRelease();
    // Returning false lets the release travel on to the control, which still handles it in its
    // usual way.
    return false;
  }

 private:
  std::function<void()> FRelease;
};

// The hourglass, and the view refreshed at the end even when the work raised.
struct TProcessGuard {
  TFormMain_Kavro* Form;
  explicit TProcessGuard(TFormMain_Kavro* F) : Form(F) { QApplication::setOverrideCursor(Qt::WaitCursor); }
  // This also runs on the early returns of a command, so a command that holds the guard needs no
  // refresh of its own. The cursor is restored before the view is refreshed, and an unset
  // RefreshView is skipped.
  ~TProcessGuard() {
    QApplication::restoreOverrideCursor();
    if (Form->RefreshView) Form->RefreshView(true, false);
  }
};

// The gradient, the colour or the texture over Rect of a 24-bit picture.
void FillPicture(TBitmap& P, int32_t Kind, const TRect& Rect, const TRect& GradientFrame, TColor Color) {
  // Rect is the area to paint, while GradientFrame goes to the gradient alone, so its colours can
  // be laid out over a smaller frame than the painted area. With no gradient, no texture shell or
  // an empty tile, the picture stays as it was.
  switch (Kind) {
    case fkColor: G_Pixlib->BlendColor(P, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, Color, 100, 0, false, 0); break;
    case fkGradient:
      if (G_Gradient) G_Gradient->DrawOnBitmap(P, Rect, GradientFrame, 0, 1);
      break;
    case fkTexture: {
      if (!G_TexturesShell) break;
      TBitmap tile;
      Textures_PrepareFillTexture(tile, G_TexturesShell->Inverted, G_TexturesShell->Colored);
      if (tile.Width() > 0 && tile.Height() > 0) G_Pixlib->TileTexture(P, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, tile);
      break;
    }
    default: break;
  }
}

}  // namespace

void TFormMain_Kavro::ConnectProcessCommands() {
  // The corrections with a handler of their own; the others open the dialog on their code.
  struct TCorrectionHandler {
    uint8_t Code;
    void (TFormMain_Kavro::*Handler)();
  };
  // Codes 3, 12, 14 and 21 are absent, so a menu entry carrying one of them gets the general
  // handler further down. The number in a row has to match the one its handler passes to
  // OpenCorrectionsDialog.
  static constexpr TCorrectionHandler CorrectionHandlers[] = {
      {0, &TFormMain_Kavro::MenuItem_DynamizerClick},
      {1, &TFormMain_Kavro::MenuItem_LightZonesClick},
      {2, &TFormMain_Kavro::MenuItem_SetWhiteandBlackPoints1Click},
      {4, &TFormMain_Kavro::MenuItem_DynamicRangeClick},
      {5, &TFormMain_Kavro::MenuItem_SmartFlashReduceHilightsClick},
      {6, &TFormMain_Kavro::MenuItem_MidtonesCompressionClick},
      {7, &TFormMain_Kavro::MenuItem_BackandFillLightClick},
      {8, &TFormMain_Kavro::MenuItem_FinetuneLevelsClick},
      {9, &TFormMain_Kavro::MenuItem_HistogramStretchClick},
      {10, &TFormMain_Kavro::MenuItem_ShadowsMidlightsHilightsClick},
      {11, &TFormMain_Kavro::MenuItem_ExposureContrastClick},
      {13, &TFormMain_Kavro::MenuItem_CurvesClick},
      {15, &TFormMain_Kavro::MenuItem_ChannelsRGBClick},
      {16, &TFormMain_Kavro::MenuItem_RGBBalanceClick},
      {17, &TFormMain_Kavro::MenuItem_CYMBalanceClick},
      {18, &TFormMain_Kavro::MenuItem_SaturationClick},
      {19, &TFormMain_Kavro::SaturationinLabColor1Click},
      {20, &TFormMain_Kavro::MenuItem_HLSHVSBalanceClick},
      {22, &TFormMain_Kavro::MenuItem_WB_TemperatureClick},
      {23, &TFormMain_Kavro::MenuItem_WB_MultipliersClick},
      {24, &TFormMain_Kavro::MenuItem_CalibrateColorClick},
      {25, &TFormMain_Kavro::MenuItem_ColorReplaceClick},
      {26, &TFormMain_Kavro::MenuItem_GrayscaleClick},
      {27, &TFormMain_Kavro::MenuItem_InvertColorsClick},
      {28, &TFormMain_Kavro::MenuItem_OptimizedPaletteClick},
  };
  for (const char* n : CorrectionCommands) {
    const QString name = QLatin1String(n);
    QAction* action = Command(name);
    // A name without an action is passed over, and the remaining entries are still connected.
    if (!action) continue;
    // A missing property reads as 0, which is itself a code in the table
    // (MenuItem_DynamizerClick). The actions must therefore have their Code set before this method
    // runs.
    const CorrectionId code = CorrectionId(action->property("Code").toInt());
    const auto named = std::find_if(std::begin(CorrectionHandlers), std::end(CorrectionHandlers),
                                    [code](const TCorrectionHandler& h) { return h.Code == code; });
    // Both lambdas copy what they need, the handler pointer or the code, so they do not depend on
    // the loop variables once the loop has moved on.
    if (named != std::end(CorrectionHandlers))
      SetCommandHandler(name, [this, h = named->Handler] { (this->*h)(); });
    else
      SetCommandHandler(name, [this, code] { OpenCorrectionsDialog(code); });
  }
  SetCommandHandler(QStringLiteral("Fill1"), [this] { FillClick(fkColor); });
  SetCommandHandler(QStringLiteral("FillGradient1"), [this] { FillClick(fkGradient); });
  SetCommandHandler(QStringLiteral("FillTexture1"), [this] { FillClick(fkTexture); });
  SetCommandHandler(QStringLiteral("AlphaFill1"), [this] { FillClick(fkAlpha); });
  SetCommandHandler(QStringLiteral("Print1"), [this] { Print1Click(); });
  SetCommandHandler(QStringLiteral("MacintoshScreen1"), [this] { MacintoshScreen1Click(); });
  SetCommandHandler(QStringLiteral("ConverttoPCScreen1"), [this] { ConverttoPCScreen1Click(); });
  SetCommandHandler(QStringLiteral("menu_AutoRotate1"), [this] { menu_AutoRotate1Click(); });
  SetCommandHandler(QStringLiteral("RotateLeft1"), [this] { RotateLeft1Click(); });
  SetCommandHandler(QStringLiteral("RotateRight1"), [this] { RotateRight1Click(); });
  SetCommandHandler(QStringLiteral("Rotate180UpDown1"), [this] { Rotate180UpDown1Click(); });
  SetCommandHandler(QStringLiteral("Menu_AutoCrop"), [this] { Menu_AutoCropClick(); });
  SetCommandHandler(QStringLiteral("LensDistortion1"), [this] { LensDistortion1Click(); });
  if (Image_Texture) {
    Image_Texture->setToolTip(QStringLiteral("Click To Browse Textures.."));
    Image_Texture->installEventFilter(new TLeftReleaseFilter(Image_Texture, [this] { Image_TextureMouseUp(); }));
  }
  // Opening the Process menu commits a pending layer tool; alpha fill needs an image layer.
  if (QMenu* process = MenuOf(QStringLiteral("Regolazione1")))
    connect(process, &QMenu::aboutToShow, this, [this] { Regolazione1Click(); });
  // "THIS COLOR" of the canvas menu: each entry acts on the colour under the pointer.
  // The canvas menu takes it in when it first opens.
  {
    auto* thisColor = new QMenu(QStringLiteral("THIS COLOR"), this);
    thisColor->setObjectName(QStringLiteral("menuPopupRight_ThisColor"));
    FMenus[thisColor->objectName()] = thisColor;
    // The array ends with this block, which is enough because the connections copy the handler
    // pointer. A non-zero Fix must equal the number the handler passes to RunOneClickFix, since
    // the entry's availability is asked for by it: SmoothColor1 has 53 in both places.
    const struct {
      const char* Name;
      const char* Caption;
      void (TFormMain_Kavro::*Handler)();
      int32_t Fix;  // the one-click fix it runs, 0 for none
    } entries[] = {
        {"RemoveColorCast1", "Remove Cast..", &TFormMain_Kavro::RemoveColorCast1Click, 0},
        {"CalibrateColor1", "Calibrate..", &TFormMain_Kavro::CalibrateColor1Click, 0},
        {"ReplaceColor1", "Replace..", &TFormMain_Kavro::ReplaceColor1Click, 0},
        {"SmoothColor1", "Smooth..", &TFormMain_Kavro::SmoothColor1Click, 53},
        {"SetasWhitePoint1", "Set as White Point", &TFormMain_Kavro::SetasWhitePoint1Click, 44},
        {"SetasBlackPoint1", "Set as Black Point", &TFormMain_Kavro::SetasBlackPoint1Click, 51},
        {"MakeSelectionbyColor1", "Select..", &TFormMain_Kavro::MakeSelectionbyColor1Click, 0},
    };
    for (const auto& e : entries) {
      QAction* a = thisColor->addAction(QLatin1String(e.Caption));
      a->setObjectName(QLatin1String(e.Name));
      // Availability is settled once, while the menu is built. Entries with Fix 0 are enabled
      // without asking.
      a->setEnabled(e.Fix == 0 || OneClickFixAvailable(e.Fix));
      connect(a, &QAction::triggered, this, [this, h = e.Handler] { (this->*h)(); });
    }
  }
}

void TFormMain_Kavro::Regolazione1Click() {
  // The commit comes before the menu update, so that the enabled state is worked out from the
  // layer that is current after the tool has finished.
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  UpdateProcessMenu();
}

void TFormMain_Kavro::UpdateProcessMenu() {
  // An index above 0 means an image layer; 0 or less stands for the Background, which has no alpha
  // to fill. FillClick tests for this again, so the disabled entry is not the sole guard.
  if (QAction* alpha = Command(QStringLiteral("AlphaFill1")))
    alpha->setEnabled(G_CurrentProject && G_CurrentProject->CurrentImgLayerIndex > 0);
}

// ---- "THIS COLOR"

namespace {
// The colour of the status bar's pixel box: the one under the pointer when the menu opened.
TColor PickedColor(const QWidget* PixelBox) { return TColor(PixelBox->property("Color").toUInt()); }
}  // namespace

// Maps the picked colour to its own average grey in the dialog of code 24, which neutralises a
// cast. The colour is read before the dialog opens, so the result does not depend on what the
// pixel box holds afterwards.
void TFormMain_Kavro::RemoveColorCast1Click() {
  const TColor picked = PickedColor(Shape_PixelColor);
  OpenCorrectionsDialog(24);
  SetPaintColor(picked, true, false);
  // OpenCorrectionsDialog returns early without a project or output, so the dialog may not exist
  // at this point. The paint colour has been set by then in either case.
  if (!FormCorrections) return;
  FormCorrections->Shape_SourceColor->SetColor(picked, false);
  FormCorrections->Shape_DestColor->SetColor(BE_AverageGrayColor(picked), false);
  FormCorrections->RefreshPreview();
}

// Uses the same dialog page as RemoveColorCast1Click, but the target is the current work colour
// instead of a grey. The paint colour is left alone, so the user chooses the target by setting it
// before opening the menu.
void TFormMain_Kavro::CalibrateColor1Click() {
  const TColor picked = PickedColor(Shape_PixelColor);
  OpenCorrectionsDialog(24);
  if (!FormCorrections) return;
  FormCorrections->Shape_SourceColor->SetColor(picked, false);
  FormCorrections->Shape_DestColor->SetColor(WorkColor, false);
  FormCorrections->RefreshPreview();
}

void TFormMain_Kavro::ReplaceColor1Click() {
  const TColor picked = PickedColor(Shape_PixelColor);
  // The work colour is saved before SetPaintColor gets the picked one. Reading it later could make
  // source and destination the same colour, and the replacement would then do nothing.
  const TColor old = WorkColor;
  OpenCorrectionsDialog(25);
  if (FormCorrections) {
    FormCorrections->Shape_SourceColor->SetColor(picked, false);
    FormCorrections->Shape_DestColor->SetColor(old, false);
  }
  SetPaintColor(picked, true, false);
  // The preview is refreshed last, when both colour boxes and the paint colour have their final
  // values.
  if (FormCorrections) FormCorrections->RefreshPreview();
}

void TFormMain_Kavro::SmoothColor1Click() {
  // The fix is started by number alone, with no colour argument, so the picked colour is made the
  // paint colour before the run. The white point and black point commands below follow the same
  // order.
  SetPaintColor(PickedColor(Shape_PixelColor), true, false);
  RunOneClickFix(53);
}

void TFormMain_Kavro::SetasWhitePoint1Click() {
  SetPaintColor(PickedColor(Shape_PixelColor), true, false);
  RunOneClickFix(44);
}

void TFormMain_Kavro::SetasBlackPoint1Click() {
  SetPaintColor(PickedColor(Shape_PixelColor), true, false);
  RunOneClickFix(51);
}

void TFormMain_Kavro::MakeSelectionbyColor1Click() {
  // The work colour is put on the recent list before the picked colour takes its place, so the
  // user can get back to it.
  AddRecentColor(WorkColor);
  SetPaintColor(PickedColor(Shape_PixelColor), true, false);
  SelectFromPicture(10);
}

void TFormMain_Kavro::OpenCorrectionsDialog(CorrectionId Code) {
  // Without a project or output nothing is created or shown. Callers that go on to use
  // FormCorrections therefore have to test it for null.
  if (!G_CurrentProject || !G_Output) return;
  GetEditDialog(FormCorrections);
  FormCorrections->ShowCorrection(Code);
}

// The handlers from here to MenuItem_OptimizedPaletteClick pass the same code as their row in
// CorrectionHandlers. If a code changes in one place, it has to change in the other, or the menu
// entry opens a different correction.
void TFormMain_Kavro::MenuItem_DynamizerClick() { OpenCorrectionsDialog(0); }
void TFormMain_Kavro::MenuItem_LightZonesClick() { OpenCorrectionsDialog(1); }
void TFormMain_Kavro::MenuItem_SetWhiteandBlackPoints1Click() { OpenCorrectionsDialog(2); }
void TFormMain_Kavro::MenuItem_DynamicRangeClick() { OpenCorrectionsDialog(4); }
void TFormMain_Kavro::MenuItem_SmartFlashReduceHilightsClick() { OpenCorrectionsDialog(5); }
void TFormMain_Kavro::MenuItem_MidtonesCompressionClick() { OpenCorrectionsDialog(6); }
void TFormMain_Kavro::MenuItem_BackandFillLightClick() { OpenCorrectionsDialog(7); }
void TFormMain_Kavro::MenuItem_FinetuneLevelsClick() { OpenCorrectionsDialog(8); }
void TFormMain_Kavro::MenuItem_HistogramStretchClick() { OpenCorrectionsDialog(9); }
void TFormMain_Kavro::MenuItem_ShadowsMidlightsHilightsClick() { OpenCorrectionsDialog(10); }
void TFormMain_Kavro::MenuItem_ExposureContrastClick() { OpenCorrectionsDialog(11); }
void TFormMain_Kavro::MenuItem_CurvesClick() { OpenCorrectionsDialog(13); }
void TFormMain_Kavro::MenuItem_ChannelsRGBClick() { OpenCorrectionsDialog(15); }
void TFormMain_Kavro::MenuItem_RGBBalanceClick() { OpenCorrectionsDialog(16); }
void TFormMain_Kavro::MenuItem_CYMBalanceClick() { OpenCorrectionsDialog(17); }
void TFormMain_Kavro::MenuItem_SaturationClick() { OpenCorrectionsDialog(18); }
void TFormMain_Kavro::SaturationinLabColor1Click() { OpenCorrectionsDialog(19); }
void TFormMain_Kavro::MenuItem_HLSHVSBalanceClick() { OpenCorrectionsDialog(20); }
void TFormMain_Kavro::MenuItem_WB_TemperatureClick() { OpenCorrectionsDialog(22); }
void TFormMain_Kavro::MenuItem_WB_MultipliersClick() { OpenCorrectionsDialog(23); }
void TFormMain_Kavro::MenuItem_CalibrateColorClick() { OpenCorrectionsDialog(24); }
void TFormMain_Kavro::MenuItem_ColorReplaceClick() { OpenCorrectionsDialog(25); }
void TFormMain_Kavro::MenuItem_GrayscaleClick() { OpenCorrectionsDialog(26); }
void TFormMain_Kavro::MenuItem_InvertColorsClick() { OpenCorrectionsDialog(27); }
void TFormMain_Kavro::MenuItem_OptimizedPaletteClick() { OpenCorrectionsDialog(28); }

// Fills the work area of the current image layer, or of the Background when no layer is current.
// The fill is drawn over the whole clipped rectangle first, and an active selection then limits it
// by means of a saved copy of the pixels.
void TFormMain_Kavro::FillClick(int32_t Kind) {
  if (!G_CurrentProject || !G_Output) return;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  // The record is taken before any pixel changes. A negative index is raised to 0, the Background.
  Undo_AddLayerRecord(std::max(0, index));
  TProcessGuard guard(this);
  const bool selected = G_Mask && G_Mask->Active && G_Mask->MaskBitmap;
  const TRect work{G_WorkArea.WorkArea_Left, G_WorkArea.WorkArea_Top, G_WorkArea.WorkArea_Right,
                   G_WorkArea.WorkArea_Bottom};
  const TKavro_Output_Img_Layer* layer = index > 0 ? G_Output->ImgLayer(index) : nullptr;
  if (layer) {
    TBitmap P;
    Layers_LoadBitmap(false, index, P);
    // The work area is in picture coordinates, so the layer's position is subtracted and the
    // result clipped to the layer. With a work area from 100 to 300 across and a layer 100 wide at
    // X 150, -50 becomes 0 and 150 becomes 100: the full width is filled.
    const TRect r{std::max(0, work.Left - layer->X), std::max(0, work.Top - layer->Y),
                  std::min(P.Width(), work.Right - layer->X), std::min(P.Height(), work.Bottom - layer->Y)};
    TBitmap keep;
    // The copy is needed only for the mask step, so an unselected fill avoids duplicating the
    // picture.
    if (selected) keep.Assign(P);
    if (r.Right > r.Left && r.Bottom > r.Top) {
      if (Kind == fkAlpha) {
        TInputQueryOptions q;
        q.Caption = QStringLiteral("Fill Alpha");
        q.Prompt = QStringLiteral("Value (0-255)");
        q.MinValue = 0;
        q.MaxValue = 255;
        q.Value = 255;
        q.Increment = 1;
        if (!InputQuery_Value(q)) return;
        // The user's 255 is opaque; stored alpha 0 is.
        const Byte stored = Byte(255 - std::clamp<int64_t>(Round(q.Value), 0, 255));
        // The scale is turned round before storing: an entry of 255 is stored as 0, and an entry
        // of 100 as 155. The clamp keeps the value in range before it is narrowed to a Byte.
        G_Pixlib->SetAlpha(P, r.Left, r.Top, r.Right, r.Bottom, stored, !layer->AlphaEditable, 0);
      } else {
        TBitmap alpha;
        // FillPicture draws the picture as 24-bit colour, so the alpha is taken out first and put
        // back afterwards. The fill thus leaves the layer's transparency as it was, unless the
        // next step changes it.
        G_Pixlib->AlphaToGray24(P, alpha);
        FillPicture(P, Kind, r, r, WorkColor);
        G_Pixlib->SetAlphaFromGray(P, alpha);
        // On a layer with editable alpha the filled rectangle becomes opaque (stored 0), so the
        // fill shows even where the layer was transparent. On other layers the restored alpha
        // stays in force.
        if (layer->AlphaEditable) G_Pixlib->SetAlpha(P, r.Left, r.Top, r.Right, r.Bottom, 0, false, 0);
      }
    }
    // P holds the filled layer and keep the layer before the fill; the mask decides between them.
    // This must come before the store, which writes P back as the layer's new content.
    if (selected) Selection_ApplyToLayerThroughMask(index, 1, P, *G_Mask->MaskBitmap, keep);
    Layers_StoreBitmap(index, P, true);
    return;
  }
  // From here on the target is the Background, changed in place instead of through a loaded copy.
  if (Kind == fkAlpha) return;
  TBitmap& bg = *G_Output->Background;
  const TRect r{std::max(0, work.Left), std::max(0, work.Top), std::min(bg.Width(), work.Right),
                std::min(bg.Height(), work.Bottom)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  TBitmap keep;
  if (selected) keep.Assign(bg);
  // Without a selection the gradient runs over the whole painted rectangle. With one it runs over
  // the selection's bounds, so the selected part shows the full range of colours and not just a
  // slice of it.
  TRect frame = r;
  if (selected && Kind == fkGradient) {
    const TInclusiveRect& b = G_Mask->Bounds;
    // Bounds includes its last column and row, while TRect ends one past them, hence the + 1:
    // bounds from 10 to 19 become 10 to 20, which is 10 pixels wide.
    frame = TRect{std::max(r.Left, b.Left), std::max(r.Top, b.Top), std::min(r.Right, b.Right + 1),
                  std::min(r.Bottom, b.Bottom + 1)};
    // A selection wholly outside the work area leaves an empty frame, so the painted rectangle is
    // used instead.
    if (frame.Right <= frame.Left || frame.Bottom <= frame.Top) frame = r;
  }
  FillPicture(bg, Kind, r, frame, WorkColor);
  if (selected) Selection_ApplyThroughMask(1, keep, bg, InclusiveOf(r), *G_Mask->MaskBitmap);
}

// Applies one exponent to red, green and blue over the entire Background; neither the work area
// nor the selection limits it. It refuses when image or text layers exist, because they would keep
// their old gamma and no longer match the Background.
void TFormMain_Kavro::ConvertGamma(double Exponent) {
  if (!G_CurrentProject || !G_Output) return;
  if (G_Output->ImgLayerCount() > 0 || G_Output->TxtLayerCount() > 0) {
    MessageDlg(QStringLiteral("To adjust gamma you have to merge all Layers : save your project and then merge all "
                              "the Layers to the Background"),
               mtInformation, {mbOK}, 0);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Undo_AddLayerRecord(std::max(0, G_CurrentProject->CurrentImgLayerIndex));
  TBitmap& bg = *G_Output->Background;
  G_Pixlib->GammaRGB(bg, 0, 0, bg.Width(), bg.Height(), 1, Exponent, Exponent, Exponent);
  if (RefreshView) RefreshView(true, false);
  QApplication::restoreOverrideCursor();
}

void TFormMain_Kavro::menu_AutoRotate1Click() {
  if (!G_CurrentProject || !G_Output) return;
  // Levelling turns the Background alone, so the command stops here while an image layer is
  // current.
  if (G_CurrentProject->CurrentImgLayerIndex > 0) {
    MessageDlg(QStringLiteral("This operation can be applied only to the Background: select Background first from "
                              "Layers Window"),
               mtInformation, {mbOK}, 0);
    return;
  }
  TBitmap& bg = *G_Output->Background;
  TImageEnProc proc(&bg);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // This restores the cursor when a step raises as well. Unlike TProcessGuard it does not refresh
  // the view, so the refresh at the end happens just after a completed rotation.
  const struct TRestoreCursor {
    ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  // The measured angle is the turn that levels the lines; the grown picture it makes is weighed
  // before the step is taken.
  const double skew = proc.SkewDetection(300, 15, 0.1, true);
  // Editor_RotatedSize replaces the current size in w and h with the size after the turn, and that
  // new size is what the room check gets.
  int64_t w = bg.Width(), h = bg.Height();
  Editor_RotatedSize(w, h, skew);
  Editor_RequireRoomForBackground(w, h);
  Undo_AddLayerRecord(G_CurrentProject->CurrentImgLayerIndex);
  // An angle of exactly 0 skips the resampling, so a level picture keeps its pixels unchanged.
  if (skew != 0) ImgProc_RotateDegrees(bg, skew, true, 0, TPoint{bg.Width() / 2, bg.Height() / 2});
  Layers_OffsetAndScaleAll(TLayersOffsetScale{}, false, false, -1);
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::QuickTransform(int32_t Code) {
  if (!G_CurrentProject || !G_Output) return;
  // Lens distortion has settings: the transformations dialog on its lens correction.
  if (Code == 59) {
    OpenTransformationsDialog(13);
    return;
  }
  TLayersOffsetScale R;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  // The quarter and half turns are checked for room before the undo record is made, so a check
  // that raises leaves neither a record nor a changed picture.
  if (Code >= 16 && Code <= 18) {
    const TKavro_Output_Img_Layer* layer = index > 0 ? G_Output->ImgLayer(index) : nullptr;
    int64_t w = layer ? layer->GetWidth() : G_Output->Background->Width();
    int64_t h = layer ? layer->GetHeight() : G_Output->Background->Height();
    // A turn by -90 gives the same size as one by 90, so codes 16 and 17 share a value: 4000 x
    // 3000 becomes 3000 x 4000. The half turn keeps the size.
    Editor_RotatedSize(w, h, Code == 18 ? 180 : 90);
    if (layer)
      Editor_RequireRoomForLayer(w, h);
    else
      Editor_RequireRoomForBackground(w, h);
  }
  Undo_AddLayerRecord(std::max(0, index));
  TProcessGuard guard(this);
  if (index > 0) {
    TBitmap P, A;
    Layers_LoadBitmap(false, index, P);
    // Colour and alpha go through the transform as two pictures and are joined again afterwards.
    // Both must undergo the same steps, or their sizes and pixels would no longer correspond.
    G_Pixlib->AlphaToGray8(P, A);
    ApplyQuickTransform(P, &A, R, Code, true);
    G_Pixlib->SetAlphaFromGray(P, A);
    Layers_StoreBitmap(index, P, true);
    return;
  }
  ApplyQuickTransform(*G_Output->Background, nullptr, R, Code, false);
  // A crop of the Background moves its origin, and R carries that shift to the layers. The layer
  // branch above ignores R, because a cropped layer corrects its own position.
  Layers_OffsetAndScaleAll(R, true, true, G_CurrentProject->UndoPosition);
}

void TFormMain_Kavro::ApplyQuickTransform(TBitmap& P, TBitmap* A, TLayersOffsetScale& R, int32_t Code,
                                          bool IsLayer) {
  // Cleared first, so a turn, or a crop that returns early, reports no shift to the caller.
  R.dx = R.dy = 0;
  switch (Code) {
    case 16:
    case 17:
    case 18: {
      // Code 16 turns by 90, 17 by -90 and 18 by 180 degrees; the left and right commands below
      // rely on this order.
      const double angle = Code == 16 ? 90 : (Code == 17 ? -90 : 180);
      if (IsLayer && A) ImgProc_RotateDegrees(*A, angle, true, 0xFFFFFF, TPoint{A->Width() / 2, A->Height() / 2});
      ImgProc_RotateDegrees(P, angle, true, 0xFFFFFF, TPoint{P.Width() / 2, P.Height() / 2});
      break;
    }
    case 48: {
      TRect area{G_WorkArea.WorkArea_Left, G_WorkArea.WorkArea_Top, G_WorkArea.WorkArea_Right,
                 G_WorkArea.WorkArea_Bottom};
      const TKavro_Output_Img_Layer* layer = IsLayer ? G_Output->ImgLayer(G_CurrentProject->CurrentImgLayerIndex) : nullptr;
      if (layer) {
        // For a layer, the work area is moved into layer coordinates and clipped, as in FillClick,
        // because the search runs on the layer's own pixels.
        area = TRect{std::max(0, area.Left - layer->X), std::max(0, area.Top - layer->Y),
                     std::min(P.Width(), area.Right - layer->X), std::min(P.Height(), area.Bottom - layer->Y)};
      }
      // With nothing to search, or no content found below, the method leaves before touching P, A
      // or the layer's position.
      if (area.Right <= area.Left || area.Bottom <= area.Top) return;
      TInclusiveRect found;
      // The tolerance comes from the global options, with 10 as the value when they do not exist.
      BE_FindContentBounds(area, &P, G_GlobalOptions ? G_GlobalOptions->GL_OPT__OTHER_AUTOCROPTOL : 10, found);
      if (found.Right < found.Left || found.Bottom < found.Top) return;
      // The found bounds include their last pixel and the crop's do not: 10 to 109 becomes 10 to
      // 110, a width of 100.
      const TRect crop = ExclusiveOf(found);
      ImgProc_Crop(P, crop.Left, crop.Top, crop.Right, crop.Bottom);
      if (IsLayer) {
        if (A) ImgProc_Crop(*A, crop.Left, crop.Top, crop.Right, crop.Bottom);
        if (TKavro_Output_Img_Layer* l = G_Output->ImgLayer(G_CurrentProject->CurrentImgLayerIndex)) {
          // Moving the layer by what was cut at its left and top keeps the remaining pixels in
          // place on the picture. A layer at X 50 that loses 10 columns on the left ends up at X
          // 60.
          l->X += found.Left;
          l->Y += found.Top;
        }
      } else {
        // The sign is opposite to the layer case, since here the picture's origin moves under the
        // layers. Cutting 20 columns gives dx = -20, which brings a layer from X 100 to X 80, over
        // the same picture content as before.
        R.dx = -found.Left;
        R.dy = -found.Top;
      }
      break;
    }
    default: break;
  }
}

// ---- the Process and Transform entries

void TFormMain_Kavro::Print1Click() { ConvertGamma(2.2 / 1.8); }
// This exponent is 1.375, and the one of ConverttoPCScreen1Click is its reciprocal, about 0.727.
// Running one after the other gives back the picture apart from rounding.
void TFormMain_Kavro::MacintoshScreen1Click() { ConvertGamma(2.2 / 1.6); }
void TFormMain_Kavro::ConverttoPCScreen1Click() { ConvertGamma(1.6 / 2.2); }
void TFormMain_Kavro::RotateLeft1Click() { QuickTransform(16); }
void TFormMain_Kavro::RotateRight1Click() { QuickTransform(17); }
void TFormMain_Kavro::Rotate180UpDown1Click() { QuickTransform(18); }
void TFormMain_Kavro::Menu_AutoCropClick() { QuickTransform(48); }
void TFormMain_Kavro::LensDistortion1Click() { QuickTransform(59); }

// ---- the texture quick browser of the side panel

void TFormMain_Kavro::Image_TextureMouseUp() {
  if (!G_TexturesShell) return;
  // A floating texture palette is closed before the browser opens; TextureBrowserShown then shows
  // it again and places it beside the browser.
  if (!FloatingWindowsAnchored && FormTexture && FormTexture->isVisible()) FormTexture->close();
  const QPoint at = Image_Texture->mapToGlobal(QPoint(0, 0));
  Editor_ShowQuickBrowse(
      nullptr, TPoint{at.x(), at.y()}, 1, true, 0, [this](QObject* b) { TextureBrowserPicked(b); },
      [this](QObject* b) { TextureBrowserShown(b); }, [this](QObject* b) { TextureBrowserClosed(b); }, 65,
      G_TexturesShell->CurrentFolder);
}

void TFormMain_Kavro::TextureBrowserShown(QObject* Browser) {
  auto* picker = qobject_cast<TFormQuickBrowse*>(Browser);
  if (!picker) return;
  // The browser goes to the last used texture before the palette is shown and placed.
  if (G_TexturesShell) picker->ThumbsBrowser1->GoToFile(G_TexturesShell->LastTextureFile, true);
  ShowPalette(true, FormTexture, PaletteClassTexture(), false);
  if (!FormTexture) return;
  if (!FloatingWindowsAnchored) {
    const QRect b = picker->frameGeometry();
    const QScreen* screen = picker->screen() ? picker->screen() : QGuiApplication::primaryScreen();
    // right() is the last column of the screen in desktop coordinates, so the comparison also
    // holds on a second screen that does not start at 0.
    const int screenRight = screen ? screen->geometry().right() : 1024;
    int left = b.left() + b.width() + 1;
    // Beside the browser on its left when the right side would leave the screen; measured by the
    // palette's own width so the two do not overlap.
    if (left + FormTexture->width() > screenRight) left = b.left() - FormTexture->width() - 1;
    // With a browser 300 wide at 1400, a palette 250 wide and a screen ending at 1919, the right
    // side would need 1701 + 250 = 1951, so the palette goes to 1400 - 250 - 1 = 1149.
    FormTexture->move(left, b.top());
  }
  // The open browser now belongs to the palette too: a new category is browsed in it.
  if (auto* texture = qobject_cast<TFormTexture*>(FormTexture)) texture->Browsing = true;
}

void TFormMain_Kavro::TextureBrowserPicked(QObject* Browser) {
  auto* picker = qobject_cast<TFormQuickBrowse*>(Browser);
  // A browser showing no thumbnails has nothing to pick, so the current texture is kept.
  if (!picker || picker->ThumbsBrowser1->ShownThumbsCount() <= 0) return;
  const QString file = picker->CurrentFile();
  if (!file.isEmpty()) Textures_FileAdded(file, picker->ThumbsBrowser1->ShownThumbsCount());
}

void TFormMain_Kavro::TextureBrowserClosed(QObject*) {
  // Undoes the flag set in TextureBrowserShown, so the palette no longer treats the closed browser
  // as its own. The cast yields null when the palette does not exist.
  if (auto* texture = qobject_cast<TFormTexture*>(FormTexture)) texture->Browsing = false;
  if (!FloatingWindowsAnchored) ShowPalette(true, FormTexture, PaletteClassTexture(), true);
}
