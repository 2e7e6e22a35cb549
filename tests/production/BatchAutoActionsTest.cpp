// The automatic batch actions: each moves the picture the way its name says.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/imaging/ImagingProc.h"
#include "platform/vcl/Bitmap.h"
#include "production/BatchLibrary.h"
#include "production/BatchProcessor.h"
#include "production/BatchScript.h"
#include "production/BatchScriptFile.h"
#include "support/PictureCompare.h"
#include "support/TempFolder.h"

namespace {

// Channel 0 is blue, 1 green and 2 red, as the bytes lie in a 24-bit scan line. Measure first uses
// these fields as running sums and turns them into means at the end.
struct Stats {
  double Mean[3] = {0, 0, 0};
  double LumaDev = 0;
  double Saturation = 0;  // mean of max - min
  double Roughness = 0;   // mean absolute difference to the right-hand neighbour
};

// Reads every pixel once, stepping three bytes each time, so the picture must be pf24bit. It must
// also hold at least one pixel, because all the sums are divided by the pixel count.
Stats Measure(const TBitmap& b) {
  Stats s;
  double n = 0, l1 = 0, l2 = 0, rough = 0;
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x, p += 3) {
      for (int c = 0; c < 3; ++c) s.Mean[c] += p[c];
      const double l = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
      l1 += l;
      l2 += l * l;
      s.Saturation += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
      // The last column has no right-hand neighbour, and p[3] would lie past its pixels. Only
      // channel 0 is compared, which is enough to see grain come and go.
      if (x + 1 < b.Width()) rough += std::abs(int(p[3]) - int(p[0]));
      n += 1;
    }
  }
  for (double& m : s.Mean) m /= n;
  // The spread is the root of the mean square minus the squared mean. Two pixels of luminance 100
  // and 200 give 25000 - 22500 = 2500, so 50.
  s.LumaDev = std::sqrt(l2 / n - (l1 / n) * (l1 / n));
  s.Saturation /= n;
  s.Roughness = rough / n;
  return s;
}

// Runs one action on a copy, so the caller can still compare with the original. The bitmap is
// returned by ownership and outlives the script that pointed to it. The name check matters because
// an unknown name yields a script that does nothing rather than an error.
std::unique_ptr<TBitmap> RunAction(const char* name, const TBitmap& original) {
  TbatchProcessor proc;
  proc.Init();
  auto script = proc.CreateScriptByName(QString::fromLatin1(name));
  EXPECT_EQ(script->IDName, QLatin1String(name));
  auto b = std::make_unique<TBitmap>();
  b->Assign(original);
  script->SetBitmap(b.get());
  script->ExecuteScript();
  return b;
}

// Soft tones between 90 and 160 with some structure and a little colour.
void LowContrast(TBitmap& b) {
  MakePicture(b, 96, 72, pf24bit, [](int x, int y, int c) {
    // The values stay within 71 and 166, so the clamp never cuts them. Blue lies 8 below green and
    // red 8 above, which makes the saturation exactly 16 before any action.
    const int tone = 90 + (x * 50) / 96 + int(12 * std::sin(y * 0.3)) + ((x / 8 + y / 8) % 2) * 8;
    return uint8_t(std::clamp(tone + (c - 1) * 8, 0, 255));
  });
}

}  // namespace

TEST(BatchAutoActions, EnhancementsRaiseTheContrastOfAFlatPicture) {
  TBitmap original;
  LowContrast(original);
  const Stats before = Measure(original);
  // The least each must raise the luminance spread by.
  const std::pair<const char*, double> cases[] = {
      {"Quick Fix", 1.2},
      {"Quick Enhance", 1.2},
      {"Auto Enhance (ACE)", 1.1},
      {"Auto Enhance (RETINEX)", 1.1},
      {"Auto Enhance (VIVACITY)", 1.02},
  };
  for (const auto& [name, gain] : cases) {
    SCOPED_TRACE(name);
    const Stats after = Measure(*RunAction(name, original));
    // The gain is a factor: 1.2 asks for a spread more than 20 percent above the one before.
    EXPECT_GT(after.LumaDev, before.LumaDev * gain) << after.LumaDev << " vs " << before.LumaDev;
  }
  EXPECT_GT(Measure(*RunAction("Auto Enhance (VIVACITY)", original)).Saturation, before.Saturation * 1.15);
}

TEST(BatchAutoActions, DecontrastLowersTheSpreadOfAHarshPicture) {
  TBitmap harsh;
  // Runs from below 0 at the left to above 255 at the right, so both ends are clipped to full
  // black and full white.
  MakePicture(harsh, 80, 60, pf24bit, [](int x, int y, int c) { return uint8_t(std::clamp(x * 4 - 30 + y + c * 5, 0, 255)); });
  const Stats before = Measure(harsh), after = Measure(*RunAction("Auto Decontrast", harsh));
  EXPECT_LT(after.LumaDev, before.LumaDev * 0.99);
}

TEST(BatchAutoActions, ColourActionsReduceACast) {
  // Greys with too much blue, darker at the bottom.
  TBitmap cast;
  MakePicture(cast, 80, 60, pf24bit, [](int x, int y, int c) {
    // The tone runs from 40 to 178, so neither blue (+40) nor red (-20) is clipped and the cast is
    // exactly 60 everywhere.
    const int tone = 40 + x + y;
    return uint8_t(std::clamp(tone + (c == 0 ? 40 : (c == 2 ? -20 : 0)), 0, 255));
  });
  const Stats before = Measure(cast);
  for (const char* name : {"Auto Colors", "Auto White Balance"}) {
    SCOPED_TRACE(name);
    const Stats after = Measure(*RunAction(name, cast));
    const double castBefore = before.Mean[0] - before.Mean[2], castAfter = after.Mean[0] - after.Mean[2];
    // The absolute value also fails an action that overshoots into an equally strong red cast.
    EXPECT_LT(std::fabs(castAfter), castBefore * 0.99) << castAfter << " of " << castBefore;
  }
}

TEST(BatchAutoActions, RemoveRgbNoiseSmoothsGrain) {
  TBitmap noisy;
  // The blur radius grows with the picture: (W + H) / 2000 pixels.
  MakePicture(noisy, 1200, 900, pf24bit, [](int x, int y, int c) {
    // The hash gives repeatable grain from -10 to 10 around 128. At this size the radius comes to
    // 2100 / 2000 = 1.05 pixels; a picture of 96 by 72 would give only 0.08.
    return uint8_t(128 + int(((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (uint32_t(c) * 83492791u)) % 21) - 10);
  });
  EXPECT_LT(Measure(*RunAction("Remove RGB Noise", noisy)).Roughness, Measure(noisy).Roughness * 0.9);
}

TEST(BatchAutoActions, AutoRotateStraightensTiltedLines) {
  // Dark lines on white, turned 4 degrees counter-clockwise (rising to the right).
  TBitmap tilted;
  const double t = std::tan(4 * M_PI / 180);
  MakePicture(tilted, 300, 200, pf24bit, [t](int x, int y, int) {
    // Points of equal value move up as x grows, by about 21 rows over the 300 columns. Each 25
    // rows hold one dark line about 3 rows thick.
    const double along = y + x * t;
    return uint8_t(std::fmod(along, 25.0) < 3 ? 20 : 255);
  });
  // The detector is checked on the input first, so that a failure after the action points to the
  // turning and not to the measuring.
  EXPECT_NEAR(TImageEnProc(&tilted).SkewDetection(300, 15, 0.1, true), -4, 0.3);
  auto straight = RunAction("Auto Rotate", tilted);
  EXPECT_GT(straight->Width(), tilted.Width()) << "the turned picture is held whole";
  EXPECT_NEAR(TImageEnProc(straight.get()).SkewDetection(300, 15, 0.1, true), 0, 0.3);
  // A picture without lines is left as it is.
  TBitmap flat;
  MakePicture(flat, 40, 30, pf24bit, [](int, int, int) { return uint8_t(128); });
  EXPECT_TRUE(PicturesEqual(flat, *RunAction("Auto Rotate", flat)));
}

TEST(BatchScriptFiles, UnknownActionNamesAreReadForTheWindowToSkip) {
  TempFolder tmp;
  const QString name = tmp.File("chain.kbs");
  // The second name is in no action table, yet loading must return it in its place; the reader
  // does not filter.
  BatchScriptFile_Save(name, {QStringLiteral("Auto Colors"), QStringLiteral("Sharpen Everything")});
  EXPECT_EQ(BatchScriptFile_Load(name), (QStringList{QStringLiteral("Auto Colors"), QStringLiteral("Sharpen Everything")}));
  BatchScriptFile_Save(name, {QStringLiteral("auto colors"), QStringLiteral("Auto Enhance (ACE)")});
  EXPECT_EQ(BatchScriptFile_Load(name).size(), 2);
}
