/*
 * Rolls a label's text through its rectangle in one of several directions. The first paint after a
 * change of text or rectangle only measures the text; later paints draw it shifted and move the
 * position on. The roll timer merely asks for repaints, so any other repaint also advances the
 * text. A second, optional timer ends the roll and notifies.
 */
#include "tesva/control/roll_text.h"

#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

CRollTextUI::CRollTextUI() : m_nStep(5), m_nScrollPos(0), m_nReserved(0), m_nRollDirection(ROLLTEXT_LEFT), m_nTextExtent(0) {}

CRollTextUI::~CRollTextUI() {
  if (m_pManager != nullptr) {
    m_pManager->KillTimer(this, kEndTimerId);
    m_pManager->KillTimer(this, kRollTimerId);
  }
}

const wchar_t* CRollTextUI::GetClass() const { return L"RollTextUI"; }

void* CRollTextUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"RollText") == 0) return static_cast<CRollTextUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

void CRollTextUI::SetText(const wchar_t* pstrText) {
  CLabelUI::SetText(pstrText);
  // Zero means not measured yet, so the next paint measures the new text before drawing it.
  m_nTextExtent = 0;
}

void CRollTextUI::SetRollRect(RECT rc) {
  CControlUI::SetPos(rc, true);
  // The wrapped height depends on the width of the rectangle, so the old measurement no longer
  // holds.
  m_nTextExtent = 0;
}

void CRollTextUI::BeginRoll(int nDirection, UINT nTimeSpan, UINT nMaxTimeLimit) {
  // Stored before the manager check, so painting follows the direction even when no timer can be
  // started.
  m_nRollDirection = nDirection;
  if (m_pManager == nullptr) return;
  m_pManager->KillTimer(this, kRollTimerId);
  // Stops a time limit left from an earlier roll, which would otherwise cut the new one short.
  // With nMaxTimeLimit at 0 the roll has no limit.
  m_pManager->KillTimer(this, kEndTimerId);
  m_pManager->SetTimer(this, kRollTimerId, nTimeSpan);
  if (nMaxTimeLimit > 0) m_pManager->SetTimer(this, kEndTimerId, nMaxTimeLimit);
}

// Stops both timers without sending "textrollend"; that notice comes only when the time limit runs
// out.
void CRollTextUI::EndRoll() {
  if (m_pManager == nullptr) return;
  m_pManager->KillTimer(this, kRollTimerId);
  m_pManager->KillTimer(this, kEndTimerId);
}

void CRollTextUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == kEndTimerId) {
    if (m_pManager != nullptr) {
      // The roll ends here: the repaint timer stops with it, so the text
      // does not go on moving after "textrollend".
      m_pManager->KillTimer(this, kEndTimerId);
      m_pManager->KillTimer(this, kRollTimerId);
      // Sent after both timers are stopped, so a handler that calls BeginRoll keeps the timers it
      // starts.
      m_pManager->SendNotify(this, L"textrollend");
    }
    CLabelUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_TIMER && event.wParam == kRollTimerId) {
    Invalidate();
    return;
  }
  CLabelUI::DoEvent(event);
}

void CRollTextUI::PaintText(HDC hDC) {
  ResolveDefaultColors();
  DWORD color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  if (m_sText.IsEmpty()) return;
  RECT rc = m_rcItem;
  RECT padding = GetTextPadding();
  DeflateRect(rc, padding);
  bool horizontal = m_nRollDirection == ROLLTEXT_LEFT || m_nRollDirection == ROLLTEXT_RIGHT;
  UINT style = DT_WORDBREAK | DT_EDITCONTROL;
  if (m_nTextExtent > 0) {
    int travel;
    if (horizontal) {
      int width = rc.right - rc.left;
      travel = width + m_nTextExtent;
      // Rolling left with width 100 and extent 60, position 0 puts the text just past the right
      // edge and position 160, the full travel, just past the left one. With a step of 5 the next
      // value, 165, wraps to 0.
      int offset = m_nRollDirection == ROLLTEXT_LEFT ? width - m_nScrollPos : -width + m_nScrollPos;
      ::OffsetRect(&rc, offset, 0);
      rc.right = rc.left + m_nTextExtent;
    } else {
      int height = rc.bottom - rc.top;
      travel = height + m_nTextExtent;
      int offset = m_nRollDirection == ROLLTEXT_UP ? height - m_nScrollPos : -height + m_nScrollPos;
      ::OffsetRect(&rc, 0, offset);
      rc.bottom = rc.top + m_nTextExtent;
    }
    m_nScrollPos += m_nStep;
    if (m_nScrollPos > travel) m_nScrollPos = 0;
  } else {
    // The extra room keeps a horizontal text from wrapping at the control's width; a vertical one
    // keeps its width and may grow downwards.
    if (horizontal) rc.right += 10000;
    else rc.bottom += 10000;
    // DT_CALCRECT makes the draw call fit rc to the text instead of drawing, so this paint shows
    // no text and the size is read from rc afterwards.
    style |= DT_CALCRECT;
  }
  UiRenderEngine::DrawTextOrHtml(hDC, m_pManager, rc, m_sText, color, m_iFont, style, m_bShowHtml);
  if (m_nTextExtent == 0) m_nTextExtent = horizontal ? rc.right - rc.left : rc.bottom - rc.top;
}

}  // namespace Tesva
