#include "tesva/layout/vertical_layout.h"

#include <algorithm>
#include <cstdlib>

#include "tesva/control/scroll_bar.h"
#include "tesva/core/paint_manager.h"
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

void CVerticalLayoutUI::SetSepImmMode(bool bImmediately) {
  if (m_bImmMode == bImmediately) return;
  if ((m_uButtonState & UISTATE_CAPTURED) != 0 && !m_bImmMode && m_pManager != nullptr) m_pManager->RemovePostPaint(this);
  m_bImmMode = bImmediately;
}

void CVerticalLayoutUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"sepheight") == 0) SetSepHeight(_wtoi(pstrValue));
  else if (_wcsicmp(pstrName, L"sepimm") == 0) SetSepImmMode(ParseBool(pstrValue));
  else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  rc = m_rcItem;
  RECT inset = GetInset();
  rc.left += inset.left;
  rc.top += inset.top;
  rc.right -= inset.right;
  rc.bottom -= inset.bottom;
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
  const RECT& rc = ((m_uButtonState & UISTATE_CAPTURED) != 0 && bUseNew) ? static_cast<const RECT&>(m_rcNewPos) : m_rcItem;
  int s = GetSepHeight();
  if (s < 0) return RECT{rc.left, rc.top, rc.right, std::min<int>(rc.top - s, rc.bottom)};
  return RECT{rc.left, std::max<int>(rc.top, rc.bottom - s), rc.right, rc.bottom};
}

void CVerticalLayoutUI::DoEvent(UiEvent& event) {
  if (m_iSepHeight != 0) {
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) {
      RECT rcSeparator = GetThumbRect(false);
      if (::PtInRect(&rcSeparator, event.ptMouse)) {
        m_uButtonState |= UISTATE_CAPTURED;
        m_ptLastMouse = event.ptMouse;
        m_rcNewPos = m_rcItem;
        if (!m_bImmMode && m_pManager) m_pManager->AddPostPaint(this);
        return;
      }
    }
    if (event.Type == UIEVENT_BUTTONUP) {
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        m_uButtonState &= ~UISTATE_CAPTURED;
        m_rcItem = m_rcNewPos;
        if (!m_bImmMode && m_pManager) m_pManager->RemovePostPaint(this);
        NeedParentUpdate();
        return;
      }
    }
    if (event.Type == UIEVENT_MOUSEMOVE) {
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        LONG cy = event.ptMouse.y - m_ptLastMouse.y;
        m_ptLastMouse = event.ptMouse;
        RECT rc = m_rcNewPos;
        int s = GetSepHeight();
        if (s < 0) {
          if (cy > 0 && event.ptMouse.y < m_rcNewPos.top) return;
          // The band is |s| tall: a move is dropped only while the pointer
          // is outside it on the far side, as for the horizontal layout.
          if (cy < 0 && event.ptMouse.y > m_rcNewPos.top - s) return;
          rc.top += cy;
          if (rc.bottom - rc.top <= GetMinHeight()) {
            if (m_rcNewPos.bottom - m_rcNewPos.top <= GetMinHeight()) return;
            rc.top = rc.bottom - GetMinHeight();
          }
          if (rc.bottom - rc.top >= GetMaxHeight()) {
            if (m_rcNewPos.bottom - m_rcNewPos.top >= GetMaxHeight()) return;
            rc.top = rc.bottom - GetMaxHeight();
          }
        } else {
          if (cy > 0 && event.ptMouse.y < m_rcNewPos.bottom - s) return;
          if (cy < 0 && event.ptMouse.y > m_rcNewPos.bottom) return;
          rc.bottom += cy;
          if (rc.bottom - rc.top <= GetMinHeight()) {
            if (m_rcNewPos.bottom - m_rcNewPos.top <= GetMinHeight()) return;
            rc.bottom = rc.top + GetMinHeight();
          }
          if (rc.bottom - rc.top >= GetMaxHeight()) {
            if (m_rcNewPos.bottom - m_rcNewPos.top >= GetMaxHeight()) return;
            rc.bottom = rc.top + GetMaxHeight();
          }
        }
        UiRect rcInvalidate = GetThumbRect(true);
        m_rcNewPos = rc;
        // The fixed height is kept at 100 %: the getter scales it.
        int height = m_rcNewPos.bottom - m_rcNewPos.top;
        m_cxyFixed.cy = m_pManager ? m_pManager->GetDPIObj()->ScaleBack(height) : height;
        if (m_bImmMode) {
          m_rcItem = m_rcNewPos;
          NeedParentUpdate();
        } else {
          rcInvalidate.Join(GetThumbRect(true));
          rcInvalidate.Join(GetThumbRect(false));
          if (m_pManager) m_pManager->Invalidate(rcInvalidate);
        }
        return;
      }
    }
    if (event.Type == UIEVENT_SETCURSOR) {
      RECT rcSeparator = GetThumbRect(false);
      if (IsEnabled() && ::PtInRect(&rcSeparator, event.ptMouse)) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_SIZENS));
        return;
      }
    }
  }
  CContainerUI::DoEvent(event);
}

void CVerticalLayoutUI::DoPostPaint(HDC hDC, const RECT&) {
  if ((m_uButtonState & UISTATE_CAPTURED) != 0 && !m_bImmMode) {
    RECT rcSeparator = GetThumbRect(true);
    UiRenderEngine::DrawColor(hDC, rcSeparator, 0xAA000000);
  }
}

}  // namespace Tesva
