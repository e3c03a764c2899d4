/*
 * Holds a time value, shows it as label text and lends it to a native picker for editing. Init
 * loads the value into the picker and keeps a copy; the picker's changes come back as reflected
 * notifications, are stored in the owner and turned into text by UpdateText. Escape puts the copy
 * back instead. UpdateText acts on m_nDTUpdateFlag, so the flag has to be set before each call.
 */
#include "tesva/control/date_time.h"

#include <commctrl.h>

#include <cwchar>

#include "tesva/control/text_input.h"
#include "tesva/core/paint_manager.h"

namespace Tesva {
namespace {
// The picker's WM_NOTIFY goes to its parent; this is the message under which it comes back to the
// picker itself.
constexpr UINT kReflectedNotify = 0x2000 + WM_NOTIFY;
}  // namespace

const wchar_t* CDateTimeWnd::GetWindowClassName() const { return L"DateTimeWnd"; }
const wchar_t* CDateTimeWnd::GetSuperClassName() const { return DATETIMEPICK_CLASSW; }

RECT CDateTimeWnd::CalPos() {
  return ClipToAncestors(m_pOwner, m_pOwner->GetPos());
}

void CDateTimeWnd::Init(CDateTimeUI* pOwner) {
  m_pOwner = pOwner;
  m_pOwner->m_nDTUpdateFlag = CDateTimeUI::DT_NONE;
  CPaintManagerUI* pm = pOwner->GetManager();
  // A second call with the window already there skips creation and just reloads the format and the
  // value.
  if (m_hWnd == nullptr) {
    RECT rc = CalPos();
    Create(pm->GetPaintWindow(), nullptr, WS_CHILD, 0, rc);
    if (m_hWnd == nullptr) return;
    SetNativeWindowFont(m_hWnd, pm, pOwner->GetFont());
  }
  // An empty text means no value is on show, so editing starts from the present time.
  if (pOwner->GetText().IsEmpty()) ::GetLocalTime(&pOwner->m_sysTime);
  ::SendMessageW(m_hWnd, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(pOwner->GetTimeFormat()));
  // Copied after the possible reset above, so Escape returns to the value the picker opened with.
  m_oldSysTime = pOwner->m_sysTime;
  ::SendMessageW(m_hWnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&pOwner->m_sysTime));
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  ::SetFocus(m_hWnd);
  m_bInit = true;
}

void CDateTimeWnd::ReadTimeIntoOwner() {
  if (m_pOwner == nullptr) return;
  SYSTEMTIME time{};
  // If the picker reports no valid time, the owner keeps its earlier one and the text is rebuilt
  // from that.
  if (::SendMessageW(m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) == GDT_VALID) {
    m_pOwner->m_sysTime = time;
  }
  m_pOwner->m_nDTUpdateFlag = CDateTimeUI::DT_UPDATE;
  m_pOwner->UpdateText();
}

LRESULT CDateTimeWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
    if (m_pOwner != nullptr) {
      m_pOwner->m_sysTime = m_oldSysTime;
      m_pOwner->m_nDTUpdateFlag = CDateTimeUI::DT_UPDATE;
      m_pOwner->UpdateText();
    }
    // Posted, not sent, so this message is finished before the window starts to close.
    PostMessage(WM_CLOSE);
    return 0;
  }
  // Only the manager's own reflection, on this thread, carries a header: one
  // sent from another thread or program carries any pointer.
  if (uMsg == kReflectedNotify && ::InSendMessageEx(nullptr) == ISMEX_NOSEND) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->hwndFrom == m_hWnd) {
      if (header->code == DTN_DATETIMECHANGE) {
        ReadTimeIntoOwner();
      } else if (header->code == DTN_DROPDOWN) {
        // The open calendar can take the focus; while this is set, the WM_KILLFOCUS branch below
        // does not close the picker under it.
        m_bDropOpen = true;
      } else if (header->code == DTN_CLOSEUP) {
        ReadTimeIntoOwner();
        PostMessage(WM_CLOSE);
        m_bDropOpen = false;
      }
    }
  } else if (uMsg == WM_KILLFOCUS && !m_bDropOpen) {
    // Some pickers hand the focus to their calendar before they report the
    // drop-down: that is no reason to close.
    HWND calendar = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, DTM_GETMONTHCAL, 0, 0));
    if (calendar == nullptr || reinterpret_cast<HWND>(wParam) != calendar) PostMessage(WM_CLOSE);
  }
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

CDateTimeUI::CDateTimeUI()
    : m_sysTime{}, m_nDTUpdateFlag(DT_NONE), m_bReadOnly(false), m_sTimeFormat(L"yyyy-MM-dd HH:mm:ss") {
  ::GetLocalTime(&m_sysTime);
  // UpdateText leaves the text alone under DT_NONE, so the flag is raised for this one call and
  // dropped again.
  m_nDTUpdateFlag = DT_UPDATE;
  UpdateText();
  m_nDTUpdateFlag = DT_NONE;
}

const wchar_t* CDateTimeUI::GetClass() const { return L"DateTimeUI"; }

void* CDateTimeUI::GetInterface(const wchar_t* pstrName) {
  if (wcscmp(pstrName, L"DateTime") == 0) return static_cast<CDateTimeUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

void CDateTimeUI::SetTime(const SYSTEMTIME& time) {
  m_sysTime = time;
  m_nDTUpdateFlag = DT_UPDATE;
  UpdateText();
  m_nDTUpdateFlag = DT_NONE;
}

void CDateTimeUI::SetReadOnly(bool bReadOnly) {
  m_bReadOnly = bReadOnly;
  Invalidate();
}

void CDateTimeUI::SetTimeFormat(const wchar_t* pstrFormat) {
  // Null is stored as an empty format, which UpdateText shows as the full date and time.
  m_sTimeFormat = pstrFormat ? pstrFormat : L"";
  Invalidate();
  m_nDTUpdateFlag = DT_UPDATE;
  UpdateText();
  m_nDTUpdateFlag = DT_NONE;
}

// Builds the label text from m_sysTime. Two formats are known by name, whatever their case; any
// other gives the full date and time. 5 March 2024 under yyyy-MM-dd becomes 2024-03-05.
void CDateTimeUI::UpdateText() {
  if (m_nDTUpdateFlag == DT_DELETE) {
    SetText(L"");
  } else if (m_nDTUpdateFlag == DT_UPDATE) {
    // _snwprintf adds no terminator when it runs out of room; the limit of 63 leaves the last zero
    // in place.
    wchar_t text[64] = {0};
    if (_wcsicmp(m_sTimeFormat, L"yyyy-MM-dd") == 0) {
      _snwprintf(text, 63, L"%4d-%02d-%02d", m_sysTime.wYear, m_sysTime.wMonth, m_sysTime.wDay);
    } else if (_wcsicmp(m_sTimeFormat, L"HH:mm:ss") == 0) {
      _snwprintf(text, 63, L"%02d:%02d:%02d", m_sysTime.wHour, m_sysTime.wMinute, m_sysTime.wSecond);
    } else {
      _snwprintf(text, 63, L"%4d-%02d-%02d %02d:%02d:%02d", m_sysTime.wYear, m_sysTime.wMonth, m_sysTime.wDay,
                 m_sysTime.wHour, m_sysTime.wMinute, m_sysTime.wSecond);
    }
    SetText(text);
  }
}

void CDateTimeUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_pWindow != nullptr) {
    // CalPos reads the control's position, so the base class has to store the new one first.
    RECT pos = m_pWindow->CalPos();
    ::SetWindowPos(*m_pWindow, nullptr, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CDateTimeUI::OpenNativeWindow() {
  if (OpenWindow(true)) m_pWindow->ShowWindow(true, true);
}

// No text cursor over the picker.
void CDateTimeUI::DoEvent(UiEvent& event) { DoReopeningInputEvent(event, false); }

void CDateTimeUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"timeformat") == 0) SetTimeFormat(pstrValue);
  else if (_wcsicmp(pstrName, L"readonly") == 0) SetReadOnly(_wcsicmp(pstrValue, L"true") == 0);
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace Tesva
