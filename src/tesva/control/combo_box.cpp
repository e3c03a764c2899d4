/*
 * Paints a combo's arrow by cutting one state's cell out of an image strip, and draws the selected
 * row in the space that is left. PaintStatusImage works out the cell width from the strip's source
 * rectangle and stores it; PaintText takes that width off its right edge, so the text has the full
 * width until an arrow has been painted. With no arrow image set, status painting goes to the base
 * class.
 */
#include "tesva/control/combo_box.h"

namespace Tesva {

CComboBoxUI::CComboBoxUI() : m_nArrowWidth(0) {}
CComboBoxUI::~CComboBoxUI() = default;

const wchar_t* CComboBoxUI::GetClass() const { return L"ComboBoxUI"; }

void CComboBoxUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"arrowimage") == 0) SetArrowImage(pstrValue);
  else CComboUI::SetAttribute(pstrName, pstrValue);
}

void CComboBoxUI::PaintStatusImage(HDC hDC) {
  if (m_sArrowImage.IsEmpty()) {
    CComboUI::PaintStatusImage(hDC);
    return;
  }
  if (IsFocused()) m_uButtonState |= UISTATE_FOCUSED;
  else m_uButtonState &= ~UISTATE_FOCUSED;
  if (!IsEnabled()) m_uButtonState |= UISTATE_DISABLED;
  else m_uButtonState &= ~UISTATE_DISABLED;
  // The strip holds, left to right: normal, hot, pushed, focused, disabled.
  int state = 0;
  // When several states hold at once the first match wins, so a control that is both hot and
  // focused shows cell 1.
  if ((m_uButtonState & UISTATE_DISABLED) != 0) state = 4;
  else if ((m_uButtonState & UISTATE_PUSHED) != 0) state = 2;
  else if ((m_uButtonState & UISTATE_HOT) != 0) state = 1;
  else if ((m_uButtonState & UISTATE_FOCUSED) != 0) state = 3;

  const int pos = m_sArrowImage.Find(L"source");
  if (pos < 0) return;
  const int open = m_sArrowImage.FindChar(L'\'', pos + 7);
  if (open < 0) return;
  const int close = m_sArrowImage.FindChar(L'\'', open + 1);
  if (close < 0) return;
  UiRect source = ParseRect(m_sArrowImage.Mid(open + 1, close - open - 1));
  // A source of '0,0,100,20' gives cells 20 wide, and the hot state then reads from 20 to 40.
  m_nArrowWidth = source.GetWidth() / 5;
  source.left += state * m_nArrowWidth;
  source.right = source.left + m_nArrowWidth;

  UiRect dest(0, 0, GetWidth(), GetHeight());
  const int border = GetBorderSize();
  dest.Deflate(border, border);
  dest.left = dest.right - m_nArrowWidth;

  UiString item;
  item.Format(L"source='%d,%d,%d,%d' dest='%d,%d,%d,%d'", static_cast<int>(source.left), static_cast<int>(source.top),
              static_cast<int>(source.right), static_cast<int>(source.bottom), static_cast<int>(dest.left),
              static_cast<int>(dest.top), static_cast<int>(dest.right), static_cast<int>(dest.bottom));
  // Only the quoted source is swapped for the new pair; the text on either side of it is kept.
  UiString image = m_sArrowImage.Left(pos) + item + m_sArrowImage.Mid(close + 1);
  DrawImage(hDC, image);
}

void CComboBoxUI::PaintText(HDC hDC) {
  RECT padding = GetTextPadding();
  RECT rc = m_rcItem;
  DeflateRect(rc, padding);
  rc.right -= m_nArrowWidth;
  if (m_iCurSel < 0) return;
  CControlUI* pControl = GetItemAt(m_iCurSel);
  if (pControl == nullptr) return;
  if (auto* row = static_cast<IListItemUI*>(pControl->GetInterface(L"ListItem"))) {
    row->DrawRowText(hDC, rc);
    return;
  }
  // Any other item is painted in place of the text for the moment.
  RECT old = pControl->GetPos();
  // The item is only borrowed: it gets its own rectangle back below, and neither move asks for a
  // repaint, which would start another paint from inside this one.
  pControl->SetPos(rc, false);
  pControl->DoPaint(hDC, rc, nullptr);
  pControl->SetPos(old, false);
}

}  // namespace Tesva
