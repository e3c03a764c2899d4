#pragma once
// A progress bar with a draggable thumb: the value follows the mouse between
// the minimum and the maximum, and the wheel moves it by a step.
#include "tesva/control/progress.h"

namespace Tesva {

class CSliderUI : public CProgressUI {
 public:
  CSliderUI();
  ~CSliderUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void PaintForeImage(HDC hDC) override;

  void SetValue(int nValue);
  int GetChangeStep() const { return m_nStep; }
  void SetChangeStep(int step) { m_nStep = step; }
  SIZE GetThumbSize() const { return m_szThumb; }
  void SetThumbSize(SIZE szXY) { m_szThumb = szXY; }
  RECT GetThumbRect() const;
  UINT GetThumbState() const { return m_uButtonState; }
  const wchar_t* GetThumbImage() const { return m_sThumbImage; }
  void SetThumbImage(const wchar_t* pStrImage);
  const wchar_t* GetThumbHotImage() const { return m_sThumbHotImage; }
  void SetThumbHotImage(const wchar_t* pStrImage);
  const wchar_t* GetThumbPushedImage() const { return m_sThumbPushedImage; }
  void SetThumbPushedImage(const wchar_t* pStrImage);
  bool IsSendMove() const { return m_bSendMove; }
  void SetCanSendMove(bool bCanSend) { m_bSendMove = bCanSend; }

 protected:
  // The value under the pointer; in floating point while pressing and
  // dragging, in integers on release.
  int ValueAt(POINT pt, bool bFloat) const;
  SIZE ScaledThumbSize() const;

  UiSize m_szThumb;
  UINT m_uButtonState;
  int m_nStep;
  UiString m_sThumbImage;
  UiString m_sThumbHotImage;
  UiString m_sThumbPushedImage;
  UiString m_sImageModify;
  bool m_bSendMove;
};

}  // namespace Tesva
