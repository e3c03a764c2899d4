/*
 * Shows text in a painted control and, while it is being edited, lays a native edit window over
 * it. CEditUI opens the window on focus or on a click; CEditWnd::Init copies text, limits and
 * styles into it. Each change the user makes is reflected back to the window, stored in the owner
 * and announced as textchanged, so losing the focus only has to close the window. The setters keep
 * their value for the next opening, and several of them also pass it to a window that is already
 * open.
 */
#include "tesva/control/edit.h"

#include <vector>

#include "tesva/control/text_input.h"
#include "tesva/core/paint_manager.h"
#include "tesva/core/resource_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {
// The edit sends its commands and colour requests to its parent; these are the messages under
// which they come back to the edit itself.
constexpr UINT kReflectedCommand = 0x2000 + WM_COMMAND;
constexpr UINT kReflectedColorEdit = 0x2000 + WM_CTLCOLOREDIT;
constexpr UINT kReflectedColorStatic = 0x2000 + WM_CTLCOLORSTATIC;
}  // namespace

const wchar_t* CEditWnd::GetWindowClassName() const { return L"EditWnd"; }
const wchar_t* CEditWnd::GetSuperClassName() const { return L"Edit"; }

// Places the edit on the text line inside the padding, cut down to what the control's ancestors
// leave visible.
RECT CEditWnd::CalPos() {
  RECT rc = TextLineRect(m_pOwner->GetPos(), m_pOwner->GetTextPadding(), m_pOwner->FontHeight());
  return ClipToAncestors(m_pOwner, rc);
}

// Creates the native edit, fills it from the owner and then gives it the focus. If creation fails
// it returns early and m_bInit is not set.
void CEditWnd::Init(CEditUI* pOwner) {
  m_pOwner = pOwner;
  CPaintManagerUI* pm = pOwner->GetManager();
  RECT rc = CalPos();
  DWORD style = WS_CHILD | ES_AUTOHSCROLL;
  // Under a layered manager the edit is a pop-up, and pop-ups are placed in screen coordinates, so
  // the window's origin is added. With the window at 100,200, a left of 10 becomes 110 and a top
  // of 20 becomes 219, one pixel higher than the plain sum.
  if (pm->IsLayered()) {
    style = WS_POPUP | WS_VISIBLE | ES_AUTOHSCROLL;
    RECT window{};
    ::GetWindowRect(pm->GetPaintWindow(), &window);
    rc.left += window.left;
    rc.right += window.left;
    rc.top += window.top - 1;
    rc.bottom += window.top - 1;
  }
  const UINT textStyle = pOwner->GetTextStyle();
  // Centring wins if both flags are set; with neither, the edit keeps its default left alignment.
  if (textStyle & DT_CENTER) style |= ES_CENTER;
  else if (textStyle & DT_RIGHT) style |= ES_RIGHT;
  if (pOwner->IsPasswordMode()) style |= ES_PASSWORD;
  Create(pm->GetPaintWindow(), nullptr, style, 0, rc);
  if (m_hWnd == nullptr) return;

  SetNativeWindowFont(m_hWnd, pm, pOwner->GetFont());
  ::SendMessageW(m_hWnd, EM_LIMITTEXT, pOwner->GetMaxChar(), 0);
  if (pOwner->IsPasswordMode()) ::SendMessageW(m_hWnd, EM_SETPASSWORDCHAR, pOwner->GetPasswordChar(), 0);
  UiString text = pOwner->GetText();
  ::SetWindowTextW(m_hWnd, text);
  ::SendMessageW(m_hWnd, EM_SETMODIFY, 0, 0);
  ::SendMessageW(m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  ::EnableWindow(m_hWnd, pOwner->IsEnabled());
  ::SendMessageW(m_hWnd, EM_SETREADONLY, pOwner->IsReadOnly(), 0);
  // Adds the owner's extra style bits, such as the ES_NUMBER that SetNumberOnly keeps.
  LONG_PTR current = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, current | pOwner->GetWindowStyls());
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  ::SetFocus(m_hWnd);
  const int length = text.GetLength();
  // With five characters, auto-select marks 0 to 5; otherwise the caret goes to 5, behind the
  // text, with nothing selected.
  if (pOwner->IsAutoSelAll()) ::SendMessageW(m_hWnd, EM_SETSEL, 0, length > 0 ? length : 1);
  else ::SendMessageW(m_hWnd, EM_SETSEL, length, length);
  // Set last, because OnEditChanged ignores changes until then: the text put in above is not
  // announced as if the user had typed it.
  m_bInit = true;
}

void CEditWnd::OnFinalMessage(HWND hWnd) {
  // The owner pointer can be null here, so the owner is told only if it is still attached.
  if (m_pOwner != nullptr) {
    m_pOwner->Invalidate();
    CPaintManagerUI* pm = m_pOwner->GetManager();
    // The wrapper has cleared its handle already: the window is hWnd.
    if (pm != nullptr && pm->IsLayered()) pm->RemoveNativeWindow(hWnd);
  }
  CNativeInputWnd::OnFinalMessage(hWnd);
}

// Takes the native text over into the owner and tells listeners about it.
void CEditWnd::OnEditChanged() {
  if (!m_bInit || m_pOwner == nullptr) return;
  // The count passed to GetWindowTextW includes the terminator: for "abc" it is 4, in a
  // zero-filled buffer of 5.
  const int length = ::GetWindowTextLengthW(m_hWnd) + 1;
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(m_hWnd, buffer.data(), length);
  // Stored without touching the native window that already holds the text.
  m_pOwner->m_sText = buffer.data();
  CPaintManagerUI* pm = m_pOwner->GetManager();
  if (pm != nullptr) pm->SendNotify(m_pOwner, L"textchanged", 0, 0);
  if (pm != nullptr && pm->IsLayered()) m_pOwner->Invalidate();
}

// Sets the text colour on the edit's device context and returns the background brush. The edit
// paints with the brush after this returns, so it is held in m_hBkBrush and not deleted here.
HBRUSH CEditWnd::ColorBrush(HDC hDC) {
  ::SetBkMode(hDC, TRANSPARENT);
  ::SetTextColor(hDC, ToColorRef(m_pOwner->GetTextColor()));
  const DWORD bk = m_pOwner->GetNativeEditBkColor();
  // The top byte is the alpha. Below 0xFF the background must show what lies behind, so the brush
  // is made anew from a bitmap on each request and the previous one is freed first. An opaque
  // colour needs one solid brush, which is kept.
  if ((bk >> 24) < 0xFF) {
    if (m_hBkBrush != nullptr) ::DeleteObject(m_hBkBrush);
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    ::MapWindowPoints(nullptr, m_pOwner->GetManager()->GetPaintWindow(), reinterpret_cast<POINT*>(&rc), 2);
    HBITMAP bitmap = UiRenderEngine::GenerateBitmap(m_pOwner->GetManager(), m_pOwner, rc);
    // The brush keeps its own copy of the pattern, so the bitmap can go straight away.
    m_hBkBrush = ::CreatePatternBrush(bitmap);
    ::DeleteObject(bitmap);
  } else if (m_hBkBrush == nullptr) {
    m_hBkBrush = ::CreateSolidBrush(ToColorRef(bk));
  }
  return m_hBkBrush;
}

LRESULT CEditWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The text was stored at each change, so nothing is saved here. The default handling runs first,
  // and the close is posted so that it comes after this message.
  if (uMsg == WM_KILLFOCUS) {
    LRESULT lRes = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    PostMessage(WM_CLOSE);
    return lRes;
  }
  // Answered here and not passed on, whichever command it is.
  if (uMsg == kReflectedCommand) {
    if (HIWORD(wParam) == EN_CHANGE) {
      OnEditChanged();
    } else if (HIWORD(wParam) == EN_UPDATE) {
      ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    return 0;
  }
  // Enter is reported to listeners and goes no further; the edit stays open unless a listener
  // acts.
  if (uMsg == WM_KEYDOWN && wParam == VK_RETURN) {
    if (m_pOwner && m_pOwner->GetManager()) m_pOwner->GetManager()->SendNotify(m_pOwner, L"return");
    return 0;
  }
  // Tab is not passed to the native edit. Under a layered manager it moves on to the next tab
  // control.
  if (uMsg == WM_KEYDOWN && wParam == VK_TAB) {
    if (m_pOwner && m_pOwner->GetManager() && m_pOwner->GetManager()->IsLayered()) {
      m_pOwner->GetManager()->SetNextTabControl();
    }
    return 0;
  }
  // A read-only or disabled edit asks for its colours with the static message, so both messages
  // get the same answer.
  if ((uMsg == kReflectedColorEdit || uMsg == kReflectedColorStatic) && m_pOwner != nullptr) {
    return reinterpret_cast<LRESULT>(ColorBrush(reinterpret_cast<HDC>(wParam)));
  }
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

CEditUI::CEditUI()
    : m_uMaxChar(255), m_bReadOnly(false), m_bPasswordMode(false), m_bAutoSelAll(false),
      m_cPasswordChar(L'*'), m_dwTipValueColor(0xFFBAC0C5), m_dwEditbkColor(0xFFFFFFFF),
      m_dwEditTextColor(0), m_iWindowStyls(0) {
  m_rcTextPadding = UiRect(4, 3, 4, 3);
  m_dwBackColor = 0xFFFFFFFF;
}

const wchar_t* CEditUI::GetClass() const { return L"EditUI"; }

void* CEditUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"Edit") == 0) return static_cast<CEditUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

void CEditUI::SetMaxChar(UINT uMax) {
  // Kept for Init and passed at once to an open edit. Zero makes the native edit use its largest
  // limit; it does not block typing.
  m_uMaxChar = uMax;
  if (m_pWindow != nullptr) ::SendMessageW(*m_pWindow, EM_LIMITTEXT, m_uMaxChar, 0);
}

void CEditUI::SetReadOnly(bool bReadOnly) {
  if (m_bReadOnly == bReadOnly) return;
  m_bReadOnly = bReadOnly;
  if (m_pWindow != nullptr) ::SendMessageW(*m_pWindow, EM_SETREADONLY, m_bReadOnly, 0);
  Invalidate();
}

void CEditUI::SetPasswordMode(bool bPasswordMode) {
  if (m_bPasswordMode == bPasswordMode) return;
  m_bPasswordMode = bPasswordMode;
  Invalidate();
  if (m_pWindow != nullptr) {
    LONG_PTR style = ::GetWindowLongPtrW(*m_pWindow, GWL_STYLE);
    style = m_bPasswordMode ? (style | ES_PASSWORD) : (style & ~static_cast<LONG_PTR>(ES_PASSWORD));
    ::SetWindowLongPtrW(*m_pWindow, GWL_STYLE, style);
  }
}

void CEditUI::SetPasswordChar(wchar_t cPasswordChar) {
  if (m_cPasswordChar == cPasswordChar) return;
  m_cPasswordChar = cPasswordChar;
  if (m_pWindow != nullptr) ::SendMessageW(*m_pWindow, EM_SETPASSWORDCHAR, m_cPasswordChar, 0);
  Invalidate();
}

void CEditUI::SetNumberOnly(bool bNumberOnly) {
  // Only the stored bits change here; Init adds them to the window, so this counts from the next
  // opening.
  if (bNumberOnly) m_iWindowStyls |= ES_NUMBER;
  else m_iWindowStyls &= ~ES_NUMBER;
}

UiString CEditUI::GetTipValue() const {
  if (!IsResourceText()) return m_sTipValue;
  // For resource text the stored tip is a key to look up; a key with no entry gives an empty tip.
  const wchar_t* text = UiResourceManager::GetInstance().GetText(m_sTipValue);
  return UiString(text ? text : L"");
}

void CEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_pWindow != nullptr) {
    RECT pos = m_pWindow->CalPos();
    ::SetWindowPos(*m_pWindow, nullptr, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CEditUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  CControlUI::Move(szOffset, bNeedInvalidate);
  if (m_pWindow != nullptr) {
    RECT pos = m_pWindow->CalPos();
    ::SetWindowPos(*m_pWindow, nullptr, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
  }
}

// Lets the shared input handling go first and deals with what it leaves: focus opens the native
// edit, and clicks reopen it or are passed on to it. What does not return on the way ends in the
// label's handling.
void CEditUI::DoEvent(UiEvent& event) {
  if (DoCommonInputEvent(event, true)) return;
  if (event.Type == UIEVENT_SETFOCUS && IsEnabled()) {
    // An edit that is already open is kept, with its text and selection as they are.
    if (m_pWindow != nullptr) return;
    OpenNativeWindow();
    Invalidate();
  }
  if (event.Type == UIEVENT_KILLFOCUS && IsEnabled()) Invalidate();
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_RBUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
    if (!IsEnabled()) return;
    if (m_pManager) m_pManager->ReleaseCapture();
    // The control can still have the focus after its edit has closed, and no new focus event comes
    // then, so the click itself opens it again. All the text is selected in this case, whatever
    // the auto-select setting.
    if (IsFocused() && m_pWindow == nullptr) {
      OpenNativeWindow();
      if (m_pWindow != nullptr && ::PtInRect(&m_rcItem, event.ptMouse)) {
        const int length = ::GetWindowTextLengthW(*m_pWindow);
        ::SendMessageW(*m_pWindow, EM_SETSEL, 0, length > 0 ? length : 1);
      }
      return;
    }
    if (m_pWindow == nullptr) return;
    // This click reached the control and not the native edit, so it is replayed there to place the
    // caret. The point is made relative to the padded corner: with the item at 100 and a left
    // padding of 4, a click at 130 arrives as 26.
    if (!m_bAutoSelAll) {
      RECT padding = GetTextPadding();
      POINT pt = event.ptMouse;
      pt.x -= m_rcItem.left + padding.left;
      pt.y -= m_rcItem.top + padding.top;
      ::SendMessageW(*m_pWindow, EM_SETSEL, 0, 0);
      ::SendMessageW(*m_pWindow, WM_LBUTTONDOWN, event.wParam, MAKELPARAM(pt.x, pt.y));
    }
    return;
  }
  // Ends here, so the label's own handling does not see these events.
  if (event.Type == UIEVENT_MOUSEMOVE || event.Type == UIEVENT_BUTTONUP || event.Type == UIEVENT_CONTEXTMENU) return;
  if (event.Type == UIEVENT_MOUSEENTER) {
    // A control that is already hot is left alone, which saves a repaint.
    if (::PtInRect(&m_rcItem, event.ptMouse) && IsEnabled() && (m_uButtonState & UISTATE_HOT) == 0) {
      m_uButtonState |= UISTATE_HOT;
      Invalidate();
    }
  }
  if (event.Type == UIEVENT_MOUSELEAVE && IsEnabled()) {
    m_uButtonState &= ~UISTATE_HOT;
    Invalidate();
    return;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  // Null becomes an empty string, since the comparisons and parsers below read the value directly.
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"readonly") == 0) SetReadOnly(ParseBool(pstrValue));
  else if (_wcsicmp(pstrName, L"numberonly") == 0) SetNumberOnly(ParseBool(pstrValue));
  else if (wcscmp(pstrName, L"autoselall") == 0) SetAutoSelAll(wcscmp(pstrValue, L"true") == 0);
  else if (_wcsicmp(pstrName, L"password") == 0) SetPasswordMode(ParseBool(pstrValue));
  else if (_wcsicmp(pstrName, L"passwordchar") == 0) SetPasswordChar(pstrValue[0]);
  else if (_wcsicmp(pstrName, L"maxchar") == 0) SetMaxChar(static_cast<UINT>(wcstoul(pstrValue, nullptr, 10)));
  else if (_wcsicmp(pstrName, L"normalimage") == 0) SetNormalImage(pstrValue);
  else if (_wcsicmp(pstrName, L"hotimage") == 0) SetHotImage(pstrValue);
  else if (_wcsicmp(pstrName, L"focusedimage") == 0) SetFocusedImage(pstrValue);
  else if (_wcsicmp(pstrName, L"disabledimage") == 0) SetDisabledImage(pstrValue);
  else if (_wcsicmp(pstrName, L"tipvalue") == 0) SetTipValue(pstrValue);
  else if (_wcsicmp(pstrName, L"tipvaluecolor") == 0) SetTipValueColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"nativetextcolor") == 0) SetNativeEditTextColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"nativebkcolor") == 0) SetNativeEditBkColor(ParseColor(pstrValue));
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CEditUI::PaintText(HDC hDC) {
  // Comes before the colours are read below.
  ResolveDefaultColors();
  UiString text = GetText();
  UiString tip = GetTipValue();
  UiString shown;
  DWORD color;
  // A text equal to the tip counts as empty and is drawn in the tip's colour. The tip is not
  // masked, so a password field shows it readable.
  if (text.IsEmpty() || text == tip.GetData()) {
    shown = tip;
    color = m_dwTipValueColor;
  } else {
    color = m_dwTextColor;
    if (m_bPasswordMode) {
      // One mask character stands for each character of the text: "abc" is drawn as three of them.
      for (int i = 0; i < text.GetLength(); ++i) shown += m_cPasswordChar;
    } else {
      shown = text;
    }
  }
  // Overrides either choice above, so a disabled control draws its tip and its text in the same
  // colour.
  if (!IsEnabled()) color = m_dwDisabledTextColor;
  if (shown.IsEmpty()) return;
  RECT padding = GetTextPadding();
  RECT rc = m_rcItem;
  DeflateRect(rc, padding);
  UiRenderEngine::DrawText(hDC, m_pManager, rc, shown, color, m_iFont, m_uTextStyle | DT_SINGLELINE);
}

}  // namespace Tesva
