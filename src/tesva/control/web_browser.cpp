/*
 * Puts the system browser into the control tree as an ActiveX control and stands on both sides of
 * it: calls go out through IWebBrowser2, while events, document UI questions, service requests and
 * commands come back to the same object. DoCreateControl fetches the browser interface, opens the
 * home page if asked to and subscribes to events; ReleaseControl unsubscribes before it lets the
 * browser go. Incoming calls with a matching handler method go to m_pWebBrowserEventHandler when
 * one is set, and otherwise get a fixed default answer. Script errors and security questions are
 * answered here without the handler.
 */
#include "tesva/control/web_browser.h"

#include <exdispid.h>
#include <mshtml.h>

#include <cwchar>

#include "tesva/core/paint_manager.h"

namespace Tesva {
namespace {

// mingw declares this command group but its libraries do not define it.
const GUID kCgidDocHostCommandHandler = {0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};
// ICustomDoc, likewise declared without a definition.
const IID kIidCustomDoc = {0x3050f3f0, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// GetHostInfo ORs both bits into the flags it is given, so the inner and the outer border go
// together.
const DOCHOSTUIFLAG kNo3dBorders = static_cast<DOCHOSTUIFLAG>(DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_NO3DOUTERBORDER);

// Reads one property of a script-error event object; the value only has to
// be fetched for the browser to count the error as handled.
void ReadEventProperty(IDispatch* pEvent, const wchar_t* name) {
  DISPID id = 0;
  // GetIDsOfNames is declared with non-const strings although it only reads them, hence the cast.
  OLECHAR* names[1] = {const_cast<OLECHAR*>(name)};
  // An object without this property is skipped; the caller goes on with the next name.
  if (FAILED(pEvent->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) return;
  DISPPARAMS params{};
  // Must be initialised before use: VariantClear below looks at the type field and would free
  // whatever a stray value there suggests. After a successful read it releases what came back, for
  // example the string of errorMessage.
  VARIANT value;
  ::VariantInit(&value);
  // The result code is dropped because the value is thrown away either way.
  pEvent->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &params, &value, nullptr, nullptr);
  ::VariantClear(&value);
}

}  // namespace

CWebBrowserUI::CWebBrowserUI()
    : m_pWebBrowser2(nullptr), m_dwRef(0), m_dwCookie(0), m_bAutoNavi(false), m_pWebBrowserEventHandler(nullptr) {
  // Set at construction, so the class id is in place before an attribute or a creation call can
  // run.
  m_clsid = CLSID_WebBrowser;
}

// The release has to run here, while the members still exist. Once the base destructor runs, a
// virtual ReleaseControl no longer reaches this override, and the event subscription and browser
// reference would be left behind.
CWebBrowserUI::~CWebBrowserUI() { CWebBrowserUI::ReleaseControl(); }

const wchar_t* CWebBrowserUI::GetClass() const { return L"WebBrowserUI"; }

// The result is a void pointer made from a CWebBrowserUI pointer. With several base classes the
// addresses of the parts differ, so the caller must cast back to exactly that type.
void* CWebBrowserUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"WebBrowser") == 0) return static_cast<CWebBrowserUI*>(this);
  return CActiveXUI::GetInterface(pstrName);
}

// Both values are only stored; DoCreateControl reads them, so a change made later has no effect on
// a browser that already exists.
void CWebBrowserUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  // A null value acts as an empty one: it clears the home page, or turns automatic navigation off,
  // since only the word "true" in any case turns it on ("1" gives false).
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"homepage") == 0) m_sHomePage = pstrValue;
  else if (_wcsicmp(pstrName, L"autonavi") == 0) m_bAutoNavi = (_wcsicmp(pstrValue, L"true") == 0);
  else CActiveXUI::SetAttribute(pstrName, pstrValue);
}

void CWebBrowserUI::Navigate2(const wchar_t* lpszUrl) {
  // Before creation and after ReleaseControl there is no browser, and the call does nothing.
  if (lpszUrl == nullptr || m_pWebBrowser2 == nullptr) return;
  VARIANT url;
  ::VariantInit(&url);
  url.vt = VT_BSTR;
  // The URL travels as a BSTR inside a VARIANT, which owns the copy; the VariantClear at the end
  // frees it.
  url.bstrVal = ::SysAllocString(lpszUrl);
  VARIANT empty;
  ::VariantInit(&empty);
  // The four empty variants stand for the optional flags, target frame, post data and headers.
  // They hold nothing, so only the URL variant needs clearing.
  m_pWebBrowser2->Navigate2(&url, &empty, &empty, &empty, &empty);
  ::VariantClear(&url);
}

// The base class has to create the control first, because the browser interface and the event
// connection are both obtained from it. If that fails nothing is registered here.
bool CWebBrowserUI::DoCreateControl() {
  if (!CActiveXUI::DoCreateControl()) return false;
  // Puts this object among those offered keyboard messages; ReleaseControl takes it out again.
  if (m_pManager != nullptr) m_pManager->AddTranslateAccelerator(this);
  // The pointer obtained here is a counted reference that ReleaseControl gives back. Code that
  // uses it tests for null.
  GetControl(IID_IWebBrowser2, reinterpret_cast<LPVOID*>(&m_pWebBrowser2));
  // Needs both settings: automatic navigation without a home page, or a home page without
  // automatic navigation, leaves the page to a later Navigate2 call.
  if (m_bAutoNavi && !m_sHomePage.IsEmpty()) Navigate2(m_sHomePage);
  RegisterEventHandler(TRUE);
  return true;
}

// Can run more than once, for instance by an explicit call and then again from the destructor, so
// each step must tolerate having been done already.
void CWebBrowserUI::ReleaseControl() {
  m_bCreated = false;
  if (m_pManager != nullptr) m_pManager->RemoveTranslateAccelerator(this);
  // The subscription is ended while the control still exists, since it is the control that holds
  // the connection.
  RegisterEventHandler(FALSE);
  // The browser goes with its control: a control created again (a new class
  // id) must not leave the old browser running behind it.
  if (m_pWebBrowser2 != nullptr) {
    m_pWebBrowser2->Release();
    // Cleared so that a second release does not give the reference back twice, and so that
    // Navigate2 and the key handling see that no browser is left.
    m_pWebBrowser2 = nullptr;
  }
  // Comes last: the steps above still need the control that the base class lets go of.
  CActiveXUI::ReleaseControl();
}

// One routine serves both directions. The cookie identifies the connection made by TRUE and is
// needed again by FALSE, so it lives in a member between the two calls. The cast picks the
// IDispatch part as the sink, because this object contains several COM base parts.
HRESULT CWebBrowserUI::RegisterEventHandler(BOOL inAdvise) {
  return AdviseEvents(DIID_DWebBrowserEvents2, static_cast<IDispatch*>(this), inAdvise, m_dwCookie);
}

HRESULT CWebBrowserUI::Download(IMoniker* pmk, IBindCtx* pbc, DWORD dwBindVerb, LONG grfBINDF, BINDINFO* pBindInfo,
                                LPCOLESTR pszHeaders, LPCOLESTR pszRedir, UINT uiCP) {
  // Without a handler the call reports success and starts nothing.
  if (m_pWebBrowserEventHandler == nullptr) return S_OK;
  return m_pWebBrowserEventHandler->Download(this, pmk, pbc, dwBindVerb, grfBINDF, pBindInfo, pszHeaders, pszRedir, uiCP);
}

// --- IUnknown: the control tree owns this object, so the count never frees it.

STDMETHODIMP_(ULONG) CWebBrowserUI::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&m_dwRef)); }
// The count starts at 0, so 0 is the normal state of a living object: AddRef returns 1, the
// matching Release returns 0, and nothing is deleted.
STDMETHODIMP_(ULONG) CWebBrowserUI::Release() { return static_cast<ULONG>(::InterlockedDecrement(&m_dwRef)); }

// Follows the COM contract: the output is null unless an interface is found, and a returned
// pointer carries a reference that the caller must release.
STDMETHODIMP CWebBrowserUI::QueryInterface(REFIID riid, LPVOID* ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  // Each interface has its own part inside the object with its own function table, so the cast
  // must name it exactly; storing plain "this" would hand out the wrong table. IUnknown is always
  // answered with the IDispatch part, since COM compares that pointer to tell whether two
  // interfaces belong to one object.
  if (riid == IID_IDocHostUIHandler) *ppvObject = static_cast<IDocHostUIHandler*>(this);
  else if (riid == IID_IDispatch || riid == IID_IUnknown) *ppvObject = static_cast<IDispatch*>(this);
  else if (riid == IID_IServiceProvider) *ppvObject = static_cast<IServiceProvider*>(this);
  else if (riid == IID_IInternetSecurityManager) *ppvObject = static_cast<IInternetSecurityManager*>(this);
  else if (riid == IID_IOleCommandTarget) *ppvObject = static_cast<IOleCommandTarget*>(this);
  if (*ppvObject == nullptr) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// --- IDispatch: browser events.

STDMETHODIMP CWebBrowserUI::GetTypeInfoCount(UINT* iTInfo) {
  if (iTInfo != nullptr) *iTInfo = 0;
  return E_NOTIMPL;
}
STDMETHODIMP CWebBrowserUI::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
// Name lookup is not offered: the browser reports events through Invoke with predefined ids.
STDMETHODIMP CWebBrowserUI::GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) { return E_NOTIMPL; }

// Turns an event id and its argument array into a typed handler call. COM passes the arguments in
// reverse, so rgvarg[0] is the last one: of the seven for BeforeNavigate2, a[6] is the browser
// object and a[0] the cancel flag.
STDMETHODIMP CWebBrowserUI::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD, DISPPARAMS* pDispParams, VARIANT*,
                                   EXCEPINFO*, UINT*) {
  // This parameter is reserved in IDispatch and has to be IID_NULL.
  if (riid != IID_NULL) return E_INVALIDARG;
  // Each event reads a fixed number of arguments; a shorter list is refused
  // rather than read past its end.
  auto args = [pDispParams](UINT n) { return pDispParams != nullptr && pDispParams->rgvarg != nullptr && pDispParams->cArgs >= n; };
  switch (dispIdMember) {
    // Accepted and ignored: it returns S_OK rather than being reported as an unknown member.
    case DISPID_STATUSTEXTCHANGE: break;
    case DISPID_BEFORENAVIGATE2:
      // The length is tested before the handler, so a short list is refused whether or not one is
      // set.
      if (!args(7)) return E_INVALIDARG;
      if (m_pWebBrowserEventHandler != nullptr) {
        VARIANTARG* a = pDispParams->rgvarg;
        // The cancel flag goes on as a pointer into the browser's own variable, so a handler that
        // writes VARIANT_TRUE through it stops the navigation.
        m_pWebBrowserEventHandler->BeforeNavigate2(this, a[6].pdispVal, a[5].pvarVal, a[4].pvarVal, a[3].pvarVal,
                                                   a[2].pvarVal, a[1].pvarVal, a[0].pboolVal);
      }
      break;
    case DISPID_COMMANDSTATECHANGE:
      if (!args(2)) return E_INVALIDARG;
      if (m_pWebBrowserEventHandler != nullptr) {
        m_pWebBrowserEventHandler->CommandStateChange(this, pDispParams->rgvarg[1].lVal, pDispParams->rgvarg[0].boolVal);
      }
      break;
    case DISPID_NAVIGATECOMPLETE2:
      if (!args(2)) return E_INVALIDARG;
      // Goes through the member function even without a handler, because the new document must be
      // set up in either case.
      NavigateComplete2(pDispParams->rgvarg[1].pdispVal, pDispParams->rgvarg[0].pvarVal);
      break;
    case DISPID_NAVIGATEERROR:
      if (!args(5)) return E_INVALIDARG;
      if (m_pWebBrowserEventHandler != nullptr) {
        VARIANTARG* a = pDispParams->rgvarg;
        m_pWebBrowserEventHandler->NavigateError(this, a[4].pdispVal, a[3].pvarVal, a[2].pvarVal, a[1].pvarVal, a[0].pboolVal);
      }
      break;
    case DISPID_NEWWINDOW3:
      if (!args(5)) return E_INVALIDARG;
      if (m_pWebBrowserEventHandler != nullptr) {
        VARIANTARG* a = pDispParams->rgvarg;
        // The first argument is a place for the handler to store the browser object that is to
        // receive the new window; the last two strings are the address of the opening page and the
        // address to open.
        m_pWebBrowserEventHandler->NewWindow3(this, a[4].ppdispVal, a[3].pboolVal, a[2].uintVal, a[1].bstrVal, a[0].bstrVal);
      }
      break;
    case DISPID_TITLECHANGE:
      if (!args(1)) return E_INVALIDARG;
      if (m_pWebBrowserEventHandler != nullptr) m_pWebBrowserEventHandler->TitleChange(this, pDispParams->rgvarg[0].bstrVal);
      break;
    case DISPID_DOCUMENTCOMPLETE:
      if (!args(2)) return E_INVALIDARG;
      if (m_pWebBrowserEventHandler != nullptr) {
        m_pWebBrowserEventHandler->DocumentComplete(this, pDispParams->rgvarg[1].pdispVal, pDispParams->rgvarg[0].pvarVal);
      }
      break;
    // An event not listed above is answered as an unknown member.
    default: return DISP_E_MEMBERNOTFOUND;
  }
  return S_OK;
}

void CWebBrowserUI::NavigateComplete2(IDispatch* pDisp, VARIANT*& url) {
  // Each new document needs this control as its UI handler again, or it
  // shows borders and script-error dialogs.
  if (m_pWebBrowser2 != nullptr) {
    IDispatch* spDoc = nullptr;
    // The result code is not looked at; a failed call leaves the pointer null, and the test below
    // covers that.
    m_pWebBrowser2->get_Document(&spDoc);
    if (spDoc != nullptr) {
      ICustomDoc* spCustomDoc = nullptr;
      spDoc->QueryInterface(kIidCustomDoc, reinterpret_cast<LPVOID*>(&spCustomDoc));
      // Stays null for a document that does not offer ICustomDoc; such a document keeps its own UI
      // behaviour.
      if (spCustomDoc != nullptr) {
        spCustomDoc->SetUIHandler(static_cast<IDocHostUIHandler*>(this));
        // Both interfaces obtained here are counted references and are given back once the handler
        // is installed.
        spCustomDoc->Release();
      }
      spDoc->Release();
    }
  }
  // Told last, so the document is already set up when the handler runs.
  if (m_pWebBrowserEventHandler != nullptr) m_pWebBrowserEventHandler->NavigateComplete2(this, pDisp, url);
}

// --- IDocHostUIHandler

STDMETHODIMP CWebBrowserUI::ShowContextMenu(DWORD dwID, POINT* pptPosition, IUnknown* pCommandTarget,
                                            IDispatch* pDispatchObjectHit) {
  if (m_pWebBrowserEventHandler != nullptr) {
    return m_pWebBrowserEventHandler->ShowContextMenu(this, dwID, pptPosition, pCommandTarget, pDispatchObjectHit);
  }
  // S_FALSE says the host has shown no menu, so the browser opens its own. A handler that returns
  // S_OK suppresses it.
  return S_FALSE;
}

STDMETHODIMP CWebBrowserUI::GetHostInfo(DOCHOSTUIINFO* pInfo) {
  // Set before the handler is asked, so a handler sees the border flags in the structure and can
  // add to them or remove them. ORing keeps the bits that were already there.
  if (pInfo != nullptr) pInfo->dwFlags |= kNo3dBorders;
  if (m_pWebBrowserEventHandler != nullptr) return m_pWebBrowserEventHandler->GetHostInfo(this, pInfo);
  return S_OK;
}

STDMETHODIMP CWebBrowserUI::ShowUI(DWORD dwID, IOleInPlaceActiveObject* pActiveObject, IOleCommandTarget* pCommandTarget,
                                   IOleInPlaceFrame* pFrame, IOleInPlaceUIWindow* pDoc) {
  if (m_pWebBrowserEventHandler != nullptr) {
    return m_pWebBrowserEventHandler->ShowUI(this, dwID, pActiveObject, pCommandTarget, pFrame, pDoc);
  }
  // S_OK tells the browser that the host has taken care of menus and toolbars, so it adds none of
  // its own.
  return S_OK;
}

STDMETHODIMP CWebBrowserUI::HideUI() {
  if (m_pWebBrowserEventHandler != nullptr) return m_pWebBrowserEventHandler->HideUI(this);
  return S_OK;
}

STDMETHODIMP CWebBrowserUI::UpdateUI() {
  if (m_pWebBrowserEventHandler != nullptr) return m_pWebBrowserEventHandler->UpdateUI(this);
  return S_OK;
}

// This and the three notifications after it return the handler's answer unchanged, or E_NOTIMPL
// when there is no handler.
STDMETHODIMP CWebBrowserUI::EnableModeless(BOOL fEnable) {
  if (m_pWebBrowserEventHandler != nullptr) return m_pWebBrowserEventHandler->EnableModeless(this, fEnable);
  return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::OnDocWindowActivate(BOOL fActivate) {
  if (m_pWebBrowserEventHandler != nullptr) return m_pWebBrowserEventHandler->OnDocWindowActivate(this, fActivate);
  return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::OnFrameWindowActivate(BOOL fActivate) {
  if (m_pWebBrowserEventHandler != nullptr) return m_pWebBrowserEventHandler->OnFrameWindowActivate(this, fActivate);
  return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fFrameWindow) {
  if (m_pWebBrowserEventHandler != nullptr) {
    return m_pWebBrowserEventHandler->ResizeBorder(this, prcBorder, pUIWindow, fFrameWindow);
  }
  return E_NOTIMPL;
}

// Called by the browser for a key it is about to process, unlike the one-argument overload below,
// which passes a message into the browser. S_FALSE lets the browser treat the key as usual.
STDMETHODIMP CWebBrowserUI::TranslateAccelerator(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID) {
  if (m_pWebBrowserEventHandler != nullptr) {
    return m_pWebBrowserEventHandler->TranslateAccelerator(this, lpMsg, pguidCmdGroup, nCmdID);
  }
  return S_FALSE;
}

STDMETHODIMP CWebBrowserUI::GetOptionKeyPath(LPOLESTR* pchKey, DWORD dwReserved) {
  if (m_pWebBrowserEventHandler != nullptr) return m_pWebBrowserEventHandler->GetOptionKeyPath(this, pchKey, dwReserved);
  return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::GetDropTarget(IDropTarget* pDropTarget, IDropTarget** ppDropTarget) {
  if (m_pWebBrowserEventHandler != nullptr) {
    return m_pWebBrowserEventHandler->GetDropTarget(this, pDropTarget, ppDropTarget);
  }
  return S_FALSE;
}

// Supplies the object that page scripts reach as window.external; only a handler can provide one.
STDMETHODIMP CWebBrowserUI::GetExternal(IDispatch** ppDispatch) {
  if (m_pWebBrowserEventHandler != nullptr) return m_pWebBrowserEventHandler->GetExternal(this, ppDispatch);
  return S_FALSE;
}

STDMETHODIMP CWebBrowserUI::TranslateUrl(DWORD dwTranslate, OLECHAR* pchURLIn, OLECHAR** ppchURLOut) {
  if (m_pWebBrowserEventHandler != nullptr) {
    return m_pWebBrowserEventHandler->TranslateUrl(this, dwTranslate, pchURLIn, ppchURLOut);
  }
  // A null output means the address is used as it stands. This line runs only without a handler,
  // so a handler has to set the output itself.
  if (ppchURLOut != nullptr) *ppchURLOut = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::FilterDataObject(IDataObject* pDO, IDataObject** ppDORet) {
  if (m_pWebBrowserEventHandler != nullptr) return m_pWebBrowserEventHandler->FilterDataObject(this, pDO, ppDORet);
  // Null likewise says that no replacement data object is supplied.
  if (ppDORet != nullptr) *ppDORet = nullptr;
  return E_NOTIMPL;
}

// --- IServiceProvider

STDMETHODIMP CWebBrowserUI::QueryService(REFGUID guidService, REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  // Both ids must name the security manager. The object then answers such questions itself, and
  // its replies send each one on to the default manager.
  if (guidService == IID_IInternetSecurityManager && riid == IID_IInternetSecurityManager) {
    *ppvObject = static_cast<IInternetSecurityManager*>(this);
    // The returned pointer counts as a reference that the caller will release.
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

// --- IOleCommandTarget

STDMETHODIMP CWebBrowserUI::QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) { return OLECMDERR_E_NOTSUPPORTED; }

STDMETHODIMP CWebBrowserUI::Exec(const GUID* pguidCmdGroup, DWORD nCmdID, DWORD, VARIANTARG* pvaIn, VARIANTARG* pvaOut) {
  // The group is compared by value, not by address. A null group, which stands for the standard
  // commands, is refused in the same way as a foreign one.
  if (pguidCmdGroup == nullptr || *pguidCmdGroup != kCgidDocHostCommandHandler) return OLECMDERR_E_UNKNOWNGROUP;
  if (nCmdID != OLECMDID_SHOWSCRIPTERROR) return OLECMDERR_E_NOTSUPPORTED;

  // A script error: read its details from the document's current event so
  // the browser sees it handled, then let the scripts run on without a
  // dialog.
  IHTMLDocument2* pDoc = nullptr;
  // IDispatch derives from IUnknown and both pointers share one place in the variant, so punkVal
  // can be read for either type.
  if (pvaIn != nullptr && (pvaIn->vt == VT_UNKNOWN || pvaIn->vt == VT_DISPATCH) && pvaIn->punkVal != nullptr) {
    pvaIn->punkVal->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<LPVOID*>(&pDoc));
  }
  if (pDoc != nullptr) {
    IHTMLWindow2* pWindow = nullptr;
    pDoc->get_parentWindow(&pWindow);
    if (pWindow != nullptr) {
      IHTMLEventObj* pEvent = nullptr;
      // The error details are those of the window's current event, so they can be read only while
      // this call is running.
      pWindow->get_event(&pEvent);
      if (pEvent != nullptr) {
        for (const wchar_t* name : {L"errorLine", L"errorCharacter", L"errorCode", L"errorMessage", L"errorUrl"}) {
          ReadEventProperty(pEvent, name);
        }
        pEvent->Release();
      }
      pWindow->Release();
    }
    pDoc->Release();
  }
  // The answer is given even if no details could be read. VARIANT_TRUE means that scripts keep
  // running, and S_OK that the error was dealt with. The output is cleared first because it may
  // still hold a value.
  if (pvaOut != nullptr) {
    ::VariantClear(pvaOut);
    pvaOut->vt = VT_BOOL;
    pvaOut->boolVal = VARIANT_TRUE;
  }
  return S_OK;
}

// --- ITranslateAccelerator: keys typed inside the browser reach it first.

LRESULT CWebBrowserUI::TranslateAccelerator(MSG* pMsg) {
  // Only keyboard messages are of interest; S_FALSE leaves the rest to normal processing.
  if (pMsg == nullptr || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return S_FALSE;
  if (m_pWebBrowser2 == nullptr) return E_FAIL;
  bool bInside = false;
  // Climbs from the focused window through its parents. The focus usually sits in a window nested
  // inside the browser, so comparing it directly with the host window would miss it. If the climb
  // ends without meeting the host, the key belongs to another control and is left alone.
  for (HWND hWnd = ::GetFocus(); hWnd != nullptr && !bInside; hWnd = ::GetParent(hWnd)) {
    bInside = (hWnd == GetHostWindow());
  }
  if (!bInside) return S_FALSE;
  IOleInPlaceActiveObject* pObj = nullptr;
  if (FAILED(m_pWebBrowser2->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<LPVOID*>(&pObj)))) return S_FALSE;
  // The answer goes back unchanged: S_OK means that the browser used the key up, for example Tab
  // moving between links.
  HRESULT hr = pObj->TranslateAccelerator(pMsg);
  pObj->Release();
  return hr;
}

// --- IInternetSecurityManager

STDMETHODIMP CWebBrowserUI::SetSecuritySite(IInternetSecurityMgrSite*) { return INET_E_DEFAULT_ACTION; }
STDMETHODIMP CWebBrowserUI::GetSecuritySite(IInternetSecurityMgrSite** ppSite) {
  // Outputs are cleared although the answer is the default action, so a caller that looks at them
  // finds no leftover value.
  if (ppSite != nullptr) *ppSite = nullptr;
  return INET_E_DEFAULT_ACTION;
}
STDMETHODIMP CWebBrowserUI::MapUrlToZone(LPCWSTR, DWORD*, DWORD) { return INET_E_DEFAULT_ACTION; }
STDMETHODIMP CWebBrowserUI::GetSecurityId(LPCWSTR, BYTE*, DWORD*, DWORD_PTR) { return INET_E_DEFAULT_ACTION; }
// INET_E_DEFAULT_ACTION neither allows nor forbids: the system's own zone settings decide about
// the action.
STDMETHODIMP CWebBrowserUI::ProcessUrlAction(LPCWSTR, DWORD, BYTE*, DWORD, BYTE*, DWORD, DWORD, DWORD) {
  return INET_E_DEFAULT_ACTION;
}
STDMETHODIMP CWebBrowserUI::QueryCustomPolicy(LPCWSTR, REFGUID, BYTE** ppPolicy, DWORD* pcbPolicy, BYTE*, DWORD, DWORD) {
  if (ppPolicy != nullptr) *ppPolicy = nullptr;
  if (pcbPolicy != nullptr) *pcbPolicy = 0;
  return INET_E_DEFAULT_ACTION;
}
STDMETHODIMP CWebBrowserUI::SetZoneMapping(DWORD, LPCWSTR, DWORD) { return INET_E_DEFAULT_ACTION; }
STDMETHODIMP CWebBrowserUI::GetZoneMappings(DWORD, IEnumString** ppenumString, DWORD) {
  if (ppenumString != nullptr) *ppenumString = nullptr;
  return INET_E_DEFAULT_ACTION;
}

}  // namespace Tesva
