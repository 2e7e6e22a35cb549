#pragma once
// The built-in batch actions: a table of id, name, procedure and flags, and the library that
// turns the table into one prototype script per entry.
#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "production/BatchTypes.h"

class TBatchScript;

struct TBatchScriptDefault {
  int32_t Id = 0;
  QString KeyName;
  QString DisplayName;
  TBatchProc Proc = nullptr;  // may be unset
  Byte RequireSample = 0;
  Byte Synchronized = 1;
};

// The table in registration order, filled once by RegisterDefaultBatchActions.
extern std::vector<TBatchScriptDefault> BatchDefaultActions;
// Fills the table the first time; later calls leave it as it is.
void RegisterDefaultBatchActions();
// The id of the first entry whose display name equals Name ignoring case; -1 when none does.
int32_t BatchActionIdByName(const QString& Name);

class TBatchScriptLibrary {
 public:
  TBatchScriptLibrary() = default;
  ~TBatchScriptLibrary() { Clear(); }
  TBatchScriptLibrary(const TBatchScriptLibrary&) = delete;
  TBatchScriptLibrary& operator=(const TBatchScriptLibrary&) = delete;

  std::vector<std::unique_ptr<TBatchScript>> Scripts;

  // Frees every script, last first.
  void Clear();
  // A new script with Id, IDName and the one procedure Proc (an unset Proc is kept as an unset
  // entry, which ExecuteScript skips).
  TBatchScript* Add(int32_t Id, const QString& Name, TBatchProc Proc);
};

// The procedures of the actions that read their parameters (see BatchLibrary.cpp for the order).
void BatchProc_Resize(TBatchSampleStats& Stats, TBitmap* Bitmap, TBatch_Std_BGRA_ParamArray& Params);
// The size the resize action gives a picture of W x H (before the canvas of its mode 3).
void BatchResize_TargetSize(int32_t W, int32_t H, const TBatch_Std_BGRA_ParamArray& Params, int32_t& w, int32_t& h);
void BatchProc_Crop(TBatchSampleStats& Stats, TBitmap* Bitmap, TBatch_Std_BGRA_ParamArray& Params);
void BatchProc_AddWatermark(TBatchSampleStats& Stats, TBitmap* Bitmap, TBatch_Std_BGRA_ParamArray& Params);
void BatchProc_AddDropShadow(TBatchSampleStats& Stats, TBitmap* Bitmap, TBatch_Std_BGRA_ParamArray& Params);
void BatchProc_SaveToFile(TBatchSampleStats& Stats, TBitmap* Bitmap, TBatch_Std_BGRA_ParamArray& Params);
