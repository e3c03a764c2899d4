#pragma once
// A busy indicator: a label whose background image turns around the
// control's centre, 36 degrees every 100 ms.
#include "tesva/control/label.h"

namespace Tesva {

class CRingUI : public CLabelUI {
 public:
  CRingUI();
  ~CRingUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void PaintBkImage(HDC hDC) override;

  void SetBkImage(const wchar_t* pStrImage);
  float GetAngle() const { return m_fCurAngle; }
  bool HasImage() const { return m_pBkimage != nullptr; }

 protected:
  enum { kTimerId = 100, kElapse = 100 };
  void InitImage();
  void DeleteImage();

  float m_fCurAngle;
  UiImageInfo* m_pBkimage;
};

}  // namespace Tesva
