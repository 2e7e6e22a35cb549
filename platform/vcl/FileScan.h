#pragma once
// A file search over folder trees in a thread of its own. The names found are collected; the
// caller takes the new ones while the search runs.
#include <QtCore/QStringList>

#include <atomic>
#include <mutex>
#include <thread>

class TmFileScan {
 public:
  TmFileScan() = default;
  ~TmFileScan();
  TmFileScan(const TmFileScan&) = delete;
  TmFileScan& operator=(const TmFileScan&) = delete;

  // Read when a search starts: the folders, the file-name patterns, and whether sub-folders count.
  QStringList SearchPaths;
  QStringList Filters;
  bool SubFolders = true;

  // Ends a search still running and starts a new one with nothing found yet.
  void Start();
  // Ends the search and waits for its thread.
  void Stop();
  bool Running() const { return FRunning; }
  // The names found since the last call, in the order found.
  QStringList TakeNew();
  // Every name found so far.
  int FoundCount() const;

 private:
  std::thread FWorker;
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FStop{false};
  mutable std::mutex FLock;
  QStringList FFound;
  int FTaken = 0;
};
