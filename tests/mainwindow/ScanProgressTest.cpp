// A scan that takes seconds, from SANE's test backend: the window goes on answering while it
// runs, shows its progress with a Cancel that ends it without a picture, and a full scan gives
// the picture SANE's own command-line scanner gives.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>

#include "KG_Comps/FSpin.h"
#include "MainWindowFixture.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "platform/imaging/ImageEnIOScan.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "support/SaneTestBackend.h"

namespace {

constexpr int ScanDpi = 100;

class ScanProgressTest : public ProjectWindowTest {
 protected:
  void SetUp() override {
    ProjectWindowTest::SetUp();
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
    SetDialogAnswerer({});
    if (OldChoose) TImageEnIOScan::ChooseSource = OldChoose;
    qputenv("SANE_CONFIG_DIR", OldConfig);
    ProjectWindowTest::TearDown();
  }
  // Runs "Acquire from Scanner.." at ScanDpi; While runs every 50 ms of the scan with its
  // progress window.
  void Scan(const std::function<void(QProgressDialog&)>& While) {
    ScopedModalFormAnswerer resolution([](QDialog& d) {
      if (auto* edit = d.findChild<TFSpinEdit*>()) edit->SetValue(ScanDpi);
      return int32_t(mrOk);
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      ++Ticks;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = w->findChild<QProgressDialog*>(QStringLiteral("ScanProgress")); p && p->isVisible()) While(*p);
        else if (auto* top = qobject_cast<QProgressDialog*>(w); top && top->objectName() == "ScanProgress" && top->isVisible())
          While(*top);
    });
    tick.start(50);
    QElapsedTimer clock;
    clock.start();
    Form->Command("MenuItem_File_New_Scanner")->trigger();
    Took = clock.elapsed();
  }

  QByteArray OldConfig;
  std::function<int(const std::vector<TScanDevice>&)> OldChoose;
  QStringList Messages;
  int Ticks = 0;
  qint64 Took = 0;
};

}  // namespace

TEST_F(ScanProgressTest, CancelEndsTheScanWithoutAPictureWhileTheWindowAnswers) {
  int progressSeen = -1;
  bool cancelled = false;
  Scan([&](QProgressDialog& Progress) {
    if (cancelled || Ticks < 20) return;
    progressSeen = Progress.value();
    auto* cancel = Progress.findChild<QPushButton*>();
    ASSERT_TRUE(cancel && cancel->isVisible() && cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    cancelled = true;
  });
  EXPECT_TRUE(cancelled) << "no progress window during the scan";
  EXPECT_GT(progressSeen, 0);
  EXPECT_LT(progressSeen, 100);
  EXPECT_EQ(G_ProjectsShell->Count(), 0) << "a cancelled scan made a picture";
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(" | ").toStdString();
}

TEST_F(ScanProgressTest, AFullScanEqualsSanesOwnScanAndTheWindowAnsweredMeanwhile) {
  const QString scanimage = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
  if (scanimage.isEmpty()) GTEST_SKIP() << "scanimage (sane-utils) is needed";
  int lastProgress = -1;
  Scan([&](QProgressDialog& Progress) { lastProgress = std::max(lastProgress, Progress.value()); });
  ASSERT_EQ(G_ProjectsShell->Count(), 1) << Messages.join(" | ").toStdString();
  // The timer went on through the whole scan of seconds.
  EXPECT_GT(Took, 1000);
  EXPECT_GE(Ticks, Took / 50 / 2);
  EXPECT_GT(lastProgress, 0);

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
