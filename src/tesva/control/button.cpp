/*
 * Draws a label that reacts to input and turns presses into a click notice, which can also switch
 * a tab page. DoEvent keeps the hot, pushed and captured bits in m_uButtonState and asks for
 * repaints; a completed press or a key ends in Activate, which notifies and then calls
 * SelectBoundTab. When painting, RefreshStateBits brings the focus and disabled bits up to date,
 * and the paint methods choose image, color and font from the bits, falling back to the normal
 * look. CutStateStrip fills the state images from one strip before the status image is chosen.
 */
#include "tesva/control/button.h"

#include "tesva/core/paint_manager.h"
#include "tesva/layout/tab_layout.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

// The defaults mean "not set": -1 for a font or tab index and 0 for a color. The paint code tests
// for exactly these values before it falls back.
CButtonUI::CButtonUI()
    : m_uButtonState(0), m_iHotFont(-1), m_iPushedFont(-1), m_iFocusedFont(-1), m_dwHotBkColor(0), m_dwPushedBkColor(0),
      m_dwDisabledBkColor(0), m_dwHotTextColor(0), m_dwPushedTextColor(0), m_dwFocusedTextColor(0), m_dwHotBorderColor(0),
      m_dwPushedBorderColor(0), m_dwDisabledBorderColor(0), m_nStateCount(0), m_iBindTabIndex(-1) {
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

CButtonUI::~CButtonUI() = default;

const wchar_t* CButtonUI::GetClass() const { return L"ButtonUI"; }

void* CButtonUI::GetInterface(const wchar_t* pstrName) {
  // The cast comes before the conversion to void*, so callers have to cast the result back to
  // CButtonUI and to no other class.
  if (_wcsicmp(pstrName, L"Button") == 0) return static_cast<CButtonUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

UINT CButtonUI::GetControlFlags() const {
  // The two flags are independent: the tab stop depends on keyboard use, the cursor flag on the
  // button being enabled.
  return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

// Shared end of the mouse and keyboard paths. If the base class refuses, there is neither a notice
// nor a tab change, and false is returned.
bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager != nullptr) {
    m_pManager->SendNotify(this, L"click", 0, 0, false);
    // -1 asks for the index set by SetBindTabIndex. The click notice is sent first, so the tab
    // call comes after it.
    SelectBoundTab(-1);
  }
  return true;
}

void CButtonUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Reads the state back through IsEnabled() instead of trusting the argument, so the bit agrees
  // with what the base class reports.
  if (!IsEnabled()) m_uButtonState |= UISTATE_DISABLED;
  else m_uButtonState &= ~UISTATE_DISABLED;
}

void CButtonUI::DoEvent(UiEvent& event) {
  // With the mouse turned off, the parent gets the event as if the button were not there; only a
  // button without a parent lets the label code have it.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CLabelUI::DoEvent(event);
    return;
  }
  // Focus changes only need a repaint here, since RefreshStateBits works out the focus bit at
  // paint time. The event goes on to the label code at the end.
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) Invalidate();
  if (event.Type == UIEVENT_KEYDOWN && (event.chKey == VK_SPACE || event.chKey == VK_RETURN) && IsKeyboardEnabled()) {
    Activate();
    return;
  }
  // A double click counts as another press, so the second of two quick clicks also leads to an
  // activation on release. The event ends here even when the press is outside or the button is
  // disabled.
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
    if (::PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
      // Captured records that the press began on this button and lasts until release; pushed only
      // says that it should look pressed now.
      m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
      Invalidate();
      if (IsRichEvent() && m_pManager) m_pManager->SendNotify(this, L"buttondown");
    }
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE) {
    // While captured, dragging off the button clears the pushed look and dragging back restores
    // it. Moves without a press change nothing.
    if (m_uButtonState & UISTATE_CAPTURED) {
      if (::PtInRect(&m_rcItem, event.ptMouse)) m_uButtonState |= UISTATE_PUSHED;
      else m_uButtonState &= ~UISTATE_PUSHED;
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP) {
    // A release counts only if the press began here, and activates only if the pointer is still
    // inside. Pressing, dragging out and letting go therefore cancels the click.
    if (m_uButtonState & UISTATE_CAPTURED) {
      m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      Invalidate();
      // The bits are cleared before this call, so the click handler already finds the button
      // released.
      if (::PtInRect(&m_rcItem, event.ptMouse)) Activate();
    }
    return;
  }
  if (event.Type == UIEVENT_CONTEXTMENU) {
    if (IsContextMenuUsed() && m_pManager) m_pManager->SendNotify(this, L"menu", event.wParam, event.lParam);
    return;
  }
  // Hot changes only while the button is enabled. Both events then continue to the label code,
  // unlike the press events above.
  if (event.Type == UIEVENT_MOUSEENTER && IsEnabled()) {
    m_uButtonState |= UISTATE_HOT;
    Invalidate();
    if (IsRichEvent() && m_pManager) m_pManager->SendNotify(this, L"mouseenter");
  } else if (event.Type == UIEVENT_MOUSELEAVE && IsEnabled()) {
    m_uButtonState &= ~UISTATE_HOT;
    Invalidate();
    if (IsRichEvent() && m_pManager) m_pManager->SendNotify(this, L"mouseleave");
  }
  CLabelUI::DoEvent(event);
}

const wchar_t* CButtonUI::GetNormalImage() { return m_sNormalImage; }
// A non-empty normal image also keeps CutStateStrip from running, so an image set here takes
// precedence over the strip.
void CButtonUI::SetNormalImage(const wchar_t* pStrImage) {
  m_sNormalImage = pStrImage;
  Invalidate();
}
const wchar_t* CButtonUI::GetHotImage() { return m_sHotImage; }
void CButtonUI::SetHotImage(const wchar_t* pStrImage) {
  m_sHotImage = pStrImage;
  Invalidate();
}
const wchar_t* CButtonUI::GetPushedImage() { return m_sPushedImage; }
void CButtonUI::SetPushedImage(const wchar_t* pStrImage) {
  m_sPushedImage = pStrImage;
  Invalidate();
}
const wchar_t* CButtonUI::GetFocusedImage() { return m_sFocusedImage; }
void CButtonUI::SetFocusedImage(const wchar_t* pStrImage) {
  m_sFocusedImage = pStrImage;
  Invalidate();
}
const wchar_t* CButtonUI::GetDisabledImage() { return m_sDisabledImage; }
void CButtonUI::SetDisabledImage(const wchar_t* pStrImage) {
  m_sDisabledImage = pStrImage;
  Invalidate();
}
const wchar_t* CButtonUI::GetHotForeImage() { return m_sHotForeImage; }
void CButtonUI::SetHotForeImage(const wchar_t* pStrImage) {
  m_sHotForeImage = pStrImage;
  Invalidate();
}
const wchar_t* CButtonUI::GetPushedForeImage() { return m_sPushedForeImage; }
void CButtonUI::SetPushedForeImage(const wchar_t* pStrImage) {
  m_sPushedForeImage = pStrImage;
  Invalidate();
}
const wchar_t* CButtonUI::GetStateImage() { return m_sStateImage; }
void CButtonUI::SetStateImage(const wchar_t* pStrImage) {
  // Emptying the normal image makes the next paint cut the strip again.
  m_sNormalImage.Empty();
  m_sStateImage = pStrImage;
  Invalidate();
}

// -1 removes the special font, and PaintText moves on to the next state or the label's font. The
// other two font setters work the same way.
void CButtonUI::SetHotFont(int index) {
  m_iHotFont = index;
  Invalidate();
}
void CButtonUI::SetPushedFont(int index) {
  m_iPushedFont = index;
  Invalidate();
}
void CButtonUI::SetFocusedFont(int index) {
  m_iFocusedFont = index;
  Invalidate();
}
// 0 stands for "no color", so a fully zero value cannot be painted as a state background;
// PaintBkColor then uses the label's own.
void CButtonUI::SetHotBkColor(DWORD dwColor) {
  m_dwHotBkColor = dwColor;
  Invalidate();
}
void CButtonUI::SetPushedBkColor(DWORD dwColor) {
  m_dwPushedBkColor = dwColor;
  Invalidate();
}
void CButtonUI::SetDisabledBkColor(DWORD dwColor) {
  m_dwDisabledBkColor = dwColor;
  Invalidate();
}
void CButtonUI::SetHotBorderColor(DWORD dwColor) {
  // An unchanged color returns early and saves a repaint.
  if (m_dwHotBorderColor == dwColor) return;
  m_dwHotBorderColor = dwColor;
  Invalidate();
}
void CButtonUI::SetPushedBorderColor(DWORD dwColor) {
  if (m_dwPushedBorderColor == dwColor) return;
  m_dwPushedBorderColor = dwColor;
  Invalidate();
}
void CButtonUI::SetDisabledBorderColor(DWORD dwColor) {
  if (m_dwDisabledBorderColor == dwColor) return;
  m_dwDisabledBorderColor = dwColor;
  Invalidate();
}
// The count is used only when the strip is cut at paint time, so the strip and its count may be
// set in either order before the first paint.
void CButtonUI::SetStateCount(int nCount) {
  m_nStateCount = nCount;
  Invalidate();
}

void CButtonUI::SetBindTabIndex(int index) {
  // Negative values are ignored, so an index once bound can be replaced but not removed through
  // here.
  if (index >= 0) m_iBindTabIndex = index;
}

void CButtonUI::SetBindTabLayoutName(const wchar_t* pstrName) {
  if (pstrName == nullptr) return;
  m_sBindTabLayoutName = pstrName;
}

// An index of 0 or more overrides the bound one; a negative one means the bound index. With 2
// bound, -1 selects page 2 and 0 selects page 0. If neither is set, nothing happens.
void CButtonUI::SelectBoundTab(int index) {
  if (m_iBindTabIndex < 0 && index < 0) return;
  if (m_pManager == nullptr) return;
  // The layout is looked up by name on each call, so it may be created after the button and no
  // pointer to it can go stale.
  CControlUI* found = m_pManager->FindControl(m_sBindTabLayoutName);
  if (found == nullptr) return;
  // A name that belongs to some other kind of control selects nothing.
  auto* tab = static_cast<CTabLayoutUI*>(found->GetInterface(L"TabLayout"));
  if (tab == nullptr) return;
  tab->SelectItem(index >= 0 ? index : m_iBindTabIndex);
}

void CButtonUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  // From here on the value is never null, which the string comparisons and number parsing below
  // rely on. wcstol gives 0 for text that does not start with a number. Names not matched here go
  // to the label.
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"normalimage") == 0) SetNormalImage(pstrValue);
  else if (_wcsicmp(pstrName, L"hotimage") == 0) SetHotImage(pstrValue);
  else if (_wcsicmp(pstrName, L"pushedimage") == 0) SetPushedImage(pstrValue);
  else if (_wcsicmp(pstrName, L"focusedimage") == 0) SetFocusedImage(pstrValue);
  else if (_wcsicmp(pstrName, L"disabledimage") == 0) SetDisabledImage(pstrValue);
  else if (_wcsicmp(pstrName, L"hotforeimage") == 0) SetHotForeImage(pstrValue);
  else if (_wcsicmp(pstrName, L"pushedforeimage") == 0) SetPushedForeImage(pstrValue);
  else if (_wcsicmp(pstrName, L"stateimage") == 0) SetStateImage(pstrValue);
  else if (_wcsicmp(pstrName, L"statecount") == 0) SetStateCount(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else if (_wcsicmp(pstrName, L"bindtabindex") == 0) SetBindTabIndex(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else if (_wcsicmp(pstrName, L"bindtablayoutname") == 0) SetBindTabLayoutName(pstrValue);
  else if (_wcsicmp(pstrName, L"hotbkcolor") == 0) SetHotBkColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"pushedbkcolor") == 0) SetPushedBkColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"disabledbkcolor") == 0) SetDisabledBkColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"hottextcolor") == 0) SetHotTextColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"pushedtextcolor") == 0) SetPushedTextColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"focusedtextcolor") == 0) SetFocusedTextColor(ParseColor(pstrValue));
  else if (wcscmp(pstrName, L"hotbordercolor") == 0) SetHotBorderColor(ParseColor(pstrValue));
  else if (wcscmp(pstrName, L"pushedbordercolor") == 0) SetPushedBorderColor(ParseColor(pstrValue));
  else if (wcscmp(pstrName, L"disabledbordercolor") == 0) SetDisabledBorderColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"hotfont") == 0) SetHotFont(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else if (_wcsicmp(pstrName, L"pushedfont") == 0) SetPushedFont(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else if (_wcsicmp(pstrName, L"focuedfont") == 0) SetFocusedFont(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

// Takes focus and disabled from the live control state, since these can change without passing
// through DoEvent. Hot, pushed and captured are left as the events set them.
void CButtonUI::RefreshStateBits() {
  if (IsFocused()) m_uButtonState |= UISTATE_FOCUSED;
  else m_uButtonState &= ~UISTATE_FOCUSED;
  if (!IsEnabled()) m_uButtonState |= UISTATE_DISABLED;
  else m_uButtonState &= ~UISTATE_DISABLED;
  if (m_pManager && m_pManager->GetPaintWindow() && !::IsWindowEnabled(m_pManager->GetPaintWindow())) {
    // Keeps at most the disabled bit while the host window is disabled, as it is behind a modal
    // dialog. Hot, pushed and focus looks vanish, and losing captured means that a later release
    // does not click.
    m_uButtonState &= UISTATE_DISABLED;
  }
}

void CButtonUI::PaintBkColor(HDC hDC) {
  DWORD color = 0;
  // Only the strongest state is asked: a pushed button without a pushed color gets the label's
  // background, even if a hot color is set.
  if (m_uButtonState & UISTATE_DISABLED) color = m_dwDisabledBkColor;
  else if (m_uButtonState & UISTATE_PUSHED) color = m_dwPushedBkColor;
  else if (m_uButtonState & UISTATE_HOT) color = m_dwHotBkColor;
  if (color != 0) {
    UiRenderEngine::DrawColor(hDC, m_rcPaint, GetAdjustColor(color));
    return;
  }
  CLabelUI::PaintBkColor(hDC);
}

void CButtonUI::CutStateStrip() {
  // The normal image doubles as the "already cut" mark. Once it is filled, later paints return
  // here; if the image could not be loaded it stays empty and the next paint tries again.
  if (m_sStateImage.IsEmpty() || m_nStateCount <= 0 || !m_sNormalImage.IsEmpty() || m_pManager == nullptr) return;
  ImageDrawInfo info;
  info.Parse(m_sStateImage, nullptr, m_pManager);
  const UiImageInfo* image = m_pManager->GetImageEx(info.sImageName, info.sResType, info.dwMask, info.bHSL, info.bGdiplus);
  if (image == nullptr || image->nX <= 0 || image->nY <= 0) return;
  // Equal parts by integer division: a strip 120 wide with 4 states gives parts of 30, while 100
  // with 3 gives 33 and leaves the last column unused.
  const int part = image->nX / m_nStateCount;
  const int h = image->nY;
  // Writes the drawing description straight into the field. The setters would call Invalidate and
  // ask for another repaint from inside this one.
  auto describe = [&](UiString& target, int from) {
    target.Format(L"res='%ls' restype='%ls' dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", info.sImageName.GetData(),
                  info.sResType.GetData(), info.rcDest.left, info.rcDest.top, info.rcDest.right, info.rcDest.bottom, from, 0,
                  from + part, h);
  };
  describe(m_sNormalImage, 0);
  // With two parts, the second serves for both hot and pushed. With one part, only the normal
  // image is set.
  if (m_nStateCount >= 2) {
    describe(m_sHotImage, part);
    describe(m_sPushedImage, part);
  }
  // A third part replaces the pushed image just set. For the strip of 120 with 4 states this gives
  // normal 0-30, hot 30-60, pushed 60-90 and disabled 90-120. The focused image is never taken
  // from the strip.
  if (m_nStateCount >= 3) describe(m_sPushedImage, 2 * part);
  if (m_nStateCount >= 4) describe(m_sDisabledImage, 3 * part);
}

void CButtonUI::PaintStatusImage(HDC hDC) {
  // Has to run before the choice below, which would otherwise find the state images still empty on
  // the first paint.
  CutStateStrip();
  RefreshStateBits();
  const UiString* picked = nullptr;
  if (m_uButtonState & UISTATE_DISABLED) picked = &m_sDisabledImage;
  else if (m_uButtonState & UISTATE_PUSHED) picked = &m_sPushedImage;
  else if (m_uButtonState & UISTATE_HOT) picked = &m_sHotImage;
  else if (m_uButtonState & UISTATE_FOCUSED) picked = &m_sFocusedImage;
  // An empty or undrawable state image falls back straight to the normal one, not to the next
  // weaker state.
  if (picked != nullptr && !picked->IsEmpty() && DrawImage(hDC, *picked)) return;
  if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

void CButtonUI::PaintForeImage(HDC hDC) {
  // Pushed wins over hot, and only the winner is tried before the common foreground image.
  // Disabled and focus have no foreground image of their own.
  if (m_uButtonState & (UISTATE_PUSHED | UISTATE_HOT)) {
    const UiString& image = (m_uButtonState & UISTATE_PUSHED) ? m_sPushedForeImage : m_sHotForeImage;
    if (!image.IsEmpty() && DrawImage(hDC, image)) return;
  }
  if (!m_sForeImage.IsEmpty()) DrawImage(hDC, m_sForeImage);
}

void CButtonUI::PaintText(HDC hDC) {
  // Refreshes the bits itself, so the text does not depend on PaintStatusImage having run first.
  RefreshStateBits();
  ResolveDefaultColors();
  UiString text = GetText();
  if (text.IsEmpty()) return;
  RECT padding = GetTextPadding();
  RECT rc = m_rcItem;
  DeflateRect(rc, padding);

  DWORD color;
  // Unlike the images, an unset color passes on to the next state: a pushed button that is also
  // hot, with only a hot color, uses the hot one. The disabled color applies only when none of the
  // three matched.
  if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor != 0) color = m_dwPushedTextColor;
  else if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor != 0) color = m_dwHotTextColor;
  else if ((m_uButtonState & UISTATE_FOCUSED) && m_dwFocusedTextColor != 0) color = m_dwFocusedTextColor;
  else color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;

  int font;
  // Chosen separately from the color, so the font may come from a different state, for example a
  // hot font with a pushed color.
  if ((m_uButtonState & UISTATE_PUSHED) && m_iPushedFont != -1) font = m_iPushedFont;
  else if ((m_uButtonState & UISTATE_HOT) && m_iHotFont != -1) font = m_iHotFont;
  else if ((m_uButtonState & UISTATE_FOCUSED) && m_iFocusedFont != -1) font = m_iFocusedFont;
  else font = m_iFont;

  UiRenderEngine::DrawTextOrHtml(hDC, m_pManager, rc, text, color, font, m_uTextStyle, m_bShowHtml);
}

// Tries three border forms in order: rounded, separate widths per side, then a plain rectangle. If
// no width is set, nothing is drawn.
void CButtonUI::DrawStateBorder(HDC hDC, DWORD color) {
  color = GetAdjustColor(color);
  // Rounding needs a uniform width of at least 1 and wins over side widths. With a width of 2 and
  // a radius of 5, any side widths are ignored.
  if (m_nBorderSize >= 1 && (m_cxyBorderRound.cx >= 1 || m_cxyBorderRound.cy >= 1)) {
    UiRenderEngine::DrawRoundRect(hDC, m_rcItem, m_nBorderSize, m_cxyBorderRound.cx, m_cxyBorderRound.cy, color, m_nBorderStyle);
  } else if (m_rcBorderSize.left > 0 || m_rcBorderSize.top > 0 || m_rcBorderSize.right > 0 || m_rcBorderSize.bottom > 0) {
    DrawBorderSides(hDC, m_rcBorderSize, color);
  } else if (m_nBorderSize >= 1) {
    UiRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, color, m_nBorderStyle);
  }
}

void CButtonUI::PaintBorder(HDC hDC) {
  DWORD color = 0;
  if (m_uButtonState & UISTATE_DISABLED) color = m_dwDisabledBorderColor;
  else if (m_uButtonState & UISTATE_PUSHED) color = m_dwPushedBorderColor;
  else if (m_uButtonState & UISTATE_HOT) color = m_dwHotBorderColor;
  // Without a color for the strongest state the label draws its usual border, so the state colors
  // replace that border and never add a second one.
  if (color != 0) {
    DrawStateBorder(hDC, color);
    return;
  }
  CLabelUI::PaintBorder(hDC);
}

}  // namespace Tesva
