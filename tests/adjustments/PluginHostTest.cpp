// The plug-in host driving the test plug-ins: selector order, buffers, parameters kept for a
// repeat, abort and error roads, and the floating-point environment.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cfenv>
#include <climits>
#include <cstring>

#include "PluginTestSupport.h"
#include "adjustments/PSFilterHost.h"
#include "adjustments/PSPIPL.h"

namespace {

// The plug-in's own exports, through a handle of the test's, which also keeps its state
// alive between the host's loads.
class TPluginLib {
 public:
  explicit TPluginLib(const char* Name) : Handle(dlopen(TestPluginPath(Name).toLocal8Bit().constData(), RTLD_NOW)) {}
  ~TPluginLib() {
    if (Handle) dlclose(Handle);
  }
  template <class T>
  T* Symbol(const char* Name) const {
    return reinterpret_cast<T*>(dlsym(Handle, Name));
  }
  std::string Calls() const { return Symbol<const char*()>("kgt_calls")(); }
  void Reset() const { Symbol<void()>("kgt_reset")(); }
  void* Handle;
};

TPSPluginInfo Entry(const char* File, const char* EntryPoint) {
  TPSPluginInfo info;
  info.FileName = TestPluginPath(File);
  info.EntryPoint = QLatin1String(EntryPoint);
  return info;
}

TBitmap32 Gradient(int W, int H) {
  TBitmap32 b;
  b.SetSize(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* p = b.ScanLine(y) + x * 4;
      p[0] = uint8_t(x * 7), p[1] = uint8_t(y * 11), p[2] = uint8_t(x * y), p[3] = uint8_t(100 + x);
    }
  return b;
}

bool Same(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 4) != 0) return false;
  return true;
}

class PluginHostTest : public ::testing::Test {
 protected:
  bool Run(const TPSPluginInfo& Info, bool Repeat = false) {
    EXPECT_TRUE(Host.LoadPlugin(Info)) << Info.EntryPoint.toStdString();
    Host.Target = &Picture;
    Host.Backup = Picture;
    Host.ExecuteLastFilter = Repeat;
    struct TUnload {
      TPSFilterHost& H;
      ~TUnload() { H.UnloadPlugin(); }
    } unload{Host};
    return Host.Execute();
  }
  TPSFilterHost Host;
  TBitmap32 Picture = Gradient(13, 9);
};

}  // namespace

TEST_F(PluginHostTest, WholePictureRequestIsServedInterleavedAndWrittenBackOnce) {
  TPluginLib lib("invert");
  lib.Reset();
  const TBitmap32 before = Picture;
  int advances = 0;
  Host.OnAdvanceState = [&](TPSFilterHost*) { ++advances; };
  std::vector<std::pair<int, int>> progress;
  Host.OnProgress = [&](TPSFilterHost*, int32_t Done, int32_t Total) { progress.push_back({Done, Total}); };
  std::fesetround(FE_DOWNWARD);
  const bool ok = Run(Entry("invert", "InvertMain"));
  // The plug-in left the rounding upward; the caller's mode comes back.
  EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
  std::fesetround(FE_TONEAREST);
  ASSERT_TRUE(ok);
  EXPECT_EQ(lib.Calls(), "12345");
  EXPECT_EQ(advances, 2);  // one advance: the notice, and again for the input step
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x)
      for (int c = 0; c < 4; ++c) {
        const int expected = c == 3 ? before.ScanLine(y)[x * 4 + 3] : 255 - before.ScanLine(y)[x * 4 + c];
        ASSERT_EQ(Picture.ScanLine(y)[x * 4 + c], expected) << x << "," << y << " channel " << c;
      }
}

TEST_F(PluginHostTest, RepeatKeepsTheParametersOfTheSamePluginOnly) {
  TPluginLib blur("boxblur"), invert("invert");
  const TBitmap32 source = Picture;
  setenv("KGT_BLUR_RADIUS", "2", 1);
  blur.Reset();
  ASSERT_TRUE(Run(Entry("boxblur", "BlurMain")));
  EXPECT_EQ(blur.Calls(), "1235");  // it works through advance-state inside start
  const TBitmap32 blurred = Picture;
  EXPECT_FALSE(Same(blurred, source));

  // A repeat skips the parameters call and uses the radius of the first run, not the new one.
  setenv("KGT_BLUR_RADIUS", "0", 1);
  Picture = source;
  blur.Reset();
  ASSERT_TRUE(Run(Entry("boxblur", "BlurMain"), true));
  EXPECT_EQ(blur.Calls(), "235");
  EXPECT_TRUE(Same(Picture, blurred));

  // Another plug-in asked to repeat gets no stranger's parameters: it is asked for its own.
  invert.Reset();
  ASSERT_TRUE(Run(Entry("invert", "InvertMain"), true));
  EXPECT_EQ(invert.Calls(), "12345");
  std::fesetround(FE_TONEAREST);
  unsetenv("KGT_BLUR_RADIUS");
}

TEST_F(PluginHostTest, AbortRestoresThePictureAndCallsFinish) {
  TPluginLib lib("abort");
  const TBitmap32 before = Picture;
  // Through the abort test, and by the plug-in cancelling itself.
  for (bool userAbort : {true, false}) {
    lib.Reset();
    Host.OnTestAbort = userAbort ? TTestAbortEvent([](TPSFilterHost*, bool& Abort) { Abort = true; }) : nullptr;
    EXPECT_FALSE(Run(Entry("abort", "AbortMain")));
    EXPECT_EQ(lib.Calls(), "1235");
    EXPECT_TRUE(Same(Picture, before));
  }
}

TEST_F(PluginHostTest, ErrorCodesRaiseTheirTextAndLeaveThePicture) {
  TPluginLib lib("abort");
  lib.Reset();
  const TBitmap32 before = Picture;
  try {
    Run(Entry("abort", "FailMain"));
    FAIL() << "no error";
  } catch (const EPhotoshopError& e) {
    EXPECT_EQ(e.Message, QStringLiteral("Ran out of memory [not enough room in heap zone]"));
  }
  EXPECT_EQ(lib.Calls(), "12");
  EXPECT_TRUE(Same(Picture, before));
  EXPECT_THROW(CheckPluginResult(userCanceledErr), EAbort);
  EXPECT_THROW(CheckPluginResult(1), EAbort);
  EXPECT_NO_THROW(CheckPluginResult(0));
  EXPECT_EQ(PluginErrorText(-30904), QStringLiteral("Unknown plug-in error."));
  EXPECT_EQ(PluginErrorText(-30101), QStringLiteral("The plug-in does not support the current color mode."));
}

TEST_F(PluginHostTest, InputRequestsAreClippedSampledAndReused) {
  TPluginLib lib("invert");
  auto& rect = *lib.Symbol<PSRect16>("probe_rect");
  auto& lo = *lib.Symbol<int16_t>("probe_lo");
  auto& hi = *lib.Symbol<int16_t>("probe_hi");
  auto& rate = *lib.Symbol<PSFixed>("probe_rate");
  auto& rowBytes = *lib.Symbol<int32_t>("probe_row_bytes");
  auto& columnBytes = *lib.Symbol<int32_t>("probe_column_bytes");
  const uint8_t* bytes = lib.Symbol<uint8_t>("probe_bytes");
  void** data = lib.Symbol<void*>("probe_data");
  const TBitmap32 source = Picture;  // 13 x 9

  // Partly outside: clipped, row bytes of the clipped width.
  rect = {-2, 4, 6, 400}, lo = 0, hi = 2, rate = 0;
  ASSERT_TRUE(Run(Entry("invert", "ProbeMain")));
  EXPECT_EQ(rowBytes, 9 * 3);
  EXPECT_EQ(columnBytes, 3);
  EXPECT_EQ(bytes[0], source.ScanLine(0)[4 * 4 + 2]);  // red of (4, 0)
  // The lower half of the same rectangle comes from the same buffer.
  EXPECT_EQ(static_cast<uint8_t*>(data[1]), static_cast<uint8_t*>(data[0]) + 2 * rowBytes);

  // Rate 2: every second pixel both ways, clipped in sampled units (7 x 5 samples), never past
  // the picture however large the request.
  rect = {0, 0, 9, 13}, rate = 0x00020000;
  ASSERT_TRUE(Run(Entry("invert", "ProbeMain")));
  EXPECT_EQ(rowBytes, 7 * 3);
  for (int s = 0; s < 7; ++s) EXPECT_EQ(bytes[s * 3 + 1], source.ScanLine(0)[s * 2 * 4 + 1]) << s;

  // One plane: the green bytes alone.
  rect = {1, 0, 2, 13}, lo = 1, hi = 1, rate = 0;
  ASSERT_TRUE(Run(Entry("invert", "ProbeMain")));
  EXPECT_EQ(columnBytes, 1);
  for (int x = 0; x < 13; ++x) EXPECT_EQ(bytes[x], source.ScanLine(1)[x * 4 + 1]) << x;
  EXPECT_TRUE(Same(Picture, source));
}

TEST_F(PluginHostTest, SuitesOfferEveryProcedureTheyAnnounce) {
  TPluginLib lib("invert");
  ASSERT_TRUE(Run(Entry("invert", "InvertMain")));
  std::fesetround(FE_TONEAREST);
  const FilterRecord& r = Host.Record();
  EXPECT_GT(r.maxSpace, 0);
  EXPECT_LE(r.maxSpace, INT32_MAX);
  const HandleProcs& h = *r.handleProcs;
  ASSERT_EQ(h.numHandleProcs, 7);
  for (const void* p : {(const void*)h.newProc, (const void*)h.disposeProc, (const void*)h.getSizeProc,
                        (const void*)h.setSizeProc, (const void*)h.lockProc, (const void*)h.unlockProc,
                        (const void*)h.recoverSpaceProc})
    EXPECT_NE(p, nullptr);
  PSHandle handle = h.newProc(3);
  std::memcpy(h.lockProc(handle, 0), "abc", 3);
  h.unlockProc(handle);
  ASSERT_EQ(h.setSizeProc(handle, 100000), noErr);
  EXPECT_EQ(h.getSizeProc(handle), 100000);
  const auto* p = static_cast<const char*>(h.lockProc(handle, 0));
  EXPECT_EQ(std::string(p, 3), "abc");
  EXPECT_EQ(p[99999], 0);
  h.disposeProc(handle);
  PSBufferID id = nullptr;
  EXPECT_EQ(r.bufferProcs->allocateProc(0, &id), nilHandleErr);
  EXPECT_EQ(r.bufferProcs->allocateProc(16, &id), noErr);
  r.bufferProcs->freeProc(id);
}
