/*
 * Implements the container side that a hosted control talks to: its site, the child window for
 * windowed mode, the frame and a one-object enumerator. Activation picks the mode. Windowless, the
 * owner's m_hwndHost is the paint window and the owner filters its messages; windowed,
 * CreateActiveXWnd makes a child window and stores that handle instead. Capture, invalidation and
 * default processing go through m_hwndHost, so they work in both modes. The site's pointer to its
 * owner is cleared when the owner lets go, and methods that need it check it first. The COM
 * objects start with one reference, the creator's, and delete themselves at zero.
 */
#include "tesva/control/activex_site.h"

#include "tesva/control/activex.h"
#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {
namespace {

// The window starts this timer when its manager is layered; every tenth tick
// flips the emulated caret, which a layered window cannot show natively.
constexpr UINT kCaretTimerId = 0x1999;
constexpr int kCaretTicksPerFlip = 10;

}  // namespace

// ---------------------------------------------------------------------------
// CActiveXCtrl

CActiveXCtrl::CActiveXCtrl()
    : m_dwRef(1),
      m_pOwner(nullptr),
      m_pWindow(nullptr),
      m_pUnkSite(nullptr),
      m_pViewObject(nullptr),
      m_pInPlaceObject(nullptr),
      m_bLocked(false),
      m_bFocused(false),
      m_bCaptured(false),
      m_bUIActivated(false),
      m_bInPlaceActive(false),
      m_bWindowless(true) {}

// Runs when the last reference goes, which may be after the owner has let go. DestroyWindow comes
// before delete because the window object still handles the last messages of its window.
CActiveXCtrl::~CActiveXCtrl() {
  if (m_pWindow != nullptr) {
    if (::IsWindow(m_pWindow->GetHWND())) ::DestroyWindow(m_pWindow->GetHWND());
    delete m_pWindow;
    m_pWindow = nullptr;
  }
  if (m_pUnkSite != nullptr) m_pUnkSite->Release();
  if (m_pViewObject != nullptr) m_pViewObject->Release();
  if (m_pInPlaceObject != nullptr) m_pInPlaceObject->Release();
  if (m_hAccel != nullptr) ::DestroyAcceleratorTable(m_hAccel);
}

HWND CActiveXCtrl::GetHostWindowHandle() const { return m_pWindow != nullptr ? m_pWindow->GetHWND() : nullptr; }

// The interfaces are separate bases of this object, so each cast picks the pointer whose method
// table fits the id. IUnknown yields the same base every time, as COM compares objects by that
// pointer. Ids outside the list, IDispatch among them, get E_NOINTERFACE.
STDMETHODIMP CActiveXCtrl::QueryInterface(REFIID riid, LPVOID* ppObject) {
  if (ppObject == nullptr) return E_POINTER;
  *ppObject = nullptr;
  if (riid == IID_IUnknown || riid == IID_IOleInPlaceSite || riid == IID_IOleInPlaceSiteEx ||
      riid == IID_IOleInPlaceSiteWindowless || riid == IID_IOleWindow) {
    *ppObject = static_cast<IOleInPlaceSiteWindowless*>(this);
  } else if (riid == IID_IOleClientSite) {
    *ppObject = static_cast<IOleClientSite*>(this);
  } else if (riid == IID_IOleControlSite) {
    *ppObject = static_cast<IOleControlSite*>(this);
  } else if (riid == IID_IOleContainer || riid == IID_IParseDisplayName) {
    *ppObject = static_cast<IOleContainer*>(this);
  } else if (riid == IID_IObjectWithSite) {
    *ppObject = static_cast<IObjectWithSite*>(this);
  }
  if (*ppObject == nullptr) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CActiveXCtrl::AddRef() { return ++m_dwRef; }

STDMETHODIMP_(ULONG) CActiveXCtrl::Release() {
  LONG lRef = --m_dwRef;
  if (lRef == 0) delete this;
  return lRef;
}

STDMETHODIMP CActiveXCtrl::SetSite(IUnknown* pUnkSite) {
  if (m_pUnkSite != nullptr) {
    m_pUnkSite->Release();
    m_pUnkSite = nullptr;
  }
  if (pUnkSite != nullptr) {
    m_pUnkSite = pUnkSite;
    m_pUnkSite->AddRef();
  }
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::GetSite(REFIID riid, LPVOID* ppvSite) {
  if (ppvSite == nullptr) return E_POINTER;
  *ppvSite = nullptr;
  if (m_pUnkSite == nullptr) return E_FAIL;
  return m_pUnkSite->QueryInterface(riid, ppvSite);
}

STDMETHODIMP CActiveXCtrl::SaveObject() { return E_NOTIMPL; }

STDMETHODIMP CActiveXCtrl::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
  if (ppmk != nullptr) *ppmk = nullptr;
  return E_NOTIMPL;
}

// An outer site's container takes precedence; if there is none or it refuses, the site offers
// itself. The reference that QueryInterface adds belongs to the caller.
STDMETHODIMP CActiveXCtrl::GetContainer(IOleContainer** ppContainer) {
  if (ppContainer == nullptr) return E_POINTER;
  *ppContainer = nullptr;
  HRESULT hr = E_NOTIMPL;
  if (m_pUnkSite != nullptr) hr = m_pUnkSite->QueryInterface(IID_IOleContainer, reinterpret_cast<LPVOID*>(ppContainer));
  if (FAILED(hr)) hr = QueryInterface(IID_IOleContainer, reinterpret_cast<LPVOID*>(ppContainer));
  return hr;
}

STDMETHODIMP CActiveXCtrl::ShowObject() {
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  HDC hDC = ::GetDC(m_pOwner->m_hwndHost);
  if (hDC == nullptr) return E_FAIL;
  if (m_pViewObject != nullptr) {
    RECTL rc{m_pOwner->m_rcItem.left, m_pOwner->m_rcItem.top, m_pOwner->m_rcItem.right, m_pOwner->m_rcItem.bottom};
    m_pViewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, hDC, &rc, &rc, nullptr, 0);
  }
  ::ReleaseDC(m_pOwner->m_hwndHost, hDC);
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::OnShowWindow(BOOL) { return E_NOTIMPL; }
STDMETHODIMP CActiveXCtrl::RequestNewObjectLayout() { return E_NOTIMPL; }
// S_OK invites the control to go windowless; one that accepts arrives in OnInPlaceActivateEx with
// ACTIVATE_WINDOWLESS set.
STDMETHODIMP CActiveXCtrl::CanWindowlessActivate() { return S_OK; }
STDMETHODIMP CActiveXCtrl::GetCapture() {
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  return m_bCaptured ? S_OK : S_FALSE;
}

// A windowless control has no window to capture the mouse with, so the host window captures for
// it. m_bCaptured makes MessageHandler skip the hit test, which keeps a drag alive outside the
// control's area.
STDMETHODIMP CActiveXCtrl::SetCapture(BOOL fCapture) {
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  m_bCaptured = (fCapture == TRUE);
  if (fCapture) ::SetCapture(m_pOwner->m_hwndHost);
  else ::ReleaseCapture();
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::GetFocus() {
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  return m_bFocused ? S_OK : S_FALSE;
}

STDMETHODIMP CActiveXCtrl::SetFocus(BOOL fFocus) {
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  if (fFocus) m_pOwner->SetFocus();
  m_bFocused = (fFocus == TRUE);
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::GetDC(LPCRECT, DWORD grfFlags, HDC* phDC) {
  if (phDC == nullptr) return E_POINTER;
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  if (m_bWindowless) return S_FALSE;
  *phDC = ::GetDC(m_pOwner->m_hwndHost);
  // The flag asks for a cleared background. The rectangle is moved to the origin because the DC
  // belongs to the control's own host window, and COLOR_WINDOW + 1 is the Windows way to name a
  // system colour as a brush.
  if ((grfFlags & OLEDC_PAINTBKGND) != 0 && *phDC != nullptr) {
    RECT rcItem = m_pOwner->GetPos();
    ::OffsetRect(&rcItem, -rcItem.left, -rcItem.top);
    ::FillRect(*phDC, &rcItem, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  }
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::ReleaseDC(HDC hDC) {
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  ::ReleaseDC(m_pOwner->m_hwndHost, hDC);
  return S_OK;
}

// The rectangle passes through unchanged: windowless, the host is the paint window, in whose
// coordinates the control was placed. A null rectangle invalidates the whole host window.
STDMETHODIMP CActiveXCtrl::InvalidateRect(LPCRECT pRect, BOOL fErase) {
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  if (m_pOwner->m_hwndHost == nullptr) return E_FAIL;
  return ::InvalidateRect(m_pOwner->m_hwndHost, pRect, fErase) ? S_OK : E_FAIL;
}

STDMETHODIMP CActiveXCtrl::InvalidateRgn(HRGN hRGN, BOOL fErase) {
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  if (m_pOwner->m_hwndHost == nullptr) return E_FAIL;
  return ::InvalidateRgn(m_pOwner->m_hwndHost, hRGN, fErase) ? S_OK : E_FAIL;
}

STDMETHODIMP CActiveXCtrl::ScrollRect(INT, INT, LPCRECT, LPCRECT) { return S_OK; }
STDMETHODIMP CActiveXCtrl::AdjustRect(LPRECT) { return S_OK; }

STDMETHODIMP CActiveXCtrl::OnDefWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) {
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  LRESULT lRes = ::DefWindowProcW(m_pOwner->m_hwndHost, msg, wParam, lParam);
  if (plResult != nullptr) *plResult = lRes;
  return S_OK;
}

// Settles the mode of activation. hr starts as a failure, so without ACTIVATE_WINDOWLESS, as when
// OnInPlaceActivate passes 0, the windowed branch runs directly; with the flag it is only the
// fallback. m_bInPlaceActive, which MessageHandler and the child window's mouse activation check,
// follows the final result.
STDMETHODIMP CActiveXCtrl::OnInPlaceActivateEx(BOOL*, DWORD dwFlags) {
  if (m_pOwner == nullptr || m_pOwner->m_pUnk == nullptr) return E_UNEXPECTED;
  ::OleLockRunning(m_pOwner->m_pUnk, TRUE, FALSE);
  CPaintManagerUI* pManager = m_pOwner->GetManager();
  HWND hWndFrame = pManager != nullptr ? pManager->GetPaintWindow() : nullptr;
  HRESULT hr = E_FAIL;
  const bool bTriedWindowless = (dwFlags & ACTIVATE_WINDOWLESS) != 0;
  if (bTriedWindowless) {
    m_bWindowless = true;
    hr = m_pOwner->m_pUnk->QueryInterface(IID_IOleInPlaceObjectWindowless, reinterpret_cast<LPVOID*>(&m_pInPlaceObject));
    // The paint window stands in as host, and the filter brings its messages to the owner's
    // MessageHandler, since the control has no window to receive them.
    m_pOwner->m_hwndHost = hWndFrame;
    if (pManager != nullptr) pManager->AddMessageFilter(m_pOwner);
  }
  if (FAILED(hr)) {
    // A control that asked for windowless activation without the interface
    // for it gets a window after all; the paint window's messages must not
    // reach it as if it were windowless.
    if (bTriedWindowless) {
      if (pManager != nullptr) pManager->RemoveMessageFilter(m_pOwner);
      // An existing child window needs its handle put back here, because CreateActiveXWnd returns
      // early for it without setting m_hwndHost.
      m_pOwner->m_hwndHost = m_pWindow != nullptr ? m_pWindow->GetHWND() : nullptr;
    }
    m_bWindowless = false;
    hr = CreateActiveXWnd();
    if (FAILED(hr)) return hr;
    // Only the plain in-place interface is fetched here, so OnWindowMessage must not be called
    // through this pointer; MessageHandler keeps to that by checking m_bWindowless.
    hr = m_pOwner->m_pUnk->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<LPVOID*>(&m_pInPlaceObject));
  }
  if (m_pInPlaceObject != nullptr && !m_pOwner->IsMFC()) {
    RECT rcItem = m_pOwner->m_rcItem;
    if (!m_bWindowless) ::OffsetRect(&rcItem, -rcItem.left, -rcItem.top);
    m_pInPlaceObject->SetObjectRects(&rcItem, &rcItem);
  }
  m_bInPlaceActive = SUCCEEDED(hr);
  return hr;
}

// Gives up what activation obtained, the in-place object and the child window, so a later
// activation has to fetch both anew. In windowless mode there is no child window and m_hwndHost
// keeps the paint window.
STDMETHODIMP CActiveXCtrl::OnInPlaceDeactivateEx(BOOL) {
  m_bInPlaceActive = false;
  if (m_pInPlaceObject != nullptr) {
    m_pInPlaceObject->Release();
    m_pInPlaceObject = nullptr;
  }
  if (m_pWindow != nullptr) {
    HWND hWnd = m_pWindow->GetHWND();
    // The host window goes: the owner must not hand it out any more.
    if (m_pOwner != nullptr && m_pOwner->m_hwndHost == hWnd) m_pOwner->m_hwndHost = nullptr;
    if (::IsWindow(hWnd)) ::DestroyWindow(hWnd);
    delete m_pWindow;
    m_pWindow = nullptr;
  }
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::RequestUIActivate() { return S_OK; }
STDMETHODIMP CActiveXCtrl::CanInPlaceActivate() { return S_OK; }
STDMETHODIMP CActiveXCtrl::OnInPlaceActivate() { return OnInPlaceActivateEx(nullptr, 0); }

STDMETHODIMP CActiveXCtrl::OnUIActivate() {
  m_bUIActivated = true;
  return S_OK;
}

// Tells the control where it sits and in which frame. The frame object is new on each call, and
// its one reference passes to the control, which has to release it. The null document window
// means, by OLE's rule, that frame and document are the same window.
STDMETHODIMP CActiveXCtrl::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                            LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) {
  if (ppDoc == nullptr || ppFrame == nullptr || lprcPosRect == nullptr || lprcClipRect == nullptr ||
      lpFrameInfo == nullptr) {
    return E_POINTER;
  }
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  // The child window holds the control alone, so its client area, starting at (0,0), serves as
  // both position and clip.
  if (m_pWindow != nullptr) {
    ::GetClientRect(m_pWindow->GetHWND(), lprcPosRect);
    ::GetClientRect(m_pWindow->GetHWND(), lprcClipRect);
  } else {
    // Windowless, the control sits on the paint window at its rectangle.
    *lprcPosRect = m_pOwner->m_rcItem;
    *lprcClipRect = m_pOwner->m_rcItem;
  }
  *ppFrame = new (std::nothrow) CActiveXFrameWnd(m_pOwner);
  *ppDoc = nullptr;
  if (*ppFrame == nullptr) return E_OUTOFMEMORY;
  // An accelerator table needs at least one entry, so a blank one is used, and cAccelEntries below
  // must agree with it. The table is made once, reused by later calls and destroyed with the site.
  if (m_hAccel == nullptr) {
    ACCEL ac{};
    m_hAccel = ::CreateAcceleratorTableW(&ac, 1);
  }
  CPaintManagerUI* pManager = m_pOwner->GetManager();
  lpFrameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
  lpFrameInfo->fMDIApp = FALSE;
  lpFrameInfo->hwndFrame = pManager != nullptr ? pManager->GetPaintWindow() : nullptr;
  lpFrameInfo->haccel = m_hAccel;
  lpFrameInfo->cAccelEntries = 1;
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::Scroll(SIZE) { return E_NOTIMPL; }

STDMETHODIMP CActiveXCtrl::OnUIDeactivate(BOOL) {
  m_bUIActivated = false;
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::OnInPlaceDeactivate() { return OnInPlaceDeactivateEx(TRUE); }
STDMETHODIMP CActiveXCtrl::DiscardUndoState() { return E_NOTIMPL; }
STDMETHODIMP CActiveXCtrl::DeactivateAndUndo() { return E_NOTIMPL; }
STDMETHODIMP CActiveXCtrl::OnPosRectChange(LPCRECT) { return E_NOTIMPL; }

// May create the child window on the way, as a control can ask for its parent before it is
// activated. The handle is tested again because creation can fail, for instance without a manager.
STDMETHODIMP CActiveXCtrl::GetWindow(HWND* phwnd) {
  if (phwnd == nullptr) return E_POINTER;
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  if (m_pOwner->m_hwndHost == nullptr) CreateActiveXWnd();
  if (m_pOwner->m_hwndHost == nullptr) return E_FAIL;
  *phwnd = m_pOwner->m_hwndHost;
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::ContextSensitiveHelp(BOOL) { return S_OK; }
STDMETHODIMP CActiveXCtrl::OnControlInfoChanged() { return S_OK; }
STDMETHODIMP CActiveXCtrl::LockInPlaceActive(BOOL) { return S_OK; }

STDMETHODIMP CActiveXCtrl::GetExtendedControl(IDispatch** ppDisp) {
  if (ppDisp == nullptr) return E_POINTER;
  *ppDisp = nullptr;
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  if (m_pOwner->m_pUnk == nullptr) return E_FAIL;
  return m_pOwner->m_pUnk->QueryInterface(IID_IDispatch, reinterpret_cast<LPVOID*>(ppDisp));
}

STDMETHODIMP CActiveXCtrl::TransformCoords(POINTL*, POINTF*, DWORD) { return S_OK; }
STDMETHODIMP CActiveXCtrl::TranslateAccelerator(MSG*, DWORD) { return S_FALSE; }

STDMETHODIMP CActiveXCtrl::OnFocus(BOOL fGotFocus) {
  m_bFocused = (fGotFocus == TRUE);
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::ShowPropertyFrame() { return E_NOTIMPL; }

// The enumerator's first reference goes to the caller. It yields the hosted control as the
// container's only object, or nothing when there is no control.
STDMETHODIMP CActiveXCtrl::EnumObjects(DWORD, IEnumUnknown** ppenum) {
  if (ppenum == nullptr) return E_POINTER;
  *ppenum = nullptr;
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  *ppenum = new (std::nothrow) CActiveXEnum(m_pOwner->m_pUnk);
  return *ppenum != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CActiveXCtrl::LockContainer(BOOL fLock) {
  m_bLocked = fLock != FALSE;
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker**) { return E_NOTIMPL; }

// Makes the child window once; later calls keep it. m_hwndHost is set only after Init has
// succeeded, so a failure leaves the owner's handle as it was.
HRESULT CActiveXCtrl::CreateActiveXWnd() {
  if (m_pWindow != nullptr) return S_OK;
  if (m_pOwner == nullptr) return E_UNEXPECTED;
  CPaintManagerUI* pManager = m_pOwner->GetManager();
  if (pManager == nullptr) return E_FAIL;
  m_pWindow = new (std::nothrow) CActiveXWnd;
  if (m_pWindow == nullptr) return E_OUTOFMEMORY;
  HWND hWnd = m_pWindow->Init(this, pManager->GetPaintWindow());
  if (hWnd == nullptr) {
    delete m_pWindow;
    m_pWindow = nullptr;
    return E_FAIL;
  }
  m_pOwner->m_hwndHost = hWnd;
  return S_OK;
}

// ---------------------------------------------------------------------------
// CActiveXWnd

HWND CActiveXWnd::Init(CActiveXCtrl* pOwner, HWND hWndParent) {
  // Set before Create, because WM_CREATE arrives during that call and its handler reaches the
  // paint manager through this pointer.
  m_pOwner = pOwner;
  UINT uStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  Create(hWndParent, L"UIActiveX", uStyle, 0L, 0, 0, 0, 0, nullptr);
  return m_hWnd;
}

const wchar_t* CActiveXWnd::GetWindowClassName() const { return L"ActiveXWnd"; }
const wchar_t* CActiveXWnd::GetSuperClassName() const { return nullptr; }
UINT CActiveXWnd::GetClassStyle() const { return 0; }

void CActiveXWnd::OnFinalMessage(HWND hWnd) {
  if (m_pOwner == nullptr || m_pOwner->m_pOwner == nullptr) return;
  CPaintManagerUI* pManager = m_pOwner->m_pOwner->GetManager();
  if (pManager != nullptr && pManager->IsLayered()) pManager->RemoveNativeWindow(hWnd);
}

void CActiveXWnd::DoVerb(LONG iVerb) {
  if (m_pOwner == nullptr || m_pOwner->m_pOwner == nullptr) return;
  CActiveXUI* pUI = m_pOwner->m_pOwner;
  if (pUI->m_pUnk == nullptr) return;
  IOleClientSite* pOleClientSite = nullptr;
  m_pOwner->QueryInterface(IID_IOleClientSite, reinterpret_cast<LPVOID*>(&pOleClientSite));
  RECT rc = pUI->GetPos();
  pUI->m_pUnk->DoVerb(iVerb, nullptr, pOleClientSite, 0, m_hWnd, &rc);
  if (pOleClientSite != nullptr) pOleClientSite->Release();
}

// A handler finds bHandled true and clears it to pass the message on to the base class; the base's
// result then replaces its own.
LRESULT CActiveXWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  BOOL bHandled = TRUE;
  switch (uMsg) {
    case WM_CREATE: {
      CPaintManagerUI* pManager =
          (m_pOwner != nullptr && m_pOwner->m_pOwner != nullptr) ? m_pOwner->m_pOwner->GetManager() : nullptr;
      if (pManager != nullptr && pManager->IsLayered()) ::SetTimer(m_hWnd, kCaretTimerId, ::GetCaretBlinkTime(), nullptr);
      bHandled = FALSE;
      break;
    }
    case WM_TIMER:
      if (wParam == kCaretTimerId) {
        // The count climbs from 0 to 9; the tenth tick sets it back to 0 and flips the flag that
        // OnPrint reads. Invalidating the owner is what gets the change painted.
        if (++m_iLayeredTick >= kCaretTicksPerFlip) {
          m_iLayeredTick = 0;
          m_bDrawCaret = !m_bDrawCaret;
          if (m_pOwner != nullptr && m_pOwner->m_pOwner != nullptr) m_pOwner->m_pOwner->Invalidate();
        }
      }
      lRes = 0;
      break;
    case WM_PAINT: lRes = OnPaint(uMsg, wParam, lParam, bHandled); break;
    case WM_SETFOCUS: lRes = OnSetFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_ERASEBKGND: lRes = OnEraseBkgnd(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEACTIVATE: lRes = OnMouseActivate(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEWHEEL: lRes = 0; break;
    case WM_PRINT: lRes = OnPrint(uMsg, wParam, lParam, bHandled); break;
    default: bHandled = FALSE;
  }
  if (!bHandled) return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  return lRes;
}

// Claims the erase when the control has a view object to draw with, so no background is filled
// before it; otherwise the default erase applies.
LRESULT CActiveXWnd::OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  if (m_pOwner == nullptr || m_pOwner->m_pViewObject == nullptr) bHandled = FALSE;
  return 1;
}

// For a control marked OLEMISC_NOUIACTIVATE the message ends here and no verb runs. Otherwise a
// click first activates an inactive control in place, and the base handler then supplies the
// answer to Windows.
LRESULT CActiveXWnd::OnMouseActivate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  if (m_pOwner == nullptr || m_pOwner->m_pOwner == nullptr || m_pOwner->m_pOwner->m_pUnk == nullptr) {
    bHandled = FALSE;
    return 0;
  }
  IOleObject* pUnk = m_pOwner->m_pOwner->m_pUnk;
  DWORD dwMiscStatus = 0;
  pUnk->GetMiscStatus(DVASPECT_CONTENT, &dwMiscStatus);
  if ((dwMiscStatus & OLEMISC_NOUIACTIVATE) != 0) return 0;
  if (!m_pOwner->m_bInPlaceActive) DoVerb(OLEIVERB_INPLACEACTIVATE);
  bHandled = FALSE;
  return 0;
}

// Focus on the child window is the cue for UI activation. m_bUIActivated, set through
// OnUIActivate, keeps later focus changes from running the verb again until OnUIDeactivate clears
// it.
LRESULT CActiveXWnd::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  if (m_pOwner == nullptr) return 0;
  m_pOwner->m_bFocused = true;
  if (!m_pOwner->m_bUIActivated) DoVerb(OLEIVERB_UIACTIVATE);
  return 0;
}

LRESULT CActiveXWnd::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  if (m_pOwner != nullptr) m_pOwner->m_bFocused = false;
  return 0;
}

// Nothing is drawn here. The BeginPaint and EndPaint pair validates the update region; without it
// Windows would keep sending WM_PAINT.
LRESULT CActiveXWnd::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PAINTSTRUCT ps;
  ::BeginPaint(m_hWnd, &ps);
  ::EndPaint(m_hWnd, &ps);
  return 1;
}

// Draws the control into the DC passed in wParam, over the client area from (0,0). The emulated
// caret comes last so that it lies on top of the control's picture.
LRESULT CActiveXWnd::OnPrint(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (m_pOwner == nullptr || m_pOwner->m_pOwner == nullptr) return 1;
  HDC hDC = reinterpret_cast<HDC>(wParam);
  RECT rcClient;
  ::GetClientRect(m_hWnd, &rcClient);
  if (m_pOwner->m_pViewObject != nullptr) {
    RECTL rc{rcClient.left, rcClient.top, rcClient.right, rcClient.bottom};
    m_pOwner->m_pViewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, hDC, &rc, nullptr, nullptr, 0);
  }
  if (m_bDrawCaret) {
    CActiveXUI* pUI = m_pOwner->m_pOwner;
    RECT rcPos = pUI->GetPos();
    // Thread id 0 asks for the foreground thread, so the caret found may belong to another window.
    // Its corner is therefore converted by way of the screen to paint window coordinates, those of
    // the element's rectangle, and the caret is drawn only if it falls inside.
    GUITHREADINFO guiThreadInfo{};
    guiThreadInfo.cbSize = sizeof(GUITHREADINFO);
    ::GetGUIThreadInfo(0, &guiThreadInfo);
    if (guiThreadInfo.hwndCaret != nullptr && pUI->GetManager() != nullptr) {
      POINT ptCaret{guiThreadInfo.rcCaret.left, guiThreadInfo.rcCaret.top};
      ::ClientToScreen(guiThreadInfo.hwndCaret, &ptCaret);
      ::ScreenToClient(pUI->GetManager()->GetPaintWindow(), &ptCaret);
      if (::PtInRect(&rcPos, ptCaret)) {
        RECT rcCaret = guiThreadInfo.rcCaret;
        // Equal left and right edges reduce the caret to a vertical line: left 40, top 10, right
        // 42, bottom 26 leaves x = 40 from 10 to 26.
        rcCaret.right = rcCaret.left;
        UiRenderEngine::DrawLine(hDC, rcCaret, 1, 0xFF000000);
      }
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// CActiveXFrameWnd

CActiveXFrameWnd::CActiveXFrameWnd(CActiveXUI* pOwner) : m_dwRef(1), m_pOwner(pOwner), m_pActiveObject(nullptr) {}

CActiveXFrameWnd::~CActiveXFrameWnd() {
  if (m_pActiveObject != nullptr) m_pActiveObject->Release();
}

STDMETHODIMP_(ULONG) CActiveXFrameWnd::AddRef() { return ++m_dwRef; }

STDMETHODIMP_(ULONG) CActiveXFrameWnd::Release() {
  ULONG ulRef = --m_dwRef;
  if (ulRef == 0) delete this;
  return ulRef;
}

STDMETHODIMP CActiveXFrameWnd::QueryInterface(REFIID riid, LPVOID* ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame) {
    *ppvObject = static_cast<IOleInPlaceFrame*>(this);
  }
  if (*ppvObject == nullptr) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// Menu, status and modeless calls succeed without effect, since the frame shares none of these.
// RequestBorderSpace refuses, which tells the control to do without docked toolbars.
STDMETHODIMP CActiveXFrameWnd::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return S_OK; }
STDMETHODIMP CActiveXFrameWnd::SetMenu(HMENU, HOLEMENU, HWND) { return S_OK; }
STDMETHODIMP CActiveXFrameWnd::RemoveMenus(HMENU) { return S_OK; }
STDMETHODIMP CActiveXFrameWnd::SetStatusText(LPCOLESTR) { return S_OK; }
STDMETHODIMP CActiveXFrameWnd::EnableModeless(BOOL) { return S_OK; }
STDMETHODIMP CActiveXFrameWnd::TranslateAccelerator(LPMSG, WORD) { return S_FALSE; }
STDMETHODIMP CActiveXFrameWnd::GetBorder(LPRECT) { return S_OK; }
STDMETHODIMP CActiveXFrameWnd::RequestBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }
STDMETHODIMP CActiveXFrameWnd::SetBorderSpace(LPCBORDERWIDTHS) { return S_OK; }

STDMETHODIMP CActiveXFrameWnd::SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR) {
  // The new object gains its reference before the old one loses its own, so setting the same
  // object again cannot destroy it in between. Null just clears the pointer.
  if (pActiveObject != nullptr) pActiveObject->AddRef();
  if (m_pActiveObject != nullptr) m_pActiveObject->Release();
  m_pActiveObject = pActiveObject;
  return S_OK;
}

STDMETHODIMP CActiveXFrameWnd::GetWindow(HWND* phwnd) {
  if (phwnd == nullptr) return E_POINTER;
  CPaintManagerUI* pManager = m_pOwner != nullptr ? m_pOwner->GetManager() : nullptr;
  *phwnd = pManager != nullptr ? pManager->GetPaintWindow() : nullptr;
  return S_OK;
}

STDMETHODIMP CActiveXFrameWnd::ContextSensitiveHelp(BOOL) { return S_OK; }

// ---------------------------------------------------------------------------
// CActiveXEnum

CActiveXEnum::CActiveXEnum(IUnknown* pUnk) : m_dwRef(1), m_iPos(0), m_pUnk(pUnk) {
  if (m_pUnk != nullptr) m_pUnk->AddRef();
}

CActiveXEnum::~CActiveXEnum() {
  if (m_pUnk != nullptr) m_pUnk->Release();
}

STDMETHODIMP_(ULONG) CActiveXEnum::AddRef() { return ++m_dwRef; }

STDMETHODIMP_(ULONG) CActiveXEnum::Release() {
  LONG lRef = --m_dwRef;
  if (lRef == 0) delete this;
  return lRef;
}

STDMETHODIMP CActiveXEnum::QueryInterface(REFIID riid, LPVOID* ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (riid == IID_IUnknown || riid == IID_IEnumUnknown) *ppvObject = static_cast<IEnumUnknown*>(this);
  if (*ppvObject == nullptr) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// The sequence has one element. The first call after creation or Reset raises m_iPos from 0 to 1
// and hands out the control with a reference for the caller; the next reaches 2 and returns
// S_FALSE with a fetched count of 0.
STDMETHODIMP CActiveXEnum::Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) {
  if (pceltFetched != nullptr) *pceltFetched = 0;
  if (rgelt == nullptr) return E_POINTER;
  if (++m_iPos > 1 || celt == 0 || m_pUnk == nullptr) return S_FALSE;
  *rgelt = m_pUnk;
  (*rgelt)->AddRef();
  if (pceltFetched != nullptr) *pceltFetched = 1;
  return S_OK;
}

// Skipping 1 from the start sets m_iPos to 1, so the following Next reaches 2 and finds nothing.
STDMETHODIMP CActiveXEnum::Skip(ULONG celt) {
  m_iPos += static_cast<LONG>(celt);
  return S_OK;
}

STDMETHODIMP CActiveXEnum::Reset() {
  m_iPos = 0;
  return S_OK;
}

STDMETHODIMP CActiveXEnum::Clone(IEnumUnknown**) { return E_NOTIMPL; }

}  // namespace Tesva
