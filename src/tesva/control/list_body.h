#pragma once
// The body of a list: stacks and scrolls the rows and keeps the header and
// the column rectangles in step with its horizontal scrolling.
#include "tesva/layout/vertical_layout.h"

namespace Tesva {

class CListUI;

class CListBodyUI : public CVerticalLayoutUI {
 public:
  explicit CListBodyUI(CListUI* pOwner);
  ~CListBodyUI() override;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(UiEvent& event) override;
  void SetScrollPos(SIZE szPos, bool bMsg = true) override;
  int GetScrollStepSize() const override;

 protected:
  CListUI* m_pOwner;
};

}  // namespace Tesva
