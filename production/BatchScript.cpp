/*
 * Applies one script to a picture it does not own. ExecuteScript optionally measures the
 * statistics, then runs the table step, the pixel step and the procedures, each on the result of
 * the one before. The statistics are not measured again in between, so later steps still get those
 * of the incoming picture unless a procedure alters them. Rect, Active and ChannelOff govern the
 * first two steps only; procedures run regardless. SetBitmap has to come first.
 */
#include "production/BatchScript.h"

#include <algorithm>

#include "platform/vcl/Bitmap.h"

void TBatchScript::Assign(const TBatchScript& Source) {
  if (&Source == this) return;
  Id = Source.Id;
  IDName = Source.IDName;
  Synchronized = Source.Synchronized;
  RequireSample = Source.RequireSample;
  OnProgress = Source.OnProgress;
  Rect = Source.Rect;
  // Copies the pointer alone, so both scripts refer to one picture until SetBitmap gives the copy
  // another.
  Bitmap = Source.Bitmap;
  Params = Source.Params;  // QVariant copies are values: the copy owns its arrays
  Procs = Source.Procs;
  PixelFuncs = Source.PixelFuncs;
  TableFuncs = Source.TableFuncs;
}

void TBatchScript::SetParams(TBatchScript& Script, const TBatch_Std_BGRA_ParamArray& Params) { Script.Params = Params; }

void TBatchScript::ExecuteScript() {
  if (RequireSample) Batch_MeasureStats(Bitmap, Stats);
  if (std::any_of(TableFuncs.begin(), TableFuncs.end(), [](TBatchTableFunc f) { return f != nullptr; }))
    ApplyTableFuncs();
  if (std::any_of(PixelFuncs.begin(), PixelFuncs.end(), [](TBatchPixelFunc f) { return f != nullptr; }))
    ApplyPixelFuncs();
  // A procedure may add to the list it is called from: walk it by index.
  for (size_t i = 0; i < Procs.size(); ++i)
    if (TBatchProc proc = Procs[i]) proc(Stats, Bitmap, Params);
}

// Calls the function once per level, 256 times in all, instead of once per pixel. The function
// must be set; ApplyTableFuncs checks that before calling.
void TBatchScript::BuildTable(int32_t Channel, std::array<Byte, 256>& Table) const {
  const TBatchTableFunc fn = TableFuncs[size_t(Channel)];
  for (int32_t i = 0; i < 256; ++i) Table[size_t(i)] = fn(Params[size_t(Channel)], Stats, Byte(i));
}

bool TBatchScript::StepFrame(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const {
  if (!Bitmap || Bitmap->Width() < 1 || Bitmap->Height() < 1 || Active == 0) return false;
  // Rect {10, 10, 50, 50} on a 30 x 30 picture gives 10 to 29 both ways. An empty Rect still
  // returns true, but the last index falls below the first and the callers' loops touch nothing.
  x0 = std::max(0, Rect.Left);
  x1 = std::min(Bitmap->Width() - 1, Rect.Right - 1);
  y0 = std::max(0, Rect.Top);
  y1 = std::min(Bitmap->Height() - 1, Rect.Bottom - 1);
  return true;
}

void TBatchScript::ReportRow(int32_t y, int32_t y0, int32_t y1) {
  // Measured from the first row, so that a rectangle lower in the picture still reports 0..100.
  if ((y - y0) % 100 == 0 && OnProgress) OnProgress(this, int32_t(int64_t(y - y0) * 100 / std::max(y1 - y0, 1)));
}

namespace {

// Fires the final 0 on every way out of a step.
struct TBatchStepDone {
  TBatchScript& Script;
  ~TBatchStepDone() {
    if (Script.OnProgress) Script.OnProgress(&Script, 0);
  }
};

}  // namespace

void TBatchScript::ApplyTableFuncs() {
  int32_t x0, y0, x1, y1;
  if (!StepFrame(x0, y0, x1, y1)) return;
  TBatchStepDone done{*this};
  const int32_t n = Batch_BytesPerPixel(Bitmap);
  std::array<bool, 4> on{};
  std::array<std::array<Byte, 256>, 4> tables{};
  for (int32_t c = 0; c < 4; ++c) {
    // The test against n keeps the loop inside the pixel: a 24-bit picture has no byte 3. For an
    // unsupported format n is 0 and every channel stays off.
    on[size_t(c)] = TableFuncs[size_t(c)] && ChannelOff[size_t(c)] == 0 && c < n;
    if (on[size_t(c)]) BuildTable(c, tables[size_t(c)]);
  }
  for (int32_t y = y0; y <= y1; ++y) {
    ReportRow(y, y0, y1);
    uint8_t* p = Bitmap->ScanLine(y) + x0 * n;
    for (int32_t x = x0; x <= x1; ++x, p += n)
      for (int32_t c = 0; c < n; ++c)
        if (on[size_t(c)]) p[c] = tables[size_t(c)][p[c]];
  }
}

void TBatchScript::ApplyPixelFuncs() {
  int32_t x0, y0, x1, y1;
  if (!StepFrame(x0, y0, x1, y1)) return;
  TBatchStepDone done{*this};
  const int32_t n = Batch_BytesPerPixel(Bitmap);
  std::array<bool, 4> on{};
  for (int32_t c = 0; c < 4; ++c) on[size_t(c)] = PixelFuncs[size_t(c)] && ChannelOff[size_t(c)] == 0 && c < n;
  for (int32_t y = y0; y <= y1; ++y) {
    ReportRow(y, y0, y1);
    uint8_t* p = Bitmap->ScanLine(y) + x0 * n;
    for (int32_t x = x0; x <= x1; ++x, p += n) {
      // Every function sees the pixel as it was before the step.
      uint32_t packed = 0;
      // Packed before any byte is written, since the loop below overwrites them in place. Blue 10,
      // green 20, red 30 give 0x1E140A, and a grey level of 20.
      for (int32_t c = 0; c < n; ++c) packed |= uint32_t(p[c]) << (8 * c);
      const Byte gray = Byte(((packed & 0xFF) + ((packed >> 8) & 0xFF) + ((packed >> 16) & 0xFF)) / 3);
      for (int32_t c = 0; c < n; ++c)
        if (on[size_t(c)]) p[c] = PixelFuncs[size_t(c)](Params[size_t(c)], Stats, packed, gray);
    }
  }
}
