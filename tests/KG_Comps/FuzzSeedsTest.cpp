/*
 * Replays the stored kcc and kpl seeds through the two file readers' fuzz checks.
 */
#include <gtest/gtest.h>

#include "fuzz/CompsFuzzChecks.h"
#include "support/ReplaySeeds.h"

TEST(FuzzSeeds, CurveFileReaderSeeds) { ReplaySeeds(QStringLiteral("kcc"), KgFuzz_KccReader); }

TEST(FuzzSeeds, PaletteFileReaderSeeds) { ReplaySeeds(QStringLiteral("kpl"), KgFuzz_KplReader); }
