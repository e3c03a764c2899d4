/*
 * Turns mouse enter and leave into two timed fades and paints each frame as two overlaid images.
 * DoEvent starts one fade and stops the other, OnAnimationStep turns the frame number into an
 * alpha, and PaintStatusImage draws with it. The two mouse flags are set in DoEvent and consumed
 * by a later paint, which then records the image to rest on once no fade runs.
 */
#include "tesva/control/fade_button.h"

#include <cwchar>

#include "tesva/core/paint_manager.h"

namespace Tesva {

CFadeButtonUI::CFadeButtonUI() : CUIAnimation(this), m_bFadeAlpha(0), m_bMouseHove(false), m_bMouseLeave(false) {}

CFadeButtonUI::~CFadeButtonUI() { StopAnimation(); }

const wchar_t* CFadeButtonUI::GetClass() const { return L"FadeButtonUI"; }

void* CFadeButtonUI::GetInterface(const wchar_t* pstrName) {
  if (wcscmp(pstrName, L"FadeButton") == 0) return static_cast<CFadeButtonUI*>(this);
  return CButtonUI::GetInterface(pstrName);
}

void CFadeButtonUI::SetNormalImage(const wchar_t* pStrImage) {
  CButtonUI::SetNormalImage(pStrImage);
  // The resting image follows at once, so a new normal image shows without waiting for the mouse
  // to leave.
  m_sLastImage = pStrImage;
}

void CFadeButtonUI::DoEvent(UiEvent& event) {
  // Handled ahead of the enabled tests, so a fade under way still gets its ticks if the button is
  // disabled meanwhile.
  if (event.Type == UIEVENT_TIMER) {
    OnAnimationTimer(static_cast<int>(event.wParam));
    return;
  }
  if (IsEnabled() && event.Type == UIEVENT_MOUSEENTER) {
    if (!IsAnimationRunning(FADE_IN_ID)) {
      m_bFadeAlpha = 0;
      m_bMouseHove = true;
      StopAnimation(FADE_OUT_ID);
      StartAnimation(FADE_ELLAPSE, FADE_FRAME_COUNT, FADE_IN_ID);
      Invalidate();
    }
    return;
  }
  if (IsEnabled() && event.Type == UIEVENT_MOUSELEAVE) {
    if (!IsAnimationRunning(FADE_OUT_ID)) {
      m_bFadeAlpha = 0;
      m_bMouseLeave = true;
      StopAnimation(FADE_IN_ID);
      StartAnimation(FADE_ELLAPSE, FADE_FRAME_COUNT, FADE_OUT_ID);
      Invalidate();
    }
    return;
  }
  CButtonUI::DoEvent(event);
}

void CFadeButtonUI::OnAnimationStep(int nTotalFrame, int nCurFrame, int) {
  // Frame 15 of 30 gives 127, so the old image is painted at 128 and the new one at 127. A result
  // of 0, as at frame 0, is raised to 10.
  m_bFadeAlpha = static_cast<BYTE>(static_cast<double>(nCurFrame) / nTotalFrame * 255);
  if (m_bFadeAlpha == 0) m_bFadeAlpha = 10;
  Invalidate();
}

void CFadeButtonUI::PaintStatusImage(HDC hDC) {
  RefreshStateBits();
  const UiString* picked = nullptr;
  if (m_uButtonState & UISTATE_DISABLED) picked = &m_sDisabledImage;
  else if (m_uButtonState & UISTATE_PUSHED) picked = &m_sPushedImage;
  else if (m_uButtonState & UISTATE_FOCUSED) picked = &m_sFocusedImage;
  // A state image that is missing or fails to draw falls through to the normal and hot images
  // below.
  if (picked != nullptr && !picked->IsEmpty() && DrawImage(hDC, *picked)) return;

  if (m_sNormalImage.IsEmpty()) return;
  if (m_bMouseHove) {
    m_bMouseHove = false;
    m_sLastImage = m_sHotImage;
  }
  if (m_bMouseLeave) {
    m_bMouseLeave = false;
    m_sLastImage = m_sNormalImage;
  }
  if (IsAnimationRunning(FADE_IN_ID) || IsAnimationRunning(FADE_OUT_ID)) {
    if (IsAnimationRunning(FADE_IN_ID)) {
      m_sOldImage = m_sNormalImage;
      m_sNewImage = m_sHotImage;
    } else {
      m_sOldImage = m_sHotImage;
      m_sNewImage = m_sNormalImage;
    }
    wchar_t modify[32];
    swprintf(modify, 32, L"fade='%d'", 255 - m_bFadeAlpha);
    DrawImage(hDC, m_sOldImage, modify);
    swprintf(modify, 32, L"fade='%d'", m_bFadeAlpha);
    DrawImage(hDC, m_sNewImage, modify);
    return;
  }
  // Without a hot image m_sLastImage is empty after the mouse enters, and the normal image stands
  // in.
  DrawImage(hDC, m_sLastImage.IsEmpty() ? m_sNormalImage : m_sLastImage);
}

}  // namespace Tesva
