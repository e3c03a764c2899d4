/*
 * Runs several animations of one control, each as a heap record paired with a manager timer.
 * StartAnimation registers the timer and then stores the record; OnAnimationTimer advances the
 * frame and makes the start, step and stop callbacks. An animation counts as running exactly as
 * long as its record is in the array. Callbacks may stop or restart animations, so a record
 * pointer must not be kept across one.
 */
#include "tesva/control/ui_animation.h"

#include "tesva/core/paint_manager.h"

namespace Tesva {

CUIAnimation::CUIAnimation(CControlUI* pOwner) : m_pControl(pOwner) {}

CUIAnimation::~CUIAnimation() {
  // The array holds untyped pointers, so each record must be cast back to its type before it is
  // deleted.
  for (int i = 0; i < m_arAnimations.GetSize(); ++i) delete static_cast<AnimationData*>(m_arAnimations.GetAt(i));
  m_arAnimations.Empty();
}

// Refuses an id that is already running, so ids stay unique, as well as non-positive times or
// frame counts and a missing control. A running animation has to be stopped before it can start
// anew.
bool CUIAnimation::StartAnimation(int nElapse, int nTotalFrame, int nAnimationID, bool bLoop) {
  if (GetAnimationDataByID(nAnimationID) != nullptr || nElapse <= 0 || nTotalFrame <= 0 || m_pControl == nullptr) {
    return false;
  }
  CPaintManagerUI* pManager = m_pControl->GetManager();
  if (pManager == nullptr || !pManager->SetTimer(m_pControl, nAnimationID, nElapse)) return false;
  auto* data = new AnimationData{nAnimationID, nElapse, nTotalFrame, 0, bLoop, true};
  // The timer is already registered here; if the record cannot be stored, it is taken back so that
  // no tick arrives for an unknown id.
  if (!m_arAnimations.Add(data)) {
    pManager->KillTimer(m_pControl, nAnimationID);
    delete data;
    return false;
  }
  return true;
}

void CUIAnimation::StopAnimation(int nAnimationID) {
  if (m_pControl == nullptr) return;
  CPaintManagerUI* pManager = m_pControl->GetManager();
  // An id of 0 stops all animations; any other id stops just its own, and an unknown one is
  // ignored.
  if (nAnimationID != 0) {
    if (GetAnimationDataByID(nAnimationID) == nullptr) return;
    if (pManager != nullptr) pManager->KillTimer(m_pControl, nAnimationID);
    RemoveAnimation(nAnimationID);
    return;
  }
  for (int i = 0; i < m_arAnimations.GetSize(); ++i) {
    auto* data = static_cast<AnimationData*>(m_arAnimations.GetAt(i));
    if (pManager != nullptr) pManager->KillTimer(m_pControl, data->nAnimationID);
    delete data;
  }
  // Emptied after the loop, since the indexes must hold while the records are being freed.
  m_arAnimations.Empty();
}

bool CUIAnimation::IsAnimationRunning(int nAnimationID) { return GetAnimationDataByID(nAnimationID) != nullptr; }

int CUIAnimation::GetCurrentFrame(int nAnimationID) {
  AnimationData* data = GetAnimationDataByID(nAnimationID);
  // -1 means not running, which no real frame number can be.
  return data ? data->nCurFrame : -1;
}

bool CUIAnimation::SetCurrentFrame(int nFrame, int nAnimationID) {
  AnimationData* data = GetAnimationDataByID(nAnimationID);
  // The last frame, nTotalFrame itself, is allowed: the next tick then reports it and ends the
  // round.
  if (data == nullptr || nFrame < 0 || nFrame > data->nTotalFrame) return false;
  data->nCurFrame = nFrame;
  return true;
}

// Handles one tick. A plain animation with nTotalFrame 3 reports frames 0, 1, 2 and 3 over four
// ticks; the start callback comes before frame 0 and the stop callback after frame 3.
void CUIAnimation::OnAnimationTimer(int nAnimationID) {
  if (m_pControl == nullptr) return;
  AnimationData* data = GetAnimationDataByID(nAnimationID);
  if (data == nullptr) return;
  // A local copy, so the step and end test use the frame this tick began with, even if a callback
  // sets another.
  int nCurFrame = data->nCurFrame;
  if (nCurFrame == 0) {
    OnAnimationStart(nAnimationID, data->bFirstLoop);
    // The callback may have stopped or restarted this animation.
    data = GetAnimationDataByID(nAnimationID);
    if (data == nullptr) return;
    data->bFirstLoop = false;
  }
  OnAnimationStep(data->nTotalFrame, nCurFrame, nAnimationID);
  data = GetAnimationDataByID(nAnimationID);
  if (data == nullptr) return;
  if (nCurFrame >= data->nTotalFrame) {
    OnAnimationStop(nAnimationID);
    data = GetAnimationDataByID(nAnimationID);
    if (data == nullptr) return;
    if (!data->bLoop) {
      // The stop callback has run by now and the animation was still listed as running during it.
      // The timer goes first, then the record.
      if (m_pControl->GetManager() != nullptr) m_pControl->GetManager()->KillTimer(m_pControl, nAnimationID);
      RemoveAnimation(nAnimationID);
      return;
    }
    data->nCurFrame = 0;
  }
  ++data->nCurFrame;
}

CUIAnimation::AnimationData* CUIAnimation::GetAnimationDataByID(int nAnimationID) {
  for (int i = 0; i < m_arAnimations.GetSize(); ++i) {
    auto* data = static_cast<AnimationData*>(m_arAnimations.GetAt(i));
    if (data->nAnimationID == nAnimationID) return data;
  }
  return nullptr;
}

void CUIAnimation::RemoveAnimation(int nAnimationID) {
  for (int i = 0; i < m_arAnimations.GetSize(); ++i) {
    auto* data = static_cast<AnimationData*>(m_arAnimations.GetAt(i));
    if (data->nAnimationID == nAnimationID) {
      m_arAnimations.RemoveAt(i);
      delete data;
      // Leaves at once: ids are unique, and RemoveAt has shifted the later entries.
      return;
    }
  }
}

}  // namespace Tesva
