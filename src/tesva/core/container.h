#pragma once
// A control that owns an ordered list of children, with inset, child gap,
// alignment, optional scroll bars and the placement of floating children.
#include "tesva/core/control.h"
#include "tesva/utils/ui_ptr_array.h"

namespace Tesva {

class CScrollBarUI;

class IContainerUI {
 public:
  virtual CControlUI* GetItemAt(int iIndex) const = 0;
  virtual int GetItemIndex(CControlUI* pControl) const = 0;
  virtual bool SetItemIndex(CControlUI* pControl, int iIndex) = 0;
  virtual int GetCount() const = 0;
  virtual bool Add(CControlUI* pControl) = 0;
  virtual bool AddAt(CControlUI* pControl, int iIndex) = 0;
  virtual bool Remove(CControlUI* pControl) = 0;
  virtual bool RemoveAt(int iIndex) = 0;
  virtual void RemoveAll() = 0;
};

class CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;

  CControlUI* GetItemAt(int iIndex) const override;
  int GetItemIndex(CControlUI* pControl) const override;
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  int GetCount() const override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;

  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  RECT GetClientPos() const override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternalVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnabled) override;
  void SetMouseEnabled(bool bEnable = true) override;
  CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;

  virtual RECT GetInset() const;
  virtual void SetInset(RECT rcInset);
  virtual int GetChildPadding() const;
  virtual void SetChildPadding(int iPadding);
  virtual UINT GetChildAlign() const;
  virtual void SetChildAlign(UINT iAlign);
  virtual UINT GetChildVAlign() const;
  virtual void SetChildVAlign(UINT iVAlign);
  virtual bool IsAutoDestroy() const;
  virtual void SetAutoDestroy(bool bAuto);
  virtual bool IsDelayedDestroy() const;
  virtual void SetDelayedDestroy(bool bDelayed);
  virtual bool IsMouseChildEnabled() const;
  virtual void SetMouseChildEnabled(bool bEnable = true);
  virtual int FindSelectable(int iIndex, bool bForward = true) const;
  virtual SIZE GetScrollPos() const;
  virtual SIZE GetScrollRange() const;
  virtual void SetScrollPos(SIZE szPos, bool bMsg = true);
  virtual void SetScrollStepSize(int nSize);
  virtual int GetScrollStepSize() const;
  virtual void LineUp();
  virtual void LineDown();
  virtual void PageUp();
  virtual void PageDown();
  virtual void HomeUp();
  virtual void EndDown();
  virtual void LineLeft();
  virtual void LineRight();
  virtual void PageLeft();
  virtual void PageRight();
  virtual void HomeLeft();
  virtual void EndRight();
  virtual void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
  virtual CScrollBarUI* GetVerticalScrollBar() const;
  virtual CScrollBarUI* GetHorizontalScrollBar() const;
  virtual void SetFloatPos(int iIndex);
  virtual void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);

  bool IsFixedScrollbar() const { return m_bFixedScrollbar; }
  void SetFixedScrollbar(bool bFixed);
  bool IsShowScrollbar() const { return m_bShowScrollbar; }
  void SetShowScrollbar(bool bShow);

 protected:
  // The client rect: the position less the inset and the visible bars.
  RECT ClientRectUnscrolled() const;
  // Every visible child at the top left of client, as large as client
  // within its own limits; a floating child at its own place.
  void PlaceItemsIn(const RECT& client);
  // The child at iIndex when it takes part in the layout's flow; null for
  // an invisible child and for a floating one, which this places at its own
  // spot (SetFloatPos).
  CControlUI* FlowItemAt(int iIndex);
  // Moves the visible bars to szPos and the children with them; the shift,
  // 0 by 0 when neither bar moved (then nothing is repainted).
  SIZE ScrollItemsTo(SIZE szPos);
  // Moves the visible bars only; the shift of each.
  SIZE MoveScrollBarsTo(SIZE szPos);
  void ScrollToEnd(bool vertical, bool toEnd);
  // Line, page, start or end of the axis for a key or wheel event; false
  // when the event is none of those.
  bool ScrollOnInput(const UiEvent& event, bool vertical);
  void EnableOneScrollBar(CScrollBarUI*& bar, bool enable, bool horizontal);
  void ApplyScrollBarStyle(CScrollBarUI* bar, const wchar_t* pstrValue);
  bool PaintItemsClipped(HDC hDC, const RECT& rcPaint, const RECT* visible, const RECT& client,
                         CControlUI* pStopControl);
  // The visible bars; false when the stop control was reached.
  bool PaintScrollBars(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl);
  void DestroyChild(CControlUI* pControl);
  int LineStep(bool vertical) const;
  int PageStep(bool vertical) const;
  void ScrollBy(int cx, int cy);
  void UpdateScrollBar(CScrollBarUI* bar, int available, int required, RECT rcBar);

  UiPtrArray m_items;
  UiRect m_rcInset;
  int m_iChildPadding;
  UINT m_iChildAlign;
  UINT m_iChildVAlign;
  bool m_bAutoDestroy;
  bool m_bDelayedDestroy;
  bool m_bMouseChildEnabled;
  int m_nScrollStepSize;
  bool m_bFixedScrollbar;
  bool m_bShowScrollbar;
  CScrollBarUI* m_pVerticalScrollBar;
  CScrollBarUI* m_pHorizontalScrollBar;
  UiString m_sVerticalScrollBarStyle;
  UiString m_sHorizontalScrollBarStyle;
};

}  // namespace Tesva
