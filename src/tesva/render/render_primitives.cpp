// Colour fills, gradients, lines, outlines and HSL arithmetic.
#include <cmath>
#include <mutex>

#include "tesva/render/gdiplus_include.h"
#include "tesva/render/render_engine.h"

#include "platform/system_library.h"

namespace Tesva {
namespace {

typedef BOOL(WINAPI* LPALPHABLEND)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
typedef BOOL(WINAPI* LPGRADIENTFILL)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

struct Msimg32 {
  LPALPHABLEND alphaBlend = nullptr;
  LPGRADIENTFILL gradientFill = nullptr;
};

// Resolves both functions once, on first use, and call_once makes concurrent first calls wait for
// it. The module is not released afterwards, so the pointers stay valid. A function that cannot be
// found stays null.
const Msimg32& Msimg() {
  static Msimg32 fns;
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE m = ::GetModuleHandleW(L"msimg32.dll");
    if (m == nullptr) m = platform::LoadSystemLibrary(L"msimg32.dll");
    if (m != nullptr) {
      fns.alphaBlend = reinterpret_cast<LPALPHABLEND>(reinterpret_cast<void*>(::GetProcAddress(m, "AlphaBlend")));
      fns.gradientFill = reinterpret_cast<LPGRADIENTFILL>(reinterpret_cast<void*>(::GetProcAddress(m, "GradientFill")));
    }
  });
  return fns;
}

Gdiplus::Color ToGdiplus(DWORD argb) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb)); }

}  // namespace

// The software path is taken only when AlphaBlend could not be resolved. A failed AlphaBlend call
// is reported as false and not retried.
bool UiAlphaBlend(HDC hDC, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION bf) {
  LPALPHABLEND fn = Msimg().alphaBlend;
  if (fn != nullptr) return fn(hDC, x, y, w, h, src, sx, sy, sw, sh, bf) != FALSE;
  return UiRenderEngine::SoftAlphaBlend(hDC, x, y, w, h, src, sx, sy, sw, sh, bf);
}

// Tests switch the banded fallback on to check it against the same pixels.
bool g_tesvaForceGradientBands = false;

void UiRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
  if (color <= 0x00FFFFFF) return;
  Gdiplus::Graphics graphics(hDC);
  Gdiplus::SolidBrush brush(ToGdiplus(color));
  graphics.FillRectangle(&brush, static_cast<INT>(rc.left), static_cast<INT>(rc.top), static_cast<INT>(rc.right - rc.left),
                         static_cast<INT>(rc.bottom - rc.top));
}

void UiRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical, int nSteps) {
  // One alpha serves the whole gradient, the mean of both ends: 0xFF and 0x80 give (255 + 128) >>
  // 1 = 191. At 0 nothing is drawn.
  BYTE bAlpha = static_cast<BYTE>((((dwFirst >> 24) & 0xFF) + ((dwSecond >> 24) & 0xFF)) >> 1);
  if (bAlpha == 0) return;
  int cx = rc.right - rc.left;
  int cy = rc.bottom - rc.top;
  RECT rcPaint = rc;
  HDC hPaintDC = hDC;
  HBITMAP hPaintBitmap = nullptr;
  HBITMAP hOldPaintBitmap = nullptr;
  if (bAlpha < 255) {
    rcPaint = RECT{0, 0, cx, cy};
    hPaintDC = ::CreateCompatibleDC(hDC);
    hPaintBitmap = ::CreateCompatibleBitmap(hDC, cx, cy);
    hOldPaintBitmap = static_cast<HBITMAP>(::SelectObject(hPaintDC, hPaintBitmap));
  }
  LPGRADIENTFILL gradientFill = g_tesvaForceGradientBands ? nullptr : Msimg().gradientFill;
  if (gradientFill != nullptr) {
    TRIVERTEX triv[2] = {
        {rcPaint.left, rcPaint.top, static_cast<COLOR16>(((dwFirst >> 16) & 0xFF) << 8),
         static_cast<COLOR16>(((dwFirst >> 8) & 0xFF) << 8), static_cast<COLOR16>((dwFirst & 0xFF) << 8), 0xFF00},
        {rcPaint.right, rcPaint.bottom, static_cast<COLOR16>(((dwSecond >> 16) & 0xFF) << 8),
         static_cast<COLOR16>(((dwSecond >> 8) & 0xFF) << 8), static_cast<COLOR16>((dwSecond & 0xFF) << 8), 0xFF00}};
    GRADIENT_RECT grc = {0, 1};
    gradientFill(hPaintDC, triv, 2, &grc, 1, bVertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
  } else {
    // nSteps is rounded down to a power of two between 2 and 64 so that a shift can divide: 20
    // gives 16 bands. It matters only in this fallback.
    int nShift = 1;
    if (nSteps >= 64) nShift = 6;
    else if (nSteps >= 32) nShift = 5;
    else if (nSteps >= 16) nShift = 4;
    else if (nSteps >= 8) nShift = 3;
    else if (nSteps >= 4) nShift = 2;
    int nLines = 1 << nShift;
    for (int i = 0; i < nLines; ++i) {
      // Bands are painted from the far edge back, starting with the pure second colour. With four
      // bands, red 200 at the end and 0 at the start, band 1 gets 200 * 3 >> 2 = 150.
      BYTE bR = static_cast<BYTE>((((dwSecond >> 16) & 0xFF) * (nLines - i) + ((dwFirst >> 16) & 0xFF) * i) >> nShift);
      BYTE bG = static_cast<BYTE>((((dwSecond >> 8) & 0xFF) * (nLines - i) + ((dwFirst >> 8) & 0xFF) * i) >> nShift);
      BYTE bB = static_cast<BYTE>(((dwSecond & 0xFF) * (nLines - i) + (dwFirst & 0xFF) * i) >> nShift);
      HBRUSH hBrush = ::CreateSolidBrush(RGB(bR, bG, bB));
      RECT r2 = rcPaint;
      if (!bVertical) {
        int extent = rcPaint.right - rcPaint.left;
        // Each band ends where its neighbour begins, since both use the same formula, so rounding
        // leaves no gaps. Four bands over 10 pixels are 2, 3, 2 and 3 wide. On narrow areas some
        // are empty and skipped.
        r2.left = rcPaint.right - ((i + 1) * extent >> nShift);
        r2.right = rcPaint.right - (i * extent >> nShift);
        if (r2.right - r2.left > 0) ::FillRect(hPaintDC, &r2, hBrush);
      } else {
        int extent = rcPaint.bottom - rcPaint.top;
        r2.top = rcPaint.bottom - ((i + 1) * extent >> nShift);
        r2.bottom = rcPaint.bottom - (i * extent >> nShift);
        if (r2.bottom - r2.top > 0) ::FillRect(hPaintDC, &r2, hBrush);
      }
      ::DeleteObject(hBrush);
    }
  }
  if (bAlpha < 255) {
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, bAlpha, AC_SRC_ALPHA};
    UiAlphaBlend(hDC, rc.left, rc.top, cx, cy, hPaintDC, 0, 0, cx, cy, bf);
    ::SelectObject(hPaintDC, hOldPaintBitmap);
    ::DeleteObject(hPaintBitmap);
    ::DeleteDC(hPaintDC);
  }
}

void UiRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle) {
  LOGBRUSH lg{BS_SOLID, ToColorRef(dwPenColor), 0};
  // CreatePen draws dashed styles only at width 1, while a geometric pen keeps them at larger
  // widths, so it is tried first. The alpha byte has no effect on GDI pens.
  HPEN hPen = ::ExtCreatePen(PS_GEOMETRIC | nStyle, nSize, &lg, 0, nullptr);
  if (hPen == nullptr) hPen = ::CreatePen(nStyle, nSize, ToColorRef(dwPenColor));
  HPEN hOldPen = static_cast<HPEN>(::SelectObject(hDC, hPen));
  POINT ptTemp{};
  ::MoveToEx(hDC, rc.left, rc.top, &ptTemp);
  ::LineTo(hDC, rc.right, rc.bottom);
  ::SelectObject(hDC, hOldPen);
  ::DeleteObject(hPen);
}

void UiRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle) {
  Gdiplus::Graphics graphics(hDC);
  Gdiplus::Pen pen(ToGdiplus(dwPenColor), static_cast<Gdiplus::REAL>(nSize));
  // The inset pen grows inwards, so thick outlines stay inside rc. GDI+ includes the far edge of a
  // rectangle, hence the 1 taken from width and height below.
  pen.SetAlignment(Gdiplus::PenAlignmentInset);
  pen.SetDashStyle(static_cast<Gdiplus::DashStyle>(nStyle >= 0 && nStyle <= 4 ? nStyle : 0));
  graphics.DrawRectangle(&pen, static_cast<INT>(rc.left), static_cast<INT>(rc.top), static_cast<INT>(rc.right - rc.left - 1),
                         static_cast<INT>(rc.bottom - rc.top - 1));
}

void UiRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int nSize, int width, int /*height*/, DWORD dwPenColor, int nStyle) {
  DrawRoundRectPath(hDC, rc.left, rc.top, rc.right - rc.left - 1, rc.bottom - rc.top - 1, width / 2, nSize, dwPenColor, false, 0, nStyle);
}

void UiRenderEngine::DrawRoundRectPath(HDC hDC, int x, int y, int width, int height, int radius, int penWidth, DWORD penColor,
                                       bool fill, DWORD fillColor, int nStyle) {
  Gdiplus::Graphics graphics(hDC);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  Gdiplus::GraphicsPath path;
  // The path runs clockwise from the top left, each arc sitting in a box of d x d. The radius is
  // not limited here, so d should not exceed width or height, or the arcs overlap.
  int r = radius, d = 2 * radius;
  if (r > 0) {
    path.AddLine(x + r, y, x + width - r, y);
    path.AddArc(x + width - d, y, d, d, 270, 90);
    path.AddLine(x + width, y + r, x + width, y + height - r);
    path.AddArc(x + width - d, y + height - d, d, d, 0, 90);
    path.AddLine(x + width - r, y + height, x + r, y + height);
    path.AddArc(x, y + height - d, d, d, 90, 90);
    path.AddLine(x, y + height - r, x, y + r);
    path.AddArc(x, y, d, d, 180, 90);
  } else {
    path.AddRectangle(Gdiplus::Rect(x, y, width, height));
  }
  path.CloseFigure();
  Gdiplus::Pen pen(ToGdiplus(penColor), static_cast<Gdiplus::REAL>(penWidth));
  pen.SetDashStyle(static_cast<Gdiplus::DashStyle>(nStyle >= 0 && nStyle <= 4 ? nStyle : 0));
  graphics.DrawPath(&pen, &path);
  if (fill) {
    Gdiplus::SolidBrush brush(ToGdiplus((fillColor >> 24) == 0 ? penColor : fillColor));
    graphics.FillPath(&brush, &path);
  }
}

// Yields hue in degrees from 0 to below 360 and saturation and lightness from 0 to 1; alpha is
// ignored. Grey leaves early with hue and saturation 0, as d would be a zero divisor.
void UiRenderEngine::RgbToHsl(DWORD clr, float* H, float* S, float* L) {
  float R = static_cast<float>((clr >> 16) & 0xFF) / 255.0f;
  float G = static_cast<float>((clr >> 8) & 0xFF) / 255.0f;
  float B = static_cast<float>(clr & 0xFF) / 255.0f;
  float mx = std::max(R, std::max(G, B));
  float mn = std::min(R, std::min(G, B));
  *L = (mx + mn) / 2.0f;
  if (mx == mn) {
    *H = 0;
    *S = 0;
    return;
  }
  float d = mx - mn;
  float h;
  // The smallest channel picks the hue formula. Pure green has red smallest: 3 - (1 - 0) / 1 = 2,
  // or 120 degrees. Pure red gives 5 + 1 = 6, which wraps to 0.
  if (R == mn) h = 3.0f - (G - B) / d;
  else if (G == mn) h = 5.0f - (B - R) / d;
  else h = 1.0f - (R - G) / d;
  if (h >= 6.0f) h -= 6.0f;
  *H = h * 60.0f;
  *S = (2.0f * *L <= 1.0f) ? d / (mx + mn) : d / (2.0f - mx - mn);
}

DWORD UiRenderEngine::HslToRgb(DWORD clr, float H, float S, float L) {
  float q = (2.0f * L < 1.0f) ? L * (1.0f + S) : (L + S - L * S);
  float p = 2.0f * L - q;
  float h = H / 360.0f;
  // Red, green and blue read the same curve a third of a turn apart. For hue 120, saturation 1 and
  // lightness 0.5, p is 0 and q is 1, and only green lands on q.
  float tc[3] = {h + 1.0f / 3.0f, h, h - 1.0f / 3.0f};
  BYTE out[3];
  for (int i = 0; i < 3; ++i) {
    float t = tc[i];
    if (t < 0) t += 1.0f;
    else if (t > 1) t -= 1.0f;
    float v;
    if (6.0f * t < 1.0f) v = p + (q - p) * 6.0f * t;
    else if (2.0f * t < 1.0f) v = q;
    else if (3.0f * t < 2.0f) v = p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
    else v = p;
    float c = v * 255.0f;
    // Scaled lightness can exceed 1, and converting an out-of-range float to BYTE is undefined.
    if (c < 0) c = 0;
    if (c > 255) c = 255;
    out[i] = static_cast<BYTE>(c);
  }
  return (clr & 0xFF000000) | (static_cast<DWORD>(out[0]) << 16) | (static_cast<DWORD>(out[1]) << 8) | out[2];
}

// Same arithmetic as AdjustImage, so colours and images shift alike; change both together. Neutral
// settings return early, which spares the colour the rounding of a round trip through HSL.
DWORD UiRenderEngine::AdjustColor(DWORD dwColor, short H, short S, short L) {
  if (H == 180 && S == 100 && L == 100) return dwColor;
  float fH, fS, fL;
  RgbToHsl(dwColor, &fH, &fS, &fL);
  fH += (H - 180);
  if (fH <= 0) fH += 360;
  fS = fS * S / 100.0f;
  fL = fL * L / 100.0f;
  return HslToRgb(dwColor, fH, fS, fL);
}

// Only a colour whose red, green and blue are all 0 changes: 0xFF000000 becomes 0xFF000001. The
// alpha byte is kept, as adding 1 cannot carry.
void BumpZeroRgbColor(DWORD& color) {
  if ((color & 0x00FFFFFF) == 0) color += 1;
}

}  // namespace Tesva
