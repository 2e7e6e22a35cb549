// The Corrections dialog's commands of the Exposure and Color menus, and the Process commands that
// work in place: fills of the work area, gamma conversions, auto-rotate, quarter turns and auto crop.
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>

#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "KG_Lib/Mypix.h"
#include "adjustments/FormCorrections.h"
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
#include "document/base/Kavro_GlobalOptions.h"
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

enum TFillKind { fkColor, fkGradient, fkTexture, fkAlpha };

// The hourglass, and the view refreshed at the end even when the work raised.
struct TProcessGuard {
  TFormMain_Kavro* Form;
  explicit TProcessGuard(TFormMain_Kavro* F) : Form(F) { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TProcessGuard() {
    QApplication::restoreOverrideCursor();
    if (Form->RefreshView) Form->RefreshView(true, false);
  }
};

// The gradient, the colour or the texture over Rect of a 24-bit picture.
void FillPicture(TBitmap& P, int32_t Kind, const TRect& Rect, const TRect& GradientFrame, TColor Color) {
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
  for (const char* n : CorrectionCommands) {
    const QString name = QLatin1String(n);
    QAction* action = Command(name);
    if (!action) continue;
    const int32_t code = action->property("Code").toInt();
    SetCommandHandler(name, [this, code] { OpenCorrectionsDialog(code); });
  }
  SetCommandHandler(QStringLiteral("Fill1"), [this] { FillClick(fkColor); });
  SetCommandHandler(QStringLiteral("FillGradient1"), [this] { FillClick(fkGradient); });
  SetCommandHandler(QStringLiteral("FillTexture1"), [this] { FillClick(fkTexture); });
  SetCommandHandler(QStringLiteral("AlphaFill1"), [this] { FillClick(fkAlpha); });
  SetCommandHandler(QStringLiteral("Print1"), [this] { ConvertGamma(2.2 / 1.8); });
  SetCommandHandler(QStringLiteral("MacintoshScreen1"), [this] { ConvertGamma(2.2 / 1.6); });
  SetCommandHandler(QStringLiteral("ConverttoPCScreen1"), [this] { ConvertGamma(1.6 / 2.2); });
  SetCommandHandler(QStringLiteral("menu_AutoRotate1"), [this] { menu_AutoRotate1Click(); });
  SetCommandHandler(QStringLiteral("RotateLeft1"), [this] { QuickTransform(16); });
  SetCommandHandler(QStringLiteral("RotateRight1"), [this] { QuickTransform(17); });
  SetCommandHandler(QStringLiteral("Rotate180UpDown1"), [this] { QuickTransform(18); });
  SetCommandHandler(QStringLiteral("Menu_AutoCrop"), [this] { Menu_AutoCropClick(); });
  SetCommandHandler(QStringLiteral("LensDistortion1"), [this] { QuickTransform(59); });
  // Opening the Process menu commits a pending layer tool; alpha fill needs an image layer.
  if (QMenu* process = MenuOf(QStringLiteral("Regolazione1")))
    connect(process, &QMenu::aboutToShow, this, [this] {
      if (CommitPendingLayerTool) CommitPendingLayerTool();
      if (QAction* alpha = Command(QStringLiteral("AlphaFill1")))
        alpha->setEnabled(G_CurrentProject && G_CurrentProject->CurrentImgLayerIndex > 0);
    });
}

void TFormMain_Kavro::OpenCorrectionsDialog(int32_t Code) {
  if (!G_CurrentProject || !G_Output) return;
  GetEditDialog(FormCorrections);
  FormCorrections->ShowCorrection(Code);
}

void TFormMain_Kavro::FillClick(int32_t Kind) {
  if (!G_CurrentProject || !G_Output) return;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  Undo_AddLayerRecord(std::max(0, index), false, false, -1);
  TProcessGuard guard(this);
  const bool selected = G_Mask && G_Mask->Active && G_Mask->MaskBitmap;
  const TRect work{G_WorkArea.WorkArea_Left, G_WorkArea.WorkArea_Top, G_WorkArea.WorkArea_Right,
                   G_WorkArea.WorkArea_Bottom};
  const TKavro_Output_Img_Layer* layer = index > 0 ? G_Output->ImgLayer(index) : nullptr;
  if (layer) {
    TBitmap P;
    Layers_LoadBitmap(false, index, P);
    const TRect r{std::max(0, work.Left - layer->X), std::max(0, work.Top - layer->Y),
                  std::min(P.Width(), work.Right - layer->X), std::min(P.Height(), work.Bottom - layer->Y)};
    TBitmap keep;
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
        G_Pixlib->SetAlpha(P, r.Left, r.Top, r.Right, r.Bottom, stored, !layer->AlphaEditable, 0);
      } else {
        TBitmap alpha;
        G_Pixlib->AlphaToGray24(P, alpha);
        FillPicture(P, Kind, r, r, WorkColor);
        G_Pixlib->SetAlphaFromGray(P, alpha);
        if (layer->AlphaEditable) G_Pixlib->SetAlpha(P, r.Left, r.Top, r.Right, r.Bottom, 0, false, 0);
      }
    }
    if (selected) Selection_ApplyToLayerThroughMask(index, 1, P, *G_Mask->MaskBitmap, keep);
    Layers_StoreBitmap(index, P, true);
    return;
  }
  if (Kind == fkAlpha) return;
  TBitmap& bg = *G_Output->Background;
  const TRect r{std::max(0, work.Left), std::max(0, work.Top), std::min(bg.Width(), work.Right),
                std::min(bg.Height(), work.Bottom)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  TBitmap keep;
  if (selected) keep.Assign(bg);
  TRect frame = r;
  if (selected && Kind == fkGradient) {
    const TRect& b = G_Mask->Bounds;
    frame = TRect{std::max(r.Left, b.Left), std::max(r.Top, b.Top), std::min(r.Right, b.Right + 1),
                  std::min(r.Bottom, b.Bottom + 1)};
    if (frame.Right <= frame.Left || frame.Bottom <= frame.Top) frame = r;
  }
  FillPicture(bg, Kind, r, frame, WorkColor);
  if (selected) Selection_ApplyThroughMask(1, keep, bg, TRect{r.Left, r.Top, r.Right - 1, r.Bottom - 1}, *G_Mask->MaskBitmap);
}

void TFormMain_Kavro::ConvertGamma(double Exponent) {
  if (!G_CurrentProject || !G_Output) return;
  if (G_Output->ImgLayerCount() > 0 || G_Output->TxtLayerCount() > 0) {
    MessageDlg(QStringLiteral("To adjust gamma you have to merge all Layers : save your project and then merge all "
                              "the Layers to the Background"),
               mtInformation, {mbOK}, 0);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Undo_AddLayerRecord(std::max(0, G_CurrentProject->CurrentImgLayerIndex), false, false, -1);
  TBitmap& bg = *G_Output->Background;
  G_Pixlib->GammaRGB(bg, 0, 0, bg.Width(), bg.Height(), 1, Exponent, Exponent, Exponent);
  if (RefreshView) RefreshView(true, false);
  QApplication::restoreOverrideCursor();
}

void TFormMain_Kavro::menu_AutoRotate1Click() {
  if (!G_CurrentProject || !G_Output) return;
  if (G_CurrentProject->CurrentImgLayerIndex > 0) {
    MessageDlg(QStringLiteral("This operation can be applied only to the Background: select Background first from "
                              "Layers Window"),
               mtInformation, {mbOK}, 0);
    return;
  }
  TBitmap& bg = *G_Output->Background;
  TImageEnProc proc(&bg);
  Undo_AddLayerRecord(G_CurrentProject->CurrentImgLayerIndex, false, false, -1);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const double skew = proc.SkewDetection(300, 15, 0.1, true);
  // The measured angle is the turn that levels the lines.
  if (skew != 0) ImgProc_RotateDegrees(bg, skew, true, 0, TPoint{bg.Width() / 2, bg.Height() / 2});
  Layers_OffsetAndScaleAll(TLayersOffsetScale{}, false, false, -1);
  QApplication::restoreOverrideCursor();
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
  Undo_AddLayerRecord(std::max(0, index), false, false, -1);
  TProcessGuard guard(this);
  if (index > 0) {
    TBitmap P, A;
    Layers_LoadBitmap(false, index, P);
    G_Pixlib->AlphaToGray8(P, A);
    ApplyQuickTransform(P, &A, R, Code, true);
    G_Pixlib->SetAlphaFromGray(P, A);
    Layers_StoreBitmap(index, P, true);
    return;
  }
  ApplyQuickTransform(*G_Output->Background, nullptr, R, Code, false);
  Layers_OffsetAndScaleAll(R, true, true, G_CurrentProject->UndoPosition);
}

void TFormMain_Kavro::ApplyQuickTransform(TBitmap& P, TBitmap* A, TLayersOffsetScale& R, int32_t Code,
                                          bool IsLayer) {
  R.dx = R.dy = 0;
  switch (Code) {
    case 16:
    case 17:
    case 18: {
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
        area = TRect{std::max(0, area.Left - layer->X), std::max(0, area.Top - layer->Y),
                     std::min(P.Width(), area.Right - layer->X), std::min(P.Height(), area.Bottom - layer->Y)};
      }
      if (area.Right <= area.Left || area.Bottom <= area.Top) return;
      TRect found{0, 0, -1, -1};
      BE_FindContentBounds(area, &P, G_GlobalOptions ? G_GlobalOptions->GL_OPT__OTHER_AUTOCROPTOL : 10, found);
      if (found.Right < found.Left || found.Bottom < found.Top) return;
      ImgProc_Crop(P, found.Left, found.Top, found.Right + 1, found.Bottom + 1);
      if (IsLayer) {
        if (A) ImgProc_Crop(*A, found.Left, found.Top, found.Right + 1, found.Bottom + 1);
        if (TKavro_Output_Img_Layer* l = G_Output->ImgLayer(G_CurrentProject->CurrentImgLayerIndex)) {
          l->X += found.Left;
          l->Y += found.Top;
        }
      } else {
        R.dx = -found.Left;
        R.dy = -found.Top;
      }
      break;
    }
    default: break;
  }
}
