#pragma once
// Lines children up left to right; an optional separator band at the left or
// right edge lets the user drag the layout's width.
#include "tesva/layout/linear_layout.h"

namespace Tesva {

class CHorizontalLayoutUI : public CLinearLayoutUI<LayoutAxis::X> {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;

  void SetSepWidth(int iWidth) { m_iSepSize = iWidth; }
  int GetSepWidth() const { return GetSepSize(); }
};

}  // namespace Tesva
