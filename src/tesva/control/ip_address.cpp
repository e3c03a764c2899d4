// winsock2 must come before windows.h, which the header pulls in.
#include <winsock2.h>

#include "tesva/control/ip_address.h"

#include <commctrl.h>

#include <cwchar>

#include "tesva/control/text_input.h"
#include "tesva/core/paint_manager.h"

namespace Tesva {
namespace {
// The native control reports to its parent with WM_COMMAND; this is that message as it comes back
// to the control itself, raised by 0x2000.
constexpr UINT kReflectedCommand = 0x2000 + WM_COMMAND;
}  // namespace

DWORD GetLocalIpAddress() {
  WSADATA data{};
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  DWORD address = 0;
  char name[255] = {0};
  // The last byte of the buffer is held back and stays zero, so the name is terminated even if it
  // fills the rest.
  if (::gethostname(name, sizeof(name) - 1) == 0) {
    hostent* host = ::gethostbyname(name);
    if (host != nullptr && host->h_addr_list != nullptr && host->h_addr_list[0] != nullptr && host->h_length >= 4) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(host->h_addr_list[0]);
      address = (static_cast<DWORD>(bytes[0]) << 24) | (static_cast<DWORD>(bytes[1]) << 16) |
                (static_cast<DWORD>(bytes[2]) << 8) | bytes[3];
    }
  }
  ::WSACleanup();
  return address;
}

const wchar_t* CIPAddressWnd::GetWindowClassName() const { return L"IPAddressWnd"; }
const wchar_t* CIPAddressWnd::GetSuperClassName() const { return WC_IPADDRESSW; }

// Creates the native window on the first call and reuses it while it exists; later calls load the
// address again, show the window and take the focus. If creation fails, m_hWnd stays null and
// nothing is loaded.
void CIPAddressWnd::Init(CIPAddressUI* pOwner) {
  m_pOwner = pOwner;
  // IP_NONE lets the next loss of focus read the address back; any other value blocks that.
  m_pOwner->m_nIPUpdateFlag = CIPAddressUI::IP_NONE;
  CPaintManagerUI* pm = pOwner->GetManager();
  if (m_hWnd == nullptr) {
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_INTERNET_CLASSES;
    // This registers the native class, which has to exist before Create can build a window on it.
    if (::InitCommonControlsEx(&icc)) {
      Create(pm->GetPaintWindow(), nullptr, WS_CHILD | WS_GROUP | WS_TABSTOP, 0, pOwner->GetPos());
    }
    if (m_hWnd == nullptr) return;
    SetNativeWindowFont(m_hWnd, pm, pOwner->GetFont());
  }
  // An empty text, as left by a deletion, makes the editing start from the local address instead
  // of the old m_dwIP.
  if (pOwner->GetText().IsEmpty()) pOwner->m_dwIP = GetLocalIpAddress();
  ::SendMessageW(m_hWnd, IPM_SETADDRESS, 0, static_cast<LPARAM>(pOwner->m_dwIP));
  ::ShowWindow(m_hWnd, SW_SHOW);
  ::SetFocus(m_hWnd);
  m_bInit = true;
}

LRESULT CIPAddressWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The control closes through the reflected EN_KILLFOCUS below, which
  // knows whether the focus only moved between its own fields.
  if (uMsg == WM_KILLFOCUS) return 0;
  if (uMsg == WM_KEYUP && (wParam == VK_BACK || wParam == VK_DELETE || wParam == VK_ESCAPE)) {
    LRESULT lRes = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    if (m_pOwner != nullptr) {
      if (wParam == VK_ESCAPE) {
        m_pOwner->m_nIPUpdateFlag = CIPAddressUI::IP_KEEP;
      } else {
        // The flag is set before the close is posted, so a focus loss during closing finds it and
        // does not write the address back over the cleared text.
        m_pOwner->m_nIPUpdateFlag = CIPAddressUI::IP_DELETE;
        m_pOwner->UpdateText();
      }
    }
    PostMessage(WM_CLOSE);
    return lRes;
  }
  if (uMsg == kReflectedCommand && HIWORD(wParam) == EN_KILLFOCUS) {
    // Walks from the focused window up through its parents. If that reaches this control, the
    // focus went to one of its own fields and editing goes on.
    for (HWND focus = ::GetFocus(); focus != nullptr; focus = ::GetParent(focus)) {
      if (focus == m_hWnd) return 0;
    }
    LRESULT lRes = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    if (m_pOwner != nullptr && m_pOwner->m_nIPUpdateFlag == CIPAddressUI::IP_NONE) {
      DWORD address = 0;
      ::SendMessageW(m_hWnd, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
      m_pOwner->m_dwIP = address;
      m_pOwner->m_nIPUpdateFlag = CIPAddressUI::IP_UPDATE;
      m_pOwner->UpdateText();
    }
    ::ShowWindow(m_hWnd, SW_HIDE);
    return lRes;
  }
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// UpdateText does nothing under IP_NONE, so the flag is IP_UPDATE while the first text is built.
CIPAddressUI::CIPAddressUI() : m_dwIP(GetLocalIpAddress()), m_nIPUpdateFlag(IP_UPDATE) {
  UpdateText();
  m_nIPUpdateFlag = IP_NONE;
}

const wchar_t* CIPAddressUI::GetClass() const { return L"IPAddressUI"; }

void* CIPAddressUI::GetInterface(const wchar_t* pstrName) {
  if (wcscmp(pstrName, L"IPAddress") == 0) return static_cast<CIPAddressUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

void CIPAddressUI::SetIP(DWORD dwIP) {
  m_dwIP = dwIP;
  m_nIPUpdateFlag = IP_UPDATE;
  UpdateText();
  m_nIPUpdateFlag = IP_NONE;
}

// Acts on the flag: IP_DELETE clears the text, IP_UPDATE rewrites it from m_dwIP, and IP_NONE and
// IP_KEEP leave it alone. With m_dwIP at 0x0A000001 the text becomes 10.0.0.1.
void CIPAddressUI::UpdateText() {
  if (m_nIPUpdateFlag == IP_DELETE) {
    SetText(L"");
  } else if (m_nIPUpdateFlag == IP_UPDATE) {
    wchar_t text[32] = {0};
    _snwprintf(text, 31, L"%d.%d.%d.%d", static_cast<int>((m_dwIP >> 24) & 0xFF), static_cast<int>((m_dwIP >> 16) & 0xFF),
               static_cast<int>((m_dwIP >> 8) & 0xFF), static_cast<int>(m_dwIP & 0xFF));
    SetText(text);
  }
}

// The native window outlives a focus loss (it only hides) and is shown
// again on the next click.
void CIPAddressUI::OpenNativeWindow() {
  if (OpenWindow(true)) m_pWindow->ShowWindow(true, true);
}

void CIPAddressUI::DoEvent(UiEvent& event) { DoReopeningInputEvent(event, true); }

void CIPAddressUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  CLabelUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace Tesva
