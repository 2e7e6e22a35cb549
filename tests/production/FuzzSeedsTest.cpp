/*
 * Replays stored seeds through the album project and batch script readers as ordinary tests.
 */
#include <gtest/gtest.h>

#include "fuzz/ProductionFuzzChecks.h"
#include "support/ReplaySeeds.h"

TEST(FuzzSeeds, AlbumProjectReaderSeeds) { ReplaySeeds(QStringLiteral("wpf"), KgFuzz_WebProjectReader); }

TEST(FuzzSeeds, BatchScriptReaderSeeds) { ReplaySeeds(QStringLiteral("kbs"), KgFuzz_BatchScriptReader); }
