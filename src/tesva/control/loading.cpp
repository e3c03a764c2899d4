/*
 * Draws a rotating ring of spokes. BuildSpokes prepares one angle and one colour per spoke, the
 * timer set by Start advances m_nCurSpoke, and PaintBkImage combines the two arrays with that
 * offset, so the ring turns without being rebuilt. Both arrays must hold m_nNumSpokes entries when
 * painting starts.
 */
#include "tesva/control/loading.h"

#include <cmath>
#include <cwchar>
#include <cwctype>

#include "tesva/core/paint_manager.h"
#include "tesva/render/gdiplus_include.h"

namespace Tesva {
namespace {
// Spoke counts beyond this draw no differently and only cost memory.
constexpr int kMaxSpokes = 3600;

// Base 0 accepts C notation: "0x10" gives 16 and "010" gives 8.
int ParseCInt(const wchar_t* value) { return static_cast<int>(std::wcstol(value, nullptr, 0)); }

// Angles are in degrees. Screen y grows downwards, so rising angles run clockwise.
Gdiplus::PointF RingPoint(POINT center, double angle, int radius) {
  float rad = static_cast<float>(angle * 3.14 / 180);
  return Gdiplus::PointF(std::cos(rad) * radius + center.x, std::sin(rad) * radius + center.y);
}
}  // namespace

CLoadingUI::CLoadingUI()
    : m_nStyle(0), m_nTime(100), m_bStop(true), m_nNumSpokes(10), m_nThickness(4), m_nCurSpoke(0), m_nOutRadius(10),
      m_nInnerRadius(8), m_ptCenter{0, 0}, m_dwColor(0xFF000000) {}

// The manager must not keep a timer for a deleted control.
CLoadingUI::~CLoadingUI() { Stop(); }

const wchar_t* CLoadingUI::GetClass() const { return L"Loading"; }

void* CLoadingUI::GetInterface(const wchar_t* pstrName) {
  if (wcscmp(pstrName, L"Loading") == 0) return static_cast<CLoadingUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

void CLoadingUI::Init() {
  CControlUI::Init();
  BuildSpokes();
  Start();
}

// With 10 spokes the angles run from 36 to 360 and the alpha step is 255 / 10 = 25. Spoke 0 keeps
// the full colour, while spokes 1 to 9 get alpha 25 to 225.
void CLoadingUI::BuildSpokes() {
  int n = m_nNumSpokes > 0 ? m_nNumSpokes : 0;
  m_angles.assign(n, 0.0);
  m_colors.assign(n, m_dwColor);
  double angle = 0;
  for (int i = 0; i < n; ++i) {
    angle += 360.0 / n;
    m_angles[i] = angle;
  }
  BYTE step = static_cast<BYTE>(n > 0 ? 255 / n : 0);
  BYTE alpha = 0;
  for (int i = 1; i < n; ++i) {
    alpha = static_cast<BYTE>(alpha + step);
    m_colors[i] = (static_cast<DWORD>(alpha) << 24) | (m_dwColor & 0x00FFFFFF);
  }
}

void CLoadingUI::Start() {
  // m_bStop guards against setting the timer again while the ring is already running.
  if (m_nTime > 0 && m_pManager != nullptr && m_bStop) m_pManager->SetTimer(this, kTimerId, m_nTime);
  m_bStop = false;
}

void CLoadingUI::Stop() {
  m_bStop = true;
  if (m_pManager != nullptr) m_pManager->KillTimer(this, kTimerId);
}

void CLoadingUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == kTimerId) {
    // The check also avoids a division by zero when the count is 0.
    if (m_nNumSpokes > 0) m_nCurSpoke = (m_nCurSpoke + 1) % m_nNumSpokes;
    Invalidate();
    return;
  }
  CControlUI::DoEvent(event);
}

void CLoadingUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"style") == 0) {
    m_nStyle = _wtoi(pstrValue);
  } else if (_wcsicmp(pstrName, L"time") == 0) {
    m_nTime = _wtoi(pstrValue);
  } else if (_wcsicmp(pstrName, L"spoke") == 0) {
    int n = ParseCInt(pstrValue);
    if (n < 0) n = 0;
    if (n > kMaxSpokes) n = kMaxSpokes;
    m_nNumSpokes = n;
    // The arrays follow the count, so painting never indexes past them.
    if (!m_angles.empty() || !m_colors.empty()) BuildSpokes();
    // A smaller count can leave the current spoke beyond the end.
    if (m_nCurSpoke >= m_nNumSpokes) m_nCurSpoke = 0;
  } else if (_wcsicmp(pstrName, L"thickness") == 0) {
    m_nThickness = ParseCInt(pstrValue);
  } else if (_wcsicmp(pstrName, L"outradius") == 0) {
    m_nOutRadius = ParseCInt(pstrValue);
  } else if (_wcsicmp(pstrName, L"innerradius") == 0) {
    m_nInnerRadius = ParseCInt(pstrValue);
  } else if (_wcsicmp(pstrName, L"color") == 0) {
    while (*pstrValue != L'\0' && std::iswspace(*pstrValue)) ++pstrValue;
    if (*pstrValue == L'#') ++pstrValue;
    m_dwColor = static_cast<DWORD>(std::wcstoul(pstrValue, nullptr, 16));
    // Before the first build there is nothing to refresh; Init builds with the final colour.
    if (!m_colors.empty()) BuildSpokes();
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

void CLoadingUI::PaintBkImage(HDC hDC) {
  int width = m_rcItem.right - m_rcItem.left;
  int height = m_rcItem.bottom - m_rcItem.top;
  m_ptCenter.x = static_cast<LONG>(width * 0.5);
  m_ptCenter.y = static_cast<LONG>(height * 0.5);
  int n = m_nNumSpokes;
  if (n <= 0 || width <= 0 || height <= 0) return;
  // Catches painting before Init has built the arrays.
  if (static_cast<int>(m_angles.size()) != n || static_cast<int>(m_colors.size()) != n) BuildSpokes();

  Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
  {
    // The inner block ends this Graphics, and with it the drawing, before the bitmap is copied to
    // the screen.
    Gdiplus::Graphics g(&bitmap);
    g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    // Colour i goes to spoke k + i. With current spoke 3 of 10, spoke 3 has the full colour, spoke
    // 4 the faintest and spoke 2 the strongest of the faded ones.
    int k = m_nCurSpoke;
    for (int i = 0; i < n; ++i) {
      k %= n;
      Gdiplus::Pen pen(Gdiplus::Color(m_colors[i]), static_cast<Gdiplus::REAL>(m_nThickness));
      pen.SetStartCap(Gdiplus::LineCapRound);
      pen.SetEndCap(Gdiplus::LineCapRound);
      g.DrawLine(&pen, RingPoint(m_ptCenter, m_angles[k], m_nInnerRadius), RingPoint(m_ptCenter, m_angles[k], m_nOutRadius));
      ++k;
    }
  }
  Gdiplus::Graphics screen(hDC);
  screen.DrawImage(&bitmap, static_cast<INT>(m_rcItem.left), static_cast<INT>(m_rcItem.top));
}

}  // namespace Tesva
