// How many band workers a job may use, and the runs of rows they take in turns.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/vcl/RowBands.h"
#include "support/TempFolder.h"

namespace {

int AllowedCores() {
  cpu_set_t allowed;
  EXPECT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  return CPU_COUNT(&allowed);
}

}  // namespace

// A process bound to one core (taskset -c 0) starts one worker, not one per core of the machine.
TEST(RowBands, ATaskBoundToOneCoreGetsOneWorker) {
  BE_SetMaxThreads(0);
  int cores = 0, workers = 0;
  std::thread([&] {
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &all)) {
        CPU_SET(c, &one);
        break;
      }
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    cores = BE_UsableCores();
    workers = BE_MaxThreads();
  }).join();
  EXPECT_EQ(cores, 1);
  EXPECT_EQ(workers, 1);
}

// A container's CPU quota (cgroup v2 cpu.max, quota over period, rounded up) of the process's own
// group or of any group above it limits the cores, within those the affinity allows.
TEST(RowBands, TheGroupsCpuQuotaLimitsTheCores) {
  struct Case {
    const char* Name;
    const char* Membership;
    std::vector<std::pair<const char*, const char*>> Limits;  // group folder, cpu.max
    int Cores;                                                // 0: the cores the affinity allows
  };
  const Case cases[] = {
      {"own group", "0::/box/app\n", {{"box/app", "150000 100000\n"}}, 2},
      {"parent's quota, own unlimited", "0::/box/app\n", {{"box", "100000 100000\n"}, {"box/app", "max 100000\n"}}, 1},
      {"a part of a core is one", "0::/box\n", {{"box", "25000 100000\n"}}, 1},
      {"the tightest of several", "0::/a/b/c\n", {{"a", "300000 100000"}, {"a/b", "200000 100000"}}, 2},
      {"no limit", "0::/box\n", {{"box", "max 100000\n"}}, 0},
      {"no unified group", "4:memory:/box\n1:cpu:/box\n", {{"box", "100000 100000\n"}}, 0},
  };
  const int allowed = AllowedCores();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempFolder root;
    for (const auto& [group, limit] : c.Limits) {
      ASSERT_TRUE(QDir(root.Path()).mkpath(QString::fromLatin1(group)));
      QFile f(root.File(QString::fromLatin1(group) + QStringLiteral("/cpu.max")));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(limit);
    }
    QFile membership(root.File(QStringLiteral("cgroup")));
    ASSERT_TRUE(membership.open(QIODevice::WriteOnly));
    membership.write(c.Membership);
    membership.close();
    EXPECT_EQ(BE_UsableCores(root.File(QStringLiteral("cgroup")).toLocal8Bit().constData(),
                             root.Path().toLocal8Bit().constData()),
              c.Cores ? std::min(c.Cores, allowed) : allowed);
  }
}

// The runs the threads take in turns cover every row once, in runs of at least the least rows (but
// a single run of fewer), one alone on one thread; each run is a share of the rows left, so none
// but the last (which takes a remainder shorter than the least) is longer than the one before.
TEST(RowBands, RunsTakenInTurnsCoverEveryRowOnce) {
  struct Case {
    int32_t First, Last, MinRows, Threads;
    bool Single;
  };
  const Case cases[] = {{0, 3999, 96, 8, false}, {5, 460, 96, 8, false}, {0, 3999, 96, 1, true},
                        {0, 40, 96, 8, true},    {0, 0, 1, 4, true},      {0, 99, 1, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.First << ".." << c.Last << " runs of " << c.MinRows << " rows, " << c.Threads
                                    << " threads");
    BE_SetMaxThreads(c.Threads);
    std::mutex lock;
    std::vector<int32_t> times(size_t(c.Last + 1));
    std::map<int32_t, int32_t> runs;  // first row, rows
    BE_ParallelRuns(c.First, c.Last, c.MinRows, 1 << 20, [&](const TbeTakeRun& take) {
      for (int32_t y0 = 0, y1 = 0; take(y0, y1);) {
        const std::lock_guard<std::mutex> hold(lock);
        runs[y0] = y1 - y0 + 1;
        for (int32_t y = y0; y <= y1; ++y) ++times[size_t(y)];
      }
    });
    BE_SetMaxThreads(0);
    for (int32_t y = 0; y <= c.Last; ++y) ASSERT_EQ(times[size_t(y)], y >= c.First ? 1 : 0) << y;
    if (c.Single) {
      EXPECT_EQ(runs.size(), 1u);
      continue;
    }
    const int32_t rows = c.Last - c.First + 1;
    EXPECT_GE(runs.size(), size_t(std::min(rows / c.MinRows, c.Threads + 1)));
    EXPECT_LE(runs.begin()->second, std::max(c.MinRows, (rows + 2 * c.Threads - 1) / (2 * c.Threads)));
    int32_t before = rows;
    for (auto it = runs.begin(); it != runs.end(); ++it) {
      EXPECT_GE(it->second, c.MinRows) << it->first;
      if (std::next(it) != runs.end()) {
        EXPECT_LE(it->second, before) << it->first;
      }
      EXPECT_LT(it->second, before + 2 * c.MinRows) << it->first;
      before = it->second;
    }
  }
}
