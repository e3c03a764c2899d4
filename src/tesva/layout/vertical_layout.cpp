#include "tesva/layout/vertical_layout.h"

#include <algorithm>
#include <cstdlib>

#include "tesva/control/scroll_bar.h"
#include "tesva/core/paint_manager.h"
#include "tesva/layout/separator_drag.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

CVerticalLayoutUI::CVerticalLayoutUI() : m_iSepHeight(0), m_uButtonState(0), m_ptLastMouse{0, 0}, m_bImmMode(false) {}

const wchar_t* CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }
void* CVerticalLayoutUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"VerticalLayout") == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}
UINT CVerticalLayoutUI::GetControlFlags() const {
  return (IsEnabled() && m_iSepHeight != 0) ? UIFLAG_SETCURSOR : 0;
}
int CVerticalLayoutUI::GetSepHeight() const { return ScaleValue(m_iSepHeight); }

void CVerticalLayoutUI::SetSepImmMode(bool bImmediately) { SeparatorDrag<SeparatorAlongY>::SetImmMode(*this, bImmediately); }

void CVerticalLayoutUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"sepheight") == 0) SetSepHeight(_wtoi(pstrValue));
  else if (_wcsicmp(pstrName, L"sepimm") == 0) SetSepImmMode(ParseBool(pstrValue));
  else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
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
  if (hVisible) szAvailable.cx += m_pHorizontalScrollBar->GetScrollRange();
  if (vVisible) szAvailable.cy += m_pVerticalScrollBar->GetScrollRange();
  int childPadding = GetChildPadding();

  int cyNeeded = 0, cxNeeded = 0, nAdjustables = 0, nEstimateNum = 0;
  for (int it = 0; it < m_items.GetSize(); ++it) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
    if (!pControl->IsVisible() || pControl->IsFloat()) continue;
    RECT pad = pControl->GetPadding();
    int w = pControl->GetFixedWidth();
    if (w < 1) w = pControl->GetMaxWidth();
    int h = pControl->GetFixedHeight();
    if (h < 1) h = pControl->GetMaxHeight();
    SIZE avail{std::min<int>(w, szAvailable.cx - pad.left - pad.right), std::min<int>(h, szAvailable.cy)};
    SIZE sz = pControl->EstimateSize(avail);
    if (sz.cy == 0) {
      ++nAdjustables;
    } else {
      if (sz.cy < pControl->GetMinHeight()) sz.cy = pControl->GetMinHeight();
      if (sz.cy > pControl->GetMaxHeight()) sz.cy = pControl->GetMaxHeight();
    }
    cyNeeded += pad.top + sz.cy + pad.bottom;
    if (sz.cx < 0) sz.cx = 0;
    if (sz.cx < pControl->GetMinWidth()) sz.cx = pControl->GetMinWidth();
    if (sz.cx > pControl->GetMaxWidth()) sz.cx = pControl->GetMaxWidth();
    cxNeeded = std::max<int>(cxNeeded, pad.left + sz.cx + pad.right);
    ++nEstimateNum;
  }
  cyNeeded += (nEstimateNum - 1) * childPadding;

  int cyExpand = 0;
  if (nAdjustables > 0) {
    cyExpand = (szAvailable.cy - cyNeeded) / nAdjustables;
    if (cyExpand < 0) cyExpand = 0;
  }
  int iPosY = rc.top;
  if (vVisible) {
    iPosY -= m_pVerticalScrollBar->GetScrollPos();
  } else if (nAdjustables == 0) {
    if (m_iChildVAlign == 4) iPosY += (szAvailable.cy - cyNeeded) / 2;
    else if (m_iChildVAlign == 8) iPosY += szAvailable.cy - cyNeeded;
  }
  int iEstimate = 0, iAdjustable = 0, cyFixedRemaining = cyNeeded, cyNeededPlaced = 0;
  int remaining = szAvailable.cy;
  for (int it = 0; it < m_items.GetSize(); ++it) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
    if (!pControl->IsVisible()) continue;
    if (pControl->IsFloat()) {
      SetFloatPos(it);
      continue;
    }
    ++iEstimate;
    RECT pad = pControl->GetPadding();
    remaining -= pad.top;
    int w = pControl->GetFixedWidth();
    if (w < 1) w = pControl->GetMaxWidth();
    int h = pControl->GetFixedHeight();
    if (h < 1) h = pControl->GetMaxHeight();
    w = std::min<int>(w, szAvailable.cx - pad.left - pad.right);
    h = std::min<int>(h, remaining);
    cyFixedRemaining -= pad.top + pad.bottom;
    if (iEstimate > 1) cyFixedRemaining -= childPadding;
    SIZE sz = pControl->EstimateSize(SIZE{w, h});
    if (sz.cy == 0) {
      ++iAdjustable;
      sz.cy = cyExpand;
      if (iAdjustable == nAdjustables) {
        sz.cy = remaining - cyFixedRemaining - pad.bottom;
        if (sz.cy < 0) sz.cy = 0;
      }
      if (sz.cy < pControl->GetMinHeight()) sz.cy = pControl->GetMinHeight();
      if (sz.cy > pControl->GetMaxHeight()) sz.cy = pControl->GetMaxHeight();
    } else {
      if (sz.cy < pControl->GetMinHeight()) sz.cy = pControl->GetMinHeight();
      if (sz.cy > pControl->GetMaxHeight()) sz.cy = pControl->GetMaxHeight();
      cyFixedRemaining -= sz.cy;
    }
    if (sz.cx < 0) sz.cx = 0;
    if (sz.cx == 0) sz.cx = szAvailable.cx - pad.left - pad.right;
    if (sz.cx > w) sz.cx = w;
    if (sz.cx < pControl->GetMinWidth()) sz.cx = pControl->GetMinWidth();

    RECT rcCtrl{};
    if (m_iChildAlign == 1) {
      int iPosX = (rc.right + rc.left) / 2;
      if (hVisible) {
        iPosX += m_pHorizontalScrollBar->GetScrollRange() / 2;
        iPosX -= m_pHorizontalScrollBar->GetScrollPos();
      }
      rcCtrl.left = iPosX - sz.cx / 2;
      rcCtrl.right = rcCtrl.left + sz.cx;
    } else if (m_iChildAlign == 2) {
      int iPosX = rc.right;
      if (hVisible) {
        iPosX += m_pHorizontalScrollBar->GetScrollRange();
        iPosX -= m_pHorizontalScrollBar->GetScrollPos();
      }
      rcCtrl.right = iPosX - pad.right;
      rcCtrl.left = rcCtrl.right - sz.cx;
    } else {
      int iPosX = rc.left;
      if (hVisible) iPosX -= m_pHorizontalScrollBar->GetScrollPos();
      rcCtrl.left = iPosX + pad.left;
      rcCtrl.right = rcCtrl.left + sz.cx;
    }
    rcCtrl.top = iPosY + pad.top;
    rcCtrl.bottom = rcCtrl.top + sz.cy;
    pControl->SetPos(rcCtrl, false);
    cyNeededPlaced += sz.cy + pad.top + pad.bottom;
    iPosY += sz.cy + childPadding + pad.top + pad.bottom;
    remaining -= sz.cy + childPadding + pad.bottom;
  }
  ProcessScrollBar(rc, cxNeeded, cyNeededPlaced + (nEstimateNum - 1) * childPadding);
}

RECT CVerticalLayoutUI::GetThumbRect(bool bUseNew) const {
  return SeparatorDrag<SeparatorAlongY>::ThumbRect(*this, bUseNew);
}

void CVerticalLayoutUI::DoEvent(UiEvent& event) {
  if (m_iSepHeight != 0 && SeparatorDrag<SeparatorAlongY>::HandleEvent(*this, event)) return;
  CContainerUI::DoEvent(event);
}

void CVerticalLayoutUI::DoPostPaint(HDC hDC, const RECT&) { SeparatorDrag<SeparatorAlongY>::DoPostPaint(*this, hDC); }

}  // namespace Tesva
