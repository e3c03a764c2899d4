/*
 * Lays children out in rows of equally wide cells, left to right and then downwards. The setters
 * store a value and ask for an update; SetPos does the work. It settles the column count, measures
 * each row before placing that row's first tile, centres every tile in its cell and finally hands
 * the content height to ProcessScrollBar. The scroll positions shift the starting point, so
 * scrolling moves the tiles themselves.
 */
#include "tesva/layout/tile_layout.h"

#include "tesva/control/scroll_bar.h"
#include "tesva/core/paint_manager.h"

namespace Tesva {

CTileLayoutUI::CTileLayoutUI() : m_nColumns(1) {}

const wchar_t* CTileLayoutUI::GetClass() const { return L"TileLayoutUI"; }
void* CTileLayoutUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"TileLayout") == 0) return static_cast<CTileLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

// The stored size is unscaled and is scaled on each read, so a result from here must not be passed
// back to SetItemSize.
SIZE CTileLayoutUI::GetItemSize() const { return ScaleSizeValue(m_szItem); }
void CTileLayoutUI::SetItemSize(SIZE szItem) {
  if (m_szItem.cx != szItem.cx || m_szItem.cy != szItem.cy) {
    m_szItem = szItem;
    NeedUpdate();
  }
}
void CTileLayoutUI::SetColumns(int nCols) {
  // Zero and negative counts are ignored because SetPos divides by this value.
  if (nCols <= 0) return;
  m_nColumns = nCols;
  NeedUpdate();
}

void CTileLayoutUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"itemsize") == 0) SetItemSize(ParseSize(pstrValue));
  else if (_wcsicmp(pstrName, L"columns") == 0) SetColumns(_wtoi(pstrValue));
  else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CTileLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  rc = m_rcItem;
  RECT inset = GetInset();
  DeflateRect(rc, inset);
  if (m_items.GetSize() == 0) {
    ProcessScrollBar(rc, 0, 0);
    return;
  }
  bool vVisible = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible();
  bool hVisible = m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible();
  if (vVisible) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (hVisible) rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();

  SIZE szItem = GetItemSize();
  // An item width replaces any count given to SetColumns: 350 of width with items of 100 gives 3
  // columns, each then 116 wide. Where not even one item fits the division gives 0, which the next
  // line raises to 1.
  if (szItem.cx > 0) m_nColumns = (rc.right - rc.left) / szItem.cx;
  if (m_nColumns == 0) m_nColumns = 1;

  int cellWidth = (rc.right - rc.left) / m_nColumns;
  // The cells share the visible width plus the scroll range: 300 and a range of 60 over 3 columns
  // gives 120 each.
  if (hVisible) cellWidth = (rc.right - rc.left + m_pHorizontalScrollBar->GetScrollRange()) / m_nColumns;
  int childPadding = GetChildPadding();

  int x0 = rc.left - (hVisible ? m_pHorizontalScrollBar->GetScrollPos() : 0);
  int y = rc.top - (vVisible ? m_pVerticalScrollBar->GetScrollPos() : 0);
  int x = x0;
  int rowHeight = 0;
  int placed = 0;
  int cyNeeded = 0;
  for (int it1 = 0; it1 < m_items.GetSize(); ++it1) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it1));
    // Hidden and floating children take no cell, so the column follows from placed and not from
    // the list index.
    if (!pControl->IsVisible()) continue;
    if (pControl->IsFloat()) {
      SetFloatPos(it1);
      continue;
    }
    int cellRight = x + cellWidth;
    if (placed % m_nColumns == 0) {
      int index = 0;
      // Looks ahead to the end of the row for its greatest height, padding included, because the
      // first tile cannot be centred until that is known. Heights of 40, 60 and 50 without padding
      // give 60.
      for (int it2 = it1; it2 < m_items.GetSize(); ++it2) {
        auto* pLineControl = static_cast<CControlUI*>(m_items.GetAt(it2));
        if (!pLineControl->IsVisible() || pLineControl->IsFloat()) continue;
        RECT pad = pLineControl->GetPadding();
        int avail = cellRight - x - pad.left - pad.right;
        if (index == 0 || (index + 1) % m_nColumns == 0) avail -= childPadding / 2;
        else avail -= childPadding;
        if (avail < pControl->GetMinWidth()) avail = pControl->GetMinWidth();
        if (avail > pControl->GetMaxWidth()) avail = pControl->GetMaxWidth();
        SIZE sz = pLineControl->EstimateSize(SIZE{avail, 9999});
        if (sz.cx < pControl->GetMinWidth()) sz.cx = pControl->GetMinWidth();
        if (sz.cx > pControl->GetMaxWidth()) sz.cx = pControl->GetMaxWidth();
        if (sz.cy < pControl->GetMinHeight()) sz.cy = pControl->GetMinHeight();
        if (sz.cy > pControl->GetMaxHeight()) sz.cy = pControl->GetMaxHeight();
        if (sz.cy + pad.top + pad.bottom > rowHeight) rowHeight = sz.cy + pad.top + pad.bottom;
        if ((++index % m_nColumns) == 0) break;
      }
    }
    RECT pad = pControl->GetPadding();
    int half = childPadding / 2;
    RECT rcTile{x + pad.left, y + pad.top, cellRight - pad.right, y + rowHeight};
    // Neighbours each give up half the gap and the outer edges give up none. Three cells of 100
    // with a child padding of 10 span 0 to 95, 105 to 195 and 205 to 300.
    if (placed % m_nColumns != 0) rcTile.left += half;
    if ((placed + 1) % m_nColumns != 0) rcTile.right -= half;
    ++placed;
    SIZE sz = pControl->EstimateSize(SIZE{rcTile.right - rcTile.left, rcTile.bottom - rcTile.top});
    if (sz.cx == 0) sz.cx = rcTile.right - rcTile.left;
    if (sz.cy == 0) sz.cy = rcTile.bottom - rcTile.top;
    if (sz.cx < pControl->GetMinWidth()) sz.cx = pControl->GetMinWidth();
    if (sz.cx > pControl->GetMaxWidth()) sz.cx = pControl->GetMaxWidth();
    if (sz.cy < pControl->GetMinHeight()) sz.cy = pControl->GetMinHeight();
    if (sz.cy > pControl->GetMaxHeight()) sz.cy = pControl->GetMaxHeight();
    // Centres the tile on both axes: a width of 100 in a cell from 0 to 120 runs from 10 to 110.
    RECT rcPos{(rcTile.left + rcTile.right - sz.cx) / 2, (rcTile.top + rcTile.bottom - sz.cy) / 2, 0, 0};
    rcPos.right = rcPos.left + sz.cx;
    rcPos.bottom = rcPos.top + sz.cy;
    pControl->SetPos(rcPos, true);
    // placed already counts this tile, so a multiple of the column count means the row is full.
    // The height is cleared so that the next row is measured afresh.
    if (placed % m_nColumns == 0) {
      y += rowHeight + childPadding;
      rowHeight = 0;
      x = x0;
    } else {
      x = cellRight;
    }
    cyNeeded = rcTile.bottom - rc.top;
    // Adding the scroll position back keeps the content height the same while scrolling: a bottom
    // edge seen at 380 after scrolling by 120 is still 500.
    if (vVisible) cyNeeded += m_pVerticalScrollBar->GetScrollPos();
  }
  ProcessScrollBar(rc, 0, cyNeeded);
}

}  // namespace Tesva
