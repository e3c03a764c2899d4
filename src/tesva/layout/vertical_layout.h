#pragma once
// Stacks children top to bottom; an optional separator band at the top or
// bottom edge lets the user drag the layout's height.
#include "tesva/core/container.h"

namespace Tesva {

template <class Axis>
struct SeparatorDrag;

class CVerticalLayoutUI : public CContainerUI {
 public:
  CVerticalLayoutUI();
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;

  void SetSepHeight(int iHeight) { m_iSepHeight = iHeight; }
  int GetSepHeight() const;
  void SetSepImmMode(bool bImmediately);
  bool IsSepImmMode() const { return m_bImmMode; }
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void DoEvent(UiEvent& event) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoPostPaint(HDC hDC, const RECT& rcPaint) override;
  RECT GetThumbRect(bool bUseNew = false) const;

 protected:
  template <class Axis>
  friend struct SeparatorDrag;

  int m_iSepHeight;
  UINT m_uButtonState;
  POINT m_ptLastMouse;
  UiRect m_rcNewPos;
  bool m_bImmMode;
};

}  // namespace Tesva
