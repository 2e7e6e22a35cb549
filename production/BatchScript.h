#pragma once
// One step of a batch chain: a numbered, named script holding the picture it works on, its
// parameter arrays, and up to three kinds of steps: a lookup table per byte channel, a function
// per byte channel applied pixel by pixel, and a list of procedures.
#include <QtCore/QString>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "production/BatchTypes.h"

// A step whose result would be lost (its output file cannot be written): unlike other step
// failures it ends the whole run, with this as the reason.
KG_DECLARE_ERROR(EBatchOutputError, EKavroError)

class TBatchScript {
 public:
  TBatchScript() = default;
  virtual ~TBatchScript() = default;
  TBatchScript(const TBatchScript&) = delete;
  TBatchScript& operator=(const TBatchScript&) = delete;

  int32_t Id = 0;
  QString IDName;  // the action's key name
  // True makes the processor run the script on the GUI thread.
  bool Synchronized = false;
  // Zero switches the table and pixel steps off.
  Byte Active = 255;
  // A non-zero byte switches that channel off for the table and pixel steps.
  std::array<Byte, 4> ChannelOff{0, 0, 0, 0};
  std::array<TBatchTableFunc, 4> TableFuncs{};
  std::array<TBatchPixelFunc, 4> PixelFuncs{};
  std::vector<TBatchProc> Procs;
  // True makes ExecuteScript measure Stats first.
  bool RequireSample = false;
  TBatchSampleStats Stats;
  TBatch_Std_BGRA_ParamArray Params;
  TBitmap* Bitmap = nullptr;  // not owned
  // The rectangle of the table and pixel steps, right and bottom exclusive.
  TRect Rect{0, 0, 0, 0};
  TBatchProgressEvent OnProgress;

  // Copies Id, IDName, Synchronized, RequireSample, OnProgress, Rect, Bitmap, the parameter arrays,
  // the procedures and the functions; Active, ChannelOff and Stats stay.
  void Assign(const TBatchScript& Source);
  static void SetParams(TBatchScript& Script, const TBatch_Std_BGRA_ParamArray& Params);
  void SetBitmap(TBitmap* ABitmap) { Bitmap = ABitmap; }
  void AddProc(TBatchProc Proc) { Procs.push_back(Proc); }
  void ClearProcs() { Procs.clear(); }

  // Statistics (when required), the table step, the pixel step, then every procedure in order.
  // Catches nothing: an exception of a step leaves it.
  void ExecuteScript();

  void BuildTable(int32_t Channel, std::array<Byte, 256>& Table) const;
  void ApplyTableFuncs();
  void ApplyPixelFuncs();

 private:
  // The clipped rows and columns (inclusive) of Rect; false when the steps have nothing to do.
  bool StepFrame(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const;
  void ReportRow(int32_t y, int32_t y0, int32_t y1);
};
