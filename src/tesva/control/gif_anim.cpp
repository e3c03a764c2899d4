/*
 * Loads a multi-frame image through GDI+ and steps through it on a timer. InitGifImage, called
 * from DoInit or from a paint that finds no image, reads the frame count and delays and may start
 * playback. PlayGif sets the first timer, and OnTimer moves to the next frame and sets the timer
 * again. The image, delay list, frame count and position belong together, so DeleteGif resets all
 * four.
 */
#include "tesva/control/gif_anim.h"

#include <cstdlib>
#include <vector>

#include "tesva/core/paint_manager.h"
#include "tesva/render/gdiplus_include.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {
// GDI+'s time dimension of multi-frame images.
const GUID kFrameDimensionTime = {0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};
constexpr PROPID kPropertyTagFrameDelay = 0x5100;

// Gives null both for a missing record and for a record without an image, so callers need one
// test.
Gdiplus::Image* GdiImage(const UiImageInfo* info) {
  return info ? static_cast<Gdiplus::Image*>(info->pImage) : nullptr;
}
}  // namespace

CGifAnimUI::CGifAnimUI()
    : m_pGifImage(nullptr), m_nFrameCount(0), m_nFramePosition(0), m_pPropertyItem(nullptr), m_bIsAutoPlay(true),
      m_bIsAutoSize(false), m_bIsPlaying(false) {}

CGifAnimUI::~CGifAnimUI() {
  // The timer has to go before the image and delays it steps through.
  StopGif();
  DeleteGif();
}

const wchar_t* CGifAnimUI::GetClass() const { return L"GifAnimUI"; }

void* CGifAnimUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"GifAnim") == 0) return static_cast<CGifAnimUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

void CGifAnimUI::DoInit() { InitGifImage(); }

bool CGifAnimUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI*) {
  RECT rcTemp{};
  if (!::IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return true;
  // Loads on demand, after SetBkImage dropped the old image for instance. A failed load leaves the
  // pointer null, so the next visible paint tries again.
  if (m_pGifImage == nullptr) InitGifImage();
  DrawFrame(hDC);
  return true;
}

void CGifAnimUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_TIMER) OnTimer(event.wParam);
}

void CGifAnimUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  // Showing the control starts playback whatever autoplay says; hiding it rewinds to frame 0
  // through StopGif.
  if (bVisible) PlayGif();
  else StopGif();
}

void CGifAnimUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"bkimage") == 0) SetBkImage(pstrValue);
  else if (_wcsicmp(pstrName, L"autoplay") == 0) m_bIsAutoPlay = ParseBool(pstrValue);
  else if (_wcsicmp(pstrName, L"autosize") == 0) m_bIsAutoSize = ParseBool(pstrValue);
  else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CGifAnimUI::SetBkImage(const wchar_t* pStrImage) {
  // Setting the same image again is ignored, so a running animation is not restarted.
  if (pStrImage == nullptr || m_sBkImage == pStrImage) return;
  m_sBkImage = pStrImage;
  StopGif();
  DeleteGif();
  // Nothing is loaded here: the repaint finds no image and calls InitGifImage.
  Invalidate();
}

void CGifAnimUI::PlayGif() {
  // An image with fewer than two frames needs no timer and is not marked as playing.
  if (m_bIsPlaying || m_pGifImage == nullptr || m_nFrameCount < 2) return;
  SetTimer(kTimerId, FrameDelay(m_nFramePosition));
  m_bIsPlaying = true;
}

void CGifAnimUI::StopGif() {
  if (!m_bIsPlaying) return;
  KillTimer(kTimerId);
  m_nFramePosition = 0;
  Invalidate();
  m_bIsPlaying = false;
}

void CGifAnimUI::InitGifImage() {
  // Initialised again (moved to another manager, say): the image loads anew
  // and the old one and its delays are freed first.
  if (m_pGifImage != nullptr || m_pPropertyItem != nullptr) {
    StopGif();
    DeleteGif();
  }
  m_pGifImage = UiRenderEngine::GdiplusLoadImage(m_sBkImage);
  Gdiplus::Image* image = GdiImage(m_pGifImage);
  if (image == nullptr) {
    // A record can come back without an image in it; it still has to be freed.
    if (m_pGifImage) UiRenderEngine::FreeImage(m_pGifImage);
    m_pGifImage = nullptr;
    return;
  }
  UINT nCount = image->GetFrameDimensionsCount();
  if (nCount > 0) {
    std::vector<GUID> dimensions(nCount);
    image->GetFrameDimensionsList(dimensions.data(), nCount);
    m_nFrameCount = image->GetFrameCount(&dimensions[0]);
  }
  if (m_nFrameCount > 1) {
    UINT nSize = image->GetPropertyItemSize(kPropertyTagFrameDelay);
    if (nSize >= sizeof(Gdiplus::PropertyItem)) {
      // GDI+ puts the structure and the values it points to in one block, so the buffer takes the
      // reported size, not sizeof, and a single free releases both.
      auto* item = static_cast<Gdiplus::PropertyItem*>(std::malloc(nSize));
      if (item != nullptr && image->GetPropertyItem(kPropertyTagFrameDelay, nSize, item) == Gdiplus::Ok) {
        m_pPropertyItem = item;
      } else {
        std::free(item);
      }
    }
  }
  if (m_bIsAutoSize) {
    SetFixedWidth(static_cast<int>(image->GetWidth()));
    SetFixedHeight(static_cast<int>(image->GetHeight()));
  }
  // Comes last because PlayGif needs the frame count and the first frame's delay.
  if (m_bIsAutoPlay) PlayGif();
}

void CGifAnimUI::DeleteGif() {
  if (m_pGifImage != nullptr) {
    UiRenderEngine::FreeImage(m_pGifImage);
    m_pGifImage = nullptr;
  }
  // Pairs with the malloc in InitGifImage; freeing null does nothing.
  std::free(m_pPropertyItem);
  m_pPropertyItem = nullptr;
  m_nFrameCount = 0;
  m_nFramePosition = 0;
}

UINT CGifAnimUI::FrameDelay(UINT frame) const {
  // The delay list comes from the file: a frame it does not cover (a short
  // or missing list) gets the default rather than a read past its end.
  UINT hundredths = 0;
  auto* item = static_cast<const Gdiplus::PropertyItem*>(m_pPropertyItem);
  // The length is in bytes: 40 bytes hold 10 delays, for frames 0 to 9.
  if (item != nullptr && item->value != nullptr && frame < item->length / sizeof(UINT)) {
    hundredths = static_cast<const UINT*>(item->value)[frame];
  }
  // Stored delays are hundredths of a second: 7 becomes 70 ms, while 0 or a missing entry becomes
  // 100 ms.
  return hundredths == 0 ? 100 : hundredths * 10;
}

void CGifAnimUI::OnTimer(UINT_PTR idEvent) {
  if (idEvent != kTimerId) return;
  // The timer is stopped and set anew at every step because each frame can have its own delay.
  KillTimer(kTimerId);
  Invalidate();
  // Keeps the modulo below from dividing by zero. With 3 frames the position runs 0, 1, 2, 0.
  if (m_nFrameCount == 0) return;
  m_nFramePosition = (m_nFramePosition + 1) % m_nFrameCount;
  SetTimer(kTimerId, FrameDelay(m_nFramePosition));
}

void CGifAnimUI::DrawFrame(HDC hDC) {
  Gdiplus::Image* image = GdiImage(m_pGifImage);
  if (hDC == nullptr || image == nullptr) return;
  Gdiplus::Graphics graphics(hDC);
  // The explicit size stretches the frame to the control's rectangle; autosize asks for a
  // rectangle of the image's own size.
  graphics.DrawImage(image, static_cast<INT>(m_rcItem.left), static_cast<INT>(m_rcItem.top),
                     static_cast<INT>(m_rcItem.right - m_rcItem.left), static_cast<INT>(m_rcItem.bottom - m_rcItem.top));
  image->SelectActiveFrame(&kFrameDimensionTime, m_nFramePosition);
}

}  // namespace Tesva
