/*
 * Paints a frame and a caption around a vertical layout. PaintBorder draws the frame line and then
 * calls PaintText, an order that matters because the caption has to cover part of that line. Both
 * start from the item rectangle shrunk by kFrameInset, so changing the constant moves them
 * together. CalcrectSize measures the caption so that its background covers no more than the text
 * needs.
 */
#include "tesva/control/group_box.h"

#include <algorithm>

#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {
constexpr int kFrameInset = 5;
constexpr int kCaptionLeft = 15;
}  // namespace

CGroupBoxUI::CGroupBoxUI()
    : m_dwTextColor(0), m_dwDisabledTextColor(0), m_iFont(-1), m_uTextStyle(DT_CENTER | DT_VCENTER | DT_SINGLELINE) {
  // Keeps the children clear of the frame, which runs 5 pixels in, with more room at the top for
  // the caption.
  m_rcInset = UiRect(20, 25, 20, 20);
}

CGroupBoxUI::~CGroupBoxUI() = default;

const wchar_t* CGroupBoxUI::GetClass() const { return L"GroupBoxUI"; }

void* CGroupBoxUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"GroupBox") == 0) return static_cast<CGroupBoxUI*>(this);
  return CVerticalLayoutUI::GetInterface(pstrName);
}

void CGroupBoxUI::SetTextColor(DWORD dwTextColor) {
  m_dwTextColor = dwTextColor;
  Invalidate();
}
void CGroupBoxUI::SetDisabledTextColor(DWORD dwTextColor) {
  m_dwDisabledTextColor = dwTextColor;
  Invalidate();
}
void CGroupBoxUI::SetFont(int index) {
  m_iFont = index;
  Invalidate();
}

void CGroupBoxUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  // wcstol below must not be given null; an empty string gives font 0.
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"textcolor") == 0) SetTextColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"disabledtextcolor") == 0) SetDisabledTextColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"font") == 0) SetFont(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  // Not part of the else chain, so the base sees the three attributes above as well.
  CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
}

// DT_CALCRECT draws nothing and rewrites rc to the size of the text, so the starting height of 20
// is no limit and the colour 0 is unused. Without a manager there is no DC to measure with, and
// the size is 0 by 0.
SIZE CGroupBoxUI::CalcrectSize(SIZE szAvailable) {
  RECT rc{0, 0, std::max<LONG>(szAvailable.cx, GetFixedXY().cx), 20};
  if (m_pManager == nullptr) return SIZE{0, 0};
  UiRenderEngine::DrawText(m_pManager->GetPaintDC(), m_pManager, rc, GetText(), 0, m_iFont, DT_CALCRECT | m_uTextStyle);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

void CGroupBoxUI::PaintText(HDC hDC) {
  UiString text = GetText();
  if (text.IsEmpty()) return;
  DWORD textColor = m_dwTextColor;
  DWORD disabledColor = m_dwDisabledTextColor;
  if (m_pManager != nullptr) {
    // Zero stands for the manager's default. It is resolved into a local, so the member stays 0
    // and a later change of the default is picked up.
    if (textColor == 0) textColor = m_pManager->GetDefaultFontColor();
    if (disabledColor == 0) disabledColor = m_pManager->GetDefaultDisabledColor();
  }
  UiRect frame = m_rcItem;
  frame.Deflate(kFrameInset, kFrameInset);
  SIZE sz = CalcrectSize(SIZE{frame.GetWidth(), frame.GetHeight()});
  // For an item at 0,0 to 200,100 the frame starts at 5,5; a caption measuring 60 by 16 then fills
  // 20,0 to 80,16, across the top line at 5.
  RECT rcCaption{frame.left + kCaptionLeft, frame.top - kFrameInset, frame.left + kCaptionLeft + sz.cx,
                 frame.top - kFrameInset + sz.cy};
  // The caption's own background blanks the frame line behind it.
  UiRenderEngine::DrawTextOnColor(hDC, m_pManager, rcCaption, text, IsEnabled() ? textColor : disabledColor, m_iFont,
                                  m_uTextStyle, GetAdjustColor(m_dwBackColor));
}

void CGroupBoxUI::PaintBorder(HDC hDC) {
  int nBorderSize = GetBorderSize();
  SIZE round = GetBorderRound();
  if (nBorderSize > 0) {
    UiRect frame = m_rcItem;
    frame.Deflate(kFrameInset, kFrameInset);
    DWORD color = (IsFocused() && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
    if (round.cx > 0 || round.cy > 0) {
      UiRenderEngine::DrawRoundRect(hDC, frame, nBorderSize, round.cx, round.cy, GetAdjustColor(color), PS_SOLID);
    } else {
      UiRenderEngine::DrawRect(hDC, frame, nBorderSize, GetAdjustColor(color), PS_SOLID);
    }
  }
  // Outside the test above: a box with no border still shows its caption.
  PaintText(hDC);
}

}  // namespace Tesva
