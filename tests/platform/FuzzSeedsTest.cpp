/*
 * Replays the registry and INI seed sets through the matching fuzz checks.
 */
#include <gtest/gtest.h>

#include "fuzz/FuzzChecks.h"
#include "support/ReplaySeeds.h"

TEST(FuzzSeeds, RegistryReaderSeeds) { ReplaySeeds(QStringLiteral("registry"), KgFuzz_RegistryReader); }

TEST(FuzzSeeds, IniReaderSeeds) { ReplaySeeds(QStringLiteral("ini"), KgFuzz_IniReader); }
