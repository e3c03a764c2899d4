/*
 * Draws text, plain or HTML, and makes the links in HTML text respond to the mouse. PaintText
 * refreshes m_nLinks and the link rectangles, and HitLink searches them for the cursor, hover and
 * click handling in DoEvent, so the links react as they stood at the last paint.
 */
#include "tesva/control/text.h"

#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

CTextUI::CTextUI() : m_nLinks(0), m_rcLinks{}, m_nHoverLink(-1) {
  m_uTextStyle = DT_WORDBREAK;
  m_rcTextPadding.left = 2;
  m_rcTextPadding.right = 2;
}

CTextUI::~CTextUI() = default;

const wchar_t* CTextUI::GetClass() const { return L"TextUI"; }

void* CTextUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"Text") == 0) return static_cast<CTextUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

// Asks for cursor events only while there are links, since only links change the cursor here.
UINT CTextUI::GetControlFlags() const { return IsEnabled() && m_nLinks > 0 ? UIFLAG_SETCURSOR : 0; }

// Returns the index of the first link containing the point, or -1, the same value m_nHoverLink
// uses for no link.
int CTextUI::HitLink(POINT pt) const {
  for (int i = 0; i < m_nLinks; ++i) {
    if (::PtInRect(&m_rcLinks[i], pt)) return i;
  }
  return -1;
}

void CTextUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CLabelUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SETCURSOR) {
    if (HitLink(event.ptMouse) >= 0) {
      ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
      return;
    }
  }
  if ((event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) && IsEnabled()) {
    // The press is only consumed here; the "link" notice with the index waits for the release.
    if (HitLink(event.ptMouse) >= 0) {
      Invalidate();
      return;
    }
  }
  if (event.Type == UIEVENT_BUTTONUP && IsEnabled()) {
    int i = HitLink(event.ptMouse);
    if (i >= 0) {
      if (m_pManager != nullptr) m_pManager->SendNotify(this, L"link", i);
      return;
    }
  }
  if (event.Type == UIEVENT_CONTEXTMENU) return;
  if (event.Type == UIEVENT_MOUSEMOVE && IsEnabled() && m_nLinks > 0) {
    int hover = HitLink(event.ptMouse);
    // Repaints only when the pointer crosses to another link or off the links, not on each move.
    if (hover != m_nHoverLink) {
      m_nHoverLink = hover;
      Invalidate();
      return;
    }
  }
  if (event.Type == UIEVENT_MOUSELEAVE && IsEnabled() && m_nLinks > 0 && m_nHoverLink != -1) {
    m_nHoverLink = -1;
    Invalidate();
    return;
  }
  CLabelUI::DoEvent(event);
}

SIZE CTextUI::EstimateSize(SIZE szAvailable) {
  if (m_pManager != nullptr && m_pManager->GetPaintDC() != nullptr) {
    RECT padding = GetTextPadding();
    // The large width lets the text run without wrapping at the control's edge, so that its
    // natural width can be measured.
    int width = m_bAutoCalcWidth ? 9999 : ScaleValue(m_cxyFixed.cx);
    RECT rcText{padding.left, 0, width - padding.right, 9999};
    UINT style = m_uTextStyle | DT_CALCRECT;
    UiRenderEngine::DrawTextOrHtml(m_pManager->GetPaintDC(), m_pManager, rcText, m_sText, m_dwTextColor, m_iFont, style,
                                   m_bShowHtml);
    if (m_bAutoCalcWidth) {
      int measured = rcText.right - rcText.left + padding.left + padding.right;
      // The fixed size is kept unscaled: 150 measured pixels at a scale of 150 are stored as 100.
      // It must be set before the base class estimates the size.
      m_cxyFixed.cx = ::MulDiv(measured, 100, m_pManager->GetDPIObj()->GetScale());
    }
  }
  return CControlUI::EstimateSize(szAvailable);
}

void CTextUI::PaintText(HDC hDC) {
  if (m_sText.IsEmpty()) {
    // Without this, rectangles from the previous text would still take clicks.
    m_nLinks = 0;
    return;
  }
  ResolveDefaultColors();
  RECT rc = m_rcItem;
  RECT padding = GetTextPadding();
  DeflateRect(rc, padding);
  DWORD color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  if (m_bShowHtml) {
    // Goes in as the room in the link arrays; afterwards the hit tests read it as the number of
    // links.
    m_nLinks = kMaxLinks;
    UiRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText, color, m_rcLinks, m_sLinks, m_nLinks, m_iFont, m_uTextStyle);
  } else {
    m_nLinks = 0;
    UiRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, m_iFont, m_uTextStyle);
  }
}

}  // namespace Tesva
