/*
 * Adds a thumb to a progress bar and turns mouse input into values. GetThumbRect maps the value to
 * a rectangle and ValueAt maps a point back to a value; both take the travel as the control's
 * length minus the thumb's, so they must change together. A press sets the captured bit in
 * m_uButtonState, moves follow the pointer while it is set, and the release clears it and sends
 * "valuechanged". PaintForeImage picks the thumb's image from the same bits.
 */
#include "tesva/control/slider.h"

#include <cwchar>
#include <cwctype>

#include "tesva/core/paint_manager.h"

namespace Tesva {

CSliderUI::CSliderUI()
    : m_szThumb(10, 10), m_uButtonState(0), m_nStep(1), m_bSendMove(false) {
  m_uTextStyle = DT_SINGLELINE | DT_CENTER;
}

CSliderUI::~CSliderUI() = default;

const wchar_t* CSliderUI::GetClass() const { return L"SliderUI"; }

void* CSliderUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"Slider") == 0) return static_cast<CSliderUI*>(this);
  return CProgressUI::GetInterface(pstrName);
}

// Disabling has to drop the captured bit, because the mouse move branch tests only that bit and
// would go on changing the value.
void CSliderUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

// Refused while the thumb is held, so that program updates do not pull it away from the pointer.
// The drag code therefore writes m_nValue directly.
void CSliderUI::SetValue(int nValue) {
  if (m_uButtonState & UISTATE_CAPTURED) return;
  CProgressUI::SetValue(nValue);
}

SIZE CSliderUI::ScaledThumbSize() const {
  if (m_pManager == nullptr) return SIZE{m_szThumb.cx, m_szThumb.cy};
  UiDpi* dpi = m_pManager->GetDPIObj();
  return SIZE{dpi->Scale(m_szThumb.cx), dpi->Scale(m_szThumb.cy)};
}

RECT CSliderUI::GetThumbRect() const {
  SIZE sz = ScaledThumbSize();
  const RECT& rc = m_rcItem;
  // An empty range has no position to show: the thumb sits at the start.
  int range = m_nMax - m_nMin;
  int done = m_nValue - m_nMin;
  if (range <= 0) {
    range = 1;
    done = 0;
  }
  int left, top;
  if (m_bHorizontal) {
    // The thumb's near edge runs over the length minus the thumb. A control 110 wide with a thumb
    // of 10 and a range of 0 to 100 puts value 25 at 100 * 25 / 100 = 25 from the left.
    left = rc.left + (rc.right - rc.left - sz.cx) * done / range;
    top = (rc.bottom + rc.top - sz.cy) / 2;
  } else {
    left = (rc.right + rc.left - sz.cx) / 2;
    // Vertical sliders grow upwards: the minimum sits at the bottom, so the travel is taken off
    // the bottom edge.
    top = rc.bottom - (rc.bottom - rc.top - sz.cy) * done / range - sz.cy;
  }
  return RECT{left, top, left + sz.cx, top + sz.cy};
}

int CSliderUI::ValueAt(POINT pt, bool bFloat) const {
  SIZE sz = ScaledThumbSize();
  const RECT& rc = m_rcItem;
  int range = m_nMax - m_nMin;
  if (m_bHorizontal) {
    // The pointer stands for the thumb's centre, so half a thumb at each end already gives the
    // limit. These two checks also make sure that span is above zero in the divisions below.
    if (pt.x >= rc.right - sz.cx / 2) return m_nMax;
    if (pt.x <= rc.left + sz.cx / 2) return m_nMin;
    int span = rc.right - rc.left - sz.cx;
    // Reverses GetThumbRect: in its example, a pointer 30 from the left has moved 30 - 5 = 25, and
    // 25 * 100 / 100 gives value 25 again.
    int moved = pt.x - (rc.left + sz.cx / 2);
    if (bFloat) return m_nMin + static_cast<int>(static_cast<float>(moved) * range / span);
    return m_nMin + moved * range / span;
  }
  if (pt.y >= rc.bottom - sz.cy / 2) return m_nMin;
  if (pt.y <= rc.top + sz.cy / 2) return m_nMax;
  int span = rc.bottom - rc.top - sz.cy;
  int moved = (rc.bottom - sz.cy / 2) - pt.y;
  if (bFloat) return m_nMin + static_cast<int>(static_cast<float>(moved) * range / span);
  return m_nMin + moved * range / span;
}

void CSliderUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else CProgressUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
    if (IsEnabled()) {
      m_uButtonState |= UISTATE_CAPTURED;
      int value = ValueAt(event.ptMouse, true);
      // A press moves the thumb straight to the pointer, without a notice; "valuechanged" follows
      // on release.
      if (value != m_nValue && value >= m_nMin && value <= m_nMax) {
        m_nValue = value;
        Invalidate();
      }
    }
    UpdateText();
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP || event.Type == UIEVENT_RBUTTONUP) {
    if (IsEnabled()) {
      m_uButtonState &= ~UISTATE_CAPTURED;
      int value = ValueAt(event.ptMouse, false);
      if (value >= m_nMin && value <= m_nMax) {
        m_nValue = value;
        if (m_pManager != nullptr) m_pManager->SendNotify(this, L"valuechanged");
        Invalidate();
      }
    }
    UpdateText();
    return;
  }
  if (event.Type == UIEVENT_CONTEXTMENU) return;
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    if (IsEnabled()) {
      switch (LOWORD(event.wParam)) {
        case 0:  // away from the user
          SetValue(GetValue() + m_nStep);
          if (m_pManager != nullptr) m_pManager->SendNotify(this, L"valuechanged");
          return;
        case 1:
          SetValue(GetValue() - m_nStep);
          if (m_pManager != nullptr) m_pManager->SendNotify(this, L"valuechanged");
          return;
        default:
          break;
      }
    }
  }
  if (event.Type == UIEVENT_MOUSEMOVE) {
    if (m_uButtonState & UISTATE_CAPTURED) {
      m_nValue = ValueAt(event.ptMouse, true);
      // Notices during the drag are optional. The new value is stored before the notice goes out,
      // so a handler that asks for it gets the current one.
      if (m_bSendMove) {
        UpdateText();
        if (m_pManager != nullptr) m_pManager->SendNotify(this, L"movevaluechanged");
      }
      Invalidate();
    }
    // Taken after the value has changed, so the hot test uses the thumb's new place.
    RECT rcThumb = GetThumbRect();
    if (IsEnabled() && ::PtInRect(&rcThumb, event.ptMouse)) m_uButtonState |= UISTATE_HOT;
    else m_uButtonState &= ~UISTATE_HOT;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_SETCURSOR && IsEnabled()) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE && IsEnabled()) {
    m_uButtonState &= ~UISTATE_HOT;
    Invalidate();
    return;
  }
  CControlUI::DoEvent(event);
}

void CSliderUI::SetThumbImage(const wchar_t* pStrImage) {
  m_sThumbImage = pStrImage;
  Invalidate();
}
void CSliderUI::SetThumbHotImage(const wchar_t* pStrImage) {
  m_sThumbHotImage = pStrImage;
  Invalidate();
}
void CSliderUI::SetThumbPushedImage(const wchar_t* pStrImage) {
  m_sThumbPushedImage = pStrImage;
  Invalidate();
}

void CSliderUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"thumbimage") == 0) {
    SetThumbImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"thumbhotimage") == 0) {
    SetThumbHotImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"thumbpushedimage") == 0) {
    SetThumbPushedImage(pstrValue);
  } else if (_wcsicmp(pstrName, L"thumbsize") == 0) {
    wchar_t* end = nullptr;
    SIZE sz{};
    // Reads two numbers with any single character between them, such as "12,20". A lone "12"
    // leaves the height at 0.
    sz.cx = std::wcstol(pstrValue, &end, 10);
    if (end != nullptr && *end != L'\0') sz.cy = std::wcstol(end + 1, &end, 10);
    SetThumbSize(sz);
  } else if (_wcsicmp(pstrName, L"step") == 0) {
    SetChangeStep(_wtoi(pstrValue));
  } else if (_wcsicmp(pstrName, L"sendmove") == 0) {
    SetCanSendMove(_wcsicmp(pstrValue, L"true") == 0);
  } else {
    CProgressUI::SetAttribute(pstrName, pstrValue);
  }
}

void CSliderUI::PaintForeImage(HDC hDC) {
  CProgressUI::PaintForeImage(hDC);
  RECT rcThumb = GetThumbRect();
  ::OffsetRect(&rcThumb, -m_rcItem.left, -m_rcItem.top);
  int scale = m_pManager ? m_pManager->GetDPIObj()->GetScale() : 100;
  // Relative to the control and brought back to unscaled units: at a scale of 200, a 20 pixel edge
  // becomes 10.
  m_sImageModify.Format(L"dest='%d,%d,%d,%d'", ::MulDiv(rcThumb.left, 100, scale), ::MulDiv(rcThumb.top, 100, scale),
                        ::MulDiv(rcThumb.right, 100, scale), ::MulDiv(rcThumb.bottom, 100, scale));
  // Captured goes before hot. If the special image is empty or fails to draw, the normal thumb
  // image is used instead.
  if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
    if (!m_sThumbPushedImage.IsEmpty() && DrawImage(hDC, m_sThumbPushedImage, m_sImageModify)) return;
  } else if ((m_uButtonState & UISTATE_HOT) != 0) {
    if (!m_sThumbHotImage.IsEmpty() && DrawImage(hDC, m_sThumbHotImage, m_sImageModify)) return;
  }
  if (!m_sThumbImage.IsEmpty()) DrawImage(hDC, m_sThumbImage, m_sImageModify);
}

}  // namespace Tesva
