/*
 * Draws a colour picker from an off-screen bitmap and turns mouse positions into hue, saturation
 * and lightness. DoInit creates the bitmap and a byte buffer of the same size; SetPos and the
 * mouse events then recompute pixels in the buffer and copy them to the bitmap, and PaintPallet
 * stretches the two areas onto the control. The field depends on the saturation and the bar on hue
 * and lightness, so a change made in one area redraws only the other. The chosen colour is
 * announced when the mouse button is released, not during the drag.
 */
#include "tesva/control/color_palette.h"

#include <cwchar>
#include <cstring>

#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {
// One bitmap holds both areas: the field, 360 by 200, in rows 1 to 200, and the bar, 200 wide,
// from row 210. The tallest bar ends exactly at the lower edge, as 210 + 150 = 360, so these
// constants must change together.
constexpr int kBitmapWidth = 400;
constexpr int kBitmapHeight = 360;
constexpr int kBarTop = 210;
constexpr int kMaxBarHeight = 150;

// Gives one colour channel for a position t on the hue circle, which is first wrapped into 0-1.
// The value climbs from p to q over the first sixth, stays at q up to one half, falls back to p by
// two thirds and stays there.
float HueToRgb(float p, float q, float t) {
  if (t < 0) t += 1.0f;
  if (t > 1) t -= 1.0f;
  if (6.0f * t < 1) return p + (q - p) * 6.0f * t;
  if (2.0f * t < 1) return q;
  if (3.0f * t < 2) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
  return p;
}

// Hue, saturation and lightness as fractions 0-1.
void HslToRgb(float h, float s, float l, BYTE* r, BYTE* g, BYTE* b) {
  // Without saturation the hue has no effect: p and q would both equal l, so the grey is written
  // directly.
  if (s == 0) {
    *r = *g = *b = static_cast<BYTE>(l * 255);
    return;
  }
  // q is the largest channel value and p the smallest, with l half-way between. For h = 0, s = 1,
  // l = 0.5 this gives q = 1 and p = 0; red reads t = 1/3 and gets q, green reads t = 0 and gets
  // p, blue wraps to 2/3 and gets p, which makes pure red.
  float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  float p = 2 * l - q;
  *r = static_cast<BYTE>(HueToRgb(p, q, h + 1.0f / 3.0f) * 255);
  *g = static_cast<BYTE>(HueToRgb(p, q, h) * 255);
  *b = static_cast<BYTE>(HueToRgb(p, q, h - 1.0f / 3.0f) * 255);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

// The first colour is a fully saturated cyan at half lightness: hue 180 of 360, saturation 200 of
// 200, lightness 100 of 200.
CColorPaletteUI::CColorPaletteUI()
    : m_bmInfo{}, m_pBits(nullptr), m_uButtonState(0), m_bIsInBar(false), m_bIsInPallet(false), m_nCurH(180),
      m_nCurS(200), m_nCurB(100), m_nPalletHeight(200), m_nBarHeight(10), m_ptLastPalletMouse{0, 0},
      m_ptLastBarMouse{0, 0}, m_MemDc(nullptr), m_hMemBitmap(nullptr), m_hOldBitmap(nullptr) {}

CColorPaletteUI::~CColorPaletteUI() {
  delete[] m_pBits;
  if (m_MemDc != nullptr) {
    // GDI doesn't delete a bitmap that is still selected into a DC, so the old one goes back
    // first, then the DC is deleted, then the bitmap.
    if (m_hOldBitmap != nullptr) ::SelectObject(m_MemDc, m_hOldBitmap);
    ::DeleteDC(m_MemDc);
  }
  if (m_hMemBitmap != nullptr) ::DeleteObject(m_hMemBitmap);
}

const wchar_t* CColorPaletteUI::GetClass() const { return L"ColorPaletteUI"; }

void* CColorPaletteUI::GetInterface(const wchar_t* pstrName) {
  if (wcscmp(pstrName, L"ColorPalette") == 0) return static_cast<CColorPaletteUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

DWORD CColorPaletteUI::GetSelectColor() const {
  BYTE r = 0, g = 0, b = 0;
  HslToRgb(static_cast<float>(m_nCurH) / 360, static_cast<float>(m_nCurS) / 200, static_cast<float>(m_nCurB) / 200, &r, &g,
           &b);
  // Packed as 0xAARRGGBB with full alpha. Red is in the higher byte, the reverse of a Win32
  // COLORREF.
  return 0xFF000000u | (static_cast<DWORD>(r) << 16) | (static_cast<DWORD>(g) << 8) | b;
}

void CColorPaletteUI::SetBarHeight(int nHeight) {
  // The off-screen bitmap holds at most this many bar rows.
  m_nBarHeight = nHeight > kMaxBarHeight ? kMaxBarHeight : nHeight;
}

void CColorPaletteUI::SetThumbImage(const wchar_t* pszImage) {
  if (m_strThumbImage == pszImage) return;
  m_strThumbImage = pszImage;
  NeedUpdate();
}

void CColorPaletteUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (wcscmp(pstrName, L"palletheight") == 0) SetPalletHeight(_wtoi(pstrValue));
  else if (wcscmp(pstrName, L"barheight") == 0) SetBarHeight(_wtoi(pstrValue));
  else if (wcscmp(pstrName, L"thumbimage") == 0) SetThumbImage(pstrValue);
  else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CColorPaletteUI::DoInit() {
  // A DC that exists already marks the set-up as done, so later calls change nothing. If the DC or
  // bitmap can't be created, m_pBits stays null and the update methods do nothing.
  if (m_pManager == nullptr || m_MemDc != nullptr) return;
  HDC hPaintDC = m_pManager->GetPaintDC();
  m_MemDc = ::CreateCompatibleDC(hPaintDC);
  m_hMemBitmap = ::CreateCompatibleBitmap(hPaintDC, kBitmapWidth, kBitmapHeight);
  if (m_MemDc == nullptr || m_hMemBitmap == nullptr) return;
  m_hOldBitmap = ::SelectObject(m_MemDc, m_hMemBitmap);
  ::GetObjectW(m_hMemBitmap, sizeof(m_bmInfo), &m_bmInfo);
  // The bitmap takes the format of the paint DC, so stride and depth are read back and not
  // assumed. At 32 bits a pixel a row has 400 * 4 = 1600 bytes and the buffer 1600 * 360 = 576000.
  size_t size = static_cast<size_t>(m_bmInfo.bmWidthBytes) * m_bmInfo.bmHeight;
  m_pBits = new BYTE[size];
  ::GetBitmapBits(m_hMemBitmap, static_cast<LONG>(size), m_pBits);
}

void CColorPaletteUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  // The thumb is derived from the colour, so it keeps its place in the field when the control is
  // resized: hue 180 in a control 300 wide lies 180 * 300 / 360 = 150 pixels from the left.
  // Lightness grows upwards, hence 200 - m_nCurB.
  m_ptLastPalletMouse.x = m_nCurH * (m_rcItem.right - m_rcItem.left) / 360 + m_rcItem.left;
  m_ptLastPalletMouse.y = (200 - m_nCurB) * m_nPalletHeight / 200 + m_rcItem.top;
  UpdateBarData();
  UpdatePalletData();
}

void CColorPaletteUI::CopyBufferToBitmap() {
  ::SetBitmapBits(m_hMemBitmap, static_cast<DWORD>(m_bmInfo.bmWidthBytes) * m_bmInfo.bmHeight, m_pBits);
}

void CColorPaletteUI::UpdatePalletData() {
  // The palette needs 3 bytes a pixel: a bitmap of fewer bits (a
  // palettised screen) has no room for the colours written below.
  if (m_pBits == nullptr || m_bmInfo.bmBitsPixel < 24) return;
  int bytesPerPixel = m_bmInfo.bmBitsPixel / 8;
  for (int k = 0; k < 200; ++k) {
    // Lightness 0 goes to row 200 and lightness 199 to row 1, which puts the light colours on top.
    // Row 0 is not used, and PaintPallet therefore copies from y = 1.
    BYTE* row = m_pBits + static_cast<size_t>(m_bmInfo.bmWidthBytes) * (200 - k);
    for (int x = 0; x < 360; ++x) {
      BYTE r = 0, g = 0, b = 0;
      HslToRgb(static_cast<float>(x) / 360, static_cast<float>(m_nCurS) / 200, static_cast<float>(k) / 200, &r, &g, &b);
      // No pixel is stored as pure black; it gets a red of 1 instead. The picked colour is
      // unaffected, because GetSelectColor converts the values again without this step.
      if (r == 0 && g == 0 && b == 0) r = 1;
      BYTE* px = row + x * bytesPerPixel;
      // Bytes lie in the order blue, green, red. With 32 bits a pixel the fourth byte keeps the
      // value read in DoInit.
      px[0] = b;
      px[1] = g;
      px[2] = r;
    }
  }
  CopyBufferToBitmap();
}

void CColorPaletteUI::UpdateBarData() {
  if (m_pBits == nullptr || m_bmInfo.bmBitsPixel < 24) return;
  int bytesPerPixel = m_bmInfo.bmBitsPixel / 8;
  // The rows are identical: saturation runs from left to right at the current hue and lightness.
  // The height test keeps the writes inside the buffer.
  for (int y = kBarTop; y < kBarTop + m_nBarHeight && y < m_bmInfo.bmHeight; ++y) {
    BYTE* row = m_pBits + static_cast<size_t>(m_bmInfo.bmWidthBytes) * y;
    for (int j = 0; j < 200; ++j) {
      BYTE r = 0, g = 0, b = 0;
      HslToRgb(static_cast<float>(m_nCurH) / 360, static_cast<float>(j) / 200, static_cast<float>(m_nCurB) / 200, &r, &g,
               &b);
      if (r == 0 && g == 0 && b == 0) r = 1;
      BYTE* px = row + j * bytesPerPixel;
      px[0] = b;
      px[1] = g;
      px[2] = r;
    }
  }
  CopyBufferToBitmap();
}

// Doesn't call the base class, so the palette takes the place of the ordinary background colour.
void CColorPaletteUI::PaintBkColor(HDC hDC) { PaintPallet(hDC); }

void CColorPaletteUI::PaintPallet(HDC hDC) {
  if (m_MemDc == nullptr) return;
  // Saved so that the stretch mode set for the two copies doesn't leak into whatever is drawn next
  // on this DC.
  int nSaveDC = ::SaveDC(hDC);
  ::SetStretchBltMode(hDC, HALFTONE);
  int width = m_rcItem.right - m_rcItem.left;
  ::StretchBlt(hDC, m_rcItem.left, m_rcItem.top, width, m_nPalletHeight, m_MemDc, 0, 1, 360, 200, SRCCOPY);
  ::StretchBlt(hDC, m_rcItem.left, m_rcItem.bottom - m_nBarHeight, width, m_nBarHeight, m_MemDc, 0, kBarTop, 200,
               m_nBarHeight, SRCCOPY);
  if (!m_strThumbImage.IsEmpty()) {
    // The thumb image is drawn 8 by 8 pixels around the point. The bar's thumb is worked out from
    // the saturation at each paint: 150 in a control 300 wide is 225 pixels from the left.
    RECT rcThumb{m_ptLastPalletMouse.x - 4, m_ptLastPalletMouse.y - 4, m_ptLastPalletMouse.x + 4,
                 m_ptLastPalletMouse.y + 4};
    UiRenderEngine::DrawImageString(hDC, m_pManager, rcThumb, m_rcPaint, m_strThumbImage);
    int barX = m_rcItem.left + width * m_nCurS / 200;
    int barY = m_rcItem.bottom - m_nBarHeight / 2;
    RECT rcBar{barX - 4, barY - 4, barX + 4, barY + 4};
    UiRenderEngine::DrawImageString(hDC, m_pManager, rcBar, m_rcPaint, m_strThumbImage);
  }
  ::RestoreDC(hDC, nSaveDC);
}

void CColorPaletteUI::DoEvent(UiEvent& event) {
  CControlUI::DoEvent(event);
  int width = m_rcItem.right - m_rcItem.left;
  POINT pt = event.ptMouse;
  if (event.Type == UIEVENT_BUTTONDOWN) {
    if (pt.x >= m_rcItem.left && pt.y >= m_rcItem.top && pt.x < m_rcItem.right &&
        pt.y < m_rcItem.top + m_nPalletHeight && width > 0 && m_nPalletHeight > 0) {
      // A press 100 pixels into a width of 300 gives hue 100 * 360 / 300 = 120. The tests for a
      // positive width and height above guard these divisions.
      m_nCurH = Clamp((pt.x - m_rcItem.left) * 360 / width, 0, 360);
      int y = Clamp((pt.y - m_rcItem.top) * 200 / m_nPalletHeight, 0, 200);
      m_ptLastPalletMouse.x = Clamp(pt.x, m_rcItem.left, m_rcItem.right);
      m_ptLastPalletMouse.y = Clamp(pt.y, m_rcItem.top, m_rcItem.top + m_nPalletHeight);
      m_nCurB = 200 - y;
      m_uButtonState |= UISTATE_PUSHED;
      // Records where the drag began, so that later moves keep changing the same area even when
      // the mouse crosses the other one.
      m_bIsInPallet = true;
      UpdateBarData();
    }
    if (pt.x >= m_rcItem.left && pt.y >= m_rcItem.bottom - m_nBarHeight && pt.x < m_rcItem.right &&
        pt.y < m_rcItem.bottom && width > 0) {
      m_bIsInBar = true;
      m_uButtonState |= UISTATE_PUSHED;
      m_nCurS = Clamp((pt.x - m_rcItem.left) * 200 / width, 0, 200);
      UpdatePalletData();
    }
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP) {
    // The colour travels in the first message parameter, as the ARGB value from GetSelectColor.
    if (IsEnabled() && m_pManager != nullptr) m_pManager->SendNotify(this, L"colorchanged", GetSelectColor(), 0);
    m_uButtonState &= ~UISTATE_PUSHED;
    m_bIsInPallet = false;
    m_bIsInBar = false;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE) {
    // A move without a press pending can't be a drag, so both drag flags are dropped.
    if (!(m_uButtonState & UISTATE_PUSHED)) {
      m_bIsInBar = false;
      m_bIsInPallet = false;
    }
    if (m_bIsInPallet) {
      // Outside the field the drag changes nothing and the last colour stays. Unlike the press,
      // this test includes the right and bottom edges, so a drag can reach hue 360 and lightness
      // 0.
      if (pt.x >= m_rcItem.left && pt.y >= m_rcItem.top && pt.x <= m_rcItem.right &&
          pt.y <= m_rcItem.top + m_nPalletHeight && width > 0 && m_nPalletHeight > 0) {
        m_nCurH = Clamp((pt.x - m_rcItem.left) * 360 / width, 0, 360);
        int y = Clamp((pt.y - m_rcItem.top) * 200 / m_nPalletHeight, 0, 200);
        m_ptLastPalletMouse = pt;
        m_nCurB = 200 - y;
        UpdateBarData();
      }
      Invalidate();
      return;
    }
    if (m_bIsInBar && width > 0) {
      // The bar has no bounds test: a drag past either end is clamped to 0 or 200.
      m_nCurS = Clamp((pt.x - m_rcItem.left) * 200 / width, 0, 200);
      UpdatePalletData();
    }
    Invalidate();
  }
}

}  // namespace Tesva
