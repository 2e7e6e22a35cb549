// The picture fuzz targets' seeds, replayed through the same checks in every build.
#include <gtest/gtest.h>

#include "fuzz/PictureFuzzChecks.h"
#include "fuzz/PngFuzzChecks.h"
#include "support/ReplaySeeds.h"

namespace {

// Folder serves twice, as the seed folder and as the end of the test's name, so it must be unique
// and hold only letters, digits and underscores, as GoogleTest requires.
struct TSeeds {
  const char* Folder;
  bool (*Check)(const QByteArray&);
};

const TSeeds kSeeds[] = {
    {"bmp", KgFuzz_BmpReader}, {"pcx", KgFuzz_PcxReader}, {"tga", KgFuzz_TgaReader}, {"ico", KgFuzz_IcoReader},
    {"pnm", KgFuzz_PnmReader}, {"psd", KgFuzz_PsdReader}, {"picture", KgFuzz_PictureRoad},
    {"png_rows", KgFuzz_PngRows}, {"metadata", KgFuzz_MetadataRoad},
};

class PictureFuzzSeeds : public ::testing::TestWithParam<TSeeds> {};

TEST_P(PictureFuzzSeeds, PassTheTargetsChecks) { ReplaySeeds(QLatin1String(GetParam().Folder), GetParam().Check); }

// Each row becomes a test of its own, such as Readers/PictureFuzzSeeds.PassTheTargetsChecks/bmp,
// so a new reader needs only a new row.
INSTANTIATE_TEST_SUITE_P(Readers, PictureFuzzSeeds, ::testing::ValuesIn(kSeeds),
                         [](const auto& p) { return std::string(p.param.Folder); });

}  // namespace
