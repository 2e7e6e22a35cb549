// The benchmarks' main: Google Benchmark's own, and then the ends the benchmarks asked for while
// the main thread's thread-local data still lives.
#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>

#include <fstream>
#include <utility>
#include <vector>

#include "platform/vcl/MemoryRoom.h"
#include "platform/vcl/VectorLevel.h"

namespace {

std::vector<std::function<void()>>& Ends() {
  static std::vector<std::function<void()>> ends;
  return ends;
}

}  // namespace

void Bench_AtEnd(std::function<void()> End) { Ends().push_back(std::move(End)); }

void Bench_EnsureApplication() {
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kg_bench";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

int64_t Bench_StatusBytes(const std::string& Key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, Key.size(), Key) == 0) return std::stoll(line.substr(Key.size())) * 1024;
  return -1;
}

bool Bench_ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return bool(clear.flush());
}

int64_t Bench_StartPeak(benchmark::State& State) {
  KG_ReleaseKeptPixels();
  malloc_trim(0);
  if (!Bench_ResetPeak()) {
    State.SkipWithError("the peak memory cannot be reset here (/proc/self/clear_refs)");
    return -1;
  }
  return Bench_StatusBytes("VmRSS:");
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The level the kernels take, within KG_VECTOR_LEVEL and the processor's: the tables say which.
  benchmark::AddCustomContext("vector_level", VectorLevel_Name(VectorLevel()));
  benchmark::RunSpecifiedBenchmarks();
  while (!Ends().empty()) {
    const std::function<void()> end = std::move(Ends().back());
    Ends().pop_back();
    end();
  }
  benchmark::Shutdown();
  return 0;
}
