/*
 * Holds one text with its font, colours and draw style, measures it for the layout and draws it
 * inside its padding. Setters and attributes that can change the size mark the cached estimate as
 * stale, and EstimateSize measures again on its next call. The style bits in m_uTextStyle serve
 * both measuring and painting, so the two agree on wrapping. Colours may stay 0 until the first
 * painting, which fills them in from the manager.
 */
#include "tesva/control/label.h"

#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

// A colour of 0 means that none was chosen yet; ResolveDefaultColors replaces it later, when a
// manager is there to ask.
CLabelUI::CLabelUI()
    : m_dwTextColor(0), m_dwDisabledTextColor(0), m_iFont(-1), m_uTextStyle(DT_VCENTER | DT_SINGLELINE),
      m_bShowHtml(false), m_bAutoCalcWidth(false), m_bAutoCalcHeight(false), m_bNeedEstimateSize(false) {}

CLabelUI::~CLabelUI() = default;

const wchar_t* CLabelUI::GetClass() const { return L"LabelUI"; }

void* CLabelUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"Label") == 0) return static_cast<CLabelUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

UINT CLabelUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

// The parent has to lay out again just when the label takes its size from the text; a label of
// fixed size keeps its place.
void CLabelUI::SetText(const wchar_t* pstrText) {
  CControlUI::SetText(pstrText);
  m_bNeedEstimateSize = true;
  if (m_bAutoCalcWidth || m_bAutoCalcHeight) NeedParentUpdate();
}

void CLabelUI::DoEvent(UiEvent& event) {
  // Focus changes end here and do not reach the base class; derived controls that call this method
  // get m_bFocused kept for them.
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    return;
  }
  CControlUI::DoEvent(event);
}

bool CLabelUI::IsAutoCalcWidth() const { return m_bAutoCalcWidth; }
void CLabelUI::SetAutoCalcWidth(bool bAutoCalcWidth) { m_bAutoCalcWidth = bAutoCalcWidth; }
bool CLabelUI::IsAutoCalcHeight() const { return m_bAutoCalcHeight; }
void CLabelUI::SetAutoCalcHeight(bool bAutoCalcHeight) { m_bAutoCalcHeight = bAutoCalcHeight; }

void CLabelUI::SetTextColor(DWORD dwTextColor) {
  m_dwTextColor = dwTextColor;
  Invalidate();
}
void CLabelUI::SetDisabledTextColor(DWORD dwTextColor) {
  m_dwDisabledTextColor = dwTextColor;
  Invalidate();
}
void CLabelUI::SetFont(int index) {
  m_iFont = index;
  m_bNeedEstimateSize = true;
  Invalidate();
}
// The stored padding is unscaled and this returns it scaled, while SetTextPadding takes the
// unscaled value. Passing the result back to the setter would scale it twice.
RECT CLabelUI::GetTextPadding() const { return ScaleRectValue(m_rcTextPadding); }
void CLabelUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  m_bNeedEstimateSize = true;
  Invalidate();
}

void CLabelUI::SetShowHtml(bool bShowHtml) {
  if (m_bShowHtml == bShowHtml) return;
  m_bShowHtml = bShowHtml;
  m_bNeedEstimateSize = true;
  Invalidate();
}

void CLabelUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  // The code below searches and parses the value, so null is turned into an empty text first.
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"align") == 0) {
    // DT_LEFT is zero and cannot be set as a bit; left alignment is the absence of the other two.
    if (wcsstr(pstrValue, L"left") != nullptr) m_uTextStyle &= ~(DT_CENTER | DT_RIGHT);
    if (wcsstr(pstrValue, L"center") != nullptr) {
      m_uTextStyle &= ~DT_RIGHT;
      m_uTextStyle |= DT_CENTER;
    }
    if (wcsstr(pstrValue, L"right") != nullptr) {
      m_uTextStyle &= ~DT_CENTER;
      m_uTextStyle |= DT_RIGHT;
    }
  } else if (_wcsicmp(pstrName, L"valign") == 0) {
    // DT_TOP is zero too, so the other bits are cleared. Windows honours DT_VCENTER and DT_BOTTOM
    // on single lines alone, which is why valign switches wrapping off.
    if (wcsstr(pstrValue, L"top") != nullptr) {
      m_uTextStyle &= ~(DT_VCENTER | DT_BOTTOM | DT_WORDBREAK);
      m_uTextStyle |= DT_SINGLELINE;
    }
    if (wcsstr(pstrValue, L"vcenter") != nullptr) {
      m_uTextStyle &= ~(DT_BOTTOM | DT_WORDBREAK);
      m_uTextStyle |= DT_VCENTER | DT_SINGLELINE;
    }
    if (wcsstr(pstrValue, L"bottom") != nullptr) {
      m_uTextStyle &= ~(DT_VCENTER | DT_WORDBREAK);
      m_uTextStyle |= DT_BOTTOM | DT_SINGLELINE;
    }
  } else if (_wcsicmp(pstrName, L"endellipsis") == 0) {
    if (ParseBool(pstrValue)) m_uTextStyle |= DT_END_ELLIPSIS;
    else m_uTextStyle &= ~DT_END_ELLIPSIS;
  } else if (_wcsicmp(pstrName, L"wordbreak") == 0) {
    // Wrapping and single line exclude each other. The attributes apply in the order they come, so
    // a valign after wordbreak makes the label single line again.
    if (ParseBool(pstrValue)) {
      m_uTextStyle &= ~DT_SINGLELINE;
      m_uTextStyle |= DT_WORDBREAK | DT_EDITCONTROL;
    } else {
      m_uTextStyle &= ~(DT_WORDBREAK | DT_EDITCONTROL);
      m_uTextStyle |= DT_SINGLELINE;
    }
  } else if (_wcsicmp(pstrName, L"noprefix") == 0) {
    if (ParseBool(pstrValue)) m_uTextStyle |= DT_NOPREFIX;
    else m_uTextStyle &= ~DT_NOPREFIX;
  } else if (_wcsicmp(pstrName, L"font") == 0) {
    SetFont(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  } else if (_wcsicmp(pstrName, L"textcolor") == 0) {
    SetTextColor(ParseColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"disabledtextcolor") == 0) {
    SetDisabledTextColor(ParseColor(pstrValue));
  } else if (_wcsicmp(pstrName, L"textpadding") == 0) {
    // A value with fewer than four numbers must not be read past its end.
    SetTextPadding(ParseRect(pstrValue));
  } else if (_wcsicmp(pstrName, L"showhtml") == 0) {
    SetShowHtml(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"autocalcwidth") == 0) {
    SetAutoCalcWidth(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"autocalcheight") == 0) {
    SetAutoCalcHeight(ParseBool(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

// Returns the cached size unless the text, the font, the padding, the markup mode or the available
// size changed. A dimension that is neither fixed nor measured stays 0. With both dimensions
// fixed, nothing is measured.
SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
  if (m_cxyFixed.cx > 0 && m_cxyFixed.cy > 0) return GetFixedSize();
  if (szAvailable.cx != m_szAvailableLast.cx || szAvailable.cy != m_szAvailableLast.cy) m_bNeedEstimateSize = true;
  if (!m_bNeedEstimateSize) return m_szEstimated;

  m_bNeedEstimateSize = false;
  m_szAvailableLast = szAvailable;
  SIZE size = GetFixedSize();
  RECT padding = GetTextPadding();
  UiString text = GetText();
  HDC hdc = m_pManager ? m_pManager->GetPaintDC() : nullptr;
  // Centred or right-aligned text could move the measured rectangle, so those bits are left out
  // and the text is measured from the left.
  UINT measureStyle = (m_uTextStyle | DT_CALCRECT) & ~(DT_CENTER | DT_RIGHT);
  if (m_uTextStyle & DT_SINGLELINE) {
    if (size.cy == 0 && m_pManager) {
      // A single line gets its font height, the padding and 8 more: a height of 16 with a padding
      // of 2 above and below gives 28.
      size.cy = padding.top + m_pManager->GetFontInfo(m_iFont)->tm.tmHeight + padding.bottom + 8;
    }
    if (size.cx == 0 && m_bAutoCalcWidth && hdc) {
      // The large width keeps the rectangle from limiting the text; DT_CALCRECT then shrinks it to
      // the width needed.
      RECT rc{0, 0, 9999, size.cy};
      UiRenderEngine::DrawTextOrHtml(hdc, m_pManager, rc, text, 0, m_iFont, measureStyle, m_bShowHtml);
      size.cx = (rc.right - rc.left) + ScaleValue(m_rcTextPadding.left + m_rcTextPadding.right);
    }
  } else if (size.cy == 0 && m_bAutoCalcHeight && hdc) {
    // The width is fixed here and the text wraps within it: 200 with a padding of 5 on both sides
    // leaves 190. The padding is added back to the height afterwards.
    RECT rc{padding.left, 0, size.cx - padding.right, 9999};
    UiRenderEngine::DrawTextOrHtml(hdc, m_pManager, rc, text, 0, m_iFont, measureStyle, m_bShowHtml);
    size.cy = (rc.bottom - rc.top) + padding.top + padding.bottom;
  }
  m_szEstimated = size;
  return size;
}

void CLabelUI::ResolveDefaultColors() {
  if (m_pManager == nullptr) return;
  // Since 0 stands for unset, a colour that parses to 0 is drawn in the default colour.
  if (m_dwTextColor == 0) m_dwTextColor = m_pManager->GetDefaultFontColor();
  if (m_dwDisabledTextColor == 0) m_dwDisabledTextColor = m_pManager->GetDefaultDisabledColor();
}

void CLabelUI::PaintText(HDC hDC) {
  ResolveDefaultColors();
  UiString text = GetText();
  if (text.IsEmpty()) return;
  RECT padding = GetTextPadding();
  RECT rc = m_rcItem;
  DeflateRect(rc, padding);
  DWORD color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  UiRenderEngine::DrawTextOrHtml(hDC, m_pManager, rc, text, color, m_iFont, m_uTextStyle, m_bShowHtml);
}

}  // namespace Tesva
