/*
 * Stacks a list's rows from top to bottom, scrolls them, and keeps the owner's header and column
 * rectangles lined up with them. A layout pass first measures the visible, non-floating rows, then
 * places them, and last updates the scroll bars from the totals. Scrolling between layouts applies
 * its horizontal shift to the header items and to rcColumn in the owner's UiListInfo, which the
 * rows read when they paint. The owner may be null; the header and column steps are then skipped.
 */
#include "tesva/control/list_body.h"

#include <algorithm>

#include "tesva/control/list.h"
#include "tesva/control/list_header.h"
#include "tesva/control/scroll_bar.h"
#include "tesva/core/paint_manager.h"

namespace Tesva {

CListBodyUI::CListBodyUI(CListUI* pOwner) : m_pOwner(pOwner) {}
CListBodyUI::~CListBodyUI() = default;

int CListBodyUI::GetScrollStepSize() const {
  if (m_pOwner != nullptr) return m_pOwner->GetScrollStepSize();
  return CVerticalLayoutUI::GetScrollStepSize();
}

void CListBodyUI::SetScrollPos(SIZE szPos, bool) {
  // The header follows the shift returned here, not szPos itself, so a zero shift ends the call
  // early. A shift of cx = 30 moves the column rectangles 30 to the left.
  const SIZE shift = ScrollItemsTo(szPos);
  if (shift.cx == 0 && shift.cy == 0) return;
  const int cx = shift.cx;

  if (m_pOwner == nullptr) return;
  CListHeaderUI* pHeader = m_pOwner->GetHeader();
  if (pHeader == nullptr) return;
  UiListInfo* info = m_pOwner->GetListInfo();
  // The cap bounds the index used on rcColumn below; header items past it get no column rectangle.
  info->nColumns = std::min(pHeader->GetCount(), UiListInfo::kMaxColumns);
  // The column loop skips invisible items, so the items of a hidden header are marked visible
  // while it runs. Without this, rcColumn would not follow the scroll.
  const bool hidden = !pHeader->IsVisible();
  if (hidden) {
    for (int i = 0; i < pHeader->GetCount(); ++i) pHeader->GetItemAt(i)->SetInternalVisible(true);
  }
  for (int i = 0; i < info->nColumns; ++i) {
    CControlUI* item = pHeader->GetItemAt(i);
    if (!item->IsVisible() || item->IsFloat()) continue;
    RECT rc = item->GetPos();
    ::OffsetRect(&rc, -cx, 0);
    item->SetPos(rc, true);
    // Read back from the item, so rcColumn holds the position it really ended up with.
    info->rcColumn[i] = item->GetPos();
  }
  if (hidden) {
    for (int i = 0; i < pHeader->GetCount(); ++i) pHeader->GetItemAt(i)->SetInternalVisible(false);
  }
}

void CListBodyUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // Goes straight to CControlUI, past the vertical layout's own SetPos, because the rows are
  // placed below.
  CControlUI::SetPos(rc, bNeedInvalidate);
  rc = m_rcItem;
  RECT inset = GetInset();
  DeflateRect(rc, inset);
  // A fixed scroll bar keeps its width reserved even while hidden, so the rows do not change width
  // when it appears.
  const bool fixedBar = m_pOwner != nullptr && m_pOwner->IsFixedScrollbar();
  if (m_pVerticalScrollBar && (fixedBar || m_pVerticalScrollBar->IsVisible())) {
    rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  }
  // Taken once on entry. The bar may be shown or hidden further down, but the row positions of
  // this pass keep to this state.
  bool hVisible = m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible();
  if (hVisible) rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();

  SIZE szAvailable{rc.right - rc.left, rc.bottom - rc.top};
  // Rows are measured against the full scrolled width: a 300 wide body with a range of 200 offers
  // 500.
  if (hVisible) szAvailable.cx += m_pHorizontalScrollBar->GetScrollRange();
  const int childPadding = GetChildPadding();

  // A row that estimates a height of zero is adjustable and shares the leftover height. The others
  // add their clamped height to cyFixed. Both totals must be known before the first row can be
  // placed.
  int nAdjustables = 0, cyFixed = 0, nEstimateNum = 0, cxNeeded = 0;
  for (int it = 0; it < m_items.GetSize(); ++it) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
    if (!pControl->IsVisible() || pControl->IsFloat()) continue;
    SIZE sz = pControl->EstimateSize(szAvailable);
    if (sz.cy == 0) {
      ++nAdjustables;
    } else {
      sz.cy = std::max<LONG>(sz.cy, pControl->GetMinHeight());
      sz.cy = std::min<LONG>(sz.cy, pControl->GetMaxHeight());
    }
    RECT pad = pControl->GetPadding();
    cyFixed += sz.cy + pad.top + pad.bottom;
    if (sz.cx < 0) sz.cx = 0;
    sz.cx = std::max<LONG>(sz.cx, pControl->GetMinWidth());
    sz.cx = std::min<LONG>(sz.cx, pControl->GetMaxWidth());
    cxNeeded = std::max<int>(cxNeeded, sz.cx);
    ++nEstimateNum;
  }
  cyFixed += (nEstimateNum - 1) * childPadding;

  // Rows are as wide as the columns; the header scrolls with them.
  if (m_pOwner != nullptr) {
    CListHeaderUI* pHeader = m_pOwner->GetHeader();
    if (pHeader != nullptr && pHeader->GetCount() > 0) {
      cxNeeded = pHeader->EstimateSize(SIZE{rc.right - rc.left, rc.bottom - rc.top}).cx;
      if (hVisible) {
        RECT rcHeader = pHeader->GetPos();
        rcHeader.left = rc.left - m_pHorizontalScrollBar->GetScrollPos();
        pHeader->SetPos(rcHeader, true);
      }
    }
  }

  // The share is rounded down and the last adjustable row takes the rest. With 100 available,
  // three adjustable rows, no fixed rows and no padding, the heights are 33, 33 and 34 if the min
  // and max heights allow.
  int cyExpand = 0;
  if (nAdjustables > 0) cyExpand = std::max<int>(0, (szAvailable.cy - cyFixed) / nAdjustables);

  int iPosY = rc.top;
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) iPosY -= m_pVerticalScrollBar->GetScrollPos();
  int iPosX = rc.left;
  if (hVisible) iPosX -= m_pHorizontalScrollBar->GetScrollPos();

  SIZE szRemaining = szAvailable;
  int iAdjustable = 0, iEstimate = 0, cyFixedRemaining = cyFixed, cyNeeded = 0;
  for (int it = 0; it < m_items.GetSize(); ++it) {
    CControlUI* pControl = FlowItemAt(it);
    if (pControl == nullptr) continue;
    ++iEstimate;
    RECT pad = pControl->GetPadding();
    szRemaining.cy -= pad.top;
    // Shrinks as rows are passed, so at the last adjustable row it holds just what the rows after
    // it still need.
    cyFixedRemaining -= pad.top + pad.bottom;
    if (iEstimate > 1) cyFixedRemaining -= childPadding;
    SIZE sz = pControl->EstimateSize(szRemaining);
    if (sz.cy == 0) {
      ++iAdjustable;
      sz.cy = cyExpand;
      if (iAdjustable == nAdjustables) sz.cy = std::max<LONG>(0, szRemaining.cy - pad.bottom - cyFixedRemaining);
      sz.cy = std::max<LONG>(sz.cy, pControl->GetMinHeight());
      sz.cy = std::min<LONG>(sz.cy, pControl->GetMaxHeight());
    } else {
      sz.cy = std::max<LONG>(sz.cy, pControl->GetMinHeight());
      sz.cy = std::min<LONG>(sz.cy, pControl->GetMaxHeight());
      cyFixedRemaining -= sz.cy;
    }
    sz.cx = std::max<LONG>(cxNeeded, szAvailable.cx - pad.left - pad.right);
    sz.cx = std::max<LONG>(sz.cx, pControl->GetMinWidth());
    sz.cx = std::min<LONG>(sz.cx, pControl->GetMaxWidth());
    RECT rcCtrl{iPosX + pad.left, iPosY + pad.top, iPosX + pad.left + sz.cx, iPosY + pad.top + sz.cy + pad.bottom};
    pControl->SetPos(rcCtrl, true);
    iPosY += sz.cy + childPadding + pad.top + pad.bottom;
    cyNeeded += sz.cy + pad.top + pad.bottom;
    szRemaining.cy -= sz.cy + childPadding + pad.bottom;
  }
  cyNeeded += (nEstimateNum - 1) * childPadding;

  if (m_pHorizontalScrollBar != nullptr) {
    // The range is the overflow: 500 needed in a width of 300 gives 200. Showing or hiding the bar
    // also changes rc.bottom, so ProcessScrollBar gets the height that is left for rows.
    if (cxNeeded > rc.right - rc.left) {
      if (m_pHorizontalScrollBar->IsVisible()) {
        m_pHorizontalScrollBar->SetScrollRange(cxNeeded - (rc.right - rc.left));
      } else {
        m_pHorizontalScrollBar->SetVisible(true);
        m_pHorizontalScrollBar->SetScrollRange(cxNeeded - (rc.right - rc.left));
        m_pHorizontalScrollBar->SetScrollPos(0);
        rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
      }
    } else if (m_pHorizontalScrollBar->IsVisible()) {
      m_pHorizontalScrollBar->SetVisible(false);
      m_pHorizontalScrollBar->SetScrollRange(0);
      m_pHorizontalScrollBar->SetScrollPos(0);
      rc.bottom += m_pHorizontalScrollBar->GetFixedHeight();
    }
  }

  // Rows of a fixed width narrower than the body are laid out as tiles.
  if (m_pOwner != nullptr && m_pOwner->GetListType() == 0 && m_items.GetSize() > 0) {
    auto* first = static_cast<CControlUI*>(m_items.GetAt(0));
    int fw = first->GetFixedWidth();
    if (fw > 0) {
      // Tiles sit side by side, so the stacked total is replaced by the height of the tile lines,
      // rounded up. Seven rows of 100 by 20 in a width of 300 give n = 3, then (7 - 1) / 3 + 1 = 3
      // lines and a height of 60.
      int n = (rc.right - rc.left) / fw;
      if (n >= 1) cyNeeded = first->GetFixedHeight() * ((m_items.GetSize() - 1) / n + 1);
    }
  }

  ProcessScrollBar(rc, cxNeeded, cyNeeded);
}

void CListBodyUI::DoEvent(UiEvent& event) {
  // A body with the mouse disabled hands mouse events to the list; with no owner they are dropped.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
    return;
  }
  CVerticalLayoutUI::DoEvent(event);
}

}  // namespace Tesva
