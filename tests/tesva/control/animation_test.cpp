// Frame animations and the sliding tab layout.
#include <gtest/gtest.h>

#include <vector>

#include "tesva/control/animation_tab_layout.h"
#include "tesva/control/control_test_support.h"
#include "tesva/control/ui_animation.h"

using namespace Tesva;
using namespace controltest;

namespace {
// A control that owns its own animation, as CUIAnimation needs an owner to set timers on. It logs
// callbacks as plain integers so that a whole run compares as one vector.
class Recorder : public CControlUI, public CUIAnimation {
 public:
  Recorder() : CUIAnimation(this) {}
  // Packs the three values into one number: total 3, frame 2, id 5 become 3025. This stays
  // readable while ids are below 10 and frames below 100.
  void OnAnimationStep(int total, int frame, int id) override { steps.push_back(total * 1000 + frame * 10 + id); }
  // The sign carries the first flag, so a start callback that is not the first would show up as a
  // negative id.
  void OnAnimationStart(int id, bool first) override { starts.push_back(first ? id : -id); }
  void OnAnimationStop(int id) override { stops.push_back(id); }
  std::vector<int> steps, starts, stops;
};

struct RecorderTree {
  RecorderTree() : t(L"<HorizontalLayout name=\"box\"/>", RECT{0, 0, 100, 50}) {
    // Both members are initialised before this body runs, so r already exists here. Adding it to
    // the box connects it to the window's manager, which its timers need.
    static_cast<CContainerUI*>(t[L"box"]->GetInterface(L"Container"))->Add(r);
  }
  WindowTree t;
  Recorder* r = new Recorder;
};
}  // namespace

TEST(UIAnimation, ARunStepsThroughEveryFrameAndEnds) {
  RecorderTree rt;
  Recorder* r = rt.r;
  EXPECT_TRUE(r->StartAnimation(10, 3, 5));
  EXPECT_FALSE(r->StartAnimation(20, 9, 5));  // the running one stays
  EXPECT_FALSE(r->StartAnimation(0, 3, 6));
  EXPECT_FALSE(r->StartAnimation(10, 0, 6));
  EXPECT_TRUE(HasTimer(rt.t.w.pm, r, 5));
  // Ticks are fed by hand, so no real time passes. A total of 3 takes four of them, because frame
  // 0 is reported too, and the fourth ends the run.
  for (int i = 0; i < 4; ++i) r->OnAnimationTimer(5);
  EXPECT_EQ(r->steps, (std::vector<int>{3005, 3015, 3025, 3035}));
  EXPECT_EQ(r->starts, std::vector<int>{5});
  EXPECT_EQ(r->stops, std::vector<int>{5});
  EXPECT_FALSE(r->IsAnimationRunning(5));
  EXPECT_FALSE(HasTimer(rt.t.w.pm, r, 5));
  EXPECT_EQ(r->GetCurrentFrame(5), -1);
  r->OnAnimationTimer(5);  // a late tick does nothing
  EXPECT_EQ(r->steps.size(), 4u);

  // A loop restarts at frame 1 and calls the start callback once.
  ASSERT_TRUE(r->StartAnimation(10, 2, 7, true));
  r->steps.clear();
  for (int i = 0; i < 5; ++i) r->OnAnimationTimer(7);
  EXPECT_EQ(r->steps, (std::vector<int>{2007, 2017, 2027, 2017, 2027}));
  EXPECT_EQ(r->starts, (std::vector<int>{5, 7}));
  EXPECT_TRUE(r->IsAnimationRunning(7));
  // Frames from 0 to the total are valid: with a total of 2, both 3 and -1 are refused and 2 is
  // accepted.
  EXPECT_FALSE(r->SetCurrentFrame(3, 7));
  EXPECT_FALSE(r->SetCurrentFrame(-1, 7));
  EXPECT_TRUE(r->SetCurrentFrame(2, 7));
  EXPECT_EQ(r->GetCurrentFrame(7), 2);
}

TEST(UIAnimation, StopZeroStopsEveryTimerAndNoManagerStartsNothing) {
  RecorderTree rt;
  Recorder* r = rt.r;
  ASSERT_TRUE(r->StartAnimation(10, 3, 1));
  ASSERT_TRUE(r->StartAnimation(10, 3, 2));
  r->StopAnimation(2);
  EXPECT_TRUE(r->IsAnimationRunning(1));
  EXPECT_FALSE(HasTimer(rt.t.w.pm, r, 2));
  ASSERT_TRUE(r->StartAnimation(10, 3, 2));
  // Id 0 stands for all running animations, while a real id, as with 2 above, leaves the others
  // alone.
  r->StopAnimation(0);
  EXPECT_FALSE(r->IsAnimationRunning(1));
  EXPECT_FALSE(r->IsAnimationRunning(2));
  EXPECT_FALSE(HasTimer(rt.t.w.pm, r, 1));
  EXPECT_FALSE(HasTimer(rt.t.w.pm, r, 2));

  // This recorder sits in no window and so has no manager to set a timer on; the next object lacks
  // even an owner. Both must refuse to start.
  Recorder lone;
  EXPECT_FALSE(lone.StartAnimation(10, 3, 1));
  CUIAnimation ownerless;
  EXPECT_FALSE(ownerless.StartAnimation(10, 3, 1));
}

namespace {
const wchar_t* kTabs =
    L"<AnimationTabLayout name=\"tabs\" %ls><Control name=\"a\"/><Control name=\"b\"/><Control name=\"c\"/>"
    L"</AnimationTabLayout>";

// Puts extra attributes into the template's %ls. The finished text has to fit the 512 characters
// of the buffer.
std::wstring TabsXml(const wchar_t* extra) {
  wchar_t buf[512];
  swprintf(buf, 512, kTabs, extra);
  return buf;
}
}  // namespace

TEST(AnimationTabLayout, ALaterPageSlidesInFromTheRightAndSnapsBack) {
  WindowTree t(TabsXml(L"").c_str(), RECT{0, 0, 200, 100});
  Notifications n;
  t.w.pm.AddNotifier(&n);
  auto* tabs = static_cast<CAnimationTabLayoutUI*>(t[L"tabs"]->GetInterface(L"animationtablayout"));
  ASSERT_NE(tabs, nullptr);
  EXPECT_STREQ(tabs->GetClass(), L"AnimationTabLayoutUI");
  CControlUI* c = t[L"c"];
  // The three pages have the indexes 0 to 2, so 3 is out of range.
  EXPECT_FALSE(tabs->SelectItem(3));
  ASSERT_TRUE(tabs->SelectItem(2));
  EXPECT_EQ(tabs->GetDirection(), -1);
  EXPECT_FALSE(c->IsVisible());
  EXPECT_TRUE(tabs->IsAnimationRunning(1));
  EXPECT_TRUE(HasTimer(t.w.pm, tabs, 1));
  // The notification arrives through the message queue and needs pumping. Timer messages are left
  // out, so only the ticks sent below move the page.
  tesvatest::PumpMessagesButTimers();
  ASSERT_EQ(n.Count(L"tabselect"), 1);
  EXPECT_EQ(n.got.back().wParam, 2u);
  EXPECT_EQ(n.got.back().lParam, 0);

  Send(tabs, UIEVENT_TIMER, 0, 0, 1);
  EXPECT_TRUE(c->IsVisible());
  // The start is 200 - 52 = 148 and a step is 200 / 15 = 13 in whole numbers, so the first tick
  // gives 135.
  EXPECT_EQ(tabs->GetPos().left, 148 - 13);  // starts width - 52 to the right
  // Fourteen more ticks make fifteen: 148 - 195 = -47. The sixteenth, sent below, puts the layout
  // back at 0.
  for (int f = 1; f < 15; ++f) Send(tabs, UIEVENT_TIMER, 0, 0, 1);
  EXPECT_EQ(tabs->GetPos().left, 148 - 15 * 13);  // about 52 past the rest
  Send(tabs, UIEVENT_TIMER, 0, 0, 1);
  EXPECT_EQ(tabs->GetPos().left, 0);
  EXPECT_EQ(tabs->GetPos().right, 200);
  EXPECT_FALSE(tabs->IsAnimationRunning(1));
  EXPECT_FALSE(HasTimer(t.w.pm, tabs, 1));

  // An earlier page comes from the left.
  ASSERT_TRUE(tabs->SelectItem(0));
  EXPECT_EQ(tabs->GetDirection(), 1);
  Send(tabs, UIEVENT_TIMER, 0, 0, 1);
  // The mirror image of the run above: from -148 one step of 13 leads to -135.
  EXPECT_EQ(tabs->GetPos().left, -148 + 13);
  EXPECT_TRUE(tabs->SelectItem(0));  // already selected: no new run
  t.w.pm.RemoveNotifier(&n);
}

TEST(AnimationTabLayout, VerticalPagesComeFromBelowOrAbove) {
  WindowTree t(TabsXml(L"animation_direction=\"VERTICAL\"").c_str(), RECT{0, 0, 200, 90});
  auto* tabs = static_cast<CAnimationTabLayoutUI*>(t[L"tabs"]->GetInterface(L"AnimationTabLayout"));
  EXPECT_TRUE(tabs->IsVerticalDirection());
  ASSERT_TRUE(tabs->SelectItem(1));
  Send(tabs, UIEVENT_TIMER, 0, 0, 1);
  // Vertically the start is the full height of 90, with nothing taken off, and a step is 90 / 15 =
  // 6, so the first tick gives 84.
  EXPECT_EQ(tabs->GetPos().top, 90 - 6);
  for (int f = 1; f <= 15; ++f) Send(tabs, UIEVENT_TIMER, 0, 0, 1);
  EXPECT_EQ(tabs->GetPos().top, 0);
  ASSERT_TRUE(tabs->SelectItem(0));
  Send(tabs, UIEVENT_TIMER, 0, 0, 1);
  EXPECT_EQ(tabs->GetPos().top, -90 + 6);
}

TEST(AnimationTabLayout, WithoutATimerThePageShowsAtOnce) {
  CAnimationTabLayoutUI tabs;
  auto* a = new CControlUI;
  auto* b = new CControlUI;
  tabs.Add(a);
  tabs.Add(b);
  tabs.SetPos(RECT{0, 0, 100, 50}, false);
  // Without a manager the animation cannot start, so the selection has to switch the pages itself
  // and leave the position alone.
  ASSERT_TRUE(tabs.SelectItem(1));
  EXPECT_TRUE(b->IsVisible());
  EXPECT_FALSE(a->IsVisible());
  EXPECT_EQ(tabs.GetPos().left, 0);
}

namespace {
// Stops its own animation from inside the step callback.
class SelfStopper : public CControlUI, public CUIAnimation {
 public:
  SelfStopper() : CUIAnimation(this) {}
  void OnAnimationStep(int, int frame, int id) override {
    // Frame 1 comes with the second tick. The run ends inside the callback, so the timer handler
    // must not count on it still being there when the callback returns.
    if (frame == 1) StopAnimation(id);
  }
};
}  // namespace

TEST(UIAnimation, ACallbackMayStopItsOwnAnimation) {
  WindowTree t(L"<HorizontalLayout name=\"box\"/>", RECT{0, 0, 100, 50});
  auto* s = new SelfStopper;
  static_cast<CContainerUI*>(t[L"box"]->GetInterface(L"Container"))->Add(s);
  ASSERT_TRUE(s->StartAnimation(10, 5, 3));
  s->OnAnimationTimer(3);
  s->OnAnimationTimer(3);
  EXPECT_FALSE(s->IsAnimationRunning(3));
  EXPECT_FALSE(HasTimer(t.w.pm, s, 3));
  // A tick that arrives after the stop must find no run and do nothing.
  s->OnAnimationTimer(3);
}
