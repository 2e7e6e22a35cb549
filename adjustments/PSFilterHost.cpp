// The plug-in host: the record, the suites, the advance-state buffers and the run's selector order.
#include "adjustments/PSFilterHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "adjustments/ObjectCallback.h"

// The host's side of the opaque handle, used for both handles and buffers. Data is a separate heap
// block of at least one byte, even when Size is 0, so a live handle has a non-null pointer.
struct PSHandleRec {
  int32_t Size = 0;
  int32_t Locks = 0;
  uint8_t* Data = nullptr;
};

namespace {

// Blocks the host made, so that a value the plug-in made itself is never freed as one.
std::mutex HandlesMutex;
// Access goes under HandlesMutex, which the caller must hold. As a local static, the set is built
// on first use and does not depend on the order in which other globals start up.
std::set<PSHandle>& LiveHandles() {
  static std::set<PSHandle> s;
  return s;
}

// Takes the mutex itself, so it must not be called with the mutex already held.
bool IsLive(PSHandle H) {
  std::lock_guard<std::mutex> lock(HandlesMutex);
  return LiveHandles().count(H) != 0;
}

// The plug-in runs with every floating-point exception masked and rounding to nearest, and
// whatever it leaves behind is undone.
struct TFloatEnvGuard {
  std::fenv_t Saved;
  // Saves the caller's environment before loading the default one, since the destructor puts back
  // exactly what was saved here.
  TFloatEnvGuard() {
    std::fegetenv(&Saved);
    std::fesetenv(FE_DFL_ENV);
  }
  ~TFloatEnvGuard() { std::fesetenv(&Saved); }
};

// The ID is cleared first, so a refused size or a lack of memory leaves the plug-in with null
// instead of an old value. Unlike a handle, a buffer of size 0 is refused.
PSErr BufferAllocate(int32_t Size, PSBufferID* Id) {
  if (Id) *Id = nullptr;
  if (Size <= 0) return nilHandleErr;
  PSHandle h = PSHost_NewHandle(Size);
  if (!h) return memFullErr;
  if (Id) *Id = h;
  return noErr;
}
// The block does not move on locking, so the moveHigh argument is ignored. The pointer holds until
// the block is resized or disposed of.
void* HandleLock(PSHandle H, PSBoolean) {
  if (!H) return nullptr;
  ++H->Locks;
  return H->Data;
}
void HandleUnlock(PSHandle H) {
  // The count stops at 0, so an extra unlock does no harm to later lock pairs.
  if (H && H->Locks > 0) --H->Locks;
}
void BufferFree(PSBufferID Id) { PSHost_DisposeHandle(Id); }
PSErr HandleSetSize(PSHandle H, int32_t NewSize) {
  if (!H) return nilHandleErr;
  if (NewSize < 0) return paramErr;
  // At least one byte is asked for, because realloc with size 0 may free the block. When it fails,
  // the old block and Size stay valid and unchanged.
  auto* data = static_cast<uint8_t*>(std::realloc(H->Data, size_t(std::max(NewSize, 1))));
  if (!data) return memFullErr;
  // Added bytes are cleared, matching the zeroed memory a new handle starts with. Growing from 10
  // to 16 clears bytes 10 to 15.
  if (NewSize > H->Size) std::memset(data + H->Size, 0, size_t(NewSize - H->Size));
  H->Data = data;
  H->Size = NewSize;
  return noErr;
}
void RecoverSpace(int32_t) {}

// Copies the requested part of the plug-in's pixels into a temporary image and draws that. The
// three bytes at each pixel position are taken as red, green and blue. Without a context nothing
// is drawn, but the call still succeeds.
PSErr DisplayPixels(const PSPixelMap* Source, const PSVRect* Rect, int32_t DstRow, int32_t DstCol, void* Context) {
  if (!Source || !Rect || !Source->baseAddr) return paramErr;
  const int32_t w = Rect->right - Rect->left, h = Rect->bottom - Rect->top;
  if (w <= 0 || h <= 0) return noErr;
  QImage picture(w, h, QImage::Format_RGB32);
  // Rect uses the same coordinates as bounds, so the offset is relative to the corner of bounds.
  // The casts to ptrdiff_t keep the products from overflowing 32 bits.
  const auto* base = static_cast<const uint8_t*>(Source->baseAddr) +
                     ptrdiff_t(Rect->top - Source->bounds.top) * Source->rowBytes +
                     ptrdiff_t(Rect->left - Source->bounds.left) * Source->colBytes;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = base + ptrdiff_t(y) * Source->rowBytes;
    auto* d = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int32_t x = 0; x < w; ++x, s += Source->colBytes) d[x] = qRgb(s[0], s[1], s[2]);
  }
  // The drawing context on this platform is a painter the host handed out.
  if (Context) static_cast<QPainter*>(Context)->drawImage(DstCol, DstRow, picture);
  return noErr;
}

bool EmptyRect(const PSRect16& R) { return R.bottom <= R.top || R.right <= R.left; }
// The record's sizes and rectangles are 16-bit, so a width of 40000 is reported as 32767 instead
// of wrapping to a negative number.
int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, 0, INT16_MAX)); }

}  // namespace

// Returns a zeroed, unlocked block, or null for a negative size or when memory runs out. The
// handle is registered as live, which is what later allows it to be freed.
PSHandle PSHost_NewHandle(int32_t Size) {
  if (Size < 0) return nullptr;
  auto* data = static_cast<uint8_t*>(std::calloc(size_t(std::max(Size, 1)), 1));
  if (!data) return nullptr;
  auto* h = new PSHandleRec{Size, 0, data};
  std::lock_guard<std::mutex> lock(HandlesMutex);
  LiveHandles().insert(h);
  return h;
}

void PSHost_DisposeHandle(PSHandle H) {
  if (!H) return;
  {
    std::lock_guard<std::mutex> lock(HandlesMutex);
    // Erasing and checking in one step under the lock makes a second dispose of the same handle,
    // or one of a foreign value, do nothing.
    if (!LiveHandles().erase(H)) return;
  }
  std::free(H->Data);
  delete H;
}

int32_t PSHost_HandleSize(PSHandle H) { return H ? H->Size : 0; }

// Reports physical memory, capped at INT32_MAX. The product is formed in long double so that it
// cannot overflow before the cap; 8 GB therefore gives 2147483647.
int32_t PSHost_Space() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return INT32_MAX;
  // Machines hold more than the 32-bit field can say.
  return int32_t(std::min<long double>((long double)pages * (long double)page, INT32_MAX));
}

// Codes without an entry get the general text. A cancel needs no entry, because CheckPluginResult
// deals with it before asking for a text.
QString PluginErrorText(int32_t Code) {
  switch (Code) {
    case errPlugInPropertyUndefined: return QStringLiteral("A requested property could not be found.");
    case errPlugInHostInsufficient: return QStringLiteral("The plug-in requires services not provided by this host.");
    case filterBadMode: return QStringLiteral("The plug-in does not support the current color mode.");
    case filterBadParameters: return QStringLiteral("The plug-in received an erroneous parameter block.");
    case memWZErr:
      return QStringLiteral(
          "Attempted to operate on a free block; GetHandleSize failson baseText or substitutionText [WhichZone "
          "failed (applied to free block)]");
    case nilHandleErr:
      return QStringLiteral(
          "GetHandleSize fails on baseText or substitutionText; NIL master pointer [handle was NIL in HandleZone "
          "or other]");
    case memFullErr: return QStringLiteral("Ran out of memory [not enough room in heap zone]");
    case paramErr: return QStringLiteral("Error in user parameter list");
    case -46: return QStringLiteral("Volume is locked through software");
    case -45: return QStringLiteral("File is locked");
    case -43: return QStringLiteral("File not found; Folder not found; Edition container not found; Target not found");
    case -39: return QStringLiteral("End of file; no additional data in the format");
    case -36: return QStringLiteral("I/O error");
    case -34: return QStringLiteral("Disk full");
    case -23:
      return QStringLiteral(
          "Requested read/write permission doesn't match driver's open permission, or Attempt to open RAM serial "
          "Driver failed");
    case -20: return QStringLiteral("Driver can't respond to Write call");
    case -19: return QStringLiteral("Driver can't respond to Read call");
    default: return QStringLiteral("Unknown plug-in error.");
  }
}

// Splits results into three: 0 returns, a cancel or a positive code throws EAbort, which ends the
// run without a message, and the other negative codes throw an error carrying their text.
void CheckPluginResult(int32_t Code) {
  if (Code == 0) return;
  if (Code == userCanceledErr || Code > 0) throw EAbort(QString());
  throw EPhotoshopError(PluginErrorText(Code));
}

// Each callback has a different signature and so takes one slot in a pool of its own. A pool has
// 32 slots, so making another host while 32 exist throws.
TPSFilterHost::TPSFilterHost() {
  FAdvanceProc = MakeObjectCallback(this, &TPSFilterHost::AdvanceState);
  FProgressProc = MakeObjectCallback(this, &TPSFilterHost::Progress);
  FAbortProc = MakeObjectCallback(this, &TPSFilterHost::TestAbort);
  FColorProc = MakeObjectCallback(this, &TPSFilterHost::ColorServices);
  // The numbers are the suite version and the count of procedures that follow; the count must
  // change with the list. Lock and unlock are shared with the handle suite.
  FBufferProcs = {2, 5, BufferAllocate, HandleLock, HandleUnlock, BufferFree, PSHost_Space};
  FHandleProcs = {2, 7, PSHost_NewHandle, PSHost_DisposeHandle, PSHost_HandleSize, HandleSetSize,
                  HandleLock, HandleUnlock, RecoverSpace};
}

// The library is unloaded before the callback slots are given back, so its code is gone by the
// time another host can reuse them.
TPSFilterHost::~TPSFilterHost() {
  ReleaseRemembered();
  UnloadPlugin();
  FreeObjectCallback(FAdvanceProc);
  FreeObjectCallback(FProgressProc);
  FreeObjectCallback(FAbortProc);
  FreeObjectCallback(FColorProc);
}

// Forgets what a plug-in kept between runs. Disposing ignores null and values the host did not
// make, so a foreign parameter value is dropped, not freed.
void TPSFilterHost::ReleaseRemembered() {
  PSHost_DisposeHandle(FParameters);
  FParameters = nullptr;
  // The data value is the plug-in's; only a block of ours is freed.
  const auto data = reinterpret_cast<PSHandle>(FData);
  if (IsLive(data)) PSHost_DisposeHandle(data);
  FData = 0;
}

// One library may export several entry points, so the file name alone does not identify the
// plug-in. The newline keeps the two parts apart.
QString TPSFilterHost::RunOwner() const { return FInfo.FileName + QLatin1Char('\n') + FInfo.EntryPoint; }

// Replaces a loaded plug-in. RTLD_NOW makes unresolved symbols fail here and not in the middle of
// a run. When only the entry is missing, the module stays open until the next load or unload
// closes it.
bool TPSFilterHost::LoadPlugin(const TPSPluginInfo& Info) {
  UnloadPlugin();
  FInfo = Info;
  FModule = dlopen(QFile::encodeName(Info.FileName).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!FModule) return false;
  FEntry = reinterpret_cast<PluginEntryProc>(dlsym(FModule, Info.EntryPoint.toLatin1().constData()));
  return FEntry != nullptr;
}

void TPSFilterHost::UnloadPlugin() {
  FEntry = nullptr;
  if (FModule) dlclose(FModule);
  FModule = nullptr;
}

// The result variable starts at 0, so a plug-in that does not write it reports success. Without a
// loaded entry the answer is 0 too. The guard restores the floating-point state after each call.
int16_t TPSFilterHost::CallEntry(int16_t Selector) {
  if (!FModule || !FEntry) return 0;
  int16_t result = 0;
  TFloatEnvGuard fpu;
  FEntry(Selector, Selector == filterSelectorAbout ? &FAbout : &FRecord, &FData, &result);
  return result;
}

// The plug-in's own result is judged first, so an error code wins over an abort that was asked for
// during the same call.
void TPSFilterHost::CallChecked(int16_t Selector, bool CheckAbort) {
  CheckPluginResult(CallEntry(Selector));
  if (CheckAbort && FAbort) throw EAbort(QString());
}

void TPSFilterHost::FillRecord() {
  // Clearing also empties inRect, outRect and parameters. A plug-in that sets no rectangle in its
  // Start call therefore causes no Continue calls, and remembered parameters have to be put in
  // after this.
  std::memset(&FRecord, 0, sizeof FRecord);
  const int16_t w = Clamp16(Target->Width()), h = Clamp16(Target->Height());
  FRecord.abortProc = FAbortProc;
  FRecord.progressProc = FProgressProc;
  FRecord.imageSize = {h, w};
  FRecord.wholeSize = {h, w};
  FRecord.planes = 3;
  // The order is top, left, bottom, right: the whole picture.
  FRecord.filterRect = {0, 0, h, w};
  FRecord.maxSpace = PSHost_Space();
  FRecord.inLoPlane = 0;
  FRecord.inHiPlane = 2;
  FRecord.outLoPlane = 0;
  FRecord.outHiPlane = 2;
  FRecord.inRowBytes = FRecord.outRowBytes = Target->Width() * 4;
  for (int i = 0; i < 4; ++i) {
    // Splits the colour value into bytes, lowest first: 0x00FF8000 gives 00, 80, FF, 00.
    FRecord.backColor[i] = uint8_t(BackColor >> (8 * i));
    FRecord.foreColor[i] = uint8_t(ForeColor >> (8 * i));
  }
  FRecord.hostSig = 0x4B47364Bu;  // 'KG6K'
  FRecord.imageMode = plugInModeRGBColor;
  // In 16.16 form this is 72.0, since 0x48 is 72.
  FRecord.imageHRes = FRecord.imageVRes = 0x00480000;
  // These are 16.16 values as well: the gamma 0x0001CCCC is about 1.8, and the ambient 0x8000 is
  // 0.5.
  FRecord.monitor = {0x0001CCCC, 0xA000, 0x5709, 0x47AE, 0x9851, 0x27AE, 0x11EB, 0x500D, 0x5439, 0x8000};
  FRecord.platformData = FPlatformData;
  FRecord.bufferProcs = &FBufferProcs;
  FRecord.displayPixels = DisplayPixels;
  FRecord.handleProcs = &FHandleProcs;
  FRecord.filterCase = 1;
  FRecord.dummyPlaneValue = -1;
  FRecord.advanceState = FAdvanceProc;
  FRecord.cannotUndo = 1;
  FRecord.colorServices = FColorProc;
  FRecord.inNonLayerPlanes = FRecord.outNonLayerPlanes = FRecord.absNonLayerPlanes = 3;
  FRecord.inTileHeight = FRecord.absTileHeight = FRecord.outTileHeight = FRecord.maskTileHeight = h;
  FRecord.inTileWidth = FRecord.absTileWidth = FRecord.outTileWidth = FRecord.maskTileWidth = w;
  FRecord.errorString = FErrorString;
  FRecord.depth = 8;
}

// Gives the plug-in a pointer and byte steps for Rect, cut to the picture. The buffer is kept and
// reused when it already covers the request with the same layout; otherwise it is refilled from
// Backup, which makes earlier data pointers invalid. Output buffers start with the original pixels
// too, so what the plug-in leaves alone stays unchanged.
void TPSFilterHost::FillBuffer(TBuffer& Buffer, const PSRect16& Rect, int32_t LoPlane, int32_t HiPlane, int32_t Pre,
                               int32_t Post, PSFixed Rate, void*& Data, int32_t& ColumnBytes, int32_t& RowBytes,
                               int32_t& PlaneBytes) {
  // The whole part of the 16.16 rate is the step, at least 1. With step 2 a width of 101 gives 51
  // samples, and the last one, 50, reads column 100.
  const int32_t step = Rate == 0 ? 1 : std::max(1, Rate >> 16);
  // Clipped in sampled units: a sample at (x, y) reads the backup at (x, y) x step.
  const int32_t sw = (Backup.Width() + step - 1) / step, sh = (Backup.Height() + step - 1) / step;
  PSRect16 r{int16_t(std::max<int32_t>(Rect.top, 0)), int16_t(std::max<int32_t>(Rect.left, 0)),
             int16_t(std::min<int32_t>(Rect.bottom, sh)), int16_t(std::min<int32_t>(Rect.right, sw))};
  const int32_t planes = HiPlane - LoPlane + 1;
  // Nothing can be delivered for an area outside the picture or a bad plane range, so the plug-in
  // gets a null pointer and zero steps.
  if (EmptyRect(r) || planes < 1 || LoPlane < 0) {
    Data = nullptr;
    ColumnBytes = RowBytes = 0;
    PlaneBytes = 1;
    return;
  }
  Pre = std::max(0, Pre);
  Post = std::max(0, Post);
  const int32_t stride = planes + Pre + Post;
  // Post needs no test of its own, because equal stride, planes and Pre leave only one value for
  // it. On a match the bytes are kept, including what the plug-in has already written there.
  const bool inside = Buffer.Exists && Buffer.Step == step && Buffer.LoPlane == LoPlane &&
                      Buffer.HiPlane == HiPlane && Buffer.Stride == stride && Buffer.Pre == Pre && r.top >= Buffer.Rect.top &&
                      r.left >= Buffer.Rect.left && r.bottom <= Buffer.Rect.bottom && r.right <= Buffer.Rect.right;
  if (!inside) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    Buffer.Bytes.assign(size_t(w) * size_t(h) * size_t(stride), 0);
    Buffer.Rect = r;
    Buffer.Step = step;
    Buffer.LoPlane = LoPlane;
    Buffer.HiPlane = HiPlane;
    Buffer.Stride = stride;
    Buffer.Pre = Pre;
    Buffer.Exists = true;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* src = Backup.ScanLine((r.top + y) * step);
      // Each pixel starts with Pre dummy bytes, then its planes, then Post dummy bytes; the
      // dummies stay 0 from the fill above.
      uint8_t* d = Buffer.Bytes.data() + size_t(y) * size_t(w) * size_t(stride) + size_t(Pre);
      for (int32_t x = 0; x < w; ++x, d += stride) {
        const uint8_t* s = src + size_t((r.left + x) * step) * 4;
        // Planes 0, 1, 2 are red, green, blue; the host has nothing to give beyond them.
        for (int32_t p = 0; p < planes; ++p) {
          const int32_t plane = LoPlane + p;
          d[p] = plane <= 2 ? s[2 - plane] : 0;
        }
      }
    }
  }
  const int32_t bw = Buffer.Rect.right - Buffer.Rect.left;
  // The request may be a part of a larger buffer, so the pointer is moved to its corner. In a
  // buffer 100 wide with stride 3, a request 10 rows down and 20 columns in starts at (10 * 100 +
  // 20) * 3 = 3060. The pointer includes the leading dummy bytes.
  Data = Buffer.Bytes.data() +
         (size_t(r.top - Buffer.Rect.top) * size_t(bw) + size_t(r.left - Buffer.Rect.left)) * size_t(stride);
  ColumnBytes = stride;
  RowBytes = stride * bw;
  PlaneBytes = 1;
}

// Copies the plug-in's output for Rect from the output buffer to Target. Rect is the plug-in's raw
// request, so it is cut to both the buffer and the picture before pixels are touched.
void TPSFilterHost::WriteBack(const PSRect16& Rect) {
  const TBuffer& b = FOut;
  if (!b.Exists || !Target) return;
  const int32_t top = std::max({int32_t(Rect.top), int32_t(b.Rect.top), 0});
  const int32_t left = std::max({int32_t(Rect.left), int32_t(b.Rect.left), 0});
  const int32_t bottom = std::min({int32_t(Rect.bottom), int32_t(b.Rect.bottom), Target->Height()});
  const int32_t right = std::min({int32_t(Rect.right), int32_t(b.Rect.right), Target->Width()});
  if (bottom <= top || right <= left) return;
  const int32_t bw = b.Rect.right - b.Rect.left;
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* t = Target->ScanLine(y);
    for (int32_t x = left; x < right; ++x) {
      const uint8_t* s = b.Bytes.data() + (size_t(y - b.Rect.top) * size_t(bw) + size_t(x - b.Rect.left)) * size_t(b.Stride);
      s += b.Pre;
      // Planes above 2 have no colour byte in the picture and are skipped. Plane 0, red, goes to
      // byte 2 of the pixel; byte 3 is never written.
      for (int32_t plane = b.LoPlane; plane <= std::min(b.HiPlane, 2); ++plane)
        t[size_t(x) * 4 + size_t(2 - plane)] = s[plane - b.LoPlane];
    }
  }
  // Lets the window repaint during the run, while clicks and keys are held back so that the user
  // cannot start something else in the middle of it.
  if (DisplayOutput) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Supplies input for the rectangle the plug-in set. With an empty one, the data pointer and steps
// stay as they were.
void TPSFilterHost::InputStep() {
  if (OnAdvanceState) OnAdvanceState(this);
  if (EmptyRect(FRecord.inRect)) return;
  FillBuffer(FIn, FRecord.inRect, FRecord.inLoPlane, FRecord.inHiPlane, FRecord.inPreDummyPlanes,
             FRecord.inPostDummyPlanes, FRecord.inputRate, FRecord.inData, FRecord.inColumnBytes, FRecord.inRowBytes,
             FRecord.inPlaneBytes);
}

void TPSFilterHost::OutputStep() {
  if (EmptyRect(FRecord.outRect)) return;
  // What the plug-in wrote for the previous rectangle goes into the picture first.
  if (!EmptyRect(FPending)) WriteBack(FPending);
  // This must come after the write-back, which still needs the old rectangle, and the buffer may
  // be refilled only after that. The new rectangle is unwritten until the next output step or
  // Flush.
  FPending = FRecord.outRect;
  FillBuffer(FOut, FRecord.outRect, FRecord.outLoPlane, FRecord.outHiPlane, FRecord.outPreDummyPlanes,
             FRecord.outPostDummyPlanes, 0, FRecord.outData, FRecord.outColumnBytes, FRecord.outRowBytes,
             FRecord.outPlaneBytes);
}

// The last rectangle has no following output step to write it, so it would be lost without this.
// Clearing FPending prevents a second write.
void TPSFilterHost::Flush() {
  if (!EmptyRect(FPending)) WriteBack(FPending);
  FPending = {};
}

// Both the run loop and the plug-in itself can call this. Phase 1 serves input and output, phase 2
// input only, phase 3 output only.
PSErr TPSFilterHost::AdvanceState() {
  if (OnAdvanceState) OnAdvanceState(this);
  if (FPhase != 3) InputStep();
  if (FPhase != 2) OutputStep();
  FAdvanced = true;
  return noErr;
}

void TPSFilterHost::Progress(int32_t Done, int32_t Total) {
  if (OnProgress) OnProgress(this, Done, Total);
}

// Without a handler the plug-in is told to go on. Otherwise the handler gets the current flag and
// may set it; clearing it has no effect once an abort was asked for.
PSBoolean TPSFilterHost::TestAbort() {
  if (!OnTestAbort) return 0;
  bool abort = FAbort;
  OnTestAbort(this, abort);
  // Once asked for, the abort holds until the next run.
  FAbort = FAbort || abort;
  return FAbort ? 1 : 0;
}

PSErr TPSFilterHost::ColorServices(ColorServicesInfo* Info) {
  if (!Info) return paramErr;
  if (OnColorServices) OnColorServices(this, *Info);
  // These fields are set after the handler, so whatever it put in them is replaced; its
  // colorComponents are kept.
  Info->infoSize = int32_t(sizeof(ColorServicesInfo));
  Info->sourceSpace = 0;
  Info->resultSpace = 0;
  Info->reservedSourceSpaceInfo = nullptr;
  Info->reservedResultSpaceInfo = nullptr;
  Info->reserved = nullptr;
  return noErr;
}

// Runs the loaded plug-in over Target. Backup must already hold the same picture, since the input
// is read from it and it is copied back when a run is aborted or fails. Returns true after a full
// run and false after an abort or without a Target; plug-in errors are thrown on.
bool TPSFilterHost::Execute() {
  if (!Target) return false;
  TFloatEnvGuard fpu;
  FIn = {};
  FOut = {};
  FPending = {};
  FAbort = false;
  FPhase = 1;
  FAdvanced = false;
  FillRecord();
  bool result = false;
  try {
    try {
      // Remembered parameters serve only the plug-in that made them.
      if (ExecuteLastFilter && FParametersOwner == RunOwner()) {
        // Reusing the remembered settings skips the Parameters call. The data value also stays,
        // because ReleaseRemembered runs only in the other branch.
        FRecord.parameters = FParameters;
      } else {
        ReleaseRemembered();
        FParametersOwner = RunOwner();
        CallChecked(filterSelectorParameters, true);
      }
      CallChecked(filterSelectorPrepare, true);
      CallChecked(filterSelectorStart, true);
      Progress(0, 1);
      // The plug-in sets the next rectangle during Continue and empties it when it needs no more
      // input; that alone ends the loop.
      while (!EmptyRect(FRecord.inRect)) {
        AdvanceState();
        FPhase = 2;
        CallChecked(filterSelectorContinue, true);
      }
      while (!EmptyRect(FRecord.outRect)) {
        // If no input was ever asked for, nothing has advanced yet and the first turn still runs
        // in phase 1; later turns serve output only.
        if (FAdvanced) FPhase = 3;
        AdvanceState();
        CallChecked(filterSelectorContinue, true);
      }
      // Must come before Finish and before the buffers are cleared, as the last output still sits
      // in FOut.
      Flush();
      Progress(1, 1);
      CallChecked(filterSelectorFinish, false);
      result = true;
    } catch (const EAbort&) {
      // An aborted run still gets its Finish call, so that the plug-in can clean up. A failure
      // reported here is thrown from inside this handler and reaches the outer ones.
      CheckPluginResult(CallEntry(filterSelectorFinish));
      *Target = Backup;
    }
  } catch (const EPhotoshopError&) {
    // A failed run leaves the picture as it was.
    *Target = Backup;
    // The plug-in may have made or replaced the handle before it failed, so the record's value is
    // taken over here too; otherwise the host would lose track of the block it has to free.
    FParameters = FRecord.parameters;
    FIn = {};
    FOut = {};
    throw;
  } catch (const EAbort&) {
    *Target = Backup;
  }
  FParameters = FRecord.parameters;
  FIn = {};
  FOut = {};
  return result;
}
