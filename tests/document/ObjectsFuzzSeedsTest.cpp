/*
 * Replays stored seed inputs through the fuzz check functions, so an ordinary test run covers
 * those readers too.
 */
#include <gtest/gtest.h>

#include "fuzz/ObjectsFuzzChecks.h"
#include "fuzz/ProjectFuzzChecks.h"
#include "support/ReplaySeeds.h"

TEST(FuzzSeeds, ObjectsFileReaderSeeds) { ReplaySeeds(QStringLiteral("objects"), KgFuzz_ObjectsReader); }

TEST(FuzzSeeds, ProjectReaderSeeds) {
  ReplaySeeds(QStringLiteral("project"), KgFuzz_ProjectReader);
  ReplaySeeds(QStringLiteral("snapshot"), KgFuzz_SnapshotReader);
}
