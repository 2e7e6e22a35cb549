#include <gtest/gtest.h>

// Camera raw files are decoded in a process of their own: a decoder that crashes, hangs or runs
// out of memory costs that process only; the reader gives its error within the limits and the
// next file decodes.
#include <unistd.h>
#include <QtCore/QFileInfo>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/RawDecoderClient.h"
#include "platform/vcl/SysUtils.h"
#include "support/TempFolder.h"
#include "support/TestDng.h"
#include "support/Watchdog.h"

namespace {

struct TLimitsForTest {
  RawDecoder::TLimits Saved = RawDecoder::Limits();
  ~TLimitsForTest() { RawDecoder::Limits() = Saved; }
};

// True when reading Name ends in the decoder's error.
bool FailsInTheDecoder(const QString& name) {
  try {
    TIEBitmap pic;
    TImageEnIO(&pic).LoadFromFile(name);
  } catch (const EInvalidGraphic& e) {
    return e.Message.endsWith(QString::fromLatin1(RawDecoder::kDecoderFailed)) && e.Message.contains(name);
  }
  return false;
}

TEST(RawDecoder, AFailingDecoderGivesItsErrorWithinTheLimitAndTheNextFileDecodes) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("holiday.dng"));
  ASSERT_TRUE(WriteTestDng(name));
  TLimitsForTest keep;
  RawDecoder::TLimits& limits = RawDecoder::Limits();
  limits.Seconds = limits.PreviewSeconds = 1;
  limits.MemoryBytes = uint64_t(256) << 20;
  const struct {
    RawDecoder::TTestHook Hook;
    const char* What;
  } cases[] = {{RawDecoder::TTestHook::Crash, "crash"},
               {RawDecoder::TTestHook::Hang, "hang"},
               {RawDecoder::TTestHook::Hog, "memory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
#ifdef KG_SANITIZED
    // The sanitizers' shadow memory leaves a sanitized decoder without its memory limit.
    if (c.Hook == RawDecoder::TTestHook::Hog) continue;
#endif
    limits.TestHook = c.Hook;
    // Within the time limit and a little, and without the editor's own memory growing.
    EXPECT_TRUE(RunsBounded(
        [&] {
          if (!FailsInTheDecoder(name)) _exit(4);
        },
        limits.Seconds + 3, 32));
    EXPECT_TRUE(FailsInTheDecoder(name));
    limits.TestHook = RawDecoder::TTestHook::None;
    TIEBitmap pic;
    TImageEnIO io(&pic);
    io.LoadFromFile(name);
    EXPECT_EQ(pic.Width(), 64);
    EXPECT_EQ(pic.Height(), 48);
  }
}

// Several readers at once (the thumbnail loaders) each get their own decoder and their own picture.
TEST(RawDecoder, ReadersAtOnceGetTheirOwnPictures) {
  TempFolder dir;
  const QString small = dir.File(QStringLiteral("small.dng")), large = dir.File(QStringLiteral("large.dng"));
  ASSERT_TRUE(WriteTestDng(small, 40, 30));
  ASSERT_TRUE(WriteTestDng(large, 80, 60));
  std::vector<std::thread> readers;
  std::atomic<int> right{0};
  for (int i = 0; i < 8; ++i)
    readers.emplace_back([&, i] {
      for (int k = 0; k < 4; ++k) {
        TIEBitmap pic;
        try {
          TImageEnIO(&pic).LoadFromFile(i % 2 ? small : large);
        } catch (const EKavroError&) {
          continue;
        }
        if (pic.Width() == (i % 2 ? 40 : 80) && pic.Height() == (i % 2 ? 30 : 60)) ++right;
      }
    });
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(right, 32);
}

TEST(RawDecoder, TheBuildsDecoderIsFound) {
  const QFileInfo program(RawDecoder::ProgramPath());
  EXPECT_TRUE(program.isExecutable()) << program.filePath().toStdString();
  EXPECT_EQ(program.fileName(), QStringLiteral("kavro-raw-decoder"));
}

}  // namespace
