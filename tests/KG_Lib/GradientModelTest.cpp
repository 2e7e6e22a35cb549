/*
 * Checks the key lists, noise settings, name and notifications of a gradient without drawing
 * anything. Gradients are built from a colour array and the index of its last element, then
 * changed through setters whose effects are read back. Keys are reached by index, and a change can
 * re-sort them, so an index names a place in position order and not a lasting key. The
 * notification test depends on its running call counts, so its steps cannot be reordered.
 */
#include <gtest/gtest.h>

#include "KG_Lib/PegtopColorGradients.h"
#include "platform/vcl/SysUtils.h"

namespace {
const TColor BlackWhite[2] = {clBlack, clWhite};

// Returns positions in list order without sorting them, so a comparison also checks the order that
// the list itself keeps.
std::vector<int32_t> Positions(const TPegtopGradientKeyList& list) {
  std::vector<int32_t> p;
  for (int32_t i = 0; i < list.Count(); ++i) p.push_back(list.Key(i)->Position());
  return p;
}

struct Counter {
  int calls = 0;
  void Changed(TPegtopCustomColorGradient*) { ++calls; }
};
}  // namespace

TEST(GradientModel, ConstructionAndPositionClamping) {
  const TColor one[1] = {clRed};
  TPegtopColorGradient g(one, 0);
  ASSERT_EQ(g.Color().Keys().Count(), 1);
  EXPECT_EQ(g.Color().Keys().Keys(0)->Position(), 0);
  EXPECT_EQ(g.Color().Keys().Keys(0)->Color(), clRed);
  // One colour key does not mean one opacity key: the opacity list still starts with a pair at 0
  // and 999.
  EXPECT_EQ(Positions(g.Opacity().Keys()), (std::vector<int32_t>{0, 999}));
  EXPECT_EQ(g.Opacity().Keys().Keys(1)->Opacity(), 255);
  EXPECT_EQ(g.Color().Keys().Keys(5), nullptr);

  TPegtopColorKey* k = g.Color().Keys().Keys(0);
  k->SetPosition(1000);
  EXPECT_EQ(k->Position(), 999);
  k->SetPosition(-20);
  EXPECT_EQ(k->Position(), 0);
}

TEST(GradientModel, ReverseAndSpreadEvenly) {
  TPegtopColorGradient g(BlackWhite, 1);
  g.Color().Keys().Reverse();
  EXPECT_EQ(Positions(g.Color().Keys()), (std::vector<int32_t>{1, 999}));  // 999 -> 1, 0 -> 999, re-sorted
  EXPECT_EQ(g.Color().Keys().Keys(0)->Color(), clWhite);

  const TColor three[3] = {clRed, clLime, clBlue};
  TPegtopColorGradient s(three, 2);
  s.Color().Keys().SpreadEvenly();
  EXPECT_EQ(Positions(s.Color().Keys()), (std::vector<int32_t>{0, 500, 999}));
  s.SetSeamless(true);
  s.Color().Keys().SpreadEvenly();
  // Seamless spreading leaves half a gap at each end, so the wrap is as wide as the inner gaps:
  // 1000 - 833 + 166 = 333.
  EXPECT_EQ(Positions(s.Color().Keys()), (std::vector<int32_t>{166, 500, 833}));
}

TEST(GradientModel, KeysAreSortedWhenTheChangeCompletes) {
  TPegtopColorGradient g(BlackWhite, 1);
  g.BeginUpdate();
  g.Color().Keys().Keys(0)->SetPosition(700);
  EXPECT_EQ(Positions(g.Color().Keys()), (std::vector<int32_t>{700, 999}));  // not yet
  g.EndUpdate();
  EXPECT_EQ(Positions(g.Color().Keys()), (std::vector<int32_t>{700, 999}));
  // Outside a bracket the setter completes its own change. White moves from 999 to 100 and is at
  // once found at index 0.
  g.Color().Keys().Keys(1)->SetPosition(100);
  EXPECT_EQ(Positions(g.Color().Keys()), (std::vector<int32_t>{100, 700}));
  EXPECT_EQ(g.Color().Keys().Keys(0)->Color(), clWhite);
}

TEST(GradientModel, NameIsCutButAssignmentCopiesIt) {
  TPegtopColorGradient g(BlackWhite, 1);
  g.SetName(QString(40, QChar('n')));
  EXPECT_EQ(g.Name().size(), 31);
  TPegtopColorGradient h(BlackWhite, 1);
  h.Assign(g);
  EXPECT_EQ(h.Name(), g.Name());
}

TEST(GradientModel, ListenersAreToldOncePerBracketAndMayReRegister) {
  TPegtopColorGradient g(BlackWhite, 1);
  Counter a, b;
  g.AddListener(&Counter::Changed, &a);
  g.AddListener(&Counter::Changed, &b);
  int onChange = 0;
  g.OnChange = [&](TPegtopCustomColorGradient*) { ++onChange; };

  g.BeginUpdate();
  g.BeginUpdate();
  g.EndUpdate();
  EXPECT_EQ(a.calls, 0);
  g.EndUpdate();  // nothing changed, yet the outer bracket notifies
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(onChange, 1);

  g.NotifyListeners();  // listeners only
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(onChange, 1);

  // A listener that takes itself out and back in during a notification runs once.
  struct Self {
    TPegtopColorGradient* G;
    int calls = 0;
    void Changed(TPegtopCustomColorGradient*) {
      ++calls;
      // Re-registering must not lead the running notification back to this object; the expected
      // single call pins that, and the final count of 2 (b and self) shows no double entry.
      G->RemoveListener(&Self::Changed, this);
      G->AddListener(&Self::Changed, this);
    }
  } self{&g};
  g.AddListener(&Self::Changed, &self);
  g.RemoveListener(&Counter::Changed, &a);
  g.SetSeamless(true);
  EXPECT_EQ(self.calls, 1);
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(b.calls, 3);
  EXPECT_EQ(g.ListenerCount(), 2);
}

TEST(GradientModel, NoiseRangesKeepMinBelowMax) {
  TPegtopColorGradient g(BlackWhite, 1);
  auto& n = g.Color().Noise();
  n.SetRedMax(100);
  // The bound set last wins and drags the other along: a minimum of 200 lifts the maximum from
  // 100, then a maximum of 50 pulls the minimum down.
  n.SetRedMin(200);
  EXPECT_EQ(n.RedMin(), 200);
  EXPECT_EQ(n.RedMax(), 200);
  n.SetRedMax(50);
  EXPECT_EQ(n.RedMin(), 50);
  n.SetFrequency(0);
  EXPECT_EQ(n.Frequency(), 1);
  // The key keeps its sign and its last six digits, as the remainder by 1000000 does. The average
  // hue below keeps its low 16 bits.
  n.SetRandomKey(-1234567);
  EXPECT_EQ(n.RandomKey(), -234567);
  n.SetHueAvg(0x12345);
  EXPECT_EQ(n.HueAvg(), 0x2345);
  EXPECT_EQ(g.Opacity().Noise().Roughness(), 128);
  EXPECT_EQ(g.Opacity().Noise().Frequency(), 2);
}

TEST(GradientModel, BlurMixesNeighbours) {
  TPegtopColorGradient g(BlackWhite, 1);
  const int32_t ops[3] = {0, 255, 100};
  g.Opacity().Keys().SetEvenOpacities(ops, 2);
  g.Opacity().Keys().Blur(0);
  EXPECT_EQ(g.Opacity().Keys().Keys(1)->Opacity(), 255);
  g.Opacity().Keys().Blur(255);
  EXPECT_EQ(g.Opacity().Keys().Keys(1)->Opacity(), 50);  // the mean of 0 and 100
  // The end key uses the middle's old value: (0 + 255) / 2 = 127. Had it read the blurred 50, it
  // would give 25.
  EXPECT_EQ(g.Opacity().Keys().Keys(0)->Opacity(), 0 + 255 * ((0 + 255) / 2 - 0) / 255);

  // Black and white ends, not seamless: each end moves all the way to the mid grey of its pair.
  g.Color().Keys().Blur(255);
  EXPECT_EQ(g.Color().Keys().Keys(0)->Color(), RGB(128, 128, 128));
  EXPECT_EQ(g.Color().Keys().Keys(1)->Color(), RGB(128, 128, 128));
}

TEST(GradientModel, SetChannelReplacesOneComponent) {
  const TColor two[2] = {RGB(10, 20, 30), RGB(200, 100, 50)};
  TPegtopColorGradient g(two, 1);
  g.Color().Keys().SetChannel(RGB(99, 0, 0), 3);
  EXPECT_EQ(g.Color().Keys().Keys(0)->Color(), RGB(99, 20, 30));
  EXPECT_EQ(g.Color().Keys().Keys(1)->Color(), RGB(99, 100, 50));
  // Blue's hue keeps the key's largest and smallest components, 99 and 20, so blue becomes 99
  // while red and green become 20.
  g.Color().Keys().SetChannel(clBlue, 0);  // hue of blue, own saturation and brightness
  EXPECT_EQ(g.Color().Keys().Keys(0)->Color(), RGB(20, 20, 99));  // from (99, 20, 30)
}
