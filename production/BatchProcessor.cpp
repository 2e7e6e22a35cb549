#include "production/BatchProcessor.h"

#include <QtCore/QFileInfo>

#include "document/ImageIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "production/BatchLibrary.h"
#include "production/BatchScript.h"

int32_t BatchProcessor_PausePercent = 100;

namespace {

// The pauses give the main window time to finish writing and reading the temporary files.
void Pause(int32_t ms) { Sleep(int32_t(int64_t(ms) * BatchProcessor_PausePercent / 100)); }

}  // namespace

TbatchProcessor::TbatchProcessor() : TThread(true) { FreeOnTerminate = false; }

TbatchProcessor::~TbatchProcessor() {
  Terminate();
  WaitFor();
  Done();
}

void TbatchProcessor::Init() {
  RegisterDefaultBatchActions();
  Bitmap = std::make_unique<TBitmap>();
  Files.clear();
  Chain.clear();
  Library = std::make_unique<TBatchScriptLibrary>();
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
    if (Library && row < Library->Scripts.size()) script->Assign(*Library->Scripts[row]);
    break;
  }
  return script;
}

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
  try {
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

void TbatchProcessor::LoadCurrent() {
  const QString file = Files[CurrentFile];
  // The main window may still be writing the file: wait up to 2 s for it to appear.
  for (int32_t waited = 0; waited < 2000;) {
    Pause(100);
    waited += 100;
    if (QFileInfo::exists(file)) break;
  }
  ImgIO_LoadPicture(*Bitmap, file, QString());
  Bitmap->SetPixelFormat(pf24bit);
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
    } catch (...) {
      // A failing script ends the chain for this file only; the file is still saved and reported.
      break;
    }
  }
}

void TbatchProcessor::SaveCurrent() {
  // The picture replaces the file through a temporary name, so a failed write leaves the old file
  // in place instead of deleting it first.
  Pause(200);
  const QString file = Files[CurrentFile];
  QString error;
  if (!ImgIO_SaveByExtension(*Bitmap, file, 95, true, true, false, 8, true, &error))
    throw EKavroError(QStringLiteral("Cannot save \"%1\". %2").arg(file, error));
  Pause(100);
}

void TbatchProcessor::FireBitmap() {
  if (!OnBitmap) return;
  Pause(200);
  TMemoryStream stream;
  Bitmap->SaveToStream(stream);
  stream.SetPosition(0);
  OnBitmap(this, stream);
  Pause(100);
}

void TbatchProcessor::FireFileDone() {
  if (OnFileDone) OnFileDone(this);
  if (CurrentFile >= Files.size() - 1 && OnAllDone) OnAllDone(this);
}

void TbatchProcessor::FireStepSaved() {
  if (OnStepSaved) OnStepSaved(CurrentScript, this);
}

void TbatchProcessor::FireStepBitmap() {
  if (OnStepBitmap) OnStepBitmap(CurrentScript, this);
}
