#pragma once
// A combo that draws its drop-down arrow from a strip of five states at its
// right edge and keeps the selected row's text clear of it.
#include "tesva/control/combo.h"

namespace Tesva {

class CComboBoxUI : public CComboUI {
 public:
  CComboBoxUI();
  ~CComboBoxUI() override;

  const wchar_t* GetClass() const override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

  const wchar_t* GetArrowImage() const { return m_sArrowImage; }
  void SetArrowImage(const wchar_t* pStrImage) { m_sArrowImage = pStrImage; }
  int GetArrowWidth() const { return m_nArrowWidth; }

 protected:
  UiString m_sArrowImage;
  int m_nArrowWidth;
};

}  // namespace Tesva
