/*
 * Checks the window-message functions on a Qt object: a posted message waits for the event loop, a
 * sent one runs the handler and brings back its result. Worker threads do the calling, and the
 * handler notes whether it ran on the GUI thread. Messages to a null or deleted target must vanish
 * quietly.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <atomic>

#include "platform/vcl/Thread.h"
#include "platform/win/Messages.h"
#include "tests/platform/ThreadTestHelpers.h"

namespace {

using TTarget = TMessageWindow<QObject>;

struct TReceived {
  uint32_t Msg = 0;
  intptr_t WParam = 0, LParam = 0;
  bool OnGui = false;
  int Count = 0;
};

// The handler holds got by reference and result by value; each message overwrites the last one
// while Count goes on adding up.
void Record(TTarget& target, TReceived& got, intptr_t result = 0) {
  target.OnWindowMessage = [&got, result](uint32_t msg, intptr_t w, intptr_t l) {
    got = {msg, w, l, IsMainThread(), got.Count + 1};
    return result;
  };
}

}  // namespace

TEST(Messages, PostedMessageFromAWorkerArrivesOnTheGuiThread) {
  TTarget target;
  TReceived got;
  Record(target, got);
  // Needs more than 32 bits, so a parameter cut to an int on the way would show.
  const intptr_t big = intptr_t(0x7FFFFFFF) + 5;  // parameters are pointer-sized
  std::atomic<bool> posted{false};
  TLambdaThread worker([&](TLambdaThread&) { posted = PostMessage(&target, WM_USER + 147, 2003, big); });
  worker.Start();
  worker.WaitFor();
  EXPECT_TRUE(posted);
  EXPECT_EQ(got.Count, 0);  // not before the event loop runs
  ASSERT_TRUE(ProcessUntil([&] { return got.Count > 0; }));
  // WM_USER is 0x400, and 147 is 0x93.
  EXPECT_EQ(got.Msg, 0x493u);
  EXPECT_EQ(got.WParam, 2003);
  EXPECT_EQ(got.LParam, big);
  EXPECT_TRUE(got.OnGui);
}

TEST(Messages, SentMessageReturnsTheHandlersResultAlsoWhileTheGuiWaits) {
  TTarget target;
  TReceived got;
  Record(target, got, 77);
  EXPECT_EQ(SendMessage(&target, WM_USER + 1, 1, 2), 77);  // same thread: direct
  EXPECT_EQ(got.Count, 1);

  // The worker blocks in SendMessage while the GUI thread blocks in WaitFor: no deadlock.
  intptr_t result = 0;
  TLambdaThread worker([&](TLambdaThread&) { result = SendMessage(&target, WM_USER + 147, 2501, 9); });
  worker.Start();
  worker.WaitFor();
  EXPECT_EQ(result, 77);
  EXPECT_EQ(got.Count, 2);
  EXPECT_EQ(got.WParam, 2501);
  EXPECT_TRUE(got.OnGui);
}

TEST(Messages, MessagesToAMissingOrDestroyedTargetAreDropped) {
  EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
  EXPECT_EQ(SendMessage(nullptr, WM_USER, 0, 0), 0);

  TReceived got;
  auto* target = new TTarget;
  Record(*target, got);
  EXPECT_TRUE(PostMessage(target, WM_USER, 1, 2));
  // The message is still queued here; running the events afterwards must not reach the handler.
  delete target;
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(got.Count, 0);
}
