#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KG_Lib/BEScanlines.h"
#include "KG_Lib/BitmapEditor.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/Resample32bit.h"
#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/Types.h"
#include "support/PictureCompare.h"
#include "support/Watchdog.h"

namespace {

struct ThreadLimit {
  ~ThreadLimit() { BE_SetMaxThreads(0); }
};

// Noise over a gradient, so that a row taken from the wrong place or a band written twice shows.
void MakeNoisyPicture(TBitmap& b, int w, int h, TPixelFormat f) {
  if (f == pf8bit) {
    b.SetPixelFormat(pf8bit);
    BE_SetGrayPalette(b);
  }
  MakePicture(b, w, h, f, [](int x, int y, int c) {
    uint32_t s = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c) * 83492791u;
    s = s * 134775813u + 1;
    return uint8_t((x + 2 * y + 40 * c) / 3 + (s >> 27));
  });
}

using Operation = std::function<void(TBitmap&)>;

struct OperationCase {
  std::string Name;
  TPixelFormat Format;
  Operation Run;
};

std::vector<OperationCase> Operations() {
  std::vector<OperationCase> ops;
  ops.push_back({"unsharp mask 24-bit", pf24bit,
                 [](TBitmap& b) { Tbitmapeditor().UnsharpMask(&b, BE_WholeRect(b), 60, 0, 0, 10, 0, 2.0f, 2.0); }});
  ops.push_back({"unsharp mask 8-bit, blended, part", pf8bit, [](TBitmap& b) {
                   Tbitmapeditor().UnsharpMask(&b, TInclusiveRect{0, 3, b.Width() - 1, b.Height() - 2}, 80, 0, -50, 40,
                                               17, 3.0f, 4.0);
                 }});
  ops.push_back({"unsharp mask 32-bit", pf32bit,
                 [](TBitmap& b) { Tbitmapeditor().UnsharpMask(&b, BE_WholeRect(b), 50, 0, 0, 0, 0, 2.0f, 1.5); }});
  for (const auto& k : ResampleKernelTable) {
    ops.push_back({std::string("resize to half, ") + k.Name, pf24bit, [&k](TBitmap& b) {
                     Resample32bit_Stretch24bit(b, std::max(1, b.Width() / 2), std::max(1, b.Height() / 2), k.Support,
                                                k.Kernel);
                   }});
  }
  ops.push_back({"resize up, Lanczos3 32-bit", pf32bit, [](TBitmap& b) {
                   Resample32bit_Stretch32bit(b, b.Width() + 3, b.Height() * 3 / 2, 3.0, KernelLanczos3);
                 }});
  ops.push_back({"resize to 3/5, Mitchell 8-bit", pf8bit, [](TBitmap& b) {
                   Resample32bit_Stretch8bit(b, std::max(1, b.Width() * 3 / 5), std::max(1, b.Height() * 3 / 5), 2.0,
                                             KernelMitchell);
                 }});
  ops.push_back({"resize nearest", pf24bit,
                 [](TBitmap& b) { Tbitmapeditor().ResizeNearest(&b, b.Width() * 2 / 3 + 1, b.Height() * 3 / 4); }});
  ops.push_back({"resize bilinear", pf32bit, [](TBitmap& b) {
                   TImageEnProc proc(&b);
                   proc.Resample(b.Width() * 3 / 4 + 1, b.Height() * 2 / 3, 3);
                 }});
  ops.push_back({"rotate 17 degrees", pf24bit, [](TBitmap& b) {
                   Tbitmapeditor().RotateDegrees(&b, false, 17, Point(b.Width() / 2, b.Height() / 2), 0xFFFFFF);
                 }});
  // A small angle: the tall narrow pictures would grow far too large at a steep one.
  ops.push_back({"rotate -0.5 degrees, grown, 32-bit", pf32bit, [](TBitmap& b) {
                   Tbitmapeditor().RotateDegrees(&b, true, -0.5, Point(b.Width() / 3, 10), int32_t(0x80102030));
                 }});
  // Screen (a tabled mode) and Difference, over a second picture placed off the corner.
  for (const int mode : {4, 7}) {
    ops.push_back({"blend of two pictures, mode " + std::to_string(mode), pf24bit, [mode](TBitmap& b) {
                     TBitmap top;
                     MakeNoisyPicture(top, b.Width(), b.Height(), pf24bit);
                     Tmypix pix(true);
                     pix.BlendBitmapAt(mode, top, b, b.Width() / 3, -2, 30);
                     pix.BlendBitmaps(top, b, 70, mode, 0, 1, b.Width(), b.Height());
                     pix.BlendBitmaps(top, b, 100, mode, 1, 0, b.Width(), b.Height());
                     pix.BlendBitmapKeep(mode, top, b, 0, 0, 0, 3, b.Width(), b.Height() - 1, 0.25);
                   }});
  }
  return ops;
}

}  // namespace

// Every row is computed by one band whatever the split: the bytes never depend on the thread count.
TEST(ThreadCount, OneThreadAndManyGiveTheSameBytes) {
  ThreadLimit restore;
  for (const int width : {1, 7, 33, 6001}) {
    // Tall enough that even the narrow pictures are split into bands.
    const int height = width == 1 ? 3000 : std::max(48, 300000 / width);
    for (const auto& op : Operations()) {
      SCOPED_TRACE(op.Name + ", width " + std::to_string(width));
      TBitmap source, one, many;
      MakeNoisyPicture(source, width, height, op.Format);
      one.Assign(source);
      many.Assign(source);
      BE_SetMaxThreads(1);
      op.Run(one);
      BE_SetMaxThreads(5);
      op.Run(many);
      EXPECT_TRUE(PicturesEqual(one, many));
    }
  }
}

// The band runner's own promises: the split, the thread limit, nesting, failures, the wait pump and
// forked children, with the lasting workers behind it.
namespace {

// Which bands ran, on which threads, and how many at once.
struct TBandLog {
  std::mutex Lock;
  std::vector<std::pair<int32_t, int32_t>> Bands;
  std::set<std::thread::id> Threads;
  std::atomic<int> Running{0}, Peak{0};

  void Run(int32_t first, int32_t last, int32_t ms) {
    const int now = ++Running;
    for (int peak = Peak.load(); now > peak && !Peak.compare_exchange_weak(peak, now);) {
    }
    {
      const std::lock_guard<std::mutex> hold(Lock);
      Bands.emplace_back(first, last);
      Threads.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    --Running;
  }
  std::vector<std::pair<int32_t, int32_t>> Sorted() {
    auto b = Bands;
    std::sort(b.begin(), b.end());
    return b;
  }
};

constexpr int64_t BigRow = int64_t(1) << 20;

// Rows 0..Rows-1, each written once by its band.
bool EveryRowOnce(const std::vector<int32_t>& rows) {
  for (size_t y = 0; y < rows.size(); ++y)
    if (rows[y] != 1) return false;
  return true;
}

}  // namespace

TEST(BandRunner, SameBandsForTheSameThreadCountAndNoMoreThreadsThanAllowed) {
  ThreadLimit restore;
  for (const int32_t count : {1, 2, 3, 7}) {
    SCOPED_TRACE(count);
    BE_SetMaxThreads(count);
    std::vector<std::pair<int32_t, int32_t>> first;
    for (int run = 0; run < 2; ++run) {
      TBandLog log;
      BE_ParallelRows(5, 104, BigRow, [&](int32_t a, int32_t b) { log.Run(a, b, 5); });
      const auto bands = log.Sorted();
      ASSERT_EQ(bands.size(), size_t(count));
      EXPECT_EQ(bands.front().first, 5);
      EXPECT_EQ(bands.back().second, 104);
      for (size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].first, bands[i - 1].second + 1);
      EXPECT_LE(log.Peak.load(), count);
      EXPECT_LE(log.Threads.size(), size_t(count));
      if (count == 1) {
        EXPECT_EQ(*log.Threads.begin(), std::this_thread::get_id());
      }
      if (run == 0) first = bands;
      EXPECT_EQ(bands, first);
    }
  }
}

TEST(BandRunner, NestedJobsRunOnTheirBandsThread) {
  ThreadLimit restore;
  BE_SetMaxThreads(4);
  std::vector<int32_t> outer(64, 0);
  std::atomic<int> strayInner{0}, badCopies{0};
  BE_ParallelRows(0, 63, BigRow, [&](int32_t a, int32_t b) {
    const auto self = std::this_thread::get_id();
    std::vector<int32_t> inner(500, 0);
    BE_ParallelRows(0, 499, BigRow, [&](int32_t c, int32_t d) {
      if (std::this_thread::get_id() != self) ++strayInner;
      for (int32_t y = c; y <= d; ++y) ++inner[size_t(y)];
    });
    std::vector<uint8_t> from(size_t(6) << 20, uint8_t(a)), to(from.size(), 0);
    BE_ParallelCopy(to.data(), from.data(), from.size());
    if (to != from || !EveryRowOnce(inner)) ++badCopies;
    for (int32_t y = a; y <= b; ++y) ++outer[size_t(y)];
  });
  EXPECT_EQ(strayInner.load(), 0);
  EXPECT_EQ(badCopies.load(), 0);
  EXPECT_TRUE(EveryRowOnce(outer));
}

// Bounded in a child process, so that a deadlock fails instead of hanging: jobs started from a
// band on a thread of its own, in a child forked while the workers existed.
TEST(BandRunner, JobsOfOtherThreadsInsideBandsAndForkedChildrenEnd) {
  ThreadLimit restore;
  BE_SetMaxThreads(4);
  std::vector<int32_t> warm(16, 0);
  BE_ParallelRows(0, 15, BigRow, [&](int32_t a, int32_t b) {
    for (int32_t y = a; y <= b; ++y) ++warm[size_t(y)];
  });
  ASSERT_TRUE(EveryRowOnce(warm));
  const bool ended = RunsBounded(
      [] {
        std::atomic<bool> ok{true};
        BE_ParallelRows(0, 7, BigRow, [&](int32_t, int32_t) {
          std::thread([&] {
            std::vector<int32_t> rows(300, 0);
            BE_ParallelRows(0, 299, BigRow, [&](int32_t c, int32_t d) {
              std::this_thread::sleep_for(std::chrono::milliseconds(2));
              for (int32_t y = c; y <= d; ++y) ++rows[size_t(y)];
            });
            if (!EveryRowOnce(rows)) ok = false;
          }).join();
        });
        if (!ok) _exit(4);
      },
      30, 4000);
  EXPECT_TRUE(ended);
}

TEST(BandRunner, FirstFailureIsRaisedAfterEveryBandEnded) {
  ThreadLimit restore;
  BE_SetMaxThreads(4);
  std::atomic<bool> zeroThrown{false};
  std::atomic<int> ended{0};
  std::string caught;
  try {
    BE_ParallelRows(0, 3, BigRow, [&](int32_t a, int32_t) {
      if (a == 0) {
        zeroThrown = true;
        throw std::runtime_error("band 0");
      }
      if (a == 2) {
        while (!zeroThrown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        throw std::runtime_error("band 2");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ++ended;
    });
  } catch (const std::runtime_error& e) {
    caught = e.what();
    EXPECT_EQ(ended.load(), 2);
  }
  EXPECT_EQ(caught, "band 0");
  // The workers live on after a failure.
  std::vector<int32_t> rows(40, 0);
  BE_ParallelRows(0, 39, BigRow, [&](int32_t a, int32_t b) {
    for (int32_t y = a; y <= b; ++y) ++rows[size_t(y)];
  });
  EXPECT_TRUE(EveryRowOnce(rows));
}

namespace {

// A wait pump for the test's own thread; its first pump runs a banded job, as a repaint might.
std::thread::id PumpThread;
std::atomic<int> Pumps{0};
bool InPump = false, NestedJobWhole = false;

int32_t TestPump(int32_t request) {
  if (request == 0) return std::this_thread::get_id() == PumpThread && !InPump ? 1 : 0;
  InPump = true;
  if (Pumps++ == 0) {
    std::vector<int32_t> rows(100, 0);
    BE_ParallelRows(0, 99, BigRow, [&](int32_t a, int32_t b) {
      for (int32_t y = a; y <= b; ++y) ++rows[size_t(y)];
    });
    NestedJobWhole = EveryRowOnce(rows);
  }
  InPump = false;
  return 1;
}

struct TTestPump {
  TTestPump() {
    PumpThread = std::this_thread::get_id();
    Pumps = 0;
    NestedJobWhole = false;
    BE_SetWaitPump(&TestPump);
  }
  ~TTestPump() { BE_SetWaitPump(nullptr); }
};

}  // namespace

TEST(BandRunner, APumpingCallerRunsNoBandAndPumpsWhileItWaits) {
  ThreadLimit restore;
  const TTestPump pump;
  for (const int32_t count : {1, 4}) {
    SCOPED_TRACE(count);
    BE_SetMaxThreads(count);
    Pumps = 0;
    TBandLog log;
    // 64 rows of 1 MB: large enough to pump. The bands end once the caller has pumped twice (or
    // after 10 s, which fails below).
    BE_ParallelRows(0, 63, BigRow, [&](int32_t a, int32_t b) {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (Pumps.load() < 2 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      log.Run(a, b, 0);
    });
    EXPECT_EQ(log.Bands.size(), size_t(count));
    EXPECT_EQ(log.Threads.count(std::this_thread::get_id()), 0u);
    EXPECT_GE(Pumps.load(), 2);
    EXPECT_TRUE(NestedJobWhole);
  }
  // A small job does not pump, and runs on the caller too.
  Pumps = 0;
  BE_SetMaxThreads(1);
  TBandLog log;
  BE_ParallelRows(0, 9, 1000, [&](int32_t a, int32_t b) { log.Run(a, b, 0); });
  EXPECT_EQ(Pumps.load(), 0);
  EXPECT_EQ(log.Threads.count(std::this_thread::get_id()), 1u);
}

// Painting beside the bands: the caller pumps as soon as the bands are handed out, however quick
// they are, and the job goes in more bands than workers, each row still computed once.
TEST(BandRunner, ACallerPaintingBesideTheBandsPumpsAtOnceInMoreBandsThanWorkers) {
  ThreadLimit restore;
  const TTestPump pump;
  BE_SetMaxThreads(3);
  TBandLog log;
  std::vector<int32_t> rows(64, 0);
  {
    const TbePaintBesideBands beside;
    BE_ParallelRows(0, 63, BigRow, [&](int32_t a, int32_t b) {
      log.Run(a, b, 0);
      for (int32_t y = a; y <= b; ++y) ++rows[size_t(y)];
    });
  }
  EXPECT_GE(Pumps.load(), 1);
  EXPECT_TRUE(NestedJobWhole);
  EXPECT_GT(log.Bands.size(), size_t(3));
  EXPECT_EQ(log.Threads.count(std::this_thread::get_id()), 0u);
  EXPECT_TRUE(EveryRowOnce(rows));
  const auto bands = log.Sorted();
  for (size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].first, bands[i - 1].second + 1);
}
