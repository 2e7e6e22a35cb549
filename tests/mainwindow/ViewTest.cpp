// The view of the main window: zoom, scroll and layout of the picture in the picture area.
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <array>
#include <cmath>
#include <cstring>
#include <set>

#include "KG_Comps/Slider.h"
#include "UserPath.h"
#include "UserSteps.h"
#include "base/Kavro_GlobalOptions.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormTools.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "mainwindow/CanvasImage.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"

namespace {

// A shown window with a picture open, its picture area set to the size a test names.
class ViewTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    if (HasFatalFailure()) return;
    SetPicture(64, 48);
    form = Form;
  }
  // A white picture of W x H opened through File > Open, shown at 100 % from its top left
  // (AsOpened: as the open shows it).
  void SetPicture(int W, int H, bool AsOpened = false) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::white);
    SetPicture(image, AsOpened);
  }
  void SetPicture(const QImage& Image, bool AsOpened = false) {
    const QString file = Temp.File(QStringLiteral("picture-%1.png").arg(++FOpened));
    ASSERT_TRUE(Image.save(file));
    OpenPicture(file);
    ASSERT_TRUE(Form->ProjectIsOpen());
    ASSERT_EQ(G_CurrentProject->CanvasWidth, Image.width());
    if (AsOpened) return;
    View_Zoom = 1;
    View_ScrollX = View_ScrollY = 0;
  }
  // The timer's tick, as its firing sends it.
  static void Tick(QTimer* Timer) { ASSERT_TRUE(QMetaObject::invokeMethod(Timer, "timeout")); }
  // View > Actual Pixels (1:1) and View > Fit to Screen.
  void ActualPixels() { ASSERT_TRUE(RunMenu(form, {QStringLiteral("View"), QStringLiteral("Actual Pixels (1:1)")})); }
  void FitToScreen() { ASSERT_TRUE(RunMenu(form, {QStringLiteral("View"), QStringLiteral("Fit to Screen")})); }
  // The preset zoom Text chosen in the picture bar's list.
  void ChooseZoom(const QString& Text) {
    QComboBox* combo = form->ComboBox_Zoom;
    int index = -1;
    for (int i = 1; i < combo->count(); ++i)
      if (combo->itemText(i) == Text) index = i;
    ASSERT_GT(index, 0) << Text.toStdString();
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    list->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QApplication::processEvents();
  }
  // The zoom keys over the canvas.
  void ZoomKey(Qt::Key Key) { QTest::keyClick(form, Key, Qt::ControlModifier); }
  // The picture area W x H, bands included, as the window's layout then places it.
  void SetArea(int W, int H) {
    QWidget* area = form->Panel_PicBackground->parentWidget()->parentWidget();
    area->setFixedSize(W, H);
    QApplication::processEvents();
    ASSERT_EQ(area->size(), QSize(W, H)) << "the window does not give the picture area that size";
  }
  // The picture pixel at the middle of the picture area.
  int CentreX() const { return View_ScreenToImageX(form->ViewAreaWidth() / 2); }
  int CentreY() const { return View_ScreenToImageY(form->ViewAreaHeight() / 2); }

  TFormMain_Kavro* form = nullptr;

 private:
  int FOpened = 0;
};

}  // namespace

TEST_F(ViewTest, ASmallPictureIsCentredOrPlacedTopLeftWithoutScrollBars) {
  SetPicture(400, 300);
  SetArea(1000, 800);
  ActualPixels();
  EXPECT_TRUE(form->ScrollBar1->isHidden());
  EXPECT_TRUE(form->ScrollBar2->isHidden());
  EXPECT_EQ(View_OffsetX, 300);
  EXPECT_EQ(View_OffsetY, 250);
  EXPECT_EQ(View_Rect, TInclusiveRect::FromEdges(300, 250, 699, 549));
  EXPECT_EQ(View_RectWidth, 400);
  EXPECT_EQ(View_VisibleWidth, 400);
  EXPECT_EQ(View_VisibleHeight, 300);

  G_GlobalOptions->GL_OPT_APPEARENCE_PICTURECENTERED = false;
  ChooseZoom(QStringLiteral("200%"));
  EXPECT_EQ(View_OffsetX, 0);
  EXPECT_EQ(View_OffsetY, 0);
  EXPECT_EQ(View_Rect, TInclusiveRect::FromSize(800, 600));
}

TEST_F(ViewTest, ScrollRangesLetHalfThePictureScrollPastEachEdge) {
  SetPicture(1000, 100);
  SetArea(600, 800);
  View_ScrollX = 5000;
  ActualPixels();
  ASSERT_FALSE(form->ScrollBar1->isHidden());
  EXPECT_TRUE(form->ScrollBar2->isHidden());
  EXPECT_EQ(form->ScrollBar1->minimum(), -500);
  // A thumb of one page ends at the range's end, 1500.
  EXPECT_EQ(form->ScrollBar1->maximum() + form->ScrollBar1->pageStep() - 1, 1500);
  EXPECT_EQ(form->ScrollBar1->pageStep(), 600);
  EXPECT_EQ(form->ScrollBar1->singleStep(), 20);
  EXPECT_EQ(View_ScrollX, 1500);
  EXPECT_EQ(View_VisibleWidth, 600);
  EXPECT_EQ(View_Rect.Left, 0);
  EXPECT_EQ(View_Rect.Right, 599);
  View_ScrollX = -5000;
  ActualPixels();
  EXPECT_EQ(View_ScrollX, -500);
  EXPECT_EQ(form->ScrollBar1->value(), -500);

  // The horizontal bar takes height from the area: a picture that just fits in height without it
  // needs the vertical bar with it.
  SetPicture(1000, 800 - form->ScrollBand + 1);
  ActualPixels();
  EXPECT_FALSE(form->ScrollBar1->isHidden());
  EXPECT_FALSE(form->ScrollBar2->isHidden());
  EXPECT_EQ(form->ViewAreaHeight(), 800 - form->ScrollBand);
  EXPECT_EQ(form->ViewAreaWidth(), 600 - form->ScrollBand);
  // Without a need the scroll position goes back to 0.
  SetPicture(100, 100);
  View_ScrollY = 40;
  ActualPixels();
  EXPECT_TRUE(form->ScrollBar1->isHidden());
  EXPECT_TRUE(form->ScrollBar2->isHidden());
  EXPECT_EQ(View_ScrollX, 0);
  EXPECT_EQ(View_ScrollY, 0);
}

TEST_F(ViewTest, TheLargestZoomFollowsThePictureSize) {
  struct Case {
    int w, h;
    float max;
  };
  SetArea(800, 600);
  for (const Case c : {Case{500, 500, 40}, Case{1000, 1999, 27}, Case{1500, 1500, 12}, Case{4000, 3000, 12}}) {
    SetPicture(c.w, c.h);
    EXPECT_EQ(View_MaxZoom, c.max) << c.w << " x " << c.h;
    EXPECT_EQ(form->Slider_zoom->MaxValue(), View_ZoomToSliderPos(c.max));
    EXPECT_EQ(form->Slider_zoom->MinValue(), 5);
  }
  // Choosing "2000%" on a 4000 x 3000 picture gives its largest zoom, 12.
  ChooseZoom(QStringLiteral("2000%"));
  EXPECT_EQ(View_Zoom, 12);
  EXPECT_EQ(form->ComboBox_Zoom->currentIndex(), 0);
  EXPECT_EQ(form->ComboBox_Zoom->itemText(0), QStringLiteral("1200%"));
  EXPECT_EQ(form->Slider_zoom->SliderPos(), 210);
  // A zoom above the limit is brought down to it.
  ChooseZoom(QStringLiteral("3000%"));
  EXPECT_EQ(View_Zoom, 12);
  // Zoom In at 30 on a picture whose limit is 40 gives 40, not 60; Zoom Out halves.
  SetPicture(400, 300);
  ChooseZoom(QStringLiteral("3000%"));
  ASSERT_EQ(View_Zoom, 30);
  ZoomKey(Qt::Key_Plus);
  EXPECT_EQ(View_Zoom, 40);
  ZoomKey(Qt::Key_Minus);
  EXPECT_EQ(View_Zoom, 20);
}

TEST_F(ViewTest, FitLeavesASmallPictureAloneUnlessAskedAndFitsALargeOne) {
  SetArea(800, 600);
  SetPicture(100, 100, true);
  EXPECT_EQ(View_Zoom, 1);
  FitToScreen();
  EXPECT_FLOAT_EQ(View_Zoom, 5.995f);
  ActualPixels();
  SetPicture(2000, 1000, true);
  EXPECT_FLOAT_EQ(View_Zoom, 0.395f);
  // Fit and centre: the whole picture shows, centred, without bars.
  FitToScreen();
  EXPECT_TRUE(form->ScrollBar1->isHidden());
  EXPECT_TRUE(form->ScrollBar2->isHidden());
  EXPECT_LE(View_Rect.Width(), 800);
  EXPECT_EQ(View_ScrollX, 0);
}

// The canvas menu's Move To, Zoom In and Zoom Out bring the picture spot under the right press
// to the middle of the picture area, at the zoom they name.
TEST_F(ViewTest, TheCanvasMenuBringsTheSpotUnderThePointerToTheMiddle) {
  SetArea(800, 600);
  SetPicture(2000, 1500);
  form->RefreshView(false, true);
  const struct {
    QPoint At;
    const char* Item;
    float Zoom;
  } cases[] = {{{200, 150}, "Move To", 1},  {{600, 450}, "Zoom In", 2},  {{100, 100}, "Zoom In", 4},
               {{700, 500}, "Zoom Out", 2}, {{400, 300}, "Zoom Out", 1}, {{90, 500}, "Zoom Out", 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Item);
    const int spotX = View_ScreenToImageX(c.At.x()), spotY = View_ScreenToImageY(c.At.y());
    ASSERT_TRUE(RunCanvasMenu(form, {QString::fromUtf8(c.Item)}, c.At));
    EXPECT_EQ(View_Zoom, c.Zoom);
    EXPECT_NEAR(CentreX(), spotX, 1 / c.Zoom + 1) << c.Zoom;
    EXPECT_NEAR(CentreY(), spotY, 1 / c.Zoom + 1) << c.Zoom;
    EXPECT_EQ(form->ScrollBar1->value(), View_ScrollX);
    EXPECT_EQ(form->ScrollBar2->value(), View_ScrollY);
    // Screen and picture coordinates map back and forth.
    if (c.Zoom >= 1) {
      for (int p : {0, 17, 333}) EXPECT_EQ(View_ScreenToImageX(View_ImageToScreenX(p)), p) << c.Zoom << " " << p;
    }
  }
  // Keeping the centre: the spot in the middle stays there.
  ASSERT_TRUE(RunCanvasMenu(form, {QStringLiteral("Zoom In")}, QPoint(400, 300)));
  const int middleX = CentreX(), middleY = CentreY();
  ActualPixels();
  EXPECT_EQ(View_Zoom, 1);
  EXPECT_NEAR(CentreX(), middleX, 1);
  EXPECT_NEAR(CentreY(), middleY, 1);
  // The picture's corner comes to the middle too: the view scrolls half an area past the picture.
  form->ScrollBar1->setSliderPosition(0);  // both thumbs dragged to the picture's top left
  form->ScrollBar2->setSliderPosition(0);
  ASSERT_EQ(View_ImageToScreenX(0), View_Rect.Left);
  ASSERT_EQ(View_ImageToScreenY(0), View_Rect.Top);
  ASSERT_TRUE(RunCanvasMenu(form, {QStringLiteral("Move To")}, QPoint(View_Rect.Left, View_Rect.Top)));
  EXPECT_EQ(View_ScrollX, -(form->ViewAreaWidth() / 2));
  EXPECT_EQ(View_ScrollY, -(form->ViewAreaHeight() / 2));
}

TEST_F(ViewTest, TheSliderZoomsAboutTheCentreOrWithCtrlAboutThePointer) {
  SetArea(800, 600);
  SetPicture(2000, 1500);
  form->RefreshView(false, true);
  ASSERT_TRUE(RunCanvasMenu(form, {QStringLiteral("Move To")}, QPoint(600, 500)));
  const int middleX = CentreX(), middleY = CentreY();
  TLSlider* slider = form->Slider_zoom;
  ASSERT_TRUE(slider->isVisible() && slider->isEnabled());
  // The pointer rests on the canvas while the keys move the slider.
  QCursor::setPos(form->Image1->mapToGlobal(QPoint(100, 50)));
  // Each step of the slider is a tenth above 100 %; without Ctrl the middle stays.
  for (int i = 0; i < 10; ++i) QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(slider->SliderPos(), 110);
  EXPECT_EQ(View_Zoom, 2);
  EXPECT_NEAR(CentreX(), middleX, 1);
  EXPECT_NEAR(CentreY(), middleY, 1);
  // While the thumb is dragged nothing happens; its release zooms.
  const QPoint thumb(slider->ThumbX(), slider->height() / 2);
  QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
  QTest::mouseMove(slider, thumb + QPoint(slider->width() / 4, 0));
  QTest::qWait(120);
  EXPECT_EQ(View_Zoom, 2);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, thumb + QPoint(slider->width() / 4, 0));
  EXPECT_NE(View_Zoom, 2);
  EXPECT_FLOAT_EQ(View_Zoom, View_SliderPosToZoom(slider->SliderPos()));
  // With Ctrl the picture spot under the pointer comes to the middle.
  while (slider->SliderPos() > 119) QTest::keyClick(slider, Qt::Key_Left);
  while (slider->SliderPos() < 119) QTest::keyClick(slider, Qt::Key_Right);
  const int spotX = View_ScreenToImageX(100), spotY = View_ScreenToImageY(50);
  QTest::keyClick(slider, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(View_Zoom, 3);
  EXPECT_NEAR(CentreX(), spotX, 2);
  EXPECT_NEAR(CentreY(), spotY, 2);
  // A step that leaves the zoom where it is (the end of the slider) repaints nothing.
  QTest::keyClick(slider, Qt::Key_End);
  int refreshed = 0;
  form->RefreshView = [&](bool, bool) { ++refreshed; };
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(refreshed, 0);
}

TEST_F(ViewTest, DraggingTheThumbRepaintsOnlyOnLargerStepsAndOnRelease) {
  SetArea(600, 400);
  SetPicture(5000, 100);
  ActualPixels();
  ASSERT_EQ(form->ScrollBar1->singleStep(), 100);
  int refreshed = 0;
  bool skipped = false;
  form->RefreshView = [&](bool activate, bool skip) {
    ++refreshed;
    skipped = skip && !activate;
  };
  View_ScrollX = 1000;
  // The thumb held and dragged, as the bar reports a drag.
  QScrollBar* bar = form->ScrollBar1;
  bar->setSliderDown(true);
  bar->setSliderPosition(1150);  // 1.5 small steps: not yet
  EXPECT_EQ(refreshed, 0);
  EXPECT_EQ(View_ScrollX, 1000);
  bar->setSliderPosition(1151);
  EXPECT_EQ(refreshed, 1);
  EXPECT_TRUE(skipped);
  EXPECT_EQ(View_ScrollX, 1151);
  bar->setSliderPosition(1160);
  EXPECT_EQ(refreshed, 1);
  bar->setSliderDown(false);  // let go
  EXPECT_EQ(refreshed, 2);
  EXPECT_EQ(View_ScrollX, 1160);
  // The bar's own step buttons report through the same handler.
  form->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(refreshed, 3);
  EXPECT_EQ(View_ScrollX, form->ScrollBar1->sliderPosition());
  // Page steps go by a twentieth of the picture.
  const int at = View_ScrollX;
  form->ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(View_ScrollX, at + 250);
}

namespace {

// Image layer of W x H at (X, Y), every pixel (B, G, R, A), held in memory.
TKavro_Output_Img_Layer& AddLayer(int X, int Y, int W, int H, std::array<uint8_t, 4> Pixel, int Transparency = 0) {
  const int index = G_Output->AddImgLayer();
  TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(index);
  l.Picture = std::make_unique<TBitmap>(W, H, pf32bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) std::memcpy(l.Picture->ScanLine(y) + x * 4, Pixel.data(), 4);
  l.InMemory = true;
  l.X = X;
  l.Y = Y;
  l.Transparency = Transparency;
  return l;
}

std::array<int, 3> PixelAt(const TBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + x * 3;
  return {p[0], p[1], p[2]};
}

}  // namespace

TEST_F(ViewTest, LayersAreComposedWithTheirOpacityAndVisibility) {
  SetPicture(4, 4);
  G_Output->Background->Canvas().Brush.Color = RGB(50, 100, 200);  // B 200, G 100, R 50
  G_Output->Background->Canvas().FillRect({0, 0, 4, 4});
  // Red at half transparency over (1, 1)..(2, 2); a hidden green layer over everything; an opaque
  // pixel and a transparent one at the top left; a pixel of its own alpha 51 (a fifth) at (3, 3).
  AddLayer(1, 1, 2, 2, {0, 0, 255, 0}, 50);
  AddLayer(0, 0, 4, 4, {0, 255, 0, 0}).Visible = false;
  TKavro_Output_Img_Layer& top = AddLayer(0, 0, 2, 1, {10, 20, 30, 0});
  top.Picture->ScanLine(0)[7] = 255;
  AddLayer(3, 3, 1, 1, {0, 0, 0, 51});
  G_CurrentProject->CurrentImgLayerIndex = 3;
  Layers_Recompose();
  const TBitmap& c = *G_Output->Composition;
  // Round((base - top) x keep / 100 + top), keep = transparency + alpha share; 152.5 goes to 152.
  EXPECT_EQ(PixelAt(c, 1, 1), (std::array<int, 3>{100, 50, 152}));
  EXPECT_EQ(PixelAt(c, 2, 2), (std::array<int, 3>{100, 50, 152}));
  EXPECT_EQ(PixelAt(c, 0, 0), (std::array<int, 3>{10, 20, 30}));
  EXPECT_EQ(PixelAt(c, 1, 0), (std::array<int, 3>{200, 100, 50}));
  EXPECT_EQ(PixelAt(c, 3, 3), (std::array<int, 3>{40, 20, 10}));
  EXPECT_EQ(PixelAt(c, 0, 3), (std::array<int, 3>{200, 100, 50}));
  EXPECT_TRUE(G_Output->TextCompositeValid);
  EXPECT_TRUE(G_Output->ImgLayer(1)->Composited);
  EXPECT_FALSE(G_Output->ImgLayer(2)->Composited);

  // The layers below the current one come from the cache: hiding one changes nothing until it is
  // marked changed.
  EXPECT_TRUE(G_Output->BelowCacheValid);
  EXPECT_EQ(G_Output->BelowCacheLayer, 2);
  G_Output->ImgLayer(1)->Visible = false;
  Layers_Recompose();
  EXPECT_EQ(PixelAt(*G_Output->Composition, 1, 1), (std::array<int, 3>{100, 50, 152}));
  Layers_MarkChanged(TLayerChange::ImageArrangement, 1, 1);
  Layers_Recompose();
  EXPECT_EQ(PixelAt(*G_Output->Composition, 1, 1), (std::array<int, 3>{200, 100, 50}));
  // With the background current every layer is blended each time, and no cache is kept (no tool
  // starts from one then).
  G_Output->ImgLayer(1)->Visible = true;
  G_CurrentProject->CurrentImgLayerIndex = 0;
  Layers_Recompose();
  EXPECT_EQ(PixelAt(*G_Output->Composition, 1, 1), (std::array<int, 3>{100, 50, 152}));
  EXPECT_TRUE(G_Output->BelowCache->Empty());
  EXPECT_FALSE(G_Output->BelowCacheValid);
  // With the first layer current the cache is the background again.
  G_CurrentProject->CurrentImgLayerIndex = 1;
  Layers_Recompose();
  EXPECT_EQ(PixelAt(*G_Output->BelowCache, 1, 1), (std::array<int, 3>{200, 100, 50}));
  EXPECT_TRUE(G_Output->BelowCacheValid);
  EXPECT_EQ(G_Output->BelowCacheLayer, 0);
}

TEST_F(ViewTest, TheViewShowsThePictureAtTheZoom) {
  SetArea(200, 100);
  // Columns of their own colour: blue byte = 10 x column.
  QImage picture(20, 10, QImage::Format_RGB32);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) picture.setPixel(x, y, qRgb(7, 20 * y, 10 * x));
  SetPicture(picture);
  auto viewAt = [](int x, int y) { return PixelAt(*G_Output->View, x, y); };
  G_CurrentToolId = ToolId::None;  // no work-area frame over the picture
  form->RefreshView(false, false);
  const TBitmap& view = *G_Output->View;
  EXPECT_EQ(view.Width(), 200);
  EXPECT_EQ(view.Height(), 100);
  // Zoom 1: a plain copy, centred at (90, 45).
  EXPECT_EQ(viewAt(90 + 5, 45 + 3), (std::array<int, 3>{50, 60, 7}));
  EXPECT_EQ(form->Image1->Picture().Width(), 200);
  EXPECT_EQ(PixelAt(form->Image1->Picture(), 95, 48), (std::array<int, 3>{50, 60, 7}));
  // Around the picture the area keeps its colour.
  const std::array<int, 3> back = viewAt(0, 0);
  EXPECT_EQ(viewAt(89, 45), back);
  // Above 1: each screen pixel takes the nearest picture pixel.
  View_Zoom = 1.001f;
  form->RefreshView(false, true);
  EXPECT_EQ(viewAt(View_ImageToScreenX(5), View_ImageToScreenY(3)), (std::array<int, 3>{50, 60, 7}));
  View_Zoom = 4;
  form->RefreshView(false, true);
  for (int x : {5, 6, 19})
    EXPECT_EQ(viewAt(View_ImageToScreenX(x), View_ImageToScreenY(3)), (std::array<int, 3>{10 * x, 60, 7})) << x;
  // Below 1: bilinear reduction, which mixes neighbouring columns.
  View_Zoom = 0.5f;
  form->RefreshView(false, true);
  EXPECT_EQ(View_Rect.Width(), 10);
  const auto reduced = viewAt(View_Rect.Left + 2, View_Rect.Top + 2);
  EXPECT_GE(reduced[0], 30);
  EXPECT_LE(reduced[0], 50);
  EXPECT_EQ(reduced[2], 7);
  // Nothing is drawn without an open project, nor while repainting is suspended.
  G_Output->View->Canvas().FillRect({0, 0, 200, 100});
  form->RepaintSuspended = true;
  form->RefreshView(false, false);
  EXPECT_EQ(viewAt(95, 48), viewAt(0, 0));
  form->RepaintSuspended = false;
  G_CurrentProject->Ready = false;
  form->RefreshView(false, false);
  EXPECT_EQ(viewAt(95, 48), viewAt(0, 0));
}

TEST_F(ViewTest, TheSelectionOutlineIsTracedOnScreenAndAnimated) {
  SetArea(200, 100);
  SetPicture(20, 10);
  // Selected: columns 4..9 of every row, i.e. touching the picture's top and bottom edges.
  G_Mask->SetSize(20, 10, true, false, true);
  for (int x = 4; x <= 9; ++x)
    for (int y = 0; y < 10; ++y) G_Mask->Cells[size_t(x)][size_t(y)] = 1;
  G_Mask->Active = true;
  View_Zoom = 2;
  form->RefreshView(false, false);
  EXPECT_TRUE(form->Timer_Selections->isActive());
  EXPECT_EQ(form->Timer_Selections->interval(), 50);
  // Two screen pixels a picture pixel: column 4 starts one left of its centre, column 9 ends on it.
  const int left = View_ImageToScreenX(4) - 1, right = View_ImageToScreenX(9);
  std::set<std::pair<int, int>> points;
  for (const TPoint& p : G_SelectionOutline) points.insert({p.X, p.Y});
  EXPECT_EQ(points.size(), G_SelectionOutline.size());
  // The vertical edges inside the picture, and the picture's own top and bottom edges (on screen).
  EXPECT_TRUE(points.count({left, View_Rect.Top + 5}));
  EXPECT_TRUE(points.count({right, View_Rect.Top + 5}));
  EXPECT_TRUE(points.count({left + 3, View_Rect.Top}));
  EXPECT_TRUE(points.count({left + 3, View_Rect.Bottom}));
  EXPECT_FALSE(points.count({left + 3, View_Rect.Top + 5}));
  EXPECT_FALSE(points.count({left - 1, View_Rect.Top + 5}));
  // Stripes of six white and four black pixels move by one each tick.
  form->SelectionPhase = 2;
  G_SelectionOutline = {{3, 4}};
  Tick(form->Timer_Selections);
  EXPECT_EQ(form->Timer_Selections->interval(), 800);
  EXPECT_EQ(PixelAt(*G_Output->View, 3, 4), (std::array<int, 3>{255, 255, 255}));
  form->SelectionPhase = -1;
  Tick(form->Timer_Selections);
  EXPECT_EQ(PixelAt(*G_Output->View, 3, 4), (std::array<int, 3>{0, 0, 0}));
  form->SelectionPhase = 100;
  Tick(form->Timer_Selections);
  EXPECT_EQ(form->SelectionPhase, 0);
  // A render without a selection stops the animation.
  G_Mask->Active = false;
  form->RefreshView(false, true);
  EXPECT_FALSE(form->Timer_Selections->isActive());
}

TEST_F(ViewTest, TheGridDrawsCrossesFromTheFirstLineInsideTheWorkArea) {
  SetArea(400, 400);
  SetPicture(100, 100);
  G_CurrentToolId = ToolId::None;
  G_CurrentProject->ShowGrid = true;
  View_Zoom = 3;
  form->RefreshView(false, true);
  G_CurrentProject->ShowGrid = false;
  TBitmap bare;
  bare.Assign(*G_Output->View);
  form->RefreshView(false, true);
  bare.Swap(*G_Output->View);
  const TBitmap& grid = bare;
  const TBitmap& plain = *G_Output->View;
  auto differs = [&](int x, int y) { return PixelAt(grid, x, y) != PixelAt(plain, x, y); };
  // Crosses of half-size Round(4 x 3) = 12 every 30 screen pixels; the first 30 from the edge.
  const int x1 = View_ImageToScreenX(0), y1 = View_ImageToScreenY(0);
  const int gx = x1 + 30, gy = y1 + 30;
  // Where the strokes cross the pen is applied twice (pen | screen): white stays white.
  EXPECT_FALSE(differs(gx, gy));
  EXPECT_TRUE(differs(gx, gy - 5));
  // Each stroke leaves out its end pixel.
  EXPECT_TRUE(differs(gx, gy + 11));
  EXPECT_TRUE(differs(gx + 11, gy));
  EXPECT_FALSE(differs(gx + 15, gy + 15));
  EXPECT_FALSE(differs(gx, gy + 15));
  EXPECT_TRUE(differs(gx + 60, gy + 95));
  // The frame of the work area itself is drawn with the grid only.
  EXPECT_TRUE(differs(x1 + 50, y1));
  // The merge pen keeps the overlay colour's bits: pen | ~screen.
  const auto before = PixelAt(plain, gx, gy + 5), after = PixelAt(grid, gx, gy + 5);
  EXPECT_EQ(after[0], (155 | ~before[0]) & 255);
  EXPECT_EQ(after[2], (127 | ~before[2]) & 255);
}

TEST_F(ViewTest, TheRulersFollowTheUnitZoomAndScroll) {
  SetArea(800, 600);
  QImage picture(2000, 1000, QImage::Format_RGB32);
  picture.fill(Qt::white);
  picture.setDotsPerMeterX(4724);  // 120 dots per inch
  picture.setDotsPerMeterY(4724);
  SetPicture(picture);
  form->RefreshView(false, false);
  EXPECT_EQ(form->RulerBox_X->DotPerUnit(), 1);
  EXPECT_EQ(form->RulerBox_X->LabelFreq(), 50);
  EXPECT_EQ(form->RulerBox_X->Frequency(), 10);
  EXPECT_EQ(form->RulerBox_X->ViewPos(), View_ScrollX);
  // Millimetres at 120 dots per inch and zoom 2.
  View_Zoom = 2;
  ASSERT_TRUE(RunPopup(form->findChild<QMenu*>(QStringLiteral("PopupMenu_Rulers")), {QStringLiteral("mm")}));
  EXPECT_EQ(form->RulerUnit, 3);
  EXPECT_TRUE(form->Command(QStringLiteral("mm1"))->isChecked());
  EXPECT_FALSE(form->Command(QStringLiteral("Pixels1"))->isChecked());
  EXPECT_DOUBLE_EQ(form->RulerBox_Y->DotPerUnit(), 120 / 25.4 * 2);
  // s = 25 pixels = 5.29 mm -> 5, a multiple of 5; ticks every 1.
  EXPECT_EQ(form->RulerBox_Y->LabelFreq(), 5);
  EXPECT_EQ(form->RulerBox_Y->Frequency(), 1);
}

TEST_F(ViewTest, AWorkAreaSmallerThanTheCanvasIsFramedAndItsMarginsShown) {
  SetArea(400, 400);
  SetPicture(100, 80);
  G_CurrentToolId = ToolId::None;
  G_WorkArea = {0, 0, 99, 80};
  form->RefreshView(false, false);
  TFormTools& tools = *form->FormTools;
  EXPECT_EQ(tools.Label_WA_Margins->text(), QStringLiteral(" Margins: L=0 R=1 T=0 B=0"));
  EXPECT_EQ(tools.Label_Left->text(), QStringLiteral("L: 0"));
  EXPECT_EQ(tools.Label_Right->text(), QStringLiteral("R: 98"));
  EXPECT_EQ(tools.Label_Bottom->text(), QStringLiteral("B: 79"));
  EXPECT_EQ(tools.Label_WA_Size->text(), QStringLiteral("Work Area = 99 x 80"));
  // On white the merge pen shows its own colour, RGB(127, 127, 155).
  const int top = View_ImageToScreenY(0), middle = View_ImageToScreenX(50);
  EXPECT_EQ(PixelAt(*G_Output->View, middle, top), (std::array<int, 3>{155, 127, 127}));
  EXPECT_EQ(PixelAt(*G_Output->View, middle, top + 1), (std::array<int, 3>{255, 255, 255}));
  // The whole canvas, without grid, guides or the work-area tool: no frame.
  G_WorkArea = {0, 0, 100, 80};
  form->RefreshView(false, true);
  EXPECT_EQ(PixelAt(*G_Output->View, middle, top), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(tools.Label_WA_Margins->text(), QStringLiteral(" Margins: L=0 R=0 T=0 B=0"));
}
