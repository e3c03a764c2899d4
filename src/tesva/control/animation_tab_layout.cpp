/*
 * Switches tab pages with a timed slide. SelectItem records the direction, hides all pages and
 * calls AnimationSwitch, which computes an off-place start rectangle and starts a timer. Timer
 * events come in through DoEvent and lead to OnAnimationStep, which shows the page on the first
 * step and moves the layout a fraction closer each time. m_rcItemOld holds the resting rectangle
 * throughout, because SetPos is called with the moving one.
 */
#include "tesva/control/animation_tab_layout.h"

#include <cwchar>

#include "tesva/core/paint_manager.h"

namespace Tesva {

CAnimationTabLayoutUI::CAnimationTabLayoutUI()
    : CUIAnimation(this), m_bIsVerticalDirection(false), m_nPositiveDirection(1), m_rcCurPos{}, m_rcItemOld{},
      m_pCurrentControl(nullptr), m_bControlVisibleFlag(false) {}

CAnimationTabLayoutUI::~CAnimationTabLayoutUI() = default;

const wchar_t* CAnimationTabLayoutUI::GetClass() const { return L"AnimationTabLayoutUI"; }

void* CAnimationTabLayoutUI::GetInterface(const wchar_t* pstrName) {
  // The result travels as void*, so the cast fixes which address the caller gets; a caller has to
  // cast it back to exactly this type.
  if (_wcsicmp(pstrName, L"AnimationTabLayout") == 0) return static_cast<CAnimationTabLayoutUI*>(this);
  return CTabLayoutUI::GetInterface(pstrName);
}

// Returns false for an index out of range and true, with no slide or notice, for the page already
// selected.
bool CAnimationTabLayoutUI::SelectItem(int iIndex) {
  if (iIndex < 0 || iIndex >= m_items.GetSize()) return false;
  if (iIndex == m_iCurSel) return true;
  // The sign is that of the movement: -1 moves a later page leftwards or upwards into place, 1
  // brings an earlier page in the other way.
  if (iIndex > m_iCurSel) m_nPositiveDirection = -1;
  if (iIndex < m_iCurSel) m_nPositiveDirection = 1;
  int iOldSel = m_iCurSel;
  m_iCurSel = iIndex;
  for (int it = 0; it < m_items.GetSize(); ++it) {
    auto* pControl = static_cast<CControlUI*>(m_items.GetAt(it));
    if (it == iIndex) {
      pControl->SetVisible(true);
      pControl->SetFocus();
      m_bControlVisibleFlag = false;
      m_pCurrentControl = pControl;
    } else {
      pControl->SetVisible(false);
    }
  }
  NeedParentUpdate();
  // The new page stays hidden until the first step shows it, so it is not drawn at its resting
  // place before the slide begins.
  if (m_pCurrentControl != nullptr) m_pCurrentControl->SetVisible(false);
  AnimationSwitch();
  // The notice carries the new and the old index and goes out when the slide starts, not when it
  // ends.
  if (m_pManager != nullptr) {
    m_pManager->SetNextTabControl();
    m_pManager->SendNotify(this, L"tabselect", m_iCurSel, iOldSel);
  }
  return true;
}

void CAnimationTabLayoutUI::AnimationSwitch() {
  m_rcItemOld = m_rcItem;
  if (!m_bIsVerticalDirection) {
    m_rcCurPos.top = m_rcItem.top;
    m_rcCurPos.bottom = m_rcItem.bottom;
    // Starts 52 units short of a full width away. With an item from 0 to 300 and direction -1,
    // left becomes 0 + 300 - 52 = 248 and right 548. The vertical case uses the full height.
    m_rcCurPos.left = m_rcItem.left - (m_rcItem.right - m_rcItem.left) * m_nPositiveDirection + 52 * m_nPositiveDirection;
    m_rcCurPos.right = m_rcItem.right - (m_rcItem.right - m_rcItem.left) * m_nPositiveDirection + 52 * m_nPositiveDirection;
  } else {
    m_rcCurPos.left = m_rcItem.left;
    m_rcCurPos.right = m_rcItem.right;
    m_rcCurPos.top = m_rcItem.top - (m_rcItem.bottom - m_rcItem.top) * m_nPositiveDirection;
    m_rcCurPos.bottom = m_rcItem.bottom - (m_rcItem.bottom - m_rcItem.top) * m_nPositiveDirection;
  }
  StopAnimation(kTabAnimationId);
  if (!StartAnimation(kTabAnimationElapse, kTabAnimationFrames, kTabAnimationId)) {
    // Without a timer the slide never runs: show the page in place at once
    // rather than leave it hidden.
    m_bControlVisibleFlag = true;
    if (m_pCurrentControl != nullptr) m_pCurrentControl->SetVisible(true);
    SetPos(m_rcItemOld, true);
  }
}

void CAnimationTabLayoutUI::DoEvent(UiEvent& event) {
  // The timer is handled first and the event is then still passed on to the container.
  if (event.Type == UIEVENT_TIMER) OnAnimationTimer(static_cast<int>(event.wParam));
  CContainerUI::DoEvent(event);
}

void CAnimationTabLayoutUI::OnAnimationStep(int nTotalFrame, int nCurFrame, int) {
  if (!m_bControlVisibleFlag) {
    m_bControlVisibleFlag = true;
    if (m_pCurrentControl != nullptr) m_pCurrentControl->SetVisible(true);
  }
  int width = m_rcItemOld.right - m_rcItemOld.left;
  int height = m_rcItemOld.bottom - m_rcItemOld.top;
  if (nTotalFrame == nCurFrame) {
    // The last frame takes the resting rectangle itself, which absorbs the 52 units and the
    // remainders lost in the divisions below.
    m_rcCurPos = m_rcItemOld;
  } else if (!m_bIsVerticalDirection) {
    // Integer division drops the fraction: over 15 frames, a width of 300 gives steps of 20, and
    // so does 310.
    int step = width * m_nPositiveDirection / nTotalFrame;
    m_rcCurPos.left += step;
    m_rcCurPos.right += step;
  } else {
    int step = height * m_nPositiveDirection / nTotalFrame;
    m_rcCurPos.top += step;
    m_rcCurPos.bottom += step;
  }
  SetPos(m_rcCurPos, true);
}

void CAnimationTabLayoutUI::OnAnimationStop(int) {
  // Puts the layout back at its resting place however far the steps had come.
  SetPos(m_rcItemOld, true);
  NeedParentUpdate();
}

void CAnimationTabLayoutUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  // Only the value "vertical" changes the direction; the attribute still goes on to the base
  // class.
  if (_wcsicmp(pstrName, L"animation_direction") == 0 && _wcsicmp(pstrValue, L"vertical") == 0) {
    m_bIsVerticalDirection = true;
  }
  CTabLayoutUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace Tesva
