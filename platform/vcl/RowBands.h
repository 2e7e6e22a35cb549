#pragma once
// Splits a range of rows into bands run on several threads. Every row is computed by one band
// and no band reads what another writes, so the result is the same for any number of threads.
#include <cstdint>
#include <cstddef>
#include <functional>

// Runs Body(firstRow, lastRow) (inclusive) over First..Last; small jobs run on the calling thread.
// CostPerRow is a rough count of the bytes a row touches. The first exception of a band is raised
// again in the caller after every band has ended.
void BE_ParallelRows(int32_t first, int32_t last, int64_t costPerRow,
                     const std::function<void(int32_t, int32_t)>& body);

// A wait pump: Pump(0) says whether the calling thread may pump now (the GUI thread, not inside
// a pump already); Pump(1) pumps once. While a large job runs on a thread that may pump, that
// thread leaves every band to the workers and pumps about every 50 ms, so the window keeps
// painting; the bands and their results are the same. Null: no pump (the default).
using TBandsWaitPump = int32_t (*)(int32_t Request);
void BE_SetWaitPump(TBandsWaitPump Pump);
TBandsWaitPump BE_WaitPump();

// While one lives, a pumping caller's jobs also pump once as soon as their bands are handed out, so
// that the window paints what changed just before beside the bands, and go in several bands a
// worker, so that the worker whose core the painting thread shares does not hold the job's end.
class TbePaintBesideBands {
 public:
  TbePaintBesideBands();
  ~TbePaintBesideBands();
  TbePaintBesideBands(const TbePaintBesideBands&) = delete;
  TbePaintBesideBands& operator=(const TbePaintBesideBands&) = delete;
};

// Runs of rows that the threads take in turns as they come free, so that a thread that starts late
// or is held up elsewhere takes fewer: First..Last in runs of at least MinRows rows (one run on one
// thread), each a share of the rows not yet taken, so they shrink towards the end and the threads
// end together. Body(take) runs once on each thread taking part, keeping its own state from run to
// run; take(y0, y1) gives its next run, false when none is left.
using TbeTakeRun = std::function<bool(int32_t&, int32_t&)>;
void BE_ParallelRuns(int32_t first, int32_t last, int32_t minRows, int64_t costPerRow,
                     const std::function<void(const TbeTakeRun&)>& body);

// Copies Bytes from Source to Dest (not overlapping) in bands on several threads when it is large.
void BE_ParallelCopy(void* dest, const void* source, size_t bytes);

// The name of the workers that run the bands (as the system lists threads); they last from the
// first banded job to the program's end.
inline constexpr char BE_BandWorkerName[] = "band worker";

// The cores this process may use: those its CPU affinity allows, within the CPU quota of its
// control groups (cgroup v2 cpu.max, rounded up). The files are named for tests.
int32_t BE_UsableCores(const char* ProcCgroup = "/proc/self/cgroup", const char* CgroupRoot = "/sys/fs/cgroup");
// The largest number of threads a job may use (at least 1); the default is the number of cores
// this process may use.
int32_t BE_MaxThreads();
void BE_SetMaxThreads(int32_t count);

// A large scratch buffer of bytes, uninitialised. Big buffers come from the picture blocks (huge
// pages, and warm blocks freed before), which makes first touches far cheaper.
class TbeScratchBuffer {
 public:
  explicit TbeScratchBuffer(size_t bytes);
  ~TbeScratchBuffer();
  TbeScratchBuffer(const TbeScratchBuffer&) = delete;
  TbeScratchBuffer& operator=(const TbeScratchBuffer&) = delete;
  uint8_t* Data() const { return Bytes; }

 private:
  uint8_t* Bytes = nullptr;
  size_t Length = 0;
};
