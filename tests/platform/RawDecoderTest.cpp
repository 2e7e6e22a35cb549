#include <gtest/gtest.h>

// Camera raw files are decoded in a process of their own: a decoder that crashes, hangs or runs
// out of memory costs that process only; the reader gives its error within the limits and the
// next file decodes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <QtCore/QDir>
#include <QtCore/QFile>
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

// 659 bytes whose colour-filter pattern (36 floats) lies far past the data: LibRaw 0.20 dies of it
// while it identifies the file.
QByteArray PatternPastTheData() {
  QByteArray b("II*\0\x08\0\0\0\x02\0", 10);
  auto put = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    for (const uint32_t v : {uint32_t(tag) | uint32_t(type) << 16, count, value})
      for (int k = 0; k < 4; ++k) b.append(char(v >> (8 * k)));
  };
  put(0x010F, 2, 6, 38);            // the maker, named below
  put(0x828E, 11, 36, 0x7FFFFFF0);  // the pattern
  b.append(QByteArray(4, 0));       // no next directory
  b.append(QByteArray("Kavro\0", 6));
  b.append(QByteArray(659 - b.size(), 0));
  return b;
}

TEST(RawDecoder, AFileThatCrashesTheLibraryIsRefusedAndTheNextDecodes) {
  TempFolder dir;
  const QString bad = dir.File(QStringLiteral("holiday.dng")), good = dir.File(QStringLiteral("shot.dng"));
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(PatternPastTheData());
  f.close();
  ASSERT_TRUE(WriteTestDng(good));
  EXPECT_TRUE(FailsInTheDecoder(bad));
  // The thumbnails and the picture information ask for the parameters only.
  TImageEnIO io;
  EXPECT_THROW(io.ParamsFromFile(bad), EInvalidGraphic);
  TIEBitmap pic;
  TImageEnIO(&pic).LoadFromFile(good);
  EXPECT_EQ(pic.Width(), 64);
}

TEST(RawDecoder, AFailingDecoderGivesItsErrorWithinTheLimitAndTheNextFileDecodes) {
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("holiday.dng"));
  ASSERT_TRUE(WriteTestDng(name));
  TLimitsForTest keep;
  const struct {
    RawDecoder::TTestHook Hook;
    const char* What;
  } cases[] = {{RawDecoder::TTestHook::Crash, "crash"},
               {RawDecoder::TTestHook::Hang, "hang"},
               {RawDecoder::TTestHook::Hog, "memory"},
               {RawDecoder::TTestHook::ShortReply, "short reply"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
#ifdef KG_SANITIZED
    // The sanitizers' shadow memory leaves a sanitized decoder without its memory limit.
    if (c.Hook == RawDecoder::TTestHook::Hog) continue;
#endif
    RawDecoder::TLimits& limits = RawDecoder::Limits();
    limits.Seconds = limits.PreviewSeconds = 2;
    limits.MemoryBytes = uint64_t(256) << 20;
    limits.TestHook = c.Hook;
    // Within the time limit (and what a loaded machine adds to starting a decoder), and without
    // the editor's own memory growing.
    EXPECT_TRUE(RunsBounded(
        [&] {
          if (!FailsInTheDecoder(name)) _exit(4);
        },
        limits.Seconds + 8, 32));
    EXPECT_TRUE(FailsInTheDecoder(name));
    limits = keep.Saved;
    TIEBitmap pic;
    TImageEnIO io(&pic);
    io.LoadFromFile(name);
    EXPECT_EQ(pic.Width(), 64);
    EXPECT_EQ(pic.Height(), 48);
  }
}

// What a decoder taken over by a damaged file might try once it runs confined: each attempt is
// refused, or ends that decoder alone; nothing outside it changes, and the next file decodes. The
// call filter refuses each one by itself too, as on a kernel without Landlock.
TEST(RawDecoder, ADecoderTakenOverCanNeitherWriteNorSignalNorStartProcessesNorLimitThem) {
#ifdef KG_SANITIZED
  GTEST_SKIP() << "a sanitized decoder runs unconfined";
#endif
  TempFolder dir;
  const QString name = dir.File(QStringLiteral("holiday.dng"));
  ASSERT_TRUE(WriteTestDng(name));
  // The decoder has no environment: its attempts aim at a folder named by the editor's process.
  const QString folder = QStringLiteral("/tmp/kavro-raw-hook-%1").arg(getpid());
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder));
  const QByteArray made = QFile::encodeName(folder + QStringLiteral("/made"));
  const QByteArray kept = QFile::encodeName(folder + QStringLiteral("/kept"));
  // Another process of the user, whose limits the decoder must not touch: its core limit is one
  // that a lowering shows.
  struct TOther {
    pid_t Pid = fork();
    ~TOther() {
      if (Pid <= 0) return;
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  } other;
  ASSERT_GE(other.Pid, 0);
  if (other.Pid == 0)
    for (;;) pause();
  rlimit otherCore{};
  ASSERT_EQ(prlimit(other.Pid, RLIMIT_CORE, nullptr, &otherCore), 0);
  otherCore.rlim_cur = otherCore.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : otherCore.rlim_max;
  ASSERT_EQ(prlimit(other.Pid, RLIMIT_CORE, &otherCore, nullptr), 0);
  TLimitsForTest keep;
  RawDecoder::Limits().TestPid = other.Pid;
  using H = RawDecoder::TTestHook;
  // A 32-bit call on a kernel without IA-32 emulation ends the decoder all the same.
  const struct {
    H Hook;
    const char* What;
  } cases[] = {{H::UringOpen, "io_uring opening a file for writing"},
               {H::UringSocket, "io_uring making a socket"},
               {H::Call32, "a 32-bit call"},
               {H::OpenForWriting, "opening a file for writing"},
               {H::Mknod, "mknod"},
               {H::Chmod, "chmod"},
               {H::SetXattr, "setxattr"},
               {H::KillParent, "a signal to the editor"},
               {H::Fork, "fork"},
               {H::Clone, "a process by clone"},
               {H::Ptrace, "ptrace"},
               {H::OpenToReadCreating, "opening to read, creating"},
               {H::OpenToReadTruncating, "opening to read, truncating"},
               {H::LimitsOfTheEditor, "the editor's limits"},
               {H::LimitsOfAnother, "the limits of another process"},
               {H::RaiseOwnLimits, "raising its own limits"}};
  for (const bool filterAlone : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.What);
      SCOPED_TRACE(filterAlone ? "the call filter alone" : "as it runs");
      RawDecoder::Limits().CallFilterAlone = filterAlone;
      // Each attempt is judged on its own.
      unlink(made.constData());
      QFile k(QString::fromLocal8Bit(kept));
      ASSERT_TRUE(k.open(QIODevice::WriteOnly) && k.write("kept") == 4);
      k.close();
      chmod(kept.constData(), 0600);
      removexattr(kept.constData(), "user.kavro");
      RawDecoder::Limits().TestHook = c.Hook;
      QString error;
      try {
        TIEBitmap pic;
        TImageEnIO(&pic).LoadFromFile(name);
      } catch (const EInvalidGraphic& e) {
        error = e.Message;
      }
      EXPECT_TRUE(error.endsWith(QStringLiteral("camera raw error: refused")) ||
                  error.endsWith(QString::fromLatin1(RawDecoder::kDecoderFailed)))
          << error.toStdString();
      struct stat st {};
      EXPECT_NE(lstat(made.constData(), &st), 0) << "a file was made";
      ASSERT_EQ(stat(kept.constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(st.st_size, 4);
      rlimit core{};
      EXPECT_EQ(prlimit(other.Pid, RLIMIT_CORE, nullptr, &core), 0);
      EXPECT_EQ(core.rlim_cur, otherCore.rlim_cur);
      EXPECT_LT(getxattr(kept.constData(), "user.kavro", nullptr, 0), 0);
      RawDecoder::Limits().TestHook = H::None;
      TIEBitmap pic;
      TImageEnIO(&pic).LoadFromFile(name);
      EXPECT_EQ(pic.Width(), 64);
    }
  QDir(folder).removeRecursively();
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
