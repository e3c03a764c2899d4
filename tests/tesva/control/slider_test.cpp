// The slider: value under the pointer, thumb position, drag and wheel
// notifications, and an empty range.
#include <gtest/gtest.h>

#include "tesva/control/control_test_support.h"
#include "tesva/control/slider.h"

using namespace Tesva;
using namespace controltest;

namespace {
// The cast from GetInterface keeps a null result null, which is why tests check the pointer before
// using it. The name itself must exist in the skin, because the control found by it is
// dereferenced at once.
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
    // Half the thumb, 5 pixels, comes off the pointer position: x = 30 gives 25 and x = 55 gives
    // 50. Points 3 and 109 lie outside 5 .. 105 and clamp to the ends of the range.
    int x, value;
  } cases[] = {{3, 0}, {5, 0}, {55, 50}, {105, 100}, {109, 100}, {30, 25}};
  for (const Case& c : cases) {
    // The press alone already sets the value; a release at the same point must leave it unchanged.
    Send(s, UIEVENT_BUTTONDOWN, c.x, 50);
    EXPECT_EQ(s->GetValue(), c.value) << c.x;
    Send(s, UIEVENT_BUTTONUP, c.x, 50);
    EXPECT_EQ(s->GetValue(), c.value) << c.x;
  }
  // Messages are pumped before counting so that queued notifications have arrived. Six press and
  // release pairs give six, so a pair reports once although both events carry a position.
  tesvatest::PumpMessages();
  EXPECT_EQ(n.Count(L"valuechanged"), 6);
  s->SetValue(50);
  // Value 50 puts the thumb 50 pixels along its 100 of travel. Across the slider it is centred:
  // (110 - 10) / 2 = 50.
  RECT thumb = s->GetThumbRect();
  EXPECT_EQ(thumb.left, 50);
  EXPECT_EQ(thumb.top, 50);

  // A vertical slider has its minimum at the bottom.
  CSliderUI* v = SliderOf(t, L"v");
  // The second slider starts where the first ends, at x = 110, so x = 120 is the middle of its 20
  // pixels.
  Send(v, UIEVENT_BUTTONDOWN, 120, 108);
  EXPECT_EQ(v->GetValue(), 0);
  // No move is sent in between: the release takes the value from its own position.
  Send(v, UIEVENT_BUTTONUP, 120, 2);
  EXPECT_EQ(v->GetValue(), 100);
  v->SetValue(0);
  EXPECT_EQ(v->GetThumbRect().bottom, 110);
  // The notifier is declared after the window and is destroyed first, so it has to be unregistered
  // while it still exists.
  t.w.pm.RemoveNotifier(&n);
}

TEST(Slider, DragSendsMovesOnlyWhenAskedAndTheWheelAlwaysReports) {
  WindowTree t(L"<HorizontalLayout><Slider name=\"s\" width=\"110\" hor=\"true\" min=\"0\" max=\"100\" step=\"30\"/>"
               L"</HorizontalLayout>",
               RECT{0, 0, 110, 20});
  Notifications n;
  t.w.pm.AddNotifier(&n);
  CSliderUI* s = SliderOf(t);
  // With the same 5-pixel offset the press at 15 gives 10 and the move to 45 gives 40. The step of
  // 30 does not round pointer values.
  Send(s, UIEVENT_BUTTONDOWN, 15, 10);
  Send(s, UIEVENT_MOUSEMOVE, 45, 10);
  EXPECT_EQ(s->GetValue(), 40);
  s->SetValue(90);  // ignored while dragging
  EXPECT_EQ(s->GetValue(), 40);
  // Pumping first makes the zero counts meaningful: nothing is waiting in the queue while the
  // button is still down.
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
  // The two moves are reported one by one, the press is not. The two "valuechanged" are one for
  // each release, from the drag before "sendmove" was set and from this one.
  EXPECT_EQ(n.Count(L"movevaluechanged"), 2);
  EXPECT_EQ(n.Count(L"valuechanged"), 2);

  n.got.clear();
  s->SetValue(80);
  // Wheel code 0 steps up: 80 + 30 = 110 is refused as a whole, not cut down to 100.
  Send(s, UIEVENT_SCROLLWHEEL, 0, 0, 0);  // 110 is out of range: not taken
  EXPECT_EQ(s->GetValue(), 80);
  // Wheel code 1 steps down: 80 - 30 = 50.
  Send(s, UIEVENT_SCROLLWHEEL, 0, 0, 1);
  EXPECT_EQ(s->GetValue(), 50);
  tesvatest::PumpMessages();
  // Both wheel events report, including the one that left the value at 80.
  EXPECT_EQ(n.Count(L"valuechanged"), 2);
  t.w.pm.RemoveNotifier(&n);
}

// With min equal to max the range has length 0, so neither the thumb position nor a click can be
// scaled by it. The thumb has to stay at the left edge and the value at 5.
TEST(Slider, AnEmptyRangeKeepsTheThumbAtTheStart) {
  CSliderUI s;
  s.SetAttribute(L"min", L"5");
  s.SetAttribute(L"max", L"5");
  s.SetAttribute(L"thumbsize", L"12,8");
  s.SetPos(RECT{0, 0, 100, 20}, false);
  RECT thumb = s.GetThumbRect();
  EXPECT_EQ(thumb.left, 0);
  EXPECT_EQ(thumb.right, 12);
  // Centred across the height: (20 - 8) / 2 = 6.
  EXPECT_EQ(thumb.top, 6);
  Send(&s, UIEVENT_BUTTONDOWN, 50, 10);
  Send(&s, UIEVENT_BUTTONUP, 50, 10);
  EXPECT_EQ(s.GetValue(), 5);
}

TEST(Slider, ThumbImagesByStateOverTheForeImage) {
  SkinZip zip;
  constexpr DWORD kRed = 0xFF0000, kMagenta = 0xFF00FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF;
  struct Case {
    const char* what;
    const wchar_t* thumbAttrs;
    int state;  // 0 plain, 1 hot, 2 dragged
    // Expected colours in the left and right half of the thumb. The mask image is magenta on the
    // left and green on the right, so the two samples tell it from the plain red image.
    DWORD thumbLeft, thumbRight;
  } cases[] = {
      {"thumb image", L"thumbimage=\"images/mask.png\"", 0, kMagenta, kGreen},
      {"hot image while hot", L"thumbimage=\"images/mask.png\" thumbhotimage=\"images/red.png\"", 1, kRed, kRed},
      {"hot image that cannot be drawn: the thumb image",
       L"thumbimage=\"images/mask.png\" thumbhotimage=\"images/none.png\"", 1, kMagenta, kGreen},
      {"pushed image while dragged",
       L"thumbimage=\"images/mask.png\" thumbhotimage=\"images/red.png\" thumbpushedimage=\"images/red.png\"", 2, kRed,
       kRed},
      {"no pushed image: the thumb image, not the hot one",
       L"thumbimage=\"images/mask.png\" thumbhotimage=\"images/red.png\"", 2, kMagenta, kGreen},
      {"no thumb image: only the fore image", L"", 0, kRed, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 110 wide, thumb 10 by 10: at 50 the thumb spans 50 .. 60, 5 .. 15,
    // and the fore image covers 0 .. 55.
    std::wstring xml = std::wstring(L"<Slider name=\"s\" width=\"110\" height=\"20\" hor=\"true\" min=\"0\" max=\"100\" "
                                    L"value=\"50\" thumbsize=\"10,10\" foreimage=\"images/red.png\" ") +
                       c.thumbAttrs + L"/>";
    // Each case gets a window of its own, so no hot or dragged state carries over.
    WindowTree t(xml.c_str(), RECT{0, 0, 110, 20});
    CSliderUI* s = SliderOf(t);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetValue(), 50);
    // The pointer goes to the thumb's centre, where (55 - 5) is again 50: the state changes but
    // the value and the thumb stay put.
    if (c.state == 1) Send(s, UIEVENT_MOUSEMOVE, 55, 10);
    if (c.state == 2) Send(s, UIEVENT_BUTTONDOWN, 55, 10);
    ASSERT_EQ(s->GetValue(), 50);
    tesvatest::Canvas canvas(110, 20, 0xFFFFFFFF);
    s->Paint(canvas.dc(), RECT{0, 0, 110, 20}, nullptr);
    EXPECT_EQ(canvas.Rgb(30, 10), kRed);    // the fore image up to the value
    EXPECT_EQ(canvas.Rgb(52, 2), kRed);     // above the thumb
    EXPECT_EQ(canvas.Rgb(80, 10), kWhite);  // beyond the value
    // Without a thumb image these samples show what lies beneath: 51 is inside the fore image,
    // which ends at 55, and 58 is past it.
    EXPECT_EQ(canvas.Rgb(51, 10), c.thumbLeft);
    EXPECT_EQ(canvas.Rgb(58, 10), c.thumbRight);
    if (c.state == 2) Send(s, UIEVENT_BUTTONUP, 55, 10);
  }
}
