// The picture fuzz targets' seeds, replayed through the same checks in every build.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "fuzz/PictureFuzzChecks.h"

namespace {

struct TSeeds {
  const char* Folder;
  bool (*Check)(const QByteArray&);
};

const TSeeds kSeeds[] = {
    {"bmp", KgFuzz_BmpReader}, {"pcx", KgFuzz_PcxReader}, {"tga", KgFuzz_TgaReader}, {"ico", KgFuzz_IcoReader},
    {"pnm", KgFuzz_PnmReader}, {"psd", KgFuzz_PsdReader}, {"picture", KgFuzz_PictureRoad},
};

class PictureFuzzSeeds : public ::testing::TestWithParam<TSeeds> {};

TEST_P(PictureFuzzSeeds, PassTheTargetsChecks) {
  const QDir dir(QStringLiteral(KG_SOURCE_DIR "/fuzz/corpus/") + QLatin1String(GetParam().Folder));
  const QStringList seeds = dir.entryList(QDir::Files, QDir::Name);
  ASSERT_FALSE(seeds.isEmpty()) << dir.path().toStdString();
  for (const QString& name : seeds) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(GetParam().Check(f.readAll())) << name.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, PictureFuzzSeeds, ::testing::ValuesIn(kSeeds),
                         [](const auto& p) { return std::string(p.param.Folder); });

}  // namespace
