/*
 * Keeps an integer value within a range and draws it as a partly filled bar, with an optional
 * percentage as the label's text. Setters store and repaint; SetValue also rewrites the text. The
 * range may be empty or inverted while attributes are still being set, so both paint methods
 * repair it through NormaliseRange before they divide by it.
 */
#include "tesva/control/progress.h"

#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

CProgressUI::CProgressUI()
    : m_bShowText(false), m_bHorizontal(true), m_bStretchForeImage(true), m_nMax(100), m_nMin(0), m_nValue(0) {
  m_uTextStyle = DT_SINGLELINE | DT_CENTER;
  SetFixedHeight(12);
}

CProgressUI::~CProgressUI() = default;

const wchar_t* CProgressUI::GetClass() const { return L"ProgressUI"; }

void* CProgressUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"Progress") == 0) return static_cast<CProgressUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

void CProgressUI::SetHorizontal(bool bHorizontal) {
  if (m_bHorizontal == bHorizontal) return;
  m_bHorizontal = bHorizontal;
  Invalidate();
}

void CProgressUI::SetStretchForeImage(bool bStretchForeImage) {
  if (m_bStretchForeImage == bStretchForeImage) return;
  m_bStretchForeImage = bStretchForeImage;
  Invalidate();
}

void CProgressUI::SetMinValue(int nMin) {
  m_nMin = nMin;
  Invalidate();
}

void CProgressUI::SetMaxValue(int nMax) {
  m_nMax = nMax;
  Invalidate();
}

// A value outside the range is ignored, not clamped, so the limits must be set first. With the
// default 0 to 100, a value of 150 is dropped unless the maximum was raised before, and this holds
// for the order of skin attributes too.
void CProgressUI::SetValue(int nValue) {
  if (nValue == m_nValue || nValue < m_nMin || nValue > m_nMax) return;
  m_nValue = nValue;
  Invalidate();
  UpdateText();
}

// Turning the text off clears the label. Turning it on writes nothing yet; the percentage appears
// with the next change of value.
void CProgressUI::SetShowText(bool bShowText) {
  if (m_bShowText == bShowText) return;
  m_bShowText = bShowText;
  if (!m_bShowText) SetText(L"");
}

void CProgressUI::UpdateText() {
  if (!m_bShowText) return;
  // An empty range would divide by zero and print "inf%" or "nan%": it
  // counts as one unit wide, as when the bar is painted.
  float range = (m_nMax > m_nMin) ? static_cast<float>(m_nMax) - static_cast<float>(m_nMin) : 1.0f;
  // With a range of 50 to 150 and a value of 75 this is 25 * 100 / 100, shown as "25%".
  float percent = (static_cast<float>(m_nValue) - static_cast<float>(m_nMin)) * 100.0f / range;
  UiString text;
  text.Format(L"%.0f%%", percent);
  SetText(text);
}

void CProgressUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"hor") == 0) {
    SetHorizontal(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"min") == 0) {
    SetMinValue(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  } else if (_wcsicmp(pstrName, L"max") == 0) {
    SetMaxValue(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  } else if (_wcsicmp(pstrName, L"value") == 0) {
    SetValue(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  } else if (_wcsicmp(pstrName, L"isstretchfore") == 0) {
    SetStretchForeImage(ParseBool(pstrValue));
  } else if (_wcsicmp(pstrName, L"showtext") == 0) {
    SetShowText(ParseBool(pstrValue));
  } else {
    CLabelUI::SetAttribute(pstrName, pstrValue);
  }
}

// The range is mended before the value is clamped to it: minimum 100, maximum 100 and value 300
// become maximum 101 and value 101. The fields themselves change, so the getters return the mended
// numbers after a paint.
void CProgressUI::NormaliseRange() {
  if (m_nMin >= m_nMax) m_nMax = m_nMin + 1;
  if (m_nValue > m_nMax) m_nValue = m_nMax;
  if (m_nValue < m_nMin) m_nValue = m_nMin;
}

void CProgressUI::PaintForeColor(HDC hDC) {
  if (m_dwForeColor == 0) return;
  NormaliseRange();
  // 64-bit products: a wide range times the bar's size overflows an int.
  long long range = static_cast<long long>(m_nMax) - m_nMin;
  RECT rc = m_rcItem;
  if (m_bHorizontal) {
    rc.right = m_rcItem.left + static_cast<LONG>(static_cast<long long>(m_rcItem.right - m_rcItem.left) *
                                                 (static_cast<long long>(m_nValue) - m_nMin) / range);
  } else {
    // A vertical bar fills from the bottom, so the empty share is taken off the top. At height
    // 200, range 0 to 100 and value 25, the top moves down by 150 and the lowest 50 are filled.
    rc.top = m_rcItem.top + static_cast<LONG>(static_cast<long long>(m_rcItem.bottom - m_rcItem.top) *
                                              (static_cast<long long>(m_nMax) - m_nValue) / range);
  }
  UiRenderEngine::DrawColor(hDC, rc, GetAdjustColor(m_dwForeColor));
}

void CProgressUI::PaintForeImage(HDC hDC) {
  NormaliseRange();
  const int width = m_rcItem.right - m_rcItem.left;
  const int height = m_rcItem.bottom - m_rcItem.top;
  const double range = static_cast<double>(m_nMax) - m_nMin;
  int w = width;
  int t = 0;
  if (m_bHorizontal) {
    w = static_cast<int>((static_cast<double>(m_nValue) - m_nMin) * width / range);
  } else {
    t = static_cast<int>(height * (static_cast<double>(m_nMax) - m_nValue) / range);
  }
  if (m_sForeImage.IsEmpty()) return;
  int scale = m_pManager ? m_pManager->GetDPIObj()->GetScale() : 100;
  // MulDiv returns -1 for a zero divisor, which would spoil all the coordinates.
  if (scale <= 0) scale = 100;
  // The sizes are turned back from scaled pixels to units at 100 percent for the image string: a
  // filled width of 150 at scale 150 is written as 100.
  const int right = ::MulDiv(w, 100, scale);
  const int top = ::MulDiv(t, 100, scale);
  const int bottom = ::MulDiv(height - t, 100, scale) + top;
  // Stretching fits the whole image into the filled part. Otherwise the source is the same
  // rectangle as the destination, so the image keeps its size and is uncovered as the value grows.
  if (m_bStretchForeImage) {
    m_sForeImageModify.Format(L"dest='%d,%d,%d,%d'", 0, top, right, bottom);
  } else {
    m_sForeImageModify.Format(L"dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", 0, top, right, bottom, 0, top, right, bottom);
  }
  DrawImage(hDC, m_sForeImage, m_sForeImageModify);
}

}  // namespace Tesva
