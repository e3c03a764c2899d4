/*
 * Runs a skinned window without a system frame. HandleMessage offers a message to its overridable
 * handler, then to HandleCustomMessage, the paint manager and last the default procedure, and
 * stops at the first that takes it. OnCreate has to come before other work with m_pm: it binds the
 * manager to the window, builds the control tree and registers this object as filter and notifier,
 * which OnFinalMessage undoes. Control notifications return through Notify, and the message map
 * leads clicks to OnClick. Hit testing and the size limits replace what the removed frame would
 * have done.
 */
#include "tesva/core/window_impl_base.h"

#include <windowsx.h>

#include <cwchar>

#include "tesva/core/control.h"
#include "tesva/core/dialog_builder.h"

namespace Tesva {

TESVA_BEGIN_MESSAGE_MAP(WindowImplBase, CNotifyPump)
TESVA_ON_MSGTYPE(L"click", WindowImplBase::OnClickThunk)
TESVA_END_MESSAGE_MAP()

void WindowImplBase::OnFinalMessage(HWND) {
  // The filter and notifier go first, so m_pm no longer refers to this window when its control
  // tree is handed over for disposal.
  m_pm.RemovePreMessageFilter(this);
  m_pm.RemoveNotifier(this);
  m_pm.ReapObjects(m_pm.GetRoot());
}

void WindowImplBase::Notify(NotifyMsgUI& msg) { NotifyPump(msg); }

// Of the two keys MessageHandler sends here, Escape gives TRUE and Return FALSE; override it to
// change either.
LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) { return wParam == VK_ESCAPE ? TRUE : FALSE; }

// The filter entry that OnCreate registers with m_pm. bHandled is not written, so the result
// travels in the return value alone.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) {
  if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) return ResponseDefaultKeyEvent(wParam);
  return FALSE;
}

void WindowImplBase::OnClick(NotifyMsgUI& msg) {
  if (msg.pSender == nullptr) return;
  UiString name = msg.pSender->GetName();
  // The names are a contract with the skin: a control gets one of these roles just by carrying the
  // name, and a click on any other name does nothing here.
  if (name == L"closebtn") Close(1);
  else if (name == L"minbtn") SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  else if (name == L"maxbtn") SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  else if (name == L"restorebtn") SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
}

// True only if the control and each of its ancestors up to the root have a passive class, compared
// without regard to case. A label inside a button therefore does not drag the window, and a
// container class missing from the list blocks dragging for everything inside it.
bool WindowImplBase::IsCaptionControl(CControlUI* pControl) {
  if (pControl == nullptr) return false;
  static const wchar_t* const kPassive[] = {L"controlui", L"textui", L"labelui", L"containerui", L"horizontallayoutui",
                                            L"verticallayoutui", L"tablayoutui", L"childlayoutui", L"dialoglayoutui",
                                            L"progresscontainerui"};
  for (CControlUI* c = pControl; c != nullptr; c = c->GetParent()) {
    bool passive = false;
    for (const wchar_t* name : kPassive) {
      if (_wcsicmp(c->GetClass(), name) == 0) {
        passive = true;
        break;
      }
    }
    if (!passive) return false;
  }
  return true;
}

// Clearing bHandled sends the message on to the later stages of HandleMessage. The other handlers
// with this same body are likewise plain hooks for overrides.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}
LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}
// Answered here so that the default procedure does not draw a caption for the new state. TRUE for
// a wParam of 0 lets the deactivation go ahead; a minimised window is passed on instead.
LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, bool& bHandled) {
  if (::IsIconic(m_hWnd)) bHandled = false;
  return wParam == 0 ? TRUE : FALSE;
}
// Returning 0 with the rectangle untouched makes the client area cover the whole window, leaving
// no room for a frame.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, bool&) { return 0; }
// Swallowed, or the default procedure would paint a frame over the skin.
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, bool&) { return 0; }

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool&) {
  // These macros keep the sign; screen coordinates are negative on a monitor left of or above the
  // primary one.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ::ScreenToClient(m_hWnd, &pt);
  RECT rcClient{};
  ::GetClientRect(m_hWnd, &rcClient);
  // A maximised window has no resize edges. Corners are tested inside the top and bottom bands,
  // before the plain sides: with a size box of 4 and a client width of 800, the point 2,1 gives
  // HTTOPLEFT, 797,1 HTTOPRIGHT and 400,1 HTTOP.
  if (!::IsZoomed(m_hWnd)) {
    RECT rcSizeBox = m_pm.GetSizeBox();
    if (pt.y < rcClient.top + rcSizeBox.top) {
      if (pt.x < rcClient.left + rcSizeBox.left) return HTTOPLEFT;
      if (pt.x > rcClient.right - rcSizeBox.right) return HTTOPRIGHT;
      return HTTOP;
    }
    if (pt.y > rcClient.bottom - rcSizeBox.bottom) {
      if (pt.x < rcClient.left + rcSizeBox.left) return HTBOTTOMLEFT;
      if (pt.x > rcClient.right - rcSizeBox.right) return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (pt.x < rcClient.left + rcSizeBox.left) return HTLEFT;
    if (pt.x > rcClient.right - rcSizeBox.right) return HTRIGHT;
  }
  RECT rcCaption = m_pm.GetCaptionRect();
  // A negative bottom makes the full client height a caption. Left and right are margins, but top
  // and bottom are coordinates: left 0, right 90 and bottom 30 in a client 800 wide cover x 0 to
  // 709 and y 0 to 29.
  if (rcCaption.bottom < 0) rcCaption.bottom = rcClient.bottom;
  if (pt.x >= rcClient.left + rcCaption.left && pt.x < rcClient.right - rcCaption.right && pt.y >= rcCaption.top &&
      pt.y < rcCaption.bottom) {
    CControlUI* pControl = m_pm.FindControl(pt);
    // A button in the caption band must answer HTCLIENT, otherwise Windows would start a drag
    // instead of delivering the click.
    if (IsCaptionControl(pControl)) return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, bool&) {
  auto* lpMMI = reinterpret_cast<LPMINMAXINFO>(lParam);
  MONITORINFO oMonitor{};
  oMonitor.cbSize = sizeof(oMonitor);
  ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &oMonitor);
  // The work area leaves out the taskbar, which a maximised window without a frame would otherwise
  // cover.
  RECT rcWork = oMonitor.rcWork;
  // The maximised position counts from the window's own monitor, so a work area from 1920 to 3840
  // becomes 0 to 1920.
  if (oMonitor.dwFlags != MONITORINFOF_PRIMARY) ::OffsetRect(&rcWork, -rcWork.left, -rcWork.top);
  lpMMI->ptMaxPosition.x = rcWork.left;
  lpMMI->ptMaxPosition.y = rcWork.top;
  lpMMI->ptMaxSize.x = rcWork.right - rcWork.left;
  lpMMI->ptMaxSize.y = rcWork.bottom - rcWork.top;
  SIZE maxInfo = m_pm.GetMaxInfo();
  // A maximum of 0 counts as not set and falls back to the work area, separately for width and
  // height.
  lpMMI->ptMaxTrackSize.x = maxInfo.cx != 0 ? maxInfo.cx : rcWork.right - rcWork.left;
  lpMMI->ptMaxTrackSize.y = maxInfo.cy != 0 ? maxInfo.cy : rcWork.bottom - rcWork.top;
  SIZE minInfo = m_pm.GetMinInfo();
  lpMMI->ptMinTrackSize.x = minInfo.cx;
  lpMMI->ptMinTrackSize.y = minInfo.cy;
  return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}
LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, bool& bHandled) {
  // The region has to follow each new size. The message then goes on, so m_pm can see the change
  // as well.
  SetRoundCornerRegion(m_pm.GetRoundCorner());
  bHandled = false;
  return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool&) {
  // Turned into WM_CLOSE so that it passes through OnClose like any other close request.
  if (wParam == SC_CLOSE) {
    SendMessage(WM_CLOSE);
    return 0;
  }
  // The default procedure must carry out the command between the two zoom checks; the buttons are
  // swapped only if the state really changed. The caption buttons in OnClick arrive here too,
  // since they send WM_SYSCOMMAND.
  BOOL bZoomed = ::IsZoomed(m_hWnd);
  LRESULT lRes = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  if (::IsZoomed(m_hWnd) != bZoomed) {
    CControlUI* pMax = m_pm.FindControl(L"maxbtn");
    CControlUI* pRestore = m_pm.FindControl(L"restorebtn");
    bool zoomed = !bZoomed;
    // Either button may be absent from the skin.
    if (pMax) pMax->SetVisible(!zoomed);
    if (pRestore) pRestore->SetVisible(zoomed);
  }
  return lRes;
}

LONG WindowImplBase::GetStyle() {
  LONG styleValue = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  styleValue &= ~WS_CAPTION;
  return styleValue;
}

void WindowImplBase::OnSkinLoadFailed() {
  UiString text = UiString(L"加载资源文件失败：") + GetSkinFile();
  ::MessageBoxW(nullptr, text, L"Tesva", MB_OK | MB_ICONHAND);
  ::ExitProcess(1);
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool&) {
  LONG styleValue = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  styleValue &= ~WS_CAPTION;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, styleValue | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  // The manager gets its window before the builder receives &m_pm to create controls with.
  m_pm.Init(m_hWnd, GetManagerName());
  m_pm.AddPreMessageFilter(this);
  UiDialogBuilder builder;
  CControlUI* pRoot = nullptr;
  UiString skinType = GetSkinType();
  UiString skinFile = GetSkinFile();
  // With an empty type, skinFile is passed to the builder as it stands. Otherwise it must be a
  // resource id in decimal: "101" becomes resource 101 of that type.
  if (skinType.IsEmpty()) {
    pRoot = builder.Create(skinFile, nullptr, this, &m_pm);
  } else {
    WORD id = static_cast<WORD>(_wtoi(skinFile));
    pRoot = builder.Create(MAKEINTRESOURCEW(id), skinType, this, &m_pm);
  }
  if (pRoot == nullptr) {
    OnSkinLoadFailed();
    return -1;
  }
  m_pm.AttachDialog(pRoot);
  m_pm.AddNotifier(this);
  // Comes last, when the root is attached and notifications are on, so an override can already
  // look up controls.
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}
LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}
LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}
LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  // Starts as true, so a handler that ignores it keeps its message; one that wants to pass the
  // message on has to clear it.
  bool bHandled = true;
  switch (uMsg) {
    case WM_CREATE: lRes = OnCreate(uMsg, wParam, lParam, bHandled); break;
    case WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
    case WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
    case WM_NCACTIVATE: lRes = OnNcActivate(uMsg, wParam, lParam, bHandled); break;
    case WM_NCCALCSIZE: lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled); break;
    case WM_NCPAINT: lRes = OnNcPaint(uMsg, wParam, lParam, bHandled); break;
    case WM_NCHITTEST: lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled); break;
    case WM_GETMINMAXINFO: lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEWHEEL: lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled); break;
    case WM_SIZE: lRes = OnSize(uMsg, wParam, lParam, bHandled); break;
    case WM_CHAR: lRes = OnChar(uMsg, wParam, lParam, bHandled); break;
    case WM_SYSCOMMAND: lRes = OnSysCommand(uMsg, wParam, lParam, bHandled); break;
    case WM_KEYDOWN: lRes = OnKeyDown(uMsg, wParam, lParam, bHandled); break;
    case WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_SETFOCUS: lRes = OnSetFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONUP: lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONDOWN: lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEMOVE: lRes = OnMouseMove(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEHOVER: lRes = OnMouseHover(uMsg, wParam, lParam, bHandled); break;
    default: bHandled = false; break;
  }
  if (bHandled) return lRes;
  // bHandled is false by now, so unlike the handlers above, HandleCustomMessage must set it to
  // true to keep a message.
  lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  if (bHandled) return lRes;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace Tesva
