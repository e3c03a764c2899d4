#pragma once
// Plays a multi-frame image (an animated GIF) through GDI+, stepping frames
// on a manager timer with the delays stored in the image.
#include "tesva/core/control.h"

namespace Tesva {

class CGifAnimUI : public CControlUI {
 public:
  CGifAnimUI();
  ~CGifAnimUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetVisible(bool bVisible = true) override;
  void DoInit() override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;

  void SetBkImage(const wchar_t* pStrImage);
  const wchar_t* GetBkImage() const { return m_sBkImage; }
  void PlayGif();
  void StopGif();

  UINT GetFrameCount() const { return m_nFrameCount; }
  UINT GetCurrentFrame() const { return m_nFramePosition; }
  bool IsPlaying() const { return m_bIsPlaying; }

 protected:
  enum { kTimerId = 100 };
  void InitGifImage();
  void DeleteGif();
  void DrawFrame(HDC hDC);
  void OnTimer(UINT_PTR idEvent);
  // How long a frame stays up, in milliseconds.
  UINT FrameDelay(UINT frame) const;

  UiImageInfo* m_pGifImage;
  UINT m_nFrameCount;
  UINT m_nFramePosition;
  void* m_pPropertyItem;  // Gdiplus::PropertyItem* with the frame delays
  UiString m_sBkImage;
  bool m_bIsAutoPlay;
  bool m_bIsAutoSize;
  bool m_bIsPlaying;
};

}  // namespace Tesva
