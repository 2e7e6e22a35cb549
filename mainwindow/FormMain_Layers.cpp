// The Layer menu and the layer popups: new, copied, imported and exported layers, order,
// position, merges, groups, hiding and deleting; the current-layer label; the layer dialogs; the
// events of the three layer tools and the commit of a pending layer transform.
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <algorithm>

#include "KG_Lib/Mypix.h"
#include "base/FileFormats.h"
#include "dialogs/FormAddText.h"
#include "dialogs/FormGroupLayers.h"
#include "dialogs/FormLayerAlphaChannel.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormNewLayer.h"
#include "dialogs/FormTools.h"
#include "dialogs/InputQueries.h"
#include "document/GlobalHelpers.h"
#include "document/ImageIO.h"
#include "document/KavroMask.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Clipboard.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Tool_MoveLayer_Types.h"
#include "document/Kavro_Editor_Tool_PaintBrush_Types.h"
#include "document/Kavro_Editor_Tool_RotateLayer_Types.h"
#include "document/Kavro_Editor_Tool_TransformLayer_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageEnView.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StrConv.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

// Turns layer menu commands into calls on the document's layers, which are numbered from 1 at the
// bottom, with 0 standing for the background. ConnectLayerCommands must run first: it ties command
// names to handlers, creates the layer tools where they are missing and hooks up their events. A
// typical handler reads the current index, leaves if it is out of range, calls a Layers_ function,
// then sets the current layer or refreshes the view. Layer tools work differently: a drag leaves
// the tool Engaged, and the transform waits until the Apply button or CommitPendingLayerTool
// commits it.
int32_t CurrentImage() { return G_CurrentProject ? G_CurrentProject->CurrentImgLayerIndex : 0; }
int32_t CurrentText() { return G_CurrentProject ? G_CurrentProject->CurrentTxtLayerIndex : 0; }
// Gives 0 without an output or an open project, so a test such as i > ImageCount() also keeps a
// handler from touching G_Output when nothing is open. TextCount works the same way.
int32_t ImageCount() { return G_Output && Project_IsOpen() ? G_Output->ImgLayerCount() : 0; }
int32_t TextCount() { return G_Output && Project_IsOpen() ? G_Output->TxtLayerCount() : 0; }

// Holds an update lock for a scope.
struct TLock {
  // The flags are kept because the destructor must release exactly what was locked. It runs on an
  // early return or an exception too. Do not copy a TLock: the copy's destructor would unlock a
  // second time.
  explicit TLock(int32_t F) : Flags(F) { Updates_Lock(Flags); }
  ~TLock() { Updates_Unlock(Flags); }
  int32_t Flags;
};

// Runs a handler when the watched widget is clicked.
class TClickFilter : public QObject {
 public:
  TClickFilter(QObject* Parent, std::function<void()> Click) : QObject(Parent), FClick(std::move(Click)) {}
  // Reacts to the release of any mouse button, not just the left one. The event is not consumed:
  // the base class's answer is returned, so the watched widget still gets its own release event.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonRelease && FClick) FClick();
    return QObject::eventFilter(Watched, Event);
  }

 private:
  std::function<void()> FClick;
};

// The single-layer alignments on the work area.
enum TAlign { alCenter, alCenterH, alCenterV, alLeft, alRight, alTop, alBottom, alTopLeft, alTopRight, alBottomLeft, alBottomRight };

}  // namespace

// Must run once, after the label, the Apply button and the timer exist, since those are used
// without a null test. A second run would double the lambda connections: the blink below would
// then invert the colour twice per timeout and show no change.
void TFormMain_Kavro::ConnectLayerCommands() {
  const auto on = [this](const char* Name, std::function<void()> Handler) {
    SetCommandHandler(QLatin1String(Name), std::move(Handler));
  };
  on("BlankLayer1", [this] { BlankLayer1Click(); });
  on("FromBackground1", [this] { FromBackground1Click(); });
  on("FromCurrentLayer1", [this] { FromCurrentLayer1Click(); });
  on("FromCurrentTextLayer1", [this] { FromCurrentTextLayer1Click(); });
  on("FromCurrentObject1", [this] { FromCurrentObject1Click(); });
  on("Duplicate1", [this] { Duplicate1Click(); });
  on("UpOneLevel1", [this] { UpOneLevel1Click(); });
  on("DownOneLevel1", [this] { DownOneLevel1Click(); });
  on("BringtoFront1", [this] { BringtoFront1Click(); });
  on("SendtoBack1", [this] { SendtoBack1Click(); });
  on("AlignCenter1", [this] { AlignCenter1Click(); });
  on("CenterHorizontally1", [this] { CenterHorizontally1Click(); });
  on("CenterVertically1", [this] { CenterVertically1Click(); });
  on("Alignleft1", [this] { Alignleft1Click(); });
  on("AlignRight1", [this] { AlignRight1Click(); });
  on("AlignTop1", [this] { AlignTop1Click(); });
  on("AlignBottom1", [this] { AlignBottom1Click(); });
  on("AligntoTopLeft1", [this] { AligntoTopLeft1Click(); });
  on("AlignTopRight1", [this] { AlignTopRight1Click(); });
  on("AligntoBottomLeft1", [this] { AligntoBottomLeft1Click(); });
  on("AligntoBottomRight1", [this] { AligntoBottomRight1Click(); });
  // The number is handed through to the dialog's Execute: UnsetMarker opens the editor with no
  // operation chosen, 0 to 5 name the operation of the menu item.
  on("menuitem_AlphaChannel_NoOption", [this] { OpenAlphaChannelEditor(UnsetMarker); });
  on("menuitem_AlphaChannel_Invert", [this] { OpenAlphaChannelEditor(0); });
  on("menuitem_AlphaChannel_Fill", [this] { OpenAlphaChannelEditor(1); });
  on("menuitem_AlphaChannel_Gradient", [this] { OpenAlphaChannelEditor(2); });
  on("menuitem_AlphaChannel_Feather", [this] { OpenAlphaChannelEditor(3); });
  on("menuitem_AlphaChannel_ShapeGeometric", [this] { OpenAlphaChannelEditor(4); });
  on("menuitem_AlphaChannel_ShapeFile", [this] { OpenAlphaChannelEditor(5); });
  on("menu_Layer_Img_ImportPic", [this] { menu_Layer_Img_ImportPicClick(); });
  on("menu_Layer_Img_Import32BitPNG", [this] { menu_Layer_Img_Import32BitPNGClick(); });
  on("menu_Layer_Img_Import32BitPNGFrame", [this] { menu_Layer_Img_Import32BitPNGFrameClick(); });
  on("menu_Layer_Img_ImportPSD", [this] { menu_Layer_Img_ImportPSDClick(); });
  on("menu_Layer_Img_ImportPSDFrame", [this] { menu_Layer_Img_ImportPSDFrameClick(); });
  on("menu_Layer_Export32BitPNG", [this] { menu_Layer_Export32BitPNGClick(); });
  on("menu_Layer_Export32BitBMP", [this] { menu_Layer_Export32BitBMPClick(); });
  on("menu_Layer_ExportOBF", [this] { menu_Layer_ExportOBFClick(); });
  on("CopytoObject1", [this] { CopytoObject1Click(); });
  on("AddtoObjectsRepository1", [this] { AddtoObjectsRepository1Click(); });
  on("Rename1", [this] { Rename1Click(); });
  on("MergewithBackground1", [this] { MergewithBackground1Click(); });
  on("Delete1", [this] { Delete1Click(); });
  on("BringtoFront2", [this] { BringtoFront2Click(); });
  on("SendtoBack2", [this] { SendtoBack2Click(); });
  on("UpOneLevel2", [this] { UpOneLevel2Click(); });
  on("DownOneLevel2", [this] { DownOneLevel2Click(); });
  on("Duplicate2", [this] { Duplicate2Click(); });
  on("ConverttoImageLayer1", [this] { ConverttoImageLayer1Click(); });
  on("Delete2", [this] { Delete2Click(); });
  on("grouplayers1", [this] { grouplayers1Click(); });
  // The strings are command names and must match the menu exactly; not all end in 1, as
  // Group_AligntotheRight shows. Member pointers let one loop bind the whole table.
  const std::pair<const char*, void (TFormMain_Kavro::*)()> group[] = {
      {"MergeGroupWithBackground1", &TFormMain_Kavro::MergeGroupWithBackground1Click},
      {"FlattenGroup1", &TFormMain_Kavro::FlattenGroup1Click},
      {"Group_AligntotheLeft1", &TFormMain_Kavro::Group_AligntotheLeft1Click},
      {"Group_AligntotheRight", &TFormMain_Kavro::Group_AligntotheRightClick},
      {"Group_Alignthetop", &TFormMain_Kavro::Group_AligntothetopClick},
      {"Group_AligntotheBottom", &TFormMain_Kavro::Group_AligntotheBottomClick},
      {"Group_CenterHorizontally1", &TFormMain_Kavro::Group_CenterHorizontally1Click},
      {"Group_CenterVertically1", &TFormMain_Kavro::Group_CenterVertically1Click},
      {"Group_Center1", &TFormMain_Kavro::Group_Center1Click},
      {"Group_SpaceEquallyHorizontally1", &TFormMain_Kavro::Group_SpaceEquallyHorizontally1Click},
      {"Group_SpaceEquallyVertically1", &TFormMain_Kavro::Group_SpaceEquallyVertically1Click},
      {"Group_AlignEdgestoLeftmost1", &TFormMain_Kavro::Group_AlignEdgestoLeftmost1Click},
      {"Group_AlignEdgestoRightmost1", &TFormMain_Kavro::Group_AlignEdgestoRightmost1Click},
      {"Group_AlignEdgestoTopmost1", &TFormMain_Kavro::Group_AlignEdgestoTopmost1Click},
      {"Group_AlignEdgestoBottommost1", &TFormMain_Kavro::Group_AlignEdgestoBottommost1Click},
  };
  // The init capture copies the member pointer into the lambda. The copy is needed because the
  // table is a local array that is gone when the command is clicked, and because a structured
  // binding cannot be captured plainly before C++20.
  for (const auto& [name, handler] : group) on(name, [this, handler = handler] { (this->*handler)(); });
  on("HideAll1", [this] { HideAll1Click(); });
  on("ShowAll1", [this] { ShowAll1Click(); });
  // The number selects what MergeLayers draws: 0 images and texts, 1 images only, 2 images up to
  // the current one, 3 all images plus the texts up to the current one.
  on("MergeImagesandTexts1", [this] { MergeLayers(0); });
  on("MergeOnlyImageLayers1", [this] { MergeLayers(1); });
  on("MergeUpToCurrentImageLayer1", [this] { MergeLayers(2); });
  on("MergeUpToCurrentTextLayer1", [this] { MergeLayers(3); });
  on("DeleteAll1", [this] { DeleteAll1Click(); });
  // Item states are worked out when the menu opens, not each time a layer changes, so they are
  // fresh at the moment they are seen.
  if (QMenu* menu = MenuOf(QStringLiteral("ImageLayer1")))
    connect(menu, &QMenu::aboutToShow, this, [this] { ImageLayer1Click(); });
  if (QMenu* menu = MenuOf(QStringLiteral("TextLayer1")))
    connect(menu, &QMenu::aboutToShow, this, [this] { TextLayer1Click(); });
  // The popups of the palette and the label follow the same state.
  for (QMenu* popup : {PopupMenu_ImageLayer, PopupMenu_TextLayer})
    if (popup) connect(popup, &QMenu::aboutToShow, this, [this] { ImageLayer1Click(); });
  // Other code reaches the commit through this hook, and callers test it before use, as
  // ImageLayer1Click does.
  CommitPendingLayerTool = [this] { CommitPendingLayerToolNow(); };
  // The overlay draws the rotation handle or the four corners.
  LayerToolHandles = [](ToolId Tool) {
    // The rotate tool gives one point, the transform tool its corners. Any other tool, or one that
    // does not exist yet, gives an empty list, so there are no handles to draw.
    std::vector<TPoint> points;
    if (Tool == ToolId::RotateLayer && G_Tool_RotateLayer) points.push_back(G_Tool_RotateLayer->GetHandlePoint());
    if (Tool == ToolId::TransformLayer && G_Tool_TransformLayer)
      points.assign(G_Tool_TransformLayer->Corners.begin(), G_Tool_TransformLayer->Corners.end());
    return points;
  };
  connect(button_applyresize, &QToolButton::clicked, this, [this] { button_applyresizeClick(); });
  connect(Timer_Layer_Operations, &QTimer::timeout, this, [this] {
    // The Apply button blinks while a transform waits.
    QPalette p = button_applyresize->palette();
    // Each timeout inverts the text colour, so two timeouts restore it: black (0, 0, 0) becomes
    // white (255, 255, 255), then 255 - 255 gives black again.
    const QColor c = p.color(QPalette::ButtonText);
    p.setColor(QPalette::ButtonText, QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()));
    button_applyresize->setPalette(p);
  });
  Label_layer->setToolTip(QStringLiteral("Current Layer"));
  // The filter is a child of the label and is deleted with it, so nothing here has to keep or free
  // it.
  Label_layer->installEventFilter(new TClickFilter(Label_layer, [this] { Label_layerClick(); }));
  // The tools report into the window.
  if (!G_Tool_MoveLayer) G_Tool_MoveLayer = std::make_unique<TKavro_EditingTool_MoveLayer>();
  if (!G_Tool_RotateLayer) G_Tool_RotateLayer = std::make_unique<TKavro_EditingTool_RotateLayer>();
  if (!G_Tool_TransformLayer) G_Tool_TransformLayer = std::make_unique<TKavro_EditingTool_TransformLayer>();
  // Tools that already existed are kept and only have their callbacks replaced. Assigning a
  // callback overwrites the former one, so a tool reports to one handler per event.
  for (TKavro_EditingTool* tool : {static_cast<TKavro_EditingTool*>(G_Tool_MoveLayer.get()),
                                   static_cast<TKavro_EditingTool*>(G_Tool_RotateLayer.get()),
                                   static_cast<TKavro_EditingTool*>(G_Tool_TransformLayer.get())}) {
    tool->OnToolStarted = [this](TKavro_EditingTool* t) { ToolStarted(t); };
    tool->OnToolBoundsSet = [this](TKavro_EditingTool* t) { ToolBoundsSet(t); };
    tool->OnToolPointMoved = [this](TKavro_EditingTool* t) { ToolPointMoved(t); };
  }
  // The paint brush is not created here and may be null, hence the test inside the loop. It only
  // reports changed settings, while the three layer tools report start, bounds and moves as well.
  for (TKavro_EditingTool* tool : {static_cast<TKavro_EditingTool*>(G_Tool_MoveLayer.get()),
                                   static_cast<TKavro_EditingTool*>(G_Tool_RotateLayer.get()),
                                   static_cast<TKavro_EditingTool*>(G_Tool_TransformLayer.get()),
                                   static_cast<TKavro_EditingTool*>(G_Tool_PaintBrush.get())})
    if (tool) tool->OnToolSettingsChanged = [this](TKavro_EditingTool* t) { ToolSettingsChanged(t); };
}

// ---- menu enabling

void TFormMain_Kavro::ImageLayer1Click() {
  // The pending transform is committed before the states are computed, so the menu describes the
  // layers as they are after it. A transform still being dragged with its own tool is left
  // waiting.
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  UpdateLayerMenu();
}

// Sets the enabled state of the layer items from the layer counts, the current image index, the
// group and the object container. It changes nothing in the document, so it may be called at any
// time.
void TFormMain_Kavro::UpdateLayerMenu() {
  const int32_t images = ImageCount(), texts = TextCount();
  const auto enable = [this](const char* Name, bool On) {
    const QString name = QLatin1String(Name);
    // An item is enabled only if it also has a handler, so a command nobody has bound stays grey
    // whatever the layers are. Unknown names are skipped.
    if (QAction* a = Command(name)) a->setEnabled(On && HasCommandHandler(name));
  };
  for (const char* n : {"MergeOnlyImageLayers1", "MergeUpToCurrentImageLayer1", "grouplayers1"}) enable(n, images > 0);
  enable("MergeUpToCurrentTextLayer1", images > 0 && texts > 0);
  const bool grouped = !G_LayerGroup.empty();
  // Group_Align gets no handler in ConnectLayerCommands, so enable() would keep it grey; it is
  // switched directly instead. The same holds for the three entries handled apart further down.
  for (QAction* a : {Command(QStringLiteral("Group_Align"))})
    if (a) a->setEnabled(grouped);
  for (const char* n : {"MergeGroupWithBackground1", "FlattenGroup1", "Group_SpaceEquallyHorizontally1",
                        "Group_SpaceEquallyVertically1"})
    enable(n, grouped);
  for (const char* n : {"HideAll1", "ShowAll1", "MergeImagesandTexts1", "DeleteAll1"}) enable(n, images > 0 || texts > 0);
  // False while the background is current, even if layers exist. With 3 image layers and index 0,
  // HideAll1 is enabled but Delete1 and the alignments are not.
  const bool layer = CurrentImage() > 0 && images > 0;
  for (const char* n : {"Rename1", "Duplicate1", "MergewithBackground1", "Delete1", "CopytoObject1", "AddtoObjectsRepository1",
                        "BringtoFront1", "SendtoBack1", "UpOneLevel1", "DownOneLevel1", "FromCurrentLayer1",
                        "menu_Layer_Export32BitPNG", "menu_Layer_Export32BitBMP", "menu_Layer_ExportOBF",
                        "menuitem_AlphaChannel_NoOption", "menuitem_AlphaChannel_Invert", "menuitem_AlphaChannel_Fill",
                        "menuitem_AlphaChannel_Gradient", "menuitem_AlphaChannel_Feather",
                        "menuitem_AlphaChannel_ShapeGeometric", "menuitem_AlphaChannel_ShapeFile", "AlignCenter1",
                        "CenterHorizontally1", "CenterVertically1", "Alignleft1", "AlignRight1", "AlignTop1", "AlignBottom1",
                        "AligntoTopLeft1", "AlignTopRight1", "AligntoBottomLeft1", "AligntoBottomRight1"})
    enable(n, layer);
  for (const char* n : {"Position1", "menu_Layer_AlphaChannel", "menu_Layer_Export"})
    if (QAction* a = Command(QLatin1String(n))) a->setEnabled(layer);
  // These depend on there being text layers, not on one being current. The handlers check the
  // current text index themselves.
  for (const char* n : {"ConverttoImageLayer1", "Delete2", "Duplicate2", "BringtoFront2", "SendtoBack2", "UpOneLevel2",
                        "DownOneLevel2", "FromCurrentTextLayer1"})
    enable(n, texts > 0);
  // The same test stands at the head of FromCurrentObject1Click; keep the two alike, or the item
  // could be enabled and do nothing.
  enable("FromCurrentObject1", G_ObjectContainer && !G_ObjectContainer->IsEmpty(-1));
  enable("FromBackground1", Project_IsOpen());
  enable("BlankLayer1", Project_IsOpen());
}

// Recomputes just these five items from the text count. Unlike ImageLayer1Click it does not commit
// a pending layer transform.
void TFormMain_Kavro::TextLayer1Click() {
  const bool texts = TextCount() > 0;
  for (const char* n : {"BringtoFront2", "SendtoBack2", "Duplicate2", "ConverttoImageLayer1", "Delete2"})
    if (QAction* a = Command(QLatin1String(n))) a->setEnabled(texts && HasCommandHandler(QLatin1String(n)));
}

// ---- the current-layer label

void TFormMain_Kavro::UpdateLayerLabel() {
  // Italics mark that the label shows a text layer, upright type an image layer or the background.
  QFont f = Label_layer->font();
  QString caption;
  if (G_TextLayersCurrent) {
    f.setItalic(true);
    // The count is tested first, so the project is asked for its current text layer only when
    // there is one. The result may still be null, which shows as [No Text].
    const TKavro_Output_Txt_Layer* t = TextCount() > 0 ? G_CurrentProject->CurrentTxtLayer() : nullptr;
    caption = t ? t->Text : QStringLiteral("[No Text]");
  } else {
    f.setItalic(false);
    const int32_t i = CurrentImage();
    // An index past the last layer counts as the background here, so an outdated index cannot
    // reach ImgLayer.
    caption = i > 0 && i <= ImageCount() ? G_Output->ImgLayer(i)->Name : QStringLiteral("Background");
  }
  // Captions of up to 14 characters stay whole. A longer one is cut to 12 plus two dots, so a name
  // of 20 characters also ends up 14 wide.
  if (caption.size() > 14) caption = LeftChars(caption, 12) + QStringLiteral("..");
  Label_layer->setFont(f);
  Label_layer->setText(caption);
}

// Which popup opens depends on the palette's image button: checked gives the image layer menu,
// unchecked or missing the text layer menu. Without the layer palette a click does nothing.
void TFormMain_Kavro::Label_layerClick() {
  if (!FormLayers) return;
  QAction* img = Command(QStringLiteral("ToolButton_ShowLayer_Img"));
  QMenu* popup = img && img->isChecked() ? PopupMenu_ImageLayer : PopupMenu_TextLayer;
  if (popup) popup->popup(Label_layer->mapToGlobal(QPoint(0, 0)));
}

// ---- new layers

void TFormMain_Kavro::BlankLayer1Click() {
  if (!Project_IsOpen()) return;
  // The dialog is created at the first use and kept for later ones, owned by this window.
  if (!FormNewLayer) FormNewLayer = new TFormNewLayer(this);
  if (ShowModalForm(*FormNewLayer) != mrOk) return;
  const TFormNewLayer& d = *FormNewLayer;
  const int32_t w = std::max(1, d.LayerWidth), h = std::max(1, d.LayerHeight);
  const TInclusiveRect& r = d.WorkArea;
  // Centres the layer on the work area. With Left 100, a width of 400 and a layer 200 wide, left
  // is 100 + 200 / 2 = 200. A layer 600 wide gives 100 - 100 = 0, so it sticks out equally on both
  // sides.
  const int32_t left = r.Left + (r.Width() - w) / 2;
  const int32_t top = r.Top + (r.Height() - h) / 2;
  // Room for the layer is asked for before its bitmap is made, with the sizes already raised to at
  // least 1.
  Editor_RequireRoomForLayer(w, h);
  // The whole mask, last row and column included: unselected pixels become transparent.
  const bool maskAsAlpha = d.Filled && d.SelectionAsAlpha && G_Mask && G_Mask->Active && G_Mask->MaskBitmap;
  TBitmap picture;
  // The mask is passed only for a filled layer with the selection option on and an active mask;
  // otherwise null. The corner goes along with it and is the same position the object gets below,
  // so change the two together.
  Layers_BlankPicture(picture, w, h, d.Filled, d.FillColor, maskAsAlpha ? G_Mask->MaskBitmap.get() : nullptr,
                      {left, top});
  TKavroObject object;
  // The object merely points at the local picture, so it must not be used after this method
  // returns.
  object.Bitmap = &picture;
  object.Name = d.LayerName;
  object.X = left;
  object.Y = top;
  // Z-order type 1 puts the layer just above the current one, any other type on top. With layer 2
  // of 5 current, that is position 3 or 6. With the background current, type 1 gives 1, the lowest
  // layer.
  const int32_t position =
      d.ZOrderType == 1 ? std::min(CurrentImage() + 1, ImageCount() + 1) : ImageCount() + 1;
  const int32_t index = Layers_AddImageLayer(object, !d.Filled, position);
  // An index of 0 or less means no layer was added, and the current layer then stays as it was. An
  // unfilled layer has its alpha made editable.
  if (index > 0) {
    Layers_SetCurrentImageLayer(index);
    G_Output->ImgLayer(index)->AlphaEditable = !d.Filled;
  }
}

void TFormMain_Kavro::FromBackground1Click() {
  if (Project_IsOpen()) Layers_Duplicate(0);
}

void TFormMain_Kavro::FromCurrentLayer1Click() {
  // With the background current this duplicates the background, as FromBackground1Click does.
  // Duplicate1Click does nothing in that case.
  if (Project_IsOpen()) Layers_Duplicate(CurrentImage());
}

// This is the full conversion, so the source text layer is hidden afterwards as well.
void TFormMain_Kavro::FromCurrentTextLayer1Click() { ConverttoImageLayer1Click(); }

void TFormMain_Kavro::FromCurrentObject1Click() {
  if (!G_ObjectContainer || G_ObjectContainer->IsEmpty(-1)) return;
  int32_t index = -1;
  // The view is redrawn only if the paste succeeded. The index of the new layer is returned but
  // not needed here.
  if (Objects_PasteAsLayer(-1, index) && RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::Duplicate1Click() {
  if (CurrentImage() > 0) Layers_Duplicate(CurrentImage());
}

void TFormMain_Kavro::Rename1Click() {
  const int32_t i = CurrentImage();
  if (!Project_IsOpen()) return;
  if (i <= 0) {
    MessageDlg(QStringLiteral("Cannot rename the Background"), mtInformation, {mbOK}, 0);
    return;
  }
  TInputTextQueryOptions o;
  o.Caption = QStringLiteral("Rename Layer :");
  o.Prompt = QStringLiteral("Enter New Name");
  o.Text = G_Output->ImgLayer(i)->Name;
  // The query gets an explicit place only when the layer palette is the active window: at its left
  // edge, half way down. A palette at y 100 and 600 high gives y 400.
  TPoint at = UnsetPoint;
  if (FormLayers && FormLayers->isActiveWindow())
    at = {FormLayers->x(), FormLayers->y() + FormLayers->height() / 2};
  if (!InputQuery_Text(o, at)) return;
  // The old file name must be read before the rename, because the name the temp file gets
  // afterwards may differ and the old file could no longer be found.
  const QString oldFile = TempFile_LayerBitmapName(i);
  // A background save may still be writing this file. Waiting for it keeps the move below from
  // taking the file away from the writer.
  BackgroundSave_WaitLayer(i, oldFile);
  // An empty or unchanged name renames nothing, but the layer is still made current and the list
  // refreshed.
  if (!o.Text.isEmpty() && o.Text != G_Output->ImgLayer(i)->Name) {
    Layers_SetUniqueName(i, o.Text);
    // Asked again after the rename, so it reflects the name the layer really received and not just
    // the typed text. The file is moved only if the name changed and the file exists.
    const QString newFile = TempFile_LayerBitmapName(i);
    if (newFile != oldFile && FileRoad_Exists(oldFile)) FileRoad_Move(oldFile, newFile, true);
  }
  Layers_SetCurrentImageLayer(i);
  RefreshImageLayerList();
}

// ---- order

void TFormMain_Kavro::UpOneLevel1Click() {
  const int32_t i = CurrentImage();
  if (i < 1) return;
  Layers_MoveImageLayer(i, i + 1);
  // Going up raises the index. On the top layer i + 1 would pass the count, so the selection is
  // capped: layer 5 of 5 stays selected as 5.
  Layers_SetCurrentImageLayer(std::min(i + 1, ImageCount()));
}

void TFormMain_Kavro::DownOneLevel1Click() {
  const int32_t i = CurrentImage();
  if (i < 1) return;
  Layers_MoveImageLayer(i, i - 1);
  Layers_SetCurrentImageLayer(i - 1);
}

void TFormMain_Kavro::BringtoFront1Click() {
  const int32_t i = CurrentImage(), n = ImageCount();
  // The highest index is the front, so the top layer has nowhere to go. The background is refused
  // as well.
  if (i < 1 || i >= n) return;
  Layers_MoveImageLayer(i, n);
  Layers_SetCurrentImageLayer(n);
}

void TFormMain_Kavro::SendtoBack1Click() {
  const int32_t i = CurrentImage();
  // Position 1 is the back for image layers, as 0 belongs to the background. Layer 1 is already
  // there.
  if (i <= 1) return;
  Layers_MoveImageLayer(i, 1);
  Layers_SetCurrentImageLayer(1);
}

void TFormMain_Kavro::UpOneLevel2Click() {
  const int32_t j = CurrentText();
  // The test keeps j + 1 within the count. Unlike the image layer moves, the text layer moves do
  // not set the current layer here.
  if (j >= 1 && j < TextCount()) Layers_MoveTextLayer(j, j + 1);
}

void TFormMain_Kavro::DownOneLevel2Click() {
  const int32_t j = CurrentText();
  if (j > 1) Layers_MoveTextLayer(j, j - 1);
}

void TFormMain_Kavro::BringtoFront2Click() {
  const int32_t j = CurrentText(), n = TextCount();
  if (j >= 1 && j < n) Layers_MoveTextLayer(j, n);
}

void TFormMain_Kavro::SendtoBack2Click() {
  const int32_t j = CurrentText();
  if (j > 1) Layers_MoveTextLayer(j, 1);
}

// ---- position on the work area

void TFormMain_Kavro::AlignLayer(int32_t How) {
  // Shared by all single-layer alignments; How is a TAlign value. Cases that name one direction
  // change only X or only Y and leave the other as it is.
  const int32_t i = CurrentImage();
  if (i < 1 || i > ImageCount()) return;
  // The undo record must be made before X and Y change, otherwise it would hold the new position.
  Undo_AddLayerRecord(i);
  TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
  const TWorkArea& a = G_WorkArea;
  const int32_t w = l.GetWidth(), h = l.GetHeight();
  // With a work area from 50 to 650 and a layer 200 wide, cx is 50 + (600 - 200) / 2 = 250 and the
  // right-aligned X is 650 - 200 = 450. A layer 800 wide gets cx = 50 - 100 = -50 and overhangs
  // both sides equally.
  const int32_t cx = a.WorkArea_Left + (a.WorkArea_Right - a.WorkArea_Left - w) / 2;
  const int32_t cy = a.WorkArea_Top + (a.WorkArea_Bottom - a.WorkArea_Top - h) / 2;
  const int32_t left = a.WorkArea_Left, right = a.WorkArea_Right - w;
  const int32_t top = a.WorkArea_Top, bottom = a.WorkArea_Bottom - h;
  switch (How) {
    case alCenter: l.X = cx; l.Y = cy; break;
    case alCenterH: l.X = cx; break;
    case alCenterV: l.Y = cy; break;
    case alLeft: l.X = left; break;
    case alRight: l.X = right; break;
    case alTop: l.Y = top; break;
    case alBottom: l.Y = bottom; break;
    case alTopLeft: l.X = left; l.Y = top; break;
    case alTopRight: l.X = right; l.Y = top; break;
    case alBottomLeft: l.X = left; l.Y = bottom; break;
    case alBottomRight: l.X = right; l.Y = bottom; break;
    default: break;
  }
  Layers_MarkChanged(TLayerChange::ImageArrangement, i, i);
  if (FormLayers) FormLayers->ShowCurrentImageLayer(nullptr);
  if (RefreshView) RefreshView(true, false);
}

// ---- merges and deletions

void TFormMain_Kavro::MergewithBackground1Click() {
  const int32_t i = CurrentImage();
  if (i < 1 || i > ImageCount()) return;
  // The record is for layer 0, since the background is the bitmap that gets drawn on.
  Undo_AddLayerRecord(0);
  // The image range i to i draws this one layer, and the unset markers leave the texts out. The
  // method does not delete the layer afterwards; it only makes the background current.
  Layers_RenderIntoBitmap(*G_Output->Background, true, true, false, true, false, {}, i, i, UnsetMarker, UnsetMarker);
  Layers_MarkChanged(TLayerChange::Everything, -1, -1);
  Layers_SetCurrentImageLayer(0);
  RefreshImageLayerList();
  if (RefreshView) RefreshView(true, false);
}

// Draws a range of image layers, and of text layers if wanted, onto the background. With 4 images,
// 3 texts, image 2 and text 1 current: 0 draws images 1-4 and texts 1-3, 1 draws images 1-4, 2
// draws images 1-2, 3 draws images 1-4 and text 1.
void TFormMain_Kavro::MergeLayers(int32_t Which) {
  const int32_t images = ImageCount(), texts = TextCount();
  if (!Project_IsOpen()) return;
  int32_t imgLast = images, txtLast = UnsetMarker;
  if (Which == 0) txtLast = texts;
  if (Which == 2) imgLast = CurrentImage();
  if (Which == 3) txtLast = CurrentText();
  Undo_AddLayerRecord(0);
  // Texts take part only if a last text was set and is at least 1. With no text layers, choice 0
  // therefore turns into a merge of the images alone.
  const bool useText = txtLast != UnsetMarker && txtLast >= 1;
  // The image flag is off when imgLast is 0, as with choice 2 while the background is current, so
  // the range 1 to 0 is not drawn.
  Layers_RenderIntoBitmap(*G_Output->Background, true, true, false, imgLast >= 1, useText, {}, 1, imgLast,
                          useText ? 1 : UnsetMarker, useText ? txtLast : UnsetMarker);
  Layers_MarkChanged(TLayerChange::Everything, -1, -1);
  Layers_SetCurrentImageLayer(0);
  RefreshImageLayerList();
  RefreshTextLayerGrid();
  if (RefreshView) RefreshView(true, false);
  // Only the full merge offers to delete the layers. DeleteAll1Click then asks its own question,
  // so nothing is deleted before a second yes.
  if (Which == 0 && MessageDlg(QStringLiteral("Do you want also to delete the Layers ?"), mtConfirmation, mbYesNo, 0) == mrYes)
    DeleteAll1Click();
}

void TFormMain_Kavro::DeleteAll1Click() {
  if (!Project_IsOpen()) return;
  if (MessageDlg(QStringLiteral("Are you sure you want to delete all Image and Text Layers (This cannot be undone !) ?"),
                 mtConfirmation, mbYesNo, 0) != mrYes)
    return;
  const int32_t images = ImageCount(), texts = TextCount();
  // A kind with no layers gets a false flag and unset markers in place of a range from 1 to 0.
  Layers_DeleteRange(images > 0, texts > 0, images > 0 ? 1 : UnsetMarker, images > 0 ? images : UnsetMarker,
                     texts > 0 ? 1 : UnsetMarker, texts > 0 ? texts : UnsetMarker);
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::Delete1Click() {
  // The background is never deleted: index 0 is skipped and only the view is redrawn.
  if (CurrentImage() > 0) Layers_DeleteLayer(CurrentImage(), true);
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::Delete2Click() {
  if (CurrentText() > 0 && TextCount() > 0) Layers_DeleteTextLayer(CurrentText());
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::ShowAllLayers(bool Visible) {
  if (!Project_IsOpen()) return;
  // Starts at 1, so the background keeps its visibility. The flags are written straight into the
  // layers, which is why the palette and both arrangement changes have to be brought up to date
  // below.
  for (int32_t i = 1; i <= ImageCount(); ++i) G_Output->ImgLayer(i)->Visible = Visible;
  for (int32_t i = 1; i <= TextCount(); ++i) G_Output->TxtLayer(i)->Visible = Visible;
  if (FormLayers) {
    FormLayers->RefreshImageLayerList();
    FormLayers->RefreshTextLayerGrid();
  }
  Layers_MarkChanged(TLayerChange::ImageArrangement, -1, -1);
  Layers_MarkChanged(TLayerChange::TextArrangement, -1, -1);
  if (RefreshView) RefreshView(true, false);
}

// ---- text layers

void TFormMain_Kavro::Duplicate2Click() {
  // With no current text layer the index is 0, which AddTextLayerFrom ignores.
  AddTextLayerFrom(CurrentText());
  if (RefreshView) RefreshView(true, false);
}

void TFormMain_Kavro::ConverttoImageLayer1Click() {
  const int32_t j = CurrentText();
  if (j < 1 || j > TextCount()) return;
  // Declared outside the locked block because the notification after it needs the result.
  int32_t k = -1;
  {
    // Holds updates back while the new layer, its transparency, the selection and the hidden text
    // are set, so that they are not shown half done.
    TLock lock(1);
    k = Layers_ConvertTextToImage(j);
    if (k > 0) {
      G_Output->ImgLayer(k)->Transparency = G_Output->TxtLayer(j)->Transparency;
      Layers_SetCurrentImageLayer(k);
      // The text layer is hidden, not deleted: it can be shown again, and the same text is not
      // drawn twice meanwhile.
      G_Output->TxtLayer(j)->Visible = false;
    }
  }
  // Sent after the block so that the lock has been released; a failed conversion sends nothing.
  if (k > 0) Layers_NotifyChanged(TLayerChange::TextArrangement, -1, -1);
}

// A positive index copies that text layer, -1 builds one from the Add Text dialog, and any other
// value does nothing.
void TFormMain_Kavro::AddTextLayerFrom(int32_t Index) {
  if (!Project_IsOpen()) return;
  if (Index > 0) {
    if (TextCount() < 1) return;
    TKavro_Output_Txt_Layer copy;
    // An index past the end is brought back to the last layer: 7 with 3 text layers copies layer
    // 3.
    copy.Assign(*G_Output->TxtLayer(std::max(1, std::min(TextCount(), Index))));
    Layers_AddTextLayer(&copy);
    return;
  }
  if (Index != -1 || !FormAddText) return;
  const TFormAddText& d = *FormAddText;
  TKavro_Output_Txt_Layer t;
  t.X = d.SpinEdit_X->value();
  t.Y = d.SpinEdit_Y->value();
  // The dialog's amount runs opposite to transparency: 70 gives 30, and 100 gives 0. PreviewText
  // uses the same formula, and the two must stay alike for the preview to match the layer.
  t.Transparency = 100 - d.SpinEdit_amount->value();
  t.Visible = true;
  t.Angle = d.SpinEdit_angle->value();
  t.Spare1 = t.Spare2 = 0;
  t.Text = d.Edit_Text->text();
  t.FontName = d.Edit_Text->font().family();
  t.Style = d.StyleBits();
  t.FontHeight = d.SpinEdit_height->value();
  t.CharWidth = d.SpinEdit_width->value();
  // The colour is the program's current work colour, not a field of the dialog.
  t.Color = G_WorkColor;
  Layers_AddTextLayer(&t);
}

void TFormMain_Kavro::ShowAddTextDialog(int32_t X, int32_t Y) {
  if (!Project_IsOpen()) return;
  auto* d = static_cast<TFormAddText*>(GetEditDialog(nullptr, [this] { return new TFormAddText(this); }));
  // Must be set before the dialog runs: AddTextLayerFrom and PreviewText read their values through
  // this pointer.
  FormAddText = d;
  d->OnTextCreateLayer = [this](QWidget*) { AddTextFromDialog(); };
  d->OnTextCancel = [this](QWidget*) { AddTextCancel(); };
  d->OnTextPreview = [this](QWidget*) { PreviewText(); };
  // The live preview starts at the clicked point: the dialog goes to the opposite corner of the
  // canvas so that it does not cover it.
  const QRect canvas(Image1->mapToGlobal(QPoint(0, 0)), Image1->size());
  const QPoint at = Image1->mapToGlobal(QPoint(View_ImageToScreenX(X), View_ImageToScreenY(Y)));
  // The dialog takes its final size first, because the position below is worked out from it.
  d->adjustSize();
  const QSize size = d->frameGeometry().size();
  // QRect::right() is left + width - 1, hence the + 1. With a canvas from 100, 800 wide, and a
  // dialog 300 wide, a click in the left half puts the dialog at 900 - 300 = 600; a click in the
  // right half puts it at 100. The vertical side works likewise.
  d->move(at.x() < canvas.center().x() ? canvas.right() + 1 - size.width() : canvas.left(),
          at.y() < canvas.center().y() ? canvas.bottom() + 1 - size.height() : canvas.top());
  d->ExecuteAtPoint(X, Y);
}

void TFormMain_Kavro::AddTextFromDialog() {
  AddTextLayerFrom(-1);
  if (RefreshView) RefreshView(true, false);
}

// The preview was drawn on the view only: repainting takes it away.
void TFormMain_Kavro::AddTextCancel() {
  if (RefreshView) RefreshView(false, false);
}

// Draws the dialog's text on a local picture and shows that on the view. No layer is added, so a
// redraw is enough to drop the preview.
void TFormMain_Kavro::PreviewText() {
  if (!FormAddText || !G_Output || !G_Pixlib) return;
  TBitmap picture;
  if (G_TextSnapshot) {
    // The stream is rewound because the preview may run many times, and each read leaves the
    // position behind the data.
    G_TextSnapshot->SetPosition(0);
    ImgIO_BitmapFromStream(picture, *G_TextSnapshot);
  } else {
    picture.Assign(Layers_ShownPicture());
  }
  const TFormAddText& d = *FormAddText;
  // RenderText fills in the size of the text, which is not used here.
  int32_t w = 0, h = 0;
  G_Pixlib->RenderText(picture, w, h, d.Edit_Text->text(), d.Edit_Text->font().family(), d.StyleBits(), G_WorkColor,
                       d.SpinEdit_X->value(), d.SpinEdit_Y->value(), d.SpinEdit_height->value(),
                       d.SpinEdit_width->value(), d.SpinEdit_angle->value(), 100 - d.SpinEdit_amount->value());
  RenderView(true, &picture, true);
}

// ---- objects

void TFormMain_Kavro::CopytoObject1Click() {
  if (CurrentImage() > 0) Layers_CopyToObjectContainer(CurrentImage(), -1);
}

void TFormMain_Kavro::AddtoObjectsRepository1Click() {
  if (CurrentImage() < 1 || !G_ObjectContainer) return;
  // The copy goes to slot -2, from which AddStagedToRepository takes it, so this order matters.
  // ExportCurrentLayer goes through the same slot.
  Layers_CopyToObjectContainer(CurrentImage(), -2);
  G_ObjectContainer->AddStagedToRepository();
}

// Kind picks both filter and extension: 1 for obf, 4 for png, and anything else, such as the 5 of
// the BMP command, for bmp.
void TFormMain_Kavro::ExportCurrentLayer(int32_t Kind) {
  const int32_t i = CurrentImage();
  if (i < 1 || !G_ObjectContainer) return;
  const QString filter = Kind == 1   ? QStringLiteral("Kavro object file (*.obf)")
                         : Kind == 4 ? QStringLiteral("PNG (*.png)")
                                     : QStringLiteral("Bitmap (*.bmp)");
  const QString ext = Kind == 1 ? QStringLiteral("obf") : Kind == 4 ? QStringLiteral("png") : QStringLiteral("bmp");
  // The suggested file name is the layer's name with the extension, so a layer Sky exported as PNG
  // starts as Sky.png. Cancelling leaves before anything is copied to the container.
  QString name = G_Output->ImgLayer(i)->Name + QLatin1Char('.') + ext;
  if (!PromptForFileName(name, filter, ext, QString(), QString(), true)) return;
  Layers_CopyToObjectContainer(i, -2);
  G_ObjectContainer->ExportToFile(name, -2, Byte(Kind));
}

// Kind 6 reads PSD files and 4 reads PNG files with the 32-bit loader, while any other value uses
// the general loader. AsFrames stretches each picture to the size of the background.
void TFormMain_Kavro::ImportLayersFromFiles(int32_t Kind, bool AsFrames) {
  if (!Project_IsOpen()) return;
  const QString filter = Kind == 4   ? QStringLiteral("PNG (*.png)")
                         : Kind == 6 ? QStringLiteral("PSD (*.psd)")
                                     : QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.gif *.psd *.tga)");
  QStringList files;
  if (!PromptForFileNames(files, filter)) return;
  for (const QString& file : files) {
    // Each file has its own try block: a file that fails shows its message and the next one is
    // still read. Layers added before the failure remain.
    try {
      if (Kind == 6) {
        std::unique_ptr<TImageEnView> view = ImgIO_CreateViewFromFile(file);
        const int32_t count = view ? view->LayersCount() : 0;
        // In a file with several layers, layer 0 is skipped; a single layer is taken as it is.
        // With a count of 4, layers 1, 2 and 3 of art.psd become art_1, art_2 and art_3, while a
        // count of 1 gives just art. A null view counts as 0 and adds nothing.
        for (int32_t k = count > 1 ? 1 : 0; k < count; ++k) {
          TBitmap picture;
          view->Layers[size_t(k)].Bitmap.CopyToTransparency32(picture);
          ImportedPictureToLayer(picture, count > 1 ? QString::number(k) : QString(), file, AsFrames);
        }
      } else {
        TBitmap picture;
        if (Kind == 4) {
          ImgIO_LoadPng32(picture, file);
        } else {
          ImgIO_LoadPicture(picture, file, QString());
          // A 32-bit picture keeps the alpha it came with. Others carry none, so they are brought
          // to 24 bits and get an alpha made with white as the key colour.
          if (picture.PixelFormat() != pf32bit) {
            picture.SetPixelFormat(pf24bit);
            ImgProc_AlphaFromColorKey(picture, ALPHA_OPAQUE, 0, clWhite);
          }
        }
        ImportedPictureToLayer(picture, QString(), file, AsFrames);
      }
    } catch (const std::exception& e) {
      MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
    }
  }
  // One redraw after the last file, not one for each imported layer.
  if (RefreshView) RefreshView(false, false);
}

void TFormMain_Kavro::ImportedPictureToLayer(const TBitmap& Picture, const QString& Suffix, const QString& FileName,
                                             bool AsFrames) {
  // Works on a copy because the picture is const and the frame option resizes it.
  TBitmap copy;
  copy.Assign(Picture);
  if (copy.Width() < 1) {
    MessageDlg(QStringLiteral("This file is not a 32 bit pixel format PNG : Object could not be imported "), mtInformation,
               {mbOK}, 0);
    return;
  }
  // Width and height are both taken from the background, so a picture of another shape is
  // stretched and does not keep its proportions.
  if (AsFrames) ImgProc_Resize(copy, G_Output->Background->Width(), G_Output->Background->Height(), 5);
  TKavroObject object;
  object.Bitmap = &copy;
  // completeBaseName drops only the last extension: sky.v2.psd with suffix 3 becomes sky.v2_3.
  object.Name = QFileInfo(FileName).completeBaseName() + (Suffix.isEmpty() ? QString() : QStringLiteral("_") + Suffix);
  int32_t index = -1;
  {
    // The lock covers only the adding. It is released before the new layer is made current, so
    // that the selection is not held back.
    TLock lock(1);
    index = Layers_AddImageLayer(object, false, -1);
  }
  if (index > 0) Layers_SetCurrentImageLayer(index);
}

// ---- groups and the dialogs

void TFormMain_Kavro::RunGroupCommand(int32_t Command) {
  if (!Project_IsOpen()) return;
  Layers_RunGroupCommand(Command);
  if (RefreshView) RefreshView(false, false);
}

void TFormMain_Kavro::grouplayers1Click() {
  if (!Project_IsOpen()) return;
  if (!FormGroupLayers) {
    TFormGroupLayers* d = nullptr;
    FormGroupLayers = GetEditDialog(d);
  }
  FormGroupLayers->show();
  // Called at every opening, since the dialog is kept and the group may have changed since it was
  // last shown.
  FormGroupLayers->UpdateButtons();
}

void TFormMain_Kavro::OpenAlphaChannelEditor(int32_t Operation) {
  if (!Project_IsOpen()) return;
  // The background is refused with a message before the dialog is created. The menu greys these
  // items too, but this check also covers other callers.
  if (CurrentImage() < 1) {
    MessageDlg(QStringLiteral("The Background does not have alpha channel"), mtInformation, {mbOK}, 0);
    return;
  }
  if (!FormLayerAlphaChannel) {
    TFormLayerAlphaChannel* d = nullptr;
    FormLayerAlphaChannel = GetEditDialog(d);
  }
  FormLayerAlphaChannel->Execute(Operation);
}

// ---- the layer tools

void TFormMain_Kavro::ToolStarted(TKavro_EditingTool* Tool) {
  KG_ASSERT(Tool != nullptr, "Assertion failure");
  if (FormLayers && FormLayers->Button_OkResize) {
    FormLayers->Button_OkResize->setToolTip(QStringLiteral("Apply Transformation"));
    // Drops this window's earlier connections to the button before a new one is made. Without it
    // each tool start would add one more, and a single click would run the apply handler several
    // times.
    FormLayers->Button_OkResize->disconnect(this);
    connect(FormLayers->Button_OkResize, &QPushButton::clicked, this, [this] { button_applyresizeClick(); });
  }
}

void TFormMain_Kavro::ToolSettingsChanged(TKavro_EditingTool* Tool) {
  // The layer tools send this event as well, but only the brush has settings to show. The null
  // test keeps a null tool from matching a brush that does not exist.
  if (Tool && Tool == G_Tool_PaintBrush.get()) PaintBrushSettingsChanged();
}

// The Tools palette's brush sliders show their values as hints, and its menu the options.
void TFormMain_Kavro::PaintBrushSettingsChanged() {
  if (!FormTools || !FormTools->PaintOptions) return;
  FormTools->ShowBrushSettings();
  FormTools->ShowPaintOptions();
}

void TFormMain_Kavro::ToolBoundsSet(TKavro_EditingTool* Tool) {
  KG_ASSERT(Tool != nullptr, "Assertion failure");
  // A repaint is enough, as the overlay fetches the handle points through LayerToolHandles when it
  // draws.
  PresentToolFrame();
}

void TFormMain_Kavro::PresentToolFrame() {
  // update() only schedules the painting, so several calls during a quick drag can end in one
  // repaint.
  if (Image1) Image1->update();
}

// Only the move tool has its own path; the transform tool shares the one for rotation.
// RotateLayerPointMoved therefore uses nothing beyond the common tool type.
void TFormMain_Kavro::ToolPointMoved(TKavro_EditingTool* Tool) {
  KG_ASSERT(Tool != nullptr, "Assertion failure");
  if (Tool == G_Tool_MoveLayer.get())
    MoveLayerPointMoved(Tool);
  else
    RotateLayerPointMoved(Tool);
}

void TFormMain_Kavro::MoveLayerPointMoved(TKavro_EditingTool* Tool) {
  auto* move = static_cast<TKavro_EditingTool_MoveLayer*>(Tool);
  if (move->Live && RefreshView) RefreshView(true, false);
  if (!FormLayers) return;
  // A plain move changes only the position, so refreshing the fields of the current layer is
  // enough. The rest of the method deals with resizing.
  if (!move->ResizeMode) {
    if (G_TextLayersCurrent)
      FormLayers->ShowCurrentTextLayer();
    else
      FormLayers->ShowCurrentImageLayer(nullptr);
    return;
  }
  ShowPaletteOfClass(true, PaletteClassLayers(), true);
  FormLayers->ShowCurrentImageLayer(Tool);
  // The former value is restored at the end instead of plain false, so a caller that had already
  // set Updating still finds it set.
  const bool was = FormLayers->Updating;
  FormLayers->Updating = true;
  FormLayers->DisableControls(true, true, true, false, false);
  // When the percent field itself drives the resize it is left alone; writing the computed value
  // back would disturb what is being entered.
  if (move->Control != FormLayers->FloatEdit_ImageLayerPercentSize) {
    const TKavro_Output_Img_Layer* l = G_CurrentProject->CurrentImgLayer();
    const int32_t we = FormLayers->IntEdit_ImgLayer_Width->value(), he = FormLayers->IntEdit_ImgLayer_Height->value();
    // The percentage is taken from the longer side. With kept proportions the layer's own size
    // decides which one that is, otherwise the sizes in the edit fields do.
    const bool wide = l && l->KeepProportions ? (l->GetWidth() > l->GetHeight()) : (we > he);
    // A width of 300 against a WorkWidth of 400 gives 75. The lower bound of 1 prevents a division
    // by zero.
    const double percent = wide ? double(we) / std::max(1, move->WorkWidth) * 100 : double(he) / std::max(1, move->WorkHeight) * 100;
    FormLayers->FloatEdit_ImageLayerPercentSize->setValue(percent);
  }
  FormLayers->Updating = was;
}

void TFormMain_Kavro::RotateLayerPointMoved(TKavro_EditingTool* Tool) {
  if (Tool->Live && RefreshView) RefreshView(true, false);
  ShowPaletteOfClass(true, PaletteClassLayers(), true);
  if (FormLayers) FormLayers->ShowCurrentImageLayer(Tool);
}

void TFormMain_Kavro::CommitMoveLayerTool() {
  // Cleared before the commit, so that anything the commit sets off finds no pending tool and does
  // not commit a second time. The rotate and transform commits keep the same order.
  G_Tool_MoveLayer->Engaged = false;
  Layers_CommitEditingTool(1);
}

void TFormMain_Kavro::CommitRotateLayerTool() {
  G_Tool_RotateLayer->Engaged = false;
  Layers_CommitEditingTool(2);
  // After a rotation the move tool is selected; the transform commit does this too, while the move
  // commit leaves the tool as it is.
  if (OnSelectTool) OnSelectTool(ToolId::MoveLayer);
}

void TFormMain_Kavro::CommitTransformLayerTool() {
  G_Tool_TransformLayer->Engaged = false;
  Layers_CommitEditingTool(3);
  if (OnSelectTool) OnSelectTool(ToolId::MoveLayer);
}

// Commits at most one tool, tried in the order move, rotate, transform. If rotation is engaged and
// being dragged, nothing happens; if it is engaged while the canvas is dragged with another tool,
// it is committed.
void TFormMain_Kavro::CommitPendingLayerToolNow() {
  const bool dragging = CanvasDragging && CanvasDragging();
  // A tool's own drag does not commit it.
  const auto draggingWith = [&](ToolId Tool) { return dragging && CurrentToolId && CurrentToolId() == Tool; };
  if (G_Tool_MoveLayer && G_Tool_MoveLayer->Engaged) {
    if (!draggingWith(ToolId::MoveLayer)) CommitMoveLayerTool();
  } else if (G_Tool_RotateLayer && G_Tool_RotateLayer->Engaged) {
    if (!draggingWith(ToolId::RotateLayer)) CommitRotateLayerTool();
  } else if (G_Tool_TransformLayer && G_Tool_TransformLayer->Engaged) {
    if (!draggingWith(ToolId::TransformLayer)) CommitTransformLayerTool();
  }
}

// Unlike CommitPendingLayerToolNow this does not look at dragging: pressing Apply is an explicit
// request. With no tool engaged it does nothing.
void TFormMain_Kavro::button_applyresizeClick() {
  if (G_Tool_MoveLayer && G_Tool_MoveLayer->Engaged)
    CommitMoveLayerTool();
  else if (G_Tool_RotateLayer && G_Tool_RotateLayer->Engaged)
    CommitRotateLayerTool();
  else if (G_Tool_TransformLayer && G_Tool_TransformLayer->Engaged)
    CommitTransformLayerTool();
}

// ---- Named menu handlers of the Layer menu

void TFormMain_Kavro::AlignCenter1Click() { AlignLayer(alCenter); }
void TFormMain_Kavro::CenterHorizontally1Click() { AlignLayer(alCenterH); }
void TFormMain_Kavro::CenterVertically1Click() { AlignLayer(alCenterV); }
void TFormMain_Kavro::Alignleft1Click() { AlignLayer(alLeft); }
void TFormMain_Kavro::AlignRight1Click() { AlignLayer(alRight); }
void TFormMain_Kavro::AlignTop1Click() { AlignLayer(alTop); }
void TFormMain_Kavro::AlignBottom1Click() { AlignLayer(alBottom); }
void TFormMain_Kavro::AligntoTopLeft1Click() { AlignLayer(alTopLeft); }
void TFormMain_Kavro::AlignTopRight1Click() { AlignLayer(alTopRight); }
void TFormMain_Kavro::AligntoBottomLeft1Click() { AlignLayer(alBottomLeft); }
void TFormMain_Kavro::AligntoBottomRight1Click() { AlignLayer(alBottomRight); }
// The 2 is neither of the kinds ImportLayersFromFiles tests for, so it leads to the general
// picture loader and its wide file filter.
void TFormMain_Kavro::menu_Layer_Img_ImportPicClick() { ImportLayersFromFiles(2, false); }
void TFormMain_Kavro::menu_Layer_Img_Import32BitPNGClick() { ImportLayersFromFiles(4, false); }
void TFormMain_Kavro::menu_Layer_Img_Import32BitPNGFrameClick() { ImportLayersFromFiles(4, true); }
void TFormMain_Kavro::menu_Layer_Img_ImportPSDClick() { ImportLayersFromFiles(6, false); }
void TFormMain_Kavro::menu_Layer_Img_ImportPSDFrameClick() { ImportLayersFromFiles(6, true); }
void TFormMain_Kavro::menu_Layer_Export32BitPNGClick() { ExportCurrentLayer(4); }
void TFormMain_Kavro::menu_Layer_Export32BitBMPClick() { ExportCurrentLayer(5); }
void TFormMain_Kavro::menu_Layer_ExportOBFClick() { ExportCurrentLayer(1); }
void TFormMain_Kavro::HideAll1Click() { ShowAllLayers(false); }
void TFormMain_Kavro::ShowAll1Click() { ShowAllLayers(true); }
void TFormMain_Kavro::MergeGroupWithBackground1Click() { RunGroupCommand(GROUP_MERGE_WITH_BACKGROUND); }
void TFormMain_Kavro::FlattenGroup1Click() { RunGroupCommand(GROUP_FLATTEN); }
void TFormMain_Kavro::Group_AligntotheLeft1Click() { RunGroupCommand(GROUP_TO_WORKAREA_LEFT); }
void TFormMain_Kavro::Group_AligntotheRightClick() { RunGroupCommand(GROUP_TO_WORKAREA_RIGHT); }
void TFormMain_Kavro::Group_AligntothetopClick() { RunGroupCommand(GROUP_TO_WORKAREA_TOP); }
void TFormMain_Kavro::Group_AligntotheBottomClick() { RunGroupCommand(GROUP_TO_WORKAREA_BOTTOM); }
void TFormMain_Kavro::Group_CenterHorizontally1Click() { RunGroupCommand(GROUP_CENTRE_HORIZONTALLY); }
void TFormMain_Kavro::Group_CenterVertically1Click() { RunGroupCommand(GROUP_CENTRE_VERTICALLY); }
void TFormMain_Kavro::Group_Center1Click() { RunGroupCommand(GROUP_CENTRE); }
void TFormMain_Kavro::Group_SpaceEquallyHorizontally1Click() { RunGroupCommand(GROUP_SPACE_HORIZONTALLY); }
void TFormMain_Kavro::Group_SpaceEquallyVertically1Click() { RunGroupCommand(GROUP_SPACE_VERTICALLY); }
// These four use the GROUP_ALIGN constants, which are separate commands from the GROUP_TO_WORKAREA
// ones above; the similar handler names make them easy to mix up.
void TFormMain_Kavro::Group_AlignEdgestoLeftmost1Click() { RunGroupCommand(GROUP_ALIGN_LEFT); }
void TFormMain_Kavro::Group_AlignEdgestoRightmost1Click() { RunGroupCommand(GROUP_ALIGN_RIGHT); }
void TFormMain_Kavro::Group_AlignEdgestoTopmost1Click() { RunGroupCommand(GROUP_ALIGN_TOP); }
void TFormMain_Kavro::Group_AlignEdgestoBottommost1Click() { RunGroupCommand(GROUP_ALIGN_BOTTOM); }
