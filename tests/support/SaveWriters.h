#pragma once
// Checks that writers save whole or not at all: on a disk that fills up (a limit on a file's
// size) the writer reports failure and its folder keeps the old bytes and nothing else, and a
// link planted at the file's name is not written through.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TSaveWriter {
  const char* Name;
  QString File;                 // the file written; empty when the writer picks a new name itself
  QByteArray Old;               // what File holds before the write
  std::function<bool()> Write;  // true when the writer reports success; an exception is a failure
};

// Every entry of Folder: a file with its bytes, a link with where it points.
inline std::map<std::string, std::string> FolderBytes(const QString& Folder) {
  std::map<std::string, std::string> entries;
  for (const QFileInfo& e :
       QDir(Folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    QFile f(e.filePath());
    entries[e.fileName().toStdString()] = e.isSymLink()                 ? "-> " + e.symLinkTarget().toStdString()
                                          : f.open(QIODevice::ReadOnly) ? f.readAll().toStdString()
                                                                        : std::string("(unreadable)");
  }
  return entries;
}

inline bool WriterSucceeds(const TSaveWriter& Writer) {
  try {
    return Writer.Write();
  } catch (...) {
    return false;
  }
}

// Runs the writer while no file may grow past Bytes; the signal that would end the program is
// ignored, as a full disk sends none.
inline bool WriterSucceedsUnderLimit(const TSaveWriter& Writer, rlim_t Bytes) {
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit was = {};
  getrlimit(RLIMIT_FSIZE, &was);
  rlimit limited = was;
  limited.rlim_cur = Bytes;
  setrlimit(RLIMIT_FSIZE, &limited);
  const bool ok = WriterSucceeds(Writer);
  setrlimit(RLIMIT_FSIZE, &was);
  sigaction(SIGXFSZ, &old, nullptr);
  return ok;
}

inline void PutBytes(const QString& File, const QByteArray& Bytes) {
  QFile f(File);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size());
}

// Each writer writes more than Limit bytes.
inline void ExpectSavedWholeOrNotAtAll(const QString& Folder, const std::vector<TSaveWriter>& Writers,
                                       rlim_t Limit = 64) {
  for (const TSaveWriter& w : Writers) {
    SCOPED_TRACE(w.Name);
    if (!w.File.isEmpty()) PutBytes(w.File, w.Old);
    std::map<std::string, std::string> before = FolderBytes(Folder);
    EXPECT_FALSE(WriterSucceedsUnderLimit(w, Limit)) << "a cut file was reported saved";
    EXPECT_EQ(FolderBytes(Folder), before);
    if (w.File.isEmpty()) continue;
    // A link at the name: where it points is not written.
    const QString target = Folder + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QFile::remove(w.File));
    PutBytes(target, w.Old);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(w.File).constData()), 0);
    before = FolderBytes(Folder);
    WriterSucceeds(w);
    EXPECT_EQ(FolderBytes(Folder), before);
    QFile::remove(w.File);
    QFile::remove(target);
  }
}
