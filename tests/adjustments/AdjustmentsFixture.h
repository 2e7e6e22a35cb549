#pragma once
// The window from the program's own start with the helpers the dialog and command tests share:
// a small gradient picture opened through File > Open, commands through their menu items, and
// the questions and modal windows answered with Yes and OK unless a test answers them itself.
#include <QtGui/QAction>

#include <atomic>
#include <functional>

#include "UserPath.h"
#include "mainwindow/FormMain.h"

class TAdjustmentDialog;
class TBitmap;

// What a call queued as Apply's button was released saw when it ran.
struct TApplyWatch {
  bool Answered = false;
  bool DuringApply = false;  // Ok was not yet enabled by the Apply
  bool BusyCursor = false;
};

// While alive: the program's busy pump is installed, and every job run aside first waits on its own
// thread (10 s at most) until Look has run on the GUI thread. Post() asks for Look where the command
// starts; Look runs once the busy cursor shows, or once Ended() says the command is over (the
// window did not answer in time). So what a test sees during a long command does not depend on
// how fast the command's work is.
class TLookDuringJob {
 public:
  TLookDuringJob(QObject* Context, std::function<bool()> Ended, std::function<void()> Look);
  ~TLookDuringJob();
  TLookDuringJob(const TLookDuringJob&) = delete;
  TLookDuringJob& operator=(const TLookDuringJob&) = delete;
  void Post();
  bool Looked() const { return FLooked; }
  bool BusyCursor() const { return FBusyCursor; }

 private:
  void Step();
  QObject* FContext;
  std::function<bool()> FEnded;
  std::function<void()> FLook;
  bool FLooked = false, FBusyCursor = false;
  std::atomic<bool> FDone{false};
};

class AdjustmentsTest : public UserPathTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  using UserPathTest::OpenPicture;
  // Opens a Width x Height gradient picture; with Layer a transparent PNG that opens as a white
  // background with one image layer.
  void OpenPicture(int Width, int Height, bool Layer = false);
  // The command through the menu item that shows it.
  void Trigger(const char* Name);
  static void Background(TBitmap& Picture);
  // A Width x Height selection of the canvas columns From .. To - 1.
  static void SelectColumns(int Width, int Height, int From, int To);
  int UndoSteps() const;
  // Clicks Dialog's Apply (a first one: Ok is disabled) with the program's busy pump installed.
  TApplyWatch ClickApplyWatched(TAdjustmentDialog& Dialog);
};
