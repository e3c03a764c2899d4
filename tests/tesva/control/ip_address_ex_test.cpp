// Sectioned IP address: digits, arrows, the mouse and the wheel edit the
// four numbers in place; no native window ever opens.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tesva/control/ip_address_ex.h"
#include "tesva/control/native_window_support.h"

using namespace Tesva;
using nativetest::Send;

namespace {

// A 200-pixel wide control at x = 0, so quarters end at 50, 100, 150.
struct Fixture {
  Fixture() : tree(L"<HorizontalLayout><IPAddressEx name=\"ip\" width=\"200\" textpadding=\"0,0,0,0\"/></HorizontalLayout>",
                   RECT{0, 0, 200, 30}) {
    ip = static_cast<CIPAddressExUI*>(tree[L"ip"]->GetInterface(L"IPAddress"));
  }
  void Click(int x) { Send(ip, UIEVENT_BUTTONDOWN, x, 10); }
  void Key(wchar_t vk) { Send(ip, UIEVENT_KEYDOWN, 0, 0, 0, vk); }
  void Type(const wchar_t* keys) {
    for (; *keys; ++keys) Key(*keys);
  }
  void Wheel(WORD direction) { Send(ip, UIEVENT_SCROLLWHEEL, 0, 0, MAKELONG(direction, 0)); }
  std::wstring Text() { return ip->GetText().GetData(); }
  tesvatest::Tree tree;
  CIPAddressExUI* ip = nullptr;
};

}  // namespace

TEST(IPAddressEx, StartsAsAReadOnlyZeroAddress) {
  Fixture f;
  ASSERT_NE(f.ip, nullptr);
  EXPECT_STREQ(f.ip->GetClass(), L"IPAddressExUI");
  EXPECT_EQ(f.ip->GetInterface(L"ipaddress"), nullptr);
  EXPECT_NE(f.ip->GetInterface(L"Edit"), nullptr);
  EXPECT_TRUE(f.ip->IsReadOnly());
  EXPECT_EQ(f.Text(), L"0.0.0.0");
  EXPECT_EQ(f.ip->GetActiveSection(), 0);
  // Digits without an active section do nothing.
  f.Type(L"12");
  EXPECT_EQ(f.Text(), L"0.0.0.0");
}

TEST(IPAddressEx, ClicksPickTheSectionByQuarter) {
  struct Case {
    int x;
    int section;
  } cases[] = {{0, 1}, {50, 1}, {51, 2}, {100, 2}, {101, 3}, {150, 3}, {151, 4}, {199, 4}};
  Fixture f;
  for (const auto& c : cases) {
    f.Click(c.x);
    EXPECT_EQ(f.ip->GetActiveSection(), c.section) << c.x;
  }
  // The disabled control ignores clicks.
  f.Click(0);
  f.ip->SetEnabled(false);
  f.Click(199);
  EXPECT_EQ(f.ip->GetActiveSection(), 1);
}

TEST(IPAddressEx, TypingFillsASectionAndMovesOn) {
  Fixture f;
  f.Click(10);
  f.Type(L"192");
  EXPECT_EQ(f.Text(), L"192.0.0.0");
  EXPECT_EQ(f.ip->GetActiveSection(), 2);
  f.Type(L"999");
  EXPECT_EQ(f.Text(), L"192.255.0.0");
  EXPECT_EQ(f.ip->GetActiveSection(), 3);
  // The numeric pad types digits too; a short number stays until committed.
  f.Key(VK_NUMPAD1);
  f.Key(VK_NUMPAD0);
  EXPECT_EQ(f.Text(), L"192.255.10.0");
  EXPECT_EQ(f.ip->GetActiveSection(), 3);
  f.Key(VK_DECIMAL);
  EXPECT_EQ(f.ip->GetActiveSection(), 4);
  f.Type(L"007");
  EXPECT_EQ(f.Text(), L"192.255.10.7");
  // The last section keeps collecting digits; a long run still reads as
  // more than 255.
  f.Type(L"99999999999999999999");
  EXPECT_EQ(f.Text(), L"192.255.10.255");
  EXPECT_EQ(f.ip->GetActiveSection(), 4);
}

TEST(IPAddressEx, ArrowsMoveBetweenSectionsWithinTheEnds) {
  Fixture f;
  f.Click(10);
  f.Key(VK_LEFT);
  EXPECT_EQ(f.ip->GetActiveSection(), 1);
  f.Key(VK_RIGHT);
  f.Key(VK_OEM_PERIOD);
  f.Key(VK_RIGHT);
  EXPECT_EQ(f.ip->GetActiveSection(), 4);
  f.Key(VK_RIGHT);
  EXPECT_EQ(f.ip->GetActiveSection(), 4);
  // Digits typed before Left are committed to the section left behind.
  f.Type(L"42");
  f.Key(VK_LEFT);
  EXPECT_EQ(f.ip->GetActiveSection(), 3);
  f.Type(L"5");
  EXPECT_EQ(f.Text(), L"0.0.5.42");
  // Right from no section goes to the first.
  Send(f.ip, UIEVENT_KILLFOCUS);
  EXPECT_EQ(f.ip->GetActiveSection(), 0);
  f.Key(VK_RIGHT);
  EXPECT_EQ(f.ip->GetActiveSection(), 1);
}

TEST(IPAddressEx, DeleteResetsOnlyTheActiveSection) {
  for (wchar_t key : {static_cast<wchar_t>(VK_DELETE), static_cast<wchar_t>(VK_BACK)}) {
    Fixture f;
    f.Click(10);
    f.Type(L"1112223334");
    ASSERT_EQ(f.Text(), L"111.222.255.4");
    f.Click(120);
    f.Key(key);
    EXPECT_EQ(f.Text(), L"111.222.0.4") << static_cast<int>(key);
    // The typed digits start over.
    f.Type(L"7");
    EXPECT_EQ(f.Text(), L"111.222.7.4") << static_cast<int>(key);
  }
}

TEST(IPAddressEx, UpDownAndTheWheelStopAtTheLimits) {
  Fixture f;
  f.Click(10);
  f.Type(L"254");
  f.Click(10);
  f.Key(VK_UP);
  EXPECT_EQ(f.Text(), L"255.0.0.0");
  f.Key(VK_UP);
  f.Wheel(SB_LINEUP);
  EXPECT_EQ(f.Text(), L"255.0.0.0");
  f.Wheel(SB_LINEDOWN);
  EXPECT_EQ(f.Text(), L"254.0.0.0");
  f.Click(60);
  f.Wheel(SB_LINEDOWN);
  f.Key(VK_DOWN);
  EXPECT_EQ(f.Text(), L"254.0.0.0");
  f.Wheel(SB_LINEUP);
  EXPECT_EQ(f.Text(), L"254.1.0.0");
}

TEST(IPAddressEx, FocusOpensNoNativeWindow) {
  nativetest::VisibleTree t(L"<VerticalLayout><IPAddressEx name=\"ip\" height=\"30\"/><Button name=\"b\"/></VerticalLayout>");
  auto* ip = static_cast<CIPAddressExUI*>(t[L"ip"]->GetInterface(L"IPAddress"));
  t.window.pm.SetFocus(ip);
  Send(ip, UIEVENT_BUTTONDOWN, ip->GetPos().left + 2, ip->GetPos().top + 2);
  EXPECT_TRUE(ip->IsFocused());
  EXPECT_EQ(ip->GetNativeWindow(), nullptr);
  EXPECT_EQ(::GetWindow(t.window.GetHWND(), GW_CHILD), nullptr);
}

TEST(IPAddressEx, PaintsTheActiveSectionHighlighted) {
  Fixture f;
  f.ip->SetAttribute(L"textcolor", L"#FF000000");
  auto highlighted = [&](int from, int to) {
    tesvatest::Canvas c(200, 30);
    f.ip->Paint(c.dc(), RECT{0, 0, 200, 30});
    int n = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = from; x < to; ++x) n += c.Rgb(x, y) == 0x3399FF ? 1 : 0;
    return n;
  };
  auto dark = [&]() {
    tesvatest::Canvas c(200, 30);
    f.ip->Paint(c.dc(), RECT{0, 0, 200, 30});
    int n = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 200; ++x) n += (c.Rgb(x, y) & 0xFF) < 0x80 ? 1 : 0;
    return n;
  };
  // A zero address with no active section shows only the dots.
  const int dotsOnly = dark();
  EXPECT_GT(dotsOnly, 0);
  EXPECT_EQ(highlighted(0, 200), 0);
  f.Click(160);
  // The fourth section's text starts at 200/8 + 3 * 50 = 175.
  EXPECT_GT(highlighted(175, 200), 0);
  EXPECT_EQ(highlighted(0, 175), 0);
  Send(f.ip, UIEVENT_KILLFOCUS);
  EXPECT_EQ(highlighted(0, 200), 0);
  EXPECT_EQ(dark(), dotsOnly);
  f.Click(10);
  f.Type(L"8");
  Send(f.ip, UIEVENT_KILLFOCUS);
  EXPECT_GT(dark(), dotsOnly);
  // Disabled: no highlight even with an active section.
  f.Click(10);
  f.ip->SetEnabled(false);
  EXPECT_EQ(highlighted(0, 200), 0);
}
