#pragma once
// The worker thread that runs a chain of batch scripts over a list of picture files: per file it
// loads the picture, runs every script of the chain and writes the picture back to the same
// file, reporting each stage through events. Nearly every stage runs on the GUI thread through
// Synchronize; the worker mostly waits.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/Thread.h"

class TBitmap;
class TBatchScript;
class TBatchScriptLibrary;
class TMemoryStream;
class TbatchProcessor;

// The fixed pauses between the stages, in percent of their length; tests shorten them.
extern int32_t BatchProcessor_PausePercent;

using TBatchProcessorEvent = std::function<void(TbatchProcessor* Sender)>;
using TBatchProcessorStepEvent = std::function<void(int32_t Index, TbatchProcessor* Sender)>;
using TBatchProcessorBitmapEvent = std::function<void(TbatchProcessor* Sender, TMemoryStream& Stream)>;

class TbatchProcessor : public TThread {
 public:
  // Created suspended and not freed on termination; call Init before use.
  TbatchProcessor();
  ~TbatchProcessor() override;

  // When set, the picture is saved and reported after every script too.
  bool SaveEachStep = false;
  std::unique_ptr<TBatchScriptLibrary> Library;
  int32_t CurrentScript = -1;
  QStringList Files;
  std::vector<std::unique_ptr<TBatchScript>> Chain;
  // True while Execute walks the file list; read by the GUI thread.
  std::atomic<bool> Running{false};
  int32_t CurrentFile = -1;
  std::unique_ptr<TBitmap> Bitmap;
  bool Ready = false;
  // Pictures processed at the same time: 1 one after the other, 0 one per core. Only for files
  // that are on disc before the run (the main window's run over projects writes each file from
  // its file start event, so it stays at 1), and never with SaveEachStep. The events still come
  // per file and in file order; the chain's parameters are those at the start of the run.
  int32_t Threads = 1;
  // Quality of the JPEG pictures the processor writes back.
  int32_t SaveQuality = 95;
  // The run's report, one line for each file that was processed from a damaged picture (only the
  // rows its data reached), in file order; filled as the files are reported, read on the GUI thread.
  QStringList Report;

  TBatchProcessorEvent OnFileStart;
  TBatchProcessorEvent OnFileDone;
  TBatchProcessorStepEvent OnStepSaved;
  TBatchProcessorStepEvent OnStepBitmap;
  TBatchProcessorEvent OnAllDone;
  // The current picture as a BMP picture, positioned at its start.
  TBatchProcessorBitmapEvent OnBitmap;

  // Creates the working objects, fills the library from the action table and clears the events.
  void Init();
  void Done();

  TBatchScript* FindLibraryScript(int32_t Id) const;
  // A new script assigned from the library script with that id; a bare one when there is none.
  std::unique_ptr<TBatchScript> CreateScriptById(int32_t Id) const;
  static int32_t ActionIdByName(const QString& Name);
  // A new script assigned from the library script of the first table row with that display name
  // (ignoring case); a bare script with Id -1 for an unknown name.
  std::unique_ptr<TBatchScript> CreateScriptByName(const QString& Name) const;
  bool FindScriptInChain(int32_t& Index, const QString& Name) const;
  // The processor owns the script from now on; returns its index.
  int32_t AddScript(std::unique_ptr<TBatchScript> Script);

  // The stages; all but RunChain run on the GUI thread.
  void FireFileStart();
  void LoadCurrent();
  void RunChain();
  void SaveCurrent();
  void FireBitmap();
  void FireFileDone();
  void FireStepSaved();
  void FireStepBitmap();

 protected:
  void Execute() override;

 private:
  void ExecuteParallel(int32_t Workers);
  // Waits for the file, then loads it; a JPEG picture that the chain first shrinks is decoded at a
  // reduced scale that still covers the size of the resize. The words on a damaged picture read
  // with part of its rows; empty for a whole one.
  QString LoadFile(TBitmap& Picture, const QString& FileName) const;
  void SaveFile(TBitmap& Picture, const QString& FileName) const;
};
