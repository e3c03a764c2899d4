// The slider: value under the pointer, thumb position, drag and wheel
// notifications, and an empty range.
#include <gtest/gtest.h>

#include "tesva/control/control_test_support.h"
#include "tesva/control/slider.h"

using namespace Tesva;
using namespace controltest;

namespace {
CSliderUI* SliderOf(WindowTree& t, const wchar_t* name = L"s") {
  return static_cast<CSliderUI*>(t[name]->GetInterface(L"Slider"));
}
}  // namespace

TEST(Slider, ClicksMapToValuesWithHalfThumbEnds) {
  // 110 wide with a 10-pixel thumb: 100 pixels of travel for 0..100.
  WindowTree t(L"<HorizontalLayout><Slider name=\"s\" width=\"110\" height=\"110\" hor=\"true\" min=\"0\" max=\"100\"/>"
               L"<Slider name=\"v\" width=\"20\" height=\"110\" hor=\"false\" min=\"0\" max=\"100\"/></HorizontalLayout>",
               RECT{0, 0, 200, 110});
  Notifications n;
  t.w.pm.AddNotifier(&n);
  CSliderUI* s = SliderOf(t);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetClass(), L"SliderUI");
  struct Case {
    int x, value;
  } cases[] = {{3, 0}, {5, 0}, {55, 50}, {105, 100}, {109, 100}, {30, 25}};
  for (const Case& c : cases) {
    Send(s, UIEVENT_BUTTONDOWN, c.x, 50);
    EXPECT_EQ(s->GetValue(), c.value) << c.x;
    Send(s, UIEVENT_BUTTONUP, c.x, 50);
    EXPECT_EQ(s->GetValue(), c.value) << c.x;
  }
  tesvatest::PumpMessages();
  EXPECT_EQ(n.Count(L"valuechanged"), 6);
  s->SetValue(50);
  RECT thumb = s->GetThumbRect();
  EXPECT_EQ(thumb.left, 50);
  EXPECT_EQ(thumb.top, 50);

  // A vertical slider has its minimum at the bottom.
  CSliderUI* v = SliderOf(t, L"v");
  Send(v, UIEVENT_BUTTONDOWN, 120, 108);
  EXPECT_EQ(v->GetValue(), 0);
  Send(v, UIEVENT_BUTTONUP, 120, 2);
  EXPECT_EQ(v->GetValue(), 100);
  v->SetValue(0);
  EXPECT_EQ(v->GetThumbRect().bottom, 110);
  t.w.pm.RemoveNotifier(&n);
}

TEST(Slider, DragSendsMovesOnlyWhenAskedAndTheWheelAlwaysReports) {
  WindowTree t(L"<HorizontalLayout><Slider name=\"s\" width=\"110\" hor=\"true\" min=\"0\" max=\"100\" step=\"30\"/>"
               L"</HorizontalLayout>",
               RECT{0, 0, 110, 20});
  Notifications n;
  t.w.pm.AddNotifier(&n);
  CSliderUI* s = SliderOf(t);
  Send(s, UIEVENT_BUTTONDOWN, 15, 10);
  Send(s, UIEVENT_MOUSEMOVE, 45, 10);
  EXPECT_EQ(s->GetValue(), 40);
  s->SetValue(90);  // ignored while dragging
  EXPECT_EQ(s->GetValue(), 40);
  tesvatest::PumpMessages();
  EXPECT_EQ(n.Count(L"valuechanged"), 0);
  EXPECT_EQ(n.Count(L"movevaluechanged"), 0);
  Send(s, UIEVENT_BUTTONUP, 45, 10);
  s->SetAttribute(L"sendmove", L"TRUE");
  Send(s, UIEVENT_BUTTONDOWN, 15, 10);
  Send(s, UIEVENT_MOUSEMOVE, 25, 10);
  Send(s, UIEVENT_MOUSEMOVE, 35, 10);
  Send(s, UIEVENT_BUTTONUP, 35, 10);
  tesvatest::PumpMessages();
  EXPECT_EQ(n.Count(L"movevaluechanged"), 2);
  EXPECT_EQ(n.Count(L"valuechanged"), 2);

  n.got.clear();
  s->SetValue(80);
  Send(s, UIEVENT_SCROLLWHEEL, 0, 0, 0);  // 110 is out of range: not taken
  EXPECT_EQ(s->GetValue(), 80);
  Send(s, UIEVENT_SCROLLWHEEL, 0, 0, 1);
  EXPECT_EQ(s->GetValue(), 50);
  tesvatest::PumpMessages();
  EXPECT_EQ(n.Count(L"valuechanged"), 2);
  t.w.pm.RemoveNotifier(&n);
}

TEST(Slider, AnEmptyRangeKeepsTheThumbAtTheStart) {
  CSliderUI s;
  s.SetAttribute(L"min", L"5");
  s.SetAttribute(L"max", L"5");
  s.SetAttribute(L"thumbsize", L"12,8");
  s.SetPos(RECT{0, 0, 100, 20}, false);
  RECT thumb = s.GetThumbRect();
  EXPECT_EQ(thumb.left, 0);
  EXPECT_EQ(thumb.right, 12);
  EXPECT_EQ(thumb.top, 6);
  Send(&s, UIEVENT_BUTTONDOWN, 50, 10);
  Send(&s, UIEVENT_BUTTONUP, 50, 10);
  EXPECT_EQ(s.GetValue(), 5);
}
