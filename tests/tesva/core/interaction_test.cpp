// Separator drags, shortcuts, tooltips, wheel scrolling, visibility and
// the skinned window's default keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tesva/control/scroll_bar.h"
#include "tesva/core/window_impl_base.h"
#include "tesva/layout/horizontal_layout.h"
#include "tesva/layout/vertical_layout.h"
#include "tesva/tesva_test_helpers.h"

using namespace Tesva;
using tesvatest::Tree;

namespace {
// The events go straight into a control's Event method, so these tests need neither a real window
// nor hit testing; the coordinates are on the same scale as GetPos.
UiEvent MakeEvent(int type, int x, int y, WPARAM wParam = 0) {
  UiEvent e;
  e.Type = type;
  e.ptMouse = POINT{x, y};
  e.wParam = wParam;
  return e;
}
}  // namespace

TEST(Separator, DraggingTheTopBandResizesAtOnceInImmediateMode) {
  // A negative sepheight puts the band at the top edge, here y 0 to 4; a positive one puts it at
  // the bottom. With sepimm each move changes the layout at once.
  Tree t(L"<VerticalLayout><VerticalLayout name=\"pane\" height=\"100\" sepheight=\"-4\" sepimm=\"true\"/>"
         L"<Control name=\"rest\"/></VerticalLayout>",
         RECT{0, 0, 100, 300});
  // The cast cannot check the type, so the interface name asked for must belong to the class named
  // in the cast.
  auto* pane = static_cast<CVerticalLayoutUI*>(t[L"pane"]->GetInterface(L"VerticalLayout"));
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->GetControlFlags(), static_cast<UINT>(UIFLAG_SETCURSOR));
  RECT band = pane->GetThumbRect(false);
  EXPECT_EQ(band.top, 0);
  EXPECT_EQ(band.bottom, 4);
  UiEvent down = MakeEvent(UIEVENT_BUTTONDOWN, 50, 2);
  pane->Event(down);
  UiEvent move = MakeEvent(UIEVENT_MOUSEMOVE, 50, 12);
  pane->Event(move);
  // The pointer went from 2 to 12, pulling the top edge down by 10: the height falls from 100 to
  // 90 and the top moves from 0 to 10.
  EXPECT_EQ(pane->GetFixedHeight(), 90);
  EXPECT_EQ(pane->GetPos().top, 10);
  UiEvent up = MakeEvent(UIEVENT_BUTTONUP, 50, 12);
  // In immediate mode the moves have already been applied, so the release must not add the
  // distance again.
  pane->Event(up);
  EXPECT_EQ(pane->GetPos().top, 10);

  Tree b(L"<VerticalLayout><VerticalLayout name=\"pane\" height=\"100\" minheight=\"50\" sepheight=\"4\"/></VerticalLayout>",
         RECT{0, 0, 100, 300});
  auto* bottom = static_cast<CVerticalLayoutUI*>(b[L"pane"]->GetInterface(L"VerticalLayout"));
  // y 98 lies in the bottom band, which covers 96 to 100. Without sepimm the drag changes only the
  // wanted height, and the pane's rectangle waits for the release.
  UiEvent press = MakeEvent(UIEVENT_BUTTONDOWN, 50, 98);
  bottom->Event(press);
  EXPECT_EQ(b.pm.GetPostPaintCount(), 1);  // the preview band is drawn after painting
  UiEvent drag = MakeEvent(UIEVENT_MOUSEMOVE, 50, 120);
  bottom->Event(drag);
  // From 98 to 120 is 22 further down, so 100 becomes 122.
  EXPECT_EQ(bottom->GetFixedHeight(), 122);
  EXPECT_EQ(bottom->GetPos().bottom, 100);  // only a preview until release
  // Moving up by 100 would leave 122 - 100 = 22, less than the minheight of 50.
  UiEvent shrink = MakeEvent(UIEVENT_MOUSEMOVE, 50, 20);
  bottom->Event(shrink);
  EXPECT_EQ(bottom->GetFixedHeight(), 50);  // stopped at the minimum height
  UiEvent release = MakeEvent(UIEVENT_BUTTONUP, 50, 20);
  bottom->Event(release);
  // The release both ends the preview painting and applies the height of 50 to the rectangle.
  EXPECT_EQ(b.pm.GetPostPaintCount(), 0);
  EXPECT_EQ(bottom->GetPos().bottom, 50);
}

TEST(Separator, HorizontalBandsDragTheWidthWithinItsLimits) {
  // The pane sits at the right, so its left edge is at 300 - 100 = 200. The negative sepwidth puts
  // the band there, and dragging it to the left widens the pane.
  Tree t(L"<HorizontalLayout><Control name=\"rest\"/><HorizontalLayout name=\"pane\" width=\"100\" "
         L"maxwidth=\"130\" sepwidth=\"-4\" sepimm=\"true\"/></HorizontalLayout>",
         RECT{0, 0, 300, 100});
  auto* pane = static_cast<CHorizontalLayoutUI*>(t[L"pane"]->GetInterface(L"HorizontalLayout"));
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(pane->GetPos().left, 200);
  RECT band = pane->GetThumbRect(false);
  EXPECT_EQ(band.left, 200);
  EXPECT_EQ(band.right, 204);
  // x 210 is inside the pane but outside the band of 200 to 204, so the press must leave no drag
  // state for the next move to act on.
  UiEvent outside = MakeEvent(UIEVENT_BUTTONDOWN, 210, 50);
  pane->Event(outside);
  UiEvent no_drag = MakeEvent(UIEVENT_MOUSEMOVE, 190, 50);
  pane->Event(no_drag);
  EXPECT_EQ(pane->GetFixedWidth(), 100);  // a press beside the band starts no drag
  UiEvent down = MakeEvent(UIEVENT_BUTTONDOWN, 202, 50);
  pane->Event(down);
  // 20 pixels to the left: the width becomes 120, and the left edge 300 - 120 = 180 while the
  // right edge stays put.
  UiEvent move = MakeEvent(UIEVENT_MOUSEMOVE, 182, 50);
  pane->Event(move);
  EXPECT_EQ(pane->GetFixedWidth(), 120);
  EXPECT_EQ(pane->GetPos().left, 180);
  // Another 82 pixels would make 202. The limit of 130 must hold back the left edge as well, at
  // 300 - 130 = 170.
  UiEvent beyond = MakeEvent(UIEVENT_MOUSEMOVE, 100, 50);
  pane->Event(beyond);
  EXPECT_EQ(pane->GetFixedWidth(), 130);  // stopped at the maximum width
  EXPECT_EQ(pane->GetPos().left, 170);
  UiEvent up = MakeEvent(UIEVENT_BUTTONUP, 100, 50);
  pane->Event(up);
  UiEvent after = MakeEvent(UIEVENT_MOUSEMOVE, 50, 50);
  pane->Event(after);
  EXPECT_EQ(pane->GetFixedWidth(), 130);
}

TEST(Separator, DraggedHeightIsStoredAtOneHundredPercent) {
  Tree t(L"<VerticalLayout><VerticalLayout name=\"pane\" height=\"100\" sepheight=\"4\" sepimm=\"true\"/></VerticalLayout>",
         RECT{0, 0, 100, 400});
  // The scale changes after the tree was laid out, so the layout has to run again before the
  // height of 100 takes up 150 pixels.
  t.pm.GetDPIObj()->SetScale(144);
  t.root->SetPos(RECT{0, 0, 100, 400}, false);
  auto* pane = static_cast<CVerticalLayoutUI*>(t[L"pane"]->GetInterface(L"VerticalLayout"));
  ASSERT_EQ(pane->GetPos().bottom, 150);
  UiEvent down = MakeEvent(UIEVENT_BUTTONDOWN, 50, 148);
  pane->Event(down);
  // The drag is measured in pixels: 163 - 148 = 15, and 150 + 15 = 165.
  UiEvent move = MakeEvent(UIEVENT_MOUSEMOVE, 50, 163);
  pane->Event(move);
  // 165 pixels at 150 % are 110 at 100 %; the getter scales them back.
  EXPECT_EQ(pane->GetFixedHeight(), 165);
  // A second layout shows which value was kept: 110 scales to 165 again, whereas a stored 165
  // would be scaled twice, to about 247.
  t.root->SetPos(RECT{0, 0, 100, 400}, false);
  EXPECT_EQ(pane->GetPos().bottom, 165);
}

TEST(Separator, VerticalMovesCountFromTheEdgePlusTheBandSize) {
  // The pane spans y 50..150 with a 4-pixel band at its top or bottom; each
  // step is a move from the previous pointer position.
  struct Step {
    int y;
    LONG top, bottom;  // the pane afterwards
  };
  struct Case {
    const wchar_t* sep;
    int press;
    // Bottom band, pressed at 148: 151 and 153 are not past 150 + 4, so nothing moves. 160 is 7
    // from the last pointer position 153, giving 157. 158 goes up but is still below 157, so it is
    // ignored; 140 is 18 above 158, giving 139. Ignored moves still update the last position.
    std::vector<Step> steps;
  } cases[] = {
      // Bottom band: downwards only from below bottom + 4, upwards only from above the bottom.
      {L"4", 148, {{151, 50, 150}, {153, 50, 150}, {160, 50, 157}, {158, 50, 157}, {140, 50, 139}}},
      // Top band: upwards only from above top - 4, downwards only from below the top.
      {L"-4", 52, {{49, 50, 150}, {47, 50, 150}, {40, 43, 150}, {42, 43, 150}, {60, 61, 150}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "sepheight " << k.sep);
    std::wstring xml = std::wstring(L"<VerticalLayout><Control height=\"50\"/><VerticalLayout name=\"pane\" height=\"100\" sepheight=\"") +
                       k.sep + L"\" sepimm=\"true\"/><Control/></VerticalLayout>";
    Tree t(xml.c_str(), RECT{0, 0, 100, 400});
    auto* pane = static_cast<CVerticalLayoutUI*>(t[L"pane"]->GetInterface(L"VerticalLayout"));
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->GetPos().top, 50);
    // Both presses fall inside their band, 146 to 150 at the bottom and 50 to 54 at the top.
    UiEvent down = MakeEvent(UIEVENT_BUTTONDOWN, 50, k.press);
    pane->Event(down);
    for (const Step& step : k.steps) {
      UiEvent move = MakeEvent(UIEVENT_MOUSEMOVE, 50, step.y);
      pane->Event(move);
      EXPECT_EQ(pane->GetPos().top, step.top) << step.y;
      EXPECT_EQ(pane->GetPos().bottom, step.bottom) << step.y;
    }
  }
}

TEST(Shortcuts, AltOnALabelFocusesTheControlAfterIt) {
  tesvatest::ManagedWindow w;
  ASSERT_TRUE(w.Open(200, 100, true));
  // The builder gets these callbacks for the Test elements of the markup, which are not among the
  // library's own controls.
  tesvatest::TestControls callbacks;
  UiDialogBuilder builder;
  CControlUI* root = builder.Create(L"<Window><HorizontalLayout><TestLabel name=\"label\" shortcut=\"n\"/>"
                                    L"<TestButton name=\"after\"/></HorizontalLayout></Window>",
                                    nullptr, &callbacks, &w.pm);
  w.pm.AttachDialog(root);
  LRESULT lRes = 0;
  // Windows sends WM_SYSCHAR for a character typed with Alt. The capital N has to match the
  // shortcut written as a small n, and the focus goes past the label to the next control.
  EXPECT_TRUE(w.pm.PreMessageHandler(WM_SYSCHAR, L'N', 0, lRes));
  EXPECT_EQ(w.pm.GetFocus(), w.pm.FindControl(L"after"));
  // Hiding the focused control takes the focus away.
  w.pm.FindControl(L"after")->SetVisible(false);
  EXPECT_EQ(w.pm.GetFocus(), nullptr);
}

TEST(Tooltips, HoverOverAControlWithATooltipShowsIt) {
  tesvatest::ManagedWindow w;
  ASSERT_TRUE(w.Open(200, 100, true));
  UiDialogBuilder builder;
  CControlUI* root = builder.Create(L"<Window><HorizontalLayout><Control name=\"tip\" width=\"50\" tooltip=\"hello\"/>"
                                    L"<Control name=\"none\"/></HorizontalLayout></Window>",
                                    nullptr, nullptr, &w.pm);
  w.pm.AttachDialog(root);
  // The controls need their rectangles before a hover can be matched to one of them: "tip" covers
  // x 0 to 50 and "none" the rest.
  root->SetPos(RECT{0, 0, 200, 100}, false);
  ::SendMessageW(w.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  ::SendMessageW(w.GetHWND(), WM_MOUSEHOVER, 0, MAKELPARAM(110, 10));
  EXPECT_EQ(w.pm.GetTooltipWindow(), nullptr);  // no tooltip text there
  ::SendMessageW(w.GetHWND(), WM_MOUSEHOVER, 0, MAKELPARAM(10, 10));
  // The hover carries its own position, so the same window now finds "tip" at x 10 and creates the
  // tooltip.
  ASSERT_NE(w.pm.GetTooltipWindow(), nullptr);
  TOOLINFOW ti{};
  // The tooltip control uses cbSize to tell which layout of the structure it was given, so it must
  // be set before the message is sent.
  ti.cbSize = sizeof(ti);
  wchar_t text[64] = {0};
  // A tool is looked up by the pair hwnd and uId; here both are the window's handle, and other
  // values would find no text.
  ti.hwnd = w.GetHWND();
  ti.uId = reinterpret_cast<UINT_PTR>(w.GetHWND());
  ti.lpszText = text;
  ::SendMessageW(w.pm.GetTooltipWindow(), TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&ti));
  EXPECT_STREQ(text, L"hello");
}

TEST(ContainerEvents, WheelScrollsTheVisibleBarAndRemoveAllCanKeepChildren) {
  Tree t(L"<HorizontalLayout hscrollbar=\"true\"><Control name=\"a\" width=\"150\"/><Control name=\"b\" width=\"150\"/></HorizontalLayout>",
         RECT{0, 0, 200, 100});
  auto* root = static_cast<CContainerUI*>(t.root->GetInterface(L"Container"));
  ASSERT_TRUE(root->GetHorizontalScrollBar()->IsVisible());
  // The low word carries the scroll direction and the high word the wheel distance. With no
  // vertical bar in this layout, the wheel moves the horizontal one.
  UiEvent wheel = MakeEvent(UIEVENT_SCROLLWHEEL, 10, 10, MAKELONG(SB_LINEDOWN, -120));
  root->Event(wheel);
  // One notch moves by one line of 8 pixels.
  EXPECT_EQ(root->GetScrollPos().cx, 8);
  EXPECT_EQ(root->GetScrollPos().cy, 0);

  CControlUI* a = t[L"a"];
  // Without this RemoveAll would destroy the children, and the pointer fetched above would dangle.
  root->SetAutoDestroy(false);
  root->RemoveAll();
  EXPECT_EQ(root->GetCount(), 0);
  EXPECT_STREQ(a->GetName(), L"a");  // still alive: the caller owns it now
  delete a;
  delete t[L"b"];
}

namespace {
class KeyWindow : public WindowImplBase {
 public:
  const wchar_t* GetWindowClassName() const override { return L"TesvaKeyWindow"; }
  // Returns the markup itself instead of a file name.
  UiString GetSkinFile() override { return L"<Window><Control name=\"x\"/></Window>"; }
};
}  // namespace

TEST(SkinnedWindow, DefaultKeysAndPassiveCaptionClasses) {
  KeyWindow w;
  bool handled = false;
  // The handler runs before Create, so it must cope without a window handle. The return value
  // tells the two keys apart, while the flag stays false for both.
  EXPECT_EQ(w.MessageHandler(WM_KEYDOWN, VK_ESCAPE, 0, handled), TRUE);
  EXPECT_EQ(w.MessageHandler(WM_KEYDOWN, VK_RETURN, 0, handled), FALSE);
  EXPECT_FALSE(handled);  // the key still reaches the window
  ASSERT_NE(w.Create(nullptr, L"keys", WS_POPUP, 0, 0, 0, 100, 100), nullptr);
  CControlUI* x = w.GetPaintManager()->FindControl(L"x");
  ASSERT_NE(x, nullptr);
  // A plain control lets the pointer drag the window, whereas a null pointer or a button does not.
  EXPECT_TRUE(w.IsCaptionControl(x));
  EXPECT_FALSE(w.IsCaptionControl(nullptr));
  // The button is never added to the window, so the answer has to come from the control itself and
  // not from its place in the tree.
  tesvatest::TestButtonUI button;
  EXPECT_FALSE(w.IsCaptionControl(&button));
  ::DestroyWindow(w.GetHWND());
}

namespace {
class SizingWindow : public WindowImplBase {
 public:
  const wchar_t* GetWindowClassName() const override { return L"TesvaSizingWindow"; }
  UiString GetSkinFile() override {
    // The caption's bottom of -1 must still cover the middle of the window, and the plain control
    // there must not block it: the point 100,50 is expected to be caption.
    return L"<Window size=\"200,100\" sizebox=\"4,4,4,4\" caption=\"0,0,0,-1\"><HorizontalLayout><Control name=\"c\"/>"
           L"</HorizontalLayout></Window>";
  }
};
}  // namespace

TEST(SkinnedWindow, HitTestCodesOfSizeBoxAndCaption) {
  SizingWindow w;
  // Created at 10 by 10 on purpose: the size of 200 by 100 has to come from the skin.
  ASSERT_NE(w.Create(nullptr, L"sizing", WS_POPUP | WS_VISIBLE, 0, 50, 50, 10, 10), nullptr);
  // Painting and message handling alternate for a few rounds, so the skin's size is in force
  // before the rectangle is read.
  for (int i = 0; i < 5; ++i) {
    ::UpdateWindow(w.GetHWND());
    tesvatest::PumpMessages(10);
  }
  RECT rc{};
  ::GetWindowRect(w.GetHWND(), &rc);
  // The points below assume this width, so the test stops here if the skin's size was not applied.
  ASSERT_EQ(rc.right - rc.left, 200);
  struct Case {
    int x, y;
    // With 4-pixel borders, 1 lies in the left or top one, 198 in the right one (196 to 200) and
    // 98 in the bottom one (96 to 100). A corner point is in two borders at once and must give the
    // corner code, not that of either edge.
    LRESULT code;
  } cases[] = {{1, 1, HTTOPLEFT},     {100, 1, HTTOP},       {198, 1, HTTOPRIGHT},    {1, 50, HTLEFT},
               {198, 50, HTRIGHT},    {1, 98, HTBOTTOMLEFT}, {100, 98, HTBOTTOM},     {198, 98, HTBOTTOMRIGHT},
               {100, 50, HTCAPTION}};
  for (const Case& c : cases) {
    // WM_NCHITTEST takes screen coordinates, hence the window's origin is added.
    LRESULT got = ::SendMessageW(w.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(rc.left + c.x, rc.top + c.y));
    EXPECT_EQ(got, c.code) << c.x << "," << c.y;
  }
  ::ShowWindow(w.GetHWND(), SW_MAXIMIZE);
  tesvatest::PumpMessages(20);
  ::GetWindowRect(w.GetHWND(), &rc);
  // Uses the rectangle read again after maximising, since the window's origin has moved.
  LRESULT corner = ::SendMessageW(w.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(rc.left + 1, rc.top + 1));
  EXPECT_NE(corner, HTTOPLEFT);  // a maximised window has no sizing borders
  ::DestroyWindow(w.GetHWND());
}
