/*
 * Drives the real main window for the adjustment tests: it opens generated pictures, runs menu
 * commands and answers the questions they raise. The watched Apply spans two threads. A call
 * queued at the button's release runs on the GUI thread while the job waits on its own, and an
 * atomic flag lets the job go on once the look is done.
 */
#include "AdjustmentsFixture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaObject>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <thread>

#include "KG_Lib/Mypix.h"
#include "adjustments/AdjustmentDialog.h"
#include "base/Globals.h"
#include "document/GlobalHelpers.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/BusyPump.h"
#include "platform/vcl/RowBands.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

void AdjustmentsTest::SetUp() {
  UserPathTest::SetUp();
  SetModalFormAnswerer([](QDialog&) { return int32_t(mrOk); });
  SetDialogAnswerer([](const TDialogRequest&) {
    TDialogAnswer a;
    a.Result = mrYes;
    return a;
  });
}

void AdjustmentsTest::TearDown() {
  SetModalFormAnswerer(nullptr);
  SetDialogAnswerer(nullptr);
  UserPathTest::TearDown();
}

void AdjustmentsTest::OpenPicture(int Width, int Height, bool Layer) {
  QImage image(Width, Height, Layer ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // Red rises across and green down the picture. The divisors are at least 1, so a side of one
  // pixel gives 0 instead of a division by zero.
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      image.setPixel(x, y, qRgba((x * 255) / std::max(1, Width - 1), (y * 255) / std::max(1, Height - 1),
                                 ((x + y) * 7) % 256, Layer ? 200 : 255));
  const QString file = Temp.File(Layer ? QStringLiteral("layer.png") : QStringLiteral("picture.png"));
  // A failed assertion leaves only this function; the calling test carries on.
  ASSERT_TRUE(image.save(file));
  OpenPicture(file);
  ASSERT_TRUE(Project_IsOpen());
}

void AdjustmentsTest::Trigger(const char* Name) {
  QAction* action = Form->Command(QLatin1String(Name));
  ASSERT_TRUE(action) << Name;
  ASSERT_TRUE(RunMenuCommand(Form, action)) << Name;
}

void AdjustmentsTest::Background(TBitmap& Picture) { Picture.Assign(*G_Output->Background); }

int AdjustmentsTest::UndoSteps() const { return G_CurrentProject ? G_CurrentProject->UndoPosition : 0; }

void AdjustmentsTest::SelectColumns(int Width, int Height, int From, int To) {
  TBitmap mask(Width, Height, pf8bit);
  G_Pixlib->SetGrayPalette(mask);
  // 0 marks a selected pixel and 255 an unselected one: From 2 and To 5 select columns 2, 3 and 4.
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) mask.ScanLine(y)[x] = x >= From && x < To ? 0 : 255;
  G_Mask->SetSize(Width, Height, true, true, true);
  G_Mask->SetMaskBitmap(&mask, false, true);
  G_Mask->Active = true;
}

TLookDuringJob::TLookDuringJob(QObject* Context, std::function<bool()> Ended, std::function<void()> Look)
    : FContext(Context), FEnded(std::move(Ended)), FLook(std::move(Look)) {
  BusyPump_Install();
  // The hook captures this object, so the destructor has to remove it. The time limit lets the job
  // run on if the GUI thread never gets to look.
  BusyPump_SetBeforeJob([this] {
    QElapsedTimer t;
    t.start();
    while (!FDone.load() && t.elapsed() < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
}

TLookDuringJob::~TLookDuringJob() {
  BusyPump_SetBeforeJob(nullptr);
  BE_SetWaitPump(nullptr);
}

void TLookDuringJob::Post() {
  // Queued, so the step runs when events are next delivered and not inside the signal that asked
  // for it.
  QMetaObject::invokeMethod(
      FContext, [this] { Step(); }, Qt::QueuedConnection);
}

void TLookDuringJob::Step() {
  const QCursor* cursor = QApplication::overrideCursor();
  FBusyCursor = cursor && cursor->shape() == Qt::WaitCursor;
  // The pump delivers a call posted while it delivers others at its next round.
  if (!FBusyCursor && !FEnded()) return Post();
  FLook();
  FLooked = true;
  // Set last, because it releases the waiting job: an earlier store would let the work go on
  // before the look was finished.
  FDone = true;
}

TApplyWatch AdjustmentsTest::ClickApplyWatched(TAdjustmentDialog& Dialog) {
  TApplyWatch watch;
  // Ok becoming enabled is the sign that Apply has ended, so it must start disabled.
  EXPECT_FALSE(Dialog.BitBtn2->isEnabled());
  TLookDuringJob look(
      &Dialog, [&] { return Dialog.BitBtn2->isEnabled(); }, [&] { watch.DuringApply = !Dialog.BitBtn2->isEnabled(); });
  // Asked after the button's release, right before it reports the click.
  const QMetaObject::Connection asked =
      QObject::connect(Dialog.btnApply, &QAbstractButton::released, &Dialog, [&] { look.Post(); });
  EXPECT_TRUE(ClickButton(Dialog.btnApply));
  // The connected lambda refers to a local object and must not outlive this call.
  QObject::disconnect(asked);
  EXPECT_TRUE(Dialog.BitBtn2->isEnabled());
  // If the window did not answer during Apply, the queued step is still pending. It is delivered
  // here, while the objects it uses exist, and then records that Ok was already enabled.
  QApplication::processEvents();
  watch.Answered = look.Looked();
  watch.BusyCursor = look.BusyCursor();
  return watch;
}
