// The "THIS COLOR" entries of the canvas menu: the colour under the pointer fills the Corrections
// dialog's colour boxes or becomes the foreground colour before a one-click fix.
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include "AdjustmentsFixture.h"
#include "KG_Lib/BEClassesLibrary_Gray.h"
#include "UserSteps.h"
#include "adjustments/FormCorrections.h"
#include "adjustments/OneClickFixes.h"
#include "mainwindow/FormMain.h"
#include "support/WidgetInput.h"

namespace {

class ThisColorTest : public AdjustmentsTest {
 protected:
  void TearDown() override {
    if (Form->FormCorrections) Form->FormCorrections->hide();
    AdjustmentsTest::TearDown();
  }
  // The entry Name of the canvas menu a right click on the picture opens.
  QAction* Entry(const char* Name) {
    const QPoint at = Form->Image1->rect().center();
    SendPress(Form->Image1, at, Qt::RightButton);
    const bool shown = Form->PopupMenu_RightClick->isVisible();
    Form->PopupMenu_RightClick->hide();
    SendRelease(Form->Image1, at, Qt::RightButton);
    QMenu* menu = Form->MenuOf(QStringLiteral("menuPopupRight_ThisColor"));
    if (!shown || !menu || !Form->PopupMenu_RightClick->actions().contains(menu->menuAction())) return nullptr;
    return menu->findChild<QAction*>(QLatin1String(Name));
  }
  void Pick(TColor Color) { Form->Shape_PixelColor->setProperty("Color", uint32_t(Color)); }
};

TEST_F(ThisColorTest, CorrectionEntriesFillTheColourBoxes) {
  OpenPicture(30, 20);
  struct Case {
    const char* Entry;
    TColor Picked;
    TColor Source, Dest, Foreground;  // expected afterwards
  };
  const TColor work = RGB(10, 200, 30);
  const TColor picked = RGB(90, 60, 30);
  const Case cases[] = {
      {"RemoveColorCast1", picked, picked, BE_AverageGrayColor(picked), picked},
      // A grey picked colour is its own target.
      {"RemoveColorCast1", RGB(77, 77, 77), RGB(77, 77, 77), RGB(77, 77, 77), RGB(77, 77, 77)},
      {"CalibrateColor1", picked, picked, work, work},
      {"ReplaceColor1", picked, picked, work, picked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Entry);
    ChooseWorkColour(Form, work);
    QAction* entry = Entry(c.Entry);
    Pick(c.Picked);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->isEnabled());
    entry->trigger();
    ASSERT_TRUE(Form->FormCorrections);
    EXPECT_EQ(Form->FormCorrections->Shape_SourceColor->Color(), c.Source);
    EXPECT_EQ(Form->FormCorrections->Shape_DestColor->Color(), c.Dest);
    EXPECT_EQ(Form->WorkColor, c.Foreground);
    // Closed again: while it shows, the window under it takes no clicks.
    Form->FormCorrections->close();
  }
}

TEST_F(ThisColorTest, PointEntriesTakeThePickedColourAndRunTheirFixAsOneUndoStep) {
  OpenPicture(30, 20);
  for (const char* name : {"SetasWhitePoint1", "SetasBlackPoint1", "SmoothColor1"}) {
    SCOPED_TRACE(name);
    QAction* entry = Entry(name);
    ASSERT_TRUE(entry);
    if (!entry->isEnabled()) continue;  // the library lacks the fix
    Pick(RGB(120, 100, 80));
    const int steps = UndoSteps();
    entry->trigger();
    EXPECT_EQ(Form->WorkColor, RGB(120, 100, 80));
    EXPECT_EQ(UndoSteps(), steps + 1);
  }
}

}  // namespace
