/*
 * Embeds an OLE control as an element of a skinned window. The class id is stored first; the
 * object is built at once or, by default, on the next SetPos. DoCreateControl creates the object
 * and its site, joins them and activates the control, during which the site fills m_hwndHost. From
 * then on a windowless control is served by DoPaint and MessageHandler, a windowed one by moving
 * and showing its host window. ReleaseControl takes the pair apart and also runs before each new
 * creation.
 */
#include "tesva/control/activex.h"

#include <ocidl.h>
#include <windowsx.h>

#include <cwchar>
#include <new>

#include "tesva/control/activex_site.h"
#include "tesva/core/paint_manager.h"

#include "platform/system_library.h"

namespace Tesva {
namespace {

typedef HRESULT(__stdcall* DllGetClassObjectFunc)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

// SetExtent takes HIMETRIC units of 0.01 mm, 2540 to the inch. At 96 pixels per inch, 192 pixels
// become 2540 * 192 / 96 = 5080; MulDiv keeps the product in 64 bits and rounds the quotient.
void PixelToHiMetric(const SIZEL* lpSizeInPix, LPSIZEL lpSizeInHiMetric) {
  HDC hDC = ::GetDC(nullptr);
  int nPixelsPerInchX = ::GetDeviceCaps(hDC, LOGPIXELSX);
  int nPixelsPerInchY = ::GetDeviceCaps(hDC, LOGPIXELSY);
  ::ReleaseDC(nullptr, hDC);
  lpSizeInHiMetric->cx = ::MulDiv(2540, lpSizeInPix->cx, nPixelsPerInchX);
  lpSizeInHiMetric->cy = ::MulDiv(2540, lpSizeInPix->cy, nPixelsPerInchY);
}

}  // namespace

CActiveXUI::CActiveXUI()
    : m_clsid(IID_NULL),
      m_bCreated(false),
      m_bDelayCreate(true),
      m_bMFC(false),
      m_pUnk(nullptr),
      m_pControl(nullptr),
      m_hwndHost(nullptr) {}

CActiveXUI::~CActiveXUI() { CActiveXUI::ReleaseControl(); }

const wchar_t* CActiveXUI::GetClass() const { return L"ActiveXUI"; }

void* CActiveXUI::GetInterface(const wchar_t* pstrName) {
  if (wcscmp(pstrName, L"ActiveX") == 0) return static_cast<CActiveXUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

void CActiveXUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  // Windowless, m_hwndHost is the paint window itself, and hiding that would hide the whole
  // skinned window. ShowWindow is therefore kept for a host window of the control's own.
  if (m_hwndHost != nullptr && m_pControl != nullptr && !m_pControl->m_bWindowless) {
    ::ShowWindow(m_hwndHost, IsVisible() ? SW_SHOW : SW_HIDE);
  }
}

void CActiveXUI::SetInternalVisible(bool bVisible) {
  CControlUI::SetInternalVisible(bVisible);
  if (m_hwndHost != nullptr && m_pControl != nullptr && !m_pControl->m_bWindowless) {
    ::ShowWindow(m_hwndHost, IsVisible() ? SW_SHOW : SW_HIDE);
  }
}

void CActiveXUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  // Creation waits for this point because activation passes m_rcItem to the control. The flag
  // records the attempt, not its success, so a failed creation is not repeated on every layout.
  if (!m_bCreated) DoCreateControl();
  if (m_pUnk == nullptr || m_pControl == nullptr) return;

  SIZEL hmSize{0, 0};
  SIZEL pxSize{m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top};
  PixelToHiMetric(&pxSize, &hmSize);
  m_pUnk->SetExtent(DVASPECT_CONTENT, &hmSize);
  if (m_pControl->m_pInPlaceObject != nullptr) {
    RECT rcItem = m_rcItem;
    // A windowed control fills its host window, so its rectangle starts at the origin: an item at
    // (100,50)-(400,250) becomes (0,0)-(300,200). A windowless one gets the item's rectangle
    // unchanged.
    if (!m_pControl->m_bWindowless) ::OffsetRect(&rcItem, -rcItem.left, -rcItem.top);
    m_pControl->m_pInPlaceObject->SetObjectRects(&rcItem, &rcItem);
  }
  if (!m_pControl->m_bWindowless && m_pControl->m_pWindow != nullptr) {
    ::MoveWindow(m_pControl->m_pWindow->GetHWND(), m_rcItem.left, m_rcItem.top, m_rcItem.right - m_rcItem.left,
                 m_rcItem.bottom - m_rcItem.top, TRUE);
  }
}

void CActiveXUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  CControlUI::Move(szOffset, bNeedInvalidate);
  if (m_pControl != nullptr && !m_pControl->m_bWindowless && m_pControl->m_pWindow != nullptr) {
    ::MoveWindow(m_pControl->m_pWindow->GetHWND(), m_rcItem.left, m_rcItem.top, m_rcItem.right - m_rcItem.left,
                 m_rcItem.bottom - m_rcItem.top, TRUE);
  }
}

bool CActiveXUI::DoPaint(HDC hDC, const RECT&, CControlUI*) {
  if (m_pControl != nullptr && m_pControl->m_bWindowless && m_pControl->m_pViewObject != nullptr) {
    RECTL rc{m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.bottom};
    m_pControl->m_pViewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, hDC, &rc, &rc, nullptr, 0);
  }
  return true;
}

void CActiveXUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (pstrValue == nullptr) pstrValue = L"";
  // Attribute order matters once delaycreate is off: clsid then creates at once, with the module
  // name known so far. With the default delay the name may follow, as long as it comes before
  // SetPos.
  if (wcscmp(pstrName, L"clsid") == 0) CreateControl(pstrValue);
  else if (wcscmp(pstrName, L"modulename") == 0) SetModuleName(pstrValue);
  else if (wcscmp(pstrName, L"delaycreate") == 0) SetDelayCreate(wcscmp(pstrValue, L"true") == 0);
  else CControlUI::SetAttribute(pstrName, pstrValue);
}

LRESULT CActiveXUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  if (m_pControl == nullptr) return 0;
  // Only a windowless control takes the paint window's messages; its in-place
  // object is then the windowless one.
  if (!m_pControl->m_bInPlaceActive || !m_pControl->m_bWindowless) return 0;
  if (m_pControl->m_pInPlaceObject == nullptr) return 0;
  if (!IsMouseEnabled() && uMsg >= WM_MOUSEFIRST && uMsg <= WM_MOUSELAST) return 0;
  bool bWasHandled = true;
  if ((uMsg >= WM_MOUSEFIRST && uMsg <= WM_MOUSELAST) || uMsg == WM_SETCURSOR) {
    // Mouse messages only go when the pointer is over the control's hit area
    // (or the control holds the capture).
    DWORD dwHitResult = m_pControl->m_bCaptured ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    if (dwHitResult == HITRESULT_OUTSIDE && m_pControl->m_pViewObject != nullptr) {
      // m_pViewObject may hold only an older view interface, so hit testing asks for IViewObjectEx
      // anew. Without it the result stays "outside" and the message is dropped, unless the control
      // has the capture.
      IViewObjectEx* pViewEx = nullptr;
      m_pControl->m_pViewObject->QueryInterface(IID_IViewObjectEx, reinterpret_cast<LPVOID*>(&pViewEx));
      if (pViewEx != nullptr) {
        POINT ptMouse{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT rcItem = m_rcItem;
        pViewEx->QueryHitPoint(DVASPECT_CONTENT, &rcItem, ptMouse, 0, &dwHitResult);
        pViewEx->Release();
      }
    }
    if (dwHitResult != HITRESULT_HIT) return 0;
    // The control still gets WM_SETCURSOR, but even its S_OK leaves the message reported as
    // unhandled; WM_HELP and WM_CONTEXTMENU below are treated alike.
    if (uMsg == WM_SETCURSOR) bWasHandled = false;
  } else if (uMsg >= WM_KEYFIRST && uMsg <= WM_KEYLAST) {
    if (!IsFocused()) return 0;
  } else if (uMsg == WM_HELP || uMsg == WM_CONTEXTMENU) {
    bWasHandled = false;
  } else {
    return 0;
  }
  LRESULT lResult = 0;
  HRESULT hr = m_pControl->m_pInPlaceObject->OnWindowMessage(uMsg, wParam, lParam, &lResult);
  if (hr == S_OK) bHandled = bWasHandled;
  return lResult;
}

bool CActiveXUI::IsDelayCreate() const { return m_bDelayCreate; }

void CActiveXUI::SetDelayCreate(bool bDelayCreate) {
  if (m_bDelayCreate == bDelayCreate) return;
  if (!bDelayCreate && !m_bCreated && m_clsid != IID_NULL) DoCreateControl();
  m_bDelayCreate = bDelayCreate;
}

bool CActiveXUI::IsMFC() const { return m_bMFC; }
void CActiveXUI::SetMFC(bool bMFC) { m_bMFC = bMFC; }

// A leading brace selects a class id in text form; anything else, such as L"Shell.Explorer", is
// looked up as a ProgID. Text that cannot be resolved ends as IID_NULL, which the overload
// refuses, leaving the present control alone.
bool CActiveXUI::CreateControl(const wchar_t* pstrCLSID) {
  CLSID clsid = IID_NULL;
  wchar_t szCLSID[100] = {0};
  wcsncpy(szCLSID, pstrCLSID != nullptr ? pstrCLSID : L"", 99);
  if (szCLSID[0] == L'{') {
    if (FAILED(::CLSIDFromString(szCLSID, &clsid))) clsid = IID_NULL;
  } else {
    if (FAILED(::CLSIDFromProgID(szCLSID, &clsid))) clsid = IID_NULL;
  }
  return CreateControl(clsid);
}

// True means the class id was accepted, not that the control exists: the result of DoCreateControl
// is not passed on. An earlier control stays until DoCreateControl releases it.
bool CActiveXUI::CreateControl(const CLSID& clsid) {
  if (clsid == IID_NULL) return false;
  m_bCreated = false;
  m_clsid = clsid;
  if (!m_bDelayCreate) DoCreateControl();
  return true;
}

// The order counts: the message filter goes first so that no message reaches a closing control,
// then the links to the object, and the site last, because closing can call back into it.
void CActiveXUI::ReleaseControl() {
  if (m_pManager != nullptr) m_pManager->RemoveMessageFilter(this);
  if (m_pUnk != nullptr) {
    IObjectWithSite* pSite = nullptr;
    m_pUnk->QueryInterface(IID_IObjectWithSite, reinterpret_cast<LPVOID*>(&pSite));
    if (pSite != nullptr) {
      pSite->SetSite(nullptr);
      pSite->Release();
    }
    if (!IsMFC()) m_pUnk->Close(OLECLOSE_NOSAVE);
    m_pUnk->SetClientSite(nullptr);
    m_pUnk->Release();
    m_pUnk = nullptr;
  }
  if (m_pControl != nullptr) {
    // The control may still hold references to the site, which can then outlive this element. With
    // the owner cleared, site methods that need it return an error instead of reaching back.
    m_pControl->m_pOwner = nullptr;
    m_pControl->Release();
    m_pControl = nullptr;
  }
  m_hwndHost = nullptr;
}

// After an early failure the members already filled stay, and the next ReleaseControl frees them.
// Otherwise the result is that of the last step: the activation verb or, where that gives none,
// the view query.
bool CActiveXUI::DoCreateControl() {
  ReleaseControl();
  m_bCreated = true;

  IOleControl* pOleControl = nullptr;
  HRESULT hr = E_FAIL;
  if (!m_sModuleName.IsEmpty()) {
    // The module stays loaded: the control's code lives in it. Named without
    // a folder, it comes from the system folder, never from the program's.
    HMODULE hModule = platform::LoadSystemLibrary(m_sModuleName);
    if (hModule != nullptr) {
      IClassFactory* pClassFactory = nullptr;
      auto pGetClassObject =
          reinterpret_cast<DllGetClassObjectFunc>(reinterpret_cast<void*>(::GetProcAddress(hModule, "DllGetClassObject")));
      if (pGetClassObject != nullptr) {
        hr = pGetClassObject(m_clsid, IID_IClassFactory, reinterpret_cast<LPVOID*>(&pClassFactory));
      }
      if (SUCCEEDED(hr) && pClassFactory != nullptr) {
        hr = pClassFactory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<LPVOID*>(&pOleControl));
      } else if (SUCCEEDED(hr)) {
        hr = E_FAIL;
      }
      if (pClassFactory != nullptr) pClassFactory->Release();
    }
  }
  if (FAILED(hr) || pOleControl == nullptr) {
    pOleControl = nullptr;
    hr = ::CoCreateInstance(m_clsid, nullptr, CLSCTX_ALL, IID_IOleControl, reinterpret_cast<LPVOID*>(&pOleControl));
  }
  if (FAILED(hr) || pOleControl == nullptr) return false;
  // Both ways of creation lead here; pOleControl only serves to obtain the IOleObject, whose
  // reference m_pUnk keeps.
  pOleControl->QueryInterface(IID_IOleObject, reinterpret_cast<LPVOID*>(&m_pUnk));
  pOleControl->Release();
  if (m_pUnk == nullptr) return false;

  m_pControl = new (std::nothrow) CActiveXCtrl();
  if (m_pControl == nullptr) return false;
  m_pControl->m_pOwner = this;
  DWORD dwMiscStatus = 0;
  m_pUnk->GetMiscStatus(DVASPECT_CONTENT, &dwMiscStatus);
  IOleClientSite* pOleClientSite = nullptr;
  m_pControl->QueryInterface(IID_IOleClientSite, reinterpret_cast<LPVOID*>(&pOleClientSite));

  // A control with this flag may consult its container while initialising, so it needs the client
  // site before InitNew; others get it afterwards.
  if ((dwMiscStatus & OLEMISC_SETCLIENTSITEFIRST) != 0) m_pUnk->SetClientSite(pOleClientSite);
  IPersistStreamInit* pPersistStreamInit = nullptr;
  m_pUnk->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<LPVOID*>(&pPersistStreamInit));
  if (pPersistStreamInit != nullptr) {
    hr = pPersistStreamInit->InitNew();
    pPersistStreamInit->Release();
  }
  if (FAILED(hr)) {
    pOleClientSite->Release();
    return false;
  }
  if ((dwMiscStatus & OLEMISC_SETCLIENTSITEFIRST) == 0) m_pUnk->SetClientSite(pOleClientSite);

  // The newest view interface is tried first. Each extends the older one, so whichever answers can
  // do the drawing.
  hr = m_pUnk->QueryInterface(IID_IViewObjectEx, reinterpret_cast<LPVOID*>(&m_pControl->m_pViewObject));
  if (FAILED(hr)) hr = m_pUnk->QueryInterface(IID_IViewObject2, reinterpret_cast<LPVOID*>(&m_pControl->m_pViewObject));
  if (FAILED(hr)) hr = m_pUnk->QueryInterface(IID_IViewObject, reinterpret_cast<LPVOID*>(&m_pControl->m_pViewObject));

  m_pUnk->SetHostNames(OLESTR("UIActiveX"), nullptr);
  if (m_pManager != nullptr) m_pManager->SendNotify(static_cast<CControlUI*>(this), L"showactivex", 0, 0, false);
  if ((dwMiscStatus & OLEMISC_INVISIBLEATRUNTIME) == 0 && m_pManager != nullptr) {
    try {
      RECT rcItem = m_rcItem;
      // During this call the control calls back into the site's in-place activation, which settles
      // windowless or windowed and sets m_hwndHost.
      hr = m_pUnk->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, pOleClientSite, 0, m_pManager->GetPaintWindow(), &rcItem);
    } catch (...) {
    }
  }
  IObjectWithSite* pSite = nullptr;
  m_pUnk->QueryInterface(IID_IObjectWithSite, reinterpret_cast<LPVOID*>(&pSite));
  if (pSite != nullptr) {
    pSite->SetSite(static_cast<IOleClientSite*>(m_pControl));
    pSite->Release();
  }
  pOleClientSite->Release();
  return SUCCEEDED(hr);
}

// E_PENDING says that there is no object yet, as before the first SetPos with delayed creation. On
// success the caller owns the returned reference.
HRESULT CActiveXUI::GetControl(const IID& iid, LPVOID* ppRet) {
  if (ppRet == nullptr) return E_POINTER;
  if (m_pUnk == nullptr) return E_PENDING;
  return m_pUnk->QueryInterface(iid, ppRet);
}

HRESULT CActiveXUI::AdviseEvents(const IID& events, IDispatch* sink, BOOL inAdvise, DWORD& cookie) {
  // Zero stands for no connection, so disconnecting a second time ends here: Unadvise below clears
  // the cookie whatever its result.
  if (!inAdvise && cookie == 0) return S_FALSE;
  IConnectionPointContainer* pCPC = nullptr;
  HRESULT hr = GetControl(IID_IConnectionPointContainer, reinterpret_cast<LPVOID*>(&pCPC));
  if (FAILED(hr) || pCPC == nullptr) return FAILED(hr) ? hr : E_NOINTERFACE;
  IConnectionPoint* pCP = nullptr;
  hr = pCPC->FindConnectionPoint(events, &pCP);
  if (SUCCEEDED(hr) && pCP != nullptr) {
    if (inAdvise) {
      hr = pCP->Advise(sink, &cookie);
    } else {
      hr = pCP->Unadvise(cookie);
      cookie = 0;
    }
    pCP->Release();
  }
  pCPC->Release();
  return hr;
}

}  // namespace Tesva
