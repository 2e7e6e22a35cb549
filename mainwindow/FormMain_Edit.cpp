// The Edit menu: copy, cut and paste through objects and the system clipboard, resize to the
// work area, the two restores of the original picture, and the work-area placements of the
// "WORK AREA" submenu (also on the canvas's right-click menu).
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <algorithm>

#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "base/Kavro_GlobalOptions.h"
#include "dialogs/InputQueries.h"
#include "document/GlobalHelpers.h"
#include "document/ImageIO.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Clipboard.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Selection.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_WaitCursor.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FormMain.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Clipboard.h"
#include "platform/vcl/Numeric.h"
#include "platform/win/Dialogs.h"

namespace {

// The tests run left to right, so Background is not reached through a null G_Output.
// UpdateEditMenu uses the same check to decide whether layer counts can be read.
bool HasProject() { return Project_IsOpen() && G_CurrentProject && G_Output && G_Output->Background; }

// The composed picture the copies take.
const TBitmap& ComposedPicture() { return Layers_ShownPicture(); }

// The size comes from the background on every call, so a value read after a resample or a revert
// is already the new one.
int32_t PictureWidth() { return G_Output->Background->Width(); }
int32_t PictureHeight() { return G_Output->Background->Height(); }

}  // namespace

void TFormMain_Kavro::ConnectEditCommands() {
  // This wrapper tests HasProject at the moment the command runs, and without a project the click
  // does nothing. Methods such as ResizetoWorkArea1Click and CopyStackUpTo dereference
  // G_CurrentProject and G_Output unchecked and rely on it, so a call from another place needs the
  // same test first.
  const auto on = [this](const char* Name, std::function<void()> Handler) {
    SetCommandHandler(QLatin1String(Name), [Handler = std::move(Handler)] {
      if (HasProject()) Handler();
    });
  };
  on("Copia1", [] { Selection_CopyToObject(ComposedPicture(), -1); });
  on("menu_Edit_CopySpecial_CurrentImageLayer",
     [] { Selection_CopyCurrentImageLayer(G_CurrentProject->CurrentImgLayerIndex, -1); });
  on("menu_Edit_CopySpecial_TillImgLayer", [this] { CopyStackUpTo(false); });
  on("menu_Edit_CopySpecial_TillTextLayer", [this] { CopyStackUpTo(true); });
  // The copies leave the view alone, while the cut is followed by a refresh. RefreshView is a
  // callback that may not be set, hence the test before the call.
  on("Taglia1", [this] {
    Selection_CutToObject(ComposedPicture(), -1);
    if (RefreshView) RefreshView(true, false);
  });
  on("Pasteasnewlayer1", [this] { PasteObjectAsLayer(-1); });
  // The paste runs only when the clipboard picture has been stored as the object. After a failed
  // read it is skipped, otherwise an object copied earlier would be pasted in its place.
  on("PastefromClipboard1", [this] {
    if (ClipboardToCurrentObject()) PasteObjectAsLayer(-1);
  });
  on("ResizetoWorkArea1", [this] { ResizetoWorkArea1Click(); });
  on("ResizetoWorkArea2", [this] { ResizetoWorkArea2Click(); });
  on("Revert1", [this] { Revert1Click(); });
  on("menu_RestoreOriginalOnNewLayer", [this] { menu_RestoreOriginalOnNewLayerClick(); });

  // The work area: none of these takes an undo record.
  const auto place = [this](const TWorkAreaPlace& P) { PlaceWorkArea(P); };
  // Turns a placement rule into a handler. The rule receives the work area and picture size of the
  // click, not those of the time of connection. Everything is captured by value because the
  // handlers outlive this function and its local lambdas.
  const auto area = [place](std::function<TWorkAreaPlace(const TWorkArea& A, int32_t W, int32_t H)> Where) {
    return [place, Where = std::move(Where)] { place(Where(G_WorkArea, PictureWidth(), PictureHeight())); };
  };
  // Right and Bottom lie one past the last pixel, so plain subtraction gives the size: an area
  // from 10 to 110 is 100 wide.
  const auto w = [](const TWorkArea& A) { return A.WorkArea_Right - A.WorkArea_Left; };
  const auto h = [](const TWorkArea& A) { return A.WorkArea_Bottom - A.WorkArea_Top; };
  on("Clear2", [place] { place({0, 0, G_CurrentProject->CanvasWidth, G_CurrentProject->CanvasHeight}); });
  on("AdapttoCurrentLayer1", [place] {
    const int32_t i = G_CurrentProject->CurrentImgLayerIndex;
    // Image layers count from 1 up to and including ImgLayerCount. An index of 0 or below stands
    // for the background, and then the whole picture becomes the work area.
    if (i > 0 && i <= G_Output->ImgLayerCount()) {
      const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
      place({l.X, l.Y, l.GetWidth(), l.GetHeight()});
    } else {
      place({0, 0, PictureWidth(), PictureHeight()});
    }
  });
  on("FrameAroundCurrentSelection1", [this] { FrameAroundCurrentSelection1Click(); });
  // In an 800 x 600 picture an area of 200 x 100 goes to X = (800 - 200) / 2 = 300 and Y = (600 -
  // 100) / 2 = 250. An area larger than the picture gives a negative corner here: 804 wide gives X
  // = -2.
  on("Center1", area([w, h](const TWorkArea& A, int32_t W, int32_t H) {
       return TWorkAreaPlace{(W - w(A)) / 2, (H - h(A)) / 2, w(A), h(A)};
     }));
  on("CenterHorizontally2", area([w, h](const TWorkArea& A, int32_t W, int32_t) {
       return TWorkAreaPlace{(W - w(A)) / 2, A.WorkArea_Top, w(A), h(A)};
     }));
  on("CenterVertically2", area([w, h](const TWorkArea& A, int32_t, int32_t H) {
       return TWorkAreaPlace{A.WorkArea_Left, (H - h(A)) / 2, w(A), h(A)};
     }));
  on("AligntoLeft1", area([w, h](const TWorkArea& A, int32_t, int32_t) {
       return TWorkAreaPlace{0, A.WorkArea_Top, w(A), h(A)};
     }));
  // The area keeps its size and its Top, and its exclusive right edge meets the picture's: with a
  // width of 800 and an area 200 wide, X is 600 and Right is 800.
  on("AligntoRight1", area([w, h](const TWorkArea& A, int32_t W, int32_t) {
       return TWorkAreaPlace{W - w(A), A.WorkArea_Top, w(A), h(A)};
     }));
  on("AligntoTop1", area([w, h](const TWorkArea& A, int32_t, int32_t) {
       return TWorkAreaPlace{A.WorkArea_Left, 0, w(A), h(A)};
     }));
  on("AligntoBottom1", area([w, h](const TWorkArea& A, int32_t, int32_t H) {
       return TWorkAreaPlace{A.WorkArea_Left, H - h(A), w(A), h(A)};
     }));
  on("SetSize1", [this] { WorkArea_AskSize([this](QObject*) { RefreshViewRecompose(); }); });
  on("WorkAreaMargins1", [this] { WorkArea_AskMargins([this](QObject*) { RefreshViewRecompose(); }); });
  on("Increaseby1", [this] { Increaseby1Click(); });
  on("Decreaseby1", [this] { Decreaseby1Click(); });
  on("SquareRatio1", [this] { SquareRatio1Click(); });
  const std::pair<const char*, double> ratios[] = {{"N32aspectratiophotofmt1", 1.5},
                                                   {"N43AspectRatiophotofmt1", 1.3333333333333333},
                                                   {"N54AspectRatio10inchx8inchformat1", 1.25},
                                                   {"N1610AspectRatiopanoramafmt1", 1.6},
                                                   {"N169AspectRatiopanoramafmt1", 1.7777777777777777}};
  // The ratio is width divided by height. The init-capture gives each handler its own copy, since
  // the array ends with this function and C++17 does not let a lambda capture a structured binding
  // by its name.
  for (const auto& [name, ratio] : ratios) on(name, [this, r = ratio] { SetWorkAreaAspect(r); });
  on("ProjectRatio1", [this] { ProjectRatio1Click(); });
  on("AutomaticCropArea1", [this] { AutomaticCropArea1Click(); });

  if (QMenu* edit = MenuOf(QStringLiteral("Modifica2")))
    connect(edit, &QMenu::aboutToShow, this, [this] { Modifica2Click(); });
}

// The pending layer tool is committed before the items are updated, so that the layer counts
// tested in UpdateEditMenu include what the commit changed.
void TFormMain_Kavro::Modifica2Click() {
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  UpdateEditMenu();
}

void TFormMain_Kavro::UpdateEditMenu() {
  // An item is enabled only if its condition holds and a handler is registered for it. A name
  // without an action is skipped.
  const auto enable = [this](const char* Name, bool On) {
    const QString name = QLatin1String(Name);
    if (QAction* a = Command(name)) a->setEnabled(On && HasCommandHandler(name));
  };
  // Without a project both counts are 0, which disables the two stack copies and keeps the null
  // project from being read.
  const int32_t images = HasProject() ? G_CurrentProject->ImgLayerCount : 0;
  const int32_t texts = HasProject() ? G_CurrentProject->TxtLayerCount : 0;
  enable("PastefromClipboard1", Clipboard_HasBitmap());
  enable("menu_Edit_CopySpecial_TillImgLayer", images > 0);
  enable("menu_Edit_CopySpecial_TillTextLayer", images > 0 && texts > 0);
}

// Composes into a private copy of the background, so the project's own picture stays as it is. The
// result then takes the same way as an ordinary copy, through Selection_CopyToObject.
void TFormMain_Kavro::CopyStackUpTo(bool Texts) {
  const TKavro_Project& p = *G_CurrentProject;
  TBitmap picture;
  picture.Assign(*G_Output->Background);
  // The layer bounds go in as pairs starting at 1. With image layer 3 and text layer 2 current,
  // the pairs are 1..3 and 1..2; without texts the second becomes 1..0, which holds no layer.
  Layers_RenderIntoBitmap(picture, false, false, false, true, Texts, {}, 1, p.CurrentImgLayerIndex, 1,
                          Texts ? p.CurrentTxtLayerIndex : 0);
  Selection_CopyToObject(picture, -1);
}

// False means that nothing was stored and the user has already been told, so the caller just skips
// the paste.
bool TFormMain_Kavro::ClipboardToCurrentObject() {
  TBitmap picture;
  if (!Clipboard_GetBitmap(picture)) {
    MessageDlg(QStringLiteral("The clipboard does not hold a picture that can be read"), mtError, {mbOK}, 0);
    return false;
  }
  // The alpha is set before the picture is stored as an object, just as
  // menu_RestoreOriginalOnNewLayerClick does before it makes a layer.
  ImgProc_AlphaFromColorKey(picture, ALPHA_OPAQUE, 0, 0);
  G_ObjectContainer->SetObjectImage(-1, QStringLiteral("Clipboard"), &picture);
  return true;
}

// Place holds a corner and a size, while G_WorkArea holds four edges. The view is recomposed from
// the callback given to WorkArea_Set, so callers add no refresh of their own.
void TFormMain_Kavro::PlaceWorkArea(const TWorkAreaPlace& Place) {
  WorkArea_Set(Place.X, Place.Y, Place.Width, Place.Height, [this](QObject*) { RefreshViewRecompose(); });
}

void TFormMain_Kavro::Increaseby1Click() { ChangeWorkAreaBy(true); }

void TFormMain_Kavro::Decreaseby1Click() { ChangeWorkAreaBy(false); }

void TFormMain_Kavro::SquareRatio1Click() {
  PlaceWorkArea(WorkArea_Square(G_WorkArea, PictureWidth(), PictureHeight()));
}

void TFormMain_Kavro::ProjectRatio1Click() {
  // The divisor is at least 1, so a picture of height 0 cannot cause a division by zero. A picture
  // of 1600 x 900 gives about 1.78.
  double r = double(PictureWidth()) / std::max(1, PictureHeight());
  const int32_t i = G_CurrentProject->CurrentImgLayerIndex;
  // A current image layer takes precedence over the picture: a layer of 400 x 200 gives a ratio of
  // 2. A layer of height 0 counts as square.
  if (G_Output->ImgLayerCount() != 0 && i > 0) {
    const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
    r = l.GetHeight() == 0 ? 1 : double(l.GetWidth()) / l.GetHeight();
  }
  PlaceWorkArea(WorkArea_SameRatio(G_WorkArea, r));
}

void TFormMain_Kavro::ResizetoWorkArea2Click() { ResizetoWorkArea1Click(); }

// With an image layer current, that layer alone is fitted into the work area. Otherwise the
// background is resampled to the area's size, and the layers follow if the user agrees. The undo
// record comes first because both paths overwrite pixels.
void TFormMain_Kavro::ResizetoWorkArea1Click() {
  TKavro_Project& p = *G_CurrentProject;
  const int32_t index = p.CurrentImgLayerIndex;
  Undo_AddLayerRecord(index);
  // Taken by value, so the target size and corner stay those of the click although G_WorkArea is
  // reassigned further down.
  const TWorkArea a = G_WorkArea;
  const int32_t w = a.WorkArea_Right - a.WorkArea_Left, h = a.WorkArea_Bottom - a.WorkArea_Top;
  if (index > 0) {
    TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(index);
    const int32_t lw = layer.GetWidth(), lh = layer.GetHeight();
    {
      const TWaitCursor hourglass;
      // The factor is new size over old, so a layer 300 wide in an area of 150 gives 300 * 0.5 =
      // 150. Rounding matters because a floating-point result just below 150 would otherwise be
      // cut to 149.
      Layers_ResizeLayer(index, int32_t(Round(lw * (double(w) / lw))), int32_t(Round(lh * (double(h) / lh))), true,
                         true);
    }
    // Moved to the area's corner, the resized layer fills exactly the area that was framed. The
    // picture itself has not changed size here, so the work area is then set to all of it.
    layer.X = a.WorkArea_Left;
    layer.Y = a.WorkArea_Top;
    G_WorkArea = {0, 0, PictureWidth(), PictureHeight()};
  } else {
    TBitmap& background = *G_Output->Background;
    // The old size has to be read before the resample, because the scale factors for the layers
    // are computed from it afterwards.
    const int32_t W = background.Width(), H = background.Height();
    {
      // The inner block ends the wait cursor's life before the question about the layers is shown.
      const TWaitCursor hourglass;
      ImgProc_ResampleByFilter(background, w, h, rfLanczos3);
    }
    // Without layers the first test settles it and no question is asked. That case and any answer
    // but Yes go on without scale factors.
    if (p.ImgLayerCount < 1 ||
        MessageDlg(QStringLiteral("This Project contains Layers, do you want to resize all layers accordingly too?"),
                   mtInformation, {mbYes, mbNo}, 0) != mrYes) {
      Layers_OffsetAndScaleAll({}, false, false, -1);
    } else {
      // Each axis has its own factor, so layers are stretched just as the background was: 800 x
      // 600 to 400 x 450 gives 0.5 and 0.75.
      const double sx = double(w) / W, sy = double(h) / H;
      Layers_OffsetAndScaleAll({0, 0, sx, sy}, true, true, p.UndoPosition);
      Layers_RescaleAll(sx, sy);
    }
  }
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::Revert1Click() {
  Undo_AddLayerRecord(0);
  // A project save running in the background is waited for, so that it does not overlap with the
  // reading of the initial picture below.
  BackgroundSave_WaitProjectFile();
  TBitmap original;
  try {
    // Loading goes into a local picture first. If the file cannot be read, the method returns with
    // the current background untouched.
    original.LoadFromFile(TempFile_InitialBitmapName());
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
    return;
  }
  G_Output->Background->Assign(original);
  G_Output->Background->SetPixelFormat(pf24bit);
  Layers_OffsetAndScaleAll({}, false, false, -1);
  if (RefreshView) RefreshView(true, false);
  // The original can differ in size from the picture it replaces, for instance after a resize to
  // the work area, so the zoom controls are brought up to date as well.
  UpdateZoomControls();
}

void TFormMain_Kavro::menu_RestoreOriginalOnNewLayerClick() {
  TBitmap original;
  try {
    original.LoadFromFile(TempFile_InitialBitmapName());
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
    return;
  }
  original.SetPixelFormat(pf24bit);
  ImgProc_AlphaFromColorKey(original, ALPHA_OPAQUE, 0, 0);
  TKavroObject object;
  // The object merely points at the local picture, so it must be used up before this method
  // returns.
  object.Bitmap = &original;
  object.Name = QStringLiteral("Original Background");
  const int32_t index = Layers_AddImageLayer(object, true, -1);
  // An index of -1 means that no layer was added, and the current layer then stays the current
  // one.
  if (index != -1) Layers_SetCurrentImageLayer(index);
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::FrameAroundCurrentSelection1Click() {
  if (!G_Mask || !G_Mask->Active) return;
  // G_ProcessRect is read on the next line, so the selection's rectangle has to be updated first.
  Selection_UpdateWorkRect(false, true);
  // G_ProcessRect includes its last pixel while the work area's edges are exclusive, hence the +
  // 1: a selection over pixels 10 to 19 gives edges 10 and 20, a width of 10.
  G_WorkArea = {G_ProcessRect.Left, G_ProcessRect.Top, G_ProcessRect.Right + 1, G_ProcessRect.Bottom + 1};
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::ChangeWorkAreaBy(bool Grow) {
  TInputQueryOptions a, b;
  a.Caption = Grow ? QStringLiteral("Increase Work Area") : QStringLiteral("Decrease Work Area");
  a.Prompt = QStringLiteral("Width by: (pixels)");
  b.Prompt = QStringLiteral("Height by: (pixels)");
  // Both amounts run from 0 to 1000 and cannot be negative, so the direction comes from Grow
  // alone. Left at 0, a field asks for no change on its axis.
  for (TInputQueryOptions* o : {&a, &b}) {
    o->MinValue = 0;
    o->MaxValue = 1000;
    o->Increment = 1;
    o->Value = 0;
  }
  if (!InputQuery_TwoValues(a, b, false, 1, UnsetPoint)) return;
  const TWorkAreaPlace p = WorkArea_GrowBy(G_WorkArea, int32_t(Round(a.Value)), int32_t(Round(b.Value)), Grow);
  WorkArea_Set(p.X, p.Y, p.Width, p.Height, [this](QObject*) { RefreshViewRecompose(); });
}

void TFormMain_Kavro::SetWorkAreaAspect(double Ratio) {
  const TWorkAreaPlace p = WorkArea_Aspect(G_WorkArea, PictureWidth(), PictureHeight(), Ratio);
  WorkArea_Set(p.X, p.Y, p.Width, p.Height, [this](QObject*) { RefreshViewRecompose(); });
}

// The search runs in the coordinates of the picture searched: the background, or the current
// layer's own pixels. X and Y carry the layer's offset and stay 0 for the background, so one
// formula at the end serves both.
void TFormMain_Kavro::AutomaticCropArea1Click() {
  const TWorkArea a = G_WorkArea;
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  TBitmap layerPicture;
  TBitmap* picture = G_Output->Background.get();
  TRect search{a.WorkArea_Left, a.WorkArea_Top, a.WorkArea_Right, a.WorkArea_Bottom};
  int32_t X = 0, Y = 0;
  if (index > 0) {
    const TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(index);
    Layers_LoadBitmap(false, index, layerPicture);
    picture = &layerPicture;
    X = l.X;
    Y = l.Y;
    // The area is moved into the layer's coordinates and cut to its bounds. For a layer at X = 50,
    // 200 wide, an area from 30 to 180 becomes 0 to 130: max(0, -20) and min(200, 130).
    search = {std::max(0, a.WorkArea_Left - X), std::max(0, a.WorkArea_Top - Y),
              std::min(layerPicture.Width(), a.WorkArea_Right - X), std::min(layerPicture.Height(), a.WorkArea_Bottom - Y)};
  }
  // A tolerance outside 0..255 in the settings would find nothing at all.
  const int32_t tolerance = std::clamp(G_GlobalOptions ? G_GlobalOptions->GL_OPT__OTHER_AUTOCROPTOL : 10, 0, 255);
  // BE_FindContentBounds takes its result rectangle with inclusive edges, so the search area is
  // converted going in and the result converted back coming out.
  TInclusiveRect found = InclusiveOf(search);
  BE_FindContentBounds(search, picture, tolerance, found);
  const TRect crop = ExclusiveOf(found);
  // The layer's offset is added back: content found from 10 to 60 in a layer at X = 50 gives a
  // work area from 60 to 110.
  G_WorkArea = {crop.Left + X, crop.Top + Y, crop.Right + X, crop.Bottom + Y};
  if (RefreshView) RefreshView(true, false);
}
