#pragma once
// A label that shows an IPv4 address and edits it in a native IP address
// control laid over it; the native window hides, rather than closes, when
// the focus leaves it, and shows again on the next click.
#include "tesva/control/native_input.h"

namespace Tesva {

class CIPAddressUI;

// The first address of the local host name, first byte in the high byte; 0
// when the name cannot be resolved.
DWORD GetLocalIpAddress();

class CIPAddressWnd final : public CNativeInputWnd<CIPAddressUI> {
  friend class CIPAddressUI;

 public:
  void Init(CIPAddressUI* pOwner);

  const wchar_t* GetWindowClassName() const override;
  const wchar_t* GetSuperClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
};

class CIPAddressUI : public CNativeInputUI<CIPAddressUI, CIPAddressWnd> {
  friend class CIPAddressWnd;
  friend class CNativeInputUI<CIPAddressUI, CIPAddressWnd>;

 public:
  enum UpdateFlag { IP_NONE = 0, IP_UPDATE = 1, IP_DELETE = 2, IP_KEEP = 3 };

  CIPAddressUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;

  DWORD GetIP() const { return m_dwIP; }
  // Stores the address and shows it.
  void SetIP(DWORD dwIP);
  void UpdateText();

 protected:
  void OpenNativeWindow();

  DWORD m_dwIP;
  int m_nIPUpdateFlag;
};

}  // namespace Tesva
