#pragma once
// The drop-down selector: shows the current row's text in its own face and,
// when activated, opens a pop-up window of its own that lists the rows.
#include "tesva/control/list.h"
#include "tesva/core/paint_manager.h"
#include "tesva/core/window_wnd.h"

namespace Tesva {

class CComboUI;

class CComboWnd final : public CWindowWnd, public INotifyUI {
 public:
  CComboWnd();
  void Init(CComboUI* pOwner);
  const wchar_t* GetWindowClassName() const override;
  UINT GetClassStyle() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(NotifyMsgUI& msg) override;

  void EnsureVisible(int iIndex);
  void Scroll(int dx, int dy);
  CVerticalLayoutUI* GetLayout() const { return m_pLayout; }
  // Forgets the combo, which is going away with the window still open; its
  // rows get their own manager back first.
  void DetachOwner();
  // Takes one row out of the list before the combo removes it.
  void ForgetRow(CControlUI* pRow);

 private:
  // Whether the control at the point is a row, or inside one.
  bool IsRowAt(POINT pt);
  // Hands the rows back to the combo's manager; every road that ends the
  // window comes through here, so no row keeps pointing at this window's
  // manager once it is freed.
  void ReturnRows();

  CPaintManagerUI m_pm;
  CComboUI* m_pOwner;
  CVerticalLayoutUI* m_pLayout;
  int m_iOldSel;
  bool m_bHitItem;
  bool m_bRowsReturned;
};

class CComboUI : public CContainerUI, public IListOwnerUI {
  friend class CComboWnd;

 public:
  CComboUI();
  ~CComboUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  UiString GetText() const override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;

  UINT GetListType() override;
  UiListInfo* GetListInfo() override;
  int GetCurrentRow() const override;
  bool SelectRow(int iIndex, bool bTakeFocus = false) override;
  bool ExtendSelection(int iIndex, bool bTakeFocus = false) override;
  bool DeselectRow(int iIndex, bool bOthers = false) override;

  CComboWnd* GetDropWindow() const { return m_pWindow; }
  UINT GetButtonState() const { return m_uButtonState; }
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
  bool IsShowShadow() const { return m_bShowShadow; }
  void SetShowShadow(bool bShow = true);
  const wchar_t* GetDropBoxAttributeList() const { return m_sDropBoxAttributes; }
  void SetDropBoxAttributeList(const wchar_t* pstrList) { m_sDropBoxAttributes = pstrList; }
  SIZE GetDropBoxSize() const { return m_szDropBox; }
  void SetDropBoxSize(SIZE szDropBox) { m_szDropBox = szDropBox; }
  RECT GetDropBoxInset() const { return m_rcDropBoxInset; }
  void SetDropBoxInset(RECT rcInset) { m_rcDropBoxInset = rcInset; }
  const wchar_t* GetNormalImage() const { return m_sNormalImage; }
  void SetNormalImage(const wchar_t* pStrImage);
  const wchar_t* GetHotImage() const { return m_sHotImage; }
  void SetHotImage(const wchar_t* pStrImage);
  const wchar_t* GetPushedImage() const { return m_sPushedImage; }
  void SetPushedImage(const wchar_t* pStrImage);
  const wchar_t* GetFocusedImage() const { return m_sFocusedImage; }
  void SetFocusedImage(const wchar_t* pStrImage);
  const wchar_t* GetDisabledImage() const { return m_sDisabledImage; }
  void SetDisabledImage(const wchar_t* pStrImage);
  bool IsScrollSelect() const { return m_bScrollSelect; }
  void SetScrollSelect(bool bScrollSelect) { m_bScrollSelect = bScrollSelect; }

 protected:
  void RenumberRows(int iFirst, int iLast);
  // Steps to the next selectable row; past the last one the selection stays.
  void SelectNext(int iFrom, bool bForward);

  CComboWnd* m_pWindow;
  int m_iCurSel;
  DWORD m_dwTextColor;
  DWORD m_dwDisabledTextColor;
  int m_iFont;
  UINT m_uTextStyle;
  UiRect m_rcTextPadding;
  bool m_bShowHtml;
  bool m_bShowShadow;
  UiString m_sDropBoxAttributes;
  UiSize m_szDropBox;
  UiRect m_rcDropBoxInset;
  UINT m_uButtonState;
  UiString m_sNormalImage;
  UiString m_sHotImage;
  UiString m_sPushedImage;
  UiString m_sFocusedImage;
  UiString m_sDisabledImage;
  bool m_bScrollSelect;
  UiListInfo m_ListInfo;
};

}  // namespace Tesva
