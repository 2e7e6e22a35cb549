/*
 * Checks the font list, the speed button, the image panel and the check list. Their state is set
 * through setters and read back, and where the drawing matters, Render paints the widget into an
 * image whose pixels are sampled. The samples are taken where the fill or the picture must lie, so
 * a wrong choice of either shows up as a wrong colour.
 */
#include <gtest/gtest.h>

#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>

#include "KG_Comps/FontListBox.h"
#include "KG_Comps/KGCheckListBox.h"
#include "KG_Comps/KG_ImageList_Panel.h"
#include "KG_Comps/KG_SpeedButton.h"
#include "platform/vcl/ImageList.h"

namespace {
// Only DrawChildren is passed, so Qt does not paint the window background first: pixels that the
// widget leaves alone stay white.
QImage Render(QWidget& w) {
  QImage img(w.size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}
}  // namespace

TEST(FontListBox, SelectionByNameAndTheSystemFallback) {
  TFontListBox list;
  ASSERT_GT(list.count(), 0);
  EXPECT_EQ(list.ItemIndex(), 0);
  EXPECT_TRUE(list.findItems(QStringLiteral("Default"), Qt::MatchExactly).isEmpty());
  list.SetItemIndex(-1);
  EXPECT_EQ(list.SelectedFontName(), QStringLiteral("system"));
  // The search ignores case and returns the name as the list spells it. An unknown name, as below,
  // leaves the selection unchanged.
  list.SetSelectedFontName(QStringLiteral("dejavu sans"));
  EXPECT_EQ(list.SelectedFontName(), QStringLiteral("DejaVu Sans"));
  list.SetSelectedFontName(QStringLiteral("No Such Face"));
  EXPECT_EQ(list.SelectedFontName(), QStringLiteral("DejaVu Sans"));

  const int all = list.count();
  list.SetTTonly(true);
  for (int i = 0; i < list.count(); ++i) EXPECT_TRUE(TFontListBox::IsTrueTypeFont(list.item(i)->text()));
  QFont f = list.font();
  f.setPointSize(10);
  list.setFont(f);  // the list is made again, without the filter
  EXPECT_EQ(list.count(), all);
  EXPECT_EQ(list.ItemHeight(), 20);
}

TEST(FontListBox, TrueTypeMarkIsTwoLettersT) {
  const QImage mark = TFontListBox::TrueTypeMark(Qt::white);
  EXPECT_EQ(mark.size(), QSize(12, 12));
  EXPECT_EQ(mark.pixelColor(0, 0), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(mark.pixelColor(0, 3), QColor(Qt::white));  // a stroke's end point is not drawn
  EXPECT_EQ(mark.pixelColor(4, 3), QColor(Qt::black));
  EXPECT_EQ(mark.pixelColor(7, 11), QColor(Qt::black));
}

TEST(KG_SpeedButton, FillsByStateAndTransparency) {
  QWidget host;
  auto* b = new TKG_SpeedButton(&host);
  b->resize(30, 30);
  b->SetGroupIndex(1);
  b->SetColor_Fill(clRed);
  b->SetColor_Fill_Down(clBlue);
  EXPECT_NE(Render(*b).pixelColor(15, 15), QColor(Qt::red));  // transparent and up: no fill
  b->SetTransparent(false);
  EXPECT_EQ(Render(*b).pixelColor(15, 15), QColor(Qt::red));
  // A pressed button uses its own fill colour, and does so even when transparent, unlike a raised
  // one.
  b->SetDown(true);
  EXPECT_EQ(Render(*b).pixelColor(15, 15), QColor(Qt::blue));
  b->SetTransparent(true);
  EXPECT_EQ(Render(*b).pixelColor(15, 15), QColor(Qt::blue));

  TImageList list(10, 10);
  QPixmap green(10, 10);
  green.fill(Qt::green);
  list.Add(green);
  b->SetImageList(&list);
  // The 10 x 10 picture is centred in 30 x 30 and covers 10 to 19 both ways, so it hides the blue
  // fill at (15, 15).
  EXPECT_EQ(Render(*b).pixelColor(15, 15), QColor(Qt::green));
}

TEST(KG_ImageList_Panel, ShowsTheAttachedPictureCentred) {
  TImageList list(10, 10);
  QPixmap green(10, 10);
  green.fill(Qt::green);
  list.Add(green);
  TKG_ImageList_Panel panel;
  panel.resize(40, 41);
  // Index 3 is set before any list is attached. Attaching one starts again at 0.
  panel.SetImgIdx(3);
  panel.SetAttachedImageList(&list);
  EXPECT_EQ(panel.ImgIdx(), 0);
  EXPECT_EQ(Render(panel).pixelColor(20, 20), QColor(Qt::green));
  panel.SetImgIdx(1);  // the picture count: only the panel
  EXPECT_NE(Render(panel).pixelColor(20, 20), QColor(Qt::green));
}

TEST(KGCheckListBox, HasNoScrollBars) {
  TKGCheckListBox box;
  EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  box.SetItems({QStringLiteral("a"), QStringLiteral("b")});
  box.SetChecked(1, true);
  EXPECT_TRUE(box.Checked(1));
  EXPECT_FALSE(box.Checked(0));
}
