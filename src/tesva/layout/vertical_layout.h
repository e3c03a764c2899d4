#pragma once
// Stacks children top to bottom; an optional separator band at the top or
// bottom edge lets the user drag the layout's height.
#include "tesva/layout/linear_layout.h"

namespace Tesva {

class CVerticalLayoutUI : public CLinearLayoutUI<LayoutAxis::Y> {
 public:
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;

  void SetSepHeight(int iHeight) { m_iSepSize = iHeight; }
  int GetSepHeight() const { return GetSepSize(); }
};

}  // namespace Tesva
