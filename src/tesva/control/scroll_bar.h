/*
 * Declares a control that keeps three kinds of state: the scroll values, the rectangles derived
 * from them, and a state word with four images for each part. The setters that affect the layout
 * are defined in the .cpp file because they must recompute the rectangles, while SetLineSize only
 * stores a number for the next press. The rectangle getters return what the last SetPos worked
 * out.
 */
#pragma once
// The scroll bar of a container's overflow (or a stand-alone bar): two arrow
// buttons, a thumb dragged on a 50 ms timer, and a rail grip.
#include "tesva/core/control.h"

namespace Tesva {

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  CScrollBarUI();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;

  CContainerUI* GetOwner() const { return m_pOwner; }
  void SetOwner(CContainerUI* pOwner) { m_pOwner = pOwner; }
  void SetVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  void SetFocus() override;

  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool bHorizontal = true);
  int GetScrollRange() const { return static_cast<int>(m_nRange); }
  void SetScrollRange(int nRange);
  int GetScrollPos() const { return m_nScrollPos; }
  void SetScrollPos(int nPos);
  int GetLineSize() const { return m_nLineSize; }
  void SetLineSize(int nSize) { m_nLineSize = nSize; }
  bool IsShowScrollbar() const { return m_bShowScrollbar; }
  void SetShowScrollbar(bool bShow);
  bool GetShowButton1() const { return m_bShowButton1; }
  void SetShowButton1(bool bShow);
  bool GetShowButton2() const { return m_bShowButton2; }
  void SetShowButton2(bool bShow);
  const RECT& GetButton1Rect() const { return m_rcButton1; }
  const RECT& GetButton2Rect() const { return m_rcButton2; }
  const RECT& GetThumbRect() const { return m_rcThumb; }
  UINT GetThumbState() const { return m_uThumbState; }

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;

 protected:
  enum { DEFAULT_SCROLLBAR_SIZE = 16, DEFAULT_TIMERID = 10 };

  void PaintBk(HDC hDC);
  void PaintButton1(HDC hDC);
  void PaintButton2(HDC hDC);
  void PaintThumb(HDC hDC);
  void PaintRail(HDC hDC);
  bool PaintPart(HDC hDC, const RECT& rcPart, UINT& uState, UiString* images);
  void SendScroll();

  bool m_bShowScrollbar;
  bool m_bHorizontal;
  // Not negative, as SetScrollRange raises negative values to 0. It is 64-bit so that products
  // with pixel lengths do not overflow; GetScrollRange narrows it back to int.
  long long m_nRange;
  // Kept within 0..m_nRange by both setters.
  int m_nScrollPos;
  int m_nLineSize;
  // May be null for a stand-alone bar. The bar only borrows the pointer and does not delete it.
  CContainerUI* m_pOwner;
  POINT m_ptLastMouse;
  // The position when the drag began; the timer adds m_nLastScrollOffset to it.
  int m_nLastScrollPos;
  int m_nLastScrollOffset;
  int m_nScrollRepeatDelay;
  // Indexed normal, hot, pushed, disabled, as are the other image arrays.
  UiString m_sBkImages[4];
  bool m_bShowButton1;
  UiRect m_rcButton1;
  UINT m_uButton1State;
  UiString m_sButton1Images[4];
  bool m_bShowButton2;
  UiRect m_rcButton2;
  UINT m_uButton2State;
  UiString m_sButton2Images[4];
  UiRect m_rcThumb;
  UINT m_uThumbState;
  UiString m_sThumbImages[4];
  UiString m_sRailImages[4];
  // Scratch text for the "dest" rectangle, rewritten for each part that is painted.
  UiString m_sImageModify;
};

}  // namespace Tesva
