#pragma once
// Replays every seed of a fuzz target (fuzz/corpus/<Folder>/) through the target's own check, so
// that the corpora run in every build and not only under the fuzzer.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <functional>
#include "kg_paths.h"

inline void ReplaySeeds(const QString& Folder, const std::function<bool(const QByteArray&)>& Check) {
  const QDir dir(QStringLiteral(KG_SOURCE_DIR "/fuzz/corpus/") + Folder);
  const QStringList seeds = dir.entryList(QDir::Files, QDir::Name);
  ASSERT_FALSE(seeds.isEmpty()) << dir.path().toStdString();
  for (const QString& name : seeds) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_TRUE(Check(f.readAll())) << Folder.toStdString() << "/" << name.toStdString();
  }
}
