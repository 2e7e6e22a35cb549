#pragma once
// Runs one filter plug-in over a 32-bit picture through the selector protocol of PIFilter.h:
// parameters, prepare, start, continue until no rectangle is asked, finish; serves the
// plug-in's buffer, handle, progress, abort, advance-state, colour and display calls.
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "adjustments/PIFilter.h"
#include "adjustments/PSPIPL.h"
#include "platform/vcl/Bitmap32.h"
#include "platform/vcl/SysUtils.h"

KG_DECLARE_ERROR(EPhotoshopError, EKavroError)

using TColor32 = uint32_t;
using TColorServicesInfo = ColorServicesInfo;

class TPSFilterHost;
using TPSHostNotifyEvent = std::function<void(TPSFilterHost* Sender)>;
using TProgressEvent = std::function<void(TPSFilterHost* Sender, int32_t Done, int32_t Total)>;
using TTestAbortEvent = std::function<void(TPSFilterHost* Sender, bool& Abort)>;
using TColorServicesEvent = std::function<void(TPSFilterHost* Sender, TColorServicesInfo& Info)>;

// Raises for a plug-in error code, aborts the run (EAbort) for a user cancel or a positive
// code, and returns for 0.
void CheckPluginResult(int32_t Code);
// The text of an error code ("Unknown plug-in error." for unlisted negative codes).
QString PluginErrorText(int32_t Code);

class TPSFilterHost {
 public:
  TPSFilterHost();
  ~TPSFilterHost();
  TPSFilterHost(const TPSFilterHost&) = delete;
  TPSFilterHost& operator=(const TPSFilterHost&) = delete;

  bool DisplayOutput = false;
  TPSHostNotifyEvent OnAdvanceState;
  TProgressEvent OnProgress;
  TTestAbortEvent OnTestAbort;
  TColorServicesEvent OnColorServices;
  TColor32 ForeColor = 0xFF000000u;
  TColor32 BackColor = 0xFFFFFFFFu;
  bool ExecuteLastFilter = false;

  // The picture the plug-in filters in place (the caller's), and the copy the host keeps to
  // read from and to restore on abort or error (the caller copies the target into it).
  TBitmap32* Target = nullptr;
  TBitmap32 Backup;

  // Loads the plug-in's library and finds its entry routine; false when either fails.
  bool LoadPlugin(const TPSPluginInfo& Info);
  // True when the plug-in finished; false when the user aborted (the target is restored). A
  // plug-in error restores the target too and raises EPhotoshopError with its text.
  bool Execute();
  void UnloadPlugin();
  // Calls the entry routine; 0 without one. Selector 0 gets the (empty) about record.
  int16_t CallEntry(int16_t Selector);

  const TPSPluginInfo& PluginInfo() const { return FInfo; }
  const FilterRecord& Record() const { return FRecord; }
  bool Loaded() const { return FEntry != nullptr; }

 private:
  struct TBuffer {
    std::vector<uint8_t> Bytes;
    PSRect16 Rect{};
    int32_t Step = 0;
    int32_t LoPlane = 0, HiPlane = -1;
    int32_t Stride = 0;  // bytes per pixel, dummy planes included
    int32_t Pre = 0;
    bool Exists = false;
  };

  void FillRecord();
  void FillBuffer(TBuffer& Buffer, const PSRect16& Rect, int32_t LoPlane, int32_t HiPlane, int32_t Pre,
                  int32_t Post, PSFixed Rate, void*& Data, int32_t& ColumnBytes, int32_t& RowBytes,
                  int32_t& PlaneBytes);
  void WriteBack(const PSRect16& Rect);
  void InputStep();
  void OutputStep();
  void Flush();
  void CallChecked(int16_t Selector, bool CheckAbort);
  void ReleaseRemembered();
  QString RunOwner() const;

  // The plug-in's callbacks, bound to this host.
  PSErr AdvanceState();
  void Progress(int32_t Done, int32_t Total);
  PSBoolean TestAbort();
  PSErr ColorServices(ColorServicesInfo* Info);

  TPSPluginInfo FInfo;
  void* FModule = nullptr;
  PluginEntryProc FEntry = nullptr;
  FilterRecord FRecord{};
  FilterRecord FAbout{};
  BufferProcs FBufferProcs{};
  HandleProcs FHandleProcs{};
  intptr_t FPlatformData[1] = {0};
  AdvanceStateProc FAdvanceProc = nullptr;
  ProgressProc FProgressProc = nullptr;
  TestAbortProc FAbortProc = nullptr;
  ColorServicesProc FColorProc = nullptr;
  intptr_t FData = 0;
  PSHandle FParameters = nullptr;
  // The plug-in (file and entry) the remembered parameters and data value belong to.
  QString FParametersOwner;
  char FErrorString[256] = {};
  TBuffer FIn, FOut;
  PSRect16 FPending{};
  int32_t FPhase = 1;
  bool FAdvanced = false;
  bool FAbort = false;
};

// The host's handle and buffer blocks, exposed for tests: a zero-filled block with a lock count.
PSHandle PSHost_NewHandle(int32_t Size);
void PSHost_DisposeHandle(PSHandle H);
int32_t PSHost_HandleSize(PSHandle H);
// The machine's physical memory in bytes, as the 32-bit field can hold it.
int32_t PSHost_Space();
