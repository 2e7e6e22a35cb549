/*
 * Fills a browser's thumb list from folders and file lists, then walks it on a loader thread and
 * gives each thumb its picture, from the cache or from the file. Execute first has the GUI thread
 * scan, sort and filter. It then repeats one visit: pick an index, copy the listed thumb into
 * WorkThumb, load that copy off the GUI thread, and store it back. The listed thumbs are touched
 * inside Synchronize, and since the list can change between two such steps, later steps look the
 * thumb up again by index. A pool of decoding threads works ahead on private copies.
 */
#include "KG_Comps/ThumbsLoader.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsBrowser_shell.h"
#include "KG_Comps/ThumbsCacheDB.h"
#include "KG_Comps/Thumbsbrowser_utils.h"
#include "platform/vcl/FileNames.h"
#include "platform/vcl/FileRoad.h"

namespace {

// The browser's callbacks stay with its thumbs: a work copy must not call them from the worker
// thread, and a stored result must not take them away.
struct TThumbCallbacks {
  // Each callback is in one place at a time: Take moves it out of the thumb and GiveBack moves it
  // in again, so one object serves for a single return.
  TThumbEx::TThumbCallback Shown, Selected, Checked, Rotation;
  TThumbEx::TThumbDrawCallback Picture, Frame, Caption;

  static TThumbCallbacks Take(TThumbEx& t) {
    TThumbCallbacks c{std::move(t.OnShownChanged), std::move(t.OnSelectedChanged), std::move(t.OnCheckedChanged),
                      std::move(t.OnRotationChanged), std::move(t.OnDrawPicture), std::move(t.OnDrawFrame),
                      std::move(t.OnDrawCaption)};
    // A move need not leave its source empty, so the thumb's callbacks are cleared explicitly.
    t.OnShownChanged = t.OnSelectedChanged = t.OnCheckedChanged = t.OnRotationChanged = nullptr;
    t.OnDrawPicture = t.OnDrawFrame = t.OnDrawCaption = nullptr;
    return c;
  }
  void GiveBack(TThumbEx& t) {
    t.OnShownChanged = std::move(Shown);
    t.OnSelectedChanged = std::move(Selected);
    t.OnCheckedChanged = std::move(Checked);
    t.OnRotationChanged = std::move(Rotation);
    t.OnDrawPicture = std::move(Picture);
    t.OnDrawFrame = std::move(Frame);
    t.OnDrawCaption = std::move(Caption);
  }
};

// A thumb for a new or changed file: its data, key and captions, waiting for its picture.
void TakeFileData(TThumbEx& t, const QString& FullName, int64_t Size, TDateTime Date) {
  t.SetFileName(FullName);
  t.FileDate = Date;
  t.FileSize = Size;
  // The key is built from name, size and date, so a changed file gets a different key. Callers
  // that need the old key must use it before this point.
  t.Key = ThumbsBrowser_CacheKey(FullName, Size, Date);
  t.BuildCaptions();
  // CopyCurrent passes over loaded thumbs, so this is what makes the loop visit the file.
  t.Loaded = false;
}

int64_t TickCount() {
  // The clock starts at the first call, so a single value means nothing by itself; the loop uses
  // differences between two calls.
  static const QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

}  // namespace

// Worker threads that make thumbs' pictures from their files ahead of the loader's visits. The
// loader still visits, caches and stores the thumbs one at a time in its own order; a visit only
// takes the picture a worker made (or waits for it) instead of decoding the file itself.
class TThumbDecodePool {
 public:
  // One file's work, shared by the job map, the queue and the thread that runs it. The worker
  // fills Thumb and Error without the lock and then sets Done under it, so both may be read once
  // Done has been seen under the lock.
  struct TJob {
    std::unique_ptr<TThumbEx> Thumb;
    TTB_ThumbReader Reader;
    bool Done = false;
    std::exception_ptr Error;
  };

  // The threads start in the constructor's body, when the members declared after FWorkers, such as
  // FStop, are already initialized.
  explicit TThumbDecodePool(unsigned Workers) {
    for (unsigned i = 0; i < Workers; ++i) FWorkers.emplace_back([this] { Work(); });
  }

  // Drops the jobs not started and waits for those under way.
  ~TThumbDecodePool() {
    {
      // The lock must be released before the joins, because a worker needs it to see FStop and
      // leave.
      std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
      FQueue.clear();
    }
    FWake.notify_all();
    for (std::thread& t : FWorkers) t.join();
  }

  size_t Workers() const { return FWorkers.size(); }

  // Counts jobs that are queued, running or finished but not yet taken. Finished pictures nobody
  // has fetched therefore also use up the room that DecodeAhead allows.
  size_t Pending() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FJobs.size();
  }

  bool Has(const QString& FullName) const {
    std::lock_guard<std::mutex> lock(FLock);
    return FJobs.count(FullName) > 0;
  }

  void Submit(std::unique_ptr<TThumbEx> Thumb, TTB_ThumbReader Reader) {
    auto job = std::make_shared<TJob>();
    // The name is copied first because the next line gives the thumb away.
    const QString name = Thumb->FullName;
    job->Thumb = std::move(Thumb);
    job->Reader = std::move(Reader);
    {
      std::lock_guard<std::mutex> lock(FLock);
      FJobs[name] = job;
      FQueue.push_back(job);
    }
    FWake.notify_one();
  }

  // The finished job of the file (waiting for it when it is under way); none when there is no job.
  std::shared_ptr<TJob> Take(const QString& FullName) {
    std::unique_lock<std::mutex> lock(FLock);
    const auto at = FJobs.find(FullName);
    if (at == FJobs.end()) return nullptr;
    std::shared_ptr<TJob> job = at->second;
    // Once removed here the job no longer counts as pending, even while this call still waits for
    // it.
    FJobs.erase(at);
    const auto queued = std::find(FQueue.begin(), FQueue.end(), job);
    if (queued != FQueue.end()) {
      // Not started yet: the visit decodes it itself rather than wait behind other files.
      FQueue.erase(queued);
      return nullptr;
    }
    // Waiting releases the lock, which the worker needs to set Done. The local pointer keeps the
    // job alive although the map has dropped it.
    FDone.wait(lock, [&] { return job->Done; });
    return job;
  }

 private:
  void Work() {
    SetCurrentThreadPriority(tpLower);
    for (;;) {
      std::shared_ptr<TJob> job;
      {
        std::unique_lock<std::mutex> lock(FLock);
        // The condition is tested before sleeping and after each wake, so a job submitted before
        // this thread got here is not missed and a spurious wake does no harm.
        FWake.wait(lock, [&] { return FStop || !FQueue.empty(); });
        if (FStop) return;
        job = FQueue.front();
        FQueue.pop_front();
      }
      // Decoding runs without the lock, so the other workers and the loader can go on. An
      // exception leaving a thread function would end the program, so it is kept in the job for
      // TakeDecoded to raise again.
      try {
        job->Thumb->LoadWithReader(job->Thumb->FullName, job->Reader);
      } catch (...) {
        job->Error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(FLock);
        job->Done = true;
      }
      FDone.notify_all();
    }
  }

  mutable std::mutex FLock;
  std::condition_variable FWake, FDone;
  std::deque<std::shared_ptr<TJob>> FQueue;
  std::unordered_map<QString, std::shared_ptr<TJob>> FJobs;
  std::vector<std::thread> FWorkers;
  bool FStop = false;
};

// One lock for the whole program. Execute holds it for a full visit, including its Synchronize
// calls, so the GUI thread must not block on it while a visit is running.
TCriticalSection& ThumbsLoader_VisitLock() {
  static TCriticalSection lock;
  return lock;
}

// The thread is created suspended, so the browser, folder and handlers can be set before it runs.
TThumbsLoader::TThumbsLoader() : TThread(true) {}

// The thread body uses this object's members, so it has to end before they are destroyed.
TThumbsLoader::~TThumbsLoader() {
  Terminate();
  WaitFor();
}

void TThumbsLoader::SetBrowser(TThumbsBrowser* Browser) {
  // AllList points at the browser's own vector rather than a copy, so the browser must outlive its
  // use here.
  FBrowser = Browser;
  AllList = Browser ? &Browser->AllThumbs : nullptr;
}

void TThumbsLoader::SetFileList(const TStringList* List) {
  if (List) FileList.Assign(*List);
  else FileList.Clear();
}

// Null for an index outside the list or when there is no browser. Callers depend on this because
// the list may have shrunk since the index was chosen.
TThumbEx* TThumbsLoader::ThumbAt(int32_t Index) const {
  if (!AllList || !ThumbsUtils_IndexInRange(AllList, Index)) return nullptr;
  return (*AllList)[size_t(Index)];
}

TnxTable* TThumbsLoader::ActiveCacheTable() const {
  if (!FBrowser || !FBrowser->DBActive()) return nullptr;
  TnxTable* table = FBrowser->CacheTable.get();
  return table && table->Active() ? table : nullptr;
}

// Tells how much of the thumb the cache can supply. A hit leaves the table's cursor on the record
// found, and ReadThroughCache then passes on the table without a record number, so nothing may
// move the cursor in between.
CacheRecordStatus TThumbsLoader::LookUpCache(const TThumbEx& Thumb, int64_t& Rec) {
  Rec = -1;
  TnxTable* table = FBrowser ? FBrowser->CacheTable.get() : nullptr;
  if (!table || !table->Active() || Thumb.Key.isEmpty()) return crsMissing;
  // A key of 254 characters is still looked up. From 255 on the thumb is made from its file and
  // WriteThroughCache stores nothing.
  if (Thumb.Key.size() >= 255) return crsKeyTooLong;
  try {
    if (!table->Locate(QStringLiteral("IDString"), Thumb.Key, true)) return crsMissing;
    Rec = table->FieldValue(QStringLiteral("Rec")).toLongLong();
    const QVariant thumbSize = table->FieldValue(QStringLiteral("ThumbSize"));
    // A record made for a smaller thumb cannot fill this one: a stored size of 100 against a
    // needed 160 gives crsSmaller. A null size reads as 0.
    if (thumbSize.toLongLong() < int64_t(Thumb.BufferSize())) return crsSmaller;
    const QVariant exifDate = table->FieldValue(QStringLiteral("ExifFileDate"));
    if (table->FieldIsNull(QStringLiteral("Picture_Width")) || table->FieldIsNull(QStringLiteral("Picture_Height")) ||
        exifDate.isNull())
      return crsIncomplete;
    // A negative date marks the record as incomplete, while 0.0 counts as complete.
    return exifDate.toDouble() >= 0.0 ? crsComplete : crsIncomplete;
  } catch (const ENxError&) {
    // A cache that cannot be read serves nothing; the thumb is made from its file.
    Rec = -1;
    return crsMissing;
  }
}

void TThumbsLoader::DeleteCacheRecord(const QString& Key) {
  TnxTable* table = ActiveCacheTable();
  if (!table || Key.isEmpty()) return;
  try {
    if (table->Locate(QStringLiteral("IDString"), Key, true)) table->Delete();
  } catch (const ENxError&) {
    // The stale record stays; its key can never match a file again.
  }
}

// ---------------------------------------------------------------------------------------------
// The thread body.

void TThumbsLoader::Execute() {
  Synchronize([this] { Running = false; });
  // A request left over from before would end the loop at its first test. The scan that follows
  // sorts the list anyway.
  Synchronize([this] { SortRequest = false; });
  Synchronize([this] { ScanStep(); });
  Synchronize([this] { Running = true; });

  // A failure is held back so that EndLoop still runs before it is raised again.
  std::exception_ptr failure;
  size_t n = 0;
  Synchronize([&] { n = AllList ? AllList->size() : 0; });
  if (!Terminated() && n > 0) {
    PriorityList.clear();
    WorkThumb = std::make_unique<TThumbEx>();
    int64_t t0 = TickCount();
    AllProcessed = false;
    PriorityMode = false;
    CurrentIndex = 0;
    PriorityIndex = 0;
    // A single file has nothing to decode ahead of. hardware_concurrency may return 0, hence the
    // minimum of one worker.
    if (n > 1) FPool = std::make_unique<TThumbDecodePool>(std::max(1u, std::thread::hardware_concurrency()));
    try {
      // A sort request ends the loop. Otherwise it runs until a full check finds all thumbs
      // processed and the priority list is empty.
      while (FBrowser && !Terminated() && !SortRequest && (!AllProcessed || !PriorityList.empty())) {
        std::lock_guard<TCriticalSection> visit(ThumbsLoader_VisitLock());
        Synchronize([this] {
          PickNext();
          CurrentIndex = NextIndex;
        });
        Synchronize([this] { PriorityMode ? TakeFromPriority() : CopyCurrent(); });
        if (PriorityMode && WorkThumb->Queued) Synchronize([this] { RemoveFromPriority(); });
        // CopyCurrent sets Processed when the listed thumb already has its picture. StoreResult
        // also leaves it set, so after a visit a step that found nothing to copy does not load the
        // old work copy again.
        if (!WorkThumb->Processed) {
          // This comes before the visit because its cache lookups move the same table cursor that
          // the visit relies on.
          DecodeAhead();
          VisitCurrent();
        }

        // Until all is processed, the two modes alternate by time. With a TimeSlice of 200, the
        // first visit to end more than 200 ms after the last switch changes the mode, but priority
        // mode is entered only if something is queued. Afterwards only the queue is left to serve.
        if (AllProcessed) {
          PriorityMode = !PriorityList.empty();
        } else if (TickCount() - t0 > TimeSlice) {
          t0 = TickCount();
          PriorityMode = PriorityMode ? false : !PriorityList.empty();
        }
        // With n = 5, indexes 0 to 3 advance by one, and after 4 the pass ends: the count is read
        // again, completion is checked and the walk restarts at 0. PickNext may have jumped over
        // thumbs, and the next pass reaches them.
        if (CurrentIndex < int32_t(n) - 1) {
          ++CurrentIndex;
        } else {
          Synchronize([&] {
            n = AllList ? AllList->size() : 0;
            CheckAllProcessed();
          });
          CurrentIndex = 0;
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }
  EndLoop();
  if (failure) std::rethrow_exception(failure);
}

void TThumbsLoader::VisitCurrent() {
  // The handler and the reader lookup belong to the browser, so they run on the GUI thread; the
  // reader is kept for loading outside it.
  Synchronize([this] {
    if (OnBeforeThumb) OnBeforeThumb(this);
    CustomReader = FBrowser->CustomReaderFor(WorkThumb->Extension);
  });
  // Stopped from one of its own calls: the browser may be changing the cache right now.
  if (Terminated()) return;
  try {
    if (FBrowser->DBActive()) {
      SetPriority(tpLower);
      try {
        ReadThroughCache();
        WriteThroughCache();
      } catch (...) {
        SetPriority(tpNormal);
        throw;
      }
      SetPriority(tpNormal);
    } else {
      LoadFileLower();
    }
    WorkThumb->BuildCaptions();
  } catch (...) {
    // A file that cannot be read keeps its empty picture and is not tried again.
  }
  // Set after a failure too, so an unreadable file counts as done and the loop can finish.
  WorkThumb->Loaded = true;
  Synchronize([this] {
    // ThumbUpdated is decided by StoreResult, so the handler is told only when the picture reached
    // its thumb.
    StoreResult();
    if (ThumbUpdated && OnThumbLoaded) OnThumbLoaded(this);
  });
}

void TThumbsLoader::DecodeAhead() {
  if (!FPool) return;
  // Enough work for every worker and a file more each, without running far ahead of the view.
  const size_t room = 2 * FPool->Workers();
  // With 4 workers the room is 8 jobs; if 3 are pending, at most 5 more are picked.
  const size_t pending = FPool->Pending();
  if (pending >= room) return;
  std::vector<std::pair<std::unique_ptr<TThumbEx>, TTB_ThumbReader>> picked;
  Synchronize([&] {
    // Returns false only when the room is full, which stops the loops below. A thumb that is
    // merely unsuitable returns true and the search goes on.
    auto consider = [&](TThumbEx* t) {
      if (pending + picked.size() >= room) return false;
      // The insertion comes last, so a key is recorded only if the thumb passed the other tests.
      // Each key is then considered once per run, whether or not it led to a job.
      if (t->Loaded || t->Processed || t->FromWia || t->Key.isEmpty() || !FAheadSeen.insert(t->Key).second) return true;
      // The copy is made on the GUI thread so that a worker never touches a listed thumb.
      auto copy = std::make_unique<TThumbEx>();
      copy->Assign(*t);
      TThumbCallbacks::Take(*copy);
      picked.emplace_back(std::move(copy), FBrowser->CustomReaderFor(t->Extension));
      return true;
    };
    // The order of PickNext: the thumb about to be visited, those in view, then the rest.
    if (TThumbEx* t = ThumbAt(CurrentIndex)) consider(t);
    const std::vector<TThumbEx*>& shown = FBrowser->ShownThumbs;
    for (size_t i = size_t(std::max(0, FBrowser->FirstVisibleIndex)); i < shown.size() && consider(shown[i]); ++i) {}
    for (size_t i = size_t(std::max(0, CurrentIndex)); i < AllList->size() && consider((*AllList)[i]); ++i) {}
  });
  // Cache lookups and submissions happen outside Synchronize, so the GUI thread does not wait for
  // the database.
  for (auto& [thumb, reader] : picked) {
    if (FBrowser->DBActive()) {
      // A picture the cache holds is not decoded.
      int64_t rec = -1;
      const CacheRecordStatus status = LookUpCache(*thumb, rec);
      // Both states mean the cache has a large enough picture; an incomplete record lacks only
      // data about the file.
      if (status == crsComplete || status == crsIncomplete) continue;
    }
    FPool->Submit(std::move(thumb), std::move(reader));
  }
}

bool TThumbsLoader::TakeDecoded() {
  if (!FPool) return false;
  const std::shared_ptr<TThumbDecodePool::TJob> job = FPool->Take(WorkThumb->FullName);
  // The display size may have changed since the copy was made. A picture with another buffer size
  // is dropped and the caller decodes the file itself.
  if (!job || job->Thumb->BufferSize() != WorkThumb->BufferSize()) return false;
  // The job's copy carries the queue mark from when it was submitted, so the current one is kept
  // across the assignment.
  const bool queued = WorkThumb->Queued;
  WorkThumb->Assign(*job->Thumb);
  WorkThumb->Queued = queued;
  // Raising the worker's error here makes it end the visit like a failure of direct loading,
  // without a second attempt at the file.
  if (job->Error) std::rethrow_exception(job->Error);
  return true;
}

void TThumbsLoader::EndLoop() {
  // No worker outlives the loop: the end steps tell the browser that loading is over.
  FPool.reset();
  // The next run must be free to consider the same keys again.
  FAheadSeen.clear();
  // The worker's own cache connection goes before the thread does.
  if (FBrowser && FBrowser->Database) FBrowser->Database->ReleaseThreadConnection();
  if (!FBrowser) return;
  // The marks sit on the listed thumbs, so they are cleared while the list still says which ones
  // have them.
  if (!PriorityList.empty()) Synchronize([this] { ClearQueuedMarks(); });
  WorkThumb.reset();
  PriorityList.clear();
  Synchronize([this] { Running = false; });
  Synchronize([this] {
    if (OnStopped) OnStopped(this);
  });
  // The browser is tested again because the OnStopped handler may have detached it.
  Synchronize([this] {
    if (FBrowser) FBrowser->LoadingFinished(this);
  });
}

// Gives the work copy its picture from the file, preferring one the pool has made. Normal priority
// is restored on both exits.
void TThumbsLoader::LoadFileLower() {
  if (TakeDecoded()) return;
  SetPriority(tpLower);
  try {
    WorkThumb->LoadWithReader(WorkThumb->FullName, CustomReader);
  } catch (...) {
    SetPriority(tpNormal);
    throw;
  }
  Sleep(0);
  SetPriority(tpNormal);
}

void TThumbsLoader::ReadThroughCache() {
  int64_t rec = -1;
  // The status is kept in a member because WriteThroughCache, called next, chooses its action by
  // it.
  FCacheStatus = LookUpCache(*WorkThumb, rec);
  TnxTable* table = FBrowser->CacheTable.get();
  switch (FCacheStatus) {
    case crsIncomplete:
      // The picture comes from the cache and the missing data from the file; WriteThroughCache
      // then completes the record.
      if (WorkThumb->ReadFromCache(table)) {
        WorkThumb->RefreshFileParams(WorkThumb->FullName);
      } else {
        LoadFileLower();
        FCacheStatus = crsSmaller;
      }
      break;
    case crsComplete:
      if (!WorkThumb->ReadFromCache(table)) {
        LoadFileLower();
        // The record exists but its picture could not be used. crsComplete would write nothing, so
        // the status is changed to have the newly decoded picture written.
        FCacheStatus = crsSmaller;
      }
      break;
    // Covers a missing record, one that is too small and a key that is too long.
    default: LoadFileLower(); break;
  }
}

void TThumbsLoader::WriteThroughCache() {
  if (!WorkThumb->Cacheable) return;
  TnxTable* table = FBrowser->CacheTable.get();
  switch (FCacheStatus) {
    case crsMissing: WorkThumb->WriteToCache(table, true, false); break;
    case crsSmaller: WorkThumb->WriteToCache(table, false, false); break;
    case crsIncomplete: WorkThumb->WriteToCache(table, false, true); break;
    // A complete record needs no writing, and a key that is too long is not stored.
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// The scan step.

void TThumbsLoader::ScanStep() {
  if (!FBrowser) return;
  // The settings are copied once per run, so the loop need not read them from the browser while it
  // works.
  TimeSlice = FBrowser->LoaderTimeSlice;
  QueueSwitch = FBrowser->LoaderQueueSwitch != 0;
  // InsertThumb copies the template into each new thumb, so it must be ready before the scan.
  FBrowser->PrepareTemplateThumb();
  if (FBrowser->RescanFlag) {
    RescanFolders();
  } else {
    ScanFolder();
    ScanFileList();
  }
  // This also clears the Processed mark of each thumb that stays, which CheckAllProcessed depends
  // on in the loop.
  DropVanished();
  FBrowser->SortThumbs(FBrowser->SortType());
  FBrowser->ApplyFilter(FBrowser->Filter());
  FBrowser->UpdateView(true);
  if (OnScanDone) OnScanDone(this);
}

void TThumbsLoader::ScanFolder() {
  if (Folder.isEmpty() || !FileRoad_IsFolder(Folder)) return;
  const QString f = ThumbsShell_IncludeBackslash(Folder);
  ThumbsUtils_AddUnique(f, FBrowser->FolderList);
  // Read once before the loop, since the first file added would make an empty list look filled.
  const bool filled = !AllList->empty();
  // Position among the accepted files, used to place new ones in a filled list. With a and c
  // listed and a, b, c in the folder, b arrives with k = 1 and goes between them.
  int32_t k = -1;
  // Listed by name (the file system's own order is arbitrary here), each name by its bytes. FIFOs,
  // devices and sockets are no pictures, and reading one may block for good.
  for (const TFolderEntry& e : FileRoad_List(f, flFiles | flHidden)) ProcessFoundFile(e.Name, e.Facts, f, k, filled);
}

void TThumbsLoader::ScanFileList() {
  if (FileList.Count() == 0) return;
  const bool filled = !AllList->empty();
  int32_t k = -1;
  for (int i = 0; i < FileList.Count(); ++i) {
    const TFileFacts e = FileRoad_Facts(FileList.Strings(i));
    if (e.Target != TFileKind::File) continue;
    const QString folder = ExtractFilePath(FileList.Strings(i));
    ThumbsUtils_AddUnique(folder, FBrowser->FolderList);
    ProcessFoundFile(ExtractFileName(FileList.Strings(i)), e, ThumbsShell_IncludeBackslash(folder), k, filled);
  }
}

void TThumbsLoader::RescanFolders() {
  // ScanFolder may add to this same list, so the count is fixed beforehand.
  const int count = FBrowser->FolderList.Count();
  for (int i = 0; i < count; ++i) {
    Folder = FBrowser->FolderList.Strings(i);
    ScanFolder();
  }
  // The member served as the argument for ScanFolder; left set, it would make a later ordinary
  // scan read the last folder again.
  Folder.clear();
}

void TThumbsLoader::ProcessFoundFile(const QString& Name, const TFileFacts& Facts, const QString& FolderName,
                                     int32_t& k, bool ListWasFilled) {
  const QString ext = ExtractFileExt(Name);
  if (!FBrowser->IsBrowsableExtension(ext) || !ThumbsUtils_FilterMatchesExt(ext, FBrowser->Filter())) return;
  // Counted after the filter, so rejected files do not shift the insertion position.
  ++k;
  const QString full = FolderName + Name;
  const TDateTime date = DateTimeFromQt(Facts.Modified);
  const int64_t size = Facts.Size;
  bool changed = false;
  const int32_t found = FindListed(full, size, date, changed);
  if (found < 0) {
    if (ListWasFilled) InsertThumb(k, full, size, date);
    else AppendThumb(full, size, date);
  } else if (changed) {
    UpdateThumb(found, full, size, date);
  }
}

int32_t TThumbsLoader::FindListed(const QString& FullName, int64_t Size, TDateTime Date, bool& Changed) const {
  // Names are compared exactly, with letter case. Dates count in days, so the tolerance of 1e-10
  // is about 8.6 microseconds, enough to absorb rounding.
  Changed = false;
  for (size_t i = 0; i < AllList->size(); ++i) {
    const TThumbEx* t = (*AllList)[i];
    if (t->FullName != FullName) continue;
    // A file rewritten within the same second with another size is a changed file too.
    Changed = std::fabs(t->FileDate - Date) > 1e-10 || t->FileSize != Size;
    return int32_t(i);
  }
  return -1;
}

void TThumbsLoader::AppendThumb(const QString& FullName, int64_t Size, TDateTime Date) {
  InsertThumb(int32_t(AllList->size()), FullName, Size, Date);
}

void TThumbsLoader::InsertThumb(int32_t Index, const QString& FullName, int64_t Size, TDateTime Date) {
  // A position beyond the end, possible when the list is shorter than the folder, becomes the end.
  const size_t at = size_t(std::clamp<int64_t>(Index, 0, int64_t(AllList->size())));
  auto* t = new TThumbEx;
  AllList->insert(AllList->begin() + ptrdiff_t(at), t);
  // The template goes in first, because TakeFileData must overwrite its file data.
  t->Assign(*FBrowser->TemplateThumb);
  TakeFileData(*t, FullName, Size, Date);
  t->UpdateLayout();
  FBrowser->CheckedThumbs.push_back(t);
}

void TThumbsLoader::UpdateThumb(int32_t Index, const QString& FullName, int64_t Size, TDateTime Date) {
  TThumbEx* t = ThumbAt(Index);
  if (!t) return;
  // The record has to go while the thumb still holds its old key, which the next call replaces.
  DeleteCacheRecord(t->Key);
  TakeFileData(*t, FullName, Size, Date);
}

void TThumbsLoader::DropVanished() {
  size_t i = 0;
  while (i < AllList->size()) {
    TThumbEx* t = (*AllList)[i];
    if (t->FromWia || FileRoad_IsFile(t->FullName)) {
      t->Processed = false;
      // The index advances only past a thumb that stays. After a deletion the next thumb has moved
      // into the same position.
      ++i;
      continue;
    }
    // The key is copied because the thumb may no longer exist after DeleteThumb.
    const QString key = t->Key;
    FBrowser->DeleteThumb(int32_t(i));
    DeleteCacheRecord(key);
  }
}

// ---------------------------------------------------------------------------------------------
// Steps of the loop that run on the GUI thread.

void TThumbsLoader::PickNext() {
  // The current index stands unless the thumb there is shown and an unloaded one is found from the
  // first visible position on. That thumb then goes first, so what the user sees fills before the
  // rest.
  NextIndex = CurrentIndex;
  TThumbEx* current = ThumbAt(CurrentIndex);
  const std::vector<TThumbEx*>& shown = FBrowser->ShownThumbs;
  if (!current || std::find(shown.begin(), shown.end(), current) == shown.end()) return;
  for (size_t i = size_t(std::max(0, FBrowser->FirstVisibleIndex)); i < shown.size(); ++i) {
    const TThumbEx* t = shown[i];
    // Queued thumbs are left for priority mode, which accepts them.
    if (t->Loaded || (!PriorityMode && t->Queued)) continue;
    const auto at = std::find(AllList->begin(), AllList->end(), t);
    if (at != AllList->end()) NextIndex = int32_t(at - AllList->begin());
    return;
  }
}

void TThumbsLoader::CopyCurrent() {
  TThumbEx* t = ThumbAt(CurrentIndex);
  if (!t) return;
  if (t->Loaded) {
    // Both marks are needed: the listed one lets CheckAllProcessed finish, and the work copy's
    // tells Execute to skip the visit.
    t->Processed = true;
    WorkThumb->Processed = true;
    return;
  }
  WorkThumb->Assign(*t);
  TThumbCallbacks::Take(*WorkThumb);
  if (QueueSwitch && !t->Queued && FBrowser->OnAddToQue_SetConditions) {
    bool verified = false;
    FBrowser->OnAddToQue_SetConditions(t, verified);
    if (verified) EnqueueCurrent(t);
  }
}

void TThumbsLoader::EnqueueCurrent(TThumbEx* Thumb) {
  Thumb->Queued = true;
  PriorityList.push_back(Thumb);
  // The work copy must carry the mark too, since StoreResult assigns it back over the listed
  // thumb.
  WorkThumb->Queued = true;
}

void TThumbsLoader::TakeFromPriority() {
  TThumbEx* t = ThumbAt(CurrentIndex);
  if (!t) return;
  const auto at = std::find(PriorityList.begin(), PriorityList.end(), t);
  // A thumb that is not queued leaves the work copy as it was.
  if (at == PriorityList.end()) return;
  PriorityIndex = int32_t(at - PriorityList.begin());
  WorkThumb->Assign(*t);
  TThumbCallbacks::Take(*WorkThumb);
  WorkThumb->Queued = true;
}

void TThumbsLoader::RemoveFromPriority() {
  TThumbEx* t = ThumbAt(CurrentIndex);
  // The list may have changed since TakeFromPriority noted the position, so the entry is removed
  // only if it is still this thumb.
  if (!t || !ThumbsUtils_IndexInRange(&PriorityList, PriorityIndex) || PriorityList[size_t(PriorityIndex)] != t) return;
  t->Queued = false;
  PriorityList.erase(PriorityList.begin() + PriorityIndex);
}

void TThumbsLoader::ClearQueuedMarks() {
  for (TThumbEx* t : PriorityList) t->Queued = false;
}

void TThumbsLoader::StoreResult() {
  WorkThumb->Processed = true;
  ThumbUpdated = false;
  if (TThumbEx* t = ThumbAt(CurrentIndex)) {
    t->Processed = true;
    // The list may have changed during loading, so the index can now mean another file. The name
    // test keeps a picture from landing on the wrong thumb.
    if (QString::compare(t->FullName, WorkThumb->FullName, Qt::CaseInsensitive) == 0) {
      // The user may have resized the thumbs meanwhile; the listed thumb's size wins.
      if (t->DisplaySize() != WorkThumb->DisplaySize()) WorkThumb->SetDisplaySize(t->DisplaySize());
      // Assign would bring back these marks as they were when the copy was made, so the present
      // ones are saved first.
      const bool shown = t->Shown(), selected = t->Selected, checked = t->Checked();
      // The marks stay as they were on the thumb, without telling the browser of a change.
      TThumbCallbacks callbacks = TThumbCallbacks::Take(*t);
      t->Assign(*WorkThumb);
      t->SetShown(shown);
      t->Selected = selected;
      t->SetChecked(checked);
      callbacks.GiveBack(*t);
      // Unlike the marks, the rotation is set with the callbacks already back in place.
      t->SetRotation(WorkThumb->Rotation());
      ThumbUpdated = true;
      t->Loaded = true;
    }
  }
  LastProcessedIndex = CurrentIndex;
}

void TThumbsLoader::CheckAllProcessed() {
  // An empty list counts as processed, which lets the loop end.
  AllProcessed = std::all_of(AllList->begin(), AllList->end(), [](const TThumbEx* t) { return t->Processed; });
}
