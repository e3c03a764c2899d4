#pragma once
// The list: a column header over a scrolling body of rows, with single or
// multiple selection, keyboard and wheel navigation and row expansion. The
// owner and row interfaces here are shared with the combo, the tree view and
// the menu.
#include <functional>

#include "tesva/layout/vertical_layout.h"
#include "tesva/utils/ui_ptr_array.h"

namespace Tesva {

class CListHeaderUI;
class CListBodyUI;

// Appearance of the rows and the column positions, kept once by the owner
// and read by every row when it paints.
struct UiListInfo {
  static constexpr int kMaxColumns = 32;

  int nColumns = 0;
  UiRect rcColumn[kMaxColumns];
  int nFont = -1;
  UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
  UiRect rcTextPadding;
  DWORD dwTextColor = 0xFF000000;
  DWORD dwBkColor = 0;
  UiString sBkImage;
  bool bAlternateBk = false;
  DWORD dwSelectedTextColor = 0xFF000000;
  DWORD dwSelectedBkColor = 0xFFC1E3FF;
  UiString sSelectedImage;
  DWORD dwHotTextColor = 0xFF000000;
  DWORD dwHotBkColor = 0xFFE9F5FF;
  UiString sHotImage;
  DWORD dwDisabledTextColor = 0xFFCCCCCC;
  DWORD dwDisabledBkColor = 0xFFFFFFFF;
  UiString sDisabledImage;
  UiString sForeImage;
  UiString sHotForeImage;
  UiString sSelectedForeImage;
  DWORD dwLineColor = 0;
  bool bShowRowLine = false;
  bool bShowColumnLine = false;
  bool bShowHtml = false;
  bool bMultiExpandable = false;
  bool bRSelected = false;
};

// What a row needs from whatever holds it.
class IListOwnerUI {
 public:
  virtual UINT GetListType() = 0;
  virtual UiListInfo* GetListInfo() = 0;
  virtual int GetCurrentRow() const = 0;
  virtual bool SelectRow(int iIndex, bool bTakeFocus = false) = 0;
  virtual bool ExtendSelection(int iIndex, bool bTakeFocus = false) = 0;
  virtual bool DeselectRow(int iIndex, bool bOthers = false) = 0;
  virtual void DoEvent(UiEvent& event) = 0;

 protected:
  ~IListOwnerUI() = default;
};

// Supplied by the application to give cell texts and colours.
class IListCallbackUI {
 public:
  virtual const wchar_t* GetCellText(CControlUI* pRow, int iIndex, int iColumn) = 0;
  // State 0 normal, 1 hot, 2 selected, 3 disabled.
  virtual DWORD GetCellTextColor(CControlUI* pRow, int iIndex, int iColumn, int iState) = 0;

 protected:
  ~IListCallbackUI() = default;
};

class IListUI : public IListOwnerUI {
 public:
  virtual CListHeaderUI* GetHeader() const = 0;
  virtual CContainerUI* GetBody() const = 0;
  virtual IListCallbackUI* GetTextCallback() const = 0;
  virtual void SetTextCallback(IListCallbackUI* pCallback) = 0;
  virtual bool SetRowExpanded(int iIndex, bool bExpand = true) = 0;
  virtual int GetExpandedRow() const = 0;
  virtual void SetMultiSelect(bool bMultiSel) = 0;
  virtual bool IsMultiSelect() const = 0;
  virtual void SelectAllRows() = 0;
  virtual void DeselectAllRows() = 0;
  virtual int GetSelectedCount() const = 0;
  virtual int GetNextSelected(int iAfter = -1) const = 0;

 protected:
  ~IListUI() = default;
};

class IListItemUI {
 public:
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int iIndex) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(CControlUI* pOwner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool bSelect = true) = 0;
  virtual bool SetSelectedFlag(bool bSelect = true) = 0;
  virtual bool IsExpanded() const = 0;
  virtual bool Expand(bool bExpand = true) = 0;
  virtual void DrawRowText(HDC hDC, const RECT& rcItem) = 0;

 protected:
  ~IListItemUI() = default;
};

// Reads one "item..." attribute shared by the list and the combo into the
// record. Returns false for a name it does not know; sets relayout when the
// change needs a new layout rather than a repaint, repaint when it needs one.
bool ApplyListInfoAttribute(UiListInfo& info, const wchar_t* pstrName, const wchar_t* pstrValue, bool& relayout,
                            bool& repaint);

class CListUI : public CVerticalLayoutUI, public IListUI {
 public:
  CListUI();
  ~CListUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;

  // Scrolling and child spacing are the body's.
  int GetChildPadding() const override;
  void SetChildPadding(int iPadding) override;
  bool IsDelayedDestroy() const override;
  void SetDelayedDestroy(bool bDelayed) override;
  SIZE GetScrollPos() const override;
  SIZE GetScrollRange() const override;
  void SetScrollPos(SIZE szPos, bool bMsg = true) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;
  void HomeUp() override;
  void EndDown() override;
  void LineLeft() override;
  void LineRight() override;
  void PageLeft() override;
  void PageRight() override;
  void HomeLeft() override;
  void EndRight() override;
  void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false) override;
  CScrollBarUI* GetVerticalScrollBar() const override;
  CScrollBarUI* GetHorizontalScrollBar() const override;

  // In-cell editing belongs to the extended list.
  virtual bool IsColumnEditable(int iColumn);
  virtual CControlUI* GetCellEdit();
  virtual bool IsColumnComboable(int iColumn);
  virtual CControlUI* GetCellCombo();

  // IContainerUI: rows go to the body, header items to the header.
  CControlUI* GetItemAt(int iIndex) const override;
  int GetItemIndex(CControlUI* pControl) const override;
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  int GetCount() const override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;

  // IListOwnerUI.
  UINT GetListType() override;
  UiListInfo* GetListInfo() override;
  int GetCurrentRow() const override;
  bool SelectRow(int iIndex, bool bTakeFocus = false) override;
  bool ExtendSelection(int iIndex, bool bTakeFocus = false) override;
  bool DeselectRow(int iIndex, bool bOthers = false) override;

  // IListUI.
  CListHeaderUI* GetHeader() const override;
  CContainerUI* GetBody() const override;
  IListCallbackUI* GetTextCallback() const override;
  void SetTextCallback(IListCallbackUI* pCallback) override;
  bool SetRowExpanded(int iIndex, bool bExpand = true) override;
  int GetExpandedRow() const override;
  void SetMultiSelect(bool bMultiSel) override;
  bool IsMultiSelect() const override;
  void SelectAllRows() override;
  void DeselectAllRows() override;
  int GetSelectedCount() const override;
  int GetNextSelected(int iAfter = -1) const override;

  int GetLowestSelected() const;
  int GetHighestSelected() const;
  void EnsureVisible(int iIndex);
  void Scroll(int dx, int dy);
  bool IsScrollSelect() const { return m_bScrollSelect; }
  void SetScrollSelect(bool bScrollSelect) { m_bScrollSelect = bScrollSelect; }
  // The field set by selections; GetCurrentRow answers the first selected row.
  int GetCurSelField() const { return m_iCurSel; }

  // Row appearance.
  void SetItemFont(int index);
  void SetItemTextStyle(UINT uStyle);
  void SetItemTextPadding(RECT rc);
  void SetItemTextColor(DWORD dwTextColor);
  void SetItemBkColor(DWORD dwBkColor);
  void SetItemBkImage(const wchar_t* pStrImage);
  void SetAlternateBk(bool bAlternateBk);
  void SetSelectedItemTextColor(DWORD dwTextColor);
  void SetSelectedItemBkColor(DWORD dwBkColor);
  void SetSelectedItemImage(const wchar_t* pStrImage);
  void SetHotItemTextColor(DWORD dwTextColor);
  void SetHotItemBkColor(DWORD dwBkColor);
  void SetHotItemImage(const wchar_t* pStrImage);
  void SetDisabledItemTextColor(DWORD dwTextColor);
  void SetDisabledItemBkColor(DWORD dwBkColor);
  void SetDisabledItemImage(const wchar_t* pStrImage);
  void SetItemForeImage(const wchar_t* pStrImage);
  void SetHotItemForeImage(const wchar_t* pStrImage);
  void SetSelectedItemForeImage(const wchar_t* pStrImage);
  void SetItemLineColor(DWORD dwLineColor);
  void SetItemShowRowLine(bool bShowLine);
  void SetItemShowColumnLine(bool bShowLine);
  void SetItemShowHtml(bool bShowHtml);
  void SetMultiExpanding(bool bMultiExpandable);
  void SetItemRSelected(bool bSelected);

 protected:
  bool IsHeaderItem(CControlUI* pControl) const;
  // Tells every row from iFirst to iLast (inclusive) its index in the body.
  void RenumberRows(int iFirst, int iLast);
  // The selected rows (and the range anchor) follow their rows when rows
  // are inserted, removed or moved: newIndex maps an old body index to the
  // new one.
  void RemapSelection(const std::function<int(int)>& newIndex);
  void UpdateColumnCount();
  void FocusRow(int iIndex);

  bool m_bScrollSelect;
  bool m_bMultiSel;
  int m_iCurSel;
  int m_iRangeAnchor;
  UiPtrArray m_aSelItems;
  int m_iExpandedItem;
  IListCallbackUI* m_pCallback;
  CListBodyUI* m_pList;
  CListHeaderUI* m_pHeader;
  UiListInfo m_ListInfo;
};

}  // namespace Tesva
