#pragma once
// A label that shows an IPv4 address and edits it in a native IP address
// control laid over it; the native window hides, rather than closes, when
// the focus leaves it, and shows again on the next click.
#include "tesva/control/label.h"
#include "tesva/core/window_wnd.h"

namespace Tesva {

class CIPAddressUI;

// The first address of the local host name, first byte in the high byte; 0
// when the name cannot be resolved.
DWORD GetLocalIpAddress();

class CIPAddressWnd final : public CWindowWnd {
  friend class CIPAddressUI;

 public:
  CIPAddressWnd();
  void Init(CIPAddressUI* pOwner);

  const wchar_t* GetWindowClassName() const override;
  const wchar_t* GetSuperClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  CIPAddressUI* m_pOwner;
  HBRUSH m_hBkBrush;
  bool m_bInit;
};

class CIPAddressUI : public CLabelUI {
  friend class CIPAddressWnd;

 public:
  enum UpdateFlag { IP_NONE = 0, IP_UPDATE = 1, IP_DELETE = 2, IP_KEEP = 3 };

  CIPAddressUI();
  ~CIPAddressUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;

  DWORD GetIP() const { return m_dwIP; }
  // Stores the address and shows it.
  void SetIP(DWORD dwIP);
  void UpdateText();
  CIPAddressWnd* GetNativeWindow() const { return m_pWindow; }

 protected:
  void OpenNativeWindow();

  DWORD m_dwIP;
  int m_nIPUpdateFlag;
  CIPAddressWnd* m_pWindow;
};

}  // namespace Tesva
