#include <gtest/gtest.h>

#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/vcl/VectorLevel.h"

namespace {

// The pixel programs run their tests once at each vector level this process may take: plain,
// AVX2 and the widest, so a kernel of any width is held to the same oracles. SSE4.1 kernels are
// compared with the plain ones inside their tests.
class TEveryVectorLevel : public ::testing::EmptyTestEventListener {
 public:
  TEveryVectorLevel() {
    const TVectorLevel top = VectorLevel_Top();
    for (const TVectorLevel level : {TVectorLevel::Plain, std::min(TVectorLevel::Avx2, top), top})
      if (Levels.back() != level) Levels.push_back(level);
  }
  int Count() const { return int(Levels.size()); }
  void OnTestIterationStart(const ::testing::UnitTest&, int Iteration) override {
    const TVectorLevel level = Levels[size_t(Iteration) % Levels.size()];
    VectorLevel_Set(level);
    std::printf("[ vector level %s ]\n", VectorLevel_Name(level));
    std::fflush(stdout);
  }

 private:
  std::vector<TVectorLevel> Levels{TVectorLevel::Plain};
};

}  // namespace

// Every test executable owns one QApplication so that canvases, fonts and widgets work offscreen.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                  : qgetenv("QT_QPA_PLATFORM"));
  // Keep tests away from the user's own settings and data.
  QStandardPaths::setTestModeEnabled(true);
  bool everyLevel = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--kg_every_vector_level") == 0) {
      everyLevel = true;
      for (int j = i; j < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  QApplication app(argc, argv);
  if (everyLevel) {
    auto* levels = new TEveryVectorLevel;
    GTEST_FLAG_SET(repeat, levels->Count());
    ::testing::UnitTest::GetInstance()->listeners().Append(levels);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
