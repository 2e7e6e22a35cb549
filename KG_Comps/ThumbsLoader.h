#pragma once
// The worker thread that fills the thumbnails browser: a first step on the GUI thread turns the
// folder or the file list into thumbs of the browser's all list; then the thumbs are visited one by
// one in the background (those in view first), each loaded from the thumbnail cache or its file,
// and each result is handed to the GUI thread.
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "KG_Comps/Thumb.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/Thread.h"

struct TFileFacts;
class TThumbsBrowser;
class TThumbDecodePool;

// Held by a loader around each visit of a thumb.
TCriticalSection& ThumbsLoader_VisitLock();

class TThumbsLoader : public TThread {
 public:
  using TLoaderEvent = std::function<void(TThumbsLoader* Sender)>;

  // Created suspended; the browser sets folder or file list, then calls Resume.
  TThumbsLoader();
  ~TThumbsLoader() override;

  void SetBrowser(TThumbsBrowser* Browser);
  TThumbsBrowser* Browser() const { return FBrowser; }
  // A copy of List; none empties the file list.
  void SetFileList(const TStringList* List);

  // Finds the thumb's record by its key (without case) and leaves it current for the read and
  // write of the same step. Rec is the record number, -1 when there is none.
  CacheRecordStatus LookUpCache(const TThumbEx& Thumb, int64_t& Rec);

  // The steps below run on the GUI thread (through Synchronize when the thread runs them).
  void ScanStep();
  void ScanFolder();
  void ScanFileList();
  void RescanFolders();
  void ProcessFoundFile(const QString& Name, const TFileFacts& Facts, const QString& FolderName, int32_t& k,
                        bool ListWasFilled);
  // -1 for "not found"; Changed tells a changed file from the same one.
  int32_t FindListed(const QString& FullName, int64_t Size, TDateTime Date, bool& Changed) const;
  void AppendThumb(const QString& FullName, int64_t Size, TDateTime Date);
  void InsertThumb(int32_t Index, const QString& FullName, int64_t Size, TDateTime Date);
  void UpdateThumb(int32_t Index, const QString& FullName, int64_t Size, TDateTime Date);
  void DropVanished();
  void PickNext();
  void CopyCurrent();
  void TakeFromPriority();
  void RemoveFromPriority();
  void ClearQueuedMarks();
  void StoreResult();
  void CheckAllProcessed();

  // Thumbs queued for early loading; exists while the loop runs.
  std::vector<TThumbEx*> PriorityList;
  TTB_ThumbReader CustomReader;
  // True from the end of the scan step to the end of the loop.
  std::atomic<bool> Running{false};
  // Set by the browser while the loader runs: ends the loop so the browser can sort.
  std::atomic<bool> SortRequest{false};
  std::vector<TThumbEx*>* AllList = nullptr;
  // The private copy a thumb is loaded in; exists while the loop runs.
  std::unique_ptr<TThumbEx> WorkThumb;
  int32_t CurrentIndex = 0;
  int32_t NextIndex = 0;
  int32_t PriorityIndex = 0;
  bool AllProcessed = false;
  bool PriorityMode = false;
  TLoaderEvent OnLayoutRequest;
  TLoaderEvent OnThumbLoaded;
  TLoaderEvent OnStopped;
  TLoaderEvent OnBeforeThumb;
  TLoaderEvent OnScanDone;
  QString Folder;
  TStringList FileList;
  bool ThumbUpdated = false;
  int32_t TimeSlice = 5000;
  bool QueueSwitch = true;
  // All-list index of the thumb whose result was stored last.
  int32_t LastProcessedIndex = -1;

 protected:
  void Execute() override;

 private:
  void LoadFileLower();
  void ReadThroughCache();
  void WriteThroughCache();
  void EnqueueCurrent(TThumbEx* Thumb);
  void VisitCurrent();
  // Hands the thumbs the loop will visit next to the decoding workers.
  void DecodeAhead();
  // The thumb's picture from the workers when they decoded it; false when they did not.
  bool TakeDecoded();
  void EndLoop();
  TnxTable* ActiveCacheTable() const;
  // Deletes the cache record of a key; a cache that fails only loses the record.
  void DeleteCacheRecord(const QString& Key);
  TThumbEx* ThumbAt(int32_t Index) const;

  TThumbsBrowser* FBrowser = nullptr;
  CacheRecordStatus FCacheStatus = crsMissing;
  // Decodes files on every core while this thread keeps the order of visits and cache writes.
  std::unique_ptr<TThumbDecodePool> FPool;
  // Keys already handed to the workers or found in the cache during this pass.
  std::unordered_set<QString> FAheadSeen;
};
