/*
 * Checks how TPictureComboBox splits an item's text into caption and picture number, sizes its
 * items and paints them. Painting goes to an image of its own, so single pixels can be compared.
 */
#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include "KG_Comps/PictureComboBox.h"
#include "platform/vcl/ImageList.h"
#include "support/WidgetInput.h"

TEST(PictureComboBox, ItemTextsCarryCaptionAndPicture) {
  // The caption ends at the first bar and keeps its blanks. The rest must be a number: without a
  // bar the picture is 0, while "b|2" is no number and gives -1.
  const struct { const char* Text; const char* Caption; int Picture; } cases[] = {
      {"Gamma & Levels |1", "Gamma & Levels ", 1},
      {"Linear", "Linear", 0},
      {"               <<  EXPOSURE  >>               |-1", "               <<  EXPOSURE  >>               ", -1},
      {"a|b|2", "a", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(TPictureComboBox::ItemCaption(QLatin1String(c.Text)), QLatin1String(c.Caption));
    EXPECT_EQ(TPictureComboBox::ItemPictureIndex(QLatin1String(c.Text)), c.Picture) << c.Text;
  }
}

TEST(PictureComboBox, ImageListSetsTheItemHeightAndCannotBeCleared) {
  TImageList list(16, 16);
  QPixmap red(16, 16);
  red.fill(Qt::red);
  list.Add(red);
  list.Add(red);

  TPictureComboBox small;
  QFont f = small.font();
  f.setPointSize(8);
  small.setFont(f);
  small.SetImageList(&list);
  // The 16-pixel pictures need an item height of 20, more than the 8-point text does.
  EXPECT_EQ(small.ItemHeight(), 20);
  // A null list is ignored, so the earlier one stays in use.
  small.SetImageList(nullptr);
  EXPECT_EQ(small.ImageList(), &list);

  TPictureComboBox large;
  f.setPointSize(24);
  large.setFont(f);
  const int before = large.ItemHeight();
  large.SetImageList(&list);
  // The 24-point text is already taller than the pictures need, so the height does not shrink.
  EXPECT_EQ(large.ItemHeight(), before);
}

TEST(PictureComboBox, DrawsPictureAndCaptionOnItsBackground) {
  TImageList list(16, 16);
  QPixmap red(16, 16);
  red.fill(Qt::red);
  list.Add(red);
  list.Add(red);
  TPictureComboBox c;
  c.resize(200, 24);
  c.SetImageList(&list);
  c.Shadow = true;
  c.addItems({QStringLiteral("Gamma & Levels |1"), QStringLiteral("  <<  EXPOSURE  >>  |-1")});
  QImage img(200, 20, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    c.DrawItem(p, 0, QRect(0, 0, 200, 20));
  }
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::red));                // picture 1
  EXPECT_EQ(img.pixelColor(199, 19), QColor(0, 0x80, 0));          // clGreen background
  {
    QPainter p(&img);
    // Drawn over the first item on purpose: the background has to cover the old red picture.
    c.DrawItem(p, 1, QRect(0, 0, 200, 20));
  }
  EXPECT_EQ(img.pixelColor(5, 5), QColor(0, 0x80, 0));  // index -1: no picture
  GrabToPng(&c, QStringLiteral("picturecombobox"));
}
