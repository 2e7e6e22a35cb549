#include <gtest/gtest.h>

#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "KG_Comps/FSpin.h"

#include "DocumentFixture.h"
#include "dialogs/FormConfirmMultiple.h"
#include "dialogs/InputQueryForms.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "base/Globals.h"
#include "base/RegistrySettings.h"
#include "base/VersionCheck.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

class WorkAreaTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    G_Output->Background->SetPixelFormat(pf24bit);
    G_Output->Background->SetSize(100, 100);
    G_WorkArea = {10, 20, 60, 80};
    View_Zoom = 1;
  }
  void TearDown() override {
    View_Zoom = 0;
    DocumentTest::TearDown();
  }
};

bool SameArea(const TWorkArea& a, int l, int t, int r, int b) {
  return a.WorkArea_Left == l && a.WorkArea_Top == t && a.WorkArea_Right == r && a.WorkArea_Bottom == b;
}

}  // namespace

TEST_F(WorkAreaTest, SetClipsToTheCanvasAndCallsBack) {
  int calls = 0;
  WorkArea_Set(-10, -10, 50, 50, [&](QObject* s) { calls += s == nullptr; });
  EXPECT_TRUE(SameArea(G_WorkArea, 0, 0, 40, 40));
  WorkArea_Set(70, 90, 50, 50, nullptr);
  EXPECT_TRUE(SameArea(G_WorkArea, 70, 90, 100, 100));
  EXPECT_EQ(calls, 1);
}

TEST_F(WorkAreaTest, AskedSizeKeepsTheCentre) {
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& f = *qobject_cast<TFormInputQuery_Edit2*>(&d);
      EXPECT_EQ(f.windowTitle(), QStringLiteral("Set Work Area Size "));
      EXPECT_EQ(f.SpinEdit1->text(), QStringLiteral("50"));
      EXPECT_EQ(f.SpinEdit2->text(), QStringLiteral("60"));
      f.SpinEdit1->SetValue(20);
      f.SpinEdit2->SetValue(31);
      return 1;
    });
    WorkArea_AskSize(nullptr);
  }
  // (50 - 20) div 2 = 15, (60 - 31) div 2 = 14.
  EXPECT_TRUE(SameArea(G_WorkArea, 25, 34, 45, 65));
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& f = *qobject_cast<TFormInputQuery_Edit2*>(&d);
      f.SpinEdit1->SetValue(0);
      f.SpinEdit2->SetValue(0);
      return 1;
    });
    WorkArea_AskSize(nullptr);
  }
  EXPECT_TRUE(SameArea(G_WorkArea, 35, 49, 35, 49));
  ScopedModalFormAnswerer cancel([](QDialog&) { return 2; });
  WorkArea_AskSize([](QObject*) { ADD_FAILURE() << "called back on cancel"; });
  EXPECT_TRUE(SameArea(G_WorkArea, 35, 49, 35, 49));
}

TEST_F(WorkAreaTest, AskedMarginsGiveTheArea) {
  ScopedModalFormAnswerer answer([](QDialog& d) {
    auto& f = *qobject_cast<TFormInputQuery_Edit4*>(&d);
    EXPECT_EQ(f.SpinEdit1->text(), QStringLiteral("10"));  // left
    EXPECT_EQ(f.SpinEdit2->text(), QStringLiteral("40"));  // right margin
    EXPECT_EQ(f.SpinEdit3->text(), QStringLiteral("20"));  // top
    EXPECT_EQ(f.SpinEdit4->text(), QStringLiteral("20"));  // bottom margin
    f.SpinEdit2->SetValue(5);
    f.SpinEdit4->SetValue(0);
    return 1;
  });
  WorkArea_AskMargins(nullptr);
  EXPECT_TRUE(SameArea(G_WorkArea, 10, 20, 95, 100));
}

TEST_F(WorkAreaTest, MarginsWiderThanThePictureAreRefusedAndTheAreaStays) {
  ScopedModalFormAnswerer answer([](QDialog& d) {
    auto& f = *qobject_cast<TFormInputQuery_Edit4*>(&d);
    f.SpinEdit1->SetValue(70);  // left
    f.SpinEdit2->SetValue(80);  // right margin: 70 + 80 > 100
    return 1;
  });
  QString said;
  ScopedDialogAnswerer error([&](const TDialogRequest& r) {
    said = r.Text;
    TDialogAnswer ok;
    ok.Result = mrOk;
    return ok;
  });
  int calls = 0;
  WorkArea_AskMargins([&](QObject*) { ++calls; });
  EXPECT_TRUE(SameArea(G_WorkArea, 10, 20, 60, 80));
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(said.isEmpty()) << "the refusal is said";
}

TEST_F(WorkAreaTest, HitTestFindsCornersBeforeEdges) {
  struct Case {
    float Zoom;
    int WithInside, X, Y, Expected;
  };
  const Case cases[] = {
      {1, 0, 10, 20, 9},  {1, 0, 60, 80, 12}, {1, 0, 60, 20, 10}, {1, 0, 10, 80, 11}, {1, 0, 17, 50, 3},
      {1, 0, 18, 50, 0},  {1, 0, 53, 50, 4},  {1, 0, 35, 27, 1},  {1, 0, 35, 73, 2},  {1, 0, 35, 50, 0},
      {1, 1, 35, 50, 13}, {1, 1, 5, 50, 3},   {1, 1, 95, 50, 0},  {8, 0, 11, 50, 3},  {8, 0, 12, 50, 0},
  };
  for (const Case& c : cases) {
    View_Zoom = c.Zoom;
    EXPECT_EQ(WorkArea_HitTest(c.WithInside, c.X, c.Y), c.Expected) << c.Zoom << " " << c.X << "," << c.Y;
  }
  // A tiny area: the bottom-right corner wins over all others.
  View_Zoom = 1;
  G_WorkArea = {10, 10, 12, 12};
  EXPECT_EQ(WorkArea_HitTest(1, 11, 11), 12);
  G_CurrentProject->Ready = false;
  EXPECT_EQ(WorkArea_HitTest(1, 11, 11), 0);
  G_CurrentProject->Ready = true;
}

TEST_F(WorkAreaTest, FloatingWindowFlagsRoundTrip) {
  Layout_ReadFloatingWindows();  // missing keys keep every palette visible
  EXPECT_TRUE(G_FloatingWindows_Visible_Tools && G_FloatingWindows_Visible_Layers &&
              G_FloatingWindows_Visible_Histogram && G_FloatingWindows_Visible_Gradients &&
              G_FloatingWindows_Visible_Textures);
  G_FloatingWindows_Visible_Histogram = false;
  Layout_WriteFloatingWindows();
  EXPECT_FALSE(RegReadBool(QStringLiteral("Options_Layout"), QStringLiteral("FloatingWindows_Visible_Histogram"), true));
  G_FloatingWindows_Visible_Histogram = true;
  Layout_ReadFloatingWindows();
  EXPECT_FALSE(G_FloatingWindows_Visible_Histogram);
  G_FloatingWindows_Visible_Histogram = true;
}

TEST_F(WorkAreaTest, NewVersionQuestion) {
  G_NewVersionFound = false;
  EXPECT_EQ(Editor_AskNewVersion(), 658);
  G_NewVersionFound = true;
  G_LatestVersion = 700;
  G_LatestVersionText = QStringLiteral("6.7.0");
  const auto choose = [](int index) {
    ScopedModalFormAnswerer answer([index](QDialog& d) {
      auto& f = *qobject_cast<TFormConfirmMultiple*>(&d);
      EXPECT_EQ(f.windowTitle(), QStringLiteral("Version Checker"));
      EXPECT_EQ(f.Label1->text(), QStringLiteral("A New Version of Kavro Glimmerpane is Available(6.7.0)"));
      EXPECT_TRUE(f.ChoiceButtons()[1]->isDefault());  // "Yes, Download It Now!" preselected
      if (index < 0) return 2;
      f.ChoiceButtons()[size_t(index)]->click();
      return int(f.result());
    });
    return Editor_AskNewVersion();
  };
  EXPECT_EQ(choose(0), 700);  // "No Thanks": not offered again
  EXPECT_EQ(choose(1), 658);  // no download page set: nothing opens
  EXPECT_EQ(choose(2), 658);
  EXPECT_EQ(choose(-1), 658);
  G_NewVersionFound = false;
  G_LatestVersion = 658;
}

TEST_F(WorkAreaTest, PreviewStreamsOfALayerWithAlpha) {
  const int i = G_Output->AddImgLayer();
  TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
  l.Picture->SetPixelFormat(pf32bit);
  l.Picture->SetSize(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) l.Picture->ScanLine(y)[x * 4 + 3] = uint8_t(x < 20 ? 0 : 255);
  l.InMemory = true;
  G_CurrentProject->CurrentImgLayerIndex = i;
  TMemoryStream full, fullAlpha, preview, previewAlpha;
  TSize fullSize, previewSize;
  Editor_BuildLayerPreviewStreams(25, 25, false, full, fullAlpha, preview, previewAlpha, fullSize, previewSize);
  EXPECT_EQ(G_PreviewBoxWidth, 20);
  EXPECT_EQ(G_PreviewBoxHeight, 20);
  EXPECT_EQ(fullSize, (TSize{40, 20}));
  EXPECT_EQ(previewSize, (TSize{20, 10}));
  TBitmap b;
  b.LoadFromStream(full);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  b.LoadFromStream(fullAlpha);
  ASSERT_EQ(b.PixelFormat(), pf8bit);
  EXPECT_EQ(b.ScanLine(0)[0], 0);
  EXPECT_EQ(b.ScanLine(0)[39], 255);
  b.LoadFromStream(previewAlpha);
  EXPECT_EQ(b.Width(), 20);
  // The background is 24-bit: no alpha streams are written.
  G_CurrentProject->CurrentImgLayerIndex = 0;
  TMemoryStream emptyAlpha;
  Editor_BuildLayerPreviewStreams(105, 105, true, full, emptyAlpha, preview, previewAlpha, fullSize, previewSize);
  EXPECT_EQ(emptyAlpha.Size(), 0);
  EXPECT_EQ(previewSize, (TSize{100, 100}));
}

TEST_F(WorkAreaTest, QuickBrowsePlacementFilterAndFolder) {
  EXPECT_EQ(Editor_QuickBrowsePlace({100, 50}, 1, {200, 300}, {1000, 800}), (TPoint{300, 50}));
  EXPECT_EQ(Editor_QuickBrowsePlace({900, 700}, 1, {200, 300}, {1000, 800}), (TPoint{800, 500}));
  EXPECT_EQ(Editor_QuickBrowsePlace({-40, -5}, 0, {200, 300}, {1000, 800}), (TPoint{0, 0}));
  TQuickBrowseRequest seen;
  Editor_QuickBrowseOpen = [&](const TQuickBrowseRequest& r) { seen = r; };
  Editor_ShowQuickBrowse(nullptr, {1, 2}, 4, true, 0, nullptr, nullptr, nullptr, 65, QStringLiteral("/tmp/grads"));
  Editor_QuickBrowseOpen = nullptr;
  EXPECT_EQ(seen.Filter, QStringLiteral("*.gdt"));
  EXPECT_EQ(seen.ThumbSize, 65);
  EXPECT_EQ(G_LastQuickBrowseFolder, QStringLiteral("/tmp/grads/"));
  EXPECT_EQ(Editor_QuickBrowseFilter(2), QStringLiteral("*.*"));
}
