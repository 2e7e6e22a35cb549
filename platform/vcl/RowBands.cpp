#include "platform/vcl/RowBands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

std::atomic<int32_t> MaxThreads{0};
std::atomic<TBandsWaitPump> WaitPump{nullptr};

// A job touching at least this many bytes may keep the caller waiting long enough to pump.
constexpr int64_t MinCostToPump = int64_t(32) << 20;
constexpr auto PumpInterval = std::chrono::milliseconds(50);

// Below this much work per thread, starting threads costs more than it saves.
constexpr int64_t MinCostPerThread = 256 * 1024;

}  // namespace

int32_t BE_MaxThreads() {
  const int32_t n = MaxThreads.load();
  if (n > 0) return n;
  return int32_t(std::max(1u, std::min(std::thread::hardware_concurrency(), 16u)));
}

void BE_SetMaxThreads(int32_t count) { MaxThreads = std::max(0, count); }

void BE_SetWaitPump(TBandsWaitPump Pump) { WaitPump = Pump; }

TBandsWaitPump BE_WaitPump() { return WaitPump.load(); }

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
  const int64_t rows = int64_t(last) - first + 1;
  const int64_t byCost = std::max<int64_t>(1, rows * std::max<int64_t>(1, costPerRow) / MinCostPerThread);
  const int32_t threads = int32_t(std::min<int64_t>({BE_MaxThreads(), byCost, rows}));
  const TBandsWaitPump pump = WaitPump.load();
  const bool pumping = pump && rows * std::max<int64_t>(1, costPerRow) >= MinCostToPump && pump(0) != 0;
  if (threads <= 1 && !pumping) {
    body(first, last);
    return;
  }
  std::exception_ptr failure;
  std::mutex failureLock;
  std::condition_variable ended;
  int32_t running = 0;
  std::vector<std::thread> pool;
  pool.reserve(size_t(threads));
  auto band = [&](int32_t t) {
    const int32_t b0 = int32_t(first + rows * t / threads);
    const int32_t b1 = int32_t(first + rows * (t + 1) / threads - 1);
    try {
      body(b0, b1);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  // A pumping caller runs no band itself: band 0 goes to a worker too.
  const int32_t own = pumping ? 0 : 1;
  auto worker = [&](int32_t t) {
    band(t);
    const std::lock_guard<std::mutex> hold(failureLock);
    --running;
    ended.notify_all();
  };
  int32_t started = own;
  try {
    for (; started < threads; ++started) {
      {
        const std::lock_guard<std::mutex> hold(failureLock);
        ++running;
      }
      try {
        pool.emplace_back(worker, started);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failureLock);
        --running;
        throw;
      }
    }
  } catch (...) {
    // Too few threads could be started: the calling thread runs the bands left over.
    for (int32_t t = started; t < threads; ++t) band(t);
  }
  if (own) band(0);
  if (pumping) {
    std::unique_lock<std::mutex> hold(failureLock);
    while (running > 0)
      if (!ended.wait_for(hold, PumpInterval, [&] { return running == 0; })) {
        hold.unlock();
        pump(1);
        hold.lock();
      }
  }
  for (auto& th : pool) th.join();
  if (failure) std::rethrow_exception(failure);
}
