#include "platform/vcl/FileScan.h"

#include <QtCore/QDirIterator>

TmFileScan::~TmFileScan() { Stop(); }

void TmFileScan::Start() {
  Stop();
  FFound.clear();
  FTaken = 0;
  FStop = false;
  FRunning = true;
  const QStringList paths = SearchPaths, filters = Filters;
  const QDirIterator::IteratorFlags flags = SubFolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags;
  FWorker = std::thread([this, paths, filters, flags] {
    for (const QString& root : paths) {
      QDirIterator it(root, filters, QDir::Files | QDir::Hidden | QDir::System, flags);
      while (!FStop && it.hasNext()) {
        const QString f = it.next();
        std::lock_guard<std::mutex> g(FLock);
        FFound << f;
      }
    }
    FRunning = false;
  });
}

void TmFileScan::Stop() {
  FStop = true;
  if (FWorker.joinable()) FWorker.join();
}

QStringList TmFileScan::TakeNew() {
  std::lock_guard<std::mutex> g(FLock);
  const QStringList n = FFound.mid(FTaken);
  FTaken = int(FFound.size());
  return n;
}

int TmFileScan::FoundCount() const {
  std::lock_guard<std::mutex> g(FLock);
  return int(FFound.size());
}
