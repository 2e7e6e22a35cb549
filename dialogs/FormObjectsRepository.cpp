/*
 * Shows the objects of G_ObjectContainer as thumbnails and runs commands on the selected ones.
 * RefreshThumbs rebuilds the thumbnails from the container, SelectedIndexes turns the selection
 * back into container indexes, and the button handlers pass those indexes to the container. Export
 * and "To Layer" work through the container's current object: they call MakeCurrent first and then
 * trigger an action handed in by LinkMenuItems. Until that call the buttons tied to those actions
 * stay disabled.
 */
#include "dialogs/FormObjectsRepository.h"

#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <memory>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "dialogs/FormProgress.h"
#include "dialogs/InputQueries.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"
#include "platform/win/Dialogs.h"

// Set when a collection is picked for loading. The save dialog also starts here but does not
// change it.
QString G_LastCollectionsFolder;

namespace {
// Longest side in pixels asked of Editor_MakeThumbnail, kept below the 100 pixel thumb size set on
// the browser.
constexpr int32_t ThumbBox = 80;
const QString CollectionFilter = QStringLiteral("Objects Collections Kavro|*.ocf");
}  // namespace

TFormObjectsRepository::TFormObjectsRepository(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("FormObjectsRepository"));
  setWindowTitle(QStringLiteral("Objects Repository"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  auto* row = new QHBoxLayout(this);
  ThumbsBrowser1 = new TThumbsBrowser(this);
  ThumbsBrowser1->setObjectName(QStringLiteral("ThumbsBrowser1"));
  ThumbsBrowser1->SetBrowsingOrientation(tbo_vert);
  ThumbsBrowser1->SetMultiSelect(true);
  ThumbsBrowser1->BackgroundColor = clWhite;
  ThumbsBrowser1->SetBuffer_ThumbSize(100);
  ThumbsBrowser1->SetThumbSize(100);
  ThumbsBrowser1->SetThumbsFrameSize(4);
  ThumbsBrowser1->SetThumbsFrameColor(RGB(180, 228, 233));
  ThumbsBrowser1->SetThumbsFrameSelectedColor(RGB(255, 40, 40));
  ThumbsBrowser1->SetThumbsSpacing(3);
  ThumbsBrowser1->SetShowCaptions(true);
  ThumbsBrowser1->SetShowCheckBoxes(false);
  ThumbsBrowser1->SetShowRotateButtons(false);
  ThumbsBrowser1->SetShowInfoButton(false);
  // A click can change the selection, and the enabled state of most commands depends on it.
  ThumbsBrowser1->OnThumbClicked = [this](TThumbEx*, int32_t) { UpdateButtons(); };
  row->addWidget(ThumbsBrowser1, 1);

  Panel_Commands = new QWidget(this);
  Panel_Commands->setObjectName(QStringLiteral("Panel_Commands"));
  auto* column = new QVBoxLayout(Panel_Commands);
  column->setContentsMargins(0, 0, 0, 0);
  // B is a reference to the member pointer, so the call itself fills Button_SetAsCurrent and its
  // fellows. Click is captured by value in the connection because this helper is gone once the
  // constructor returns. A null Click leaves the button unconnected for the caller to wire up.
  const auto button = [this, column](QPushButton*& B, const char* Name, const QString& Caption, void (TFormObjectsRepository::*Click)()) {
    B = new QPushButton(Caption, Panel_Commands);
    B->setObjectName(QLatin1String(Name));
    column->addWidget(B);
    if (Click) connect(B, &QPushButton::clicked, this, [this, Click] { (this->*Click)(); });
  };
  button(Button_SetAsCurrent, "Button_SetAsCurrent", QStringLiteral("Set as Current"),
         &TFormObjectsRepository::Button_SetAsCurrentClick);
  button(Button_PromoteToLayer, "Button_PromoteToLayer", QStringLiteral("To Layer"),
         &TFormObjectsRepository::Button_PromoteToLayerClick);
  button(Button_Resize, "Button_Resize", QStringLiteral("Resize.."), &TFormObjectsRepository::Button_ResizeClick);
  button(Button_Delete, "Button_Delete", QStringLiteral("Delete"), &TFormObjectsRepository::Button_DeleteClick);
  button(Button_ClearAll, "Button_ClearAll", QStringLiteral("Clear All"), &TFormObjectsRepository::Button_ClearAllClick);
  column->addSpacing(8);
  // Import has no handler method, so the click runs the linked action directly. FImport is read at
  // click time, since it is still null while the constructor runs.
  button(Button_Import, "Button_Import", QStringLiteral("Import.."), nullptr);
  connect(Button_Import, &QPushButton::clicked, this, [this] {
    if (FImport) FImport->trigger();
  });
  button(Button_Export, "Button_Export", QStringLiteral("Export.."), &TFormObjectsRepository::Button_ExportClick);
  column->addSpacing(8);
  button(Button_LoadCollection, "Button_LoadCollection", QStringLiteral("Load Collection.."),
         &TFormObjectsRepository::Button_LoadCollectionClick);
  button(Button_SaveCollection, "Button_SaveCollection", QStringLiteral("Save Collection.."),
         &TFormObjectsRepository::Button_SaveCollectionClick);
  column->addStretch(1);
  row->addWidget(Panel_Commands);
  // Room for at least one and a half thumbnails beside the commands.
  setMinimumSize(int(1.5 * ThumbsBrowser1->ThumbSize()) + Panel_Commands->sizeHint().width() + 30,
                 Panel_Commands->sizeHint().height() + 20);
  // Opens 200 pixels wider than the minimum and at least 420 high.
  resize(minimumWidth() + 200, std::max(minimumHeight(), 420));
  ScreenAdjust_AdaptForm(this, 800, 600, false, true);
  // Must come after the buttons are created, because RefreshThumbs ends in UpdateButtons, which
  // dereferences them.
  RefreshThumbs();
}

// The dialog only keeps the pointers and does not delete the actions, so they must outlive its use
// of them. A null action is allowed and leaves its button disabled.
void TFormObjectsRepository::LinkMenuItems(QAction* Import, QAction* Export, QAction* PromoteToLayer) {
  FImport = Import;
  FExport = Export;
  FPromoteToLayer = PromoteToLayer;
  UpdateButtons();
}

// Rebuilds the whole list, which drops the selection. Call it after any change to the number or
// order of the objects, or the shown indexes no longer match the container.
void TFormObjectsRepository::RefreshThumbs() {
  ThumbsBrowser1->ClearThumbs(true);
  ThumbsBrowser1->BeginUpdate();
  if (G_ObjectContainer) {
    for (int32_t i = 0; i < G_ObjectContainer->Count(); ++i) {
      TKavroObject obj;
      if (!G_ObjectContainer->GetObject(i, false, obj) || !obj.Bitmap) continue;
      // The bitmap that GetObject puts in obj is released here at the end of each pass, so
      // shrinking it in place does not cost the stored object its full size.
      std::unique_ptr<TBitmap> picture(obj.Bitmap);
      Editor_MakeThumbnail(*picture, ThumbBox, ThumbBox, true, false, true, ThumbsBrowser1->BackgroundColor, 1);
      ThumbsBrowser1->AddBitmapThumb(picture.get(), obj.Name);
    }
  }
  ThumbsBrowser1->EndUpdate();
  ThumbsBrowser1->RedrawThumbs();
  UpdateButtons();
}

void TFormObjectsRepository::UpdateButtons() {
  const bool any = ThumbsBrowser1->ShownThumbsCount() > 0;
  const bool chosen = any && !SelectedIndexes().empty();
  Button_SaveCollection->setEnabled(any);
  for (QPushButton* b : {Button_SetAsCurrent, Button_Delete, Button_Resize}) b->setEnabled(chosen);
  // Needs both a selection and a linked action; the same holds for Export below.
  Button_PromoteToLayer->setEnabled(chosen && FPromoteToLayer);
  Button_Export->setEnabled(chosen && FExport);
  Button_Import->setEnabled(FImport != nullptr);
}

// Indexes come out in ascending order, and Button_DeleteClick depends on that.
std::vector<int32_t> TFormObjectsRepository::SelectedIndexes() const {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < ThumbsBrowser1->ShownThumbsCount(); ++i)
    if (const TThumbEx* t = ThumbsBrowser1->GetShownThumb(i); t && t->Selected) out.push_back(i);
  return out;
}

// Picks one object when several are selected. With 2, 5 and 7 selected and 5 clicked last it
// returns 5; if the clicked thumb is no longer selected it returns 2, the first. It returns -1
// when nothing is selected.
int32_t TFormObjectsRepository::CurrentThumb() const {
  const std::vector<int32_t> chosen = SelectedIndexes();
  for (int32_t i : chosen)
    if (ThumbsBrowser1->GetShownThumb(i) == ThumbsBrowser1->ClickedThumb) return i;
  return chosen.empty() ? -1 : chosen.front();
}

void TFormObjectsRepository::Button_SetAsCurrentClick() {
  const int32_t i = CurrentThumb();
  if (i >= 0) G_ObjectContainer->MakeCurrent(i);
}

void TFormObjectsRepository::Button_DeleteClick() {
  if (MessageDlg(QStringLiteral("Are you sure you want to delete selected objects ?"), mtConfirmation, {mbYes, mbNo},
                 0) != mrYes)
    return;
  int32_t deleted = 0;
  // Every deletion moves the later objects down by one, so the count already deleted is
  // subtracted. For a selection of 1, 3 and 4 the calls are Delete(1), Delete(2) and Delete(2).
  // The index list is built once, before the first deletion.
  for (int32_t i : SelectedIndexes()) G_ObjectContainer->Delete(i - deleted++);
  RefreshThumbs();
}

void TFormObjectsRepository::Button_ClearAllClick() {
  if (MessageDlg(QStringLiteral("Are you sure you want to delete All objects ?"), mtConfirmation, {mbYes, mbNo}, 0) !=
      mrYes)
    return;
  G_ObjectContainer->Clear();
  ThumbsBrowser1->ClearThumbs(true);
  ThumbsBrowser1->RedrawThumbs();
}

// Scales each selected object by one percentage, replacing its bitmap in the container under the
// same index.
void TFormObjectsRepository::Button_ResizeClick() {
  const std::vector<int32_t> chosen = SelectedIndexes();
  if (chosen.empty()) return;
  TInputQueryOptions a;
  a.Caption = QStringLiteral("Resize:");
  a.Prompt = QStringLiteral(" %");
  a.MinValue = 0;
  a.MaxValue = 300;
  a.Increment = 1;
  a.Value = 100;
  const QPoint corner = mapToGlobal(QPoint(0, 0));
  if (!InputQuery_Value(a, TPoint{corner.x(), corner.y()})) return;
  const double f = a.Value / 100;
  TFormProgress progress;
  progress.show();
  for (size_t k = 0; k < chosen.size(); ++k) {
    TKavroObject obj;
    if (!G_ObjectContainer->GetObject(chosen[k], false, obj) || !obj.Bitmap) continue;
    std::unique_ptr<TBitmap> picture(obj.Bitmap);
    // A picture that is not 32 bit holds two halves side by side, colour left and transparency
    // right, so the width to scale is that of one half. A 200 pixel wide one with f = 0.5 gives w
    // = 100 and a new half width of 50.
    const bool halves = picture->PixelFormat() != pf32bit;
    const int32_t w = halves ? picture->Width() / 2 : picture->Width();
    // Never below one pixel a side, also at 0 %.
    ImgProc_ResizeInHalves(*picture, std::max<int32_t>(1, int32_t(Round(w * f))),
                           std::max<int32_t>(1, int32_t(Round(picture->Height() * f))), 3);
    G_ObjectContainer->SetObjectBitmap(chosen[k], picture.get());
    progress.SetProgress(int32_t(k), int32_t(chosen.size()));
  }
}

// Makes each selected object current in turn and triggers the action once for it, so the last one
// stays current afterwards.
void TFormObjectsRepository::Button_PromoteToLayerClick() {
  if (!FPromoteToLayer) return;
  for (int32_t i : SelectedIndexes()) {
    G_ObjectContainer->MakeCurrent(i);
    FPromoteToLayer->trigger();
  }
}

void TFormObjectsRepository::Button_ExportClick() {
  if (!FExport) return;
  const int32_t i = CurrentThumb();
  // With nothing selected the current object is left as it was, and the export runs on that.
  if (i >= 0) G_ObjectContainer->MakeCurrent(i);
  FExport->trigger();
}

void TFormObjectsRepository::Button_LoadCollectionClick() {
  QString name;
  if (PromptForFileName(name, CollectionFilter, QStringLiteral(".ocf"), QString(), G_LastCollectionsFolder)) {
    // Stored before loading, so the folder is remembered even if the file cannot be read.
    G_LastCollectionsFolder = QFileInfo(name).absolutePath();
    try {
      G_ObjectContainer->LoadFromFile(name);
    } catch (const std::exception& e) {
      MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
    }
  }
  // Runs after a cancel or an error too, so the thumbnails show whatever the container holds now.
  RefreshThumbs();
}

// The final true asks for a save dialog instead of an open one. A failed write is reported in a
// message, and the dialog stays usable.
void TFormObjectsRepository::Button_SaveCollectionClick() {
  QString name;
  if (!PromptForFileName(name, CollectionFilter, QStringLiteral(".ocf"), QString(), G_LastCollectionsFolder, true)) return;
  try {
    G_ObjectContainer->SaveToFile(name);
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
  }
}
