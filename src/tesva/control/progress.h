#pragma once
// A value between a minimum and a maximum shown as the filled part of the
// control, in the fore colour or the fore image, with an optional percentage.
#include "tesva/control/label.h"

namespace Tesva {

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();
  ~CProgressUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void PaintForeColor(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;
  virtual void UpdateText();

  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool bHorizontal = true);
  bool IsStretchForeImage() const { return m_bStretchForeImage; }
  void SetStretchForeImage(bool bStretchForeImage = true);
  int GetMinValue() const { return m_nMin; }
  void SetMinValue(int nMin);
  int GetMaxValue() const { return m_nMax; }
  void SetMaxValue(int nMax);
  int GetValue() const { return m_nValue; }
  void SetValue(int nValue);
  bool IsShowText() const { return m_bShowText; }
  void SetShowText(bool bShowText = true);

 protected:
  // An empty or inverted range becomes one unit wide; the value is kept in it.
  void NormaliseRange();

  bool m_bShowText;
  bool m_bHorizontal;
  bool m_bStretchForeImage;
  int m_nMax;
  int m_nMin;
  int m_nValue;
  UiString m_sForeImageModify;
};

}  // namespace Tesva
