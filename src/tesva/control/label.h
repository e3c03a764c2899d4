#pragma once
// One text in one font, plain or marked up, that can size itself to its
// text; the base of every control that shows a text.
#include "tesva/core/control.h"

namespace Tesva {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  ~CLabelUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;
  void SetText(const wchar_t* pstrText) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void PaintText(HDC hDC) override;

  virtual bool IsAutoCalcWidth() const;
  virtual void SetAutoCalcWidth(bool bAutoCalcWidth);
  virtual bool IsAutoCalcHeight() const;
  virtual void SetAutoCalcHeight(bool bAutoCalcHeight);

  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(DWORD dwTextColor);
  DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetDisabledTextColor(DWORD dwTextColor);
  int GetFont() const { return m_iFont; }
  void SetFont(int index);
  UINT GetTextStyle() const { return m_uTextStyle; }
  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);
  bool IsShowHtml() const { return m_bShowHtml; }
  void SetShowHtml(bool bShowHtml = true);

 protected:
  // Replaces colours of 0 by the manager's defaults, once and for good.
  void ResolveDefaultColors();

  DWORD m_dwTextColor;
  DWORD m_dwDisabledTextColor;
  int m_iFont;
  UINT m_uTextStyle;
  UiRect m_rcTextPadding;
  bool m_bShowHtml;
  bool m_bAutoCalcWidth;
  bool m_bAutoCalcHeight;
  UiSize m_szAvailableLast;
  UiSize m_szEstimated;
  bool m_bNeedEstimateSize;
};

}  // namespace Tesva
