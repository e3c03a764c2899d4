/*
 * Declares the row controls, each of them a control and a list item at once, so an owner can drive
 * it through IListItemUI while it sits in the control tree. The text rows form one chain in which
 * a class overrides part of the drawing, sizing and event handling of the class before it. The
 * container row starts from a horizontal layout instead and declares the same item state again. A
 * row gets its place and its owner through SetIndex and SetOwner, and its drawing depends on both.
 */
#pragma once
// The rows of lists and combos: a plain row, a one-text row, a row with one
// text per column, and a row that holds any controls aligned to the columns.
#include "tesva/control/list.h"
#include "tesva/layout/horizontal_layout.h"

namespace Tesva {

class CListElementUI : public CControlUI, public IListItemUI {
 public:
  CListElementUI();
  ~CListElementUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void SetVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;

  int GetIndex() const override;
  void SetIndex(int iIndex) override;
  IListOwnerUI* GetOwner() override;
  void SetOwner(CControlUI* pOwner) override;
  bool IsSelected() const override;
  bool Select(bool bSelect = true) override;
  bool SetSelectedFlag(bool bSelect = true) override;
  bool IsExpanded() const override;
  bool Expand(bool bExpand = true) override;

  UINT GetButtonState() const { return m_uButtonState; }
  void InvalidateInParent();

 protected:
  // Must match the row's place in the list: the extended row hands it to BeginCellEdit, and
  // CListExUI later finds the row again with GetItemAt on that number.
  int m_iIndex;
  bool m_bSelected;
  // UISTATE_ bits. In the extended row UISTATE_HOT picks the hover text colour, unless the row is
  // selected or disabled.
  UINT m_uButtonState;
  // Null while the row has no owner, so code that needs the column layout has to test it first.
  IListOwnerUI* m_pOwner;
};

class CListLabelElementUI : public CListElementUI {
 public:
  CListLabelElementUI();
  ~CListLabelElementUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  void DrawRowText(HDC hDC, const RECT& rcItem) override;

  void DrawRowBackground(HDC hDC, const RECT& rcItem);

 protected:
  // Selects on a press: extends the owner's selection with Ctrl or Shift held.
  void SelectOnPress();
};

class CListTextElementUI : public CListLabelElementUI {
 public:
  // Capacity of the link tables for the whole row, not per cell: a row whose first cell holds 6
  // links has 2 slots left for its other cells.
  static constexpr int kMaxLinks = 8;

  CListTextElementUI();
  ~CListTextElementUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;
  void DoEvent(UiEvent& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void SetOwner(CControlUI* pOwner) override;
  void DrawRowText(HDC hDC, const RECT& rcItem) override;

  using CListLabelElementUI::GetText;
  // The column's text; null when the column has none.
  const wchar_t* GetText(int iIndex) const;
  void SetText(int iIndex, const wchar_t* pstrText);
  DWORD GetTextColor(int iIndex) const;
  void SetTextColor(int iIndex, DWORD dwTextColor);
  int GetLinkCount() const { return m_nLinks; }
  int GetHoveredLink() const { return m_nHoverLink; }

 protected:
  // A link's cursor, click notification and hover; true when the event was
  // used up.
  bool DoLinkEvent(UiEvent& event);

  // Count of used slots at the front of m_rcLinks and m_sLinks. The extended row counts it afresh
  // at each drawing of its text.
  int m_nLinks;
  UiRect m_rcLinks[kMaxLinks];
  // Parallel to m_rcLinks: the same index gives the text and the rectangle of one link.
  UiString m_sLinks[kMaxLinks];
  int m_nHoverLink;
  IListUI* m_pOwnerList;
  // One UiString pointer per column. A null slot means the column has no text.
  UiPtrArray m_aTexts;
  UiPtrArray m_aTextColors;
};

// Does not derive from CListElementUI, so code that needs any kind of row should go through
// IListItemUI.
class CListContainerElementUI : public CHorizontalLayoutUI, public IListItemUI {
 public:
  CListContainerElementUI();
  ~CListContainerElementUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  virtual void DrawRowBackground(HDC hDC, const RECT& rcItem);

  int GetIndex() const override;
  void SetIndex(int iIndex) override;
  IListOwnerUI* GetOwner() override;
  void SetOwner(CControlUI* pOwner) override;
  bool IsSelected() const override;
  bool Select(bool bSelect = true) override;
  bool SetSelectedFlag(bool bSelect = true) override;
  bool IsExpanded() const override;
  bool Expand(bool bExpand = true) override;
  void DrawRowText(HDC hDC, const RECT& rcItem) override;

  UINT GetButtonState() const { return m_uButtonState; }
  void InvalidateInParent();

 protected:
  void SelectOnPress();

  int m_iIndex;
  bool m_bSelected;
  UINT m_uButtonState;
  IListOwnerUI* m_pOwner;
};

}  // namespace Tesva
