// The paint manager's life, window settings and painting: lazy layout in
// WM_PAINT, off-screen buffering and per-pixel alpha (layered) windows.
#include <windows.h>
#include <climits>
#include <cstdint>
#include <commctrl.h>

#include <shellapi.h>

#include "tesva/render/gdiplus_include.h"

#include "tesva/core/control.h"
#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

#include "platform/system_library.h"

namespace Tesva {
namespace {

typedef BOOL(WINAPI* PFUpdateLayeredWindow)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);
typedef BOOL(WINAPI* PFSetLayeredWindowAttributes)(HWND, COLORREF, BYTE, DWORD);

// Looked up by the first SetLayered call that gets that far, then shared by all managers.
// PaintPass tests it before use.
PFUpdateLayeredWindow g_fUpdateLayeredWindow = nullptr;
// Shared by all managers, so no single manager's destructor may delete it.
HPEN g_hUpdateRectPen = nullptr;

// Runs its body for the first manager only; each later constructor returns at the flag.
void InitProcessOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  g_hUpdateRectPen = ::CreatePen(PS_SOLID, 1, RGB(220, 0, 0));
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&icc);
  // The library behind AlphaBlend and GradientFill. The returned handle is not kept, so nothing
  // here unloads it.
  platform::LoadSystemLibrary(L"msimg32.dll");
}

void FillSharedDefaults() {
  UiSharedResources& s = CPaintManagerUI::SharedResInfo();
  // A font name doubles as the "already filled" mark, so defaults that are already in place are
  // not overwritten by the next manager.
  if (!s.DefaultFontInfo.sFontName.IsEmpty()) return;
  s.dwDefaultDisabledColor = 0xFFA7A6AA;
  s.dwDefaultFontColor = 0xFF000000;
  s.dwDefaultLinkFontColor = 0xFF0000FF;
  s.dwDefaultLinkHoverFontColor = 0xFFD3215F;
  s.dwDefaultSelectedBkColor = 0xFFBAE4FF;
  LOGFONTW lf{};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONTW), &lf);
  // Lets the system locale pick the character set instead of the one recorded in the stock font.
  lf.lfCharSet = DEFAULT_CHARSET;
  HFONT hFont = ::CreateFontIndirectW(&lf);
  s.DefaultFontInfo.hFont = hFont;
  s.DefaultFontInfo.sFontName = lf.lfFaceName;
  // A negative lfHeight gives the character height, so -11 is stored as size 11.
  s.DefaultFontInfo.iSize = -lf.lfHeight;
  s.DefaultFontInfo.bBold = lf.lfWeight >= FW_BOLD;
  s.DefaultFontInfo.bUnderline = lf.lfUnderline == TRUE;
  s.DefaultFontInfo.bItalic = lf.lfItalic == TRUE;
  ZeroMemory(&s.DefaultFontInfo.tm, sizeof(s.DefaultFontInfo.tm));
}

}  // namespace

// The shared defaults must be filled before they are copied. Each manager keeps its own copy of
// the colours, so changing them for one window leaves the others alone.
CPaintManagerUI::CPaintManagerUI() {
  FillSharedDefaults();
  UiSharedResources& s = SharedResInfo();
  m_ResInfo.dwDefaultDisabledColor = s.dwDefaultDisabledColor;
  m_ResInfo.dwDefaultFontColor = s.dwDefaultFontColor;
  m_ResInfo.dwDefaultLinkFontColor = s.dwDefaultLinkFontColor;
  m_ResInfo.dwDefaultLinkHoverFontColor = s.dwDefaultLinkHoverFontColor;
  m_ResInfo.dwDefaultSelectedBkColor = s.dwDefaultSelectedBkColor;
  InitProcessOnce();
  Gdiplus::GdiplusStartupInput input;
  // Each manager starts GDI+ with its own token, which the destructor hands back to
  // GdiplusShutdown.
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
  CShadowUI::Initialize(m_hInstance);
}

// Tears down in dependency order: controls first, then the resources they draw with, then the
// buffers and the window DC, and GDI+ near the end.
CPaintManagerUI::~CPaintManagerUI() {
  for (int i = 0; i < m_aDelayedCleanup.GetSize(); ++i) delete static_cast<CControlUI*>(m_aDelayedCleanup.GetAt(i));
  m_aDelayedCleanup.Empty();
  // Notifications still waiting in the queue are freed without being delivered.
  for (int i = 0; i < m_aAsyncNotify.GetSize(); ++i) delete static_cast<NotifyMsgUI*>(m_aAsyncNotify.GetAt(i));
  m_aAsyncNotify.Empty();
  m_mNameHash.Resize(0);
  // The member is cleared before the tree is deleted, so code that runs during the deletion finds
  // no root instead of a half-destroyed one.
  CControlUI* root = m_pRoot;
  m_pRoot = nullptr;
  delete root;
  if (m_ResInfo.DefaultFontInfo.hFont) ::DeleteObject(m_ResInfo.DefaultFontInfo.hFont);
  m_ResInfo.DefaultFontInfo.hFont = nullptr;
  RemoveAllFonts();
  RemoveAllImages();
  RemoveAllStyles();
  RemoveAllDefaultAttributeList();
  m_mWindowCustomAttrHash.RemoveAll();
  RemoveAllOptionGroups();
  RemoveAllTimers();
  RemoveAllDrawInfos();
  if (m_hwndTooltip != nullptr) {
    ::DestroyWindow(m_hwndTooltip);
    m_hwndTooltip = nullptr;
  }
  // These are memory font resources, a different list from the fonts dropped by RemoveAllFonts,
  // and each handle needs its own release call.
  for (int i = 0; i < m_aFonts.GetSize(); ++i) ::RemoveFontMemResourceEx(static_cast<HANDLE>(m_aFonts.GetAt(i)));
  m_aFonts.Empty();
  ReleaseOffscreen();
  ReleaseBackground();
  if (m_hDcPaint != nullptr) ::ReleaseDC(m_hWndPaint, m_hDcPaint);
  // Leaves the list of managers so that a later walk over it does not meet a dead pointer.
  UiPtrArray* managers = GetPaintManagers();
  int index = managers->Find(this);
  if (index >= 0) managers->RemoveAt(index);
  // GDI+ objects have to be gone before shutdown, so this must stay below the calls that drop
  // fonts and images.
  Gdiplus::GdiplusShutdown(m_gdiplusToken);
  delete m_pDPI;
}

// The DC goes first, because GDI will not delete a bitmap while it is selected into one. The bits
// belong to the bitmap, so their pointer is only cleared. A null bitmap handle is what makes
// PaintPass create a new buffer.
void CPaintManagerUI::ReleaseOffscreen() {
  if (m_hDcOffscreen != nullptr) ::DeleteDC(m_hDcOffscreen);
  if (m_hbmpOffscreen != nullptr) ::DeleteObject(m_hbmpOffscreen);
  m_hDcOffscreen = nullptr;
  m_hbmpOffscreen = nullptr;
  m_pOffscreenBits = nullptr;
}

// Works like ReleaseOffscreen, for the picture that gives a layered window its shape; PaintPass
// draws that picture again once the bitmap is null.
void CPaintManagerUI::ReleaseBackground() {
  if (m_hDcBackground != nullptr) ::DeleteDC(m_hDcBackground);
  if (m_hbmpBackground != nullptr) ::DeleteObject(m_hbmpBackground);
  m_hDcBackground = nullptr;
  m_hbmpBackground = nullptr;
  m_pBackgroundBits = nullptr;
}

SIZE CPaintManagerUI::GetClientSize() const {
  RECT rc{};
  ::GetClientRect(m_hWndPaint, &rc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

SIZE CPaintManagerUI::GetInitSize() { return m_szInitWindowSize; }

// Resizes the window only while it has no root control. After that the size is merely stored, and
// the live window is left as it is. The size is that of the whole window, frame included.
void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize.cx = cx;
  m_szInitWindowSize.cy = cy;
  if (m_pRoot == nullptr && m_hWndPaint != nullptr) {
    ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

// The getters from here to GetMaxInfo return values scaled for the current DPI, while the setters
// store unscaled ones. Do not feed a getter's result back into its setter: at 150 percent, 200
// reads as 300, and storing that 300 would then read as 450.
RECT CPaintManagerUI::GetSizeBox() { return GetDPIObj()->GetScaledRect(m_rcSizeBox); }
void CPaintManagerUI::SetSizeBox(RECT& rcSizeBox) { m_rcSizeBox = rcSizeBox; }
RECT CPaintManagerUI::GetCaptionRect() { return GetDPIObj()->GetScaledRect(m_rcCaption); }
void CPaintManagerUI::SetCaptionRect(RECT& rcCaption) { m_rcCaption = rcCaption; }
SIZE CPaintManagerUI::GetRoundCorner() { return GetDPIObj()->GetScaledSize(m_szRoundCorner); }
void CPaintManagerUI::SetRoundCorner(int cx, int cy) {
  m_szRoundCorner.cx = cx;
  m_szRoundCorner.cy = cy;
}
SIZE CPaintManagerUI::GetMinInfo() { return GetDPIObj()->GetScaledSize(m_szMinWindow); }
void CPaintManagerUI::SetMinInfo(int cx, int cy) {
  m_szMinWindow.cx = cx;
  m_szMinWindow.cy = cy;
}
SIZE CPaintManagerUI::GetMaxInfo() { return GetDPIObj()->GetScaledSize(m_szMaxWindow); }
void CPaintManagerUI::SetMaxInfo(int cx, int cy) {
  m_szMaxWindow.cx = cx;
  m_szMaxWindow.cy = cy;
}

void CPaintManagerUI::Invalidate() {
  RECT rc{};
  ::GetClientRect(m_hWndPaint, &rc);
  Invalidate(rc);
}

// Clips the caller's rectangle in place, so the argument may come back changed: left -5 and right
// -8 both become 0, an empty width. The area is also added to m_rcLayeredUpdate, which gathers
// dirty areas until the next layered paint. Without a window only that record is kept.
void CPaintManagerUI::Invalidate(RECT& rcItem) {
  if (rcItem.left < 0) rcItem.left = 0;
  if (rcItem.top < 0) rcItem.top = 0;
  if (rcItem.right < rcItem.left) rcItem.right = rcItem.left;
  if (rcItem.bottom < rcItem.top) rcItem.bottom = rcItem.top;
  ::UnionRect(&m_rcLayeredUpdate, &m_rcLayeredUpdate, &rcItem);
  if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, &rcItem, FALSE);
}

// Sets the opacity through window attributes, so it works without a repaint. SetLayeredOpacity
// instead stores the value for the blend at the end of PaintPass.
void CPaintManagerUI::SetOpacity(BYTE nOpacity) {
  m_nOpacity = nOpacity;
  if (m_hWndPaint == nullptr) return;
  HMODULE user32 = ::GetModuleHandleW(L"User32.dll");
  auto fn = user32 ? reinterpret_cast<PFSetLayeredWindowAttributes>(
                         reinterpret_cast<void*>(::GetProcAddress(user32, "SetLayeredWindowAttributes")))
                   : nullptr;
  if (fn == nullptr) return;
  DWORD dwStyle = ::GetWindowLongW(m_hWndPaint, GWL_EXSTYLE);
  // The attribute call fails on a window without this style, so the style has to be added first.
  if ((dwStyle & WS_EX_LAYERED) == 0) ::SetWindowLongW(m_hWndPaint, GWL_EXSTYLE, dwStyle | WS_EX_LAYERED);
  fn(m_hWndPaint, 0, nOpacity, LWA_ALPHA);
}

// Needs an attached top-level window; with none, or with a child window, the call changes nothing.
// The layered style itself is not set here but by the next PaintPass.
void CPaintManagerUI::SetLayered(bool bLayered) {
  if (m_hWndPaint == nullptr || bLayered == m_bLayered) return;
  UINT uStyle = ::GetWindowLongW(m_hWndPaint, GWL_STYLE);
  if (uStyle & WS_CHILD) return;
  if (g_fUpdateLayeredWindow == nullptr) {
    HMODULE user32 = ::GetModuleHandleW(L"User32.dll");
    if (user32) {
      g_fUpdateLayeredWindow = reinterpret_cast<PFUpdateLayeredWindow>(
          reinterpret_cast<void*>(::GetProcAddress(user32, "UpdateLayeredWindow")));
    }
    // Without the system function the mode stays off, since a layered paint would have no way to
    // reach the screen.
    if (g_fUpdateLayeredWindow == nullptr) return;
  }
  m_bLayered = bLayered;
  // The root's rectangle depends on the mode, because the inset applies only to layered windows,
  // so the layout has to run again.
  if (m_pRoot != nullptr) m_pRoot->NeedUpdate();
  Invalidate();
}

void CPaintManagerUI::SetLayeredInset(RECT& rcLayeredInset) {
  m_rcLayeredInset = rcLayeredInset;
  // Tells PaintPass to place the root again and to rebuild the shape picture even when no control
  // has asked for a layout.
  m_bLayeredChanged = true;
  Invalidate();
}

void CPaintManagerUI::SetLayeredOpacity(BYTE nOpacity) {
  m_nOpacity = nOpacity;
  m_bLayeredChanged = true;
  Invalidate();
}

void CPaintManagerUI::SetLayeredImage(const wchar_t* pstrImage) {
  m_diLayered.Clear();
  m_diLayered.Parse(pstrImage, nullptr, this);
  // Loading it now means the first layered paint already has its shape.
  GetImageEx(m_diLayered.sImageName, m_diLayered.sResType.IsEmpty() ? nullptr : m_diLayered.sResType.GetData(),
             m_diLayered.dwMask, m_diLayered.bHSL, m_diLayered.bGdiplus);
  m_bLayeredChanged = true;
  Invalidate();
}

// Handles one WM_PAINT: runs any pending layout, makes sure a buffer exists if one is wanted,
// draws the tree, then puts the result on screen. A layered window is handed over whole through
// UpdateLayeredWindow; otherwise the dirty area is copied from the buffer, or drawn straight to
// the window DC.
bool CPaintManagerUI::PaintPass() {
  // With no root the area is filled with black. The BeginPaint and EndPaint pair is still needed,
  // because without it the area stays invalid and WM_PAINT keeps coming.
  if (m_pRoot == nullptr) {
    PAINTSTRUCT ps{};
    ::BeginPaint(m_hWndPaint, &ps);
    UiRenderEngine::DrawColor(m_hDcPaint, ps.rcPaint, 0xFF000000);
    ::EndPaint(m_hWndPaint, &ps);
    return true;
  }
  RECT rcClient{};
  ::GetClientRect(m_hWndPaint, &rcClient);
  RECT rcPaint{};
  // Read before BeginPaint, which would validate the area and leave nothing to find.
  if (!::GetUpdateRect(m_hWndPaint, &rcPaint, FALSE)) return true;

  if (m_bFocusNeeded) SetNextTabControl();
  SetPainting(true);
  bool bNeedSizeMsg = false;
  DWORD dwWidth = rcClient.right - rcClient.left;
  DWORD dwHeight = rcClient.bottom - rcClient.top;
  if (m_bUpdateNeeded) {
    // Cleared before the layout runs, so a request made during layout or drawing sets it again and
    // is picked up at the end of the pass.
    m_bUpdateNeeded = false;
    if (!::IsRectEmpty(&rcClient) && !::IsIconic(m_hWndPaint)) {
      if (m_pRoot->IsUpdateNeeded()) {
        // A full layout may follow a resize, so both buffers are dropped and made again at the
        // current client size.
        ReleaseOffscreen();
        ReleaseBackground();
        RECT rcRoot = rcClient;
        if (m_bLayered) {
          DeflateRect(rcRoot, m_rcLayeredInset);
        }
        m_pRoot->SetPos(rcRoot, true);
      } else {
        // When the root itself is up to date, only the visible controls that ask for an update are
        // placed again, each at the position it already has. Floating controls pass their relative
        // position instead.
        m_aFoundControls.Empty();
        m_pRoot->FindControl(__FindControlsFromUpdate, this, UIFIND_VISIBLE | UIFIND_ME_FIRST | UIFIND_UPDATETEST);
        for (int it = 0; it < m_aFoundControls.GetSize(); ++it) {
          auto* pControl = static_cast<CControlUI*>(m_aFoundControls.GetAt(it));
          if (!pControl->IsFloat()) pControl->SetPos(pControl->GetPos(), true);
          else pControl->SetPos(pControl->GetRelativePos(), true);
        }
      }
      bNeedSizeMsg = true;
      if (m_bFirstLayout) {
        m_bFirstLayout = false;
        // Sent once, after the first layout, so a handler sees controls that already have
        // positions.
        SendNotify(m_pRoot, L"windowinit", 0, 0, false);
        // The first layered pass stops before drawing. m_bLayeredChanged stays set and the area
        // stays invalid, so the next WM_PAINT does the drawing.
        if (m_bLayered && m_bLayeredChanged) {
          Invalidate();
          SetPainting(false);
          return true;
        }
        m_shadow.Update(m_hWndPaint);
      }
    }
  } else if (m_bLayered && m_bLayeredChanged) {
    RECT rcRoot = rcClient;
    // Wipes the buffer so that pixels outside the new root area do not linger. At four bytes per
    // pixel, 400 by 300 makes 480000 bytes.
    if (m_pOffscreenBits) ::ZeroMemory(m_pOffscreenBits, (rcRoot.right - rcRoot.left) * (rcRoot.bottom - rcRoot.top) * 4);
    DeflateRect(rcRoot, m_rcLayeredInset);
    m_pRoot->SetPos(rcRoot, true);
  }

  if (m_bLayered) {
    DWORD dwExStyle = ::GetWindowLongW(m_hWndPaint, GWL_EXSTYLE);
    if ((dwExStyle & WS_EX_LAYERED) != WS_EX_LAYERED) ::SetWindowLongW(m_hWndPaint, GWL_EXSTYLE, dwExStyle | WS_EX_LAYERED);
    m_bOffscreenPaint = true;
    ::UnionRect(&rcPaint, &rcPaint, &m_rcLayeredUpdate);
    if (rcPaint.right > rcClient.right) rcPaint.right = rcClient.right;
    if (rcPaint.bottom > rcClient.bottom) rcPaint.bottom = rcClient.bottom;
    ::ZeroMemory(&m_rcLayeredUpdate, sizeof(m_rcLayeredUpdate));
  }

  // Created on first use and kept between passes, until ReleaseOffscreen clears the handle.
  if (m_bOffscreenPaint && m_hbmpOffscreen == nullptr) {
    m_hDcOffscreen = ::CreateCompatibleDC(m_hDcPaint);
    m_hbmpOffscreen = UiRenderEngine::CreateARGB32Bitmap(m_hDcPaint, dwWidth, dwHeight, &m_pOffscreenBits);
  }

  PAINTSTRUCT ps{};
  ::BeginPaint(m_hWndPaint, &ps);
  // A layered pass keeps the joined rectangle from above, since ps.rcPaint lacks the gathered
  // part.
  if (!m_bLayered) rcPaint = ps.rcPaint;
  if (m_bOffscreenPaint && m_hbmpOffscreen && m_hDcOffscreen) {
    HBITMAP hOldBitmap = static_cast<HBITMAP>(::SelectObject(m_hDcOffscreen, m_hbmpOffscreen));
    int iSaveDC = ::SaveDC(m_hDcOffscreen);
    if (m_bLayered && m_pOffscreenBits) {
      // Resets the dirty area to fully transparent, so that last frame's pixels do not show
      // through.
      for (LONG y = rcPaint.top; y < rcPaint.bottom; ++y) {
        for (LONG x = rcPaint.left; x < rcPaint.right; ++x) {
          // Rows are stored bottom up. In a buffer 100 wide and 50 high, the top left pixel is at
          // (50 - 0 - 1) * 100 * 4 = 19600, the start of the last row in memory.
          int i = ((dwHeight - y - 1) * dwWidth + x) * 4;
          *reinterpret_cast<DWORD*>(&m_pOffscreenBits[i]) = 0;
        }
      }
    }
    m_pRoot->Paint(m_hDcOffscreen, rcPaint, nullptr);
    if (m_bLayered) {
      // A window shown through UpdateLayeredWindow displays only the supplied bitmap, so native
      // child windows have to be printed into it here.
      for (int i = 0; i < m_aNativeWindow.GetSize();) {
        HWND hChildWnd = static_cast<HWND>(m_aNativeWindow.GetAt(i));
        if (!::IsWindow(hChildWnd)) {
          // The two arrays run in parallel and must lose the same index. The counter is not
          // advanced, because the next entry has moved into this slot.
          m_aNativeWindow.RemoveAt(i);
          m_aNativeWindowControl.RemoveAt(i);
          continue;
        }
        ++i;
        if (!::IsWindowVisible(hChildWnd)) continue;
        RECT rcChildWnd = GetChildWindowRect(hChildWnd);
        RECT rcTemp{};
        if (!::IntersectRect(&rcTemp, &rcPaint, &rcChildWnd)) continue;
        int cw = rcChildWnd.right - rcChildWnd.left, ch = rcChildWnd.bottom - rcChildWnd.top;
        BYTE* pChildBits = nullptr;
        HDC hChildMemDC = ::CreateCompatibleDC(m_hDcOffscreen);
        HBITMAP hChildBitmap = UiRenderEngine::CreateARGB32Bitmap(m_hDcOffscreen, cw, ch, &pChildBits);
        if (hChildBitmap && pChildBits) {
          ::ZeroMemory(pChildBits, cw * ch * 4);
          HBITMAP hOld = static_cast<HBITMAP>(::SelectObject(hChildMemDC, hChildBitmap));
          ::SendMessageW(hChildWnd, WM_PRINT, reinterpret_cast<WPARAM>(hChildMemDC),
                         PRF_CHECKVISIBLE | PRF_CHILDREN | PRF_CLIENT | PRF_OWNED);
          for (int p = 0; p < cw * ch; ++p) {
            DWORD* px = reinterpret_cast<DWORD*>(pChildBits) + p;
            // GDI drawing usually leaves the alpha byte at zero, which would make the child
            // invisible. Pixels with content become opaque, so 0x00102030 turns into 0xFF102030,
            // while those still zero stay transparent.
            if (*px != 0) *px |= 0xFF000000;
          }
          ::BitBlt(m_hDcOffscreen, rcChildWnd.left, rcChildWnd.top, cw, ch, hChildMemDC, 0, 0, SRCCOPY);
          ::SelectObject(hChildMemDC, hOld);
        }
        // The bitmap can be deleted only now that the old one is selected back into the DC.
        if (hChildBitmap) ::DeleteObject(hChildBitmap);
        ::DeleteDC(hChildMemDC);
      }
    }
    // Runs after the tree and the native children, so this drawing ends up on top of both.
    for (int i = 0; i < m_aPostPaintControls.GetSize(); ++i) {
      static_cast<CControlUI*>(m_aPostPaintControls.GetAt(i))->DoPostPaint(m_hDcOffscreen, rcPaint);
    }
    ::RestoreDC(m_hDcOffscreen, iSaveDC);
    if (m_bLayered && m_pOffscreenBits) {
      // Without a shape picture the alpha comes from the drawing itself: a pixel with colour but
      // zero alpha was written by plain GDI and is made opaque.
      if (m_diLayered.sDrawString.IsEmpty()) {
        for (LONG y = rcPaint.top; y < rcPaint.bottom; ++y) {
          for (LONG x = rcPaint.left; x < rcPaint.right; ++x) {
            int i = ((dwHeight - y - 1) * dwWidth + x) * 4;
            if (m_pOffscreenBits[i + 3] == 0 && (m_pOffscreenBits[i] || m_pOffscreenBits[i + 1] || m_pOffscreenBits[i + 2])) {
              m_pOffscreenBits[i + 3] = 255;
            }
          }
        }
      } else {
        // The shape picture is kept between passes and drawn again only when it is missing or a
        // layered setting has changed.
        if (m_hbmpBackground == nullptr || m_bLayeredChanged) {
          ReleaseBackground();
          m_hDcBackground = ::CreateCompatibleDC(m_hDcPaint);
          m_hbmpBackground = UiRenderEngine::CreateARGB32Bitmap(m_hDcPaint, dwWidth, dwHeight,
                                                                reinterpret_cast<BYTE**>(&m_pBackgroundBits));
          if (m_pBackgroundBits) {
            ::ZeroMemory(m_pBackgroundBits, dwWidth * dwHeight * 4);
            HBITMAP hOld = static_cast<HBITMAP>(::SelectObject(m_hDcBackground, m_hbmpBackground));
            RECT rcRoot = rcClient;
            DeflateRect(rcRoot, m_rcLayeredInset);
            UiRenderClip clip;
            UiRenderClip::GenerateClip(m_hDcBackground, rcRoot, clip);
            UiRenderEngine::DrawImageInfo(m_hDcBackground, this, rcRoot, rcRoot, &m_diLayered);
            ::SelectObject(m_hDcBackground, hOld);
          }
        }
        if (m_pBackgroundBits) {
          for (LONG y = rcPaint.top; y < rcPaint.bottom; ++y) {
            for (LONG x = rcPaint.left; x < rcPaint.right; ++x) {
              int i = ((dwHeight - y - 1) * dwWidth + x) * 4;
              // The picture's alpha replaces that of the drawn pixel and so cuts the window to its
              // shape.
              BYTE alpha = reinterpret_cast<BYTE*>(m_pBackgroundBits)[i + 3];
              m_pOffscreenBits[i + 3] = alpha;
              // The blend expects colours already multiplied by alpha. A value of 200 under alpha
              // 128 becomes 200 * 128 / 255 = 100.
              m_pOffscreenBits[i] = static_cast<BYTE>(m_pOffscreenBits[i] * alpha / 255);
              m_pOffscreenBits[i + 1] = static_cast<BYTE>(m_pOffscreenBits[i + 1] * alpha / 255);
              m_pOffscreenBits[i + 2] = static_cast<BYTE>(m_pOffscreenBits[i + 2] * alpha / 255);
            }
          }
        }
      }
      RECT rcWnd{};
      ::GetWindowRect(m_hWndPaint, &rcWnd);
      POINT pt{rcWnd.left, rcWnd.top};
      SIZE szWindow{static_cast<LONG>(dwWidth), static_cast<LONG>(dwHeight)};
      POINT ptSrc{0, 0};
      // The window's opacity is applied on top of the alpha of each pixel.
      BLENDFUNCTION bf{AC_SRC_OVER, 0, m_nOpacity, AC_SRC_ALPHA};
      if (g_fUpdateLayeredWindow) {
        // Passes the whole buffer although only the dirty area was redrawn, so the rest must still
        // hold the previous frame.
        g_fUpdateLayeredWindow(m_hWndPaint, m_hDcPaint, &pt, &szWindow, m_hDcOffscreen, &ptSrc, 0, &bf, ULW_ALPHA);
      }
    } else {
      ::BitBlt(m_hDcPaint, rcPaint.left, rcPaint.top, rcPaint.right - rcPaint.left, rcPaint.bottom - rcPaint.top,
               m_hDcOffscreen, rcPaint.left, rcPaint.top, SRCCOPY);
    }
    ::SelectObject(m_hDcOffscreen, hOldBitmap);
    // Debug aid: outlines the repainted area on the window DC only, so the frame never gets into
    // the buffer.
    if (m_bShowUpdateRect && !m_bLayered) {
      HPEN hOldPen = static_cast<HPEN>(::SelectObject(m_hDcPaint, g_hUpdateRectPen));
      ::SelectObject(m_hDcPaint, ::GetStockObject(HOLLOW_BRUSH));
      ::Rectangle(m_hDcPaint, rcPaint.left, rcPaint.top, rcPaint.right, rcPaint.bottom);
      ::SelectObject(m_hDcPaint, hOldPen);
    }
  } else {
    // Draws straight to the window when buffering is off, and also when the buffer could not be
    // created.
    int iSaveDC = ::SaveDC(m_hDcPaint);
    m_pRoot->Paint(m_hDcPaint, rcPaint, nullptr);
    for (int i = 0; i < m_aPostPaintControls.GetSize(); ++i) {
      static_cast<CControlUI*>(m_aPostPaintControls.GetAt(i))->DoPostPaint(m_hDcPaint, rcPaint);
    }
    ::RestoreDC(m_hDcPaint, iSaveDC);
  }
  ::EndPaint(m_hWndPaint, &ps);
  SetPainting(false);
  // Cleared only after a completed paint; the early return after the first layout relies on it
  // still being set.
  m_bLayeredChanged = false;
  // Serves layout requests that came in during this pass by asking for another one.
  if (m_bUpdateNeeded) Invalidate();
  // Sent last, when painting is over, so the handler may change the layout or invalidate again.
  if (bNeedSizeMsg) SendNotify(m_pRoot, L"windowsize", 0, 0, true);
  return true;
}

// Draws the current state into a DC supplied by the caller. It runs no layout, so controls appear
// where the last one put them.
void CPaintManagerUI::PrintClientPass(HDC hdc, LPARAM lParam) {
  if (m_pRoot == nullptr) return;
  RECT rcClient{};
  ::GetClientRect(m_hWndPaint, &rcClient);
  int save = ::SaveDC(hdc);
  m_pRoot->Paint(hdc, rcClient, nullptr);
  // Each child prints from its own (0, 0), so the origin is moved to put it in place: for a child
  // at (30, 40) the origin becomes (-30, -40), and its corner lands on (30, 40). The final
  // RestoreDC undoes the last shift.
  if (lParam & PRF_CHILDREN) {
    HWND hWndChild = ::GetWindow(m_hWndPaint, GW_CHILD);
    while (hWndChild != nullptr) {
      RECT rcPos{};
      ::GetWindowRect(hWndChild, &rcPos);
      ::MapWindowPoints(HWND_DESKTOP, m_hWndPaint, reinterpret_cast<LPPOINT>(&rcPos), 2);
      ::SetWindowOrgEx(hdc, -rcPos.left, -rcPos.top, nullptr);
      ::SendMessageW(hWndChild, WM_PRINT, reinterpret_cast<WPARAM>(hdc), lParam | PRF_NONCLIENT);
      hWndChild = ::GetWindow(hWndChild, GW_HWNDNEXT);
    }
  }
  ::RestoreDC(hdc, save);
}

namespace {

// Where the pixels of a packed DIB of cbBlock bytes start, after its header
// and colour table; false unless the header describes a picture whose
// table and pixels lie inside the block.
bool DibBitsOffset(const BYTE* pBlock, SIZE_T cbBlock, size_t* pOffBits) {
  // The first four bytes hold the header's size, so they must exist before they are read.
  if (cbBlock < sizeof(DWORD)) return false;
  const DWORD cbHeader = *reinterpret_cast<const DWORD*>(pBlock);
  const bool core = cbHeader == sizeof(BITMAPCOREHEADER);
  if (!core && cbHeader < sizeof(BITMAPINFOHEADER)) return false;
  // The header has to lie fully inside the block before any of its fields is read.
  if (cbHeader > cbBlock) return false;
  uint64_t width = 0, height = 0, colors = 0, masks = 0, imageSize = 0;
  unsigned bits = 0;
  DWORD compression = BI_RGB;
  if (core) {
    auto* bch = reinterpret_cast<const BITMAPCOREHEADER*>(pBlock);
    width = bch->bcWidth;
    height = bch->bcHeight;
    bits = bch->bcBitCount;
  } else {
    auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(pBlock);
    // A negative height is valid and marks a picture stored top down. LONG_MIN is refused because
    // it has no positive counterpart in a LONG.
    if (bih->biWidth <= 0 || bih->biHeight == 0 || bih->biHeight == LONG_MIN) return false;
    width = static_cast<uint64_t>(bih->biWidth);
    height = static_cast<uint64_t>(bih->biHeight < 0 ? -static_cast<int64_t>(bih->biHeight) : bih->biHeight);
    bits = bih->biBitCount;
    compression = bih->biCompression;
    colors = bih->biClrUsed;
    imageSize = bih->biSizeImage;
    // A plain 40-byte header is followed by three colour masks, 12 bytes in all; the larger
    // headers carry the masks inside themselves.
    if (compression == BI_BITFIELDS && cbHeader == sizeof(BITMAPINFOHEADER)) masks = 3 * sizeof(DWORD);
  }
  if (width == 0 || height == 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // Zero means a full table for palette formats, so 8 bits give 256 entries.
  if (colors == 0 && bits <= 8) colors = 1ull << bits;
  // Table entries take three bytes after the core header and four after the others. The 64-bit
  // arithmetic keeps a huge colour count from wrapping.
  const uint64_t table = colors * (core ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD)) + masks;
  const uint64_t offBits = cbHeader + table;
  // This check also keeps the later subtraction cbBlock - offBits from going below zero.
  if (offBits > cbBlock) return false;
  uint64_t pixels = 0;
  if (compression == BI_RGB || compression == BI_BITFIELDS) {
    // Rows are padded to four bytes: 3 pixels at 24 bits are 72 bits, rounded up to 96, or 12
    // bytes. With both sides below 2^31 the product still fits in 64 bits.
    pixels = ((width * bits + 31) / 32) * 4 * height;
  } else if (compression == BI_RLE8 || compression == BI_RLE4) {
    // The size of run-length data cannot be worked out from the dimensions, so the header has to
    // state it, and zero is refused.
    pixels = imageSize;
    if (pixels == 0) return false;
  } else {
    return false;
  }
  if (pixels > cbBlock - offBits) return false;
  *pOffBits = static_cast<size_t>(offBits);
  return true;
}

}  // namespace

// Turns a dropped DIB, bitmap, metafile or file into an HBITMAP and hands it to the window by
// message. It returns true even when no bitmap could be made, and leaves pdwEffect untouched.
bool CPaintManagerUI::OnDrop(FORMATETC* pFmtEtc, STGMEDIUM& medium, DWORD* pdwEffect) {
  // The window gets a button release at the drop point before any data is handled, so the press
  // that came before the drop is closed.
  POINT ptMouse{};
  ::GetCursorPos(&ptMouse);
  ::ScreenToClient(m_hWndPaint, &ptMouse);
  ::SendMessageW(m_hWndPaint, WM_LBUTTONUP, 0, MAKELPARAM(ptMouse.x, ptMouse.y));
  HBITMAP hBitmap = nullptr;
  if (pFmtEtc->cfFormat == CF_DIB && medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
    // The size of the global block is the limit DibBitsOffset checks the header, table and pixels
    // against.
    const SIZE_T cbBlock = ::GlobalSize(medium.hGlobal);
    auto* pBlock = static_cast<BYTE*>(::GlobalLock(medium.hGlobal));
    if (pBlock != nullptr) {
      size_t offBits = 0;
      if (DibBitsOffset(pBlock, cbBlock, &offBits)) {
        auto* lpbi = reinterpret_cast<LPBITMAPINFOHEADER>(pBlock);
        HDC hdc = ::GetDC(nullptr);
        // The locked block serves as both header and colour table, with the pixels at the computed
        // offset. The bitmap is a copy, so the block can be unlocked afterwards.
        hBitmap = ::CreateDIBitmap(hdc, lpbi, CBM_INIT, pBlock + offBits, reinterpret_cast<LPBITMAPINFO>(lpbi), DIB_RGB_COLORS);
        ::ReleaseDC(nullptr, hdc);
      }
      ::GlobalUnlock(medium.hGlobal);
    }
  } else if (pFmtEtc->cfFormat == CF_BITMAP && medium.tymed == TYMED_GDI) {
    // A copy: the medium (and its bitmap) is released after this call.
    hBitmap = static_cast<HBITMAP>(::CopyImage(medium.hBitmap, IMAGE_BITMAP, 0, 0, 0));
  } else if (pFmtEtc->cfFormat == CF_ENHMETAFILE && medium.tymed == TYMED_ENHMF) {
    ENHMETAHEADER emh{};
    ::GetEnhMetaFileHeader(medium.hEnhMetaFile, sizeof(emh), &emh);
    HDC hDC = ::GetDC(nullptr);
    float fMmPerPixelX = static_cast<float>(::GetDeviceCaps(hDC, HORZSIZE)) / ::GetDeviceCaps(hDC, HORZRES);
    float fMmPerPixelY = static_cast<float>(::GetDeviceCaps(hDC, VERTSIZE)) / ::GetDeviceCaps(hDC, VERTRES);
    // rclFrame is in hundredths of a millimetre. A width of 5000 is 50 mm, and at 0.25 mm per
    // pixel that gives 200 pixels.
    RECT rc{0, 0, static_cast<LONG>((emh.rclFrame.right - emh.rclFrame.left) / 100.0f / fMmPerPixelX),
            static_cast<LONG>((emh.rclFrame.bottom - emh.rclFrame.top) / 100.0f / fMmPerPixelY)};
    HDC hMemDC = ::CreateCompatibleDC(hDC);
    hBitmap = ::CreateCompatibleBitmap(hDC, rc.right, rc.bottom);
    HGDIOBJ old = ::SelectObject(hMemDC, hBitmap);
    ::PlayEnhMetaFile(hMemDC, medium.hEnhMetaFile, &rc);
    ::SelectObject(hMemDC, old);
    ::DeleteDC(hMemDC);
    ::ReleaseDC(nullptr, hDC);
  } else if (pFmtEtc->cfFormat == CF_HDROP && medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
    // The drop handle is the global block itself, not a pointer into it.
    auto hDrop = static_cast<HDROP>(medium.hGlobal);
    wchar_t szFileName[MAX_PATH] = {0};
    // Only the first dropped file is used. One that is not a bitmap file loads as null, and the
    // window is then sent no picture.
    if (::DragQueryFileW(hDrop, 0, szFileName, MAX_PATH) > 0) {
      hBitmap = static_cast<HBITMAP>(::LoadImageW(nullptr, szFileName, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    }
  }
  if (hBitmap != nullptr) {
    // The new bitmap now belongs to the window. The reply is taken as the previous one, which is
    // deleted here.
    auto hOld = reinterpret_cast<HBITMAP>(
        ::SendMessageW(m_hWndPaint, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
    if (hOld != nullptr) ::DeleteObject(hOld);
  }
  // The medium goes back to the drop target, which releases it.
  return true;
}

}  // namespace Tesva
