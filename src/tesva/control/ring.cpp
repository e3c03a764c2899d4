/*
 * Paints an image turned by the current angle and lets a timer advance that angle. The image is
 * loaded on the first paint that needs it, and a successful load also starts the timer, so a ring
 * that was never painted does not tick. Changing the image name only drops the loaded picture; the
 * next paint fetches the new one.
 */
#include "tesva/control/ring.h"

#include <cwchar>

#include "tesva/core/paint_manager.h"
#include "tesva/render/gdiplus_include.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

CRingUI::CRingUI() : m_fCurAngle(0.0f), m_pBkimage(nullptr) {}

CRingUI::~CRingUI() {
  if (m_pManager != nullptr) m_pManager->KillTimer(this, kTimerId);
  DeleteImage();
}

const wchar_t* CRingUI::GetClass() const { return L"RingUI"; }

void* CRingUI::GetInterface(const wchar_t* pstrName) {
  if (wcscmp(pstrName, L"Ring") == 0) return static_cast<CRingUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

void CRingUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (wcscmp(pstrName, L"bkimage") == 0) SetBkImage(pstrValue);
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CRingUI::SetBkImage(const wchar_t* pStrImage) {
  // Setting the same name again keeps the loaded picture and avoids a reload.
  if (m_sBkImage == pStrImage) return;
  m_sBkImage = pStrImage;
  DeleteImage();
  Invalidate();
}

void CRingUI::DeleteImage() {
  if (m_pBkimage != nullptr) UiRenderEngine::FreeImage(m_pBkimage);
  // The null marks the image as not loaded, which makes a second call harmless and tells
  // PaintBkImage to load again.
  m_pBkimage = nullptr;
}

void CRingUI::InitImage() {
  m_pBkimage = UiRenderEngine::GdiplusLoadImage(GetBkImage());
  // A record without a picture is dropped, so a non-null m_pBkimage can be drawn without a further
  // check. After a failed load the next paint tries again.
  if (m_pBkimage != nullptr && m_pBkimage->pImage == nullptr) DeleteImage();
  if (m_pBkimage != nullptr && m_pManager != nullptr) m_pManager->SetTimer(this, kTimerId, kElapse);
}

void CRingUI::PaintBkImage(HDC hDC) {
  if (m_pBkimage == nullptr) InitImage();
  if (m_pBkimage == nullptr) return;
  auto* image = static_cast<Gdiplus::Image*>(m_pBkimage->pImage);
  int width = m_rcItem.right - m_rcItem.left;
  int height = m_rcItem.bottom - m_rcItem.top;
  Gdiplus::Graphics g(hDC);
  Gdiplus::REAL cx = static_cast<Gdiplus::REAL>(m_rcItem.left + width / 2);
  Gdiplus::REAL cy = static_cast<Gdiplus::REAL>(m_rcItem.top + height / 2);
  // GDI+ puts each new transform in front of the earlier ones, so points meet these calls in
  // reverse: the centre moves to the origin, the turn happens there, then the centre moves back.
  g.TranslateTransform(cx, cy);
  g.RotateTransform(m_fCurAngle);
  g.TranslateTransform(-cx, -cy);
  g.DrawImage(image, static_cast<INT>(m_rcItem.left), static_cast<INT>(m_rcItem.top), width, height);
}

void CRingUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == kTimerId) {
    // Runs 36, 72, up to 360; as 360 exceeds 359, the next step starts from 0 and gives 36 again.
    m_fCurAngle = (m_fCurAngle > 359 ? 0 : m_fCurAngle) + 36;
    NeedParentUpdate();
    return;
  }
  CLabelUI::DoEvent(event);
}

}  // namespace Tesva
