#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "fuzz/GradientReaderFuzz.h"

// The seeds of the gradient fuzz target run through the same entry on every test run.
TEST(GradientFuzzCorpus, EverySeedRunsThroughTheReaders) {
  const QDir dir(QStringLiteral(KG_SOURCE_DIR "/fuzz/corpus/gradient"));
  const QStringList files = dir.entryList(QDir::Files, QDir::Name);
  ASSERT_GE(files.size(), 6);
  for (const QString& name : files) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(GradientReader_FuzzOne(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0)
        << name.toStdString();
  }
}
