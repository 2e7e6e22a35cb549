// A scan that takes seconds, from SANE's test backend: the window goes on answering while it
// runs, shows its progress with a Cancel that ends it without a picture, and a full scan gives
// the picture SANE's own command-line scanner gives.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <algorithm>
#include <set>
#include <vector>

#include "KG_Comps/FSpin.h"
#include "mainwindow/FormMain.h"
#include "UserPath.h"
#include "dialogs/InputQueryForms.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/imaging/ImageEnIOScan.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "support/SaneTestBackend.h"

namespace {

constexpr int ScanDpi = 100;

class ScanProgressTest : public UserPathTest {
 protected:
  void SetUp() override {
    UserPathTest::SetUp();
    // SANE's "test" backend sending a colour pattern slowly: a few seconds a scan.
    OldConfig = qgetenv("SANE_CONFIG_DIR");
    if (!SaneTestBackend_Use("mode Color\ntest-picture \"Color pattern\"\nread-delay true\nread-delay-duration 200000\n"))
      GTEST_SKIP() << "SANE's test backend is not installed here";
    OldChoose = TImageEnIOScan::ChooseSource;
    TImageEnIOScan::ChooseSource = [](const std::vector<TScanDevice>&) { return 0; };
    SetDialogAnswerer([this](const TDialogRequest& r) {
      Messages << r.Text;
      return TDialogAnswer{};
    });
  }
  void TearDown() override {
    if (OldChoose) TImageEnIOScan::ChooseSource = OldChoose;
    qputenv("SANE_CONFIG_DIR", OldConfig);
    UserPathTest::TearDown();
  }
  // Runs File > New > "Acquire from Scanner.." at ScanDpi; OnProgressWindow gets the progress window
  // once it shows. A timer of the window's own ticks meanwhile: Ticks counts those that came while
  // the progress window showed the scan under way (between its start and its end), Shown the
  // values the window's progress bar took.
  void Scan(const std::function<void(QProgressDialog&)>& OnProgressWindow) {
    // The resolution question (a form the offscreen display does not show) answered with OK.
    ScopedModalFormAnswerer resolution([](QDialog& Query) {
      static_cast<TFormInputQuery_Edits&>(Query).SpinEdit1->SetValue(ScanDpi);
      return int32_t(mrOk);
    });
    QPointer<QProgressDialog> window;
    WhenModal([this, &window, OnProgressWindow](QWidget* Progress) {
      auto* progress = qobject_cast<QProgressDialog*>(Progress);
      ASSERT_TRUE(progress) << "no progress window";
      window = progress;
      Shown.push_back(progress->value());
      if (auto* bar = progress->findChild<QProgressBar*>())
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [this](int Value) { Shown.push_back(Value); });
      OnProgressWindow(*progress);
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [this, &window] {
      if (window && window->isVisible() && window->value() > 0 && window->value() < 100) ++Ticks;
    });
    tick.start(50);
    Clock.start();
    RunMenu(Form, {QStringLiteral("File"), QStringLiteral("New"), QStringLiteral("Acquire from Scanner..")});
    Took = Clock.elapsed();
  }
  static int Projects() { return G_ProjectsShell ? G_ProjectsShell->Count() : 0; }

  QByteArray OldConfig;
  std::function<int(const std::vector<TScanDevice>&)> OldChoose;
  QStringList Messages;
  int Ticks = 0;
  std::vector<int> Shown;
  QElapsedTimer Clock;  // from the command on
  qint64 Took = 0;
};

}  // namespace

TEST_F(ScanProgressTest, CancelEndsTheScanWithoutAPictureWhileTheWindowAnswers) {
  int progressSeen = -1;
  int ticksAtCancel = -1;
  qint64 cancelledAt = 0;
  Scan([&](QProgressDialog& Progress) {
    // A second into the scan, the user has had enough.
    QTimer::singleShot(1000, &Progress, [&] {
      progressSeen = Progress.value();
      ticksAtCancel = Ticks;
      cancelledAt = Clock.elapsed();
      ClickButton(Progress.findChild<QPushButton*>());
    });
  });
  ASSERT_GE(ticksAtCancel, 0) << "Cancel was never reached";
  // The window's own timers ran during the scan; Cancel ended it at once, half-way.
  EXPECT_GE(ticksAtCancel, 1);
  EXPECT_GT(progressSeen, 0);
  EXPECT_LT(progressSeen, 100);
  EXPECT_LT(Took - cancelledAt, 1000);
  EXPECT_EQ(Projects(), 0) << "a cancelled scan made a picture";
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(" | ").toStdString();
}

TEST_F(ScanProgressTest, AFullScanEqualsSanesOwnScanAndTheWindowAnsweredMeanwhile) {
  const QString scanimage = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
  if (scanimage.isEmpty()) GTEST_SKIP() << "scanimage (sane-utils) is needed";
  int progressMidway = -1;
  Scan([&](QProgressDialog& Progress) {
    QTimer::singleShot(1000, &Progress, [&] { progressMidway = Progress.value(); });
  });
  ASSERT_EQ(Projects(), 1) << Messages.join(" | ").toStdString();
  // A scan of seconds, during which the window's own timer went on; its progress moved forward
  // through the scan to its end.
  EXPECT_GT(Took, 1500);
  EXPECT_GE(Ticks, 1);
  EXPECT_GT(progressMidway, 0);
  EXPECT_LT(progressMidway, 100);
  EXPECT_TRUE(std::is_sorted(Shown.begin(), Shown.end())) << testing::PrintToString(Shown);
  EXPECT_GE(std::set<int>(Shown.begin(), Shown.end()).size(), 3u) << testing::PrintToString(Shown);
  EXPECT_EQ(Shown.empty() ? -1 : Shown.back(), 100) << testing::PrintToString(Shown);

  QProcess sane;
  sane.start(scanimage, {QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--resolution"),
                         QString::number(ScanDpi), QStringLiteral("--format=pnm")});
  ASSERT_TRUE(sane.waitForFinished(60000));
  QImage expected;
  ASSERT_TRUE(expected.loadFromData(sane.readAllStandardOutput(), "PPM"));
  const TBitmap& got = *G_Output->Background;
  ASSERT_EQ(got.Width(), expected.width());
  ASSERT_EQ(got.Height(), expected.height());
  int differing = 0;
  for (int y = 0; y < got.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(got.ScanLine(y));
    for (int x = 0; x < got.Width(); ++x)
      differing += qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]) != expected.pixel(x, y);
  }
  EXPECT_EQ(differing, 0);
}
