// File > Browse Pictures.. of the window the program's own start-up makes, used as a new user
// uses it: the names under the thumbs, a right-click menu closed again, the info button.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/Thumbsbrowser_InfoForm.h"
#include "UserPath.h"
#include "dialogs/FormBrowsePictures.h"
#include "dialogs/ShellTree.h"
#include "mainwindow/FormMain.h"
#include "platform/win/Dialogs.h"
#include "support/ProcessUntil.h"
#include "support/WidgetInput.h"

namespace {

class BrowseWindowTest : public UserPathTest {
 protected:
  // Two pictures in a folder of their own, browsed through File > Browse Pictures.. and the tree.
  void BrowseTwo() {
    const QString folder = Temp.File(QStringLiteral("pics"));
    QDir().mkpath(folder);
    for (const char* name : {"beach.png", "garden.png"}) {
      QImage image(60, 40, QImage::Format_RGB32);
      image.fill(qRgb(30, 140, 220));
      ASSERT_TRUE(image.save(QDir(folder).filePath(QLatin1String(name))));
    }
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Browse Pictures..")}));
    Window = Form->FormBrowsePictures.data();
    ASSERT_TRUE(Window && Window->isVisible());
    Window->ShellTree1->SetPath(folder);
    Browser = Window->ThumbsBrowser1;
    ASSERT_TRUE(ProcessUntil([&] { return !Browser->IsLoading() && Browser->ShownThumbsCount() == 2; }));
  }
  QPoint Centre(const QString& Name) const {
    const TRect r = Browser->ThumbRect(Browser->IndexOfShownFile(Temp.File(QStringLiteral("pics/") + Name)));
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }

  TFormBrowsePictures* Window = nullptr;
  TThumbsBrowser* Browser = nullptr;
};

TEST_F(BrowseWindowTest, EveryThumbShowsItsNameUnderThePicture) {
  BrowseTwo();
  const QImage shot = Browser->grab().toImage();
  for (int i = 0; i < Browser->ShownThumbsCount(); ++i) {
    const TThumbEx* t = Browser->ShownThumbs[size_t(i)];
    const TRect r = Browser->ThumbRect(i);
    // Two lines (name and date), each at least as high as the font's characters.
    ASSERT_GE(t->CaptionHeight, 2 * 7) << i;
    const QRect band(r.Left + t->CaptionRect.Left, r.Top + t->CaptionRect.Top, t->CaptionRect.Width(),
                     t->CaptionRect.Height());
    ASSERT_TRUE(shot.rect().contains(band)) << i;
    const QRgb background = shot.pixel(band.topLeft());
    int ink = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
      for (int x = band.left(); x <= band.right(); ++x) ink += shot.pixel(x, y) != background;
    EXPECT_GT(ink, 20) << "no caption drawn under thumb " << i;
  }
}

TEST_F(BrowseWindowTest, AfterARightClickMenuMovingThePointerKeepsTheSelectionAndDeleteNamesIt) {
  BrowseTwo();
  const QPoint beach = Centre(QStringLiteral("beach.png")), garden = Centre(QStringLiteral("garden.png"));
  SendClick(Browser, beach);
  ASSERT_EQ(Browser->SelectedThumbsCount(), 1);
  // The right press opens the menu, which takes the release; Escape closes it.
  SendPress(Browser, beach, Qt::RightButton);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, beach, Browser->mapToGlobal(beach));
  QApplication::sendEvent(Browser, &menu);
  ASSERT_TRUE(Window->PopupMenu1->isVisible());
  QTest::keyClick(Window->PopupMenu1, Qt::Key_Escape);
  ASSERT_FALSE(Window->PopupMenu1->isVisible());
  // The pointer then moves, no button held, over the other thumb: in one jump, as a quick hand
  // moves it, then back and over again in steps.
  SendMove(Browser, garden, 0);
  for (int k = 4; k >= 0; --k) SendMove(Browser, beach + (garden - beach) * k / 4, 0);
  for (int k = 1; k <= 4; ++k) SendMove(Browser, beach + (garden - beach) * k / 4, 0);
  EXPECT_EQ(Window->SelectedFiles(), QStringList{Temp.File(QStringLiteral("pics/beach.png"))});
  QStringList questions;
  SetDialogAnswerer([&](const TDialogRequest& r) {
    questions << r.Text;
    return TDialogAnswer{mrNo, {}, {}};
  });
  ASSERT_TRUE(RunPopup(Window->PopupMenu1, {QStringLiteral("Delete Selected Files")}));
  EXPECT_EQ(questions, QStringList{QStringLiteral("Send 1 files to the Recycle Bin?\n\nbeach.png")});
}

TEST_F(BrowseWindowTest, TheInfoButtonOpensThePictureInformation) {
  BrowseTwo();
  const int i = Browser->IndexOfShownFile(Temp.File(QStringLiteral("pics/garden.png")));
  const TThumbEx* t = Browser->ShownThumbs[size_t(i)];
  ASSERT_FALSE(IsRectEmpty(t->InfoButtonRect));
  const TRect r = Browser->ThumbRect(i);
  SendClick(Browser, QPoint(r.Left + (t->InfoButtonRect.Left + t->InfoButtonRect.Right) / 2,
                            r.Top + (t->InfoButtonRect.Top + t->InfoButtonRect.Bottom) / 2));
  ASSERT_TRUE(Browser->InfoForm);
  EXPECT_TRUE(Browser->InfoForm->isVisible());
  EXPECT_EQ(Browser->InfoForm->FileName, Temp.File(QStringLiteral("pics/garden.png")));
}

// The information of a picture that cannot be read says why its preview is empty.
TEST_F(BrowseWindowTest, TheInformationOfADamagedPictureSaysWhyItsPreviewIsEmpty) {
  const QString folder = Temp.File(QStringLiteral("pics"));
  QDir().mkpath(folder);
  QImage image(60, 40, QImage::Format_RGB32);
  image.fill(qRgb(30, 140, 220));
  ASSERT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("whole.png"))));
  QFile whole(QDir(folder).filePath(QStringLiteral("whole.png"))),
      broken(QDir(folder).filePath(QStringLiteral("broken.png")));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && broken.open(QIODevice::WriteOnly));
  broken.write(whole.read(40));  // its header cut
  broken.close();
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Browse Pictures..")}));
  Window = Form->FormBrowsePictures.data();
  ASSERT_TRUE(Window && Window->isVisible());
  Window->ShellTree1->SetPath(folder);
  Browser = Window->ThumbsBrowser1;
  ASSERT_TRUE(ProcessUntil([&] { return !Browser->IsLoading() && Browser->ShownThumbsCount() == 2; }));
  // Each picture's info button in turn: the whole one shows no words over its preview.
  for (const char* name : {"whole.png", "broken.png"}) {
    SCOPED_TRACE(name);
    const int i = Browser->IndexOfShownFile(QDir(folder).filePath(QLatin1String(name)));
    ASSERT_GE(i, 0);
    const TThumbEx* t = Browser->ShownThumbs[size_t(i)];
    const TRect r = Browser->ThumbRect(i);
    SendClick(Browser, QPoint(r.Left + (t->InfoButtonRect.Left + t->InfoButtonRect.Right) / 2,
                              r.Top + (t->InfoButtonRect.Top + t->InfoButtonRect.Bottom) / 2));
    ASSERT_TRUE(Browser->InfoForm);
    TThumbsbrowser_InfoForm* info = Browser->InfoForm;
    ASSERT_TRUE(ProcessUntil([&] { return info->FileName.endsWith(QLatin1String(name)) && !info->PreviewBusy; }));
    QStringList words;
    for (const QLabel* label : info->findChildren<QLabel*>())
      if (label->isVisible() && label->text().contains(QStringLiteral("cannot be opened"))) words << label->text();
    if (QByteArray(name) == "whole.png") {
      EXPECT_TRUE(words.isEmpty()) << words.join(" | ").toStdString();
    } else {
      ASSERT_EQ(words.size(), 1);
      EXPECT_TRUE(words[0].contains(QStringLiteral("broken.png"))) << words[0].toStdString();
      EXPECT_TRUE(words[0].contains(QStringLiteral("damaged"))) << words[0].toStdString();
    }
  }
}

}  // namespace
