/*
 * Drives TFSpinEdit through its value, the keyboard and its two buttons. The text is the stored
 * state: Value reads it as a number within the limits, and a step writes the new number back.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>

#include "KG_Comps/FSpin.h"
#include "support/WidgetInput.h"

TEST(FSpinEdit, ValueIsClampedUnlessTheLimitsAreEqual) {
  TFSpinEdit e;
  EXPECT_EQ(e.text(), QStringLiteral("0"));
  e.SetValue(-1234.5);
  EXPECT_EQ(e.text(), QStringLiteral("-1234.5"));
  // Until here both limits are equal, which switches clamping off and let -1234.5 through.
  e.MinValue = 1;
  e.MaxValue = 10;
  const struct { double In; const char* Shown; } cases[] = {{12, "10"}, {0.5, "1"}, {2.25, "2.25"}, {10, "10"}};
  for (const auto& c : cases) {
    e.SetValue(c.In);
    EXPECT_EQ(e.text(), QLatin1String(c.Shown)) << c.In;
  }
  // Text that is no number, or no text at all, reads as 1, the lower limit here.
  e.setText(QStringLiteral("abc"));
  EXPECT_EQ(e.Value(), 1.0);
  e.setText(QString());
  EXPECT_EQ(e.Value(), 1.0);
}

TEST(FSpinEdit, LeavingRewritesOnlyANumberOutsideTheRange) {
  QWidget host;
  auto* e = new TFSpinEdit(&host);
  auto* other = new QLineEdit(&host);
  host.show();
  host.activateWindow();
  // Focus changes reach the edits only in an active window, and the correction depends on the edit
  // losing focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  e->MinValue = 1;
  e->MaxValue = 10;
  e->setFocus();
  e->setText(QStringLiteral("12"));
  other->setFocus();
  EXPECT_EQ(e->text(), QStringLiteral("10"));
  e->setFocus();
  // setText goes round the key filter, so a text that is no number can get in; leaving must not
  // overwrite it.
  e->setText(QStringLiteral("x1"));
  other->setFocus();
  EXPECT_EQ(e->text(), QStringLiteral("x1"));
}

TEST(FSpinEdit, ArrowKeysAndButtonsStepTheValue) {
  TFSpinEdit e;
  e.MinValue = 0;
  e.MaxValue = 2;
  e.Increment = 0.5;
  int changes = 0;
  e.OnChange = [&](QObject*) { ++changes; };
  QTest::keyClick(&e, Qt::Key_Up);
  QTest::keyClick(&e, Qt::Key_Up);
  EXPECT_EQ(e.Value(), 1.0);
  QTest::keyClick(&e, Qt::Key_Down);
  EXPECT_EQ(e.Value(), 0.5);
  e.Button()->UpButton()->Click();
  EXPECT_EQ(e.Value(), 1.0);
  e.Button()->DownButton()->Click();
  e.Button()->DownButton()->Click();
  e.Button()->DownButton()->Click();
  // From 1.0 three clicks give 0.5, 0 and 0 again, as the last one stops at MinValue.
  EXPECT_EQ(e.Value(), 0.0);
  EXPECT_GE(changes, 5);

  e.setReadOnly(true);
  // Read-only has to block the arrow keys and the buttons alike.
  QTest::keyClick(&e, Qt::Key_Up);
  e.Button()->UpButton()->Click();
  EXPECT_EQ(e.Value(), 0.0);
}

TEST(FSpinEdit, TypingIsFilteredAndEditorEnabledOffBlocksIt) {
  TFSpinEdit e;
  e.clear();
  QTest::keyClicks(&e, QStringLiteral("-1a2.5x"));
  EXPECT_EQ(e.text(), QStringLiteral("-12.5"));
  EXPECT_FALSE(e.IsValidChar(QChar(13)));
  EXPECT_TRUE(e.IsValidChar(QChar(8)));
  e.EditorEnabled = false;
  EXPECT_FALSE(e.IsValidChar(QChar(8)));
  QTest::keyClicks(&e, QStringLiteral("7"));
  QTest::keyClick(&e, Qt::Key_Backspace);
  EXPECT_EQ(e.text(), QStringLiteral("-12.5"));
  // EditorEnabled stops typing only; the arrow still steps by the default increment of 1, from
  // -12.5 to -11.5.
  QTest::keyClick(&e, Qt::Key_Up);
  EXPECT_EQ(e.Value(), -11.5);
}

TEST(FSpinEdit, HoldingAButtonRepeatsAfter400ThenEvery100Milliseconds) {
  TFSpinEdit e;
  e.resize(80, 24);
  TTimerSpeedButton* up = e.Button()->UpButton();
  SendPress(up, QPoint(2, 2));
  ASSERT_NE(up->RepeatTimer(), nullptr);
  EXPECT_TRUE(up->RepeatTimer()->isActive());
  EXPECT_EQ(up->RepeatTimer()->interval(), 400);
  // The timer's handler is called directly, so the test need not wait. The press itself does not
  // step: two expiries give 2 and the release adds the third.
  up->TimerExpired();
  EXPECT_EQ(up->RepeatTimer()->interval(), 100);
  up->TimerExpired();
  EXPECT_EQ(e.Value(), 2.0);
  SendRelease(up, QPoint(2, 2));
  EXPECT_FALSE(up->RepeatTimer()->isActive());
  EXPECT_EQ(e.Value(), 3.0);  // the release is a click too
}
