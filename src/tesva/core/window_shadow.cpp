/*
 * Draws a shadow around a host window in a separate layered popup kept right behind it. Create
 * makes the popup and puts ParentProc in front of the host's window procedure; from then on host
 * messages move, show, hide and redraw the shadow. ShadowMap leads from a host handle to its
 * CShadowUI, and m_Status records whether host and popup are shown. Update paints either an image
 * or the pixels MakeShadow computes, and the setters call it through RenderAgain. Before Create,
 * Initialize must have registered the class and m_bIsShowShadow must be set.
 */
#include "tesva/core/window_shadow.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {

const wchar_t kShadowClass[] = L"TesvaShadowWnd";
bool g_bRegistered = false;

// Local to the function, so the map is built at first use whatever the order of static
// construction. Keys are host windows; the shadows are not owned.
std::map<HWND, CShadowUI*>& ShadowMap() {
  static std::map<HWND, CShadowUI*> map;
  return map;
}

}  // namespace

CShadowUI::CShadowUI()
    : m_pManager(nullptr), m_hWnd(nullptr), m_OriParentProc(0), m_Status(0), m_bIsImageMode(false), m_bIsShowShadow(false),
      m_nDarkness(150), m_nSharpness(5), m_nSize(0), m_nxOffset(0), m_nyOffset(0), m_WndSize(0), m_bUpdate(false), m_Color(0) {}

CShadowUI::~CShadowUI() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  for (auto it = ShadowMap().begin(); it != ShadowMap().end(); ++it) {
    if (it->second == this) {
      // The host may outlive this object, so it gets its old procedure back; otherwise its
      // messages would still enter ParentProc.
      if (::IsWindow(it->first) && m_OriParentProc) ::SetWindowLongPtrW(it->first, GWLP_WNDPROC, m_OriParentProc);
      ShadowMap().erase(it);
      break;
    }
  }
}

bool CShadowUI::Initialize(HINSTANCE hInstance) {
  // True is returned just by the call that registers the class. False can thus also mean that it
  // already exists.
  if (g_bRegistered) return false;
  WNDCLASSEXW wcex{};
  wcex.cbSize = sizeof(wcex);
  wcex.style = CS_HREDRAW | CS_VREDRAW;
  wcex.lpfnWndProc = ::DefWindowProcW;
  wcex.hInstance = hInstance;
  wcex.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wcex.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wcex.lpszClassName = kShadowClass;
  // A class left unregistered is tried again on the next call.
  if (::RegisterClassExW(&wcex) == 0) return false;
  g_bRegistered = true;
  return true;
}

void CShadowUI::Create(CPaintManagerUI* pPaintManager) {
  if (!m_bIsShowShadow) return;
  m_pManager = pPaintManager;
  HWND hParentWnd = m_pManager->GetPaintWindow();
  // One shadow per host: a second one would save ParentProc as the old procedure, and ParentProc
  // would then call itself without end.
  if (hParentWnd == nullptr || ShadowMap().count(hParentWnd)) return;
  ShadowMap()[hParentWnd] = this;
  LONG lParentStyle = ::GetWindowLongW(hParentWnd, GWL_STYLE);
  // WS_EX_LAYERED is needed for UpdateLayeredWindow, and WS_EX_TRANSPARENT lets mouse input
  // through to what lies below. As the popup is owned by the host, Windows destroys it along with
  // the host.
  m_hWnd = ::CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT, kShadowClass, nullptr,
                             WS_POPUPWINDOW | (lParentStyle & WS_DLGFRAME), CW_USEDEFAULT, 0, 0, 0, hParentWnd, nullptr,
                             CPaintManagerUI::GetInstance(), nullptr);
  // A hidden host leaves only SS_ENABLED set. A maximised or minimised one counts as visible but
  // gets no shown popup. In the last case the status is set before Update, which returns at once
  // without SS_VISABLE.
  if (!(WS_VISIBLE & lParentStyle)) {
    m_Status = SS_ENABLED;
  } else if ((WS_MAXIMIZE | WS_MINIMIZE) & lParentStyle) {
    m_Status = SS_ENABLED | SS_PARENTVISIBLE;
  } else {
    m_Status = SS_ENABLED | SS_VISABLE | SS_PARENTVISIBLE;
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    Update(hParentWnd);
  }
  // Saved before ParentProc goes in, since ParentProc hands messages on to it.
  m_OriParentProc = ::GetWindowLongPtrW(hParentWnd, GWLP_WNDPROC);
  ::SetWindowLongPtrW(hParentWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ParentProc));
}

LRESULT CALLBACK CShadowUI::ParentProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto found = ShadowMap().find(hwnd);
  if (found == ShadowMap().end()) return ::DefWindowProcW(hwnd, uMsg, wParam, lParam);
  CShadowUI* pThis = found->second;
  // Read before the switch, so the closing call needs neither pThis nor the map entry that
  // WM_NCDESTROY erases.
  WNDPROC oldProc = reinterpret_cast<WNDPROC>(pThis->m_OriParentProc);
  // Moves the popup without resizing it and keeps it directly behind the host. A host at 100,100
  // with size 10 and offsets 3 and 4 puts a drawn shadow at 93,94.
  auto place = [&](bool always) {
    if (!always && !(pThis->m_Status & SS_VISABLE)) return;
    RECT WndRect{};
    ::GetWindowRect(hwnd, &WndRect);
    int x = WndRect.left - pThis->m_nSize, y = WndRect.top - pThis->m_nSize;
    if (!pThis->m_bIsImageMode) {
      x += pThis->m_nxOffset;
      y += pThis->m_nyOffset;
    }
    ::SetWindowPos(pThis->m_hWnd, hwnd, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  };
  switch (uMsg) {
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
      // Activation can reorder windows, so the popup is put behind the host again without moving
      // it.
      if (pThis->m_Status & SS_ENABLED) {
        ::SetWindowPos(pThis->m_hWnd, hwnd, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOREDRAW);
      }
      break;
    case WM_WINDOWPOSCHANGED: {
      // True moves the popup even while it is hidden, so it is in place when shown.
      place(true);
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      if ((pos->flags & SWP_SHOWWINDOW) && (pThis->m_Status & SS_ENABLED) && !(pThis->m_Status & SS_PARENTVISIBLE)) {
        // The drawing is left to the host's next WM_PAINT.
        pThis->m_bUpdate = true;
        ::ShowWindow(pThis->m_hWnd, SW_SHOWNOACTIVATE);
        pThis->m_Status |= SS_VISABLE | SS_PARENTVISIBLE;
      } else if ((pos->flags & SWP_HIDEWINDOW) && (pThis->m_Status & SS_ENABLED)) {
        ::ShowWindow(pThis->m_hWnd, SW_HIDE);
        pThis->m_Status &= ~(SS_VISABLE | SS_PARENTVISIBLE);
      }
      break;
    }
    case WM_MOVE:
      place(false);
      break;
    case WM_SIZE:
      if (pThis->m_Status & SS_ENABLED) {
        if (wParam == SIZE_MAXIMIZED || wParam == SIZE_MINIMIZED) {
          ::ShowWindow(pThis->m_hWnd, SW_HIDE);
          // SS_PARENTVISIBLE stays set, which lets a later WM_SIZE show the shadow again.
          pThis->m_Status &= ~SS_VISABLE;
        } else if (pThis->m_Status & SS_PARENTVISIBLE) {
          // A host that grew in either direction gets a WM_PAINT for the new area, so the redraw
          // waits for that. Shrinking may cause no paint and is dealt with at once.
          if (LOWORD(lParam) > LOWORD(pThis->m_WndSize) || HIWORD(lParam) > HIWORD(pThis->m_WndSize)) pThis->m_bUpdate = true;
          else pThis->Update(hwnd);
          if (!(pThis->m_Status & SS_VISABLE)) {
            ::ShowWindow(pThis->m_hWnd, SW_SHOWNOACTIVATE);
            pThis->m_Status |= SS_VISABLE;
          }
        }
        pThis->m_WndSize = lParam;
      }
      break;
    case WM_PAINT:
      if (pThis->m_bUpdate) {
        pThis->Update(hwnd);
        pThis->m_bUpdate = false;
      }
      break;
    case WM_EXITSIZEMOVE:
      if (pThis->m_Status & SS_VISABLE) pThis->Update(hwnd);
      break;
    case WM_SHOWWINDOW:
      if (pThis->m_Status & SS_ENABLED) {
        if (!wParam) {
          ::ShowWindow(pThis->m_hWnd, SW_HIDE);
          pThis->m_Status &= ~(SS_VISABLE | SS_PARENTVISIBLE);
        } else if (!(pThis->m_Status & SS_PARENTVISIBLE)) {
          pThis->m_bUpdate = true;
          ::ShowWindow(pThis->m_hWnd, SW_SHOWNOACTIVATE);
          pThis->m_Status |= SS_VISABLE | SS_PARENTVISIBLE;
        }
      }
      break;
    case WM_DESTROY:
      ::DestroyWindow(pThis->m_hWnd);
      // Cleared so that the destructor does not use the dead handle.
      pThis->m_hWnd = nullptr;
      break;
    case WM_NCDESTROY:
      // WM_NCDESTROY is the last message a window gets. Erasing the entry earlier would send the
      // messages in between to DefWindowProcW instead of the host's own procedure.
      ShadowMap().erase(hwnd);
      break;
    default:
      break;
  }
  return ::CallWindowProcW(oldProc, hwnd, uMsg, wParam, lParam);
}

// Builds the whole popup bitmap anew and hands it to Windows. The popup extends m_nSize beyond the
// host on each side: a 400 by 300 host with size 10 needs 420 by 320 pixels.
void CShadowUI::Update(HWND hParent) {
  if (!m_bIsShowShadow || !(m_Status & SS_VISABLE)) return;
  if (m_bIsImageMode ? m_sShadowImage.IsEmpty() : m_nSize == 0) return;
  RECT WndRect{};
  ::GetWindowRect(hParent, &WndRect);
  int nShadWndWid = WndRect.right - WndRect.left + m_nSize * 2;
  int nShadWndHei = WndRect.bottom - WndRect.top + m_nSize * 2;
  // A negative size can use up a small host: a width of 40 with size -20 leaves 0.
  if (nShadWndWid <= 0 || nShadWndHei <= 0) return;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = nShadWndWid;
  // A positive height stores the bottom row first, which is why MakeShadow flips its row index.
  bmi.bmiHeader.biHeight = nShadWndHei;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  bmi.bmiHeader.biSizeImage = nShadWndWid * nShadWndHei * 4;
  void* pvBits = nullptr;
  HBITMAP hbitmap = ::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pvBits, nullptr, 0);
  HDC hMemDC = ::CreateCompatibleDC(nullptr);
  if (hbitmap == nullptr || hMemDC == nullptr) {
    if (hbitmap) ::DeleteObject(hbitmap);
    if (hMemDC) ::DeleteDC(hMemDC);
    return;
  }
  // Kept to be selected back at the end, because a bitmap still selected into a device context
  // cannot be deleted.
  HBITMAP hOriBmp = static_cast<HBITMAP>(::SelectObject(hMemDC, hbitmap));
  bool rendered = true;
  if (m_bIsImageMode) {
    RECT rcPaint{0, 0, nShadWndWid, nShadWndHei};
    const ImageDrawInfo* info = m_pManager ? m_pManager->GetDrawInfo(m_sShadowImage, L"") : nullptr;
    const UiImageInfo* data = nullptr;
    if (info) {
      data = m_pManager->GetImageEx(info->sImageName, info->sResType.IsEmpty() ? nullptr : info->sResType.GetData(),
                                    info->dwMask, info->bHSL, info->bGdiplus);
    }
    if (data == nullptr) {
      // Without image data nothing is pushed and the popup keeps its former content, but the
      // cleanup below still runs.
      rendered = false;
    } else {
      RECT rcBmpPart{0, 0, data->nX, data->nY};
      UiRenderEngine::DrawImage(hMemDC, data->hBitmap, rcPaint, rcPaint, rcBmpPart, m_rcShadowCorner, data->bAlpha, 0xFF,
                                true, false, false);
    }
  } else {
    ZeroMemory(pvBits, bmi.bmiHeader.biSizeImage);
    // GetWindowRgn needs an existing region to fill. For a host without a window region it stays
    // empty, and MakeShadow then takes the full rectangle.
    HRGN hParentRgn = ::CreateRectRgn(0, 0, 0, 0);
    ::GetWindowRgn(hParent, hParentRgn);
    MakeShadow(static_cast<UINT32*>(pvBits), hParentRgn, &WndRect);
    ::DeleteObject(hParentRgn);
  }
  if (rendered) {
    POINT ptDst{WndRect.left - m_nSize, WndRect.top - m_nSize};
    if (!m_bIsImageMode) {
      ptDst.x += m_nxOffset;
      ptDst.y += m_nyOffset;
    }
    POINT ptSrc{0, 0};
    SIZE WndSize{nShadWndWid, nShadWndHei};
    // Opacity comes from each pixel's alpha, which requires colours already multiplied by alpha,
    // as MakeShadow writes them.
    BLENDFUNCTION blendPixelFunction = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::MoveWindow(m_hWnd, ptDst.x, ptDst.y, nShadWndWid, nShadWndHei, FALSE);
    ::UpdateLayeredWindow(m_hWnd, nullptr, &ptDst, &WndSize, hMemDC, &ptSrc, 0, &blendPixelFunction, ULW_ALPHA);
  }
  ::SelectObject(hMemDC, hOriBmp);
  ::DeleteObject(hbitmap);
  ::DeleteDC(hMemDC);
}

// Finds the outer left and right edge of the host in each row, pulls these edges in where the blur
// is wider than the border, stamps a soft disc along them, then fills the space between and cuts
// out the part under the host.
void CShadowUI::MakeShadow(UINT32* pShadBits, HRGN hParent, const RECT* rcParent) {
  const int nWidth = rcParent->right - rcParent->left;
  const int nHeight = rcParent->bottom - rcParent->top;
  const int s = m_nSize;
  const int sh = m_nSharpness;
  const int nShadWndWid = nWidth + s * 2;
  const int nShadWndHei = nHeight + s * 2;
  const int ox = m_nxOffset, oy = m_nyOffset;
  RECT rgnBox{};
  bool hasRegion = ::GetRgnBox(hParent, &rgnBox) != NULLREGION && ::GetRgnBox(hParent, &rgnBox) != ERROR;
  // The two extra rows let the loops read the neighbours above and below without bounds checks.
  int anchors = std::max(nHeight, nShadWndHei) + 2;
  // Left starts at the width and right at 0, so a row without any host pixel has left >= right and
  // is skipped later.
  std::vector<int> ptAnchorsL(anchors, nWidth), ptAnchorsR(anchors, 0);
  std::vector<int> ptAnchorsOriL(nHeight, nWidth), ptAnchorsOriR(nHeight, 0);
  int offset = s > 0 ? s : 0;
  for (int y = 0; y < nHeight; ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < nWidth; ++x) {
      bool inside = hasRegion ? ::PtInRegion(hParent, x, y) != FALSE : true;
      // Only the outermost pixels of a row count; gaps between them are treated as inside.
      if (inside) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first >= 0) {
      ptAnchorsOriL[y] = first;
      ptAnchorsOriR[y] = last;
      // With s = 10, host row 0 lands in anchor row 11, which is shadow row 10.
      int row = y + 1 + offset;
      if (row >= 0 && row < anchors) {
        ptAnchorsL[row] = first + s;
        // This right end is exclusive, whereas ptAnchorsOriR holds the last column inside.
        ptAnchorsR[row] = last + s + 1;
      }
    }
  }
  // Size 3 with sharpness 5 gives two rounds, each moving both sides in by at least one column, so
  // the disc of radius 5 still fits the popup. The copies keep a round from reading values it has
  // just changed.
  for (int n = 0; n < sh - s; ++n) {
    std::vector<int> l = ptAnchorsL, r = ptAnchorsR;
    for (int i = 1; i < anchors - 1; ++i) {
      ptAnchorsL[i] = std::max(l[i - 1], std::max(l[i], l[i + 1])) + 1;
      ptAnchorsR[i] = std::min(r[i - 1], std::min(r[i], r[i + 1])) - 1;
    }
  }
  // k is the radius of the disc and c that of its evenly dark core: size 10 and sharpness 3 give k
  // = 10, c = 7 and a kernel of 21 by 21.
  const int k = std::max(s, sh);
  const int c = s > sh ? s - sh : 0;
  const int nKernelSize = 2 * k + 1;
  std::vector<UINT32> kernel(nKernelSize * nKernelSize, 0);
  const UINT32 cR = GetRValue(m_Color), cG = GetGValue(m_Color), cB = GetBValue(m_Color);
  const UINT32 d = m_nDarkness;
  // Alpha sits in the top byte and the colours are scaled by it: red 255 at darkness 150 is stored
  // as 150.
  const UINT32 darkColor = (d << 24) | ((cR * d / 255) << 16) | ((cG * d / 255) << 8) | (cB * d / 255);
  for (int i = 0; i < nKernelSize; ++i) {
    for (int j = 0; j < nKernelSize; ++j) {
      double r = std::sqrt(static_cast<double>((i - k) * (i - k) + (j - k) * (j - k)));
      UINT32& px = kernel[i * nKernelSize + j];
      if (r < c) {
        px = darkColor;
      } else if (r <= k) {
        // Fades in a straight line from the core outwards. With c = 7, sharpness 3 and darkness
        // 150, a distance of 9 gives (1 - 2/4) * 150 = 75. Dividing by sh + 1 keeps the rim at
        // distance k above zero before rounding.
        UINT32 a = static_cast<UINT32>((1 - (r - c) / (sh + 1)) * d);
        if (a > 255) a = 0;
        px = (a << 24) | ((cR * a / 255) << 16) | ((cG * a / 255) << 8) | (cB * a / 255);
      }
    }
  }
  auto stamp = [&](int cx, int cy) {
    for (int i = 0; i < nKernelSize; ++i) {
      int y = cy - k + i;
      if (y < 0 || y >= nShadWndHei) continue;
      for (int j = 0; j < nKernelSize; ++j) {
        int x = cx - k + j;
        if (x < 0 || x >= nShadWndWid) continue;
        UINT32& dst = pShadBits[(nShadWndHei - 1 - y) * nShadWndWid + x];
        // Taking the maximum keeps overlapping discs from adding up. Comparing whole pixels works
        // because they share one colour and alpha is the top byte.
        dst = std::max(dst, kernel[i * nKernelSize + j]);
      }
    }
  };
  // Anchor row i + 1 describes shadow row i.
  for (int i = k; i < nShadWndHei - k; ++i) {
    int row = i + 1;
    if (row >= anchors - 1) break;
    if (ptAnchorsL[row] >= ptAnchorsR[row]) continue;
    // Stamps from this row's edge to the further of its neighbours' edges, so slanted outlines get
    // no gaps. On a straight side, with all three at 10, leftEnd is 11 and one disc at 10 is
    // enough.
    int leftEnd = std::min(ptAnchorsR[row], std::max(ptAnchorsL[row - 1], ptAnchorsL[row + 1]) + 1);
    for (int x = ptAnchorsL[row]; x < leftEnd; ++x) stamp(x, i);
    // Starting no earlier than leftEnd keeps a narrow row from being stamped twice.
    int rightStart = std::max(leftEnd, std::min(ptAnchorsR[row - 1], ptAnchorsR[row + 1]) - 1);
    for (int x = rightStart; x < ptAnchorsR[row]; ++x) stamp(x, i);
  }
  // The popup is shifted by the offsets, so the host lies shifted the other way inside it: with s
  // = 10 and oy = 4 its top is at row 6. The range is widened to reach those rows.
  int from = std::min(k, std::max(s - oy, 0));
  int to = std::max(nShadWndHei - k, std::min(nHeight + s - oy, nHeight + 2 * s));
  for (int i = from; i < to && i < nShadWndHei; ++i) {
    int row = i + 1;
    if (row >= anchors) break;
    UINT32* line = pShadBits + (nShadWndHei - 1 - i) * nShadWndWid;
    int hostRow = i - s + oy;
    int l = std::max(0, ptAnchorsL[row]), r = std::min(nShadWndWid, ptAnchorsR[row]);
    if (hostRow < 0 || hostRow >= nHeight) {
      for (int x = l; x < r; ++x) line[x] = darkColor;
    } else {
      int holeL = ptAnchorsOriL[hostRow] + s - ox;
      int holeR = ptAnchorsOriR[hostRow] + s - ox;
      for (int x = l; x < r; ++x) {
        if (x < holeL || x > holeR) line[x] = darkColor;
      }
      // Clears what the stamps left under the host, making it fully transparent.
      for (int x = std::max(0, holeL); x <= holeR && x < nShadWndWid; ++x) line[x] = 0;
    }
  }
}

void CShadowUI::RenderAgain() {
  // Before Create, or while the popup is hidden, a setter just stores its value. For an owned
  // popup GetParent returns the owner, here the host.
  if (m_hWnd != nullptr && ::IsWindowVisible(m_hWnd)) Update(::GetParent(m_hWnd) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER));
}

bool CShadowUI::SetSize(int NewSize) {
  // The limits also keep the value within a signed char. A rejected call leaves the old size in
  // place.
  if (NewSize > 35 || NewSize < -35) return false;
  m_nSize = static_cast<signed char>(NewSize);
  RenderAgain();
  return true;
}

bool CShadowUI::SetSharpness(int NewSharpness) {
  // A negative value would wrap to a huge unsigned one.
  if (NewSharpness > 35 || NewSharpness < 0) return false;
  m_nSharpness = static_cast<unsigned char>(NewSharpness);
  RenderAgain();
  return true;
}

bool CShadowUI::SetDarkness(int NewDarkness) {
  if (NewDarkness > 255 || NewDarkness < 0) return false;
  m_nDarkness = static_cast<unsigned char>(NewDarkness);
  RenderAgain();
  return true;
}

bool CShadowUI::SetPosition(int NewXOffset, int NewYOffset) {
  if (NewXOffset > 35 || NewXOffset < -35 || NewYOffset > 35 || NewYOffset < -35) return false;
  m_nxOffset = static_cast<signed char>(NewXOffset);
  m_nyOffset = static_cast<signed char>(NewYOffset);
  RenderAgain();
  return true;
}

bool CShadowUI::SetColor(COLORREF NewColor) {
  // Skins write 0xAARRGGBB; the shadow keeps red in bits 16-23.
  m_Color = RGB((NewColor >> 16) & 0xFF, (NewColor >> 8) & 0xFF, NewColor & 0xFF);
  RenderAgain();
  return true;
}

bool CShadowUI::SetImage(const wchar_t* szImage) {
  if (szImage == nullptr) return false;
  // From here on Update ignores sharpness, darkness, colour and offsets.
  m_bIsImageMode = true;
  m_sShadowImage = szImage;
  RenderAgain();
  return true;
}

bool CShadowUI::SetShadowCorner(RECT rcCorner) {
  if (rcCorner.left < 0 || rcCorner.top < 0 || rcCorner.right < 0 || rcCorner.bottom < 0) return false;
  m_rcShadowCorner = rcCorner;
  RenderAgain();
  return true;
}

// Copies the settings of the current mode through the target's setters, so their range checks and
// redraws apply. The host window is not copied; the target needs its own Create.
bool CShadowUI::CopyShadow(CShadowUI* pShadow) {
  if (m_bIsImageMode) {
    pShadow->SetImage(m_sShadowImage);
    pShadow->SetShadowCorner(m_rcShadowCorner);
    pShadow->SetSize(m_nSize);
  } else {
    pShadow->SetSize(m_nSize);
    pShadow->SetSharpness(m_nSharpness);
    pShadow->SetDarkness(m_nDarkness);
    // m_Color has red in its low byte, but SetColor reads red from bits 16-23, so the ends are
    // swapped first: a stored 0x0000FF is passed as 0xFF0000 and stored as 0x0000FF again.
    pShadow->SetColor(RGB(GetBValue(m_Color), GetGValue(m_Color), GetRValue(m_Color)));
    pShadow->SetPosition(m_nxOffset, m_nyOffset);
  }
  pShadow->ShowShadow(m_bIsShowShadow);
  return true;
}

}  // namespace Tesva
