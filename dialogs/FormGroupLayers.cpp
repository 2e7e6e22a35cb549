/*
 * Moves layers between two lists and turns the names in the group list back into layer numbers in
 * G_LayerGroup. FillLists goes the other way, from the stored numbers to rows. A click on a move
 * button leads to MoveSelected or MoveAll, and both call StoreGroup to publish the group and
 * ChooseItem to select a neighbour and show its thumbnail. Rows carry just text, so layers are
 * found again by name. Because a move is stored at once, closing the window without OK keeps it.
 */
#include "dialogs/FormGroupLayers.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "document/Kavro_Editor_LayerGroups.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"

namespace {

// Zero without an output or an open project, which leaves the layer loops below empty and G_Output
// untouched.
int32_t LayerCount() { return G_Output && Project_IsOpen() ? G_Output->ImgLayerCount() : 0; }

}  // namespace

// The window deletes itself on close, so it must be created with new and its pointer dropped
// afterwards. FillLists runs last because it needs both lists and the four move buttons.
TFormGroupLayers::TFormGroupLayers(QWidget* Parent) : TEditDialog(Parent) {
  setObjectName(QStringLiteral("FormGroupLayers"));
  setWindowTitle(QStringLiteral("Group Layers"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* g = new QGridLayout(this);
  SrcLabel = new QLabel(QStringLiteral("Available Layers :"), this);
  SrcLabel->setObjectName(QStringLiteral("SrcLabel"));
  DstLabel = new QLabel(QStringLiteral("Group :"), this);
  DstLabel->setObjectName(QStringLiteral("DstLabel"));
  SrcList = new QListWidget(this);
  SrcList->setObjectName(QStringLiteral("SrcList"));
  SrcList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Sorted by name, so a layer returned from the group lands in its alphabetical place; DstList
  // keeps the order in which items are appended.
  SrcList->setSortingEnabled(true);
  DstList = new QListWidget(this);
  DstList->setObjectName(QStringLiteral("DstList"));
  DstList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* mid = new QVBoxLayout;
  const auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(QLatin1String(text), this);
    b->setObjectName(QLatin1String(name));
    b->setEnabled(false);
    return b;
  };
  IncludeBtn = button("IncludeBtn", ">");
  IncAllBtn = button("IncAllBtn", ">>");
  ExcludeBtn = button("ExcludeBtn", "<");
  ExAllBtn = button("ExAllBtn", "<<");
  // One width, what the widest caption needs in the window's font.
  int wide = 32;
  for (QPushButton* b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn})
    wide = std::max(wide, b->fontMetrics().horizontalAdvance(b->text()) +
                              b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                              2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
  mid->addStretch(1);
  for (QPushButton* b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn}) {
    b->setFixedWidth(wide);
    mid->addWidget(b);
  }
  mid->addStretch(1);
  g->addWidget(SrcLabel, 0, 0);
  g->addWidget(DstLabel, 0, 2);
  g->addWidget(SrcList, 1, 0);
  g->addLayout(mid, 1, 1);
  g->addWidget(DstList, 1, 2);
  Panel3 = new QWidget(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setFixedSize(120, 90);
  auto* pl = new QHBoxLayout(Panel3);
  pl->setContentsMargins(0, 0, 0, 0);
  Image1 = new QLabel(Panel3);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignCenter);
  pl->addWidget(Image1);
  g->addWidget(Panel3, 2, 0);
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  g->addWidget(btnOk, 2, 2, Qt::AlignRight | Qt::AlignBottom);

  connect(IncludeBtn, &QPushButton::clicked, this, [this] { MoveSelected(SrcList, DstList); });
  connect(ExcludeBtn, &QPushButton::clicked, this, [this] { MoveSelected(DstList, SrcList); });
  connect(IncAllBtn, &QPushButton::clicked, this, [this] { MoveAll(SrcList, DstList); });
  connect(ExAllBtn, &QPushButton::clicked, this, [this] { MoveAll(DstList, SrcList); });
  // A list keeps its selection when the other one is clicked, so it is cleared here to leave one
  // list with selected rows.
  connect(SrcList, &QListWidget::itemClicked, this, [this] {
    DstList->clearSelection();
    ChooseItem(SrcList, SrcList->currentRow());
  });
  connect(DstList, &QListWidget::itemClicked, this, [this] {
    SrcList->clearSelection();
    ChooseItem(DstList, DstList->currentRow());
  });
  connect(btnOk, &QPushButton::clicked, this, [this] {
    StoreGroup();
    close();
  });
  FillLists();
}

// Layer numbers start at 1, and group entries outside 1..n are dropped from view. Visibility is
// tested just for the source list: a hidden layer already in the group still shows there, while a
// hidden one outside it appears in neither list.
void TFormGroupLayers::FillLists() {
  SrcList->clear();
  DstList->clear();
  const int32_t n = LayerCount();
  for (int32_t i : G_LayerGroup)
    if (i >= 1 && i <= n) DstList->addItem(G_Output->ImgLayer(i)->Name);
  for (int32_t i = 1; i <= n; ++i) {
    const TKavro_Output_Img_Layer* l = G_Output->ImgLayer(i);
    if (l->Visible && std::find(G_LayerGroup.begin(), G_LayerGroup.end(), i) == G_LayerGroup.end()) SrcList->addItem(l->Name);
  }
  UpdateButtons();
}

// Walking the layers rather than the rows gives ascending numbers whatever the row order. With
// layers A, B, C and rows B, A the result is {1, 2}, and the loop stops before C because both
// names are matched. The callback comes after the assignment, so a listener reads the new group.
void TFormGroupLayers::StoreGroup() {
  QStringList names;
  for (int r = 0; r < DstList->count(); ++r) names << DstList->item(r)->text();
  std::vector<int32_t> group;
  const int32_t n = LayerCount();
  for (int32_t i = 1; i <= n && int(group.size()) < names.size(); ++i)
    if (names.contains(G_Output->ImgLayer(i)->Name, Qt::CaseSensitive)) group.push_back(i);
  G_LayerGroup = group;
  if (Editor_OnLayerGroupChanged) Editor_OnLayerGroupChanged(nullptr);
}

void TFormGroupLayers::MoveSelected(QListWidget* Source, QListWidget* Target) {
  int first = -1;
  for (int r = 0; r < Source->count(); ++r)
    if (Source->item(r)->isSelected()) {
      // The first selected row is remembered because, once the selection is gone, the next
      // remaining item sits there. With rows 1 and 3 of five selected, row 1 then holds the former
      // row 2.
      first = r;
      break;
    }
  // From the last item up: appending to the unsorted group list reverses the selection.
  for (int r = Source->count() - 1; r >= 0; --r)
    if (Source->item(r)->isSelected()) Target->addItem(Source->takeItem(r));
  for (int r = 0; r < Target->count(); ++r) Target->item(r)->setSelected(false);
  StoreGroup();
  ChooseItem(Source, first);
}

// takeItem hands the item over to the caller and addItem gives it to the target, so no item is
// copied or deleted.
void TFormGroupLayers::MoveAll(QListWidget* Source, QListWidget* Target) {
  while (Source->count() > 0) Target->addItem(Source->takeItem(0));
  for (int r = 0; r < Target->count(); ++r) Target->item(r)->setSelected(false);
  ChooseItem(Source, 0);
  StoreGroup();
}

// Makes List the active one even when it is empty; in that case the last thumbnail stays and just
// the buttons change.
void TFormGroupLayers::ChooseItem(QListWidget* List, int Index) {
  FActive = List;
  List->setFocus();
  if (List->count() > 0) {
    // After a move Index may lie past the end or be -1: with three items left, 3 becomes row 2 and
    // -1 becomes row 0. The count test above keeps the upper bound from falling below the lower
    // one.
    const int i = std::clamp(Index, 0, List->count() - 1);
    List->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
    const QString name = List->item(i)->text();
    for (int32_t l = 1; l <= LayerCount(); ++l) {
      if (G_Output->ImgLayer(l)->Name != name) continue;
      TBitmap thumb;
      Layers_DrawThumbnail(l, thumb, Panel3->width(), clWhite, 0, Panel3->height());
      if (thumb.Width() > 0) Image1->setPixmap(QPixmap::fromImage(thumb.WrapQImage().copy()));
      break;
    }
  }
  UpdateButtons();
}

// FActive is null until a list is clicked or a move is made, so both single-item buttons start
// disabled; the move-all buttons depend on the counts alone.
void TFormGroupLayers::UpdateButtons() {
  IncludeBtn->setEnabled(SrcList->count() > 0 && FActive == SrcList);
  IncAllBtn->setEnabled(SrcList->count() > 0);
  ExcludeBtn->setEnabled(DstList->count() > 0 && FActive == DstList);
  ExAllBtn->setEnabled(DstList->count() > 0);
}
