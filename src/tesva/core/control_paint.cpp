// The control base's painting, events, hit-testing, positioning,
// invalidation and visibility.
#include "tesva/core/control.h"
#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

bool CControlUI::Paint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  // Tested before m_rcPaint is touched, so the stop control keeps the paint rectangle of its
  // previous pass.
  if (pStopControl == this) return false;
  // IntersectRect also writes its result: m_rcPaint becomes the overlap, or an empty rectangle if
  // there is none. With an item of 0..100 and a dirty area of 80..200 on one axis, 80..100 is left
  // to paint.
  if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return true;
  return DoPaint(hDC, m_rcPaint, pStopControl);
}

// The order of the steps is the stacking order: later ones cover earlier ones, so the border ends
// up above text and images. Both branches run the same steps; only the rounded one sets up a clip
// first.
bool CControlUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  SIZE round = GetBorderRound();
  if (round.cx > 0 || round.cy > 0) {
    // Declared in this block so that it stays alive until the border has been drawn.
    UiRenderClip roundClip;
    UiRenderClip::GenerateRoundClip(hDC, m_rcPaint, m_rcItem, round.cx, round.cy, roundClip);
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintForeColor(hDC);
    PaintForeImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
  } else {
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintForeColor(hDC);
    PaintForeImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
  }
  return true;
}

void CControlUI::PaintBkColor(HDC hDC) {
  if (m_dwBackColor == 0) return;
  bool vertical = m_sGradient.CompareNoCase(L"hor") != 0;
  if (m_dwBackColor2 == 0) {
    // A colour whose top byte is 0xFF, such as 0xFF336699, fills only the part being redrawn. One
    // with a lower top byte, such as 0x80336699, is passed with the whole item rectangle.
    if (m_dwBackColor >= 0xFF000000) UiRenderEngine::DrawColor(hDC, m_rcPaint, GetAdjustColor(m_dwBackColor));
    else UiRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(m_dwBackColor));
  } else if (m_dwBackColor3 == 0) {
    UiRenderEngine::DrawGradient(hDC, m_rcItem, GetAdjustColor(m_dwBackColor), GetAdjustColor(m_dwBackColor2), vertical, 16);
  } else {
    RECT rc = m_rcItem;
    // Integer halving: top 10 and bottom 31 give 20, so the parts cover 10..20 and 20..31. The
    // second starts where the first ends, which leaves no gap for odd heights.
    rc.bottom = (m_rcItem.top + m_rcItem.bottom) / 2;
    UiRenderEngine::DrawGradient(hDC, rc, GetAdjustColor(m_dwBackColor), GetAdjustColor(m_dwBackColor2), vertical, 8);
    rc.top = rc.bottom;
    rc.bottom = m_rcItem.bottom;
    // Starts from the second colour, the one the upper part ended with, so the two gradients join
    // without a jump.
    UiRenderEngine::DrawGradient(hDC, rc, GetAdjustColor(m_dwBackColor2), GetAdjustColor(m_dwBackColor3), vertical, 8);
  }
}

void CControlUI::PaintBkImage(HDC hDC) {
  if (m_sBkImage.IsEmpty()) return;
  DrawImage(hDC, m_sBkImage);
}
void CControlUI::PaintStatusImage(HDC) {}
void CControlUI::PaintForeColor(HDC hDC) { UiRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(m_dwForeColor)); }
void CControlUI::PaintForeImage(HDC hDC) {
  if (m_sForeImage.IsEmpty()) return;
  DrawImage(hDC, m_sForeImage);
}
void CControlUI::PaintText(HDC) {}

// One style is chosen, in this order: rounded frame, focus frame, separate side lines, plain
// frame. Side widths thus win over a uniform size, except when the rounded or focus case applies
// first.
void CControlUI::PaintBorder(HDC hDC) {
  int nBorderSize = GetBorderSize();
  SIZE cxyBorderRound = GetBorderRound();
  RECT rcBorderSize = GetBorderRect();
  if (m_dwBorderColor == 0 && m_dwFocusBorderColor == 0) return;
  if (nBorderSize > 0 && (cxyBorderRound.cx > 0 || cxyBorderRound.cy > 0)) {
    DWORD color = (IsFocused() && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
    UiRenderEngine::DrawRoundRect(hDC, m_rcItem, nBorderSize, cxyBorderRound.cx, cxyBorderRound.cy, GetAdjustColor(color), m_nBorderStyle);
  } else if (IsFocused() && m_dwFocusBorderColor != 0 && nBorderSize > 0) {
    UiRenderEngine::DrawRect(hDC, m_rcItem, nBorderSize, GetAdjustColor(m_dwFocusBorderColor), m_nBorderStyle);
  } else if (rcBorderSize.left > 0 || rcBorderSize.top > 0 || rcBorderSize.right > 0 || rcBorderSize.bottom > 0) {
    DWORD color = GetAdjustColor(m_dwBorderColor);
    DrawBorderSides(hDC, rcBorderSize, color);
  } else if (nBorderSize > 0) {
    UiRenderEngine::DrawRect(hDC, m_rcItem, nBorderSize, GetAdjustColor(m_dwBorderColor), m_nBorderStyle);
  }
}

void CControlUI::DrawBorderSides(HDC hDC, const RECT& sides, DWORD color) {
  if (sides.left > 0) {
    RECT rc{m_rcItem.left, m_rcItem.top, m_rcItem.left, m_rcItem.bottom};
    UiRenderEngine::DrawLine(hDC, rc, sides.left, color, m_nBorderStyle);
  }
  if (sides.top > 0) {
    RECT rc{m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.top};
    UiRenderEngine::DrawLine(hDC, rc, sides.top, color, m_nBorderStyle);
  }
  if (sides.right > 0) {
    // RECT's right and bottom edges lie just outside the area, hence the - 1: an item spanning
    // 10..110 has its last column at 109. The left and top lines need no such shift.
    RECT rc{m_rcItem.right - 1, m_rcItem.top, m_rcItem.right - 1, m_rcItem.bottom};
    UiRenderEngine::DrawLine(hDC, rc, sides.right, color, m_nBorderStyle);
  }
  if (sides.bottom > 0) {
    RECT rc{m_rcItem.left, m_rcItem.bottom - 1, m_rcItem.right, m_rcItem.bottom - 1};
    UiRenderEngine::DrawLine(hDC, rc, sides.bottom, color, m_nBorderStyle);
  }
}

void CControlUI::DoPostPaint(HDC, const RECT&) {}

void CControlUI::Event(UiEvent& event) {
  if (OnEvent.Fire(&event)) DoEvent(event);
}

// Handled events return early; the rest climb to the parent. The climb uses the parent's DoEvent,
// not Event, so OnEvent listeners on ancestors aren't fired for an event that bubbles up.
void CControlUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_SETCURSOR) {
    // A cursor id of 0 means none was set and selects the fallback. The null module makes
    // LoadCursorW look among the system's predefined cursors, so the id must be one of those.
    WORD id = GetCursor();
    ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(id ? id : 32512)));
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    Invalidate();
    return;
  }
  // Consumed here even when there is no manager to notify, so a parent doesn't see its child's
  // timers.
  if (event.Type == UIEVENT_TIMER) {
    if (m_pManager) m_pManager->SendNotify(this, L"timer", event.wParam, event.lParam);
    return;
  }
  // A control that doesn't use a context menu lets the event climb, so the nearest ancestor that
  // does sends "menu" with itself as the sender.
  if (event.Type == UIEVENT_CONTEXTMENU && IsContextMenuUsed()) {
    if (m_pManager) m_pManager->SendNotify(this, L"menu", event.wParam, event.lParam);
    return;
  }
  if (m_pParent != nullptr) m_pParent->DoEvent(event);
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  // PtInRect counts the left and top edges as inside but not the right and bottom ones, so
  // neighbours sharing an edge at 20 don't both claim the point 20. A control with the mouse
  // disabled fails the hit test everywhere.
  if ((uFlags & UIFIND_HITTEST) != 0 && (!m_bMouseEnabled || !::PtInRect(&m_rcItem, *static_cast<LPPOINT>(pData)))) return nullptr;
  return Proc(this, pData);
}

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  UiRect invalidateRc = m_rcItem;
  // An empty old rectangle would add nothing that needs repainting, so the new one is used as the
  // starting point instead.
  if (::IsRectEmpty(&invalidateRc)) invalidateRc = rc;
  m_rcItem = rc;
  if (m_pManager == nullptr) return;
  if (!m_bSetPos) {
    m_bSetPos = true;
    if (OnSize.HasListeners()) OnSize.Fire(this);
    m_bSetPos = false;
  }
  m_bUpdateNeeded = false;
  if (bNeedInvalidate && IsVisible()) {
    // Old and new places are repainted together, so no image of the control stays behind. Joining
    // m_rcItem rather than rc also takes in a move made by an OnSize listener.
    invalidateRc.Join(m_rcItem);
    CControlUI* pParent = this;
    RECT rcTemp;
    while ((pParent = pParent->GetParent()) != nullptr) {
      rcTemp = invalidateRc;
      const RECT& rcParent = pParent->GetPos();
      // A control scrolled wholly outside an ancestor ends here, since no part of it can show.
      if (!::IntersectRect(&invalidateRc, &rcTemp, &rcParent)) return;
    }
    m_pManager->Invalidate(invalidateRc);
  }
}

// An offset of {3, -2} turns m_cXY {10, 5} into {13, 3}; offsets add up over repeated calls.
void CControlUI::Move(SIZE szOffset, bool) {
  m_cXY.cx += szOffset.cx;
  m_cXY.cy += szOffset.cy;
  NeedParentUpdate();
}

void CControlUI::Invalidate() {
  if (!IsVisible()) return;
  RECT invalidateRc = m_rcItem;
  CControlUI* pParent = this;
  RECT rcTemp;
  while ((pParent = pParent->GetParent()) != nullptr) {
    rcTemp = invalidateRc;
    const RECT& rcParent = pParent->GetPos();
    if (!::IntersectRect(&invalidateRc, &rcTemp, &rcParent)) return;
  }
  if (m_pManager != nullptr) m_pManager->Invalidate(invalidateRc);
}

bool CControlUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }

void CControlUI::NeedUpdate() {
  // A hidden control is neither flagged nor reported to the manager. This is why a change of
  // visibility goes through NeedParentUpdate instead.
  if (!IsVisible()) return;
  m_bUpdateNeeded = true;
  Invalidate();
  if (m_pManager != nullptr) m_pManager->NeedUpdate();
}

// A control without a parent stands in for it and updates itself. The manager is told separately
// at the end, because NeedUpdate returns early on a hidden parent.
void CControlUI::NeedParentUpdate() {
  if (GetParent()) {
    GetParent()->NeedUpdate();
    GetParent()->Invalidate();
  } else {
    NeedUpdate();
  }
  if (m_pManager != nullptr) m_pManager->NeedUpdate();
}

void CControlUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  // Taken before the member changes, so the last line can compare what IsVisible answered before
  // and after. Layout is requested only if that answer differs, not merely because m_bVisible did.
  bool v = IsVisible();
  m_bVisible = bVisible;
  if (m_bFocused) m_bFocused = false;
  // Hiding the focused control clears the manager's focus, so that keyboard input isn't left aimed
  // at something unseen.
  if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  if (IsVisible() != v) NeedParentUpdate();
}

// Leaves m_bFocused alone itself; only the manager's focus is dropped when the control is hidden.
void CControlUI::SetInternalVisible(bool bVisible) {
  m_bInternVisible = bVisible;
  if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

}  // namespace Tesva
