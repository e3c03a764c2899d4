/*
 * Lets the user press a key combination and shows it by name. CHotKeyUI keeps the virtual key, the
 * modifiers and the text and paints them; while it has the focus, CHotKeyWnd lies over it as a
 * native hot key window. Init loads the stored combination into that window, OnHotKeyChanged
 * copies each change back, and losing the focus closes the window. Closing moves the focus about,
 * so m_bClosing and m_bClosingWindow keep those nested messages from closing twice or opening
 * another window.
 */
#include "tesva/control/hot_key.h"

#include <commctrl.h>

#include <cwchar>

#include "tesva/control/text_input.h"
#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {
// WM_COMMAND from a control goes to its parent; this is the number under which it is handed back
// to the control, 0x2000 + 0x111 = 0x2111.
constexpr UINT kReflectedCommand = 0x2000 + WM_COMMAND;
}  // namespace

// Goes from virtual key to scan code to the name the keyboard driver gives, so the text depends on
// the user's keyboard layout.
UiString GetKeyName(UINT nVirtualKey) {
  UINT scanCode = ::MapVirtualKeyExW(nVirtualKey, MAPVK_VK_TO_VSC, ::GetKeyboardLayout(0));
  // These keys share scan codes with the numeric pad; the extended bit
  // picks the names of the navigation block.
  if ((nVirtualKey >= VK_PRIOR && nVirtualKey <= VK_DOWN) || nVirtualKey == VK_INSERT || nVirtualKey == VK_DELETE) {
    // GetKeyNameText expects the scan code from bit 16 and the extended flag in bit 24, which is
    // where 0x100 lands after the shift. Delete has scan code 0x53, so it is passed as 0x01530000.
    scanCode |= 0x100;
  }
  // Zeroed so that a key without a name gives an empty string.
  wchar_t name[260] = {0};
  ::GetKeyNameTextW(static_cast<LONG>(scanCode << 16), name, 260);
  return UiString(name);
}

const wchar_t* CHotKeyWnd::GetWindowClassName() const { return L"HotKeyClass"; }
const wchar_t* CHotKeyWnd::GetSuperClassName() const { return HOTKEY_CLASSW; }

RECT CHotKeyWnd::CalPos() {
  return TextLineRect(m_pOwner->GetPos(), m_pOwner->GetTextPadding(), m_pOwner->FontHeight());
}

void CHotKeyWnd::Init(CHotKeyUI* pOwner) {
  if (pOwner == nullptr) return;
  // Has to be set before CalPos, which takes position, padding and font height from the owner.
  m_pOwner = pOwner;
  CPaintManagerUI* pm = pOwner->GetManager();
  RECT rc = CalPos();
  // Created without WS_VISIBLE, so the font and the combination are in place before the window is
  // shown.
  Create(pm->GetPaintWindow(), nullptr, WS_CHILD | ES_AUTOHSCROLL, 0, rc);
  if (m_hWnd == nullptr) return;
  SetNativeWindowFont(m_hWnd, pm, pOwner->GetFont());
  ::SendMessageW(m_hWnd, HKM_SETHOTKEY, MAKEWORD(pOwner->m_wVirtualKeyCode, pOwner->m_wModifiers), 0);
  // Stored directly: the native window already shows the combination.
  pOwner->m_sText = GetHotKeyName();
  pOwner->Invalidate();
  ::EnableWindow(m_hWnd, pOwner->IsEnabled());
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  ::SetFocus(m_hWnd);
  // Set last: change notices raised by the setup above are dropped by OnHotKeyChanged, and opening
  // the window sends no "textchanged".
  m_bInit = true;
}

UiString CHotKeyWnd::GetHotKeyName() {
  // The low byte holds the key and the next byte the modifiers: 0x0341 is key 0x41 (A) with Shift
  // (1) and Control (2), and reads "Ctrl + Shift + A" on an English keyboard.
  const DWORD hotKey = static_cast<DWORD>(::SendMessageW(m_hWnd, HKM_GETHOTKEY, 0, 0));
  const WORD key = LOBYTE(LOWORD(hotKey));
  const WORD modifiers = HIBYTE(LOWORD(hotKey));
  UiString text;
  if (key == 0 && modifiers == 0) return text;
  if (modifiers & HOTKEYF_CONTROL) {
    text += GetKeyName(VK_CONTROL);
    text += L" + ";
  }
  if (modifiers & HOTKEYF_SHIFT) {
    text += GetKeyName(VK_SHIFT);
    text += L" + ";
  }
  if (modifiers & HOTKEYF_ALT) {
    text += GetKeyName(VK_MENU);
    text += L" + ";
  }
  text += GetKeyName(key);
  return text;
}

void CHotKeyWnd::OnHotKeyChanged() {
  if (!m_bInit || m_pOwner == nullptr) return;
  const DWORD hotKey = static_cast<DWORD>(::SendMessageW(m_hWnd, HKM_GETHOTKEY, 0, 0));
  m_pOwner->m_wVirtualKeyCode = LOBYTE(LOWORD(hotKey));
  m_pOwner->m_wModifiers = HIBYTE(LOWORD(hotKey));
  // Modifiers without a key make no hot key: they are cleared, and the text becomes the word for
  // "none".
  if (m_pOwner->m_wVirtualKeyCode != 0) {
    m_pOwner->m_sText = GetHotKeyName();
  } else {
    m_pOwner->m_sText = L"无";
    m_pOwner->m_wModifiers = 0;
  }
  m_pOwner->Invalidate();
  // Sent after the key, modifiers and text are stored, so a handler that reads the control finds
  // the new values.
  if (m_pOwner->GetManager() != nullptr) m_pOwner->GetManager()->SendNotify(m_pOwner, L"textchanged");
}

// Replaces the native painting so that the window shows the same key names and colours as the
// control beneath it.
void CHotKeyWnd::Paint() {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  HBRUSH fill = ::CreateSolidBrush(ToColorRef(m_pOwner ? m_pOwner->GetNativeBkColor() : 0xFFFFFFFF));
  ::FillRect(dc, &client, fill);
  ::DeleteObject(fill);
  UiString text = GetHotKeyName();
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ToColorRef(m_pOwner ? m_pOwner->GetTextColor() : 0));
  ::DrawTextW(dc, text, -1, &client, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  // The caret goes right behind the text, so the width is taken while the drawing font is still
  // selected. Empty text leaves the extent at 0 and the caret at the left edge.
  SIZE extent{0, 0};
  if (!text.IsEmpty()) ::GetTextExtentPoint32W(dc, text, text.GetLength(), &extent);
  ::SetCaretPos(extent.cx, 0);
  if (oldFont != nullptr) ::SelectObject(dc, oldFont);
  ::EndPaint(m_hWnd, &ps);
}

LRESULT CHotKeyWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_KILLFOCUS) {
    LRESULT lRes = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    // Sent, not posted: the window is gone before anything else runs (and
    // this object with it). A window cut loose from its owner, or already
    // closing, loses the focus because it is being destroyed: closing it
    // again from inside that would destroy it twice.
    if (m_pOwner != nullptr && !m_bClosing) SendMessage(WM_CLOSE);
    return lRes;
  }
  // Marked before the base acts on the message: destroying a focused window sends WM_KILLFOCUS,
  // and the branch above must then not close it again.
  if (uMsg == WM_CLOSE) m_bClosing = true;
  if (uMsg == WM_PAINT) {
    Paint();
    return 0;
  }
  // Enter is reported to the owner as "return" and is not passed on, so it does not become the hot
  // key.
  if (uMsg == WM_KEYDOWN && wParam == VK_RETURN) {
    if (m_pOwner != nullptr && m_pOwner->GetManager() != nullptr) m_pOwner->GetManager()->SendNotify(m_pOwner, L"return");
    return 0;
  }
  if (uMsg == kReflectedCommand) {
    if (HIWORD(wParam) == EN_CHANGE) OnHotKeyChanged();
    else if (HIWORD(wParam) == EN_UPDATE) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
  }
  // Leaving the proposed rectangle untouched for WM_NCCALCSIZE makes the client area cover the
  // whole window, with no border of its own.
  if (uMsg == WM_NCCALCSIZE || uMsg == WM_NCACTIVATE) return 0;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

CHotKeyUI::CHotKeyUI()
    : m_dwHotKeybkColor(0xFFFFFFFF), m_wVirtualKeyCode(0), m_wModifiers(0),
      m_bClosingWindow(false) {
  m_rcTextPadding = UiRect(4, 3, 4, 3);
  m_dwBackColor = 0xFFFFFFFF;
}

const wchar_t* CHotKeyUI::GetClass() const { return L"HotKeyUI"; }

void* CHotKeyUI::GetInterface(const wchar_t* pstrName) {
  if (wcscmp(pstrName, L"HotKey") == 0) return static_cast<CHotKeyUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

// Stores the pair alone; the text is rebuilt from it when CHotKeyWnd::Init next runs.
void CHotKeyUI::SetHotKey(WORD wVirtualKeyCode, WORD wModifiers) {
  m_wVirtualKeyCode = wVirtualKeyCode;
  m_wModifiers = wModifiers;
}

void CHotKeyUI::DoEvent(UiEvent& event) {
  if (DoCommonInputEvent(event, true)) return;
  if (event.Type == UIEVENT_SETFOCUS && IsEnabled()) {
    if (m_pWindow != nullptr || m_bClosingWindow) return;
    OpenNativeWindow();
    Invalidate();
  }
  if (event.Type == UIEVENT_KILLFOCUS && IsEnabled()) {
    // The native window closes the moment it loses the Win32 focus, and the
    // manager hands that focus back to this control on its way to the next
    // one, which opens a fresh window; close that one too, or it would keep
    // the keyboard while another control has the focus. Its closing hands
    // the Win32 focus back once more, which must not open a third.
    if (m_pWindow != nullptr && ::IsWindow(m_pWindow->GetHWND())) {
      // SendMessage returns after the close has been handled, so the flag covers the focus events
      // that arrive during it.
      m_bClosingWindow = true;
      ::SendMessageW(*m_pWindow, WM_CLOSE, 0, 0);
      m_bClosingWindow = false;
    }
    Invalidate();
  }
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_RBUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
    if (!IsEnabled()) return;
    if (m_pManager) m_pManager->ReleaseCapture();
    // A click on a control that kept the focus after its window closed brings no new focus event,
    // so the window is reopened here.
    if (IsFocused() && m_pWindow == nullptr) OpenNativeWindow();
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE || event.Type == UIEVENT_BUTTONUP || event.Type == UIEVENT_CONTEXTMENU) return;
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (IsEnabled()) {
      m_uButtonState |= UISTATE_HOT;
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    if (IsEnabled()) {
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
    }
    return;
  }
  CLabelUI::DoEvent(event);
}

void CHotKeyUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (pstrValue == nullptr) pstrValue = L"";
  // The image names must match in case; nativebkcolor is accepted in any case.
  if (wcscmp(pstrName, L"normalimage") == 0) SetNormalImage(pstrValue);
  else if (wcscmp(pstrName, L"hotimage") == 0) SetHotImage(pstrValue);
  else if (wcscmp(pstrName, L"focusedimage") == 0) SetFocusedImage(pstrValue);
  else if (wcscmp(pstrName, L"disabledimage") == 0) SetDisabledImage(pstrValue);
  else if (_wcsicmp(pstrName, L"nativebkcolor") == 0) SetNativeBkColor(ParseColor(pstrValue));
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CHotKeyUI::PaintText(HDC hDC) {
  // Comes before the colours are read below, so that defaults are already filled in.
  ResolveDefaultColors();
  if (m_sText.IsEmpty()) return;
  RECT padding = GetTextPadding();
  RECT rc = m_rcItem;
  DeflateRect(rc, padding);
  const DWORD color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  UiRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, m_iFont, m_uTextStyle | DT_SINGLELINE);
}

}  // namespace Tesva
