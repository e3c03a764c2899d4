#pragma once
// A busy indicator: a ring of spokes, one in the full colour and the rest
// fading in around the ring, turned by one spoke per timer tick.
#include <vector>

#include "tesva/core/control.h"

namespace Tesva {

class CLoadingUI : public CControlUI {
 public:
  CLoadingUI();
  ~CLoadingUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void Init() override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void PaintBkImage(HDC hDC) override;

  void Start();
  void Stop();
  bool IsStopped() const { return m_bStop; }
  int GetCurrentSpoke() const { return m_nCurSpoke; }
  int GetSpokeCount() const { return m_nNumSpokes; }
  const std::vector<DWORD>& GetSpokeColors() const { return m_colors; }
  const std::vector<double>& GetSpokeAngles() const { return m_angles; }

 protected:
  enum { kTimerId = 100 };
  void BuildSpokes();

  int m_nStyle;
  int m_nTime;
  bool m_bStop;
  int m_nNumSpokes;
  int m_nThickness;
  int m_nCurSpoke;
  int m_nOutRadius;
  int m_nInnerRadius;
  POINT m_ptCenter;
  DWORD m_dwColor;
  std::vector<DWORD> m_colors;
  std::vector<double> m_angles;
};

}  // namespace Tesva
