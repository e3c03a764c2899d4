/*
 * Implements a COM object whose behaviour is read from one shared configuration and whose
 * container calls are noted in one shared record. A container obtains it from one of two static
 * class factories: the first registered with COM while a FakeControlClass lives, the second
 * reached through the exported DllGetClassObject. It then sets a client site and calls DoVerb,
 * which walks the site's in-place activation handshake and notes the windows and frame details it
 * was given. Configuration and record are plain globals without locking, so set the configuration
 * before the step it affects, and call Reset once the controls of a test are gone.
 */
#include "tesva/control/fake_ole_control.h"

namespace fakeole {

const CLSID kFakeClsid = {0x6e1b5c3a, 0x2f4d, 0x4b8e, {0x9a, 0x71, 0x3c, 0x5d, 0x2e, 0x8f, 0x1a, 0x01}};
const CLSID kModuleClsid = {0x6e1b5c3a, 0x2f4d, 0x4b8e, {0x9a, 0x71, 0x3c, 0x5d, 0x2e, 0x8f, 0x1a, 0x02}};

namespace {

Config g_config;
// Shared by all instances: with two controls alive, the later call overwrites single values such
// as extent and objectRects, while counters and lists add up.
Record g_record;

// Reference-counted object that exposes its interfaces through several vtables. One body of
// QueryInterface, AddRef and Release serves every base, so a pointer to any of the interfaces
// controls the same lifetime.
class FakeControl : public IOleObject,
                    public IOleControl,
                    public IOleInPlaceObjectWindowless,
                    public IViewObjectEx,
                    public IPersistStreamInit,
                    public IObjectWithSite {
 public:
  // Constructions minus destructions: live returns to 0 when the last reference to each control
  // has been released. A Reset with a control still alive zeroes the count early, and that
  // control's destructor then takes it to -1.
  FakeControl() { ++g_record.live; }
  virtual ~FakeControl() {
    --g_record.live;
    if (site_) site_->Release();
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // IUnknown has to come from the same base each time, because COM compares IUnknown pointers to
    // decide whether two interfaces belong to one object. The casts matter too: each base has its
    // own vtable, and storing a bare this in a void pointer would hand out the wrong one.
    if (riid == IID_IUnknown || riid == IID_IOleObject) *ppv = static_cast<IOleObject*>(this);
    else if (riid == IID_IOleControl) *ppv = static_cast<IOleControl*>(this);
    else if (riid == IID_IOleInPlaceObject || riid == IID_IOleWindow) *ppv = static_cast<IOleInPlaceObject*>(this);
    else if (riid == IID_IOleInPlaceObjectWindowless && g_config.hasWindowlessObject)
      *ppv = static_cast<IOleInPlaceObjectWindowless*>(this);
    else if (riid == IID_IViewObject || riid == IID_IViewObject2 || riid == IID_IViewObjectEx)
      *ppv = static_cast<IViewObjectEx*>(this);
    else if (riid == IID_IPersistStreamInit || riid == IID_IPersist) *ppv = static_cast<IPersistStreamInit*>(this);
    else if (riid == IID_IObjectWithSite) *ppv = static_cast<IObjectWithSite*>(this);
    // Still null here means that no branch matched, since a cast of this is not null. That
    // includes the windowless interface when hasWindowlessObject is off.
    if (*ppv == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++ref_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first because ref_ no longer exists after delete this.
    ULONG r = --ref_;
    if (r == 0) delete this;
    return r;
  }

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* pClientSite) override {
    // The new site gains its reference before the old one loses its own, so setting the same site
    // again cannot destroy it in between. Null simply drops the current site.
    if (pClientSite) pClientSite->AddRef();
    if (site_) site_->Release();
    site_ = pClientSite;
    return S_OK;
  }
  STDMETHODIMP GetClientSite(IOleClientSite** pp) override {
    *pp = site_;
    // The caller owns the reference returned here. Without a site the call still succeeds and
    // hands back null.
    if (site_) site_->AddRef();
    return S_OK;
  }
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP Close(DWORD) override {
    // Counts each call, even on a control that was not activated. The site hears of a deactivation
    // only when the control is active and has a client site.
    ++g_record.closed;
    if (active_ && site_) {
      IOleInPlaceSite* s = nullptr;
      site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&s));
      if (s) {
        s->OnInPlaceDeactivate();
        s->Release();
      }
    }
    active_ = false;
    return S_OK;
  }
  STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  STDMETHODIMP DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG, HWND, LPCRECT) override {
    // Noted before any check, so the list also holds verbs that do nothing, repeat an activation
    // or fail. Verbs other than the two activating ones succeed without effect.
    g_record.verbs.push_back(iVerb);
    if (iVerb != OLEIVERB_INPLACEACTIVATE && iVerb != OLEIVERB_UIACTIVATE) return S_OK;
    // An active control does not repeat the handshake, so UIACTIVATE after INPLACEACTIVATE adds a
    // verb to the record and calls nothing on the site.
    if (active_) return S_OK;
    if (pActiveSite == nullptr) return E_INVALIDARG;
    if (g_config.windowless) {
      IOleInPlaceSiteWindowless* ws = nullptr;
      pActiveSite->QueryInterface(IID_IOleInPlaceSiteWindowless, reinterpret_cast<void**>(&ws));
      // A site without the windowless interface falls through to the windowed handshake below. A
      // site that has it but refuses gets no such second try: the verb fails.
      if (ws != nullptr) {
        // Compared with S_OK rather than tested with SUCCEEDED, because S_FALSE is how a site says
        // no and it counts as a success code.
        HRESULT hr = ws->CanWindowlessActivate() == S_OK ? ws->OnInPlaceActivateEx(nullptr, ACTIVATE_WINDOWLESS) : E_FAIL;
        HWND hwnd = nullptr;
        ws->GetWindow(&hwnd);
        g_record.activationWindow = hwnd;
        KeepSite(ws);
        ws->Release();
        active_ = SUCCEEDED(hr);
        return hr;
      }
    }
    IOleInPlaceSite* s = nullptr;
    pActiveSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&s));
    if (s == nullptr) return E_NOINTERFACE;
    HRESULT hr = s->CanInPlaceActivate();
    if (hr == S_OK) hr = s->OnInPlaceActivate();
    HWND hwnd = nullptr;
    s->GetWindow(&hwnd);
    g_record.activationWindow = hwnd;
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* doc = nullptr;
    RECT pos{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    // The info structure goes in zeroed, so frameInfoSize and accelEntries show what the container
    // itself filled in. Frame and document arrive with a reference each, which is released here.
    if (SUCCEEDED(s->GetWindowContext(&frame, &doc, &pos, &clip, &info))) {
      g_record.frameInfoSize = info.cb;
      g_record.accelEntries = info.cAccelEntries;
      if (frame) {
        frame->GetWindow(&g_record.frameWindow);
        frame->Release();
      }
      if (doc) doc->Release();
      // The table is the container's: a control only uses it.
    }
    // Must run before the Release below: KeepSite takes a reference of its own, so the held
    // pointer does not depend on the local one.
    KeepSite(s);
    s->Release();
    active_ = SUCCEEDED(hr);
    return hr;
  }
  STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
  STDMETHODIMP Update() override { return S_OK; }
  STDMETHODIMP IsUpToDate() override { return S_OK; }
  STDMETHODIMP GetUserClassID(CLSID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SetExtent(DWORD, SIZEL* psizel) override {
    if (psizel) g_record.extent = *psizel;
    return S_OK;
  }
  STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  STDMETHODIMP GetMiscStatus(DWORD, DWORD* pdwStatus) override {
    *pdwStatus = g_config.miscStatus;
    return S_OK;
  }
  STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IOleControl
  STDMETHODIMP GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
  STDMETHODIMP OnMnemonic(MSG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
  STDMETHODIMP FreezeEvents(BOOL) override { return S_OK; }

  // IOleWindow / IOleInPlaceObject / IOleInPlaceObjectWindowless
  STDMETHODIMP GetWindow(HWND*) override { return E_FAIL; }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
  STDMETHODIMP InPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP UIDeactivate() override { return S_OK; }
  STDMETHODIMP SetObjectRects(LPCRECT lprcPosRect, LPCRECT) override {
    if (lprcPosRect) g_record.objectRects = *lprcPosRect;
    return S_OK;
  }
  STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnWindowMessage(UINT msg, WPARAM, LPARAM, LRESULT* plResult) override {
    g_record.messages.push_back(msg);
    // The result is the same for each message, so a caller can check that the value travels back
    // through the container.
    if (plResult) *plResult = 42;
    return S_OK;
  }
  STDMETHODIMP GetDropTarget(IDropTarget**) override { return E_NOTIMPL; }

  // IViewObject / IViewObject2 / IViewObjectEx
  STDMETHODIMP Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL,
                    BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override {
    if (hdcDraw == nullptr || lprcBounds == nullptr) return E_INVALIDARG;
    // The bounds come as a RECTL, while FillRect takes a RECT, hence the copy field by field.
    RECT rc{lprcBounds->left, lprcBounds->top, lprcBounds->right, lprcBounds->bottom};
    HBRUSH brush = ::CreateSolidBrush(g_config.colour);
    ::FillRect(hdcDraw, &rc, brush);
    ::DeleteObject(brush);
    return S_OK;
  }
  STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override { return E_NOTIMPL; }
  STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP SetAdvise(DWORD, DWORD, IAdviseSink*) override { return S_OK; }
  STDMETHODIMP GetAdvise(DWORD*, DWORD*, IAdviseSink**) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtent(DWORD, LONG, DVTARGETDEVICE*, LPSIZEL) override { return E_NOTIMPL; }
  STDMETHODIMP GetRect(DWORD, LPRECTL) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewStatus(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryHitPoint(DWORD, LPCRECT pRectBounds, POINT ptlLoc, LONG, DWORD* pHitResult) override {
    RECT left = *pRectBounds;
    // Bounds from 0 to 100 give a right edge of 50. PtInRect leaves out the right edge, so x = 49
    // is a hit and x = 50 is outside.
    left.right = (left.left + left.right) / 2;
    *pHitResult = ::PtInRect(&left, ptlLoc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
  }
  STDMETHODIMP QueryHitRect(DWORD, LPCRECT, LPCRECT, LONG, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) override { return E_NOTIMPL; }

  // IPersist / IPersistStreamInit
  STDMETHODIMP GetClassID(CLSID* pClassID) override {
    *pClassID = kFakeClsid;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(LPSTREAM) override { return E_NOTIMPL; }
  STDMETHODIMP Save(LPSTREAM, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP InitNew() override {
    // Shows whether the container set the client site before initialising. The configured result
    // is returned afterwards, so a simulated failure still leaves this noted.
    g_record.clientSiteAtInitNew = site_ != nullptr;
    return g_config.initNew;
  }

  // IObjectWithSite
  STDMETHODIMP SetSite(IUnknown* pUnkSite) override {
    // Stored without a reference: compare the pointer, but do not call through it once the
    // container may have released the object.
    g_record.objectSite = pUnkSite;
    return S_OK;
  }
  STDMETHODIMP GetSite(REFIID, void**) override { return E_NOTIMPL; }

 private:
  void KeepSite(IOleInPlaceSite* s) {
    // The first site wins. Overwriting heldSite would lose a pointer whose reference Reset has to
    // release.
    if (!g_config.keepSite || g_record.heldSite != nullptr) return;
    s->AddRef();
    g_record.heldSite = s;
  }

  // Starts at 1 for the creator; CreateInstance gives that reference up after its QueryInterface.
  ULONG ref_ = 1;
  IOleClientSite* site_ = nullptr;
  bool active_ = false;
};

// Makes controls for both creation routes. The flag changes no behaviour of the control, it only
// decides whether createdViaModule is counted as well.
class FakeFactory : public IClassFactory {
 public:
  explicit FakeFactory(bool viaModule) : viaModule_(viaModule) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The factories are static objects, so the counts are constants and no Release can delete them.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* c = new FakeControl;
    // A successful query raises the count from 1 to 2 and the Release brings it back to 1, the
    // caller's. If the interface is not supported, the same Release reaches 0 and deletes the
    // control, and created stays as it was.
    HRESULT hr = c->QueryInterface(riid, ppv);
    c->Release();
    if (SUCCEEDED(hr)) {
      ++g_record.created;
      if (viaModule_) ++g_record.createdViaModule;
    }
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  bool viaModule_;
};

FakeFactory g_comFactory(false);
FakeFactory g_moduleFactory(true);

}  // namespace

Config& config() { return g_config; }
Record& record() { return g_record; }

void Reset() {
  // Released before the record is overwritten, because the record holds the only copy of this
  // pointer.
  if (g_record.heldSite != nullptr) g_record.heldSite->Release();
  g_config = Config{};
  g_record = Record{};
}

FakeControlClass::FakeControlClass() {
  // COM must already be initialised on this thread. REGCLS_MULTIPLEUSE lets one registration serve
  // repeated creations. A cookie of 0 stands for a failed registration, which is what ok() tests
  // and why the destructor skips the revoke.
  if (FAILED(::CoRegisterClassObject(kFakeClsid, &g_comFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_))) {
    cookie_ = 0;
  }
}

FakeControlClass::~FakeControlClass() {
  if (cookie_ != 0) ::CoRevokeClassObject(cookie_);
}

}  // namespace fakeole

// The host loads a control "from a module" by the module's exported class
// object function; the test program is that module for kModuleClsid.
extern "C" __declspec(dllexport) HRESULT __stdcall DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // The class made through COM registration is refused here, so a control made by this route
  // proves that the container used the module's export. The caller's pointer is already null by
  // then.
  if (rclsid != fakeole::kModuleClsid) return CLASS_E_CLASSNOTAVAILABLE;
  return fakeole::g_moduleFactory.QueryInterface(riid, ppv);
}
