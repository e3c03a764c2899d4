#pragma once
// A tab layout that slides the newly selected page in from the side it comes
// from (from the right or below for a later page).
#include "tesva/control/ui_animation.h"
#include "tesva/layout/tab_layout.h"

namespace Tesva {

class CAnimationTabLayoutUI : public CTabLayoutUI, public CUIAnimation {
 public:
  CAnimationTabLayoutUI();
  ~CAnimationTabLayoutUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  bool SelectItem(int iIndex) override;
  using CTabLayoutUI::SelectItem;

  void OnAnimationStep(int nTotalFrame, int nCurFrame, int nAnimationID) override;
  void OnAnimationStop(int nAnimationID) override;

  bool IsVerticalDirection() const { return m_bIsVerticalDirection; }
  int GetDirection() const { return m_nPositiveDirection; }

 protected:
  enum { kTabAnimationId = 1, kTabAnimationElapse = 10, kTabAnimationFrames = 15 };
  void AnimationSwitch();

  bool m_bIsVerticalDirection;
  int m_nPositiveDirection;
  RECT m_rcCurPos;
  RECT m_rcItemOld;
  CControlUI* m_pCurrentControl;
  bool m_bControlVisibleFlag;
};

}  // namespace Tesva
