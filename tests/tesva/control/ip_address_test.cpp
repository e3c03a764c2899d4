// IP address control: the dotted text, and the native IP address window
// that edits the value, hides when the focus leaves and shows again.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "tesva/control/ip_address.h"
#include "tesva/control/native_window_support.h"

using namespace Tesva;
using nativetest::VisibleTree;

namespace {

// A null control gives null, so a name that isn't in the tree shows up in the caller's ASSERT_NE
// instead of as a crash. The interface name must match exactly, since the lower-case form is
// refused.
CIPAddressUI* AsIP(CControlUI* c) { return c ? static_cast<CIPAddressUI*>(c->GetInterface(L"IPAddress")) : nullptr; }

const wchar_t* kTwoControls =
    L"<VerticalLayout><IPAddress name=\"ip\" height=\"30\"/><Button name=\"b\" height=\"30\"/></VerticalLayout>";

DWORD NativeAddress(HWND native) {
  DWORD address = 0;
  ::SendMessageW(native, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
  return address;
}

// The native control's four fields are edit windows.
HWND Field(HWND native, int index) {
  // GetWindow walks the children in z-order, which need not be their order on screen. That is why
  // they are collected first and sorted before index is applied.
  HWND child = ::GetWindow(native, GW_CHILD);
  std::vector<HWND> fields;
  for (; child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) fields.push_back(child);
  // A missing field gives null, which the caller can assert on before it sends anything to the
  // window.
  if (index >= static_cast<int>(fields.size())) return nullptr;
  // Order the fields left to right.
  std::sort(fields.begin(), fields.end(), [](HWND a, HWND b) {
    RECT ra{}, rb{};
    ::GetWindowRect(a, &ra);
    ::GetWindowRect(b, &rb);
    return ra.left < rb.left;
  });
  return fields[index];
}

}  // namespace

TEST(IPAddress, TextIsTheDottedAddress) {
  CIPAddressUI ip;
  // A new control already holds the local address, before any SetIP call.
  const DWORD local = GetLocalIpAddress();
  wchar_t expected[32];
  _snwprintf(expected, 31, L"%d.%d.%d.%d", (local >> 24) & 0xFF, (local >> 16) & 0xFF, (local >> 8) & 0xFF, local & 0xFF);
  EXPECT_EQ(ip.GetIP(), local);
  EXPECT_EQ(ip.GetText(), UiString(expected));
  struct Case {
    DWORD address;
    const wchar_t* text;
  } cases[] = {{0, L"0.0.0.0"}, {0xC0A80001, L"192.168.0.1"}, {0xFFFFFFFF, L"255.255.255.255"}, {0x0A000102, L"10.0.1.2"}};
  for (const auto& c : cases) {
    ip.SetIP(c.address);
    EXPECT_EQ(ip.GetText(), UiString(c.text));
  }
  EXPECT_STREQ(ip.GetClass(), L"IPAddressUI");
  EXPECT_EQ(ip.GetInterface(L"IPAddress"), &ip);
  EXPECT_EQ(ip.GetInterface(L"ipaddress"), nullptr);
  EXPECT_NE(ip.GetInterface(L"Label"), nullptr);
}

TEST(IPAddress, LeavingTheNativeWindowHandsTheAddressBackAndHidesIt) {
  VisibleTree t(kTwoControls);
  CIPAddressUI* ip = AsIP(t[L"ip"]);
  ASSERT_NE(ip, nullptr);
  // The value is set before the focus arrives, because the native window has to open with the
  // address the control holds at that moment.
  ip->SetIP(0xC0A80001);
  t.window.pm.SetFocus(ip);
  ASSERT_NE(ip->GetNativeWindow(), nullptr);
  HWND native = ip->GetNativeWindow()->GetHWND();
  EXPECT_EQ(nativetest::ClassOf(native), L"IPAddressWnd");
  EXPECT_TRUE(::IsWindowVisible(native));
  EXPECT_EQ(NativeAddress(native), 0xC0A80001u);
  RECT rc{};
  ::GetWindowRect(native, &rc);
  ::MapWindowPoints(nullptr, t.window.GetHWND(), reinterpret_cast<POINT*>(&rc), 2);
  // The window rectangle was mapped from screen to client coordinates of the parent, which makes
  // it comparable with GetPos.
  EXPECT_EQ(rc.top, ip->GetPos().top);
  EXPECT_EQ(rc.right, ip->GetPos().right);

  // Moving between the native fields keeps it open.
  HWND second = Field(native, 1);
  ASSERT_NE(second, nullptr);
  ::SetFocus(second);
  EXPECT_TRUE(::IsWindowVisible(native));
  EXPECT_EQ(ip->GetText(), UiString(L"192.168.0.1"));

  // Typed into the second field, then the focus leaves.
  ::SetWindowTextW(second, L"77");
  t.FocusWindow();
  EXPECT_EQ(ip->GetText(), UiString(L"192.77.0.1"));
  // Field two is the second byte from the top: 77 is 0x4D, so 0xC0A80001 becomes 0xC04D0001 and
  // the other three bytes stay.
  EXPECT_EQ(ip->GetIP(), 0xC04D0001u);
  EXPECT_TRUE(::IsWindow(native));
  EXPECT_FALSE(::IsWindowVisible(native));
  // The hidden window is kept for the next edit, so the handle must not change.
  EXPECT_EQ(ip->GetNativeWindow()->GetHWND(), native);

  // A click shows the same window again with the value.
  nativetest::Send(ip, UIEVENT_BUTTONDOWN, ip->GetPos().left + 5, ip->GetPos().top + 5);
  EXPECT_TRUE(::IsWindowVisible(native));
  EXPECT_EQ(NativeAddress(native), 0xC04D0001u);
}

TEST(IPAddress, BackspaceAndDeleteClearTheTextEscapeKeepsIt) {
  struct Case {
    WPARAM key;
    const wchar_t* text;
  } cases[] = {{VK_BACK, L""}, {VK_DELETE, L""}, {VK_ESCAPE, L"10.0.0.9"}};
  VisibleTree t(kTwoControls);
  CIPAddressUI* ip = AsIP(t[L"ip"]);
  for (const auto& c : cases) {
    // The address is set anew in each round, since the Backspace and Delete rounds leave the text
    // empty.
    ip->SetIP(0x0A000009);
    // The focus goes to the button first, so that focusing the address control is a real change
    // and opens a window again.
    t.window.pm.SetFocus(t[L"b"]);
    t.window.pm.SetFocus(ip);
    ASSERT_NE(ip->GetNativeWindow(), nullptr) << c.key;
    HWND native = ip->GetNativeWindow()->GetHWND();
    ::SendMessageW(native, IPM_SETADDRESS, 0, 0x01020304);
    ::SendMessageW(native, WM_KEYUP, c.key, 0);
    EXPECT_EQ(ip->GetText(), UiString(c.text)) << c.key;
    // The key posts WM_CLOSE instead of closing at once, so the message has to be dispatched
    // before the window is gone.
    EXPECT_TRUE(nativetest::DispatchPosted(native, WM_CLOSE)) << c.key;
    EXPECT_FALSE(::IsWindow(native)) << c.key;
    EXPECT_EQ(ip->GetNativeWindow(), nullptr) << c.key;
    // Not even the focus loss of the closing window changes the text.
    EXPECT_EQ(ip->GetText(), UiString(c.text)) << c.key;
  }
}

TEST(IPAddress, EmptyTextStartsTheNativeWindowAtTheLocalAddress) {
  VisibleTree t(kTwoControls);
  CIPAddressUI* ip = AsIP(t[L"ip"]);
  ip->SetIP(0x01020304);
  ip->SetText(L"");
  t.window.pm.SetFocus(ip);
  ASSERT_NE(ip->GetNativeWindow(), nullptr);
  // Opening the window changes the control's own address too, not just the one shown natively.
  EXPECT_EQ(ip->GetIP(), GetLocalIpAddress());
  EXPECT_EQ(NativeAddress(ip->GetNativeWindow()->GetHWND()), GetLocalIpAddress());
}

TEST(IPAddress, RemovingTheControlDestroysItsHiddenWindow) {
  VisibleTree t(kTwoControls);
  CIPAddressUI* ip = AsIP(t[L"ip"]);
  t.window.pm.SetFocus(ip);
  ASSERT_NE(ip->GetNativeWindow(), nullptr);
  HWND native = ip->GetNativeWindow()->GetHWND();
  t.FocusWindow();
  tesvatest::PumpMessages(20);
  // Losing the focus only hides the window. Checking that it still exists ties its later
  // destruction to Remove.
  ASSERT_TRUE(::IsWindow(native));
  auto* box = static_cast<CContainerUI*>(t.root->GetInterface(L"Container"));
  // The native handle was saved earlier, and ip is not used after this call.
  ASSERT_TRUE(box->Remove(ip));
  tesvatest::PumpMessages(20);
  EXPECT_FALSE(::IsWindow(native));
}
