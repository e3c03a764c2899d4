// Buttons: mouse and keyboard activation, bound tab pages, state strips and
// state painting. Options and check boxes: groups, group types and their
// notifications, auto check, selected painting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tesva/control/button.h"
#include "tesva/control/option.h"
#include "tesva/layout/tab_layout.h"
#include "tesva/tesva_test_helpers.h"

using namespace Tesva;
using tesvatest::Canvas;
using tesvatest::Tree;

namespace {

// The tests build controls from skin XML or directly, feed them events or call their methods, and
// then check three things: the control's own state, the notifications the manager passes on, and
// the pixels painted on a canvas. Send calls the control's Event, As turns a found control into
// the class under test, and this recorder keeps each notification for later comparison. A recorder
// must be added to the tree's manager before the events it should see, and the tests take it off
// again before it goes out of scope. Tests that paint skin images set the resource zip first,
// since the XML names images inside it.
struct Recorder : INotifyUI {
  std::vector<std::wstring> types;
  std::vector<std::wstring> senders;
  std::vector<WPARAM> w;
  void Notify(NotifyMsgUI& msg) override {
    types.push_back(msg.sType.GetData());
    // A message without a sender is stored under an empty name, so the three vectors grow in step
    // and an index means the same message in each.
    senders.push_back(msg.pSender ? msg.pSender->GetName().GetData() : L"");
    w.push_back(msg.wParam);
  }
  // One click on button b gives "b:click " with a trailing blank, which is why the expected
  // strings in the tests end in a space.
  std::wstring Joined() const {
    std::wstring s;
    for (size_t i = 0; i < types.size(); ++i) s += senders[i] + L":" + types[i] + L" ";
    return s;
  }
};

// The event goes straight to the control with no hit test in between, so a test can deliver
// positions that lie outside the control, such as x = 150 for a button 100 wide.
void Send(CControlUI* c, int type, int x, int y, wchar_t key = 0) {
  UiEvent e;
  e.Type = type;
  e.pSender = c;
  e.ptMouse = POINT{x, y};
  e.chKey = key;
  c->Event(e);
}

// The cast is unchecked: T has to be the class that the interface name stands for. A null control
// or an interface the control does not have gives null.
template <class T>
T* As(CControlUI* c, const wchar_t* iface) {
  return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
}

// Loads the test skin zip, whose images/stripe.png is 10 x 4 with red = 25 * column.
struct SkinZip {
  // The zip is handed over as a pointer and a length, so the buffer is kept as a member. Tests
  // declare the SkinZip before their tree or window, which sets the zip before any image is needed
  // and destroys the buffer last.
  SkinZip() {
    bytes = testsupport::ReadFile(tesvatest::Fixture(L"skin.zip"));
    CPaintManagerUI::SetResourceZip(bytes.data(), static_cast<unsigned>(bytes.size()));
  }
  std::string bytes;
};

// Canvas colours are 0xRRGGBB, so red is the top byte: 0xFF0000 gives 255.
unsigned Red(const Canvas& c, int x, int y) { return (c.Rgb(x, y) >> 16) & 0xFF; }

// Stretching a strip part smooths neighbouring columns a little.
::testing::AssertionResult Near(unsigned actual, unsigned expected) {
  // The tolerance is added on both sides instead of subtracted, because unsigned values would wrap
  // below zero when 0 is expected. At 12 it stays under half the step of 25 between strip columns:
  // 50 accepts 38 to 62 and 25 accepts 13 to 37, so a neighbouring column cannot pass.
  if (actual + 12 >= expected && actual <= expected + 12) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " is not near " << expected;
}

}  // namespace

TEST(Button, ClassInterfaceFlagsAndTextStyle) {
  Tree t(L"<Button name=\"b\"/>", RECT{0, 0, 100, 30});
  CControlUI* b = t[L"b"];
  EXPECT_STREQ(b->GetClass(), L"ButtonUI");
  // The interface name is accepted in lower case here and in mixed case below.
  ASSERT_NE(As<CButtonUI>(b, L"button"), nullptr);
  EXPECT_NE(b->GetInterface(L"Label"), nullptr);
  EXPECT_EQ(As<CButtonUI>(b, L"Button")->GetTextStyle(), static_cast<UINT>(DT_SINGLELINE | DT_VCENTER | DT_CENTER));
  EXPECT_EQ(b->GetControlFlags(), static_cast<UINT>(UIFLAG_TABSTOP | UIFLAG_SETCURSOR));
  // The flags shrink in two steps: without keyboard input the tab stop goes, and a disabled button
  // loses the cursor flag as well.
  b->SetKeyboardEnabled(false);
  EXPECT_EQ(b->GetControlFlags(), static_cast<UINT>(UIFLAG_SETCURSOR));
  b->SetEnabled(false);
  EXPECT_EQ(b->GetControlFlags(), 0u);
  EXPECT_EQ(As<CButtonUI>(b, L"Button")->GetButtonState() & UISTATE_DISABLED, static_cast<UINT>(UISTATE_DISABLED));
}

TEST(Button, PressAndReleaseInsideClicksOutsideDoesNot) {
  Tree t(L"<Button name=\"b\"/>", RECT{0, 0, 100, 30});
  auto* b = As<CButtonUI>(t[L"b"], L"Button");
  Recorder rec;
  t.pm.AddNotifier(&rec);

  Send(b, UIEVENT_BUTTONDOWN, 10, 10);
  // The mask leaves other state bits, such as hot, out of the comparison.
  EXPECT_EQ(b->GetButtonState() & (UISTATE_PUSHED | UISTATE_CAPTURED), static_cast<UINT>(UISTATE_PUSHED | UISTATE_CAPTURED));
  // The button is 100 wide, so x = 150 is outside while the press is still held. Pushed follows
  // the pointer, which the next move back inside confirms.
  Send(b, UIEVENT_MOUSEMOVE, 150, 10);
  EXPECT_EQ(b->GetButtonState() & UISTATE_PUSHED, 0u);
  Send(b, UIEVENT_MOUSEMOVE, 20, 10);
  EXPECT_NE(b->GetButtonState() & UISTATE_PUSHED, 0u);  // back inside: pushed again
  Send(b, UIEVENT_MOUSEMOVE, 150, 10);
  // A release outside ends the press without a click. Both bits must be cleared, or a later
  // release could still count as the end of this press.
  Send(b, UIEVENT_BUTTONUP, 150, 10);
  EXPECT_TRUE(rec.types.empty());
  EXPECT_EQ(b->GetButtonState() & (UISTATE_PUSHED | UISTATE_CAPTURED), 0u);

  Send(b, UIEVENT_BUTTONDOWN, 10, 10);
  // The release only has to fall inside the button, not on the point of the press.
  Send(b, UIEVENT_BUTTONUP, 12, 12);
  EXPECT_EQ(rec.Joined(), L"b:click ");

  // A release without a press on the button does nothing.
  Send(b, UIEVENT_BUTTONUP, 12, 12);
  EXPECT_EQ(rec.types.size(), 1u);

  // Rich events report the press and the hover.
  rec.types.clear();
  // Joined pairs types and senders by index, so both have to be emptied. The wParam list is not
  // read by it and may keep its old entries.
  rec.senders.clear();
  b->SetRichEvent(true);
  Send(b, UIEVENT_MOUSEENTER, 5, 5);
  EXPECT_NE(b->GetButtonState() & UISTATE_HOT, 0u);
  Send(b, UIEVENT_BUTTONDOWN, 5, 5);
  // The log is compared whole, so hovering, pressing and leaving must not produce a click by
  // themselves.
  Send(b, UIEVENT_MOUSELEAVE, 500, 5);
  EXPECT_EQ(rec.Joined(), L"b:mouseenter b:buttondown b:mouseleave ");
  t.pm.RemoveNotifier(&rec);
}

TEST(Button, SpaceAndReturnActivateOnlyWithKeyboardInput) {
  Tree t(L"<Button name=\"b\"/>", RECT{0, 0, 100, 30});
  CControlUI* b = t[L"b"];
  Recorder rec;
  t.pm.AddNotifier(&rec);
  Send(b, UIEVENT_KEYDOWN, 0, 0, VK_SPACE);
  Send(b, UIEVENT_KEYDOWN, 0, 0, VK_RETURN);
  // An ordinary letter must not activate the button: only two clicks are expected from the three
  // keys.
  Send(b, UIEVENT_KEYDOWN, 0, 0, L'A');
  EXPECT_EQ(rec.Joined(), L"b:click b:click ");
  b->SetKeyboardEnabled(false);
  // The count stays at 2, so the space key no longer clicks once keyboard input is off.
  Send(b, UIEVENT_KEYDOWN, 0, 0, VK_SPACE);
  EXPECT_EQ(rec.types.size(), 2u);
  t.pm.RemoveNotifier(&rec);
}

TEST(Button, BoundTabPageIsSelectedOnClick) {
  Tree t(L"<VerticalLayout><TabLayout name=\"tabs\" height=\"20\"><Control/><Control/><Control/></TabLayout>"
         L"<Label name=\"text\" height=\"20\"/>"
         L"<Button name=\"go\" height=\"20\" bindtabindex=\"2\" bindtablayoutname=\"tabs\"/>"
         L"<Button name=\"none\" height=\"20\" bindtablayoutname=\"tabs\" bindtabindex=\"-1\"/>"
         L"<Button name=\"missing\" height=\"20\" bindtabindex=\"1\" bindtablayoutname=\"nothere\"/>"
         L"<Button name=\"wrong\" height=\"20\" bindtabindex=\"1\" bindtablayoutname=\"text\"/></VerticalLayout>",
         RECT{0, 0, 100, 200});
  auto* tabs = As<CTabLayoutUI>(t[L"tabs"], L"TabLayout");
  ASSERT_NE(tabs, nullptr);
  Recorder rec;
  t.pm.AddNotifier(&rec);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  // Three bindings that must leave the tabs alone: a page index of -1, a layout name that matches
  // no control, and a name that belongs to a label. Activation itself still succeeds and still
  // reports the click.
  for (const wchar_t* name : {L"none", L"missing", L"wrong"}) {
    ASSERT_TRUE(t[name]->Activate()) << name;
    EXPECT_EQ(tabs->GetCurSel(), 0) << name;
  }
  EXPECT_EQ(As<CButtonUI>(t[L"none"], L"Button")->GetBindTabLayoutIndex(), -1);
  // Index 2 is the third page. The log is searched for the run of four clicks and not compared
  // whole, so other notifications may come before or after that run, but not inside it.
  ASSERT_TRUE(t[L"go"]->Activate());
  EXPECT_EQ(tabs->GetCurSel(), 2);
  // A label named as the bound layout is not a tab layout: nothing is selected on it.
  EXPECT_NE(rec.Joined().find(L"none:click missing:click wrong:click go:click"), std::wstring::npos) << rec.Joined();
  t.pm.RemoveNotifier(&rec);
}

TEST(Button, StateStripIsCutIntoEqualParts) {
  SkinZip zip;
  struct Case {
    int count;
    UINT state;  // what the button is put into
    // Parts are 10 / count columns wide and red is 25 times the column. With 4 parts they start at
    // columns 0, 2, 4 and 6, giving 0, 50, 100 and 150; with 2 parts the second starts at column
    // 5, giving 125.
    unsigned red;  // red of the strip column drawn first
  } cases[] = {
      {4, 0, 0}, {4, UISTATE_HOT, 50}, {4, UISTATE_PUSHED, 100}, {4, UISTATE_DISABLED, 150},
      {2, UISTATE_PUSHED, 125},  // two halves: pushed shows the second half like hot
      {2, UISTATE_HOT, 125},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh tree, so no state is carried over from the case before.
    std::wstring xml = L"<Button name=\"b\" stateimage=\"images/stripe.png\" statecount=\"" + std::to_wstring(c.count) + L"\"/>";
    Tree t(xml.c_str(), RECT{0, 0, 20, 4});
    CControlUI* b = t[L"b"];
    if (c.state == UISTATE_HOT) Send(b, UIEVENT_MOUSEENTER, 1, 1);
    if (c.state == UISTATE_PUSHED) Send(b, UIEVENT_BUTTONDOWN, 1, 1);
    if (c.state == UISTATE_DISABLED) b->SetEnabled(false);
    Canvas canvas(20, 4);
    b->Paint(canvas.dc(), RECT{0, 0, 20, 4});
    // A part of 2 columns stretched over 20 pixels gives each column 10 pixels, and a part of 5
    // columns gives each 4, so pixel 1 shows the part's first column in both layouts.
    EXPECT_TRUE(Near(Red(canvas, 1, 1), c.red)) << c.count << " " << c.state;
  }
}

TEST(Button, NormalImageAfterTheStripSuppressesIt) {
  SkinZip zip;
  Tree t(L"<Button name=\"b\" stateimage=\"images/stripe.png\" statecount=\"4\" normalimage=\"images/red.png\"/>",
         RECT{0, 0, 20, 4});
  auto* b = As<CButtonUI>(t[L"b"], L"Button");
  // Hovering would bring up the second part of the strip if it were still in use. The plain red
  // image must show instead, and no hot image may be left over.
  Send(b, UIEVENT_MOUSEENTER, 1, 1);
  Canvas canvas(20, 4);
  b->Paint(canvas.dc(), RECT{0, 0, 20, 4});
  EXPECT_EQ(canvas.Rgb(1, 1), 0xFF0000u);
  EXPECT_TRUE(UiString(b->GetHotImage()).IsEmpty());
}

TEST(Button, StateColoursPaintWhileHot) {
  Tree t(L"<Button name=\"b\" bkcolor=\"#FF0000FF\" hotbkcolor=\"#FF00FF00\" bordersize=\"2\" bordercolor=\"#FF0000FF\" "
         L"hotbordercolor=\"#FFFF0000\" HOTBORDERCOLOR=\"#FF000000\"/>",
         RECT{0, 0, 40, 20});
  auto* b = As<CButtonUI>(t[L"b"], L"Button");
  EXPECT_EQ(b->GetHotBorderColor(), 0xFFFF0000u);  // the upper-case name goes to the base, not here
  Canvas normal(40, 20);
  b->Paint(normal.dc(), RECT{0, 0, 40, 20});
  // Background and normal border are both blue, so the green and red found after hovering can come
  // only from the hot colours.
  EXPECT_EQ(normal.Rgb(20, 10), 0x0000FFu);
  Send(b, UIEVENT_MOUSEENTER, 1, 1);
  Canvas hot(40, 20);
  b->Paint(hot.dc(), RECT{0, 0, 40, 20});
  EXPECT_EQ(hot.Rgb(20, 10), 0x00FF00u);
  // The border is 2 wide, so x = 0 lies in it, while the centre sampled above shows the
  // background.
  EXPECT_EQ(hot.Rgb(0, 10), 0xFF0000u);
}

TEST(Button, RoundedStateBorderIsDrawnWithTheBorderSizeAsPen) {
  Tree t(L"<Button name=\"b\" bordersize=\"1\" borderround=\"8,8\" hotbordercolor=\"#FFFF0000\"/>", RECT{0, 0, 40, 20});
  auto* b = As<CButtonUI>(t[L"b"], L"Button");
  Send(b, UIEVENT_MOUSEENTER, 1, 1);
  Canvas hot(40, 20);
  b->Paint(hot.dc(), RECT{0, 0, 40, 20});
  EXPECT_NE(hot.Rgb(0, 10), 0xFFFFFFu);
  // Border size 1 and round size 8 differ on purpose: a pen as wide as the round size would also
  // cover x = 3.
  EXPECT_EQ(hot.Rgb(3, 10), 0xFFFFFFu);  // one pixel of pen
  EXPECT_EQ(hot.Rgb(0, 0), 0xFFFFFFu);   // a round corner
}

TEST(Button, StateBordersDrawTheSidesGivenOrTheRectangle) {
  // W is the colour of an untouched canvas, so it stands for a side where nothing was drawn.
  constexpr DWORD R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;
  enum State { kHot, kPushed, kDisabled };
  struct Case {
    const char* what;
    const wchar_t* attrs;
    State state;
    // Expected colours at the middle of each edge, in the same order as the sides in the
    // bordersize attribute.
    DWORD left, top, right, bottom;
  } cases[] = {
      {"hot: top and bottom only", L"bordersize=\"0,2,0,2\" hotbordercolor=\"#FFFF0000\"", kHot, W, R, W, R},
      {"pushed: left and right only", L"bordersize=\"2,0,2,0\" pushedbordercolor=\"#FF00FF00\"", kPushed, G, W, G, W},
      {"disabled: the left side", L"bordersize=\"2,0,0,0\" disabledbordercolor=\"#FF0000FF\"", kDisabled, B, W, W, W},
      {"one side by its own attribute", L"bottombordersize=\"2\" hotbordercolor=\"#FFFF0000\"", kHot, W, W, W, R},
      {"no side sizes: the rectangle", L"bordersize=\"1\" hotbordercolor=\"#FFFF0000\"", kHot, R, R, R, R},
      {"no size at all: nothing", L"hotbordercolor=\"#FFFF0000\" bordercolor=\"#FF0000FF\"", kHot, W, W, W, W},
      {"disabled wins over hot", L"bordersize=\"1\" hotbordercolor=\"#FFFF0000\" disabledbordercolor=\"#FF0000FF\"",
       kDisabled, B, B, B, B},
      {"no state colour: the control's own sides",
       L"bordersize=\"0,2,0,0\" bordercolor=\"#FF0000FF\" pushedbordercolor=\"#FF00FF00\"", kHot, W, B, W, W},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring xml = std::wstring(L"<Button name=\"b\" ") + c.attrs + L"/>";
    Tree t(xml.c_str(), RECT{0, 0, 40, 20});
    auto* b = As<CButtonUI>(t[L"b"], L"Button");
    ASSERT_NE(b, nullptr);
    // Exactly one of the three state changes is applied, since each case names a single state.
    if (c.state == kHot) Send(b, UIEVENT_MOUSEENTER, 5, 5);
    if (c.state == kPushed) Send(b, UIEVENT_BUTTONDOWN, 5, 5);
    if (c.state == kDisabled) b->SetEnabled(false);
    Canvas canvas(40, 20);
    b->Paint(canvas.dc(), RECT{0, 0, 40, 20});
    EXPECT_EQ(canvas.Rgb(0, 10), c.left);
    EXPECT_EQ(canvas.Rgb(20, 0), c.top);
    EXPECT_EQ(canvas.Rgb(39, 10), c.right);
    EXPECT_EQ(canvas.Rgb(20, 19), c.bottom);
    // No case sets a background, so the centre must stay untouched whatever border is drawn.
    EXPECT_EQ(canvas.Rgb(20, 10), W);
  }
}

TEST(Button, DisabledHostWindowPaintsTheButtonAsNormal) {
  SkinZip zip;
  tesvatest::ManagedWindow w;
  ASSERT_TRUE(w.Open(100, 50));
  UiDialogBuilder builder;
  // The element inside Window comes back as the root, so root is the button itself and takes the
  // hover event and the paint call directly.
  CControlUI* root = builder.Create(L"<Window><Button name=\"b\" hotimage=\"images/red.png\"/></Window>", nullptr, nullptr, &w.pm);
  ASSERT_NE(root, nullptr);
  w.pm.AttachDialog(root);
  root->SetPos(RECT{0, 0, 20, 20}, false);
  Send(root, UIEVENT_MOUSEENTER, 1, 1);
  Canvas hot(20, 20);
  root->Paint(hot.dc(), RECT{0, 0, 20, 20});
  EXPECT_EQ(hot.Rgb(5, 5), 0xFF0000u);
  ::EnableWindow(w.GetHWND(), FALSE);
  // The test sends the button no event between the two paints; only the host window was disabled.
  // The hot image must disappear, and as the button has no normal image the canvas stays white.
  Canvas off(20, 20);
  root->Paint(off.dc(), RECT{0, 0, 20, 20});
  EXPECT_EQ(off.Rgb(5, 5), 0xFFFFFFu);
}

TEST(Option, GroupSelectsOneAndNotifies) {
  Tree t(L"<VerticalLayout><Option name=\"a\" group=\"g\" height=\"20\"/><Option name=\"b\" group=\"g\" height=\"20\"/>"
         L"<Option name=\"c\" group=\"g\" height=\"20\"/></VerticalLayout>",
         RECT{0, 0, 100, 60});
  auto* a = As<COptionUI>(t[L"a"], L"Option");
  auto* b = As<COptionUI>(t[L"b"], L"Option");
  auto* c = As<COptionUI>(t[L"c"], L"Option");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->GetClass(), L"OptionUI");
  // Options join the manager's list for their group while the tree is built, before any of them is
  // selected.
  ASSERT_EQ(t.pm.GetOptionGroup(L"g")->GetSize(), 3);
  Recorder rec;
  t.pm.AddNotifier(&rec);
  Send(a, UIEVENT_BUTTONDOWN, 5, 5);
  Send(a, UIEVENT_BUTTONUP, 5, 5);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_EQ(a->GetButtonState() & UISTATE_SELECTED, static_cast<UINT>(UISTATE_SELECTED));
  b->Activate();
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_EQ(a->GetButtonState() & UISTATE_SELECTED, 0u);
  // The order is part of the contract: the click first, then the member that loses its selection,
  // then the one that gains it. The third option was not selected before, so it reports nothing.
  EXPECT_EQ(rec.Joined(), L"a:click a:selectchanged b:click a:selectchanged b:selectchanged ");
  // Pressing the selected member again: a click, no change.
  rec.types.clear();
  rec.senders.clear();
  b->Activate();
  EXPECT_EQ(rec.Joined(), L"b:click ");
  EXPECT_FALSE(c->IsSelected());
  // Leaving the group leaves the manager's list; deleting leaves it too.
  c->SetGroup(nullptr);
  EXPECT_EQ(t.pm.GetOptionGroup(L"g")->GetSize(), 2);
  t.pm.RemoveNotifier(&rec);
}

TEST(Option, GroupTypesStaySelectedTogether) {
  Tree t(L"<VerticalLayout><Option name=\"x1\" group=\"g\" grouptype=\"x\"/><Option name=\"x2\" group=\"g\" grouptype=\"X\"/>"
         L"<Option name=\"y\" group=\"g\" grouptype=\"y\"/><Option name=\"none\" group=\"g\"/></VerticalLayout>",
         RECT{0, 0, 100, 80});
  // Looks the option up by name on each call, so it reads the selection as it is at that moment.
  auto sel = [&](const wchar_t* n) { return As<COptionUI>(t[n], L"Option")->IsSelected(); };
  As<COptionUI>(t[L"y"], L"Option")->Select(true);
  // An option without a group type shares nothing with a typed one, so selecting it deselects y.
  As<COptionUI>(t[L"none"], L"Option")->Select(true);
  EXPECT_FALSE(sel(L"y"));
  As<COptionUI>(t[L"x1"], L"Option")->Select(true);
  // The types "x" and "X" count as equal regardless of case, so x1 keeps its selection when x2 is
  // selected.
  As<COptionUI>(t[L"x2"], L"Option")->Select(true);
  EXPECT_TRUE(sel(L"x1"));
  EXPECT_TRUE(sel(L"x2"));
  EXPECT_FALSE(sel(L"none"));
  // A different type clears the whole set of x options, not just the one selected last.
  As<COptionUI>(t[L"y"], L"Option")->Select(true);
  EXPECT_FALSE(sel(L"x1"));
  EXPECT_FALSE(sel(L"x2"));
}

TEST(Option, UngroupedTogglesAndSelectionWithoutManagerIsSilent) {
  // Selected before the option has a manager: no group member is touched.
  COptionUI a, b;
  // Both options name the same group but belong to no manager, so neither can find the other and
  // both stay selected.
  a.SetAttribute(L"group", L"g");
  b.SetAttribute(L"group", L"g");
  a.SetAttribute(L"selected", L"true");
  b.SetAttribute(L"selected", L"TRUE");
  EXPECT_TRUE(a.IsSelected());
  EXPECT_TRUE(b.IsSelected());

  Tree t(L"<VerticalLayout><Option name=\"free\" height=\"20\"/></VerticalLayout>", RECT{0, 0, 100, 60});
  Recorder rec;
  t.pm.AddNotifier(&rec);
  auto* free = As<COptionUI>(t[L"free"], L"Option");
  free->Activate();
  EXPECT_TRUE(free->IsSelected());
  // Without a group a second activation deselects, whereas a selected group member stays selected
  // when it is activated again.
  free->Activate();
  EXPECT_FALSE(free->IsSelected());
  EXPECT_EQ(rec.Joined(), L"free:click free:selectchanged free:click free:selectchanged ");
  t.pm.RemoveNotifier(&rec);
}

TEST(CheckBox, NotificationsCarryTheStateAndGroupedDeselectIsQuiet) {
  Tree t(L"<VerticalLayout><CheckBox name=\"c\" height=\"20\"/><CheckBox name=\"g1\" group=\"g\"/><CheckBox name=\"g2\" group=\"g\"/>"
         L"<CheckBox name=\"auto\" height=\"20\" enableautocheck=\"true\"/></VerticalLayout>",
         RECT{0, 0, 100, 100});
  auto* c = As<CCheckBoxUI>(t[L"c"], L"CheckBox");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetClass(), L"CheckBoxUI");
  Recorder rec;
  t.pm.AddNotifier(&rec);
  c->SetCheck(true);
  c->SetCheck(false);
  ASSERT_EQ(rec.types.size(), 2u);
  // wParam carries the new state: 1 for checked, 0 for cleared.
  EXPECT_EQ(rec.w[0], 1u);
  EXPECT_EQ(rec.w[1], 0u);

  // Assigning a fresh recorder empties all three lists while the object keeps its address, so the
  // manager's registration stays valid.
  rec = Recorder();
  As<CCheckBoxUI>(t[L"g1"], L"CheckBox")->SetCheck(true);
  As<CCheckBoxUI>(t[L"g2"], L"CheckBox")->SetCheck(true);
  EXPECT_FALSE(As<CCheckBoxUI>(t[L"g1"], L"CheckBox")->GetCheck());
  // g1 is deselected by g2 without a notification of its own.
  EXPECT_EQ(rec.Joined(), L"g1:selectchanged g2:selectchanged ");

  rec = Recorder();
  auto* autoBox = As<CCheckBoxUI>(t[L"auto"], L"CheckBox");
  EXPECT_TRUE(autoBox->IsAutoCheck());
  // The layout decides where this box lies, so the press is aimed relative to its position.
  RECT pos = autoBox->GetPos();
  // With auto check the state changes on the press already, before the button is released.
  Send(autoBox, UIEVENT_BUTTONDOWN, pos.left + 2, pos.top + 2);
  EXPECT_TRUE(autoBox->GetCheck());
  Send(autoBox, UIEVENT_BUTTONUP, pos.left + 2, pos.top + 2);
  EXPECT_TRUE(autoBox->GetCheck());  // the release does not toggle it back
  // One press and release gives a single selectchanged, and a checkclick where a plain button
  // would report click.
  EXPECT_EQ(rec.Joined(), L"auto:selectchanged auto:checkclick ");
  t.pm.RemoveNotifier(&rec);
}

TEST(Option, SelectedPaintingUsesOnlyTheSelectedLook) {
  SkinZip zip;
  Tree t(L"<VerticalLayout><Option name=\"plain\" height=\"10\" bkcolor=\"#FF0000FF\" normalimage=\"images/red.png\"/>"
         L"<Option name=\"strip\" height=\"10\" selectedstateimage=\"images/stripe.png\" selectedstatecount=\"3\"/>"
         L"</VerticalLayout>",
         RECT{0, 0, 20, 20});
  auto* plain = As<COptionUI>(t[L"plain"], L"Option");
  plain->Select(true, false);
  Canvas a(20, 20);
  plain->Paint(a.dc(), RECT{0, 0, 20, 20});
  // White is the untouched canvas: this option has no selected look of its own, so nothing at all
  // is drawn for it.
  EXPECT_EQ(a.Rgb(5, 5), 0xFFFFFFu);  // neither the background colour nor the button images

  auto* strip = As<COptionUI>(t[L"strip"], L"Option");
  strip->Select(true, false);
  Canvas b(20, 20);
  strip->Paint(b.dc(), RECT{0, 0, 20, 20});
  // Each row is 10 high, so y = 12 falls in the second option. Three parts of 10 / 3 = 3 columns
  // start at columns 0, 3 and 6, so the first part begins with red 0 and the hot one with 3 * 25 =
  // 75.
  EXPECT_TRUE(Near(Red(b, 1, 12), 0));
  Send(strip, UIEVENT_MOUSEENTER, 1, 12);
  Canvas hot(20, 20);
  strip->Paint(hot.dc(), RECT{0, 0, 20, 20});
  EXPECT_TRUE(Near(Red(hot, 1, 12), 75));  // part 2 of 3 (width 3 each)
}
