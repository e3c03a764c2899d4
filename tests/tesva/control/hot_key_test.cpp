// Hot key control: the combination text, the native hot-key window that
// captures keys while the control has the focus, and the state images.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "tesva/control/control_test_support.h"
#include "tesva/control/hot_key.h"
#include "tesva/control/native_window_support.h"

using namespace Tesva;
using nativetest::Recorder;
using nativetest::VisibleTree;

namespace {

// Passes null through, so a name missing from the tree ends in a failed ASSERT_NE where the test
// has one.
CHotKeyUI* AsHotKey(CControlUI* c) { return c ? static_cast<CHotKeyUI*>(c->GetInterface(L"HotKey")) : nullptr; }

// The button gives the focus somewhere to go, which is what closes the hot key's native window.
const wchar_t* kTwoControls =
    L"<VerticalLayout><HotKey name=\"h\" height=\"30\"/><Button name=\"b\" height=\"30\"/></VerticalLayout>";

// SendMessage returns after the window has handled the key, so a test can check text and
// notifications on the next line. The last argument is a repeat count of 1.
void Key(HWND hwnd, UINT vk) { ::SendMessageW(hwnd, WM_KEYDOWN, vk, 1); }

}  // namespace

// Covers what needs no focus: attribute parsing, defaults, size estimate and hot state.
TEST(HotKey, DefaultsAttributesAndEstimate) {
  VisibleTree t(L"<VerticalLayout><HotKey name=\"h\" width=\"80\" normalimage=\"n.png\" hotimage=\"h.png\" "
                L"focusedimage=\"f.png\" disabledimage=\"d.png\" nativebkcolor=\"#FF102030\"/>"
                L"<HotKey name=\"case\" NormalImage=\"n.png\" NativeBkColor=\"FF405060\" height=\"40\"/></VerticalLayout>");
  CHotKeyUI* h = AsHotKey(t[L"h"]);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->GetClass(), L"HotKeyUI");
  EXPECT_EQ(h->GetInterface(L"hotkey"), nullptr);
  EXPECT_NE(h->GetInterface(L"Label"), nullptr);
  EXPECT_EQ(h->GetBkColor(), 0xFFFFFFFFu);
  RECT pad = h->GetTextPadding();
  EXPECT_EQ(pad.left, 4);
  EXPECT_EQ(pad.top, 3);
  EXPECT_EQ(pad.right, 4);
  EXPECT_EQ(pad.bottom, 3);
  EXPECT_STREQ(h->GetNormalImage(), L"n.png");
  EXPECT_STREQ(h->GetHotImage(), L"h.png");
  EXPECT_STREQ(h->GetFocusedImage(), L"f.png");
  EXPECT_STREQ(h->GetDisabledImage(), L"d.png");
  EXPECT_EQ(h->GetNativeBkColor(), 0xFF102030u);
  EXPECT_EQ(h->GetControlFlags(), static_cast<UINT>(UIFLAG_TABSTOP | UIFLAG_SETCURSOR));

  // Image names match exactly; the colour name in any case.
  CHotKeyUI* other = AsHotKey(t[L"case"]);
  EXPECT_STREQ(other->GetNormalImage(), L"");
  EXPECT_EQ(other->GetNativeBkColor(), 0xFF405060u);

  TEXTMETRICW tm = t.window.pm.GetFontInfo(-1)->tm;
  SIZE sz = h->EstimateSize(SIZE{300, 120});
  EXPECT_EQ(sz.cx, 80);
  // Without a height the estimate is the default font's height plus the text padding above and
  // below, 3 + 3 = 6. The second control's height of 40 replaces that sum.
  EXPECT_EQ(sz.cy, tm.tmHeight + 6);
  EXPECT_EQ(other->EstimateSize(SIZE{300, 120}).cy, 40);

  // Hot follows the mouse; disabling clears the state.
  nativetest::Send(h, UIEVENT_MOUSEENTER);
  EXPECT_EQ(h->GetButtonState() & UISTATE_HOT, static_cast<UINT>(UISTATE_HOT));
  nativetest::Send(h, UIEVENT_MOUSELEAVE);
  EXPECT_EQ(h->GetButtonState() & UISTATE_HOT, 0u);
  nativetest::Send(h, UIEVENT_MOUSEENTER);
  // Disabled while still hot, so the check shows that the hot bit is cleared without a leave
  // event. The enter sent afterwards must not bring it back.
  h->SetEnabled(false);
  EXPECT_EQ(h->GetButtonState(), 0u);
  EXPECT_EQ(h->GetControlFlags(), 0u);
  nativetest::Send(h, UIEVENT_MOUSEENTER);
  EXPECT_EQ(h->GetButtonState(), 0u);
}

TEST(HotKey, KeysPressedInTheNativeWindowBecomeTheText) {
  VisibleTree t(kTwoControls);
  CHotKeyUI* h = AsHotKey(t[L"h"]);
  ASSERT_NE(h, nullptr);
  Recorder rec({L"textchanged", L"return"});
  t.window.pm.AddNotifier(&rec);
  // The native window exists only while the control has the focus. Fetch its handle after this
  // call and do not use it once the focus has moved.
  t.window.pm.SetFocus(h);
  ASSERT_NE(h->GetNativeWindow(), nullptr);
  HWND native = h->GetNativeWindow()->GetHWND();
  EXPECT_EQ(nativetest::ClassOf(native), L"HotKeyClass");
  EXPECT_EQ(::GetFocus(), native);
  EXPECT_NE(::GetWindowLongPtrW(native, GWL_STYLE) & 0x80, 0);

  Key(native, VK_CONTROL);
  Key(native, VK_SHIFT);
  Key(native, VK_F5);
  // Built from GetKeyName instead of literals, since key names depend on the keyboard layout. The
  // order is fixed: Control, Shift, then the key, joined by " + ".
  const std::wstring expected = std::wstring(GetKeyName(VK_CONTROL).GetData()) + L" + " +
                                GetKeyName(VK_SHIFT).GetData() + L" + " + GetKeyName(VK_F5).GetData();
  EXPECT_FALSE(GetKeyName(VK_F5).IsEmpty());
  EXPECT_EQ(std::wstring(h->GetText().GetData()), expected);
  EXPECT_EQ(h->GetVirtualKeyCode(), VK_F5);
  EXPECT_EQ(h->GetModifiers(), HOTKEYF_CONTROL | HOTKEYF_SHIFT);
  ASSERT_FALSE(rec.types.empty());
  // Only the last notification is compared; how many the three key presses produce is left open.
  EXPECT_EQ(rec.types.back(), L"textchanged");

  // Enter is the control's: it reports "return" and the native control
  // never sees it (it would clear the combination).
  rec.types.clear();
  Key(native, VK_RETURN);
  ASSERT_EQ(rec.types.size(), 1u);
  EXPECT_EQ(rec.types[0], L"return");
  // HKM_GETHOTKEY returns the virtual key in the low byte and the modifiers in the high byte. F5
  // still there shows that Enter did not replace the combination.
  EXPECT_EQ(LOBYTE(::SendMessageW(native, HKM_GETHOTKEY, 0, 0)), VK_F5);

  // Moving the focus to another control closes the native window at once
  // and for good; the text stays.
  t.window.pm.SetFocus(t[L"b"]);
  // No messages are pumped between the focus change and this check, so closing the window by a
  // posted message would fail it.
  EXPECT_FALSE(::IsWindow(native));
  EXPECT_EQ(h->GetNativeWindow(), nullptr);
  EXPECT_EQ(::GetFocus(), t.window.GetHWND());
  EXPECT_EQ(std::wstring(h->GetText().GetData()), expected);
  t.window.pm.RemoveNotifier(&rec);
}

TEST(HotKey, AModifierAloneShowsNone) {
  VisibleTree t(kTwoControls);
  CHotKeyUI* h = AsHotKey(t[L"h"]);
  // Set before any native window exists, so the control has to store the combination itself and
  // hand it over when the window opens. The checks below read both sides: the control's text and
  // the native value.
  h->SetHotKey(VK_F5, HOTKEYF_ALT);
  t.window.pm.SetFocus(h);
  ASSERT_NE(h->GetNativeWindow(), nullptr);
  HWND native = h->GetNativeWindow()->GetHWND();
  // Opening shows the stored combination.
  EXPECT_EQ(std::wstring(h->GetText().GetData()),
            std::wstring(GetKeyName(VK_MENU).GetData()) + L" + " + GetKeyName(VK_F5).GetData());
  EXPECT_EQ(::SendMessageW(native, HKM_GETHOTKEY, 0, 0), MAKEWORD(VK_F5, HOTKEYF_ALT));
  // Control without a further key replaces Alt + F5 at once. Key code and modifiers both go to 0,
  // so the stored modifiers do not keep the Control that was pressed.
  Key(native, VK_CONTROL);
  EXPECT_EQ(h->GetText(), UiString(L"无"));
  EXPECT_EQ(h->GetVirtualKeyCode(), 0);
  EXPECT_EQ(h->GetModifiers(), 0);
}

// Home and numeric pad 7 share scan code 0x47, Delete and the pad's decimal point 0x53. Only the
// extended-key flag separates them, so a name looked up without it would be the same for both keys
// of a pair.
TEST(HotKey, KeyNamesTellTheNavigationBlockFromTheNumericPad) {
  // Same scan codes, different keys: the names must differ.
  EXPECT_NE(std::wstring(GetKeyName(VK_HOME).GetData()), std::wstring(GetKeyName(VK_NUMPAD7).GetData()));
  EXPECT_NE(std::wstring(GetKeyName(VK_DELETE).GetData()), std::wstring(GetKeyName(VK_DECIMAL).GetData()));
  EXPECT_FALSE(GetKeyName(VK_INSERT).IsEmpty());
}

TEST(HotKey, NativeWindowPaintsItsBackgroundColour) {
  VisibleTree t(L"<VerticalLayout><HotKey name=\"h\" height=\"40\" nativebkcolor=\"#FF20C040\"/><Button name=\"b\"/>"
                L"</VerticalLayout>");
  CHotKeyUI* h = AsHotKey(t[L"h"]);
  t.window.pm.SetFocus(h);
  ASSERT_NE(h->GetNativeWindow(), nullptr);
  HWND native = h->GetNativeWindow()->GetHWND();
  RECT rc{};
  ::GetClientRect(native, &rc);
  // The checks below need room: 4 pixels of padding come off each side, and a pixel at x = 2 is
  // read.
  ASSERT_GT(rc.right, 10);
  // Over the full text area, no frame.
  RECT expected = h->GetPos();
  ::GetWindowRect(native, &rc);
  ::MapWindowPoints(nullptr, t.window.GetHWND(), reinterpret_cast<POINT*>(&rc), 2);
  // Screen coordinates were mapped to the host window's client area, the space GetPos uses. The 4
  // is the default left and right text padding, so a border around the native window would show up
  // as a difference.
  EXPECT_EQ(rc.left, expected.left + 4);
  EXPECT_EQ(rc.right, expected.right - 4);
  ::InvalidateRect(native, nullptr, TRUE);
  ::UpdateWindow(native);
  HDC dc = ::GetDC(native);
  // Read from the window itself after the forced repaint, close to the corner so that it falls on
  // background rather than text.
  COLORREF px = ::GetPixel(dc, 2, 1);
  ::ReleaseDC(native, dc);
  EXPECT_EQ(px, RGB(0x20, 0xC0, 0x40));
}

TEST(HotKey, StateImagesFallBackToTheNormalOne) {
  controltest::SkinZip zip;
  tesvatest::Tree t(L"<HorizontalLayout><HotKey name=\"h\" width=\"40\" normalimage=\"images/mask.png\" "
                    L"hotimage=\"images/red.png\" focusedimage=\"images/missing.png\"/><Control/></HorizontalLayout>",
                    RECT{0, 0, 100, 40});
  CHotKeyUI* h = AsHotKey(t[L"h"]);
  ASSERT_NE(h, nullptr);
  // Left half of the mask image is magenta: the normal image shows there.
  auto pixel = [&]() {
    // Each call paints on a new canvas, so nothing from the previous state shows through. The
    // control is 40 wide, so x = 5 lies in the left half of the stretched image.
    tesvatest::Canvas c(100, 40);
    h->Paint(c.dc(), RECT{0, 0, 100, 40});
    return c.Rgb(5, 20);
  };
  EXPECT_TRUE(controltest::Near(pixel(), 0xFF00FF));
  nativetest::Send(h, UIEVENT_MOUSEENTER);
  EXPECT_TRUE(controltest::Near(pixel(), 0xFF0000));
  // Focused wins over hot; its image does not load, so the normal one shows.
  nativetest::Send(h, UIEVENT_SETFOCUS);
  ASSERT_TRUE(h->IsFocused());
  EXPECT_TRUE(controltest::Near(pixel(), 0xFF00FF));
  nativetest::Send(h, UIEVENT_KILLFOCUS);
  // No leave event was sent, so the hot bit has outlasted the focus and the red hot image returns.
  EXPECT_TRUE(controltest::Near(pixel(), 0xFF0000));
  // Disabled without a disabled image: the normal one.
  h->SetEnabled(false);
  EXPECT_TRUE(controltest::Near(pixel(), 0xFF00FF));
  // Read after a paint, the state is exactly the disabled bit, with hot gone. The first test reads
  // 0 because there nothing is painted between disabling and the check.
  EXPECT_EQ(h->GetButtonState(), static_cast<UINT>(UISTATE_DISABLED));
}
