#include "tesva/layout/horizontal_layout.h"

#include <algorithm>
#include <cstdlib>

#include "tesva/control/scroll_bar.h"
#include "tesva/core/paint_manager.h"
#include "tesva/layout/separator_drag.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

CHorizontalLayoutUI::CHorizontalLayoutUI() : m_iSepWidth(0), m_uButtonState(0), m_ptLastMouse{0, 0}, m_bImmMode(false) {}

const wchar_t* CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }
void* CHorizontalLayoutUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"HorizontalLayout") == 0) return static_cast<CHorizontalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}
UINT CHorizontalLayoutUI::GetControlFlags() const {
  return (IsEnabled() && m_iSepWidth != 0) ? UIFLAG_SETCURSOR : 0;
}
int CHorizontalLayoutUI::GetSepWidth() const { return ScaleValue(m_iSepWidth); }

void CHorizontalLayoutUI::SetSepImmMode(bool bImmediately) { SeparatorDrag<SeparatorAlongX>::SetImmMode(*this, bImmediately); }

void CHorizontalLayoutUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"sepwidth") == 0) SetSepWidth(_wtoi(pstrValue));
  else if (_wcsicmp(pstrName, L"sepimm") == 0) SetSepImmMode(ParseBool(pstrValue));
  else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  rc = m_rcItem;
  RECT inset = GetInset();
  DeflateRect(rc, inset);
  bool vVisible = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible();
  bool hVisible = m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible();
  if (vVisible) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (hVisible) rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
  if (m_items.GetSize() == 0) {
    ProcessScrollBar(rc, 0, 0);
    return;
  }
  SIZE szAvailable{rc.right - rc.left, rc.bottom - rc.top};
  if (vVisible) szAvailable.cy += m_pVerticalScrollBar->GetScrollRange();
  int childPadding = GetChildPadding();

  int cxNeeded = 0, cyNeeded = 0, nAdjustables = 0, nEstimateNum = 0;
  for (int it = 0; it < m_items.GetSize(); ++it) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
    if (!pControl->IsVisible() || pControl->IsFloat()) continue;
    RECT pad = pControl->GetPadding();
    int w = pControl->GetFixedWidth();
    if (w < 1) w = pControl->GetMaxWidth();
    int h = pControl->GetFixedHeight();
    if (h < 1) h = pControl->GetMaxHeight();
    SIZE avail{std::min<int>(w, szAvailable.cx), std::min<int>(h, szAvailable.cy - pad.top - pad.bottom)};
    SIZE sz = pControl->EstimateSize(avail);
    if (sz.cx == 0) {
      ++nAdjustables;
    } else {
      if (sz.cx < pControl->GetMinWidth()) sz.cx = pControl->GetMinWidth();
      if (sz.cx > pControl->GetMaxWidth()) sz.cx = pControl->GetMaxWidth();
    }
    cxNeeded += pad.left + sz.cx + pad.right;
    if (sz.cy < 0) sz.cy = 0;
    if (sz.cy < pControl->GetMinHeight()) sz.cy = pControl->GetMinHeight();
    if (sz.cy > pControl->GetMaxHeight()) sz.cy = pControl->GetMaxHeight();
    cyNeeded = std::max<int>(cyNeeded, pad.top + sz.cy + pad.bottom);
    ++nEstimateNum;
  }
  cxNeeded += (nEstimateNum - 1) * childPadding;

  int cxExpand = 0;
  if (nAdjustables > 0) {
    cxExpand = (szAvailable.cx - cxNeeded) / nAdjustables;
    if (cxExpand < 0) cxExpand = 0;
  }
  int iPosX = rc.left;
  if (hVisible) {
    iPosX -= m_pHorizontalScrollBar->GetScrollPos();
  } else if (nAdjustables == 0) {
    if (m_iChildAlign == 1) iPosX += (szAvailable.cx - cxNeeded) / 2;
    else if (m_iChildAlign == 2) iPosX += szAvailable.cx - cxNeeded;
  }
  int iEstimate = 0, iAdjustable = 0, cxFixedRemaining = cxNeeded, cxNeededPlaced = 0;
  int remaining = szAvailable.cx;
  for (int it = 0; it < m_items.GetSize(); ++it) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
    if (!pControl->IsVisible()) continue;
    if (pControl->IsFloat()) {
      SetFloatPos(it);
      continue;
    }
    ++iEstimate;
    RECT pad = pControl->GetPadding();
    remaining -= pad.left;
    int w = pControl->GetFixedWidth();
    if (w < 1) w = pControl->GetMaxWidth();
    int h = pControl->GetFixedHeight();
    if (h < 1) h = pControl->GetMaxHeight();
    w = std::min<int>(w, remaining);
    h = std::min<int>(h, szAvailable.cy - pad.top - pad.bottom);
    cxFixedRemaining -= pad.left + pad.right;
    if (iEstimate > 1) cxFixedRemaining -= childPadding;
    SIZE sz = pControl->EstimateSize(SIZE{w, h});
    if (sz.cx == 0) {
      ++iAdjustable;
      sz.cx = cxExpand;
      if (iAdjustable == nAdjustables) {
        sz.cx = remaining - cxFixedRemaining - pad.right;
        if (sz.cx < 0) sz.cx = 0;
      }
      if (sz.cx < pControl->GetMinWidth()) sz.cx = pControl->GetMinWidth();
      if (sz.cx > pControl->GetMaxWidth()) sz.cx = pControl->GetMaxWidth();
    } else {
      if (sz.cx < pControl->GetMinWidth()) sz.cx = pControl->GetMinWidth();
      if (sz.cx > pControl->GetMaxWidth()) sz.cx = pControl->GetMaxWidth();
      cxFixedRemaining -= sz.cx;
    }
    // Across the axis a child takes its maximum height, not its estimate.
    sz.cy = pControl->GetMaxHeight();
    if (sz.cy == 0) sz.cy = szAvailable.cy - pad.top - pad.bottom;
    if (sz.cy < 0) sz.cy = 0;
    if (sz.cy > h) sz.cy = h;
    if (sz.cy < pControl->GetMinHeight()) sz.cy = pControl->GetMinHeight();

    RECT rcCtrl{};
    if (m_iChildVAlign == 4) {
      int iPosY = (rc.bottom + rc.top) / 2;
      if (vVisible) {
        iPosY += m_pVerticalScrollBar->GetScrollRange() / 2;
        iPosY -= m_pVerticalScrollBar->GetScrollPos();
      }
      rcCtrl.top = iPosY - sz.cy / 2;
      rcCtrl.bottom = rcCtrl.top + sz.cy;
    } else if (m_iChildVAlign == 8) {
      int iPosY = rc.bottom;
      if (vVisible) {
        iPosY += m_pVerticalScrollBar->GetScrollRange();
        iPosY -= m_pVerticalScrollBar->GetScrollPos();
      }
      rcCtrl.bottom = iPosY - pad.bottom;
      rcCtrl.top = rcCtrl.bottom - sz.cy;
    } else {
      int iPosY = rc.top;
      if (vVisible) iPosY -= m_pVerticalScrollBar->GetScrollPos();
      rcCtrl.top = iPosY + pad.top;
      rcCtrl.bottom = rcCtrl.top + sz.cy;
    }
    rcCtrl.left = iPosX + pad.left;
    rcCtrl.right = rcCtrl.left + sz.cx;
    pControl->SetPos(rcCtrl, false);
    cxNeededPlaced += sz.cx + pad.left + pad.right;
    iPosX += sz.cx + childPadding + pad.left + pad.right;
    remaining -= sz.cx + childPadding + pad.right;
  }
  ProcessScrollBar(rc, cxNeededPlaced + (nEstimateNum - 1) * childPadding, cyNeeded);
}

RECT CHorizontalLayoutUI::GetThumbRect(bool bUseNew) const {
  return SeparatorDrag<SeparatorAlongX>::ThumbRect(*this, bUseNew);
}

void CHorizontalLayoutUI::DoEvent(UiEvent& event) {
  if (m_iSepWidth != 0 && SeparatorDrag<SeparatorAlongX>::HandleEvent(*this, event)) return;
  CContainerUI::DoEvent(event);
}

void CHorizontalLayoutUI::DoPostPaint(HDC hDC, const RECT&) { SeparatorDrag<SeparatorAlongX>::DoPostPaint(*this, hDC); }

}  // namespace Tesva
