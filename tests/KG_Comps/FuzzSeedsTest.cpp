#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "fuzz/CompsFuzzChecks.h"

namespace {
void ReplaySeeds(const QString& folder, bool (*check)(const QByteArray&)) {
  const QDir dir(QStringLiteral(KG_SOURCE_DIR "/fuzz/corpus/") + folder);
  const QStringList seeds = dir.entryList(QDir::Files, QDir::Name);
  ASSERT_FALSE(seeds.isEmpty()) << dir.path().toStdString();
  for (const QString& name : seeds) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(check(f.readAll())) << name.toStdString();
  }
}
}  // namespace

TEST(FuzzSeeds, CurveFileReaderSeeds) { ReplaySeeds(QStringLiteral("kcc"), KgFuzz_KccReader); }

TEST(FuzzSeeds, PaletteFileReaderSeeds) { ReplaySeeds(QStringLiteral("kpl"), KgFuzz_KplReader); }
