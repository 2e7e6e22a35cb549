// KG_VECTOR_LEVEL caps the vector level: a level above the processor's changes nothing. The
// processor here is the one valgrind emulates (which has no AVX-512 steps), so that a level one
// higher than it can be asked for on any machine: a level taken as asked would run instructions
// the processor lacks and die of them.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "platform/vcl/ByteTables.h"
#include "platform/vcl/VectorLevel.h"

namespace {

// What a child run reports: its level and the sum of a filter's bytes (-1: none).
struct TChildReport {
  int ExitCode = -1;
  std::string Level;
  long long Bytes = -1;
  QString Output;
};

TChildReport RunChild(const QString& valgrind, const char* cap) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("KG_VECTOR_LEVEL"));
  // A sharded run's shard would filter the child's one test away.
  for (const char* shard : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
    env.remove(QString::fromLatin1(shard));
  if (cap) env.insert(QStringLiteral("KG_VECTOR_LEVEL"), QString::fromLatin1(cap));
  env.insert(QStringLiteral("KG_VECTOR_LEVEL_CHILD"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(valgrind, {QStringLiteral("--tool=none"), QStringLiteral("-q"), QCoreApplication::applicationFilePath(),
                         QStringLiteral("--gtest_filter=VectorLevelChild.*")});
  TChildReport r;
  if (!child.waitForFinished(180000)) child.kill();
  child.waitForFinished();
  r.Output = QString::fromLocal8Bit(child.readAll());
  r.ExitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  for (const QString& line : r.Output.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("level: "))) r.Level = line.mid(7).trimmed().toStdString();
    if (line.startsWith(QLatin1String("bytes: "))) r.Bytes = line.mid(7).trimmed().toLongLong();
  }
  return r;
}

}  // namespace

// The child: the level its kernels take and a tone table run over a row at that level (64 bytes a
// step with AVX-512, 32 with AVX2). Nothing outside a child run.
TEST(VectorLevelChild, ReportsItsLevelAndRunsATable) {
  if (!std::getenv("KG_VECTOR_LEVEL_CHILD")) GTEST_SKIP() << "run by VectorLevel.AboveTheProcessorsLevelIsCapped";
  VectorLevel_Set(VectorLevel_Top());
  TByteTable table;
  for (size_t v = 0; v < 256; ++v) table[v] = uint8_t(255 - v / 2);
  const TByteTable* tables[] = {&table};
  std::vector<uint8_t> row(4099);
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 7 + i / 13);
  ByteTables_Run(ByteTables_For(1, 1, tables), row.data(), row.size());
  std::printf(
      "level: %s\nbytes: %lld\n", VectorLevel_Name(VectorLevel()),
      std::accumulate(row.begin(), row.end(), 0LL, [](long long a, uint8_t b) { return a * 31 % 1000003 + b; }));
}

TEST(VectorLevel, AboveTheProcessorsLevelIsCapped) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "valgrind does not run a sanitized program";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "valgrind does not run a sanitized program";
#endif
#endif
  if (VectorLevel() != VectorLevel_Top()) GTEST_SKIP() << "the children take their own level: run once, at the top";
  const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
  if (valgrind.isEmpty()) GTEST_SKIP() << "needs valgrind (scripts/setup installs it)";
  const TChildReport own = RunChild(valgrind, nullptr);
  ASSERT_EQ(own.ExitCode, 0) << own.Output.toStdString();
  ASSERT_FALSE(own.Level.empty()) << own.Output.toStdString();
  int32_t level = 0;
  while (level < 3 && own.Level != VectorLevel_Name(TVectorLevel(level))) ++level;
  if (level == 3) GTEST_SKIP() << "the emulated processor has every level";
  const char* above = VectorLevel_Name(TVectorLevel(level + 1));
  const TChildReport capped = RunChild(valgrind, above);
  EXPECT_EQ(capped.ExitCode, 0) << "KG_VECTOR_LEVEL=" << above << ":\n" << capped.Output.toStdString();
  EXPECT_EQ(capped.Level, own.Level) << "KG_VECTOR_LEVEL=" << above;
  EXPECT_EQ(capped.Bytes, own.Bytes);
}
