/*
 * Declares the header row and its cells, which cooperate through the layout: the row reads each
 * cell's width or scale and sets its rectangle, and a cell changes its own width during a drag and
 * asks the row to lay out again. Sizes set on a cell are unscaled, and the getters for padding and
 * separator width scale them on reading.
 */
#pragma once
// The column header of a list: a row of header items whose widths define the
// list's columns; an item's separator can be dragged to resize its column.
#include "tesva/layout/horizontal_layout.h"

namespace Tesva {

// Replaces the horizontal layout's placing of children with one that knows percentage columns.
class CListHeaderUI : public CHorizontalLayoutUI {
 public:
  CListHeaderUI();
  ~CListHeaderUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void DoPostPaint(HDC hDC, const RECT& rcPaint) override;

  bool IsScaleHeader() const { return m_bIsScaleHeader; }
  void SetScaleHeader(bool bIsScale) { m_bIsScaleHeader = bIsScale; }

 protected:
  // When set, column widths come from the items' scale values instead of their estimated sizes.
  bool m_bIsScaleHeader;
};

// One column heading. A single set of state bits carries presses, hovering and separator drags
// from event handling to painting.
class CListHeaderItemUI : public CHorizontalLayoutUI {
 public:
  CListHeaderItemUI();
  ~CListHeaderItemUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

  bool IsDragable() const { return m_bDragable; }
  void SetDragable(bool bDragable);
  int GetSepWidth() const;
  void SetSepWidth(int iWidth) { m_iItemSepWidth = iWidth; }
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(DWORD dwTextColor) { m_dwTextColor = dwTextColor; }
  int GetFont() const { return m_iFont; }
  void SetFont(int index) { m_iFont = index; }
  UINT GetTextStyle() const { return m_uTextStyle; }
  void SetTextStyle(UINT uStyle);
  bool IsShowHtml() const { return m_bShowHtml; }
  void SetShowHtml(bool bShowHtml = true);
  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);
  const wchar_t* GetNormalImage() const { return m_sNormalImage; }
  void SetNormalImage(const wchar_t* pStrImage);
  const wchar_t* GetHotImage() const { return m_sHotImage; }
  void SetHotImage(const wchar_t* pStrImage);
  const wchar_t* GetPushedImage() const { return m_sPushedImage; }
  void SetPushedImage(const wchar_t* pStrImage);
  const wchar_t* GetFocusedImage() const { return m_sFocusedImage; }
  void SetFocusedImage(const wchar_t* pStrImage);
  const wchar_t* GetSepImage() const { return m_sSepImage; }
  void SetSepImage(const wchar_t* pStrImage);
  int GetScale() const { return m_nScale; }
  void SetScale(int nScale) { m_nScale = nScale; }
  UINT GetButtonState() const { return m_uItemState; }
  // The separator band; widened by 4 pixels into the item for hit tests.
  RECT GetSepRect(bool bForHitTest = false) const;

 protected:
  // Returns true when the event needs no further handling; otherwise the caller passes it on to
  // its base class.
  bool DoHeaderEvent(UiEvent& event, const wchar_t* clickNotify);

  // Mouse position at the start of a drag, then at the last accepted width; each move is measured
  // from here.
  POINT m_ptDragOrigin;
  bool m_bDragable;
  // UISTATE_ bits. Captured means that a separator drag is running.
  UINT m_uItemState;
  // Unscaled; a negative value places the separator at the item's left edge.
  int m_iItemSepWidth;
  // 0 until set or until the first paint fills in the default colour.
  DWORD m_dwTextColor;
  int m_iFont;
  UINT m_uTextStyle;
  bool m_bShowHtml;
  UiRect m_rcTextPadding;
  UiString m_sNormalImage;
  UiString m_sHotImage;
  UiString m_sPushedImage;
  UiString m_sFocusedImage;
  UiString m_sSepImage;
  // Scratch text for the separator's dest rectangle, rebuilt at each paint that draws the
  // separator.
  UiString m_sSepImageModify;
  // Percent of the header's width; read by the header in scale mode.
  int m_nScale;
};

}  // namespace Tesva
