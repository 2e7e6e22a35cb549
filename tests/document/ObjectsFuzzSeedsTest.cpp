#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "fuzz/ObjectsFuzzChecks.h"

TEST(FuzzSeeds, ObjectsFileReaderSeeds) {
  const QDir dir(QStringLiteral(KG_SOURCE_DIR "/fuzz/corpus/objects"));
  const QStringList seeds = dir.entryList(QDir::Files, QDir::Name);
  ASSERT_FALSE(seeds.isEmpty()) << dir.path().toStdString();
  for (const QString& name : seeds) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(KgFuzz_ObjectsReader(f.readAll())) << name.toStdString();
  }
}
