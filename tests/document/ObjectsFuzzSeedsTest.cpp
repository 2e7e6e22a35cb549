#include <gtest/gtest.h>

#include "fuzz/ObjectsFuzzChecks.h"
#include "fuzz/ProjectFuzzChecks.h"
#include "support/ReplaySeeds.h"

TEST(FuzzSeeds, ObjectsFileReaderSeeds) { ReplaySeeds(QStringLiteral("objects"), KgFuzz_ObjectsReader); }

TEST(FuzzSeeds, ProjectReaderSeeds) {
  const QString saved = G_InstanceTempFolder;
  ReplaySeeds(QStringLiteral("project"), KgFuzz_ProjectReader);
  ReplaySeeds(QStringLiteral("snapshot"), KgFuzz_SnapshotReader);
  G_InstanceTempFolder = saved;
}
