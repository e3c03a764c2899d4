// The fade button: enter and leave start cross-fades instead of the hot
// state, the first frame's alpha, and the images each phase draws.
#include <gtest/gtest.h>

#include "tesva/control/control_test_support.h"
#include "tesva/control/fade_button.h"

using namespace Tesva;
using namespace controltest;

namespace {
DWORD Centre(CFadeButtonUI* b) {
  tesvatest::Canvas c(30, 30);
  b->Paint(c.dc(), RECT{0, 0, 30, 30});
  return c.Rgb(15, 15);
}
}  // namespace

TEST(FadeButton, EnterAndLeaveCrossFadeBetweenNormalAndHot) {
  SkinZip skin;
  // Normal: red; hot: the grid, whose middle is blue.
  WindowTree t(L"<FadeButton name=\"b\" height=\"30\" normalimage=\"images/red.png\" hotimage=\"images/grid.png\"/>", RECT{0, 0, 30, 30});
  Notifications n;
  t.w.pm.AddNotifier(&n);
  auto* b = static_cast<CFadeButtonUI*>(t[L"b"]->GetInterface(L"FadeButton"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetInterface(L"fadebutton"), nullptr);
  EXPECT_STREQ(b->GetClass(), L"FadeButtonUI");
  EXPECT_TRUE(Near(Centre(b), 0xFF0000));

  Send(b, UIEVENT_MOUSEENTER, 15, 15);
  EXPECT_TRUE(b->IsAnimationRunning(CFadeButtonUI::FADE_IN_ID));
  EXPECT_TRUE(HasTimer(t.w.pm, b, CFadeButtonUI::FADE_IN_ID));
  EXPECT_EQ(b->GetButtonState() & UISTATE_HOT, 0u);  // no hot state of the button
  Send(b, UIEVENT_TIMER, 0, 0, CFadeButtonUI::FADE_IN_ID);
  EXPECT_EQ(b->GetFadeAlpha(), 10);  // frame 0 is drawn at 10, not 0
  for (int f = 1; f <= 15; ++f) Send(b, UIEVENT_TIMER, 0, 0, CFadeButtonUI::FADE_IN_ID);
  EXPECT_EQ(b->GetFadeAlpha(), 127);
  DWORD mixed = Centre(b);
  EXPECT_GT((mixed >> 16) & 0xFF, 60u);  // both images show
  EXPECT_GT(mixed & 0xFF, 60u);
  for (int f = 16; f <= 30; ++f) Send(b, UIEVENT_TIMER, 0, 0, CFadeButtonUI::FADE_IN_ID);
  EXPECT_FALSE(b->IsAnimationRunning(CFadeButtonUI::FADE_IN_ID));
  EXPECT_TRUE(Near(Centre(b), 0x0000FF)) << std::hex << Centre(b);  // settled on the hot image

  Send(b, UIEVENT_MOUSELEAVE, 40, 40);
  EXPECT_TRUE(b->IsAnimationRunning(CFadeButtonUI::FADE_OUT_ID));
  for (int f = 0; f <= 30; ++f) Send(b, UIEVENT_TIMER, 0, 0, CFadeButtonUI::FADE_OUT_ID);
  EXPECT_TRUE(Near(Centre(b), 0xFF0000));
  tesvatest::PumpMessagesButTimers();
  EXPECT_EQ(n.Count(L"mouseenter"), 0);
  EXPECT_EQ(n.Count(L"mouseleave"), 0);
  t.w.pm.RemoveNotifier(&n);
}

TEST(FadeButton, DisabledAndPushedImagesStillWin) {
  SkinZip skin;
  WindowTree t(L"<FadeButton name=\"b\" height=\"30\" normalimage=\"images/red.png\" hotimage=\"images/grid.png\" "
               L"disabledimage=\"images/grid.png\"/>",
               RECT{0, 0, 30, 30});
  auto* b = static_cast<CFadeButtonUI*>(t[L"b"]->GetInterface(L"FadeButton"));
  b->SetEnabled(false);
  EXPECT_TRUE(Near(Centre(b), 0x0000FF)) << std::hex << Centre(b);
  Send(b, UIEVENT_MOUSEENTER, 15, 15);  // disabled: no fade
  EXPECT_FALSE(b->IsAnimationRunning(CFadeButtonUI::FADE_IN_ID));
  b->SetEnabled(true);
  Send(b, UIEVENT_MOUSEENTER, 15, 15);
  Send(b, UIEVENT_MOUSEENTER, 15, 15);  // a second enter leaves the run alone
  EXPECT_TRUE(b->IsAnimationRunning(CFadeButtonUI::FADE_IN_ID));
  b->StopAnimation(0);
  EXPECT_FALSE(HasTimer(t.w.pm, b, CFadeButtonUI::FADE_IN_ID));
}
