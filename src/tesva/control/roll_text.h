#pragma once
// A label whose text scrolls through its rect like a ticker: every repaint
// (timer 20) moves it by a step; timer 21 ends the roll with "textrollend".
#include "tesva/control/label.h"

namespace Tesva {

enum RollTextDirection { ROLLTEXT_LEFT = 0, ROLLTEXT_RIGHT = 1, ROLLTEXT_UP = 2, ROLLTEXT_DOWN = 3 };

class CRollTextUI : public CLabelUI {
 public:
  CRollTextUI();
  ~CRollTextUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetText(const wchar_t* pstrText) override;
  void DoEvent(UiEvent& event) override;
  void PaintText(HDC hDC) override;
  // Moves the control and measures the text again at the next paint.
  virtual void SetRollRect(RECT rc);

  // Repaints (and so moves the text) every nTimeSpan ms; with a positive
  // nMaxTimeLimit the roll ends after that many ms.
  void BeginRoll(int nDirection = ROLLTEXT_LEFT, UINT nTimeSpan = 100, UINT nMaxTimeLimit = 0);
  void EndRoll();
  void SetRollDirection(int nDirection) { m_nRollDirection = nDirection; }
  int GetRollDirection() const { return m_nRollDirection; }
  void SetRollStep(int nStep) { m_nStep = nStep; }
  int GetRollStep() const { return m_nStep; }
  int GetScrollPos() const { return m_nScrollPos; }
  int GetTextExtent() const { return m_nTextExtent; }

 protected:
  enum { kRollTimerId = 20, kEndTimerId = 21 };

  int m_nStep;
  int m_nScrollPos;
  int m_nReserved;
  int m_nRollDirection;
  int m_nTextExtent;
};

}  // namespace Tesva
