// The web browser and Flash hosts: the system browser under Wine (no HTML
// engine), the document-host answers, the event sink, the script-error
// command, accelerators, and both hosts over the test's own control.
#include <gtest/gtest.h>

#include <exdispid.h>

#include <string>
#include <vector>

#include "tesva/control/activex_site.h"
#include "tesva/control/control_test_support.h"
#include "tesva/control/fake_ole_control.h"
#include "tesva/control/flash.h"
#include "tesva/control/web_browser.h"

using namespace Tesva;
using namespace controltest;

namespace {

// Drives both hosts in two settings: window trees built from markup, where creating a control is
// really attempted, and bare CWebBrowserUI objects whose COM methods are called directly, the way
// an embedded browser would call its host. The fixture brings OLE and a fake control class up
// around the test body, and the fake's record of created and live objects shows whether a replaced
// control was released. Event handlers are plain structs that log what reaches them. They are
// attached by raw pointer, so a test detaches its handler before the handler goes out of scope.
const GUID kCgidDocHostCommandHandler = {0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};

class WebHostTest : public ::testing::Test {
 protected:
  // OLE has to be up before the fake class is made, and TearDown undoes the steps in reverse, so
  // the class is gone before OLE shuts down.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    fakeole::Reset();
    cls_ = new fakeole::FakeControlClass;
  }
  void TearDown() override {
    delete cls_;
    fakeole::Reset();
    ::OleUninitialize();
  }
  // Starts null so that the delete in TearDown does nothing if SetUp stopped at its assertion.
  fakeole::FakeControlClass* cls_ = nullptr;
};

// Logs title, command and navigation events as short strings, so a test can compare content and
// order at once. Its S_OK for the context menu differs from the host's own S_FALSE, which shows
// whose answer came back.
struct Recorder : IWebBrowserEventHandler {
  std::vector<std::wstring> calls;
  void TitleChange(CWebBrowserUI*, BSTR title) override { calls.push_back(std::wstring(L"title:") + title); }
  void CommandStateChange(CWebBrowserUI*, long command, VARIANT_BOOL enable) override {
    // VARIANT_TRUE is -1, so the flag is tested for non-zero: command 2 enabled becomes
    // "command:2+".
    calls.push_back(L"command:" + std::to_wstring(command) + (enable ? L"+" : L"-"));
  }
  void BeforeNavigate2(CWebBrowserUI*, IDispatch*, VARIANT*& url, VARIANT*&, VARIANT*&, VARIANT*&, VARIANT*&,
                       VARIANT_BOOL*& cancel) override {
    calls.push_back(std::wstring(L"before:") + url->bstrVal);
    *cancel = VARIANT_TRUE;
  }
  HRESULT ShowContextMenu(CWebBrowserUI*, DWORD, POINT*, IUnknown*, IDispatch*) override { return S_OK; }
};

}  // namespace

// Wine's browser control is created and activated in a window of its own,
// but has no HTML engine: it keeps the address it was sent to and reports
// navigation events, yet never has a document.
TEST_F(WebHostTest, SystemBrowserNavigatesToTheHomePageOnlyWithAutoNavigation) {
  // The page loads only for the value TRUE; a missing autonavi or another word such as "yes"
  // leaves the address empty, even though the homepage is set.
  struct Case {
    const wchar_t* attrs;
    const wchar_t* location;
  } cases[] = {
      {L"homepage=\"about:blank\" autonavi=\"TRUE\"", L"about:blank"},
      {L"homepage=\"about:blank\"", L""},
      {L"homepage=\"about:blank\" autonavi=\"yes\"", L""},
  };
  for (const Case& c : cases) {
    std::wstring xml = std::wstring(L"<WebBrowser name=\"web\" ") + c.attrs + L"/>";
    WindowTree t(xml.c_str(), RECT{0, 0, 200, 100});
    auto* web = static_cast<CWebBrowserUI*>(t[L"web"]->GetInterface(L"WebBrowser"));
    ASSERT_NE(web, nullptr);
    EXPECT_STREQ(web->GetClass(), L"WebBrowserUI");
    // The interface name is matched without regard to case.
    EXPECT_NE(web->GetInterface(L"webbrowser"), nullptr);
    EXPECT_NE(web->GetInterface(L"ActiveX"), nullptr);
    ASSERT_NE(web->GetWebBrowser2(), nullptr) << c.attrs;
    ASSERT_NE(web->GetSite(), nullptr);
    EXPECT_FALSE(web->GetSite()->IsWindowless());
    EXPECT_TRUE(::IsWindow(web->GetHostWindow()));
    BSTR location = nullptr;
    web->GetWebBrowser2()->get_LocationURL(&location);
    // A null BSTR is a valid empty string, so it is compared as L"" instead of being handed to the
    // wstring constructor, which must not get null.
    EXPECT_EQ(std::wstring(location ? location : L""), c.location) << c.attrs;
    ::SysFreeString(location);
  }
}

TEST_F(WebHostTest, SystemBrowserReportsNavigationToTheHandler) {
  WindowTree t(L"<WebBrowser name=\"web\"/>", RECT{0, 0, 200, 100});
  auto* web = static_cast<CWebBrowserUI*>(t[L"web"]->GetInterface(L"WebBrowser"));
  ASSERT_NE(web->GetWebBrowser2(), nullptr);
  // cancel stays false here, so the navigation goes ahead and can end in the error event.
  struct Events : IWebBrowserEventHandler {
    bool cancel = false;
    std::vector<std::wstring> got;
    void BeforeNavigate2(CWebBrowserUI* b, IDispatch*, VARIANT*& url, VARIANT*&, VARIANT*&, VARIANT*&, VARIANT*&,
                         VARIANT_BOOL*& c) override {
      EXPECT_NE(b, nullptr);
      // The url arrives as a VARIANT and is read as a string only when it holds one; anything else
      // is logged as "?".
      got.push_back(std::wstring(L"before ") + (url && url->vt == VT_BSTR ? url->bstrVal : L"?"));
      if (cancel) *c = VARIANT_TRUE;
    }
    void NavigateError(CWebBrowserUI*, IDispatch*, VARIANT*&, VARIANT*&, VARIANT*&, VARIANT_BOOL*&) override {
      got.push_back(L"error");
    }
  } events;
  web->SetWebBrowserEventHandler(&events);
  // Nothing listens on port 1 of the loopback address.
  web->Navigate2(L"http://127.0.0.1:1/");
  // The events arrive while messages are being pumped, so nothing may be checked before this call.
  tesvatest::PumpMessages(300);
  // Fatal on failure, because front() and back() on an empty vector are undefined.
  ASSERT_FALSE(events.got.empty());
  // Just the first and last entries are compared, so further events in between do not matter.
  EXPECT_EQ(events.got.front(), L"before http://127.0.0.1:1/");
  EXPECT_EQ(events.got.back(), L"error");
  web->Navigate2(nullptr);  // ignored
  // events is declared after t and so destroyed before it; left attached, the host would hold a
  // dangling pointer while the window is torn down.
  web->SetWebBrowserEventHandler(nullptr);
}

TEST_F(WebHostTest, BrowserThatCannotBeCreatedPaintsNothingAndNavigatesNowhere) {
  // No class is registered under this clsid, so creation fails although the markup also asks for a
  // homepage and automatic navigation.
  WindowTree t(L"<WebBrowser name=\"web\" clsid=\"{00000000-0000-0000-0000-00000000ABCD}\" homepage=\"about:blank\" "
               L"autonavi=\"true\"/>",
               RECT{0, 0, 200, 100});
  auto* web = static_cast<CWebBrowserUI*>(t[L"web"]->GetInterface(L"WebBrowser"));
  EXPECT_EQ(web->GetSite(), nullptr);
  EXPECT_EQ(web->GetWebBrowser2(), nullptr);
  // Asking again fails the same way and leaves the host usable for the calls below.
  EXPECT_FALSE(web->DoCreateControl());
  web->Navigate2(L"about:blank");
  MSG key{};
  key.message = WM_KEYDOWN;
  EXPECT_EQ(web->TranslateAccelerator(&key), E_FAIL);
  // The host's E_FAIL means "not handled", so the manager reports false and the key stays
  // available for ordinary processing.
  EXPECT_FALSE(t.w.pm.TranslateAccelerator(&key));
  tesvatest::Canvas canvas(200, 100, 0xFFFFFFFF);
  RECT rcPaint{0, 0, 200, 100};
  t.root->Paint(canvas.dc(), rcPaint, nullptr);
  // The canvas starts out white, so a white centre shows that the host drew nothing.
  EXPECT_EQ(canvas.Rgb(100, 50), 0xFFFFFFu);
}

TEST_F(WebHostTest, DocumentHostAnswersWithAndWithoutAHandler) {
  CWebBrowserUI web;
  // IUnknown too: COM asks every object for its identity.
  const IID* known[] = {&IID_IDocHostUIHandler, &IID_IDispatch, &IID_IServiceProvider, &IID_IInternetSecurityManager,
                        &IID_IOleCommandTarget, &IID_IUnknown};
  for (const IID* iid : known) {
    IUnknown* p = nullptr;
    EXPECT_EQ(static_cast<IDispatch&>(web).QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
    // QueryInterface adds a reference on success, which has to be given back.
    if (p) p->Release();
  }
  IUnknown* p = nullptr;
  // IOleObject belongs to the embedded control's side, not to the host.
  EXPECT_EQ(static_cast<IDispatch&>(web).QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&p)), E_NOINTERFACE);

  DOCHOSTUIINFO info{};
  info.cbSize = sizeof(info);
  info.dwFlags = DOCHOSTUIFLAG_DIALOG;
  EXPECT_EQ(web.GetHostInfo(&info), S_OK);
  // The host adds its flags to those already present instead of overwriting them: the dialog bit
  // 0x1 becomes 0x00200005.
  EXPECT_EQ(info.dwFlags, static_cast<DWORD>(DOCHOSTUIFLAG_DIALOG | 0x00200004));
  EXPECT_EQ(web.ShowContextMenu(0, nullptr, nullptr, nullptr), S_FALSE);  // the browser's own menu
  EXPECT_EQ(web.GetExternal(nullptr), S_FALSE);
  // A non-null marker, so that null afterwards proves TranslateUrl cleared the output even while
  // returning E_NOTIMPL.
  OLECHAR* out = reinterpret_cast<OLECHAR*>(1);
  EXPECT_EQ(web.TranslateUrl(0, nullptr, &out), E_NOTIMPL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(web.EnableModeless(TRUE), E_NOTIMPL);

  Recorder rec;
  web.SetWebBrowserEventHandler(&rec);
  // The same call returned S_FALSE above; now the handler's S_OK is passed through.
  EXPECT_EQ(web.ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK);

  // Only the security manager is offered as a service.
  void* svc = nullptr;
  EXPECT_EQ(web.QueryService(IID_IInternetSecurityManager, IID_IInternetSecurityManager, &svc), S_OK);
  // With several COM bases the address depends on the base, so the service must be exactly the
  // IInternetSecurityManager part of the object.
  EXPECT_EQ(svc, static_cast<IInternetSecurityManager*>(&web));
  static_cast<IInternetSecurityManager*>(svc)->Release();
  // The service is right but the interface is not: QueryService refuses IDispatch here, although
  // QueryInterface grants it.
  EXPECT_EQ(web.QueryService(IID_IInternetSecurityManager, IID_IDispatch, &svc), E_NOINTERFACE);
  DWORD zone = 0;
  // This answer hands the decision back to the system's default security manager.
  EXPECT_EQ(web.MapUrlToZone(L"http://127.0.0.1/", &zone, 0), INET_E_DEFAULT_ACTION);
  web.SetWebBrowserEventHandler(nullptr);
}

TEST_F(WebHostTest, ScriptErrorsAreSwallowedAndOtherCommandsRefused) {
  CWebBrowserUI web;
  VARIANT out;
  ::VariantInit(&out);
  // Any GUID other than the command group will do here.
  const GUID other = IID_IUnknown;
  // The group is checked before the command: a known command under a foreign or null group is
  // still an unknown group, while an unsupported command in the right group gets a different code.
  EXPECT_EQ(web.Exec(&other, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &out), OLECMDERR_E_UNKNOWNGROUP);
  EXPECT_EQ(web.Exec(nullptr, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &out), OLECMDERR_E_UNKNOWNGROUP);
  EXPECT_EQ(web.Exec(&kCgidDocHostCommandHandler, OLECMDID_PRINT, 0, nullptr, &out), OLECMDERR_E_NOTSUPPORTED);
  // Refused commands leave the output untouched.
  EXPECT_EQ(out.vt, VT_EMPTY);
  // No document comes with it here (Wine has no HTML engine): the answer is
  // still "keep running scripts, show no dialog".
  VARIANT in;
  ::VariantInit(&in);
  EXPECT_EQ(web.Exec(&kCgidDocHostCommandHandler, OLECMDID_SHOWSCRIPTERROR, 0, &in, &out), S_OK);
  // The type is checked first, since boolVal means something only when vt is VT_BOOL.
  EXPECT_EQ(out.vt, VT_BOOL);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);
  OLECMD cmd{};
  // Even the group that Exec accepts is not supported for status queries.
  EXPECT_EQ(web.QueryStatus(&kCgidDocHostCommandHandler, 1, &cmd, nullptr), OLECMDERR_E_NOTSUPPORTED);
}

TEST_F(WebHostTest, EventSinkDispatchesKnownEventsToTheHandler) {
  CWebBrowserUI web;
  Recorder rec;
  web.SetWebBrowserEventHandler(&rec);
  // Packs the arguments the way a connection point would. The vector copies the VARIANT structs
  // but not the string behind them, so the caller's BSTR stays the single owner and is freed once
  // at the end. riid defaults to IID_NULL, the value IDispatch::Invoke requires.
  auto invoke = [&web](DISPID id, std::vector<VARIANT> args, REFIID riid = IID_NULL) {
    DISPPARAMS params{};
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<UINT>(args.size());
    return web.Invoke(id, riid, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  };
  VARIANT title;
  title.vt = VT_BSTR;
  title.bstrVal = ::SysAllocString(L"Home");
  EXPECT_EQ(invoke(DISPID_TITLECHANGE, {title}), S_OK);
  VARIANT enable, command;
  enable.vt = VT_BOOL;
  enable.boolVal = VARIANT_TRUE;
  command.vt = VT_I4;
  command.lVal = 2;
  // rgvarg[0] is the enable flag and rgvarg[1] the command, so the handler gets command 2,
  // enabled, and logs "command:2+".
  EXPECT_EQ(invoke(DISPID_COMMANDSTATECHANGE, {enable, command}), S_OK);  // arguments come last first
  EXPECT_EQ(invoke(DISPID_TITLECHANGE, {title}, IID_IDispatch), E_INVALIDARG);
  // A known event that Recorder does not override: it succeeds but adds no entry.
  EXPECT_EQ(invoke(DISPID_STATUSTEXTCHANGE, {title}), S_OK);
  EXPECT_EQ(invoke(9999, {}), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(invoke(DISPID_BEFORENAVIGATE2, {title}), E_INVALIDARG);  // too few arguments
  // Of the six calls so far just the title and command events were logged; the refused ones never
  // reached the handler.
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0], L"title:Home");
  EXPECT_EQ(rec.calls[1], L"command:2+");

  // Without a handler the events are accepted and dropped.
  web.SetWebBrowserEventHandler(nullptr);
  EXPECT_EQ(invoke(DISPID_TITLECHANGE, {title}), S_OK);
  EXPECT_EQ(rec.calls.size(), 2u);
  ::SysFreeString(title.bstrVal);
  UINT count = 7;
  EXPECT_EQ(web.GetTypeInfoCount(&count), E_NOTIMPL);
  // The count is set to zero even though the call reports E_NOTIMPL.
  EXPECT_EQ(count, 0u);
}

TEST_F(WebHostTest, HostsOverAnotherControlRegisterAcceleratorsAndReleaseOnRecreate) {
  ASSERT_TRUE(cls_->ok());
  // This tree and the Flash one below end with the test body, so their controls are gone before
  // TearDown deletes the fake class.
  WindowTree t(L"<WebBrowser name=\"web\"/>", RECT{0, 0, 200, 100});
  auto* web = static_cast<CWebBrowserUI*>(t[L"web"]->GetInterface(L"WebBrowser"));
  // Made again over the test's control: the system browser is let go.
  EXPECT_TRUE(web->CreateControl(fakeole::kFakeClsid));
  EXPECT_TRUE(web->DoCreateControl());
  EXPECT_EQ(fakeole::record().live, 1);
  // The fake control does not provide the browser interface, so the host works without one.
  EXPECT_EQ(web->GetWebBrowser2(), nullptr);
  MSG msg{};
  msg.message = WM_MOUSEMOVE;
  // The message type is tested before the browser: both calls lack a browser, yet a mouse message
  // gives S_FALSE and a key gives E_FAIL.
  EXPECT_EQ(web->TranslateAccelerator(&msg), S_FALSE);  // not a key
  msg.message = WM_KEYDOWN;
  EXPECT_EQ(web->TranslateAccelerator(&msg), E_FAIL);   // no browser
  EXPECT_TRUE(web->DoCreateControl());
  EXPECT_EQ(fakeole::record().created, 2);
  // Two created but one alive: the earlier object was released when it was replaced.
  EXPECT_EQ(fakeole::record().live, 1);

  // The Flash host: the class is not installed here, so creation fails and
  // nothing is shown; over the test's control it is created without a
  // Flash object.
  WindowTree f(L"<Flash name=\"fl\"/>", RECT{0, 0, 200, 100});
  auto* flash = static_cast<CFlashUI*>(f[L"fl"]->GetInterface(L"flash"));
  ASSERT_NE(flash, nullptr);
  EXPECT_STREQ(flash->GetClass(), L"FlashUI");
  // IsCreated is true even though there is no site, so it must not be read as proof that a control
  // exists.
  EXPECT_TRUE(flash->IsCreated());
  EXPECT_EQ(flash->GetSite(), nullptr);
  EXPECT_EQ(flash->TranslateAccelerator(&msg), E_FAIL);
  EXPECT_TRUE(flash->CreateControl(fakeole::kFakeClsid));
  EXPECT_TRUE(flash->DoCreateControl());
  EXPECT_EQ(flash->GetShockwaveFlash(), nullptr);
  IUnknown* sink = nullptr;
  // The host itself answers for the event interface, which lets it serve as the control's event
  // sink.
  EXPECT_EQ(static_cast<IDispatch*>(flash)->QueryInterface(DIID__IShockwaveFlashEvents, reinterpret_cast<void**>(&sink)), S_OK);
  // The sink accepts this event even with null parameters.
  EXPECT_EQ(static_cast<IDispatch*>(flash)->Invoke(1, IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), S_OK);
  if (sink) sink->Release();
}
