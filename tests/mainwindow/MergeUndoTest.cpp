// Undoing a merge gives back the picture as it was composed before it: the layers the merge drew
// into the background (or into the group's first layer) are shown again, and redo hides them
// again. Every merge runs through its menu item of the window the program's own start made.
#include <QtGui/QImage>
#include <QtGui/QKeySequence>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QToolBar>

#include <memory>
#include <string>
#include <vector>

#include "UserPath.h"
#include "UserSteps.h"
#include "dialogs/FormAddText.h"
#include "dialogs/FormGroupLayers.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormNewLayer.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "support/PictureCompare.h"

namespace {

// What the user sees of the picture: the background and every visible layer over it, and
// which layers the Layers palette shows ticked.
struct TShown {
  std::shared_ptr<TBitmap> Picture = std::make_shared<TBitmap>();
  std::vector<bool> Images, Texts, Ticked;
};

class MergeUndoTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    if (HasFatalFailure()) return;
    OpenPicture(WriteGradientPicture(Temp.File(QStringLiteral("base.png"))));
    ASSERT_TRUE(Project_IsOpen());
    AddFilledLayer(Form, 30, 20, RGB(220, 30, 30));
    AddFilledLayer(Form, 16, 24, RGB(20, 200, 40));
    ASSERT_EQ(G_Output->ImgLayerCount(), 2);
    // "Delete the layers too?" after a merge of images and texts: no.
    SetDialogAnswerer([](const TDialogRequest&) { return TDialogAnswer{mrNo, {}, {}, 0}; });
  }

  bool Run(const QStringList& Path) { return RunMenu(Form, Path); }

  // Layer > Group > Define a Group.., every layer taken in.
  void GroupAllLayers() {
    Run({QStringLiteral("Layer"), QStringLiteral("Group"), QStringLiteral("Define a Group..")});
    ASSERT_TRUE(Form->FormGroupLayers && Form->FormGroupLayers->isVisible());
    ASSERT_TRUE(ClickButton(Form->FormGroupLayers->IncAllBtn));
    ASSERT_TRUE(ClickButton(Form->FormGroupLayers->btnOk));
  }

  // A click on the layer's check box in the Layers palette.
  void ClickTick(int32_t Index) {
    QListWidget* list = Form->FormLayers->ListBox_LayersImg;
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(list->item(Form->FormLayers->RowOfImageLayer(Index)));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
  }

  TShown Shown() const {
    BackgroundSave_WaitAll();
    QApplication::processEvents();
    TShown s;
    s.Picture->Assign(*G_Output->Background);
    s.Picture->SetPixelFormat(pf24bit);
    Layers_RenderIntoBitmap(*s.Picture, false, false, false, true, true, {}, 1, G_Output->ImgLayerCount(), 1,
                            G_Output->TxtLayerCount());
    for (int32_t i = 1; i <= G_Output->ImgLayerCount(); ++i) s.Images.push_back(G_Output->ImgLayer(i)->Visible);
    for (int32_t i = 1; i <= G_Output->TxtLayerCount(); ++i) s.Texts.push_back(G_Output->TxtLayer(i)->Visible);
    QListWidget* list = Form->FormLayers->ListBox_LayersImg;
    for (int32_t i = 1; i <= G_Output->ImgLayerCount(); ++i) {
      const int row = Form->FormLayers->RowOfImageLayer(i);
      s.Ticked.push_back(row >= 0 && row < list->count() && list->item(row)->checkState() == Qt::Checked);
    }
    return s;
  }

  static void ExpectShown(const TShown& Expected, const TShown& Now) {
    EXPECT_TRUE(PicturesEqual(*Expected.Picture, *Now.Picture));
    EXPECT_EQ(Now.Images, Expected.Images) << "image layers' visibility";
    EXPECT_EQ(Now.Texts, Expected.Texts) << "text layers' visibility";
    EXPECT_EQ(Now.Ticked, Expected.Ticked) << "image layers ticked in the Layers palette";
  }
};

// Each merge, undone with Ctrl+Z, shows the picture as before; redone with Ctrl+Y, as after it.
TEST_F(MergeUndoTest, UndoOfEachMergeGivesBackThePictureAsComposedBefore) {
  const struct {
    const char* Name;
    QStringList Path;
    bool Text;   // a text layer is part of the picture
    bool Group;  // both layers grouped first
  } merges[] = {
      {"with background",
       {QStringLiteral("Layer"), QStringLiteral("Image Layer"), QStringLiteral("Merge with Background")},
       false,
       false},
      {"only image layers",
       {QStringLiteral("Layer"), QStringLiteral("Merge"), QStringLiteral("Only Image Layers")},
       false,
       false},
      {"images and texts",
       {QStringLiteral("Layer"), QStringLiteral("Merge"), QStringLiteral("Images and Texts")},
       true,
       false},
      {"group with background",
       {QStringLiteral("Layer"), QStringLiteral("Group"), QStringLiteral("Merge Group with Background")},
       false,
       true},
      {"flatten group",
       {QStringLiteral("Layer"), QStringLiteral("Group"), QStringLiteral("Flatten Group")},
       false,
       true},
  };
  for (const auto& m : merges) {
    SCOPED_TRACE(m.Name);
    // Every merge starts from the same stack: what the previous one changed is undone.
    if (m.Text && G_Output->TxtLayerCount() == 0) AddTextLayer(Form, QStringLiteral("Merge"));
    if (m.Group) GroupAllLayers();
    ClickLayerRow(Form, 2);
    const TShown before = Shown();
    ASSERT_TRUE(Run(m.Path));
    const TShown after = Shown();
    ASSERT_NE(after.Images, before.Images) << "the merge hid no layer";

    PressShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), Form);
    ExpectShown(before, Shown());
    PressShortcut(QKeySequence(QStringLiteral("Ctrl+Y")), Form);
    ExpectShown(after, Shown());
    PressShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), Form);
    ExpectShown(before, Shown());
  }
}

// A layer of the group the user had hidden before Flatten Group stays hidden when it is undone:
// only what the flattening hid comes back.
TEST_F(MergeUndoTest, UndoOfFlattenGroupKeepsALayerTheUserHadHiddenHidden) {
  AddFilledLayer(Form, 12, 30, RGB(30, 40, 220));
  GroupAllLayers();
  ClickTick(2);
  ASSERT_FALSE(G_Output->ImgLayer(2)->Visible);
  ClickLayerRow(Form, 3);
  const TShown before = Shown();
  ASSERT_TRUE(Run({QStringLiteral("Layer"), QStringLiteral("Group"), QStringLiteral("Flatten Group")}));
  const TShown after = Shown();
  ASSERT_EQ(after.Images, (std::vector<bool>{true, false, false}));

  PressShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), Form);
  ExpectShown(before, Shown());
  PressShortcut(QKeySequence(QStringLiteral("Ctrl+Y")), Form);
  ExpectShown(after, Shown());
}

// A member of the group the user hid stays out of Flatten Group and Merge Group with Background,
// first or not: the picture shows what it showed before, and the hidden layer is as it was.
TEST_F(MergeUndoTest, AHiddenMemberOfTheGroupStaysOutOfItsMergeAndAsItWas) {
  AddFilledLayer(Form, 12, 30, RGB(30, 40, 220));
  const QStringList flatten{QStringLiteral("Layer"), QStringLiteral("Group"), QStringLiteral("Flatten Group")};
  const QStringList withBackground{QStringLiteral("Layer"), QStringLiteral("Group"),
                                   QStringLiteral("Merge Group with Background")};
  const struct {
    const QStringList& Path;
    int32_t Hidden;
  } cases[] = {{flatten, 2}, {flatten, 1}, {withBackground, 2}, {withBackground, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path.last().toStdString() + ", layer " + std::to_string(c.Hidden) + " hidden");
    GroupAllLayers();
    ClickTick(c.Hidden);
    ASSERT_FALSE(G_Output->ImgLayer(c.Hidden)->Visible);
    ClickLayerRow(Form, 3);
    const TShown before = Shown();
    TBitmap hidden;
    Layers_LoadBitmap(false, c.Hidden, hidden);
    const int32_t x = G_Output->ImgLayer(c.Hidden)->X, y = G_Output->ImgLayer(c.Hidden)->Y;
    ASSERT_TRUE(Run(c.Path));
    const TShown after = Shown();
    EXPECT_TRUE(PicturesEqual(*before.Picture, *after.Picture));
    EXPECT_FALSE(G_Output->ImgLayer(c.Hidden)->Visible);
    TBitmap now;
    Layers_LoadBitmap(false, c.Hidden, now);
    EXPECT_TRUE(PicturesEqual(hidden, now));
    EXPECT_EQ(G_Output->ImgLayer(c.Hidden)->X, x);
    EXPECT_EQ(G_Output->ImgLayer(c.Hidden)->Y, y);
    // The next case starts from the same stack.
    PressShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), Form);
    ExpectShown(before, Shown());
    ClickTick(c.Hidden);
    ASSERT_TRUE(G_Output->ImgLayer(c.Hidden)->Visible);
  }
}

}  // namespace
