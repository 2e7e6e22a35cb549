// The quick-browse picker as its owners meet it: the generated-brush page with its sliders, the
// owner told of a page change and of a click on a thumbnail, another folder chosen (or not), and
// one picker at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <memory>

#include "KG_Comps/Slider.h"
#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "dialogs/FormChooseFolder.h"
#include "dialogs/FormQuickBrowse.h"
#include "document/KavroBrush.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "platform/win/ModalForms.h"
#include "support/ProcessUntil.h"
#include "support/TempFolder.h"
#include "support/Watchdog.h"

namespace {

// Two small pictures in a temporary folder, and an owner played by the fixture: Picks gathers the
// senders of the owner's callback and Closed counts the closings. Both callbacks capture the
// fixture, so the picker must not outlive it.
class QuickBrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes a brush only if none exists and remembers that, so TearDown frees just what this
    // fixture made.
    if (!G_Brush) G_Brush = std::make_unique<TKavroBrush>(), OwnBrush = true;
    for (const char* name : {"one.png", "two.png"}) {
      QImage picture(12, 12, QImage::Format_RGB32);
      picture.fill(Qt::darkGreen);
      ASSERT_TRUE(picture.save(Temp.File(QLatin1String(name))));
    }
    Editor_QuickBrowseOpen = [](const TQuickBrowseRequest& r) { QuickBrowse_Open(r); };
  }
  void TearDown() override {
    // Does nothing for a picker that is already gone, as the pointer is null by then. The picker
    // goes before the brush that its sliders change.
    delete G_FormQuickBrowse;
    Editor_QuickBrowseOpen = nullptr;
    if (OwnBrush) G_Brush.reset();
  }
  // Kind picks the layout: 2 brings the brush tabs, 3 the pattern size panel, 4 a *.gdt filter,
  // and 1 has no brush tabs. The reference dies with the picker, so do not use it after closing or
  // opening another.
  TFormQuickBrowse& Open(int32_t Kind, const QString& Folder) {
    Editor_ShowQuickBrowse(nullptr, {10, 10}, Kind, false, 0, [this](QObject* s) { Picks << s; }, nullptr,
                           [this](QObject*) { ++Closed; }, 40, Folder);
    EXPECT_TRUE(G_FormQuickBrowse);
    return *G_FormQuickBrowse;
  }
  TempFolder Temp;
  bool OwnBrush = false;
  QList<QObject*> Picks;
  int Closed = 0;
};

TEST_F(QuickBrowseTest, TheGeneratedBrushPageShowsAndChangesTheBrush) {
  // Index -1 goes with the generated brush, so the picker starts on tab 0 with the slider at the
  // brush's own hardness, 70.
  G_Brush->SetBrushIndex(-1);
  G_Brush->SetHardness(70);
  TFormQuickBrowse& picker = Open(2, Temp.Path());
  EXPECT_EQ(picker.windowTitle(), QStringLiteral("Browse Pictures"));
  EXPECT_TRUE(picker.TabControl_Brushes->isVisible());
  EXPECT_EQ(picker.TabControl_Brushes->currentIndex(), 0);
  EXPECT_TRUE(picker.Panel_DefaultBrush->isVisible());
  EXPECT_FALSE(picker.Panel_Browsing->isVisible());
  EXPECT_FALSE(picker.Panel_PatternSize->isVisible());
  EXPECT_EQ(picker.Slider_Hardness->SliderPos(), 70);
  picker.Slider_Hardness->SetSliderPos(30);
  int32_t pos = 30;
  picker.Slider_Hardness->OnChange(picker.Slider_Hardness, pos, TSlider{});
  EXPECT_EQ(G_Brush->Hardness, 30);
  // The owner hears of the page change before any thumbnail is clicked.
  picker.TabControl_Brushes->setCurrentIndex(1);
  ASSERT_EQ(Picks.size(), 1);
  EXPECT_EQ(Picks[0], picker.TabControl_Brushes);
  EXPECT_TRUE(picker.Panel_Browsing->isVisible());
}

TEST_F(QuickBrowseTest, AClickOnAThumbnailTellsTheOwnerWhichFile) {
  TFormQuickBrowse& picker = Open(1, Temp.Path());
  EXPECT_FALSE(picker.TabControl_Brushes->isVisible());
  TThumbsBrowser& browser = *picker.ThumbsBrowser1;
  // Thumbnails arrive while events are processed, so there is no second thumbnail to click until
  // both are listed.
  ASSERT_TRUE(ProcessUntil([&] { return browser.ShownThumbsCount() == 2 && !browser.IsLoading(); }));
  const TRect r = browser.ThumbRect(1);
  QTest::mouseClick(&browser, Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  ASSERT_EQ(Picks.size(), 1);
  EXPECT_EQ(Picks[0], &picker);
  EXPECT_EQ(picker.CurrentFile(), Temp.File(QStringLiteral("two.png")));
  QTest::mouseClick(picker.BitBtn1, Qt::LeftButton);
  // The closed picker is freed by a deferred delete, which outside a running event loop has to be
  // delivered by hand. After this line picker and browser refer to freed objects.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Closed, 1);
  EXPECT_FALSE(G_FormQuickBrowse);
}

TEST_F(QuickBrowseTest, AnotherFolderIsBrowsedOnlyWhenChosen) {
  TFormQuickBrowse& picker = Open(3, Temp.Path());
  EXPECT_TRUE(picker.Panel_PatternSize->isVisible());
  TThumbsBrowser& browser = *picker.ThumbsBrowser1;
  ASSERT_TRUE(ProcessUntil([&] { return browser.ShownThumbsCount() == 2 && !browser.IsLoading(); }));
  {
    // 2 is a refusal and 1 below a choice. The inner block ends this answerer before the next one
    // is installed.
    ScopedModalFormAnswerer cancel([](QDialog&) { return 2; });
    picker.SpeedButton1->click();
  }
  EXPECT_EQ(picker.Folder(), Temp.Path() + QLatin1Char('/'));
  EXPECT_EQ(browser.ShownThumbsCount(), 2);
  const QString empty = Temp.File(QStringLiteral("empty"));
  QDir().mkpath(empty);
  {
    ScopedModalFormAnswerer choose([&](QDialog& d) {
      dynamic_cast<TFormChooseFolder&>(d).SetDirectory(empty);
      return 1;
    });
    picker.SpeedButton1->click();
  }
  EXPECT_EQ(picker.Folder(), empty + QLatin1Char('/'));
  ASSERT_TRUE(ProcessUntil([&] { return !browser.IsLoading(); }));
  EXPECT_EQ(browser.ShownThumbsCount(), 0);
}

// A FIFO that no program writes to, named like a picture, beside the pictures: they are listed and
// read, and the FIFO is neither listed nor opened (its reader would wait for good).
TEST_F(QuickBrowseTest, AFifoInTheFolderIsNeitherListedNorOpened) {
  const QString fifo = Temp.File(QStringLiteral("pipe.png"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // Set up before the picker opens, so that its first reading of the folder is already watched.
  FifoWatchdog guard(fifo, 5);
  TFormQuickBrowse& picker = Open(1, Temp.Path());
  TThumbsBrowser& browser = *picker.ThumbsBrowser1;
  ASSERT_TRUE(ProcessUntil([&] {
    // all_of is true for an empty list, so the count must be above zero as well.
    return !browser.IsLoading() && browser.ShownThumbsCount() > 0 &&
           std::all_of(browser.ShownThumbs.begin(), browser.ShownThumbs.end(), [](const TThumbEx* t) { return t->Loaded; });
  }));
  EXPECT_EQ(browser.ShownThumbsCount(), 2);
  // Deleted before the check, so that the picker's teardown counts too.
  delete G_FormQuickBrowse;
  EXPECT_FALSE(guard.Fired());
}

TEST_F(QuickBrowseTest, OpeningASecondPickerFreesTheFirst) {
  // A QPointer turns null when its object is destroyed, so first can be tested afterwards, where a
  // plain reference could not.
  QPointer<TFormQuickBrowse> first = &Open(1, Temp.Path());
  TFormQuickBrowse& second = Open(4, Temp.Path());
  EXPECT_FALSE(first);
  EXPECT_EQ(G_FormQuickBrowse, &second);
  EXPECT_EQ(second.ThumbsBrowser1->Filter(), QStringLiteral("*.gdt"));
}

}  // namespace
