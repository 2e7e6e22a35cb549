// The benchmarks' main: Google Benchmark's own, and then the ends the benchmarks asked for while
// the main thread's thread-local data still lives.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>

#include <utility>
#include <vector>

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

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  while (!Ends().empty()) {
    const std::function<void()> end = std::move(Ends().back());
    Ends().pop_back();
    end();
  }
  benchmark::Shutdown();
  return 0;
}
