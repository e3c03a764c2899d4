#pragma once
// What the vertical and horizontal layouts share: the two-pass distribution
// of the length along the layout's axis and the separator band at one of its
// edges. Both are written once here for an axis; the two layouts add only
// their names and the attribute that sizes the band.
#include "tesva/core/container.h"

namespace Tesva {

template <class Axis>
struct SeparatorDrag;

enum class LayoutAxis { X, Y };

template <LayoutAxis kAxis>
class CLinearLayoutUI : public CContainerUI {
 public:
  UINT GetControlFlags() const override;
  void SetSepImmMode(bool bImmediately);
  bool IsSepImmMode() const { return m_bImmMode; }
  // The band's thickness, scaled; negative puts it at the near edge.
  int GetSepSize() const { return ScaleValue(m_iSepSize); }
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void DoEvent(UiEvent& event) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoPostPaint(HDC hDC, const RECT& rcPaint) override;
  RECT GetThumbRect(bool bUseNew = false) const;

 protected:
  template <class Axis>
  friend struct SeparatorDrag;

  CLinearLayoutUI() = default;

  int m_iSepSize = 0;
  UINT m_uButtonState = 0;
  POINT m_ptLastMouse{0, 0};
  UiRect m_rcNewPos;
  bool m_bImmMode = false;
};

extern template class CLinearLayoutUI<LayoutAxis::X>;
extern template class CLinearLayoutUI<LayoutAxis::Y>;

}  // namespace Tesva
