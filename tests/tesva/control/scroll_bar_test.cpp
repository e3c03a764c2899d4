// The scroll bar: its orientation switch and the sizes it leaves, presses on
// the arrows and the rail, the thumb drag on its timer, a bar driving its
// owner, a disabled bar, and the painting of its parts.
#include <gtest/gtest.h>

#include <ios>

#include "tesva/control/control_test_support.h"
#include "tesva/control/scroll_bar.h"

using namespace Tesva;

TEST(ScrollBar, TurningHorizontalDropsAWidthUnlessAHeightIsSet) {
  struct Case {
    const char* what;
    int width, height;        // fixed size before "hor"
    int horWidth, horHeight;  // after
  } cases[] = {
      {"the constructor's vertical bar", -1, -1, 0, 16},
      {"a width from the skin goes too", 100, 0, 0, 16},
      {"a height of its own keeps both", 100, 10, 100, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CScrollBarUI bar;
    if (k.width >= 0) bar.SetFixedWidth(k.width);
    if (k.height >= 0) bar.SetFixedHeight(k.height);
    bar.SetAttribute(L"hor", L"TRUE");
    EXPECT_TRUE(bar.IsHorizontal());
    EXPECT_EQ(bar.GetFixedWidth(), k.horWidth);
    EXPECT_EQ(bar.GetFixedHeight(), k.horHeight);
  }
  // Back to vertical: a bar without a width gets 16 and loses its height.
  CScrollBarUI bar;
  bar.SetHorizontal(true);
  bar.SetHorizontal(false);
  EXPECT_EQ(bar.GetFixedWidth(), 16);
  EXPECT_EQ(bar.GetFixedHeight(), 0);
}

namespace {

using controltest::Notifications;
using controltest::Send;
using controltest::WindowTree;

CScrollBarUI* BarOf(WindowTree& t, const wchar_t* name = L"sb") {
  return static_cast<CScrollBarUI*>(t[name]->GetInterface(L"ScrollBar"));
}

// A bar of its own, 16 by 200: arrows of 16, a track of 168 and, for range
// 100, a thumb of 200 * 168 / 300 = 112.
const wchar_t kBar[] = L"<ScrollBar name=\"sb\" width=\"16\" height=\"200\" range=\"100\" linesize=\"10\"/>";

}  // namespace

TEST(ScrollBar, ArrowsStepAndTheRailPagesOncePerPressEachTellingScroll) {
  struct Case {
    const char* what;
    int y;
    int position;  // from 50
  } cases[] = {
      {"up arrow", 8, 40},
      {"down arrow", 192, 60},
      {"rail above the thumb: a page up", 30, 0},
      {"rail below the thumb: a page down", 170, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowTree t(kBar, RECT{0, 0, 16, 200});
    CScrollBarUI* bar = BarOf(t);
    ASSERT_NE(bar, nullptr);
    bar->SetScrollPos(50);
    ASSERT_EQ(bar->GetThumbRect().top, 44);  // 0.5 * (168 - 112) + 16
    ASSERT_EQ(bar->GetThumbRect().bottom, 156);
    Notifications n;
    t.w.pm.AddNotifier(&n);
    Send(bar, UIEVENT_BUTTONDOWN, 8, c.y);
    EXPECT_EQ(bar->GetScrollPos(), c.position);
    EXPECT_EQ(n.Count(L"scroll"), 1);
    // Held down, nothing repeats: only the thumb starts the timer.
    EXPECT_FALSE(controltest::HasTimer(t.w.pm, bar, 10));
    Send(bar, UIEVENT_TIMER, 0, 0, 10);
    EXPECT_EQ(bar->GetScrollPos(), c.position);
    Send(bar, UIEVENT_BUTTONUP, 8, c.y);
    EXPECT_EQ(bar->GetScrollPos(), c.position);
    EXPECT_EQ(n.Count(L"scroll"), 1);
    t.w.pm.RemoveNotifier(&n);
  }
}

TEST(ScrollBar, ThumbDragMovesOnTimerTenTicksAndEndsWithTheRelease) {
  WindowTree t(kBar, RECT{0, 0, 16, 200});
  CScrollBarUI* bar = BarOf(t);
  ASSERT_NE(bar, nullptr);
  Notifications n;
  t.w.pm.AddNotifier(&n);
  // The thumb spans 16 .. 128 at position 0.
  Send(bar, UIEVENT_MOUSEENTER, 8, 50);
  EXPECT_NE(bar->GetThumbState() & UISTATE_HOT, 0u);
  Send(bar, UIEVENT_BUTTONDOWN, 8, 50);
  EXPECT_NE(bar->GetThumbState() & UISTATE_CAPTURED, 0u);
  EXPECT_TRUE(controltest::HasTimer(t.w.pm, bar, 10));
  EXPECT_EQ(n.Count(L"scroll"), 1);
  // 28 pixels of 200 - 112 - 32 = 56 are half the range; the move alone
  // changes nothing, the tick does.
  Send(bar, UIEVENT_MOUSEMOVE, 8, 78);
  EXPECT_EQ(bar->GetScrollPos(), 0);
  Send(bar, UIEVENT_TIMER, 0, 0, 10);
  EXPECT_EQ(bar->GetScrollPos(), 50);
  EXPECT_EQ(n.Count(L"scroll"), 2);
  Send(bar, UIEVENT_TIMER, 0, 0, 11);  // another timer: not the drag's
  EXPECT_EQ(n.Count(L"scroll"), 2);
  // Back at the start point, the next tick restores the start position.
  Send(bar, UIEVENT_MOUSEMOVE, 8, 50);
  Send(bar, UIEVENT_TIMER, 0, 0, 10);
  EXPECT_EQ(bar->GetScrollPos(), 0);
  Send(bar, UIEVENT_MOUSEMOVE, 8, 300);
  Send(bar, UIEVENT_TIMER, 0, 0, 10);
  EXPECT_EQ(bar->GetScrollPos(), 100);  // clamped to the range
  Send(bar, UIEVENT_BUTTONUP, 8, 300);
  EXPECT_EQ(bar->GetThumbState() & (UISTATE_CAPTURED | UISTATE_PUSHED), 0u);
  EXPECT_FALSE(controltest::HasTimer(t.w.pm, bar, 10));
  Send(bar, UIEVENT_MOUSEMOVE, 8, 20);
  Send(bar, UIEVENT_TIMER, 0, 0, 10);
  EXPECT_EQ(bar->GetScrollPos(), 100);
  Send(bar, UIEVENT_MOUSELEAVE, 8, 300);
  EXPECT_EQ(bar->GetThumbState() & UISTATE_HOT, 0u);
  t.w.pm.RemoveNotifier(&n);
}

TEST(ScrollBar, HorizontalBarDrivesItsOwnersSteps) {
  // 200 wide with 600 of content: the owner scrolls by its own steps.
  WindowTree t(L"<HorizontalLayout name=\"box\" hscrollbar=\"true\"><Control width=\"600\"/></HorizontalLayout>",
               RECT{0, 0, 200, 100});
  auto* box = static_cast<CContainerUI*>(t[L"box"]->GetInterface(L"Container"));
  ASSERT_NE(box, nullptr);
  CScrollBarUI* bar = box->GetHorizontalScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsVisible());
  ASSERT_TRUE(bar->IsHorizontal());
  auto x = [&] { return static_cast<int>(box->GetScrollPos().cx); };
  // What the owner's own steps give, for comparison.
  box->LineRight();
  const int line = x();
  box->PageRight();
  const int linePage = x();
  box->SetScrollPos(SIZE{0, 0});
  ASSERT_GT(line, 0);
  ASSERT_GT(linePage, line);

  const RECT rc = bar->GetPos();
  const int mid = (rc.top + rc.bottom) / 2;
  Send(bar, UIEVENT_BUTTONDOWN, rc.right - 4, mid);  // right arrow
  Send(bar, UIEVENT_BUTTONUP, rc.right - 4, mid);
  EXPECT_EQ(x(), line);
  EXPECT_EQ(bar->GetScrollPos(), line);
  const RECT thumb = bar->GetThumbRect();
  Send(bar, UIEVENT_BUTTONDOWN, thumb.right + 2, mid);  // rail right of the thumb
  Send(bar, UIEVENT_BUTTONUP, thumb.right + 2, mid);
  EXPECT_EQ(x(), linePage);
  Send(bar, UIEVENT_BUTTONDOWN, rc.left + 4, mid);  // left arrow
  Send(bar, UIEVENT_BUTTONUP, rc.left + 4, mid);
  EXPECT_EQ(x(), linePage - line);

  // A drag sets the owner's position on the tick.
  box->SetScrollPos(SIZE{0, 0});
  const RECT start = bar->GetThumbRect();
  const int from = (start.left + start.right) / 2;
  Send(bar, UIEVENT_BUTTONDOWN, from, mid);
  Send(bar, UIEVENT_MOUSEMOVE, from + 10, mid);
  EXPECT_EQ(x(), 0);
  Send(bar, UIEVENT_TIMER, 0, 0, 10);
  EXPECT_GT(x(), 0);
  EXPECT_EQ(bar->GetScrollPos(), x());
  Send(bar, UIEVENT_BUTTONUP, from + 10, mid);
}

TEST(ScrollBar, DisabledBarIgnoresThePointerButPassesWheelAndKeysToItsOwner) {
  WindowTree t(L"<VerticalLayout name=\"box\" vscrollbar=\"true\" hscrollbar=\"true\">"
               L"<Control width=\"600\" height=\"600\"/></VerticalLayout>",
               RECT{0, 0, 200, 200});
  auto* box = static_cast<CContainerUI*>(t[L"box"]->GetInterface(L"Container"));
  CScrollBarUI* bar = box->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsVisible());
  ASSERT_TRUE(box->GetHorizontalScrollBar()->IsVisible());
  Notifications n;
  t.w.pm.AddNotifier(&n);
  bar->SetEnabled(false);
  const RECT rc = bar->GetPos();
  const RECT thumb = bar->GetThumbRect();
  const int x = (rc.left + rc.right) / 2;
  const int points[] = {static_cast<int>(rc.top + 4), static_cast<int>(rc.bottom - 4),
                        static_cast<int>((thumb.top + thumb.bottom) / 2), static_cast<int>(thumb.bottom + 5)};
  for (int y : points) {
    Send(bar, UIEVENT_MOUSEENTER, x, y);
    Send(bar, UIEVENT_BUTTONDOWN, x, y);
    Send(bar, UIEVENT_MOUSEMOVE, x, y + 50);
    Send(bar, UIEVENT_TIMER, 0, 0, 10);
    Send(bar, UIEVENT_BUTTONUP, x, y + 50);
    EXPECT_EQ(box->GetScrollPos().cy, 0) << y;
    EXPECT_EQ(bar->GetThumbState() & (UISTATE_HOT | UISTATE_CAPTURED | UISTATE_PUSHED), 0u) << y;
    EXPECT_FALSE(controltest::HasTimer(t.w.pm, bar, 10)) << y;
  }
  EXPECT_EQ(n.Count(L"scroll"), 0);
  // The owner gets them; with its vertical bar disabled it moves along the
  // horizontal one.
  Send(bar, UIEVENT_SCROLLWHEEL, x, 100, SB_LINEDOWN);
  const LONG afterWheel = box->GetScrollPos().cx;
  EXPECT_GT(afterWheel, 0);
  UiEvent key = controltest::MakeEvent(UIEVENT_KEYDOWN);
  key.chKey = VK_DOWN;
  bar->DoEvent(key);
  EXPECT_GT(box->GetScrollPos().cx, afterWheel);
  EXPECT_EQ(box->GetScrollPos().cy, 0);
  t.w.pm.RemoveNotifier(&n);
}

TEST(ScrollBar, PaintsItsPartsFromImagesOrMarksThemWithAnOutline) {
  controltest::SkinZip zip;
  const DWORD kMark = 0x85E4FF;
  // Without images every part gets the 2-pixel outline.
  {
    WindowTree t(kBar, RECT{0, 0, 16, 200});
    CScrollBarUI* bar = BarOf(t);
    tesvatest::Canvas canvas(16, 200, 0xFFFFFFFF);
    bar->Paint(canvas.dc(), RECT{0, 0, 16, 200}, nullptr);
    EXPECT_EQ(canvas.Rgb(0, 0), kMark);      // up arrow's edge
    EXPECT_EQ(canvas.Rgb(8, 8), 0xFFFFFFu);  // and its inside
    EXPECT_EQ(canvas.Rgb(15, 199), kMark);   // down arrow's edge
    EXPECT_EQ(canvas.Rgb(0, 16), kMark);     // the thumb's top edge
    EXPECT_EQ(canvas.Rgb(8, 70), 0xFFFFFFu);
    EXPECT_EQ(canvas.Rgb(8, 150), 0xFFFFFFu);  // the rail beside the thumb: nothing

    // A hidden bar paints nothing at all.
    bar->SetShowScrollbar(false);
    tesvatest::Canvas hidden(16, 200, 0xFFFFFFFF);
    EXPECT_TRUE(bar->DoPaint(hidden.dc(), RECT{0, 0, 16, 200}, nullptr));
    EXPECT_EQ(hidden.Rgb(0, 0), 0xFFFFFFu);
    EXPECT_EQ(hidden.Rgb(0, 16), 0xFFFFFFu);
  }
  // With images: each part at its place, the disabled images once disabled.
  WindowTree t(L"<ScrollBar name=\"sb\" width=\"16\" height=\"200\" range=\"100\" "
               L"button1normalimage=\"images/red.png\" thumbnormalimage=\"images/red.png\" "
               L"thumbdisabledimage=\"images/mask.png\" bknormalimage=\"images/half.png\"/>",
               RECT{0, 0, 16, 200});
  CScrollBarUI* bar = BarOf(t);
  auto paint = [&](tesvatest::Canvas& canvas) { bar->Paint(canvas.dc(), RECT{0, 0, 16, 200}, nullptr); };
  tesvatest::Canvas canvas(16, 200, 0xFFFFFFFF);
  paint(canvas);
  EXPECT_EQ(canvas.Rgb(8, 8), 0xFF0000u);    // up arrow
  EXPECT_EQ(canvas.Rgb(8, 70), 0xFF0000u);   // thumb
  EXPECT_EQ(canvas.Rgb(15, 199), kMark);     // the down arrow has no image
  DWORD rail = canvas.Rgb(8, 150);           // the background: half-transparent blue on white
  EXPECT_GT(rail & 0xFF, 0xF0u) << std::hex << rail;
  EXPECT_LT((rail >> 16) & 0xFF, 0xC0u) << std::hex << rail;
  bar->SetEnabled(false);
  tesvatest::Canvas disabled(16, 200, 0xFFFFFFFF);
  paint(disabled);
  EXPECT_EQ(disabled.Rgb(2, 70), 0xFF00FFu);  // the disabled thumb's left half
  EXPECT_EQ(disabled.Rgb(8, 8), 0xFF0000u);   // no disabled arrow image: the normal one
}
