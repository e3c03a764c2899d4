#pragma once
// A button that cross-fades between its normal and hot images when the mouse
// enters and leaves it.
#include "tesva/control/button.h"
#include "tesva/control/ui_animation.h"

namespace Tesva {

class CFadeButtonUI : public CButtonUI, public CUIAnimation {
 public:
  enum { FADE_IN_ID = 8, FADE_OUT_ID = 9, FADE_ELLAPSE = 10, FADE_FRAME_COUNT = 30 };

  CFadeButtonUI();
  ~CFadeButtonUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  void PaintStatusImage(HDC hDC) override;
  void SetNormalImage(const wchar_t* pStrImage) override;

  void OnAnimationStep(int nTotalFrame, int nCurFrame, int nAnimationID) override;

  BYTE GetFadeAlpha() const { return m_bFadeAlpha; }

 protected:
  UiString m_sOldImage;
  UiString m_sNewImage;
  UiString m_sLastImage;
  BYTE m_bFadeAlpha;
  bool m_bMouseHove;
  bool m_bMouseLeave;
};

}  // namespace Tesva
