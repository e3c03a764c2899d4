/*
 * Ties a C++ object to a Win32 window and routes the window's messages to it. Create registers the
 * class, either a fresh one or a superclass of an existing control, and passes the object along as
 * the creation parameter. The static procedures store that pointer at WM_NCCREATE, hand later
 * messages to the virtual HandleMessage, and cut the link at WM_NCDESTROY, where OnFinalMessage
 * runs last. HandleMessage falls back to m_OldWndProc, which is DefWindowProcW unless a superclass
 * was registered. ShowModal relies on Close posting WM_CLOSE, because its loop reads the result
 * from the queued message.
 */
#include "tesva/core/window_wnd.h"

#include "tesva/core/paint_manager.h"

namespace Tesva {
namespace {

// The icons SetIcon loaded belong to the window: each is kept in a window
// property and destroyed when it is replaced or the window ends.
const wchar_t kBigIconProp[] = L"TesvaBigIcon";
const wchar_t kSmallIconProp[] = L"TesvaSmallIcon";

// The window is switched to the new icon before the old one is destroyed, so it never shows a dead
// handle. A null icon leaves the property unset.
void SetOwnIcon(HWND hWnd, WPARAM which, const wchar_t* prop, HICON hIcon) {
  ::SendMessageW(hWnd, WM_SETICON, which, reinterpret_cast<LPARAM>(hIcon));
  auto hOld = static_cast<HICON>(::RemovePropW(hWnd, prop));
  if (hIcon != nullptr) ::SetPropW(hWnd, prop, hIcon);
  // Setting the same handle again must not destroy the icon now in use.
  if (hOld != nullptr && hOld != hIcon) ::DestroyIcon(hOld);
}

SetWindowRgnCall g_setWindowRgn = ::SetWindowRgn;

// Must run while the window handle still exists, because the icons are found through its
// properties. An icon that was never set comes back as null.
void DestroyOwnIcons(HWND hWnd) {
  for (const wchar_t* prop : {kBigIconProp, kSmallIconProp}) {
    auto hIcon = static_cast<HICON>(::RemovePropW(hWnd, prop));
    if (hIcon != nullptr) ::DestroyIcon(hIcon);
  }
}

}  // namespace

void SetWindowRgnCallForTesting(SetWindowRgnCall call) { g_setWindowRgn = call != nullptr ? call : ::SetWindowRgn; }

CWindowWnd::CWindowWnd() : m_hWnd(nullptr), m_OldWndProc(::DefWindowProcW), m_bSubclassed(false) {}

const wchar_t* CWindowWnd::GetSuperClassName() const { return nullptr; }
UINT CWindowWnd::GetClassStyle() const { return 0; }
void CWindowWnd::OnFinalMessage(HWND) {}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::CallWindowProcW(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
}

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSW wc{};
  wc.style = GetClassStyle();
  wc.lpfnWndProc = CWindowWnd::__WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = GetWindowClassName();
  ATOM ret = ::RegisterClassW(&wc);
  // A second window of the same class finds it already registered, which counts as success.
  return ret != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindowWnd::RegisterSuperclass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // A null instance finds system classes such as EDIT; classes registered by this module are tried
  // next.
  if (!::GetClassInfoExW(nullptr, GetSuperClassName(), &wc)) {
    if (!::GetClassInfoExW(CPaintManagerUI::GetInstance(), GetSuperClassName(), &wc)) return false;
  }
  // The control's own procedure has to be saved before it is overwritten below. This happens for
  // each object, even when the class is already registered, because HandleMessage forwards to the
  // saved procedure.
  m_OldWndProc = wc.lpfnWndProc;
  wc.lpfnWndProc = CWindowWnd::__ControlProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  ATOM ret = ::RegisterClassExW(&wc);
  return ret != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Turns edges into a size: {100, 50, 500, 350} becomes position 100, 50 with a width of 400 and a
// height of 300.
HWND CWindowWnd::Create(HWND hwndParent, const wchar_t* pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc, HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, const wchar_t* pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx,
                        int cy, HMENU hMenu) {
  if (GetSuperClassName() != nullptr && !RegisterSuperclass()) return nullptr;
  if (GetSuperClassName() == nullptr && !RegisterWindowClass()) return nullptr;
  // The window procedure sets m_hWnd from inside this call, so handlers that run during creation
  // can already use it. A failed creation leaves it null.
  m_hWnd = ::CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent, hMenu,
                             CPaintManagerUI::GetInstance(), this);
  return m_hWnd;
}

void CWindowWnd::Unsubclass() {
  if (!::IsWindow(m_hWnd) || !m_bSubclassed) return;
  ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_OldWndProc));
  m_OldWndProc = ::DefWindowProcW;
  m_bSubclassed = false;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (!::IsWindow(m_hWnd)) return;
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
  HWND hWndParent = ::GetWindow(m_hWnd, GW_OWNER);
  if (!::IsWindow(m_hWnd)) {
    if (hWndParent) ::EnableWindow(hWndParent, TRUE);
    return 0;
  }
  ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
  // Disabling the owner is what makes the window modal, so the ways out of the loop have to enable
  // it again.
  if (hWndParent) ::EnableWindow(hWndParent, FALSE);
  MSG msg{};
  UINT nRet = 0;
  bool quit = false;
  while (::IsWindow(m_hWnd)) {
    BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    // Zero means WM_QUIT was taken from the queue, -1 that the call failed. Both end the loop, but
    // just the first is passed on.
    if (got == 0 || got == -1) {
      quit = got == 0;
      break;
    }
    // The owner is enabled before the close is dispatched, since a disabled owner could not take
    // activation when this window is destroyed. A WM_CLOSE that is sent rather than posted does
    // not pass through here and leaves the result at 0.
    if (msg.hwnd == m_hWnd && msg.message == WM_CLOSE) {
      nRet = static_cast<UINT>(msg.wParam);
      if (hWndParent) {
        ::EnableWindow(hWndParent, TRUE);
        ::SetFocus(hWndParent);
      }
    }
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  if (hWndParent) {
    ::EnableWindow(hWndParent, TRUE);
    ::SetFocus(hWndParent);
  }
  // This loop has consumed WM_QUIT, so it is posted again with its exit code to end the outer
  // message loop as well.
  if (quit) ::PostQuitMessage(static_cast<int>(msg.wParam));
  return nRet;
}

void CWindowWnd::Close(UINT nRet) {
  if (!::IsWindow(m_hWnd)) return;
  ::PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0L);
}

// Centres over the owner, or over the monitor's work area when there is none. An owner spanning
// 100 to 900 and a window 300 wide give a left edge of 500 - 150 = 350.
void CWindowWnd::CenterWindow() {
  RECT rcDlg{};
  ::GetWindowRect(m_hWnd, &rcDlg);
  HWND hWndParent = ::GetWindow(m_hWnd, GW_OWNER);
  MONITORINFO oMonitor{};
  oMonitor.cbSize = sizeof(oMonitor);
  ::GetMonitorInfoW(::MonitorFromWindow(hWndParent ? hWndParent : m_hWnd, MONITOR_DEFAULTTONEAREST), &oMonitor);
  RECT rcArea = oMonitor.rcWork;
  RECT rcCenter = rcArea;
  if (hWndParent) ::GetWindowRect(hWndParent, &rcCenter);
  int dlgWidth = rcDlg.right - rcDlg.left;
  int dlgHeight = rcDlg.bottom - rcDlg.top;
  int xLeft = (rcCenter.left + rcCenter.right) / 2 - dlgWidth / 2;
  int yTop = (rcCenter.top + rcCenter.bottom) / 2 - dlgHeight / 2;
  // An owner near a screen edge would push the window partly off the work area, so it is moved
  // back inside.
  if (xLeft < rcArea.left) xLeft = rcArea.left;
  else if (xLeft + dlgWidth > rcArea.right) xLeft = rcArea.right - dlgWidth;
  if (yTop < rcArea.top) yTop = rcArea.top;
  else if (yTop + dlgHeight > rcArea.bottom) yTop = rcArea.bottom - dlgHeight;
  ::SetWindowPos(m_hWnd, nullptr, xLeft, yTop, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes) {
  // Rounds up to a multiple of 16: 32 stays 32, while 40 becomes 48.
  int cx = (::GetSystemMetrics(SM_CXICON) + 15) & ~15;
  int cy = (::GetSystemMetrics(SM_CYICON) + 15) & ~15;
  if (m_hWnd == nullptr) return;
  HICON hIcon = static_cast<HICON>(::LoadImageW(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEW(nRes), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
  SetOwnIcon(m_hWnd, ICON_BIG, kBigIconProp, hIcon);
  // The icon is loaded a second time so that each property owns a separate handle; a shared one
  // would be destroyed twice.
  hIcon = static_cast<HICON>(::LoadImageW(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEW(nRes), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
  SetOwnIcon(m_hWnd, ICON_SMALL, kSmallIconProp, hIcon);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) { return ::SendMessageW(m_hWnd, uMsg, wParam, lParam); }
LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) { return ::PostMessageW(m_hWnd, uMsg, wParam, lParam); }

// The sizes are for the client area, and -1 keeps the current one. A client rect starts at 0, 0,
// so its right and bottom are the width and height until the frame is added.
void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc{};
  if (!::GetClientRect(m_hWnd, &rc)) return;
  if (cx != -1) rc.right = cx;
  if (cy != -1) rc.bottom = cy;
  LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  // A child window has a control id where others have a menu, so it is not asked for one.
  BOOL hasMenu = !(style & WS_CHILD) && ::GetMenu(m_hWnd) != nullptr;
  if (!::AdjustWindowRectEx(&rc, style, hasMenu, ::GetWindowLongW(m_hWnd, GWL_EXSTYLE))) return;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CALLBACK CWindowWnd::__WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* pThis = nullptr;
  if (uMsg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<LPCREATESTRUCTW>(lParam);
    pThis = static_cast<CWindowWnd*>(cs->lpCreateParams);
    pThis->m_hWnd = hWnd;
    ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pThis));
  } else {
    pThis = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    // The default handling comes first, while the object is still linked. This message does not
    // reach HandleMessage.
    if (uMsg == WM_NCDESTROY && pThis != nullptr) {
      LRESULT lRes = ::CallWindowProcW(pThis->m_OldWndProc, hWnd, uMsg, wParam, lParam);
      DestroyOwnIcons(hWnd);
      ::SetWindowLongPtrW(pThis->m_hWnd, GWLP_USERDATA, 0L);
      if (pThis->m_bSubclassed) pThis->Unsubclass();
      pThis->m_hWnd = nullptr;
      // An override may delete the object, so nothing after this call touches pThis.
      pThis->OnFinalMessage(hWnd);
      return lRes;
    }
  }
  if (pThis != nullptr) return pThis->HandleMessage(uMsg, wParam, lParam);
  // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, have no object yet.
  return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Does the work of __WndProc for superclassed controls, but keeps the object in a window property,
// leaving GWLP_USERDATA to the control.
LRESULT CALLBACK CWindowWnd::__ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* pThis = nullptr;
  if (uMsg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<LPCREATESTRUCTW>(lParam);
    pThis = static_cast<CWindowWnd*>(cs->lpCreateParams);
    ::SetPropW(hWnd, L"WndX", static_cast<HANDLE>(pThis));
    pThis->m_hWnd = hWnd;
  } else {
    pThis = static_cast<CWindowWnd*>(::GetPropW(hWnd, L"WndX"));
    if (uMsg == WM_NCDESTROY && pThis != nullptr) {
      LRESULT lRes = ::CallWindowProcW(pThis->m_OldWndProc, hWnd, uMsg, wParam, lParam);
      DestroyOwnIcons(hWnd);
      if (pThis->m_bSubclassed) pThis->Unsubclass();
      ::SetPropW(hWnd, L"WndX", nullptr);
      pThis->m_hWnd = nullptr;
      pThis->OnFinalMessage(hWnd);
      return lRes;
    }
  }
  if (pThis != nullptr) return pThis->HandleMessage(uMsg, wParam, lParam);
  return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::SetRoundCornerRegion(SIZE szRoundCorner) {
  // A minimised window's rect is not its normal size, so a region made from it would clip the
  // restored window wrongly.
  if (!::IsIconic(m_hWnd)) {
    RECT rcWnd{};
    ::GetWindowRect(m_hWnd, &rcWnd);
    ::OffsetRect(&rcWnd, -rcWnd.left, -rcWnd.top);
    // CreateRoundRectRgn leaves out the right and bottom edges, so a 200 x 100 window needs 201
    // and 101 to keep its last column and row.
    rcWnd.right++;
    rcWnd.bottom++;
    HRGN hRgn = ::CreateRoundRectRgn(rcWnd.left, rcWnd.top, rcWnd.right, rcWnd.bottom, szRoundCorner.cx, szRoundCorner.cy);
    // From a successful call on the region is the system's: it keeps using
    // the handle. Only a refused region is left to delete.
    if (g_setWindowRgn(m_hWnd, hRgn, TRUE) == 0 && hRgn != nullptr) ::DeleteObject(hRgn);
  }
}

}  // namespace Tesva
