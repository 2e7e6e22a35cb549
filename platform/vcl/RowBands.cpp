#include "platform/vcl/RowBands.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/BandFloor.h"

namespace {

std::atomic<int32_t> MaxThreads{0};
std::atomic<int64_t> BandFloor{0};  // 0: MinCostPerThread
std::atomic<TBandsWaitPump> WaitPump{nullptr};
// Scopes of TbePaintBesideBands alive (only a thread that may pump heeds them).
std::atomic<int32_t> PaintBeside{0};
constexpr int32_t BandsPerWorkerBesidePaint = 4;

// A job touching at least this many bytes may keep the caller waiting long enough to pump.
constexpr int64_t MinCostToPump = int64_t(32) << 20;
constexpr auto PumpInterval = std::chrono::milliseconds(50);

// Below this much work per thread, starting threads costs more than it saves.
constexpr int64_t MinCostPerThread = 256 * 1024;

// Set while the thread runs a band: a band's own banded steps then run on it inline, as waiting
// for workers that may all be running bands of the same job could never end. The flag sits under
// a thread key rather than in thread storage: this file is also linked into the imaging engine's
// library, which is loaded and unloaded at every call, and the leak checker's thread tracer read
// the unloaded library's stale thread storage records and crashed.
pthread_key_t InsideBandKey() {
  static const pthread_key_t Key = [] {
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0) std::abort();
    // Run when the program ends or, in the engine's library, when the library goes.
    std::atexit([] { pthread_key_delete(InsideBandKey()); });
    return key;
  }();
  return Key;
}

char BandMark;  // what the key holds while set

bool InsideBand() { return pthread_getspecific(InsideBandKey()) != nullptr; }

struct TBandScope {
  TBandScope() { pthread_setspecific(InsideBandKey(), &BandMark); }
  ~TBandScope() { pthread_setspecific(InsideBandKey(), nullptr); }
  TBandScope(const TBandScope&) = delete;
  TBandScope& operator=(const TBandScope&) = delete;
};

// One call's bands, on the caller's stack. Its counters and failure are guarded by the pool's lock.
struct TBandJob {
  TBandJob(const std::function<void(int32_t, int32_t)>& body, int32_t first, int64_t rows, int32_t bands)
      : Body(body), First(first), Rows(rows), Bands(bands), Unfinished(bands) {}
  const std::function<void(int32_t, int32_t)>& Body;
  const int32_t First;
  const int64_t Rows;
  const int32_t Bands;
  int32_t Next = 0;  // the next band to be taken
  int32_t Unfinished;
  std::exception_ptr Failure;  // the first a band raised
  std::condition_variable Ended;
};

// Workers that last from the first banded job to the program's end. Every thread taking part in
// a job (its caller too) takes the job's next band until none is left, so a job never waits for a
// worker busy elsewhere while its caller could run the band itself.
class TWorkerPool {
 public:
  // Queues Job and has up to Wanted workers (started now if need be) take its bands; returns how
  // many there are.
  int32_t Post(TBandJob& job, int32_t wanted) {
    const std::lock_guard<std::mutex> hold(Lock);
    while (!Stopping && int32_t(Workers.size()) < wanted) {
      try {
        Workers.emplace_back([this] { Serve(); });
      } catch (...) {
        // No more threads: the job runs on those there are, or on the caller.
        break;
      }
    }
    const int32_t helpers = std::min(wanted, int32_t(Workers.size()));
    if (helpers == 0) return 0;
    Jobs.push_back(&job);
    for (int32_t i = 0; i < helpers; ++i) Work.notify_one();
    return helpers;
  }

  // Runs the job's next band on the calling thread; false when every band is taken.
  bool RunOne(TBandJob& job) {
    std::unique_lock<std::mutex> hold(Lock);
    const int32_t band = Take(job);
    if (band < 0) return false;
    Run(job, band, hold);
    return true;
  }

  void Wait(TBandJob& job) {
    std::unique_lock<std::mutex> hold(Lock);
    job.Ended.wait(hold, [&] { return job.Unfinished == 0; });
  }

  void WaitPumping(TBandJob& job, TBandsWaitPump pump, bool pumpAtOnce) {
    auto pumpOnce = [&] {
      try {
        pump(1);
      } catch (...) {
        // The workers still use the job on this stack: it must end before the error goes up.
        Wait(job);
        throw;
      }
    };
    if (pumpAtOnce) pumpOnce();
    std::unique_lock<std::mutex> hold(Lock);
    while (!job.Ended.wait_for(hold, PumpInterval, [&] { return job.Unfinished == 0; })) {
      hold.unlock();
      pumpOnce();
      hold.lock();
    }
  }

  // A forked child has none of the workers, and none of the threads whose jobs were queued: it
  // leaves them (unjoinable there) and starts its own workers when it needs them. The lock is held
  // across the fork, so that the child's copy is not held by a thread it has not got.
  void BeforeFork() { Lock.lock(); }
  void AfterForkInParent() { Lock.unlock(); }
  void AfterForkInChild() {
    static std::vector<std::thread>* left = nullptr;
    if (!left) left = new std::vector<std::thread>;
    for (auto& worker : Workers) left->push_back(std::move(worker));
    Workers.clear();
    Jobs.clear();
    // The copy still counts the parent's sleeping workers among its waiters: a fresh one in its
    // place (the pool is never destroyed, nor is the copy).
    new (&Work) std::condition_variable;
    Lock.unlock();
  }

  // Lets the workers finish the jobs queued and ends them. Jobs posted afterwards run on their caller.
  void Stop() {
    std::vector<std::thread> ending;
    {
      const std::lock_guard<std::mutex> hold(Lock);
      Stopping = true;
      ending.swap(Workers);
    }
    Work.notify_all();
    for (auto& worker : ending) worker.join();
    // Nothing of the pool is left on the heap: the engine's library, which has a pool of its own,
    // is unloaded after every call.
    const std::lock_guard<std::mutex> hold(Lock);
    std::vector<TBandJob*>().swap(Jobs);
  }

 private:
  // The job's next band, or -1; the job leaves the queue with its last band. Under the lock.
  int32_t Take(TBandJob& job) {
    if (job.Next >= job.Bands) return -1;
    const int32_t band = job.Next++;
    if (job.Next == job.Bands) {
      const auto at = std::find(Jobs.begin(), Jobs.end(), &job);
      if (at != Jobs.end()) Jobs.erase(at);
    }
    return band;
  }

  // Runs a band taken under the lock (held on entry and on return, released meanwhile).
  void Run(TBandJob& job, int32_t band, std::unique_lock<std::mutex>& hold) {
    hold.unlock();
    const int32_t b0 = int32_t(job.First + job.Rows * band / job.Bands);
    const int32_t b1 = int32_t(job.First + job.Rows * (band + 1) / job.Bands - 1);
    std::exception_ptr failure;
    try {
      const TBandScope scope;
      job.Body(b0, b1);
    } catch (...) {
      failure = std::current_exception();
    }
    hold.lock();
    if (failure && !job.Failure) job.Failure = failure;
    // Notified under the lock: the caller may leave, ending the job, as soon as it gets the lock.
    if (--job.Unfinished == 0) job.Ended.notify_all();
  }

  void Serve() {
    pthread_setname_np(pthread_self(), BE_BandWorkerName);
    std::unique_lock<std::mutex> hold(Lock);
    for (;;) {
      Work.wait(hold, [&] { return Stopping || !Jobs.empty(); });
      if (Jobs.empty()) return;
      TBandJob& job = *Jobs.front();
      Run(job, Take(job), hold);
    }
  }

  std::mutex Lock;
  std::condition_variable Work;
  std::vector<TBandJob*> Jobs;  // jobs with bands not yet taken, oldest first
  std::vector<std::thread> Workers;
  bool Stopping = false;
};

// Made on first use and never destroyed, so that a banded job from a static destructor still
// runs (on its caller); the workers end at exit (or when a library holding this pool is
// unloaded), before the statics made earlier are destroyed.
TWorkerPool& Pool() {
  alignas(TWorkerPool) static unsigned char place[sizeof(TWorkerPool)];
  static TWorkerPool* const pool = [] {
    auto* made = new (place) TWorkerPool;
    std::atexit([] { Pool().Stop(); });
    pthread_atfork([] { Pool().BeforeFork(); }, [] { Pool().AfterForkInParent(); }, [] { Pool().AfterForkInChild(); });
    return made;
  }();
  return *pool;
}

}  // namespace

int32_t BE_UsableCores(const char* ProcCgroup, const char* CgroupRoot) {
  int32_t cores = int32_t(std::max(1u, std::thread::hardware_concurrency()));
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = std::max(1, CPU_COUNT(&allowed));
  // The quota of each group from the process's own up to the root: "max" or none sets no limit.
  std::ifstream groups(ProcCgroup);
  for (std::string line; std::getline(groups, line);) {
    if (line.rfind("0::/", 0) != 0) continue;
    for (std::string group = line.substr(3);; group.resize(std::max<size_t>(1, group.rfind('/')))) {
      std::ifstream limit(CgroupRoot + (group == "/" ? std::string() : group) + "/cpu.max");
      long long quota = 0, period = 0;
      if (limit >> quota >> period && quota > 0 && period > 0)
        cores = std::min(cores, int32_t(std::max(1LL, (quota + period - 1) / period)));
      if (group.size() <= 1) break;
    }
  }
  return cores;
}

int32_t BE_MaxThreads() {
  const int32_t n = MaxThreads.load();
  if (n > 0) return n;
  return std::min(BE_UsableCores(), 16);
}

void BE_SetMaxThreads(int32_t count) { MaxThreads = std::max(0, count); }

void BE_SetBandFloor(int64_t Bytes) { BandFloor = std::max<int64_t>(0, Bytes); }

int64_t BE_BandFloor() { return BandFloor.load(); }

void BE_SetWaitPump(TBandsWaitPump Pump) { WaitPump = Pump; }

TbePaintBesideBands::TbePaintBesideBands() { ++PaintBeside; }

TbePaintBesideBands::~TbePaintBesideBands() { --PaintBeside; }

TBandsWaitPump BE_WaitPump() { return WaitPump.load(); }

void BE_ParallelRuns(int32_t first, int32_t last, int32_t minRows, int64_t costPerRow,
                     const std::function<void(const TbeTakeRun&)>& body) {
  if (last < first) return;
  const int64_t rows = int64_t(last) - first + 1;
  const int32_t threads = BE_MaxThreads();
  // One thread, or too few rows for two runs: a single run, through the bands as any other job.
  const int64_t least = threads <= 1 || rows < 2 * int64_t(std::max(1, minRows)) ? rows : std::max(1, minRows);
  // Each run takes a share of the rows left, so the runs shrink towards the end and the threads
  // finish together even where rows or cores are not equally fast; none is shorter than the least
  // (the last takes what would be left shorter).
  std::atomic<int64_t> next{first};
  const TbeTakeRun take = [&](int32_t& y0, int32_t& y1) {
    int64_t at = next.load(std::memory_order_relaxed);
    for (;;) {
      const int64_t left = int64_t(last) + 1 - at;
      if (left <= 0) return false;
      int64_t n = std::max(least, (left + 2 * threads - 1) / (2 * threads));
      if (left - n < least) n = left;
      if (next.compare_exchange_weak(at, at + n, std::memory_order_relaxed)) {
        y0 = int32_t(at);
        y1 = int32_t(at + n - 1);
        return true;
      }
    }
  };
  const int32_t bodies = int32_t(std::min<int64_t>(threads, rows / least));
  BE_ParallelRows(0, bodies - 1, costPerRow * (rows / bodies), [&](int32_t, int32_t) { body(take); });
}

void BE_ParallelCopy(void* dest, const void* source, size_t bytes) {
  constexpr size_t Block = 1 << 20;
  const int64_t blocks = int64_t((bytes + Block - 1) / Block);
  if (blocks <= 1) {
    if (bytes) std::memcpy(dest, source, bytes);
    return;
  }
  BE_ParallelRows(0, int32_t(blocks - 1), int64_t(Block), [&](int32_t First, int32_t Last) {
    const size_t from = size_t(First) * Block, to = std::min(bytes, size_t(Last + 1) * Block);
    std::memcpy(static_cast<uint8_t*>(dest) + from, static_cast<const uint8_t*>(source) + from, to - from);
  });
}

void BE_ParallelRows(int32_t first, int32_t last, int64_t costPerRow,
                     const std::function<void(int32_t, int32_t)>& body) {
  if (last < first) return;
  // A band's own banded steps run inline: its thread is already one of the job's.
  if (InsideBand()) {
    body(first, last);
    return;
  }
  const int64_t rows = int64_t(last) - first + 1;
  const int64_t floor = BandFloor.load();
  const int64_t byCost =
      std::max<int64_t>(1, rows * std::max<int64_t>(1, costPerRow) / (floor > 0 ? floor : MinCostPerThread));
  const int32_t threads = int32_t(std::min<int64_t>({BE_MaxThreads(), byCost, rows}));
  const TBandsWaitPump pump = WaitPump.load();
  const bool pumping = pump && rows * std::max<int64_t>(1, costPerRow) >= MinCostToPump && pump(0) != 0;
  if (threads <= 1 && !pumping) {
    const TBandScope scope;
    body(first, last);
    return;
  }
  const bool paintBeside = pumping && PaintBeside.load() > 0;
  const int32_t bands =
      paintBeside ? int32_t(std::min<int64_t>(rows, int64_t(threads) * BandsPerWorkerBesidePaint)) : threads;
  TBandJob job(body, first, rows, bands);
  TWorkerPool& pool = Pool();
  // A pumping caller runs no band itself: every band goes to a worker, unless none could start.
  const int32_t helpers = pool.Post(job, pumping ? threads : threads - 1);
  if (pumping && helpers > 0) {
    pool.WaitPumping(job, pump, paintBeside);
  } else {
    while (pool.RunOne(job)) {
    }
    pool.Wait(job);
  }
  if (job.Failure) std::rethrow_exception(job.Failure);
}
