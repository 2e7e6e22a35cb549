/*
 * Exercises the message queries, the choice form, the timed notice, the progress window and the
 * position buttons with no user present. Scoped answerers supply the reply to each box or modal
 * form, and DialogLog records what a message box was asked to show. The notice and the progress
 * window are held in global pointers that turn null once the window is freed, so the tests that
 * open them wait for that before they end. Timer handlers are called by hand, which keeps the
 * outcome apart from real time.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include "dialogs/MessageQueries.h"
#include "dialogs/FormConfirmMultiple.h"
#include "dialogs/FormProgress.h"
#include "dialogs/FormTimedInfo.h"
#include "dialogs/FrameButtons.h"
#include "platform/vcl/SpeedButton.h"
#include "platform/win/ModalForms.h"
#include "support/ProcessUntil.h"
#include "support/TempFolder.h"

TEST(MessageQueries, OverwriteQuestionOnlyForExistingFiles) {
  TempFolder dir;
  const QString file = dir.File(QStringLiteral("a.bmp"));
  {
    ScopedDialogAnswerer yes(mrYes);
    // With no file there is no question: the result is 2, apart from 6 for yes and 7 for no, and
    // the log stays empty.
    EXPECT_EQ(AskOverwriteFile(file), 2);
    EXPECT_TRUE(DialogLog().empty());
    // Opening for writing is enough to create the file. It stays empty, so existence alone brings
    // the question, whatever the size.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(AskOverwriteFile(file), 6);
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("File already exists (") + file +
                                       QStringLiteral("), do you want to overwrite it?"));
    EXPECT_EQ(DialogLog()[0].DlgType, mtConfirmation);
    EXPECT_EQ(DialogLog()[0].Buttons, mbYesNo.Bits);
  }
  ScopedDialogAnswerer no(mrNo);
  EXPECT_EQ(AskOverwriteFile(file), 7);
}

TEST(MessageQueries, QueryOptionsPlaceTheBoxOnlyWhenXIsSet) {
  ScopedDialogAnswerer ok(mrOk);
  TQueryOptions o;
  // A value Init must overwrite; without it a skipped assignment could go unnoticed.
  o.Result = 99;
  QueryOptions_Init(o);
  EXPECT_EQ(o.Result, 2);
  EXPECT_EQ(o.X, UnsetMarker);
  o.Message = QStringLiteral("Hello");
  o.Buttons = {mbOK};
  // Y alone does not place the box. The first Show runs with X still at UnsetMarker and logs no
  // position; once X is 10 the second logs 10, 300, with Y kept from here.
  o.Y = 300;
  QueryOptions_Show(o);
  EXPECT_EQ(o.Result, mrOk);
  o.X = 10;
  QueryOptions_Show(o);
  ASSERT_EQ(DialogLog().size(), 2u);
  EXPECT_FALSE(DialogLog()[0].Positioned);
  EXPECT_TRUE(DialogLog()[1].Positioned);
  EXPECT_EQ(DialogLog()[1].X, 10);
  EXPECT_EQ(DialogLog()[1].Y, 300);
}

TEST(MessageQueries, ChoiceButtonsAreSpreadOverThePanel) {
  // Neighbouring buttons lie 146 apart for three answers (140 wide and a gap of 6) and 111 apart
  // for four (106 wide and a gap of 5).
  const struct { int N; int Width; std::vector<int> Lefts; } cases[] = {
      {3, 140, {4, 150, 296}}, {4, 106, {1, 112, 223, 334}}, {1, 140, {143}}};
  for (const auto& c : cases) {
    TFormConfirmMultiple form;
    QStringList answers;
    for (int i = 0; i < c.N; ++i) answers << QString::number(i);
    form.SetChoices(answers);
    // An assertion, not an expectation: the loop below indexes the buttons and would read past the
    // end if there were fewer.
    ASSERT_EQ(int(form.ChoiceButtons().size()), c.N);
    for (int i = 0; i < c.N; ++i) {
      EXPECT_EQ(form.ChoiceButtons()[size_t(i)]->x(), c.Lefts[size_t(i)]) << c.N << " answers, button " << i;
      EXPECT_EQ(form.ChoiceButtons()[size_t(i)]->width(), c.Width);
    }
  }
  TFormConfirmMultiple none;
  none.SetChoices({});
  EXPECT_TRUE(none.ChoiceButtons().empty());
}

TEST(MessageQueries, ChooseOptionReturnsThePressedAnswer) {
  const QStringList answers{QStringLiteral("No Thanks"), QStringLiteral("Yes, Download It Now!"),
                            QStringLiteral("Ask me again other time..")};
  // No valid index for three answers, so both a written and an untouched index can be told from
  // it.
  int32_t index = 7;
  {
    // The function gets the form in place of a user, and its return value becomes the modal
    // result. Clicking the button lets the form set its own result, which is then handed back
    // unchanged.
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& f = *qobject_cast<TFormConfirmMultiple*>(&d);
      EXPECT_EQ(f.windowTitle(), QStringLiteral("Version Checker"));
      EXPECT_EQ(f.Label1->text(), QStringLiteral("A new version"));
      f.ChoiceButtons()[1]->click();
      return int(f.result());
    });
    EXPECT_TRUE(InputQuery_ChooseOption(index, answers, QStringLiteral("Version Checker"), QStringLiteral("A new version")));
  }
  EXPECT_EQ(index, 1);
  // Ends the form with 2 and no button pressed: the query returns false and must leave the
  // caller's index alone.
  ScopedModalFormAnswerer closed([](QDialog&) { return 2; });
  index = 7;
  EXPECT_FALSE(InputQuery_ChooseOption(index, answers, {}, {}));
  EXPECT_EQ(index, 7);
}

TEST(MessageQueries, TimedNoticeClosesAfterItsDisplayTime) {
  // The middle of the screen leaves room on both sides, so the position check below sees plain
  // centring on the point.
  const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
  ShowTimedInfo(QStringLiteral("Saved"), 600, UnsetMarker, 1, TPoint{centre.x(), centre.y()});
  ASSERT_TRUE(FormTimedInfo);
  TFormTimedInfo* notice = FormTimedInfo;
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->Label1->text(), QStringLiteral("Saved"));
  EXPECT_EQ(notice->width(), notice->Label1->fontMetrics().horizontalAdvance(QStringLiteral("Saved")) + 20);
  EXPECT_EQ(notice->x(), centre.x() - notice->width() / 2);
  // One tick does not use up the 600; two do, as the end of this test shows.
  notice->Timer1Timer();
  // A second notice reuses the window and counts its time from now.
  ShowTimedInfo(QString(400, QLatin1Char('W')), 600, UnsetMarker, 0, TPoint{0, 0});
  EXPECT_EQ(FormTimedInfo.data(), notice);
  // Had the earlier tick still counted, the first tick below would close the window instead of the
  // second.
  EXPECT_EQ(notice->Elapsed, 0);
  // The text of 400 letters is far wider than the screen, so the width stops at half the screen
  // rather than following the text.
  EXPECT_EQ(notice->width(), QGuiApplication::primaryScreen()->geometry().width() / 2);
  notice->Timer1Timer();
  EXPECT_TRUE(notice->isVisible());
  notice->Timer1Timer();
  EXPECT_TRUE(ProcessUntil([] { return FormTimedInfo.isNull(); }));
}

TEST(MessageQueries, ANoticeRightAfterOneThatClosedGetsALiveWindow) {
  ShowTimedInfo(QStringLiteral("Saved"), 600, UnsetMarker, 0, TPoint{0, 0});
  // A guard of its own, because FormTimedInfo will point to the next window while this one still
  // waits to be freed.
  QPointer<TFormTimedInfo> first = FormTimedInfo.data();
  ASSERT_TRUE(first);
  first->Timer1Timer();
  first->Timer1Timer();  // its time is up: closed, freed by the event loop
  // No event loop has run since the close, so the old window may still exist here. Reusing it
  // would show the text in a window about to be deleted.
  ShowTimedInfo(QStringLiteral("Again"), 600, UnsetMarker, 0, TPoint{0, 0});
  // Deferred deletes are asked for by type, so they run here at once instead of waiting for
  // control to return to an event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  ASSERT_TRUE(FormTimedInfo);
  EXPECT_TRUE(FormTimedInfo->isVisible());
  EXPECT_EQ(FormTimedInfo->Label1->text(), QStringLiteral("Again"));
  FormTimedInfo->close();
  EXPECT_TRUE(ProcessUntil([] { return FormTimedInfo.isNull(); }));
}

TEST(MessageQueries, ProgressWindow) {
  // Fails early if a window from elsewhere is still alive, since the assignment below would lose
  // track of it.
  ASSERT_TRUE(FormProgress.isNull());
  FormProgress = new TFormProgress();
  FormProgress->show();
  // A total of 0 gives the bar an empty range, which Qt draws as a busy indicator.
  FormProgress->SetProgress(0, 0);
  EXPECT_EQ(FormProgress->ProgressBar1->maximum(), 0);
  EXPECT_EQ(FormProgress->windowTitle(), QStringLiteral("Plugin Progress:"));
  FormProgress->SetProgress(30, 120);
  // The bar holds the raw position, 30 of 120, and not the percentage, which would be 25.
  EXPECT_EQ(FormProgress->ProgressBar1->value(), 30);
  FormProgress->close();
  EXPECT_TRUE(ProcessUntil([] { return FormProgress.isNull(); }));
}

TEST(FrameButtons, PositionFollowsTheButtons) {
  TFrameButtons frame;
  EXPECT_EQ(frame.Position, 2);
  EXPECT_TRUE(frame.SpeedButton_Center->Down());
  int changes = 0;
  frame.OnPositionChange = [&](QObject* sender) {
    EXPECT_EQ(sender, &frame);
    ++changes;
  };
  // Setting the position from code moves the down button but does not raise the event; only clicks
  // report.
  frame.SetPosition(7);
  EXPECT_TRUE(frame.SpeedButton_R->Down());
  EXPECT_FALSE(frame.SpeedButton_Center->Down());
  EXPECT_EQ(changes, 0);
  frame.SpeedButton_TL->click();
  EXPECT_EQ(frame.Position, 0);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(frame.SpeedButton_R->Down());
  frame.SpeedButton_TL->click();  // a down button stays down, and still reports
  EXPECT_TRUE(frame.SpeedButton_TL->Down());
  EXPECT_EQ(changes, 2);

  frame.SetPosition(9);
  // The code 9 is stored as given while the buttons stay as they were, so Position and the down
  // button can disagree until the next click.
  EXPECT_EQ(frame.Position, 9);
  EXPECT_TRUE(frame.SpeedButton_TL->Down());
  frame.SpeedButton_B->click();
  EXPECT_EQ(frame.Position, 6);

  // With no handler set, a click must still change the position.
  frame.OnPositionChange = nullptr;
  frame.SpeedButton_BR->click();
  EXPECT_EQ(frame.Position, 4);

  // A host designed with another button down starts with its code; a wider frame keeps the
  // right column at its right edge.
  frame.SpeedButton_L->SetDown(true);
  frame.Loaded();
  EXPECT_EQ(frame.Position, 8);
  frame.show();
  frame.resize(295, 88);
  // The right column keeps its distance of 60 from the edge: 295 - 60 = 235.
  EXPECT_EQ(frame.SpeedButton_TR->x(), 235);
}
