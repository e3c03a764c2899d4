#pragma once
// Lines children up left to right; an optional separator band at the left or
// right edge lets the user drag the layout's width.
#include "tesva/core/container.h"

namespace Tesva {

template <class Axis>
struct SeparatorDrag;

class CHorizontalLayoutUI : public CContainerUI {
 public:
  CHorizontalLayoutUI();
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;

  void SetSepWidth(int iWidth) { m_iSepWidth = iWidth; }
  int GetSepWidth() const;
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

  int m_iSepWidth;
  UINT m_uButtonState;
  POINT m_ptLastMouse;
  UiRect m_rcNewPos;
  bool m_bImmMode;
};

}  // namespace Tesva
