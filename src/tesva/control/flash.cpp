/*
 * Hosts the Flash control on top of CActiveXUI and serves as its event sink. DoCreateControl lets
 * the base create the control, then fetches the Flash interface and connects the sink;
 * ReleaseControl disconnects, drops the interface and lets the base go last. TranslateAccelerator
 * offers key messages to the control while the focus is inside the host window.
 */
#include "tesva/control/flash.h"

#include <ocidl.h>

#include <cwchar>

namespace Tesva {

const IID IID_IShockwaveFlash = {0xd27cdb6c, 0xae6d, 0x11cf, {0x96, 0xb8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID DIID__IShockwaveFlashEvents = {0xd27cdb6d, 0xae6d, 0x11cf, {0x96, 0xb8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

CFlashUI::CFlashUI() : m_pFlash(nullptr), m_dwRef(0), m_dwCookie(0) {
  CLSID clsid = IID_NULL;
  if (SUCCEEDED(::CLSIDFromString(L"{D27CDB6E-AE6D-11CF-96B8-444553540000}", &clsid))) m_clsid = clsid;
}

// The qualified name spells out that this class's version runs; virtual dispatch in a destructor
// goes no further down anyway.
CFlashUI::~CFlashUI() { CFlashUI::ReleaseControl(); }

const wchar_t* CFlashUI::GetClass() const { return L"FlashUI"; }

void* CFlashUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"Flash") == 0) return static_cast<CFlashUI*>(this);
  return CActiveXUI::GetInterface(pstrName);
}

bool CFlashUI::DoCreateControl() {
  if (!CActiveXUI::DoCreateControl()) return false;
  GetControl(IID_IShockwaveFlash, reinterpret_cast<LPVOID*>(&m_pFlash));
  RegisterEventHandler(TRUE);
  return true;
}

void CFlashUI::ReleaseControl() {
  // Disconnected first, while the control that holds the sink still exists.
  RegisterEventHandler(FALSE);
  if (m_pFlash != nullptr) {
    m_pFlash->Release();
    m_pFlash = nullptr;
  }
  // The Flash object goes with its control, as the browser's does.
  CActiveXUI::ReleaseControl();
}

HRESULT CFlashUI::RegisterEventHandler(BOOL inAdvise) {
  return AdviseEvents(DIID__IShockwaveFlashEvents, static_cast<IDispatch*>(this), inAdvise, m_dwCookie);
}

STDMETHODIMP_(ULONG) CFlashUI::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&m_dwRef)); }
// Reaching zero deletes nothing: the sink is the UI control itself, and its lifetime does not hang
// on COM references.
STDMETHODIMP_(ULONG) CFlashUI::Release() { return static_cast<ULONG>(::InterlockedDecrement(&m_dwRef)); }

STDMETHODIMP CFlashUI::QueryInterface(REFIID riid, LPVOID* ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  // The event interface is a dispinterface, called through IDispatch::Invoke, so the one IDispatch
  // pointer serves all three identities.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__IShockwaveFlashEvents) {
    *ppvObject = static_cast<IDispatch*>(this);
  }
  if (*ppvObject == nullptr) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP CFlashUI::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP CFlashUI::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP CFlashUI::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CFlashUI::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return S_OK; }

LRESULT CFlashUI::TranslateAccelerator(MSG* pMsg) {
  // S_FALSE tells the caller that the message was not taken; anything but a keyboard message gets
  // it straight away.
  if (pMsg == nullptr || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return S_FALSE;
  if (m_pFlash == nullptr) return E_FAIL;
  bool bInside = false;
  // The focus may sit in a window nested below the host, so the walk climbs the parents until it
  // meets the host or runs out.
  for (HWND hWnd = ::GetFocus(); hWnd != nullptr && !bInside; hWnd = ::GetParent(hWnd)) {
    bInside = (hWnd == GetHostWindow());
  }
  if (!bInside) return S_FALSE;
  IOleInPlaceActiveObject* pObj = nullptr;
  if (FAILED(m_pFlash->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<LPVOID*>(&pObj)))) return S_FALSE;
  HRESULT hr = pObj->TranslateAccelerator(pMsg);
  pObj->Release();
  return hr;
}

}  // namespace Tesva
