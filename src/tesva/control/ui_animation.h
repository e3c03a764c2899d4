/*
 * Declares frame animations as an interface and a base class with empty callbacks, meant to be
 * derived from. The control starts an animation and then passes its timer events to
 * OnAnimationTimer, which calls the callbacks back; without those events no frame advances.
 */
#pragma once
// Frame-counted animations of a control, each driven by one of the control's
// manager timers (the animation id is the timer id).
#include "tesva/core/control.h"
#include "tesva/utils/ui_ptr_array.h"

namespace Tesva {

class IUIAnimation {
 public:
  virtual ~IUIAnimation() = default;
  virtual bool StartAnimation(int nElapse, int nTotalFrame, int nAnimationID = 0, bool bLoop = false) = 0;
  // The default of 0 means every running animation, not one with that id.
  virtual void StopAnimation(int nAnimationID = 0) = 0;
  virtual bool IsAnimationRunning(int nAnimationID) = 0;
  virtual int GetCurrentFrame(int nAnimationID = 0) = 0;
  virtual bool SetCurrentFrame(int nFrame, int nAnimationID = 0) = 0;
  virtual void OnAnimationStep(int nTotalFrame, int nCurFrame, int nAnimationID) = 0;
  virtual void OnAnimationStart(int nAnimationID, bool bFirstLoop) = 0;
  virtual void OnAnimationStop(int nAnimationID) = 0;
  virtual void OnAnimationTimer(int nAnimationID) = 0;
};

class CUIAnimation : public IUIAnimation {
  struct AnimationData {
    int nAnimationID;
    int nElapse;
    // Number of the last frame. Counting starts at 0, so a plain run makes one step more than
    // this.
    int nTotalFrame;
    int nCurFrame;
    bool bLoop;
    // True until the first start callback has returned, which receives it as its argument.
    bool bFirstLoop;
  };

 public:
  explicit CUIAnimation(CControlUI* pOwner = nullptr);
  ~CUIAnimation() override;

  // Belongs before StartAnimation: timers are set and killed under the control held at that
  // moment.
  void SetAnimationControl(CControlUI* pControl) { m_pControl = pControl; }
  bool StartAnimation(int nElapse, int nTotalFrame, int nAnimationID = 0, bool bLoop = false) override;
  void StopAnimation(int nAnimationID = 0) override;
  bool IsAnimationRunning(int nAnimationID) override;
  int GetCurrentFrame(int nAnimationID = 0) override;
  bool SetCurrentFrame(int nFrame, int nAnimationID = 0) override;
  void OnAnimationStep(int, int, int) override {}
  void OnAnimationStart(int, bool) override {}
  void OnAnimationStop(int) override {}
  void OnAnimationTimer(int nAnimationID) override;

 protected:
  // Null for an unknown id; the pointer is good until that animation is removed.
  AnimationData* GetAnimationDataByID(int nAnimationID);
  void RemoveAnimation(int nAnimationID);

  CControlUI* m_pControl;
  // Owns its AnimationData records, which are deleted when they are taken out.
  UiPtrArray m_arAnimations;
};

}  // namespace Tesva
