/*
 * Drives a TLSlider through its setters and through simulated mouse, wheel and key input, then
 * checks position, geometry, events and drawn pixels. Setters move the thumb silently, whereas
 * user input is reported through OnChange or OnChanging, which TEventLog counts. Most expectations
 * start from the defaults: 250 x 32 pixels, a range of 0 to 100 and position 50. The track is the
 * width less one thumb, and the thumb's middle marks the position.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>

#include "KG_Comps/Slider.h"
#include "platform/vcl/SystemColors.h"
#include "platform/win/Dialogs.h"
#include "support/WidgetInput.h"

namespace {
// Counts a slider's events and keeps the last reported position. The handlers capture this
// object's address, so it must stay in place for as long as the slider can report.
struct TEventLog {
  int Changes = 0;
  int Changings = 0;
  int LastPos = -1;
  // Without withChange, OnChange stays unset, which lets a test see what the slider does when only
  // OnChanging is there.
  void Attach(TLSlider& s, bool withChange = true) {
    if (withChange)
      s.OnChange = [this](QObject*, int32_t& pos, TSlider which) {
        ++Changes;
        LastPos = pos;
        EXPECT_EQ(uint8_t(which), 1);
      };
    s.OnChanging = [this](QObject*, int32_t& pos, TSlider) {
      ++Changings;
      LastPos = pos;
    };
  }
};
}  // namespace

TEST(Slider, DefaultsAndRangeRulesFromCode) {
  TLSlider s;
  EXPECT_EQ(s.width(), 250);
  EXPECT_EQ(s.height(), 32);
  EXPECT_EQ(s.SliderPos(), 50);
  EXPECT_EQ(s.UnitsLength(), 8);
  TEventLog log;
  log.Attach(s);

  s.SetMinValue(150);  // above the maximum: ignored
  EXPECT_EQ(s.MinValue(), 0);
  s.SetSliderPos(120);  // outside the range: ignored, no event
  EXPECT_EQ(s.SliderPos(), 50);
  // The maximum has to rise first: while it was 100, a minimum of 150 was refused. The new minimum
  // then pulls the position from 50 up to 150.
  s.SetMaxValue(200);
  s.SetMinValue(150);
  EXPECT_EQ(s.MinValue(), 150);
  EXPECT_EQ(s.SliderPos(), 150);
  s.SetMaxValue(160);
  s.SetSliderPos(160);
  s.SetMaxValue(155);
  EXPECT_EQ(s.SliderPos(), 155);
  // All the moves so far came from setters, including the two where a new limit pushed the
  // position along, and none was reported.
  EXPECT_EQ(log.Changes + log.Changings, 0);

  // While loading the range is taken as it comes.
  s.SetLoading(true);
  // The maximum is 155 at this point, so outside loading a minimum of 500 would be ignored.
  s.SetMinValue(500);
  EXPECT_EQ(s.MinValue(), 500);
  s.SetLoading(false);

  // The width is limited: 5 is taken as 2.
  s.SetPanelwidth(5);
  EXPECT_EQ(s.Panelwidth(), 2);
}

TEST(Slider, UnitsOfZeroAreRefusedWithAMessage) {
  // Has the answer OK ready before SetUnits raises its message, so that the test does not wait for
  // a user.
  ScopedDialogAnswerer answer(IDOK);
  TLSlider s;
  s.SetUnits(0);
  EXPECT_EQ(s.Units(), 10);
  // Fatal on failure, since the lines below read entry 0.
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("Sorry - At least one unit is necessary! Use ShowUnits() to disable units"));
  EXPECT_EQ(DialogLog()[0].Caption, QStringLiteral("Error"));
  EXPECT_EQ(DialogLog()[0].Buttons, MB_OK | MB_ICONERROR);
}

TEST(Slider, ThumbGeometryAndOrientation) {
  TLSlider s;
  s.SetSliderWidth(8);
  // Track of 242 pixels for 100 steps: position 50 sits at 121 + 4.
  EXPECT_EQ(s.ThumbX(), 125);
  EXPECT_EQ(s.PositionFromX(125), 50);
  // Half a thumb, 4 pixels, lies before the track, so x = 4 is the very start of the range.
  EXPECT_EQ(s.PositionFromX(4), 0);
  // With both limits at 0 there are no steps to divide the track by, and the thumb is expected at
  // 1.
  s.SetMaxValue(0);
  s.SetMinValue(0);
  EXPECT_EQ(s.ThumbX(), 1);

  TLSlider v;
  v.SetSliderWidth(20);
  v.SetSliderHeight(8);
  // Turning the slider swaps both pairs of sizes: the control goes from 250 x 32 to 32 x 250 and
  // the thumb from 20 x 8 to 8 x 20. Half of the new thumb height is 10, so y = 10 is the start of
  // the track.
  v.SetOrientation(orVert);
  EXPECT_EQ(v.width(), 32);
  EXPECT_EQ(v.height(), 250);
  EXPECT_EQ(v.SliderWidth(), 8);
  EXPECT_EQ(v.SliderHeight(), 20);
  EXPECT_EQ(v.PositionFromY(10), 0);  // minimum at the top
}

TEST(Slider, ClickBesideTheThumbStepsAndStopsAtTheLimit) {
  TLSlider s;
  s.SetSliderWidth(8);
  s.SetIncrement(5);
  s.SetSliderPos(98);
  TEventLog log;
  log.Attach(s);
  // At position 98 the thumb's middle is near x = 241 and it reaches to about 245, so 248 lies
  // beside it. The step of 5 would lead to 103 and is cut to 100.
  SendClick(&s, QPoint(248, 10));
  EXPECT_EQ(s.SliderPos(), 100);
  EXPECT_EQ(log.Changes, 1);
  EXPECT_EQ(log.Changings, 0);
  SendClick(&s, QPoint(2, 10));
  EXPECT_EQ(s.SliderPos(), 95);
  EXPECT_EQ(log.LastPos, 95);
}

TEST(Slider, WheelAwayFromTheUserLowersAndFallsBackToOnChanging) {
  TLSlider s;
  TEventLog log;
  log.Attach(s, false);
  SendWheel(&s, QPoint(10, 10), 120);
  // One wheel notch of 120 moves one step: 50 to 49, then two notches the other way to 51. With no
  // OnChange set, each of the three moves arrives through OnChanging.
  EXPECT_EQ(s.SliderPos(), 49);
  SendWheel(&s, QPoint(10, 10), -120);
  SendWheel(&s, QPoint(10, 10), -120);
  EXPECT_EQ(s.SliderPos(), 51);
  EXPECT_EQ(log.Changings, 3);
}

// A keyboard user reaches the slider with Tab and moves it with the keys, each move reported.
TEST(Slider, TabReachesItAndTheKeysMoveTheThumb) {
  TLSlider s;
  EXPECT_TRUE(s.focusPolicy() & Qt::TabFocus);
  s.SetIncrement(5);
  TEventLog log;
  log.Attach(s);
  // Each step starts where the previous one ended. Right and Down raise the position, Left and Up
  // lower it, and at a limit the key is still accepted and reported although nothing moves.
  const struct {
    int Key, Position;
  } steps[] = {{Qt::Key_Right, 55}, {Qt::Key_Down, 60},   {Qt::Key_Left, 55}, {Qt::Key_Up, 50},
               {Qt::Key_End, 100},  {Qt::Key_Right, 100}, {Qt::Key_Home, 0},  {Qt::Key_Left, 0}};
  int reported = 0;
  for (const auto& step : steps) {
    QKeyEvent press(QEvent::KeyPress, step.Key, Qt::NoModifier);
    // The event goes straight to the slider, so the test needs neither a visible window nor the
    // focus.
    QCoreApplication::sendEvent(&s, &press);
    EXPECT_TRUE(press.isAccepted()) << step.Key;
    EXPECT_EQ(s.SliderPos(), step.Position) << step.Key;
    EXPECT_EQ(log.Changes, ++reported) << step.Key;
    EXPECT_EQ(log.LastPos, step.Position) << step.Key;
  }
}

// No font of its own: a slider follows its window's, a desktop's larger one included.
TEST(Slider, TakesTheFontOfItsWindow) {
  QWidget window;
  QFont large = window.font();
  large.setPointSizeF(11.25);
  window.setFont(large);
  const TLSlider* s = new TLSlider(&window);
  EXPECT_EQ(s->font(), large);
}

TEST(Slider, DraggingFollowsTheMouseAndThrottlesOnChanging) {
  TLSlider s;
  s.SetSliderWidth(8);
  TEventLog log;
  log.Attach(s);
  // A timer tick allows one OnChanging. Without this first one the count of 1 further down would
  // not show which move was let through.
  s.TimerTick();
  SendPress(&s, QPoint(s.ThumbX(), 30));  // on the thumb: only x is tested
  EXPECT_TRUE(s.Dragging());
  // 242 / 4 is 60 in whole numbers, and 60 of 242 pixels is 24.8 percent, which rounds to 25. The
  // next move covers 181 pixels, 74.8 percent, and rounds to 75.
  SendMove(&s, QPoint(4 + 242 / 4, 30));
  EXPECT_EQ(s.SliderPos(), 25);
  SendMove(&s, QPoint(4 + 242 * 3 / 4, 30));
  EXPECT_EQ(s.SliderPos(), 75);
  EXPECT_EQ(log.Changings, 1);  // one per timer tick
  s.TimerTick();
  // Far beyond the right edge: the position stops at the maximum while the drag goes on.
  SendMove(&s, QPoint(1000, 30));
  EXPECT_EQ(s.SliderPos(), 100);
  EXPECT_EQ(log.Changings, 2);
  SendRelease(&s, QPoint(1000, 30));
  EXPECT_FALSE(s.Dragging());
  EXPECT_EQ(log.Changes, 1);
  EXPECT_EQ(s.SliderPos(), 100);  // a drag's release is no click step
}

TEST(Slider, ATrackWithoutLengthDoesNotMoveTheThumb) {
  TLSlider s;
  s.SetAutoSlider(false);
  s.resize(16, 32);
  s.SetSliderWidth(8);
  // Control and thumb are now both 8 wide, which leaves a track of 0 pixels. A move cannot be
  // turned into a position by dividing by that length, so the thumb has to stay at 50.
  s.resize(8, 32);
  SendPress(&s, QPoint(4, 5));
  // Fatal on failure: if no drag had begun, the unchanged position below would prove nothing.
  ASSERT_TRUE(s.Dragging());
  SendMove(&s, QPoint(7, 5));
  EXPECT_EQ(s.SliderPos(), 50);
  SendRelease(&s, QPoint(7, 5));
}

TEST(Slider, DrawsEachPanelStateAndTheThumbWherePositionIs) {
  TLSlider s;  // 250 x 32
  const TColor back = ColorToRGB(clBtnFace), shadow = ColorToRGB(clBtnShadow), light = ColorToRGB(clBtnHighlight);
  // The three colours must differ, or the edge checks below could not tell one panel state from
  // another.
  ASSERT_NE(shadow, light);
  ASSERT_NE(back, shadow);
  ASSERT_NE(back, light);
  // The frame's outer and inner left and right edges, half-way down.
  const struct {
    TLsliderPanelState State;
    TColor OuterLeft, OuterRight, InnerLeft, InnerRight;
  } cases[] = {
      {TLsliderPanelState::None, back, back, back, back},
      {TLsliderPanelState::Lowered, shadow, light, back, back},
      {TLsliderPanelState::Raised, light, shadow, back, back},
      {TLsliderPanelState::Group, shadow, light, light, shadow},
      {TLsliderPanelState::InvGroup, light, shadow, shadow, light},
  };
  for (const auto& c : cases) {
    s.SetPanelState(c.State);
    const QImage shown = s.grab().toImage();
    const int mid = shown.height() / 2, right = shown.width() - 1;
    EXPECT_EQ(QColorToTColor(shown.pixelColor(0, mid)), c.OuterLeft) << int(c.State);
    EXPECT_EQ(QColorToTColor(shown.pixelColor(right, mid)), c.OuterRight) << int(c.State);
    EXPECT_EQ(QColorToTColor(shown.pixelColor(1, mid)), c.InnerLeft) << int(c.State);
    EXPECT_EQ(QColorToTColor(shown.pixelColor(right - 1, mid)), c.InnerRight) << int(c.State);
  }

  // The thumb's middle stands as far along the track (the width less a thumb) as the position is
  // along the range.
  s.SetPanelState(TLsliderPanelState::None);
  s.SetAutoSlider(false);
  s.SetSliderHeight(20);
  s.SetSliderWidth(12);
  s.SetSliderColor(clWhite);
  // No frame is drawn in this state, so a light panel edge cannot be mistaken for the white thumb
  // that the scan looks for.
  for (int pos : {0, 30, 70, 100}) {
    s.SetSliderPos(pos);
    const QImage shown = s.grab().toImage();
    int first = -1, last = -1;
    for (int x = 0; x < shown.width(); ++x)
      if (QColorToTColor(shown.pixelColor(x, 15)) == clWhite) {
        if (first < 0) first = x;
        last = x;
      }
    ASSERT_GE(first, 0) << pos;
    EXPECT_LE(last - first + 1, 12) << pos;
    // At position 30 the middle is expected at 6 + 238 x 0.3 = 77.4. One pixel of tolerance covers
    // rounding to whole pixels.
    EXPECT_NEAR((first + last) / 2.0, 6 + (250 - 12) * pos / 100.0, 1.0) << pos;
  }
  GrabToPng(&s, QStringLiteral("slider"));
}
