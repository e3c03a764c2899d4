// Rolling text: measuring paint, the scroll position and its wrap, and the
// timers that move and end the roll.
#include <gtest/gtest.h>

#include "tesva/control/control_test_support.h"
#include "tesva/control/roll_text.h"

using namespace Tesva;
using namespace controltest;

namespace {
CRollTextUI* RollOf(WindowTree& t) { return static_cast<CRollTextUI*>(t[L"r"]->GetInterface(L"rolltext")); }
void Paint(CRollTextUI* roll) {
  tesvatest::Canvas c(200, 60);
  roll->PaintText(c.dc());
}
}  // namespace

TEST(RollText, FirstPaintMeasuresThenEachPaintStepsAndWraps) {
  WindowTree t(L"<RollText name=\"r\" text=\"A ticker text that is much wider than its box\"/>", RECT{0, 0, 100, 30});
  CRollTextUI* roll = RollOf(t);
  ASSERT_NE(roll, nullptr);
  EXPECT_STREQ(roll->GetClass(), L"RollTextUI");
  EXPECT_EQ(roll->GetTextExtent(), 0);
  Paint(roll);
  int extent = roll->GetTextExtent();
  EXPECT_GT(extent, 100);
  EXPECT_EQ(roll->GetScrollPos(), 0);  // the measuring paint does not move
  Paint(roll);
  EXPECT_EQ(roll->GetScrollPos(), 5);
  Paint(roll);
  EXPECT_EQ(roll->GetScrollPos(), 10);

  // The travel is the width plus the text; the paint that would pass it
  // starts again at 0.
  int travel = 100 + extent;
  int last = roll->GetScrollPos();
  while (roll->GetScrollPos() != 0) {
    last = roll->GetScrollPos();
    Paint(roll);
    ASSERT_LE(roll->GetScrollPos(), travel);
  }
  EXPECT_GT(last + 5, travel);

  // New text or a new rect measures again.
  roll->SetText(L"short");
  EXPECT_EQ(roll->GetTextExtent(), 0);
  Paint(roll);
  EXPECT_GT(roll->GetTextExtent(), 0);
  EXPECT_LT(roll->GetTextExtent(), extent);
  roll->SetRollRect(RECT{0, 0, 150, 30});
  EXPECT_EQ(roll->GetTextExtent(), 0);
  EXPECT_EQ(roll->GetPos().right, 150);

  // Upward rolls measure the height.
  roll->SetRollDirection(ROLLTEXT_UP);
  roll->SetText(L"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen");
  Paint(roll);
  EXPECT_GT(roll->GetTextExtent(), 30);
}

TEST(RollText, TimersMoveTheTextAndEndTheRoll) {
  WindowTree t(L"<RollText name=\"r\" text=\"ticker\"/>", RECT{0, 0, 100, 30});
  Notifications n;
  t.w.pm.AddNotifier(&n);
  CRollTextUI* roll = RollOf(t);
  roll->BeginRoll(ROLLTEXT_RIGHT, 50, 1000);
  EXPECT_EQ(roll->GetRollDirection(), ROLLTEXT_RIGHT);
  EXPECT_TRUE(HasTimer(t.w.pm, roll, 20));
  EXPECT_TRUE(HasTimer(t.w.pm, roll, 21));
  Send(roll, UIEVENT_TIMER, 0, 0, 20);
  tesvatest::PumpMessagesButTimers();
  EXPECT_EQ(n.Count(L"textrollend"), 0);
  Send(roll, UIEVENT_TIMER, 0, 0, 21);
  tesvatest::PumpMessagesButTimers();
  EXPECT_EQ(n.Count(L"textrollend"), 1);
  // The roll stops with the notification: neither timer runs on.
  EXPECT_FALSE(HasTimer(t.w.pm, roll, 21));
  EXPECT_FALSE(HasTimer(t.w.pm, roll, 20));
  t.w.pm.RemoveNotifier(&n);
}
