#pragma once
// A vertical layout framed by a border drawn 5 pixels inside its rectangle,
// with its text as a caption over the top line of the frame.
#include "tesva/layout/vertical_layout.h"

namespace Tesva {

class CGroupBoxUI : public CVerticalLayoutUI {
 public:
  CGroupBoxUI();
  ~CGroupBoxUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void PaintText(HDC hDC) override;
  void PaintBorder(HDC hDC) override;

  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(DWORD dwTextColor);
  DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetDisabledTextColor(DWORD dwTextColor);
  int GetFont() const { return m_iFont; }
  void SetFont(int index);
  // The caption's measured size within the available width.
  SIZE CalcrectSize(SIZE szAvailable);

 protected:
  DWORD m_dwTextColor;
  DWORD m_dwDisabledTextColor;
  int m_iFont;
  UINT m_uTextStyle;
};

}  // namespace Tesva
