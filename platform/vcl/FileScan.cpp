/*
 * A worker thread appends paths to a locked list that the caller drains by index; an atomic flag
 * ends the walk early.
 */
#include "platform/vcl/FileScan.h"

#include "platform/vcl/FileRoad.h"

TmFileScan::~TmFileScan() { Stop(); }

void TmFileScan::Start() {
  // Joined first: the old thread writes the fields reset below, and assigning to a joinable
  // std::thread terminates the program.
  Stop();
  FFound.clear();
  FTaken = 0;
  FStop = false;
  FRunning = true;
  // Copied, so the caller may change the fields mid-search.
  const QStringList paths = SearchPaths, filters = Filters;
  const bool subFolders = SubFolders;
  FWorker = std::thread([this, paths, filters, subFolders] {
    const unsigned what = flFiles | flOther | flHidden | flIgnoreCase;
    const auto found = [this](const TFolderEntry& e) {
      if (FStop) return false;
      std::lock_guard<std::mutex> g(FLock);
      FFound << e.Path;
      return true;
    };
    for (const QString& root : paths) {
      if (FStop) break;
      if (subFolders) {
        FileRoad_Walk(root, what, filters, found);
      } else {
        for (const TFolderEntry& e : FileRoad_List(root, what, filters))
          if (!found(e)) break;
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
  // With 5 found and 3 taken, 2 are returned and FTaken becomes 5.
  const QStringList n = FFound.mid(FTaken);
  FTaken = int(FFound.size());
  return n;
}

int TmFileScan::FoundCount() const {
  std::lock_guard<std::mutex> g(FLock);
  return int(FFound.size());
}
