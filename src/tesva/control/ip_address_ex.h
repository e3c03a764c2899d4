#pragma once
// An IPv4 address edited in place, without a native window: four sections
// separated by dots, one of them active, fed by digits, arrow keys, the
// mouse and the wheel. The text is always the address in dotted form.
#include "tesva/control/edit.h"

namespace Tesva {

class CIPAddressExUI : public CEditUI {
 public:
  CIPAddressExUI();
  ~CIPAddressExUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  void PaintText(HDC hDC) override;

  // Section 1 to 4; 0 for none.
  int GetActiveSection() const { return m_nActiveSection; }
  int GetOctet(int index) const { return (index >= 0 && index < 4) ? m_nip[index] : 0; }
  void UpdateText();

 protected:
  void UpdateNum();
  void IncNum();
  void DecNum();
  void CharToNum(UINT key);
  // Commits the digits typed into the active section, if any.
  void CommitTyped();

  int m_nip[4];
  int m_nActiveSection;
  wchar_t m_chNum;
  UiString m_strNum;
};

}  // namespace Tesva
