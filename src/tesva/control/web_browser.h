/*
 * Declares a browser control and the handler class through which an application can watch or
 * replace its behaviour. The browser calls CWebBrowserUI through several COM interfaces, and the
 * control passes navigation events and document UI questions on to the handler, with itself as the
 * first argument. The handler is a plain pointer that the control never deletes, so it must live
 * as long as it is set. The browser interface exists only between DoCreateControl and
 * ReleaseControl.
 */
#pragma once
// The system web browser control in a skinned window: navigates to a home
// page, hosts the document without 3-D borders and without script-error
// dialogs, passes its navigation events to an optional handler and feeds it
// the keys typed while it has the focus.
#include <ole2.h>
#include <docobj.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <urlmon.h>

#include "tesva/control/activex.h"

namespace Tesva {

// Declared ahead because the handler's methods take a pointer to the control, while the control in
// turn holds a pointer to a handler.
class CWebBrowserUI;

// Receives the browser's events; every operation gets the browser control
// first. The defaults are what the control does without a handler.
class IWebBrowserEventHandler {
 public:
  virtual ~IWebBrowserEventHandler() = default;
  // After the control come the browser object, address, flags, target frame, post data, headers
  // and the cancel flag. Writing VARIANT_TRUE through the last one stops the navigation.
  virtual void BeforeNavigate2(CWebBrowserUI*, IDispatch*, VARIANT*&, VARIANT*&, VARIANT*&, VARIANT*&, VARIANT*&,
                               VARIANT_BOOL*&) {}
  // The fourth value after the control is the status code of the failure; setting the cancel flag
  // keeps the browser from showing its error page.
  virtual void NavigateError(CWebBrowserUI*, IDispatch*, VARIANT*&, VARIANT*&, VARIANT*&, VARIANT_BOOL*&) {}
  // Called after the control has become the UI handler of the new document.
  virtual void NavigateComplete2(CWebBrowserUI*, IDispatch*, VARIANT*&) {}
  // Kept so that the slots after it stay where handlers expect them; no
  // event reaches it.
  virtual void ReservedSlot(CWebBrowserUI*) {}
  // To direct the new window into another browser, store its object through the second parameter;
  // to block it, set the cancel flag.
  virtual void NewWindow3(CWebBrowserUI*, IDispatch**, VARIANT_BOOL*&, DWORD, BSTR, BSTR) {}
  virtual void CommandStateChange(CWebBrowserUI*, long, VARIANT_BOOL) {}
  virtual void TitleChange(CWebBrowserUI*, BSTR) {}
  // Fires for frames as well as for the page; the object passed in tells which of them has
  // finished.
  virtual void DocumentComplete(CWebBrowserUI*, IDispatch*, VARIANT*&) {}

  // From here on the results go back to the browser unchanged, so an override replaces the default
  // answer completely and has to follow the COM meaning of S_OK and S_FALSE.
  virtual HRESULT ShowContextMenu(CWebBrowserUI*, DWORD, POINT*, IUnknown*, IDispatch*) { return S_FALSE; }
  // The structure already carries the flags that turn the 3-D borders off.
  virtual HRESULT GetHostInfo(CWebBrowserUI*, DOCHOSTUIINFO*) { return S_OK; }
  virtual HRESULT ShowUI(CWebBrowserUI*, DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                         IOleInPlaceUIWindow*) {
    return S_OK;
  }
  virtual HRESULT HideUI(CWebBrowserUI*) { return S_OK; }
  virtual HRESULT UpdateUI(CWebBrowserUI*) { return S_OK; }
  virtual HRESULT EnableModeless(CWebBrowserUI*, BOOL) { return E_NOTIMPL; }
  virtual HRESULT OnDocWindowActivate(CWebBrowserUI*, BOOL) { return E_NOTIMPL; }
  virtual HRESULT OnFrameWindowActivate(CWebBrowserUI*, BOOL) { return E_NOTIMPL; }
  virtual HRESULT ResizeBorder(CWebBrowserUI*, LPCRECT, IOleInPlaceUIWindow*, BOOL) { return E_NOTIMPL; }
  virtual HRESULT TranslateAccelerator(CWebBrowserUI*, LPMSG, const GUID*, DWORD) { return S_FALSE; }
  virtual HRESULT GetOptionKeyPath(CWebBrowserUI*, LPOLESTR*, DWORD) { return E_NOTIMPL; }
  virtual HRESULT GetDropTarget(CWebBrowserUI*, IDropTarget*, IDropTarget**) { return S_FALSE; }
  virtual HRESULT GetExternal(CWebBrowserUI*, IDispatch**) { return S_FALSE; }
  // An override must set the output itself: the control clears it only when no handler is
  // installed.
  virtual HRESULT TranslateUrl(CWebBrowserUI*, DWORD, OLECHAR*, OLECHAR** ppchURLOut) {
    if (ppchURLOut != nullptr) *ppchURLOut = nullptr;
    return E_NOTIMPL;
  }
  // The same rule for the output applies here.
  virtual HRESULT FilterDataObject(CWebBrowserUI*, IDataObject*, IDataObject** ppDORet) {
    if (ppDORet != nullptr) *ppDORet = nullptr;
    return E_NOTIMPL;
  }
  virtual HRESULT Download(CWebBrowserUI*, IMoniker*, IBindCtx*, DWORD, LONG, BINDINFO*, LPCOLESTR, LPCOLESTR, UINT) {
    return S_OK;
  }
};

// Each COM interface in the base list brings its own IUnknown, and the single AddRef, Release and
// QueryInterface below override all of them. A direct conversion of this class to IUnknown is
// ambiguous for that reason; go through one named interface, as the event subscription does with
// IDispatch.
class CWebBrowserUI : public CActiveXUI,
                      public IDocHostUIHandler,
                      public IServiceProvider,
                      public IOleCommandTarget,
                      public IDispatch,
                      public ITranslateAccelerator,
                      public IInternetSecurityManager {
 public:
  CWebBrowserUI();
  ~CWebBrowserUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void ReleaseControl() override;
  bool DoCreateControl() override;
  // Virtual, so a derived control can take over downloads without a handler.
  virtual HRESULT Download(IMoniker* pmk, IBindCtx* pbc, DWORD dwBindVerb, LONG grfBINDF, BINDINFO* pBindInfo,
                           LPCOLESTR pszHeaders, LPCOLESTR pszRedir, UINT uiCP);

  // Only stores the address; it is opened by the next DoCreateControl if automatic navigation is
  // on. To go somewhere now, call Navigate2.
  void SetHomePage(const wchar_t* lpszUrl) { m_sHomePage = lpszUrl; }
  const wchar_t* GetHomePage() const { return m_sHomePage; }
  void SetAutoNavigation(bool bAuto = true) { m_bAutoNavi = bAuto; }
  bool IsAutoNavigation() const { return m_bAutoNavi; }
  // The control does not take ownership. Passing null brings back the default answers, and has to
  // happen before a handler dies earlier than the control.
  void SetWebBrowserEventHandler(IWebBrowserEventHandler* pEventHandler) { m_pWebBrowserEventHandler = pEventHandler; }
  IWebBrowserEventHandler* GetWebBrowserEventHandler() const { return m_pWebBrowserEventHandler; }
  // A borrowed pointer without an added reference: null until the control is created and again
  // after its release. Code that keeps it longer needs its own AddRef.
  IWebBrowser2* GetWebBrowser2() const { return m_pWebBrowser2; }
  void Navigate2(const wchar_t* lpszUrl);

  // IUnknown
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(QueryInterface)(REFIID riid, LPVOID* ppvObject) override;

  // IDispatch: the browser's event sink.
  STDMETHOD(GetTypeInfoCount)(UINT* iTInfo) override;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHOD(GetIDsOfNames)(REFIID riid, OLECHAR** rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  // Events arrive here by number, with their arguments in reverse order.
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // IDocHostUIHandler
  STDMETHOD(ShowContextMenu)(DWORD dwID, POINT* pptPosition, IUnknown* pCommandTarget, IDispatch* pDispatchObjectHit) override;
  STDMETHOD(GetHostInfo)(DOCHOSTUIINFO* pInfo) override;
  STDMETHOD(ShowUI)(DWORD dwID, IOleInPlaceActiveObject* pActiveObject, IOleCommandTarget* pCommandTarget,
                    IOleInPlaceFrame* pFrame, IOleInPlaceUIWindow* pDoc) override;
  STDMETHOD(HideUI)() override;
  STDMETHOD(UpdateUI)() override;
  STDMETHOD(EnableModeless)(BOOL fEnable) override;
  STDMETHOD(OnDocWindowActivate)(BOOL fActivate) override;
  STDMETHOD(OnFrameWindowActivate)(BOOL fActivate) override;
  STDMETHOD(ResizeBorder)(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fFrameWindow) override;
  // Shares its name with the one-argument overload further down. This one is the browser asking
  // its host about a key; the other brings a message from the window to the browser.
  STDMETHOD(TranslateAccelerator)(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID) override;
  STDMETHOD(GetOptionKeyPath)(LPOLESTR* pchKey, DWORD dwReserved) override;
  STDMETHOD(GetDropTarget)(IDropTarget* pDropTarget, IDropTarget** ppDropTarget) override;
  STDMETHOD(GetExternal)(IDispatch** ppDispatch) override;
  STDMETHOD(TranslateUrl)(DWORD dwTranslate, OLECHAR* pchURLIn, OLECHAR** ppchURLOut) override;
  STDMETHOD(FilterDataObject)(IDataObject* pDO, IDataObject** ppDORet) override;

  // IServiceProvider
  STDMETHOD(QueryService)(REFGUID guidService, REFIID riid, void** ppvObject) override;

  // IOleCommandTarget
  STDMETHOD(QueryStatus)(const GUID* pguidCmdGroup, ULONG cCmds, OLECMD prgCmds[], OLECMDTEXT* pCmdText) override;
  STDMETHOD(Exec)(const GUID* pguidCmdGroup, DWORD nCmdID, DWORD nCmdexecopt, VARIANTARG* pvaIn, VARIANTARG* pvaOut) override;

  // ITranslateAccelerator
  LRESULT TranslateAccelerator(MSG* pMsg) override;

  // IInternetSecurityManager: no opinion of its own, the default manager decides.
  STDMETHOD(SetSecuritySite)(IInternetSecurityMgrSite* pSite) override;
  STDMETHOD(GetSecuritySite)(IInternetSecurityMgrSite** ppSite) override;
  STDMETHOD(MapUrlToZone)(LPCWSTR pwszUrl, DWORD* pdwZone, DWORD dwFlags) override;
  STDMETHOD(GetSecurityId)(LPCWSTR pwszUrl, BYTE* pbSecurityId, DWORD* pcbSecurityId, DWORD_PTR dwReserved) override;
  STDMETHOD(ProcessUrlAction)(LPCWSTR pwszUrl, DWORD dwAction, BYTE* pPolicy, DWORD cbPolicy, BYTE* pContext,
                              DWORD cbContext, DWORD dwFlags, DWORD dwReserved) override;
  STDMETHOD(QueryCustomPolicy)(LPCWSTR pwszUrl, REFGUID guidKey, BYTE** ppPolicy, DWORD* pcbPolicy, BYTE* pContext,
                               DWORD cbContext, DWORD dwReserved) override;
  STDMETHOD(SetZoneMapping)(DWORD dwZone, LPCWSTR lpszPattern, DWORD dwFlags) override;
  STDMETHOD(GetZoneMappings)(DWORD dwZone, IEnumString** ppenumString, DWORD dwFlags) override;

 protected:
  // TRUE subscribes to the browser's events, FALSE ends the subscription; the two calls have to
  // alternate, since there is room for one cookie.
  HRESULT RegisterEventHandler(BOOL inAdvise);
  // Installs the control as UI handler of the new document, then tells the event handler.
  void NavigateComplete2(IDispatch* pDisp, VARIANT*& url);

  // An owned reference, released and set to null in ReleaseControl.
  IWebBrowser2* m_pWebBrowser2;
  // Reported to COM callers but never used to decide on deletion.
  LONG m_dwRef;
  // Identifies the event connection from subscribing to unsubscribing.
  DWORD m_dwCookie;
  UiString m_sHomePage;
  bool m_bAutoNavi;
  // Not owned; null means that the default answers apply.
  IWebBrowserEventHandler* m_pWebBrowserEventHandler;
};

}  // namespace Tesva
