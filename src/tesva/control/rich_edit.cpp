/*
 * Runs windowless rich edit text services inside a control. DoInit creates the host; until then
 * setters only store values, and afterwards text operations become messages sent through
 * SendTextMessage. Input takes two paths: MessageHandler, a filter on the paint window, feeds raw
 * mouse and key messages to the services, while DoEvent handles focus, cursor and timers and drops
 * the events the filter has already dealt with. Painting layers the text over the control's
 * background and puts child items, a hand-drawn caret, the scroll bars and the tip text on top.
 */
#include "tesva/control/rich_edit.h"

#include <windowsx.h>

#include <cwchar>
#include <vector>

#include "tesva/control/scroll_bar.h"
#include "tesva/control/txt_win_host.h"
#include "tesva/control/text_input.h"
#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {

constexpr UINT kCodePageUtf16 = 1200;
// The services raise these notices only when asked: without ENM_CHANGE there would be no
// EN_CHANGE, and "textchanged" would never be sent.
constexpr DWORD kEventMask = ENM_CHANGE | ENM_DROPFILES | ENM_LINK;
// Left alignment is the absence of both bits, so clearing them is enough to select it.
constexpr LONG kAlignBits = ES_CENTER | ES_RIGHT;
constexpr UINT kTipLeft = DT_SINGLELINE | DT_LEFT;
constexpr UINT kTipCenter = DT_SINGLELINE | DT_CENTER;
constexpr UINT kTipRight = DT_SINGLELINE | DT_RIGHT;

// Only the exact lower-case word counts; "True" or "1" are taken as false.
bool IsTrue(const wchar_t* value) { return wcscmp(value, L"true") == 0; }

// The range includes the wheel but not WM_SETCURSOR or WM_CONTEXTMENU, which MessageHandler tests
// for separately.
bool IsMouseMessage(UINT uMsg) { return uMsg >= WM_MOUSEFIRST && uMsg <= WM_MOUSELAST; }
bool IsKeyMessage(UINT uMsg) { return uMsg >= WM_KEYFIRST && uMsg <= WM_KEYLAST; }

// The notices the services raise that the paint window may want to see.
bool IsForwardedNotify(DWORD code) {
  switch (code) {
    case EN_MSGFILTER:
    case EN_SELCHANGE:
    case EN_DROPFILES:
    case EN_PROTECTED:
    case EN_STOPNOUNDO:
    case EN_SAVECLIPBOARD:
    case EN_OLEOPFAILED:
    case EN_OBJECTPOSITIONS:
    case EN_LINK:
    case EN_DRAGDROPDONE:
      return true;
    default:
      return false;
  }
}

}  // namespace

CRichEditUI::CRichEditUI()
    : m_pTwh(nullptr), m_bWantTab(true), m_bWantReturn(true), m_bWantCtrlReturn(true), m_bTransparent(true),
      m_bRich(true), m_bReadOnly(false), m_dwTextColor(0), m_iFont(-1), m_iLimitText(32767),
      m_lTwhStyle(ES_MULTILINE), m_bDrawCaret(true), m_bInited(false), m_rcTextPadding(0, 0, 0, 0),
      m_uButtonState(0), m_dwTipValueColor(0xFFBAC0C5), m_uTipValueAlign(kTipLeft) {}

// DoInit adds the message filter only when the host was created, so it is removed under the same
// condition. Left in place, the manager would go on calling a destroyed control. The host is
// reference counted and is therefore released, not deleted.
CRichEditUI::~CRichEditUI() {
  if (m_pTwh != nullptr) {
    m_pTwh->Release();
    m_pTwh = nullptr;
    if (m_pManager != nullptr) m_pManager->RemoveMessageFilter(this);
  }
}

const wchar_t* CRichEditUI::GetClass() const { return L"RichEditUI"; }

void* CRichEditUI::GetInterface(const wchar_t* pstrName) {
  if (wcscmp(pstrName, L"RichEdit") == 0) return static_cast<CRichEditUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

UINT CRichEditUI::GetControlFlags() const { return IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0; }

// --- Text services operations ---------------------------------------------

HRESULT CRichEditUI::SendTextMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) const {
  // Without services the result is not written, so callers set it to 0 beforehand and then read
  // "no" or "nothing".
  if (m_pTwh == nullptr || m_pTwh->GetTextServices() == nullptr) return S_FALSE;
  // An unwanted Enter becomes a "return" notice and never reaches the text. With m_bWantReturn set
  // and m_bWantCtrlReturn clear, Enter is passed on to the text and Ctrl+Enter notifies. S_OK
  // makes MessageHandler treat the key as handled.
  if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    if (!m_bWantReturn || (ctrl && !m_bWantCtrlReturn)) {
      if (m_pManager != nullptr) m_pManager->SendNotify(const_cast<CRichEditUI*>(this), L"return");
      if (plResult != nullptr) *plResult = 0;
      return S_OK;
    }
  }
  LRESULT ignored = 0;
  return m_pTwh->GetTextServices()->TxSendMessage(msg, wParam, lParam, plResult != nullptr ? plResult : &ignored);
}

bool CRichEditUI::CanUndo() {
  LRESULT lResult = 0;
  SendTextMessage(EM_CANUNDO, 0, 0, &lResult);
  return lResult == 1;
}

bool CRichEditUI::Undo() {
  LRESULT lResult = 0;
  SendTextMessage(EM_UNDO, 0, 0, &lResult);
  return lResult == 1;
}

bool CRichEditUI::CanRedo() {
  LRESULT lResult = 0;
  SendTextMessage(EM_CANREDO, 0, 0, &lResult);
  return lResult == 1;
}

bool CRichEditUI::Redo() {
  LRESULT lResult = 0;
  SendTextMessage(EM_REDO, 0, 0, &lResult);
  return lResult == 1;
}

void CRichEditUI::Cut() { SendTextMessage(WM_CUT, 0, 0, nullptr); }
void CRichEditUI::Copy() { SendTextMessage(WM_COPY, 0, 0, nullptr); }
void CRichEditUI::Paste() { SendTextMessage(WM_PASTE, 0, 0, nullptr); }
void CRichEditUI::Clear() { SendTextMessage(WM_CLEAR, 0, 0, nullptr); }

int CRichEditUI::SetSel(long nStartChar, long nEndChar) {
  // The end is exclusive, so 2 and 5 select three characters; 0 and -1 select the whole text.
  CHARRANGE cr{nStartChar, nEndChar};
  LRESULT lResult = 0;
  SendTextMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr), &lResult);
  return static_cast<int>(lResult);
}

int CRichEditUI::SetSelAll() { return SetSel(0, -1); }

// Null counts as an empty text, which deletes the selection.
void CRichEditUI::ReplaceSel(const wchar_t* pstrText, bool bCanUndo) {
  SendTextMessage(EM_REPLACESEL, bCanUndo ? TRUE : FALSE, reinterpret_cast<LPARAM>(pstrText ? pstrText : L""),
                  nullptr);
}

WORD CRichEditUI::GetSelectionType() const {
  LRESULT lResult = 0;
  SendTextMessage(EM_SELECTIONTYPE, 0, 0, &lResult);
  return static_cast<WORD>(lResult);
}

long CRichEditUI::GetTextLength(DWORD dwFlags) const {
  // Code page 1200 makes the services count in UTF-16 units, the same units GetText uses for its
  // buffer.
  GETTEXTLENGTHEX tl{dwFlags, kCodePageUtf16};
  LRESULT lResult = 0;
  SendTextMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&tl), 0, &lResult);
  return static_cast<long>(lResult);
}

UiString CRichEditUI::GetText() const {
  // Without services the control only has the value it was given.
  if (m_pTwh == nullptr) return m_sText;
  // Length and text are both asked for with default flags, so a paragraph end counts the same in
  // each. Asking for CR LF in only one of them would make the buffer too short.
  long length = GetTextLength(GTL_DEFAULT);
  // The services report an error as a negative number, which would otherwise turn into a huge
  // buffer size.
  if (length < 0) length = 0;
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  GETTEXTEX gt{};
  // The size is in bytes and includes the terminator: 4 characters need a buffer of 5 and a cb of
  // 10.
  gt.cb = static_cast<DWORD>((length + 1) * sizeof(wchar_t));
  gt.flags = GT_DEFAULT;
  gt.codepage = kCodePageUtf16;
  SendTextMessage(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt), reinterpret_cast<LPARAM>(buffer.data()), nullptr);
  buffer[static_cast<size_t>(length)] = L'\0';
  return UiString(buffer.data());
}

// The stored copy is what DoInit hands to a new host. Once the host exists, the whole text is
// selected and replaced without an undo step. Typing does not update m_sText, which is why GetText
// asks the services.
void CRichEditUI::SetText(const wchar_t* pstrText) {
  m_sText = pstrText;
  if (m_pTwh == nullptr) return;
  SetSel(0, -1);
  ReplaceSel(pstrText, false);
}

// EN_CHANGE is answered first because it needs nothing from the record. Other listed notices are
// sent on as WM_NOTIFY, with the paint window standing in as the sender because the control has no
// window of its own. The window's answer goes back to the services, where it can matter: for
// EN_PROTECTED a nonzero answer refuses the change.
LRESULT CRichEditUI::OnTextNotify(DWORD dwCode, void* pRecord) {
  if (dwCode == EN_CHANGE) {
    if (m_pManager != nullptr) m_pManager->SendNotify(this, L"textchanged");
    return 0;
  }
  if (!IsForwardedNotify(dwCode) || pRecord == nullptr || m_pManager == nullptr) return 0;
  HWND hWnd = m_pManager->GetPaintWindow();
  auto* hdr = static_cast<NMHDR*>(pRecord);
  hdr->hwndFrom = hWnd;
  hdr->idFrom = static_cast<UINT_PTR>(::GetWindowLongPtrW(hWnd, GWL_ID));
  hdr->code = dwCode;
  return ::SendMessageW(hWnd, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

// --- Setters ----------------------------------------------------------------

void CRichEditUI::SetFont(int index) {
  m_iFont = index;
  if (m_pTwh != nullptr && m_pManager != nullptr) m_pTwh->SetFont(m_pManager->GetFont(m_iFont));
}

void CRichEditUI::SetTextColor(DWORD dwTextColor) {
  m_dwTextColor = dwTextColor;
  if (m_pTwh != nullptr) m_pTwh->SetTextColor(dwTextColor);
}

void CRichEditUI::SetLimitText(int iChars) {
  m_iLimitText = iChars;
  if (m_pTwh != nullptr) m_pTwh->SetMaxLength(iChars);
}

void CRichEditUI::SetRich(bool bRich) {
  m_bRich = bRich;
  if (m_pTwh != nullptr) m_pTwh->SetRichText(bRich);
}

void CRichEditUI::SetTransparent(bool bTransparent) {
  m_bTransparent = bTransparent;
  if (m_pTwh != nullptr) m_pTwh->SetTransparent(bTransparent);
}

// Changes only the style bits that DoInit passes to a new host; a host that already exists is not
// told.
void CRichEditUI::SetMultiLine(bool bMultiLine) {
  if (bMultiLine) m_lTwhStyle |= ES_MULTILINE;
  else m_lTwhStyle &= ~static_cast<LONG>(ES_MULTILINE);
}

// The layout and tip code take the padding from here, never from the raw field, so that they all
// work with the scaled values.
RECT CRichEditUI::GetTextPadding() const { return ScaleRectValue(m_rcTextPadding); }

void CRichEditUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}

void CRichEditUI::SetNormalImage(const wchar_t* pStrImage) {
  m_sNormalImage = pStrImage;
  Invalidate();
}
void CRichEditUI::SetHotImage(const wchar_t* pStrImage) {
  m_sHotImage = pStrImage;
  Invalidate();
}
void CRichEditUI::SetFocusedImage(const wchar_t* pStrImage) {
  m_sFocusedImage = pStrImage;
  Invalidate();
}
void CRichEditUI::SetDisabledImage(const wchar_t* pStrImage) {
  m_sDisabledImage = pStrImage;
  Invalidate();
}
void CRichEditUI::SetTipValue(const wchar_t* pStrTipValue) {
  m_sTipValue = pStrTipValue;
  Invalidate();
}
void CRichEditUI::SetTipValueColor(DWORD dwColor) {
  m_dwTipValueColor = dwColor;
  Invalidate();
}

// The disabled colour goes to the host alone. m_dwTextColor keeps the normal colour, so enabling
// the control can restore it.
void CRichEditUI::SetEnabled(bool bEnable) {
  CContainerUI::SetEnabled(bEnable);
  if (m_pTwh == nullptr || m_pManager == nullptr) return;
  m_pTwh->SetTextColor(IsEnabled() ? m_dwTextColor : m_pManager->GetDefaultDisabledColor());
}

// --- Life -------------------------------------------------------------------

void CRichEditUI::DoInit() {
  // Runs once. The flag is set even when the host could not be created, so a failure is not tried
  // again; the control then keeps only its stored text, and the operations that need services do
  // nothing.
  if (m_bInited) return;
  UiTextHostCreate cs;
  cs.dwStyle = static_cast<DWORD>(m_lTwhStyle);
  cs.pstrText = m_sText.GetData();
  auto* host = new CTxtWinHost();
  if (host->Init(this, &cs)) {
    m_pTwh = host;
  } else {
    host->Release();
  }
  if (m_pTwh != nullptr) {
    if (m_bTransparent) m_pTwh->SetTransparent(true);
    // Clears the language options, among them the automatic switching of font and keyboard while
    // typing.
    SendTextMessage(EM_SETLANGOPTIONS, 0, 0, nullptr);
    SendTextMessage(EM_SETEVENTMASK, 0, kEventMask, nullptr);
    m_pTwh->ActivateInPlace(nullptr);
    if (m_pManager != nullptr) {
      // The filter is the way in for keys and mouse: DoEvent drops those events, so without it the
      // user could not type or select.
      m_pManager->AddMessageFilter(this);
      m_pManager->SetTimer(this, kCaretTimerId, ::GetCaretBlinkTime());
      if (!IsEnabled()) m_pTwh->SetTextColor(m_pManager->GetDefaultDisabledColor());
    }
  }
  m_bInited = true;
}

// --- Geometry ---------------------------------------------------------------

void CRichEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The plain control's version is called instead of the container's, because the text area, the
  // bars and the child items are each placed below.
  CControlUI::SetPos(rc, bNeedInvalidate);
  RECT content = ClientRectUnscrolled();
  const bool vShown = m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible();
  const bool hShown = m_pHorizontalScrollBar != nullptr && m_pHorizontalScrollBar->IsVisible();

  if (m_pTwh != nullptr) {
    // Only the text is inset by the padding; the bars sit directly against the content rectangle.
    RECT padding = GetTextPadding();
    RECT client{content.left + padding.left, content.top + padding.top, content.right - padding.right,
                content.bottom - padding.bottom};
    m_pTwh->SetClientRect(&client);
  }

  if (vShown) {
    // The content rectangle ends where the bar begins: with its right edge at 183 and a bar 17
    // wide, the bar covers 183 to 200.
    RECT bar{content.right, content.top, content.right + m_pVerticalScrollBar->GetFixedWidth(), content.bottom};
    m_pVerticalScrollBar->SetPos(bar, false);
  }
  if (hShown) {
    RECT bar{content.left, content.bottom, content.right, content.bottom + m_pHorizontalScrollBar->GetFixedHeight()};
    m_pHorizontalScrollBar->SetPos(bar, false);
  }

  PlaceItemsIn(GetClientPos());
}

void CRichEditUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  CContainerUI::Move(szOffset, bNeedInvalidate);
  if (m_pTwh == nullptr) return;
  // The same client rectangle as SetPos gives, text padding included: a move
  // must not slide the text under the control's edges.
  RECT content = ClientRectUnscrolled();
  RECT padding = GetTextPadding();
  RECT client{content.left + padding.left, content.top + padding.top, content.right - padding.right,
              content.bottom - padding.bottom};
  m_pTwh->SetClientRect(&client);
}

SIZE CRichEditUI::EstimateSize(SIZE szAvailable) { return CControlUI::EstimateSize(szAvailable); }

// --- Scrolling --------------------------------------------------------------

void CRichEditUI::SetScrollPos(SIZE szPos, bool) {
  // The shift tells which bars really moved. The code below uses a bar's pointer only when its
  // shift is nonzero, so a nonzero shift must mean that the bar exists.
  const SIZE shift = MoveScrollBarsTo(szPos);
  const int cx = shift.cx, cy = shift.cy;
  if (cy != 0) {
    // Taken from the bar and kept before the message is sent, because handling the message can
    // move the bar again.
    const int target = m_pVerticalScrollBar->GetScrollPos();
    SendTextMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, target), 0, nullptr);
    // Plain text may stop short of the last line: keep the bar where asked.
    if (!m_bRich && cy > 0 && m_pVerticalScrollBar->GetScrollPos() != target) {
      m_pVerticalScrollBar->SetScrollPos(target);
    }
  }
  if (cx != 0) {
    SendTextMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, m_pHorizontalScrollBar->GetScrollPos()), 0, nullptr);
  }
}

void CRichEditUI::LineUp() { SendTextMessage(WM_VSCROLL, SB_LINEUP, 0, nullptr); }

void CRichEditUI::LineDown() {
  const bool vShown = m_pVerticalScrollBar != nullptr && m_pVerticalScrollBar->IsVisible();
  // Read before sending, since the services scroll during the call. If a plain text bar has not
  // moved afterwards, it is pushed to its end: at 95 of 100 with no movement it goes to 100, so
  // that it does not look as if there were more to scroll.
  const int before = vShown ? m_pVerticalScrollBar->GetScrollPos() : 0;
  SendTextMessage(WM_VSCROLL, SB_LINEDOWN, 0, nullptr);
  if (!m_bRich && vShown && m_pVerticalScrollBar->GetScrollPos() == before) {
    m_pVerticalScrollBar->SetScrollPos(m_pVerticalScrollBar->GetScrollRange());
  }
}

void CRichEditUI::PageUp() { SendTextMessage(WM_VSCROLL, SB_PAGEUP, 0, nullptr); }
void CRichEditUI::PageDown() { SendTextMessage(WM_VSCROLL, SB_PAGEDOWN, 0, nullptr); }
void CRichEditUI::HomeUp() { SendTextMessage(WM_VSCROLL, SB_TOP, 0, nullptr); }
void CRichEditUI::EndDown() { SendTextMessage(WM_VSCROLL, SB_BOTTOM, 0, nullptr); }
void CRichEditUI::LineLeft() { SendTextMessage(WM_HSCROLL, SB_LINELEFT, 0, nullptr); }
void CRichEditUI::LineRight() { SendTextMessage(WM_HSCROLL, SB_LINERIGHT, 0, nullptr); }
void CRichEditUI::PageLeft() { SendTextMessage(WM_HSCROLL, SB_PAGELEFT, 0, nullptr); }
void CRichEditUI::PageRight() { SendTextMessage(WM_HSCROLL, SB_PAGERIGHT, 0, nullptr); }
void CRichEditUI::HomeLeft() { SendTextMessage(WM_HSCROLL, SB_LEFT, 0, nullptr); }
void CRichEditUI::EndRight() { SendTextMessage(WM_HSCROLL, SB_RIGHT, 0, nullptr); }

// --- Events -----------------------------------------------------------------

void CRichEditUI::OnCaretTimer() {
  // The caret blinks in two ways. In a layered window DoPaint draws it, so a flag is flipped and
  // its rectangle repainted; otherwise the system caret is shown or hidden through the host.
  if (m_pManager == nullptr) return;
  HWND hWnd = m_pManager->GetPaintWindow();
  if (m_pManager->IsLayered() && IsFocused() && m_pTwh != nullptr && m_pTwh->IsShowCaret()) {
    // While another window has the keyboard the blinking stops and the flag keeps its last state.
    if (::GetFocus() != hWnd) return;
    m_bDrawCaret = !m_bDrawCaret;
    POINT pt{0, 0};
    ::GetCaretPos(&pt);
    RECT rc{pt.x, pt.y, pt.x + m_pTwh->GetCaretWidth(), pt.y + m_pTwh->GetCaretHeight()};
    RECT item = m_rcItem;
    // The caret's rectangle is cut down to what this control and each of its parents can show, so
    // a caret scrolled out of sight causes no repaint.
    if (!::IntersectRect(&rc, &rc, &item)) return;
    for (CControlUI* parent = m_pParent; parent != nullptr; parent = parent->GetParent()) {
      RECT pos = parent->GetPos();
      if (!::IntersectRect(&rc, &rc, &pos)) return;
    }
    m_pManager->Invalidate(rc);
    return;
  }
  if (IsFocused() && m_pTwh != nullptr && ::GetFocus() == hWnd) {
    m_pTwh->TxShowCaret(m_pTwh->IsShowCaret() ? FALSE : TRUE);
  }
}

void CRichEditUI::OnTimerEvent(UiEvent& event) {
  // This id is the control's own blink timer; other ids are handed to the services as ordinary
  // WM_TIMER messages.
  if (event.wParam == kCaretTimerId) {
    OnCaretTimer();
    return;
  }
  SendTextMessage(WM_TIMER, event.wParam, event.lParam, nullptr);
}

void CRichEditUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CControlUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      // If the services set no cursor for this point, the container gets the event.
      if (IsEnabled() && m_pTwh != nullptr && m_pTwh->SetCursorAt(nullptr, &event.ptMouse)) return;
      break;
    case UIEVENT_WINDOWSIZE:
      if (m_pTwh != nullptr) m_pTwh->RefreshCaret();
      break;
    case UIEVENT_SETFOCUS:
      if (m_pTwh != nullptr) {
        // The services are activated before they are told of the focus.
        m_pTwh->ActivateInPlace(nullptr);
        SendTextMessage(WM_SETFOCUS, 0, 0, nullptr);
      }
      // Focus events do not go on to the container, so the flag must be kept here. MessageHandler
      // and the caret code depend on it.
      m_bFocused = true;
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      if (m_pTwh != nullptr) {
        m_pTwh->ActivateInPlace(nullptr);
        SendTextMessage(WM_KILLFOCUS, 0, 0, nullptr);
      }
      m_bFocused = false;
      Invalidate();
      return;
    case UIEVENT_TIMER:
      OnTimerEvent(event);
      return;
    case UIEVENT_KEYDOWN:
    case UIEVENT_KEYUP:
    case UIEVENT_CHAR:
    case UIEVENT_SYSKEY:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_BUTTONUP:
    case UIEVENT_DBLCLICK:
      // The message filter has already fed these to the services.
      return;
    case UIEVENT_SCROLLWHEEL:
      // Wheel turns are shared out by the Ctrl key: with it they go to the services through
      // MessageHandler, without it they scroll through the container. Dropping this test would
      // have both act on one turn.
      if (event.wKeyState & UIKEYSTATE_CONTROL) return;
      break;
    default:
      break;
  }
  CContainerUI::DoEvent(event);
}

// The caller owns the menu and must destroy it. Items are greyed by the state at this moment:
// changes to the text need a control that is not read-only, and cut, copy and clear also need a
// selection. Null when no menu could be created.
HMENU CRichEditUI::BuildContextMenu() {
  HMENU menu = ::CreatePopupMenu();
  if (menu == nullptr) return nullptr;
  const bool emptySel = GetSelectionType() == SEL_EMPTY;
  auto greyed = [](bool grey) { return MF_STRING | (grey ? MF_GRAYED : 0u); };
  ::AppendMenuW(menu, greyed(!CanUndo()), kMenuUndo, L"撤销(&U)");
  ::AppendMenuW(menu, greyed(!CanRedo()), kMenuRedo, L"重做(&R)");
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, greyed(m_bReadOnly || emptySel), kMenuCut, L"剪切(&X)");
  ::AppendMenuW(menu, greyed(emptySel), kMenuCopy, L"复制(&C)");
  ::AppendMenuW(menu, greyed(m_bReadOnly), kMenuPaste, L"粘帖(&V)");
  ::AppendMenuW(menu, greyed(m_bReadOnly || emptySel), kMenuClear, L"清空(&L)");
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, kMenuSelAll, L"全选(&A)");
  return menu;
}

// Called for the window's messages whether or not they concern this control. A return with
// bHandled untouched leaves the message to the rest of the window, so each early exit means "not
// mine".
LRESULT CRichEditUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  if (!IsVisible() || !IsEnabled()) return 0;
  if (m_pTwh == nullptr || m_pManager == nullptr) return 0;
  if (!IsMouseEnabled() && IsMouseMessage(uMsg)) return 0;
  if (uMsg == WM_MOUSEWHEEL && (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) == 0) return 0;
  HWND hWnd = m_pManager->GetPaintWindow();

  if (uMsg == WM_IME_COMPOSITION) {
    // Moves the composition window to the caret. The message stays unhandled so that the usual
    // input method processing goes on.
    HIMC himc = ::ImmGetContext(hWnd);
    if (himc != nullptr) {
      COMPOSITIONFORM form{};
      form.dwStyle = CFS_POINT;
      ::GetCaretPos(&form.ptCurrentPos);
      ::ImmSetCompositionWindow(himc, &form);
      ::ImmReleaseContext(hWnd, himc);
    }
    return 0;
  }

  bool bWasHandled = true;
  if (IsMouseMessage(uMsg) || uMsg == WM_SETCURSOR) {
    // While the services hold the mouse, as when text is selected by dragging, the position tests
    // are skipped. The drag then continues outside the text, and the release outside still
    // arrives.
    if (!m_pTwh->IsCaptured()) {
      switch (uMsg) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK: {
          POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
          // Another control may lie over the text, such as a child item; it must get the click
          // instead.
          if (m_pManager->FindControl(pt) != this) return 0;
          break;
        }
        default:
          break;
      }
      POINT pt{0, 0};
      // The position comes in three forms: WM_SETCURSOR carries none, the wheel gives screen
      // coordinates and the other mouse messages give client coordinates.
      if (uMsg == WM_SETCURSOR) {
        ::GetCursorPos(&pt);
        ::ScreenToClient(hWnd, &pt);
      } else if (uMsg == WM_MOUSEWHEEL) {
        pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ScreenToClient(hWnd, &pt);
      } else {
        pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      }
      RECT client = m_pTwh->GetClientRect();
      // The host's rectangle leaves out the padding and the scroll bars, so clicks on those take
      // the normal path.
      if (!::PtInRect(&client, pt)) return 0;
      // Another control is in the middle of a drag and keeps the mouse.
      if (m_pManager->IsCaptured()) return 0;
      if (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK || uMsg == WM_RBUTTONDOWN) {
        // The window takes the keyboard before the control takes the focus within it. A window
        // marked as not activating is left without the keyboard.
        if (!m_pManager->IsNoActivate()) ::SetFocus(hWnd);
        SetFocus();
      }
    }
    // The services see the message, but it counts as unhandled, so the cursor event still reaches
    // DoEvent, which sets the cursor.
    if (uMsg == WM_SETCURSOR) bWasHandled = false;
  } else if (uMsg == WM_CONTEXTMENU) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The message gives screen coordinates, which the menu needs as they are, while the hit test
    // needs a client position.
    POINT local = pt;
    ::ScreenToClient(hWnd, &local);
    if (!IsContextMenuUsed() || m_pManager->FindControl(local) != this) return 0;
    HMENU menu = BuildContextMenu();
    if (menu != nullptr) {
      ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, pt.x, pt.y, 0, hWnd, nullptr);
      ::DestroyMenu(menu);
    }
  } else if (IsKeyMessage(uMsg) || uMsg == WM_IME_CHAR) {
    if (!IsFocused()) return 0;
  } else if (uMsg == WM_COMMAND) {
    // The menu's choice comes back as WM_COMMAND to the paint window. When several rich edits
    // share that window, the focus decides which one the command is for.
    if (!IsFocused()) return 0;
    switch (LOWORD(wParam)) {
      case kMenuUndo: Undo(); break;
      case kMenuCut: Cut(); break;
      case kMenuCopy: Copy(); break;
      case kMenuPaste: Paste(); break;
      case kMenuClear: Clear(); break;
      case kMenuSelAll: SetSelAll(); break;
      case kMenuRedo: Redo(); break;
      default: break;
    }
  } else {
    return 0;
  }

  LRESULT lResult = 0;
  HRESULT hr = SendTextMessage(uMsg, wParam, lParam, &lResult);
  // Keys for the focused control count as handled even when the services decline them, so the rest
  // of the window does not act on them too; the same holds for the mouse during a capture. Other
  // declined messages stay open to the window.
  if (hr == S_OK) bHandled = bWasHandled;
  else if (IsKeyMessage(uMsg) || uMsg == WM_IME_CHAR) bHandled = bWasHandled;
  else if (IsMouseMessage(uMsg) && m_pTwh->IsCaptured()) bHandled = bWasHandled;
  return lResult;
}

// --- Painting ---------------------------------------------------------------

bool CRichEditUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  RECT rcTemp{};
  if (!::IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return true;
  UiRenderClip clip;
  UiRenderClip::GenerateClip(hDC, rcTemp, clip);
  // The plain control's painting is used because the container's children must come after the
  // text, not before it.
  CControlUI::DoPaint(hDC, rcPaint, pStopControl);

  if (m_pTwh != nullptr && m_pTwh->GetTextServices() != nullptr) {
    const RECT& client = m_pTwh->GetClientRect();
    RECTL bounds{client.left, client.top, client.right, client.bottom};
    RECT update = rcPaint;
    // The bounds are the whole text area, while the update rectangle limits drawing to the part
    // that needs it.
    m_pTwh->GetTextServices()->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, hDC, nullptr, &bounds, nullptr, &update,
                                      nullptr, 0, 0);
  }

  if (m_items.GetSize() > 0) {
    RECT rc = ClientRectUnscrolled();
    // A false result from the items or the bars ends the painting at once and is passed up to the
    // caller.
    if (::IntersectRect(&rcTemp, &rcPaint, &rc) && !PaintItemsClipped(hDC, rcPaint, &rcTemp, rc, pStopControl)) {
      return false;
    }
  }

  if (m_pManager != nullptr && m_pManager->IsLayered() && IsFocused() && m_pTwh != nullptr && m_pTwh->IsShowCaret() &&
      m_bDrawCaret) {
    POINT pt{0, 0};
    ::GetCaretPos(&pt);
    // A caret scrolled outside the control is not drawn over its neighbours.
    if (::PtInRect(&m_rcItem, pt)) {
      // The line has no width of its own; the caret's width is given as the thickness of the pen.
      RECT line{pt.x, pt.y, pt.x, pt.y + m_pTwh->GetCaretHeight()};
      UiRenderEngine::DrawLine(hDC, line, m_pTwh->GetCaretWidth(), m_dwTextColor);
    }
  }

  if (!PaintScrollBars(hDC, rcPaint, pStopControl)) return false;

  // GetText stands last because it copies the whole text from the services; the cheaper tests
  // usually spare that work.
  if (!IsFocused() && !m_sTipValue.IsEmpty() && GetText().IsEmpty()) {
    RECT padding = GetTextPadding();
    RECT rc{m_rcItem.left + padding.left, m_rcItem.top + padding.top, m_rcItem.right - padding.right,
            m_rcItem.bottom - padding.bottom};
    UINT style = m_uTipValueAlign;
    // Vertical centring works only for single-line drawing, a flag that all three tip alignments
    // include.
    if (!IsMultiLine()) style |= DT_VCENTER;
    UiRenderEngine::DrawText(hDC, m_pManager, rc, m_sTipValue, m_dwTipValueColor, m_iFont, style);
  }
  return true;
}

void CRichEditUI::PaintStatusImage(HDC hDC) {
  PaintInputStatusImage(this, hDC, m_uButtonState, m_sNormalImage, m_sHotImage, m_sFocusedImage, m_sDisabledImage);
}

// --- Skin attributes --------------------------------------------------------

void CRichEditUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (pstrValue == nullptr) pstrValue = L"";
  // The two scroll bar attributes and "autovscroll" set style bits here and then also travel down
  // to the container at the end of the chain, while "autohscroll" stops here. The style bits are
  // read when DoInit creates the host, so these attributes must come before that, and a value
  // other than "true" does not clear a bit already set.
  if (wcscmp(pstrName, L"vscrollbar") == 0) {
    if (IsTrue(pstrValue)) m_lTwhStyle |= ES_DISABLENOSCROLL | WS_VSCROLL;
  }
  if (wcscmp(pstrName, L"autovscroll") == 0) {
    if (IsTrue(pstrValue)) m_lTwhStyle |= ES_AUTOVSCROLL;
  } else if (wcscmp(pstrName, L"hscrollbar") == 0) {
    if (IsTrue(pstrValue)) m_lTwhStyle |= ES_DISABLENOSCROLL | WS_HSCROLL;
  }
  if (wcscmp(pstrName, L"autohscroll") == 0) {
    if (IsTrue(pstrValue)) m_lTwhStyle |= ES_AUTOHSCROLL;
    return;
  }

  if (_wcsicmp(pstrName, L"multiline") == 0) {
    SetMultiLine(IsTrue(pstrValue));
  } else if (wcscmp(pstrName, L"wanttab") == 0) {
    SetWantTab(IsTrue(pstrValue));
  } else if (wcscmp(pstrName, L"wantreturn") == 0) {
    SetWantReturn(IsTrue(pstrValue));
  } else if (wcscmp(pstrName, L"wantctrlreturn") == 0) {
    SetWantCtrlReturn(IsTrue(pstrValue));
  } else if (wcscmp(pstrName, L"transparent") == 0) {
    SetTransparent(IsTrue(pstrValue));
  } else if (wcscmp(pstrName, L"rich") == 0) {
    SetRich(IsTrue(pstrValue));
  } else if (wcscmp(pstrName, L"readonly") == 0) {
    // Can only be switched on from here; "false" leaves the control as it is.
    if (IsTrue(pstrValue)) {
      m_lTwhStyle |= ES_READONLY;
      m_bReadOnly = true;
    }
  } else if (wcscmp(pstrName, L"password") == 0) {
    if (IsTrue(pstrValue)) m_lTwhStyle |= ES_PASSWORD;
  } else if (wcscmp(pstrName, L"align") == 0) {
    // The value is searched for words, and the last match in this order wins: "left right" gives
    // right. The old bits are cleared first so that centre and right are never set together.
    if (wcsstr(pstrValue, L"left") != nullptr) m_lTwhStyle &= ~kAlignBits;
    if (wcsstr(pstrValue, L"center") != nullptr) {
      m_lTwhStyle &= ~kAlignBits;
      m_lTwhStyle |= ES_CENTER;
    }
    if (wcsstr(pstrValue, L"right") != nullptr) {
      m_lTwhStyle &= ~kAlignBits;
      m_lTwhStyle |= ES_RIGHT;
    }
  } else if (wcscmp(pstrName, L"font") == 0) {
    SetFont(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  } else if (wcscmp(pstrName, L"textcolor") == 0) {
    while (*pstrValue == L' ') ++pstrValue;
    SetTextColor(ParseColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"maxchar") == 0) {
    SetLimitText(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  } else if (_wcsicmp(pstrName, L"normalimage") == 0) {
    SetNormalImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"hotimage") == 0) {
    SetHotImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"focusedimage") == 0) {
    SetFocusedImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"disabledimage") == 0) {
    SetDisabledImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"textpadding") == 0) {
    SetTextPadding(ParseRect(pstrValue));
  } else if (_wcsicmp(pstrName, L"tipvalue") == 0) {
    SetTipValue(pstrValue);
  } else if (_wcsicmp(pstrName, L"tipvaluecolor") == 0) {
    SetTipValueColor(ParseColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"tipvaluealign") == 0) {
    // The same search as for "align"; a value with none of the words keeps the current alignment.
    if (wcsstr(pstrValue, L"left") != nullptr) m_uTipValueAlign = kTipLeft;
    if (wcsstr(pstrValue, L"center") != nullptr) m_uTipValueAlign = kTipCenter;
    if (wcsstr(pstrValue, L"right") != nullptr) m_uTipValueAlign = kTipRight;
  } else {
    CContainerUI::SetAttribute(pstrName, pstrValue);
  }
}

}  // namespace Tesva
