// The benchmarks' main: the library's own, then the work benchmarks left for the end.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<std::function<void()>>& AtEnd() {
  static std::vector<std::function<void()>> work;
  return work;
}

}  // namespace

void BenchAtEnd(std::function<void()> Work) { AtEnd().push_back(std::move(Work)); }

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Last registered, first done.
  for (auto it = AtEnd().rbegin(); it != AtEnd().rend(); ++it) (*it)();
  AtEnd().clear();
  return 0;
}
