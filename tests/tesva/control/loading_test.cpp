// The loading spinner: attributes, its timer, the spoke ramp and the
// spoke drawn in the full colour.
#include <gtest/gtest.h>

#include "tesva/control/control_test_support.h"
#include "tesva/control/loading.h"

using namespace Tesva;
using namespace controltest;

namespace {
// The lookup is dereferenced at once, so the tree must hold a control named "spin".
CLoadingUI* Spinner(WindowTree& t) { return static_cast<CLoadingUI*>(t[L"spin"]->GetInterface(L"Loading")); }
}  // namespace

TEST(Loading, SpokeCountsReadInCNotationAndRampTheAlpha) {
  struct Case {
    const wchar_t* value;
    // A leading 0x means hex and a leading 0 octal, so "010" gives 8; a negative count ends as 0.
    int spokes;
  } cases[] = {{L"0x10", 16}, {L"010", 8}, {L"12", 12}, {L"-3", 0}};
  for (const Case& c : cases) {
    CLoadingUI l;
    l.SetAttribute(L"SPOKE", c.value);
    EXPECT_EQ(l.GetSpokeCount(), c.spokes) << c.value;
  }
  // The space before the # is deliberate: the colour must still parse.
  WindowTree t(L"<Loading name=\"spin\" spoke=\"5\" color=\" #FF102030\"/>", RECT{0, 0, 40, 40});
  CLoadingUI* l = Spinner(t);
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(l->GetClass(), L"Loading");
  ASSERT_EQ(l->GetSpokeColors().size(), 5u);
  EXPECT_EQ(l->GetSpokeColors()[0], 0xFF102030u);
  EXPECT_EQ(l->GetSpokeColors()[1], 0x33102030u);  // 255 / 5 = 51 a step
  // Index 0 keeps the full colour; index i above it gets alpha i * 51, so index 4 has 204, which
  // is 0xCC.
  EXPECT_EQ(l->GetSpokeColors()[4], 0xCC102030u);
  // Angles start one step in: 360 / 5 = 72, and the last entry is a full turn.
  EXPECT_DOUBLE_EQ(l->GetSpokeAngles()[0], 72.0);
  EXPECT_DOUBLE_EQ(l->GetSpokeAngles()[4], 360.0);
  // A later count rebuilds the arrays, so painting stays inside them.
  l->SetAttribute(L"spoke", L"20");
  EXPECT_EQ(l->GetSpokeColors().size(), 20u);
  EXPECT_EQ(l->GetSpokeAngles().size(), 20u);
  tesvatest::Canvas c(40, 40);
  l->PaintBkImage(c.dc());
}

TEST(Loading, TicksTurnThePatternOnlyWhenTheTimeIsPositive) {
  WindowTree t(L"<HorizontalLayout><Loading name=\"spin\" spoke=\"4\"/><Loading name=\"still\" time=\"0\"/></HorizontalLayout>",
               RECT{0, 0, 80, 40});
  CLoadingUI* l = Spinner(t);
  auto* still = static_cast<CLoadingUI*>(t[L"still"]->GetInterface(L"Loading"));
  EXPECT_TRUE(HasTimer(t.w.pm, l, 100));
  EXPECT_FALSE(HasTimer(t.w.pm, still, 100));
  EXPECT_FALSE(l->IsStopped());
  // With four spokes the index wraps from 3 back to 0.
  for (int expected : {1, 2, 3, 0}) {
    Send(l, UIEVENT_TIMER, 0, 0, 100);
    EXPECT_EQ(l->GetCurrentSpoke(), expected);
  }
  l->Stop();
  EXPECT_TRUE(l->IsStopped());
  EXPECT_FALSE(HasTimer(t.w.pm, l, 100));
  l->Start();
  EXPECT_TRUE(HasTimer(t.w.pm, l, 100));
}

TEST(Loading, TheOpaqueSpokeMovesOneStepPerTick) {
  // Ten spokes 36 degrees apart; the first colour sits at angle[current].
  WindowTree t(L"<Loading name=\"spin\" color=\"#FFFF0000\" thickness=\"4\" outradius=\"16\" innerradius=\"6\"/>",
               RECT{0, 0, 40, 40});
  CLoadingUI* l = Spinner(t);
  // Points at radius 11 for 36 and 72 degrees around the centre (20, 20).
  POINT at36{29, 26}, at72{23, 30};
  tesvatest::Canvas before(40, 40);
  l->PaintBkImage(before.dc());
  EXPECT_TRUE(Near(before.Rgb(at36.x, at36.y), 0xFF0000, 40));
  // The low byte is blue: opaque red would bring it near 0, while a faint spoke leaves it high.
  EXPECT_GT(before.Rgb(at72.x, at72.y) & 0xFF, 150u);  // a faint spoke
  Send(l, UIEVENT_TIMER, 0, 0, 100);
  // A fresh canvas keeps the second paint from blending over the first.
  tesvatest::Canvas after(40, 40);
  l->PaintBkImage(after.dc());
  EXPECT_TRUE(Near(after.Rgb(at72.x, at72.y), 0xFF0000, 40));
}
