// File > Browse Pictures in the running window: the browse window opens, and its Load opens the
// selected pictures as projects and closes it.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "UserPath.h"
#include "base/Globals.h"
#include "dialogs/FormBrowsePictures.h"
#include "dialogs/ShellTree.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "mainwindow/FormMain.h"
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
