#pragma once
// The extended list: a list whose cells can be edited in place (a rich edit
// or a combo box laid over the cell, as the column's header item allows),
// with check boxes per row and per header column kept in step through
// notifications.
#include "tesva/control/list.h"
#include "tesva/control/list_element.h"
#include "tesva/control/list_header.h"
#include "tesva/layout/horizontal_layout.h"

namespace Tesva {

class CRichEditUI;
class CComboBoxUI;

// Supplied by the application: fills the cell combo with the choices for a
// cell before it is shown.
class IListComboCallbackUI {
 public:
  virtual void FillComboItems(CComboBoxUI* pCombo, int iRow, int iColumn) = 0;

 protected:
  ~IListComboCallbackUI() = default;
};

// The images and size of one check box, and how it paints itself.
struct UiCheckBoxLook {
  UiString sNormalImage;
  UiString sHotImage;
  UiString sPushedImage;
  UiString sFocusedImage;
  UiString sDisabledImage;
  UiString sSelectedImage;
  UiString sForeImage;
  int nWidth = 0;
  int nHeight = 0;

  // Reads one of the "checkbox..." attributes; false for any other name.
  bool SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue);
  // Paints the box of owner at rc (absolute); true when a state image ended
  // the painting (so no fore image and no further boxes).
  bool Paint(CControlUI* owner, HDC hDC, const RECT& rc, UINT& uState, bool bChecked) const;
};

class CListExUI : public CListUI, public INotifyUI {
 public:
  CListExUI();
  ~CListExUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;

  bool IsColumnEditable(int iColumn) override;
  CControlUI* GetCellEdit() override;
  bool IsColumnComboable(int iColumn) override;
  CControlUI* GetCellCombo() override;
  virtual bool IsColumnCheckable(int iColumn);
  virtual IListComboCallbackUI* GetComboFillCallback() const;
  virtual void SetComboFillCallback(IListComboCallbackUI* pCallback);

  void Notify(NotifyMsgUI& msg) override;

  // rc is the cell relative to the list's top-left corner.
  void BeginCellEdit(int iRow, int iColumn, const RECT& rc, const wchar_t* pstrText);
  void HideCellEditors();
  int GetEditedRow() const { return m_nRow; }
  int GetEditedColumn() const { return m_nColumn; }

 protected:
  CRichEditUI* m_pEditUI;
  CComboBoxUI* m_pComboBoxUI;
  int m_nRow;
  int m_nColumn;
  IListComboCallbackUI* m_pXCallback;
};

class CListContainerHeaderItemUI : public CListHeaderItemUI {
 public:
  CListContainerHeaderItemUI();
  ~CListContainerHeaderItemUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

  bool IsColumnEditable() const { return m_bEditable; }
  void SetColumnEditable(bool bEditable) { m_bEditable = bEditable; }
  bool IsColumnComboable() const { return m_bComboable; }
  void SetColumnComboable(bool bComboable) { m_bComboable = bComboable; }
  bool IsColumnCheckable() const { return m_bCheckable; }
  void SetColumnCheckable(bool bCheckable) { m_bCheckable = bCheckable; }
  bool GetCheck() const { return m_bChecked; }
  void SetCheck(bool bCheck);
  UINT GetCheckBoxState() const { return m_uCheckBoxState; }
  void SetCheckBoxWidth(int nWidth);
  void SetCheckBoxHeight(int nHeight);
  const UiCheckBoxLook& GetCheckBoxLook() const { return m_look; }
  // The header check box, absolute.
  RECT GetCheckBoxRect() const;

 protected:
  bool m_bEditable;
  bool m_bComboable;
  bool m_bCheckable;
  UINT m_uCheckBoxState;
  bool m_bChecked;
  UiCheckBoxLook m_look;
};

class CListTextExtElementUI : public CListTextElementUI {
 public:
  static constexpr int kMaxCellColors = UiListInfo::kMaxColumns;

  CListTextExtElementUI();
  ~CListTextExtElementUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  void PaintStatusImage(HDC hDC) override;
  void SetOwner(CControlUI* pOwner) override;
  void DrawRowText(HDC hDC, const RECT& rcItem) override;

  using CListTextElementUI::GetText;
  void SetText(int iColumn, const wchar_t* pstrText);
  bool GetCheck() const { return m_bChecked; }
  void SetCheck(bool bCheck);
  UINT GetCheckBoxState() const { return m_uCheckBoxState; }
  const UiCheckBoxLook& GetCheckBoxLook() const { return m_look; }
  // Fills the cell with the colour when the row paints.
  void SetCellColor(int iColumn, DWORD dwColor);
  // The cell less one pixel on each side, relative to the owner list.
  RECT GetCellRect(int iColumn) const;
  int HitTestColumn(POINT pt) const;
  // The row check box, absolute (the same for every column).
  RECT GetCheckBoxRect() const;

 protected:
  struct CellColor {
    int bInUse = 0;
    int nReserved = 0;
    DWORD dwColor = 0;
  };

  int ColumnCount() const;

  CListUI* m_pOwnerListUI;
  CListExUI* m_pOwnerListEx;
  UINT m_uCheckBoxState;
  bool m_bChecked;
  UiCheckBoxLook m_look;
  CellColor m_cellColors[kMaxCellColors];
};

}  // namespace Tesva
