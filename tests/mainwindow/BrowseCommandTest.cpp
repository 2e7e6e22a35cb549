// File > Browse Pictures in the running window: the browse window opens, and its Load opens the
// selected pictures as projects, turned as their rotation marks say, and closes it.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "UserPath.h"
#include "base/Globals.h"
#include "dialogs/FormBrowsePictures.h"
#include "dialogs/ShellTree.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "support/WidgetInput.h"
#include "tests/support/ProcessUntil.h"

namespace {

class BrowseCommandTest : public UserPathTest {
 protected:
  void TearDown() override {
    delete Form->FormBrowsePictures.data();
    UserPathTest::TearDown();
  }
};

}  // namespace

TEST_F(BrowseCommandTest, LoadOpensTheSelectedPicturesAndClosesTheWindow) {
  QDir().mkpath(Temp.File("pics"));
  for (const char* n : {"one.png", "two.png"}) {
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(qRgb(20, 120, 220));
    ASSERT_TRUE(image.save(Temp.File(QString("pics/") + n)));
  }
  QAction* browse = Form->Command("MenuItem_File_Browse");
  ASSERT_TRUE(browse);
  ASSERT_TRUE(browse->isEnabled());
  browse->trigger();
  TFormBrowsePictures* w = Form->FormBrowsePictures.data();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  w->ShellTree1->SetPath(Temp.File("pics"));
  TThumbsBrowser* b = w->ThumbsBrowser1;
  ASSERT_TRUE(ProcessUntil([&] { return !b->IsLoading() && b->ShownThumbsCount() == 2; }));

  // Nothing selected: Load opens nothing and the window stays.
  const int before = G_ProjectsShell ? G_ProjectsShell->Count() : 0;
  QTest::mouseClick(w->btn_load, Qt::LeftButton);
  EXPECT_TRUE(w->isVisible());

  const int i = b->IndexOfShownFile(Temp.File("pics/two.png"));
  ASSERT_GE(i, 0);
  const TRect r = b->ThumbRect(i);
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  ASSERT_EQ(b->SelectedThumbsCount(), 1);
  QTest::mouseClick(w->btn_load, Qt::LeftButton);
  EXPECT_FALSE(w->isVisible());
  ASSERT_TRUE(Form->ProjectIsOpen());
  EXPECT_EQ(G_ProjectsShell->Count(), before + 1);
  EXPECT_TRUE(G_CurrentProject->FileName.endsWith("two.png") || G_CurrentProject->SourceFileName.endsWith("two.png"));
  // Shown again later: the same window.
  browse->trigger();
  EXPECT_EQ(Form->FormBrowsePictures.data(), w);
}

// A thumb's orientation buttons mark a quarter turn, clockwise or anticlockwise; Load opens the
// picture turned so: the red left half of a wide picture ends on top or at the bottom.
TEST_F(BrowseCommandTest, TheOrientationMarksTurnTheLoadedPicture) {
  QDir().mkpath(Temp.File("pics"));
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(qRgb(0, 0, 250));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) image.setPixel(x, y, qRgb(250, 0, 0));
  ASSERT_TRUE(image.save(Temp.File("pics/wide.jpg"), nullptr, 100));
  const struct {
    const char* Mark;
    int Button;  // the thumb's orientation button clicked: 0 clockwise, 1 anticlockwise, -1 none
    int Width;
    TColor TopLeft;
  } cases[] = {
      {"none", -1, 40, RGB(250, 0, 0)}, {"clockwise", 0, 20, RGB(250, 0, 0)}, {"anticlockwise", 1, 20, RGB(0, 0, 250)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mark);
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Browse Pictures..")}));
    TFormBrowsePictures* w = Form->FormBrowsePictures.data();
    ASSERT_TRUE(w && w->isVisible());
    if (!w->CheckBox_ShowRotate->isChecked()) {
      ASSERT_TRUE(ClickButton(w->CheckBox_ShowRotate));
    }
    w->ShellTree1->SetPath(Temp.File("pics"));
    TThumbsBrowser* b = w->ThumbsBrowser1;
    ASSERT_TRUE(ProcessUntil([&] { return !b->IsLoading() && b->ShownThumbsCount() == 1; }));
    const TRect r = b->ThumbRect(0);
    TRect at{r.Left, r.Top, r.Right, r.Bottom};
    if (c.Button >= 0) {
      const TRect& button = b->ShownThumbs[0]->RotateButtonRects[size_t(c.Button)];
      ASSERT_FALSE(IsRectEmpty(button));
      at = {r.Left + button.Left, r.Top + button.Top, r.Left + button.Right, r.Top + button.Bottom};
    }
    SendClick(b, QPoint((at.Left + at.Right) / 2, (at.Top + at.Bottom) / 2));
    ASSERT_EQ(b->SelectedThumbsCount(), 1);
    ASSERT_TRUE(ClickButton(w->btn_load));
    ASSERT_TRUE(G_Output && G_Output->Background);
    const TBitmap& picture = *G_Output->Background;
    ASSERT_EQ(picture.Width(), c.Width);
    const TColor corner = picture.PixelColor(2, 2);
    EXPECT_NEAR(GetRValue(corner), GetRValue(c.TopLeft), 40);
    EXPECT_NEAR(GetBValue(corner), GetBValue(c.TopLeft), 40);
  }
}
