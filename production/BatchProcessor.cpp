/*
 * Runs a chain of scripts over a list of picture files on its own thread and writes each result
 * back over its source. A caller runs Init, then fills Files and Chain and sets the handlers, then
 * starts the thread; Execute returns at once if any of this is lacking but the handlers. One path
 * takes the files in turn through the shared Bitmap, CurrentFile and CurrentScript. The other
 * gives every file a picture of its own on a pool of threads and moves it into Bitmap when its
 * turn to be reported comes, so handlers see the same state on both paths.
 */
#include "production/BatchProcessor.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "document/ImageIO.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "production/BatchLibrary.h"
#include "production/BatchScript.h"

// Scales each pause in this unit, the wait for a missing file included: at 10, Pause(400) sleeps
// 40 ms and the 2 s limit in LoadFile shrinks to 200 ms.
int32_t BatchProcessor_PausePercent = 100;

namespace {

// The pauses give the main window time to finish writing and reading the temporary files.
void Pause(int32_t ms) { Sleep(int32_t(int64_t(ms) * BatchProcessor_PausePercent / 100)); }

constexpr int32_t ResizeActionId = 18, CropActionId = 19;

// Actions that work on their own picture alone, so pictures processed at once may run them on
// their worker threads; every other marked action still runs on the GUI thread.
bool RunsOnAnyThread(const TBatchScript& Script) {
  return Script.Id == ResizeActionId || Script.Id == CropActionId;
}

bool IsJpegFile(const QString& FileName) {
  const QString ext = QFileInfo(FileName).suffix().toLower();
  return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("jpe");
}

}  // namespace

TbatchProcessor::TbatchProcessor() : TThread(true) { FreeOnTerminate = false; }

// The order matters: Execute still uses Chain, Files and Bitmap until it sees the terminate flag
// and returns, so Done may free them only after WaitFor.
TbatchProcessor::~TbatchProcessor() {
  Terminate();
  WaitFor();
  Done();
}

// Drops whatever Files, Chain, SaveEachStep and the handlers held, so set them after this call.
// Threads, SaveQuality and Report keep their values.
void TbatchProcessor::Init() {
  RegisterDefaultBatchActions();
  Bitmap = std::make_unique<TBitmap>();
  Files.clear();
  Chain.clear();
  Library = std::make_unique<TBatchScriptLibrary>();
  // One script per table row, in table order: CreateScriptByName uses a row's position as the
  // index into Library->Scripts.
  for (const TBatchScriptDefault& row : BatchDefaultActions) {
    TBatchScript* s = Library->Add(row.Id, row.KeyName, row.Proc);
    s->RequireSample = row.RequireSample != 0;
    s->Synchronized = row.Synchronized != 0;
  }
  SaveEachStep = false;
  CurrentScript = -1;
  CurrentFile = -1;
  OnFileStart = nullptr;
  OnFileDone = nullptr;
  OnStepSaved = nullptr;
  OnStepBitmap = nullptr;
  OnAllDone = nullptr;
  OnBitmap = nullptr;
  Ready = true;
  Running = false;
}

void TbatchProcessor::Done() {
  Library.reset();
  Files.clear();
  while (!Chain.empty()) Chain.pop_back();
  Bitmap.reset();
  Running = false;
  Ready = false;
}

// Returns the first match, so of two rows that share an id only the earlier is found here. The
// library keeps ownership, and the pointer dies with Done or the next Init.
TBatchScript* TbatchProcessor::FindLibraryScript(int32_t Id) const {
  if (!Library) return nullptr;
  for (const auto& s : Library->Scripts)
    if (s->Id == Id) return s.get();
  return nullptr;
}

std::unique_ptr<TBatchScript> TbatchProcessor::CreateScriptById(int32_t Id) const {
  auto script = std::make_unique<TBatchScript>();
  script->Id = Id;
  if (const TBatchScript* proto = FindLibraryScript(Id)) script->Assign(*proto);
  return script;
}

int32_t TbatchProcessor::ActionIdByName(const QString& Name) { return BatchActionIdByName(Name); }

std::unique_ptr<TBatchScript> TbatchProcessor::CreateScriptByName(const QString& Name) const {
  auto script = std::make_unique<TBatchScript>();
  script->Id = -1;
  RegisterDefaultBatchActions();
  // By row position, not by id: two rows share an id.
  for (size_t row = 0; row < BatchDefaultActions.size(); ++row) {
    if (BatchDefaultActions[row].DisplayName.compare(Name, Qt::CaseInsensitive) != 0) continue;
    // Without a library, as after Done, even a known name gives the bare script with Id -1.
    if (Library && row < Library->Scripts.size()) script->Assign(*Library->Scripts[row]);
    break;
  }
  return script;
}

// Compares the key name in IDName, not the display name that CreateScriptByName takes. With
// duplicates in the chain the first one wins.
bool TbatchProcessor::FindScriptInChain(int32_t& Index, const QString& Name) const {
  for (size_t i = 0; i < Chain.size(); ++i)
    if (Chain[i]->IDName.compare(Name, Qt::CaseInsensitive) == 0) {
      Index = int32_t(i);
      return true;
    }
  Index = -1;
  return false;
}

int32_t TbatchProcessor::AddScript(std::unique_ptr<TBatchScript> Script) {
  Chain.push_back(std::move(Script));
  return int32_t(Chain.size()) - 1;
}

void TbatchProcessor::Execute() {
  Running = false;
  if (!Ready || Files.isEmpty() || Chain.empty()) return;
  Running = true;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. With
  // Threads at 0, eight cores and three files, the call below starts three workers.
  const int32_t workers = Threads > 0 ? Threads : int32_t(std::max(1u, std::thread::hardware_concurrency()));
  if (workers > 1 && !SaveEachStep && Files.size() > 1) {
    try {
      ExecuteParallel(std::min<int32_t>(workers, int32_t(Files.size())));
    } catch (...) {
      Running = false;
      throw;
    }
    Running = false;
    return;
  }
  try {
    // Clearing Running lets the current file finish and then ends the loop; Terminate also skips
    // the stages still ahead for the current file.
    for (int32_t i = 0; !Terminated() && i < Files.size() && Running; ++i) {
      CurrentFile = i;
      if (!Terminated()) Synchronize([this] { FireFileStart(); });
      if (!Terminated()) Synchronize([this] { LoadCurrent(); });
      Pause(400);
      if (!Terminated()) RunChain();
      if (!Terminated()) Synchronize([this] { SaveCurrent(); });
      if (!Terminated()) Synchronize([this] { FireBitmap(); });
      if (!Terminated()) Synchronize([this] { FireFileDone(); });
    }
  } catch (...) {
    Running = false;
    throw;
  }
  Running = false;
}

void TbatchProcessor::FireFileStart() {
  if (OnFileStart) OnFileStart(this);
}

// Pictures run through their own copies of the chain on worker threads; this thread reports them
// in file order as they come ready, and only a few run ahead of the reports.
void TbatchProcessor::ExecuteParallel(int32_t Workers) {
  // The slot of one file. Its worker fills it without the lock, and the reporting thread reads it
  // only after seeing Done under the lock, which makes the other fields visible to it.
  struct TItem {
    std::unique_ptr<TBitmap> Picture;
    std::exception_ptr LoadError, SaveError;
    QString Damage;
    bool Done = false;
  };
  const int32_t count = int32_t(Files.size());
  // Sized once and never grown, because the workers and the reporting loop hold references into
  // it.
  std::vector<TItem> items(static_cast<size_t>(count));
  std::mutex lock;
  std::condition_variable changed;
  // next is the first file nobody has claimed and reported the number of files fully reported;
  // both, like stop, are guarded by lock.
  int32_t next = 0, reported = 0;
  bool stop = false;

  auto work = [&] {
    std::vector<std::unique_ptr<TBatchScript>> chain;
    // Each worker needs its own scripts, since SetBitmap and ExecuteScript change the script they
    // run on. One copy serves all the files that worker takes.
    for (const auto& s : Chain) {
      chain.push_back(std::make_unique<TBatchScript>());
      chain.back()->Assign(*s);
    }
    for (;;) {
      int32_t i = 0;
      {
        std::unique_lock<std::mutex> guard(lock);
        // Limits how many finished pictures wait in memory: with 4 workers and nothing reported,
        // files 0 to 7 may be claimed, and file 8 waits until file 0 has been reported.
        changed.wait(guard, [&] { return stop || next >= count || next < reported + 2 * Workers; });
        if (stop || next >= count) return;
        i = next++;
      }
      TItem& item = items[size_t(i)];
      item.Picture = std::make_unique<TBitmap>();
      try {
        // The damage text stays in the slot, as Report is filled by the reporting thread alone,
        // which keeps it in file order.
        item.Damage = LoadFile(*item.Picture, Files[i]);
        Pause(400);
        for (auto& script : chain) {
          try {
            script->SetBitmap(item.Picture.get());
            if (script->Synchronized && !RunsOnAnyThread(*script))
              Synchronize([&script] { script->ExecuteScript(); });
            else
              script->ExecuteScript();
          } catch (const EBatchOutputError&) {
            throw;  // reported as a failed load: it ends the run when this file's turn comes
          } catch (...) {
            break;  // as one after the other: the file is still saved and reported
          }
        }
        if (!Terminated()) {
          try {
            SaveFile(*item.Picture, Files[i]);
          } catch (...) {
            item.SaveError = std::current_exception();
          }
        }
      } catch (...) {
        item.LoadError = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock so that the reporting thread cannot check Done, miss the notification
        // and then sleep on.
        item.Done = true;
      }
      changed.notify_all();
    }
  };

  std::vector<std::thread> threads;
  for (int32_t k = 0; k < Workers; ++k) threads.emplace_back(work);
  // Must run on every way out once the threads exist: they use this function's locals, and
  // destroying a joinable std::thread ends the program. A worker in the middle of a file completes
  // it before it sees stop.
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> guard(lock);
      stop = true;
    }
    changed.notify_all();
    for (std::thread& t : threads) t.join();
  };
  try {
    for (int32_t i = 0; !Terminated() && i < count && Running; ++i) {
      TItem& item = items[size_t(i)];
      {
        std::unique_lock<std::mutex> guard(lock);
        // Needs no stop condition: reported equals i here, so the window admits file i, and its
        // worker sets Done even when loading or a script fails.
        changed.wait(guard, [&] { return item.Done; });
      }
      CurrentFile = i;
      if (!Terminated()) Synchronize([this] { FireFileStart(); });
      if (item.LoadError) std::rethrow_exception(item.LoadError);
      if (!item.Damage.isEmpty()) Report << item.Damage;
      // Puts this file's picture where FireBitmap and the handlers look for it. The slot receives
      // the previous file's picture, which the reset below frees before the window moves on.
      Bitmap.swap(item.Picture);
      if (!Terminated() && item.SaveError) std::rethrow_exception(item.SaveError);
      if (!Terminated()) Synchronize([this] { FireBitmap(); });
      if (!Terminated()) Synchronize([this] { FireFileDone(); });
      item.Picture.reset();
      {
        std::lock_guard<std::mutex> guard(lock);
        reported = i + 1;
      }
      changed.notify_all();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TbatchProcessor::LoadCurrent() {
  const QString damage = LoadFile(*Bitmap, Files[CurrentFile]);
  if (!damage.isEmpty()) Report << damage;
}

QString TbatchProcessor::LoadFile(TBitmap& Picture, const QString& FileName) const {
  // The main window may still be writing the file: wait up to 2 s for it to appear.
  for (int32_t waited = 0; waited < 2000;) {
    Pause(100);
    waited += 100;
    // Checked after the pause, so even a file already there costs one pause. If it never appears,
    // the load below is tried all the same.
    if (FileRoad_IsFile(FileName)) break;
  }
  int32_t minW = 0, minH = 0;
  // Only a resize at the head of the chain counts: with a later one, the scripts before it would
  // work on an already reduced picture.
  if (!Chain.empty() && Chain.front()->Id == ResizeActionId && IsJpegFile(FileName)) {
    try {
      TImageEnIO probe;
      probe.ParamsFromFile(FileName);
      const int32_t W = probe.Params.Width, H = probe.Params.Height;
      int32_t w = 0, h = 0;
      if (W > 0 && H > 0) BatchResize_TargetSize(W, H, Chain.front()->Params, w, h);
      // Both sides must shrink. 4000 x 3000 down to 1000 x 750 passes 1000 and 750 on; a target of
      // 4000 x 500 leaves both at 0, as for a picture without a leading resize.
      if (w < W && h < H) {
        minW = w;
        minH = h;
      }
    } catch (...) {
      // Unreadable here: the full load below reports it.
    }
  }
  QString damage;
  ImgIO_LoadPicture(Picture, FileName, QString(), minW, minH, &damage);
  // The scripts start on three bytes per pixel whatever the file held, so functions set for the
  // fourth channel do nothing unless a script changes the format.
  Picture.SetPixelFormat(pf24bit);
  return damage;
}

void TbatchProcessor::RunChain() {
  for (size_t k = 0; k < Chain.size(); ++k) {
    CurrentScript = int32_t(k);
    TBatchScript* script = Chain[k].get();
    try {
      script->SetBitmap(Bitmap.get());
      if (script->Synchronized)
        Synchronize([script] { script->ExecuteScript(); });
      else
        script->ExecuteScript();
      // Each of these saves goes to the same file, so the disc holds the result of the latest
      // step.
      if (SaveEachStep) {
        if (!Terminated()) {
          Synchronize([this] { SaveCurrent(); });
          Synchronize([this] { FireStepSaved(); });
        }
        if (!Terminated()) {
          Synchronize([this] { FireBitmap(); });
          Synchronize([this] { FireStepBitmap(); });
        }
      }
    } catch (const EBatchOutputError&) {
      // Passed on past the handler below, so it leaves Execute and ends the run instead of just
      // this file's chain.
      throw;
    } catch (...) {
      // A failing script ends the chain for this file only; the file is still saved and reported.
      break;
    }
  }
}

void TbatchProcessor::SaveCurrent() { SaveFile(*Bitmap, Files[CurrentFile]); }

void TbatchProcessor::SaveFile(TBitmap& Picture, const QString& FileName) const {
  // The picture replaces the file through a temporary name, so a failed write leaves the old file
  // in place instead of deleting it first.
  Pause(200);
  QString error;
  if (!ImgIO_SaveByExtension(Picture, FileName, SaveQuality, true, true, false, 8, true, &error))
    throw EKavroError(QStringLiteral("Cannot save \"%1\". %2").arg(FileName, error));
  Pause(100);
}

void TbatchProcessor::FireBitmap() {
  if (!OnBitmap) return;
  Pause(200);
  // The stream lives only for this call: a handler that needs the picture later must copy it
  // before returning.
  TMemoryStream stream;
  Bitmap->SaveToStream(stream);
  stream.SetPosition(0);
  OnBitmap(this, stream);
  Pause(100);
}

void TbatchProcessor::FireFileDone() {
  if (OnFileDone) OnFileDone(this);
  // Follows the last file's OnFileDone while Running is still true. A run stopped before its last
  // file does not fire OnAllDone.
  if (CurrentFile >= Files.size() - 1 && OnAllDone) OnAllDone(this);
}

void TbatchProcessor::FireStepSaved() {
  if (OnStepSaved) OnStepSaved(CurrentScript, this);
}

void TbatchProcessor::FireStepBitmap() {
  if (OnStepBitmap) OnStepBitmap(CurrentScript, this);
}
