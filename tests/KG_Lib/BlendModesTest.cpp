/*
 * Pins the colours that two blenders, TBlendingEngine and Tmypix, return for their blend modes.
 * The first two tests send fixed colour pairs through the table path and the formula path of each
 * blender and compare both with rows of expected results. The next two need no fixed answers: one
 * sets table against formula over all byte pairs, the other sets one mode against a full
 * colour-space round trip. The last two cover mode names, end values, and tables that are read by
 * several threads while other objects come and go.
 */
#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "KG_Lib/Blending_Engine.h"
#include "KG_Lib/Mypix.h"
#include "KG_Lib/uLABRGB.h"
#include "platform/vcl/Numeric.h"

namespace {

using Rgb = std::array<int, 3>;

// Colour pairs (top, base), chosen to reach the special cases: a top of 255 and 0, a base of 0
// and 255, a grey top.
const std::array<std::pair<Rgb, Rgb>, 3> Pairs = {{{{200, 100, 30}, {60, 180, 240}},
                                                   {{255, 0, 128}, {0, 255, 77}},
                                                   {{128, 128, 128}, {10, 20, 250}}}};

// Expected results worked out from the formulas, per pair at two strengths.
struct ModeCase {
  // Want runs pair by pair with two strengths each, so pair p at strength k sits at 2 * p + k:
  // entry 3 is the second pair at the weaker strength.
  int Mode;
  std::array<Rgb, 6> Want;
};

// Floating-point modes (HSL, L*a*b*, single-precision factors) may differ by one step.
int ToleranceOf(int mode) { return mode == 7 || mode == 8 || mode == 23 || mode == 24 || mode == 25 ? 1 : 0; }

// The engine: each pair at opacity 255, then at opacity 100 (of 255).
const ModeCase EngineCases[] = {
    {0, {{{200, 100, 30}, {114, 149, 158}, {255, 0, 128}, {100, 155, 97}, {128, 128, 128}, {56, 62, 203}}}},
    {1, {{{130, 140, 135}, {87, 165, 199}, {127, 127, 102}, {49, 205, 86}, {69, 74, 189}, {33, 41, 227}}}},
    {2, {{{140, 80, 210}, {91, 141, 229}, {255, 255, 51}, {100, 255, 67}, {118, 108, 122}, {52, 54, 200}}}},
    {3, {{{47, 70, 28}, {55, 137, 157}, {0, 0, 38}, {0, 155, 62}, {5, 10, 125}, {9, 17, 201}}}},
    {4, {{{213, 210, 242}, {120, 191, 240}, {255, 255, 167}, {100, 255, 112}, {133, 138, 253}, {58, 66, 251}}}},
    {5, {{{142, 150, 151}, {92, 169, 206}, {139, 139, 108}, {54, 210, 89}, {30, 35, 150}, {17, 25, 211}}}},
    {6, {{{86, 168, 229}, {70, 176, 236}, {0, 255, 77}, {0, 255, 77}, {10, 20, 250}, {10, 20, 250}}}},
    {7, {{{240, 134, 60}, {130, 162, 170}, {255, 0, 128}, {100, 155, 97}, {250, 10, 10}, {104, 17, 156}}}},
    {8, {{{228, 136, 72}, {125, 163, 175}, {255, 0, 128}, {100, 155, 97}, {130, 130, 130}, {57, 63, 203}}}},
    {9, {{{177, 124, 53}, {105, 159, 167}, {255, 0, 102}, {100, 155, 86}, {69, 74, 189}, {33, 41, 227}}}},
    {10, {{{107, 250, 255}, {78, 207, 245}, {0, 255, 115}, {0, 255, 91}, {15, 30, 255}, {11, 23, 251}}}},
    {11, {{{255, 255, 255}, {136, 209, 245}, {255, 255, 154}, {100, 255, 107}, {20, 40, 255}, {13, 27, 251}}}},
    {12, {{{7, 64, 128}, {40, 135, 197}, {0, 0, 0}, {0, 155, 47}, {0, 0, 246}, {7, 13, 249}}}},
    {13, {{{18, 135, 227}, {44, 163, 235}, {0, 255, 0}, {0, 255, 47}, {0, 0, 248}, {7, 13, 250}}}},
    {14, {{{218, 116, 32}, {121, 155, 159}, {255, 0, 77}, {100, 155, 77}, {10, 20, 251}, {10, 20, 250}}}},
    {15, {{{205, 133, 60}, {116, 162, 170}, {255, 255, 92}, {100, 255, 82}, {66, 69, 255}, {31, 39, 251}}}},
    {16, {{{65, 199, 248}, {61, 187, 243}, {0, 0, 8}, {0, 155, 50}, {0, 0, 255}, {7, 13, 251}}}},
    {17, {{{205, 122, 45}, {116, 158, 164}, {0, 0, 46}, {0, 155, 65}, {0, 0, 191}, {7, 13, 227}}}},
    {18, {{{205, 125, 45}, {116, 159, 164}, {255, 0, 78}, {100, 155, 77}, {11, 21, 251}, {10, 20, 250}}}},
    {19, {{{255, 255, 255}, {136, 209, 245}, {255, 255, 205}, {100, 255, 127}, {138, 148, 255}, {60, 70, 251}}}},
    {20, {{{60, 100, 30}, {60, 149, 158}, {0, 0, 77}, {0, 155, 77}, {10, 20, 128}, {10, 20, 203}}}},
    {21, {{{200, 180, 240}, {114, 180, 240}, {255, 255, 128}, {100, 255, 97}, {128, 128, 250}, {56, 62, 250}}}},
    {22, {{{182, 133, 99}, {107, 162, 185}, {212, 89, 151}, {83, 190, 106}, {42, 42, 42}, {22, 28, 169}}}},
    {23, {{{140, 70, 21}, {91, 137, 155}, {174, 0, 87}, {68, 155, 80}, {32, 32, 32}, {18, 24, 165}}}},
    {24, {{{115, 58, 17}, {81, 133, 153}, {139, 0, 70}, {54, 155, 75}, {26, 26, 26}, {16, 22, 163}}}},
    {25, {{{60, 180, 240}, {60, 180, 240}, {0, 255, 77}, {0, 255, 77}, {10, 20, 250}, {10, 20, 250}}}},
    {26, {{{60, 180, 240}, {60, 180, 240}, {0, 255, 77}, {0, 255, 77}, {10, 20, 250}, {10, 20, 250}}}},
    {27, {{{60, 180, 240}, {60, 180, 240}, {0, 255, 77}, {0, 255, 77}, {10, 20, 250}, {10, 20, 250}}}},
    {28, {{{60, 180, 240}, {60, 180, 240}, {0, 255, 77}, {0, 255, 77}, {10, 20, 250}, {10, 20, 250}}}},
    {29, {{{60, 180, 240}, {60, 180, 240}, {0, 255, 77}, {0, 255, 77}, {10, 20, 250}, {10, 20, 250}}}},
    {30, {{{60, 180, 240}, {60, 180, 240}, {0, 255, 77}, {0, 255, 77}, {10, 20, 250}, {10, 20, 250}}}},
    {31, {{{60, 180, 240}, {60, 180, 240}, {0, 255, 77}, {0, 255, 77}, {10, 20, 250}, {10, 20, 250}}}},
};

// The effects: each pair at Keep 0, then at Keep 37.
const ModeCase PixCases[] = {
    {0, {{{200, 100, 30}, {148, 130, 108}, {255, 0, 128}, {161, 94, 109}, {128, 128, 128}, {84, 88, 173}}}},
    {1, {{{130, 140, 135}, {104, 155, 174}, {127, 127, 102}, {80, 174, 93}, {69, 74, 189}, {47, 54, 212}}}},
    {2, {{{140, 80, 210}, {110, 117, 221}, {255, 255, 51}, {161, 255, 61}, {118, 108, 122}, {78, 75, 169}}}},
    {3, {{{47, 71, 28}, {52, 111, 106}, {0, 0, 39}, {0, 94, 53}, {5, 10, 125}, {7, 14, 171}}}},
    {4, {{{213, 210, 242}, {156, 199, 241}, {255, 255, 167}, {161, 255, 134}, {133, 138, 253}, {87, 94, 252}}}},
    {5, {{{142, 150, 151}, {112, 161, 184}, {139, 139, 108}, {88, 182, 97}, {30, 35, 150}, {23, 29, 187}}}},
    {6, {{{86, 168, 229}, {76, 172, 233}, {0, 255, 77}, {0, 255, 77}, {10, 20, 250}, {10, 20, 250}}}},
    {7, {{{240, 134, 60}, {173, 151, 127}, {255, 0, 128}, {161, 94, 109}, {250, 10, 10}, {161, 14, 99}}}},
    {8, {{{228, 136, 72}, {166, 152, 134}, {255, 0, 128}, {161, 94, 109}, {130, 130, 130}, {86, 89, 174}}}},
    {9, {{{177, 124, 53}, {134, 145, 122}, {255, 0, 102}, {161, 94, 93}, {69, 74, 189}, {47, 54, 212}}}},
    {10, {{{107, 251, 255}, {90, 225, 249}, {0, 255, 116}, {0, 255, 102}, {15, 30, 255}, {13, 26, 253}}}},
    {11, {{{255, 255, 255}, {183, 227, 249}, {255, 255, 155}, {161, 255, 126}, {20, 40, 255}, {16, 33, 253}}}},
    {12, {{{6, 63, 127}, {26, 106, 169}, {0, 0, 0}, {0, 94, 28}, {0, 0, 245}, {4, 7, 247}}}},
    {13, {{{18, 135, 227}, {34, 152, 232}, {0, 255, 0}, {0, 255, 28}, {0, 0, 248}, {4, 7, 249}}}},
    {14, {{{65, 209, 255}, {63, 198, 249}, {255, 255, 46}, {161, 255, 57}, {0, 3, 255}, {4, 9, 253}}}},
    {15, {{{205, 133, 60}, {151, 150, 127}, {255, 255, 92}, {161, 255, 86}, {66, 69, 255}, {45, 51, 253}}}},
    {16, {{{65, 199, 248}, {63, 192, 245}, {0, 0, 8}, {0, 94, 34}, {0, 0, 255}, {4, 7, 253}}}},
    {17, {{{205, 122, 45}, {151, 143, 117}, {0, 0, 46}, {0, 94, 57}, {0, 0, 191}, {4, 7, 213}}}},
    {18, {{{204, 124, 44}, {151, 145, 117}, {254, 0, 77}, {160, 94, 77}, {10, 20, 250}, {10, 20, 250}}}},
    {19, {{{255, 255, 255}, {183, 227, 249}, {255, 255, 205}, {161, 255, 158}, {138, 148, 255}, {91, 101, 253}}}},
    {20, {{{60, 100, 30}, {60, 130, 108}, {0, 0, 77}, {0, 94, 77}, {10, 20, 128}, {10, 20, 173}}}},
    {21, {{{200, 180, 240}, {148, 180, 240}, {255, 255, 128}, {161, 255, 109}, {128, 128, 250}, {84, 88, 250}}}},
    {22, {{{182, 133, 99}, {137, 150, 151}, {212, 89, 151}, {134, 150, 124}, {42, 42, 42}, {30, 34, 119}}}},
    {23, {{{140, 70, 21}, {110, 111, 102}, {174, 0, 87}, {110, 94, 83}, {32, 32, 32}, {24, 28, 113}}}},
    {24, {{{252, 141, 69}, {181, 155, 132}, {255, 141, 216}, {161, 183, 165}, {78, 78, 78}, {53, 57, 142}}}},
    {25, {{{241, 126, 45}, {174, 146, 117}, {255, 66, 206}, {161, 136, 158}, {43, 43, 43}, {31, 34, 120}}}},
};

::testing::AssertionResult Near(const Rgb& want, const Rgb& got, int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(want[c] - got[c]) > tolerance)
      return ::testing::AssertionFailure() << "got " << got[0] << "," << got[1] << "," << got[2] << " want "
                                           << want[0] << "," << want[1] << "," << want[2];
  return ::testing::AssertionSuccess();
}

}  // namespace


// An engine on formulas and one on tables must both meet the same row. Mode 0 on the first pair
// shows how opacity 100 mixes: 60 + (200 - 60) * 100 / 255 gives 114 and 180 + (100 - 180) * 100 /
// 255 gives 149, because the signed quotient is cut toward zero, not rounded.
TEST(BlendModes, EveryEngineModeMatchesItsFormula) {
  const TBlendingEngine byFormula(255, -1), byTable(255, -2);
  for (const ModeCase& c : EngineCases)
    for (size_t p = 0; p < Pairs.size(); ++p)
      for (int k = 0; k < 2; ++k) {
        const auto& [top, base] = Pairs[p];
        for (const TBlendingEngine* e : {&byFormula, &byTable}) {
          Byte r, g, b;
          e->BlendPixel(c.Mode, k == 0 ? 255 : 100, Byte(top[0]), Byte(top[1]), Byte(top[2]), Byte(base[0]),
                        Byte(base[1]), Byte(base[2]), r, g, b);
          EXPECT_TRUE(Near(c.Want[2 * p + k], {r, g, b}, ToleranceOf(c.Mode)))
              << "mode " << c.Mode << " pair " << p << (k ? " opacity 100" : " opaque")
              << (e == &byTable ? " tables" : " formula");
        }
      }
}

// Strength runs the other way here: Keep is the base's share in percent. Mode 0 on the second pair
// at Keep 37 gives 255 * 63 / 100 = 160.65 in red, stored as 161, so this mix rounds to nearest
// where the engine's cuts.
TEST(BlendModes, EveryEffectModeMatchesItsFormula) {
  // Mode numbers are shared with the engine but not every formula is: mode 18 turns top 200 over
  // base 60 into 204 here and 205 in EngineCases, so neither table of results can replace the
  // other.
  const Tmypix tabled(true), direct(false);
  for (const ModeCase& c : PixCases)
    for (size_t p = 0; p < Pairs.size(); ++p)
      for (int k = 0; k < 2; ++k) {
        const auto& [top, base] = Pairs[p];
        for (const Tmypix* x : {&tabled, &direct}) {
          int r, g, b;
          x->BlendPixel(Byte(c.Mode), k == 0 ? 0 : 37, top[0], top[1], top[2], base[0], base[1], base[2], r, g, b);
          EXPECT_TRUE(Near(c.Want[2 * p + k], {r, g, b}, ToleranceOf(c.Mode)))
              << "mode " << c.Mode << " pair " << p << (k ? " keep 37" : " keep 0")
              << (x == &tabled ? " tables" : " direct");
          int kr, kg, kb;  // Keep 100 returns the base in every mode
          x->BlendPixel(Byte(c.Mode), 100, top[0], top[1], top[2], base[0], base[1], base[2], kr, kg, kb);
          // No tolerance applies here: at Keep 100 even the floating-point modes must hand back
          // the base's exact bytes, with no trace of a conversion and back.
          EXPECT_EQ((Rgb{kr, kg, kb}), base) << "mode " << c.Mode;
        }
      }
}

// Modes 0 to 21 meet all 65536 pairs of base and top byte, and the bytes must be equal with no
// tolerance. A formula changed without its table, or a table indexed the wrong way round, fails
// here. ASSERT stops at the first difference, so a broken table does not print a flood of
// failures.
TEST(BlendModes, TablesGiveTheFormulaBytesForEveryInput) {
  const Tmypix pix(true);
  const TBlendingEngine tables(255, -2), formula(255, -1);
  for (int mode = 0; mode < 22; ++mode)
    for (int base = 0; base < 256; ++base)
      for (int top = 0; top < 256; ++top) {
        for (int keep : {0, 50}) {
          int r, g, b, dr, dg, db;
          // The channels get different bytes, so one call tests (top, base), (255 - top, base) and
          // (top, 255 - base), and modes that read the whole colour see more than greys. Top 10
          // and base 20 become (10, 245, 10) over (20, 20, 235).
          pix.BlendPixel(Byte(mode), keep, top, 255 - top, top, base, base, 255 - base, r, g, b);
          pix.BlendCompute(Byte(mode), keep, top, 255 - top, top, base, base, 255 - base, dr, dg, db);
          ASSERT_EQ((Rgb{r, g, b}), (Rgb{dr, dg, db})) << "effects mode " << mode << " " << base << "/" << top;
        }
        Byte r, g, b, fr, fg, fb;
        // Both pixels are grey, so the three channels get equal input and red stands for them all
        // below. Opacity 100 brings the mix with the base into the comparison.
        tables.BlendPixel(mode, 100, Byte(top), Byte(top), Byte(top), Byte(base), Byte(base), Byte(base), r, g, b);
        formula.BlendPixel(mode, 100, Byte(top), Byte(top), Byte(top), Byte(base), Byte(base), Byte(base), fr, fg, fb);
        ASSERT_EQ(r, fr) << "engine mode " << mode << " " << base << "/" << top;
      }
}

// Colorize3 gives, for every base on a grid of the colour cube and tops that change from pixel
// to pixel, the bytes of the full L*a*b* round trip of both colours.
TEST(BlendModes, Colorize3GivesTheBytesOfTheFullLabRoundTrip) {
  const Tmypix pix(true);
  const Rgb tops[] = {{200, 100, 30}, {200, 100, 200}, {200, 30, 30}, {0, 0, 0}, {255, 255, 255}};
  // Turns a channel of 0..1 into a byte. Lab values can leave the RGB cube, so the top is capped:
  // 1.02 would give 260 and becomes 255.
  auto level = [](long double v) { return int(std::min<long double>(255, Round(v * 255))); };
  // Differences are counted, not asserted one by one, so a failure tells how many of the 52 * 85 *
  // 40 = 176,800 bases are off. Blue steps by 7 up to 252 and then by 1, which brings in 253, 254
  // and 255.
  int wrong = 0, at = 0;
  for (int r = 0; r < 256; r += 5)
    for (int g = 1; g < 256; g += 3)
      for (int b = 0; b < 256; b += (b < 250 ? 7 : 1), ++at) {
        // Dividing by 3 keeps each top for three bases running before the next takes over, so mode
        // 24 is tried both right after the same top and right after a different one.
        const Rgb& t = tops[(at / 3) % std::size(tops)];
        TLabRGB_Vector tl, bl, out;
        LabRGB_RGBToLab({float(t[0] / 255.0L), float(t[1] / 255.0L), float(t[2] / 255.0L)}, tl);
        LabRGB_RGBToLab({float(r / 255.0L), float(g / 255.0L), float(b / 255.0L)}, bl);
        LabRGB_LabToRGB({bl[0], tl[1], tl[2]}, out);
        int nr, ng, nb;
        pix.BlendCompute(24, 0, t[0], t[1], t[2], r, g, b, nr, ng, nb);
        wrong += Rgb{nr, ng, nb} != Rgb{level(out[0]), level(out[1]), level(out[2])};
      }
  EXPECT_EQ(wrong, 0);
}

TEST(BlendModes, EngineNamesAndEdgeCases) {
  EXPECT_EQ(BlendingEngine_ModeName(32), QString());
  EXPECT_EQ(BlendingEngine_ModeName(-1), QString());
  EXPECT_EQ(BlendingEngine_ModeName(28), QStringLiteral("Hue Sat. Keep Gray"));
  QStringList names{QStringLiteral("old")};
  // The list already holds an entry: a size of exactly 25 with "Normal" in front shows that
  // filling replaces the old content and does not append to it.
  BlendingEngine_FillModeNames(names, 25);
  ASSERT_EQ(names.size(), 25);
  EXPECT_EQ(names.first(), QStringLiteral("Normal"));
  EXPECT_EQ(names[6], QStringLiteral("ColorOverlay"));
  EXPECT_EQ(names.last(), QStringLiteral("Colorize3"));

  const TBlendingEngine e(255, 18);
  Byte r, g, b;
  // The expected bytes follow base + 2 * top - 255, held to 0..255: green is 100 + 400 - 255 =
  // 245, while red comes to -255 and blue to 510, and both are clamped.
  e.BlendPixel(18, 255, 0, 200, 255, 0, 100, 255, r, g, b);  // Stamp
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{0, 245, 255}));
  // The engine was constructed with 18 but also serves modes 0 and 11, so the mode passed here
  // decides. Opacity 0 returns the base.
  e.BlendPixel(0, 0, 1, 2, 3, 4, 5, 6, r, g, b);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{4, 5, 6}));
  e.BlendPixel(11, 255, 255, 255, 255, 0, 9, 200, r, g, b);  // Dodge of a white top
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{255, 255, 255}));
}

// Four reader threads compare table results with the formulas while a fifth thread constructs and
// destroys objects of both kinds. A constructor that cleared and refilled the shared tables could
// be caught halfway as a mismatch.
TEST(BlendModes, TablesAreSharedAndReadersSeeTheSameBytesWhileObjectsAreMade) {
  const TBlendingEngine one(255, 3), two(255, -2);
  // Equal addresses mean one set of tables for both engines. Built belongs to the single engine:
  // mode 4 stays unmarked in the first one although the second exists by now.
  EXPECT_EQ(&one.Tables, &two.Tables);
  EXPECT_TRUE(one.Built[3]);
  EXPECT_FALSE(one.Built[4]);

  const Tmypix first(true);
  const tblendarray copy3 = Tmypix::BlendTable(3);
  std::atomic<int> mismatches{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      const int mode = 9 + t;
      for (int round = 0; round < 3; ++round)
        for (int base = 0; base < 256; ++base)
          for (int top = 0; top < 256; ++top) {
            int r, g, b, dr, dg, db;
            first.BlendPixel(Byte(mode), 0, top, top, top, base, base, base, r, g, b);
            first.BlendCompute(Byte(mode), 0, top, top, top, base, base, base, dr, dg, db);
            Byte er, eg, eb;
            // Opacity 255 leaves the bare result of the mode, which ChannelFormula gives directly.
            // That function takes base before top, the reverse of BlendPixel's order.
            two.BlendPixel(mode, 255, Byte(top), Byte(top), Byte(top), Byte(base), Byte(base), Byte(base), er, eg, eb);
            if (r != dr || er != BlendingEngine_ChannelFormula(mode, 0, base, top)) ++mismatches;
          }
    });
  // Meanwhile the "GUI thread" keeps making and dropping objects of both kinds.
  std::thread maker([&] {
    while (!stop) {
      Tmypix again(true);
      TBlendingEngine engine(255, -2);
    }
  });
  for (auto& r : readers) r.join();
  // This must come before the join below, since maker loops until it sees the flag, and after the
  // readers are joined, so that objects can come and go for as long as anyone reads.
  stop = true;
  maker.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(Tmypix::BlendTable(3), copy3) << "later instances never change the tables";
}
