// The ActiveX host over a small control of the test's own: delayed creation,
// windowless painting and message routing, the windowed fallback with its
// child window, creation from a module and its fallback to COM, and the
// failure paths.
#include <gtest/gtest.h>

#include <string>

#include "support/planted_files.h"
#include "tesva/control/activex.h"
#include "tesva/control/activex_site.h"
#include "tesva/control/control_test_support.h"
#include "tesva/control/fake_ole_control.h"

using namespace Tesva;
using namespace controltest;

namespace {

// StringFromGUID2 writes the braced form, 38 characters and a terminator, so 64 is ample. The
// "clsid" attribute takes this form.
std::wstring ClsidText(const CLSID& clsid) {
  wchar_t text[64] = {0};
  ::StringFromGUID2(clsid, text, 64);
  return text;
}

// Gives each test its own OLE initialisation, a fresh fake control class and an empty record.
// Hosts are locals of the test bodies, so they are destroyed before TearDown deletes the class and
// shuts OLE down.
class ActiveXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED also accepts S_FALSE, which means OLE was already initialised on this thread. That
    // call too must be balanced by OleUninitialize.
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    fakeole::Reset();
    cls_ = new fakeole::FakeControlClass;
    ASSERT_TRUE(cls_->ok());
  }
  void TearDown() override {
    delete cls_;
    fakeole::Reset();
    ::OleUninitialize();
  }

  // A window holding one ActiveX control with the given attributes; the
  // tree is not laid out yet.
  struct Host {
    explicit Host(const std::wstring& attrs) {
      w.Open(200, 100);
      std::wstring xml = L"<Window><VerticalLayout><ActiveX name=\"ax\" " + attrs + L"/></VerticalLayout></Window>";
      UiDialogBuilder builder;
      root = builder.Create(xml.c_str(), nullptr, nullptr, &w.pm);
      // The tree now belongs to the window's paint manager. root and ax are plain pointers into
      // it, valid while w lives, and are not deleted here.
      w.pm.AttachDialog(root);
      ax = static_cast<CActiveXUI*>(w.pm.FindControl(L"ax")->GetInterface(L"ActiveX"));
    }
    // With delayed creation, this first SetPos is what creates the control. The rectangle fills
    // the 200 by 100 window, so x = 100 splits the control into halves.
    void Layout() { root->SetPos(RECT{0, 0, 200, 100}, false); }
    tesvatest::ManagedWindow w;
    CControlUI* root = nullptr;
    CActiveXUI* ax = nullptr;
  };

  std::wstring Fake() { return L"clsid=\"" + ClsidText(fakeole::kFakeClsid) + L"\""; }

  fakeole::FakeControlClass* cls_ = nullptr;
};

}  // namespace

TEST_F(ActiveXTest, CreatedAtFirstLayoutThenWindowlessPaintsAndIsToldItsPlace) {
  {
  // The host lives in an inner block so that the last two checks run after its destruction.
  Host h(Fake());
  ASSERT_NE(h.ax, nullptr);
  EXPECT_STREQ(h.ax->GetClass(), L"ActiveXUI");
  EXPECT_EQ(h.ax->GetInterface(L"activex"), nullptr);  // the name compares case-sensitively
  Notifications n;
  h.w.pm.AddNotifier(&n);
  EXPECT_FALSE(h.ax->IsCreated());
  EXPECT_EQ(fakeole::record().created, 0);

  h.Layout();
  EXPECT_TRUE(h.ax->IsCreated());
  EXPECT_EQ(fakeole::record().created, 1);
  EXPECT_EQ(n.Count(L"showactivex"), 1);
  ASSERT_NE(h.ax->GetSite(), nullptr);
  EXPECT_TRUE(h.ax->GetSite()->IsWindowless());
  EXPECT_TRUE(h.ax->GetSite()->IsInPlaceActive());
  EXPECT_EQ(h.ax->GetHostWindow(), h.w.GetHWND());
  EXPECT_EQ(fakeole::record().activationWindow, h.w.GetHWND());
  // A windowless control draws on the paint window itself, so its rectangles are in that window's
  // coordinates and equal the control's position.
  EXPECT_TRUE(::EqualRect(&fakeole::record().objectRects, &h.ax->GetPos()));
  EXPECT_GT(fakeole::record().extent.cx, 0);
  EXPECT_FALSE(fakeole::record().clientSiteAtInitNew);  // no OLEMISC_SETCLIENTSITEFIRST
  EXPECT_NE(fakeole::record().objectSite, nullptr);

  IOleObject* obj = nullptr;
  EXPECT_EQ(h.ax->GetControl(IID_IOleObject, nullptr), E_POINTER);
  EXPECT_EQ(h.ax->GetControl(IID_IOleObject, reinterpret_cast<void**>(&obj)), S_OK);
  // GetControl hands out a counted reference, which the caller has to release.
  if (obj) obj->Release();

  tesvatest::Canvas canvas(200, 100, 0xFFFFFFFF);
  RECT rcPaint{0, 0, 200, 100};
  h.root->Paint(canvas.dc(), rcPaint, nullptr);
  // The canvas starts white, so red at the centre shows that painting the tree reached the fake
  // control.
  EXPECT_EQ(canvas.Rgb(100, 50), 0xFF0000u);
  // The notifier is declared after the host and so is destroyed before it; the manager must let go
  // of it first.
  h.w.pm.RemoveNotifier(&n);
  }
  // The control goes with the host: closed, site released.
  EXPECT_EQ(fakeole::record().closed, 1);
  EXPECT_EQ(fakeole::record().live, 0);
}

TEST_F(ActiveXTest, DelayCreateIsOnlySwitchedOffByLowerCaseTrue) {
  struct Case {
    const wchar_t* value;
    bool createdAtOnce;
  } cases[] = {{L"false", true}, {L"False", true}, {L"True", true}, {L"true", false}};
  for (const Case& c : cases) {
    // Layout is not called in this test, so a created count of 1 can only come from applying the
    // attributes. With "True" the flag stays off and "clsid" creates at once; with "true" nothing
    // is created.
    fakeole::Reset();
    // The attribute comes before "clsid", so it decides whether "clsid" creates.
    Host h(std::wstring(L"delaycreate=\"") + c.value + L"\" " + Fake());
    EXPECT_EQ(h.ax->IsDelayCreate(), wcscmp(c.value, L"true") == 0) << c.value;
    EXPECT_EQ(fakeole::record().created == 1, c.createdAtOnce) << c.value;
  }
}

TEST_F(ActiveXTest, WindowlessControlGetsMouseOnlyOnItsHitAreaAndKeysOnlyWhenFocused) {
  // Makes the fake keep its site in record().heldSite, through which the test later asks for the
  // capture as the control would.
  fakeole::config().keepSite = true;
  Host h(Fake());
  h.Layout();
  auto& msgs = fakeole::record().messages;
  struct Case {
    UINT msg;
    int x;
    bool delivered;
    bool handled;
  } cases[] = {
      {WM_LBUTTONDOWN, 50, true, true},    // left half: hit
      {WM_LBUTTONDOWN, 150, false, false}, // right half: outside
      {WM_SETCURSOR, 50, true, false},     // passed on, not handled
      {WM_CONTEXTMENU, 150, true, false},
      {WM_KEYDOWN, 0, false, false},       // not focused
      {WM_TIMER, 0, false, false},
  };
  for (const Case& c : cases) {
    msgs.clear();
    bool handled = false;
    // y is fixed at 50, so x alone decides the hit. The fake answers 42: that value must come back
    // whenever the message was delivered, even where handled stays false. WM_CONTEXTMENU at 150
    // gets through although a button press there does not.
    LRESULT r = h.ax->MessageHandler(c.msg, 0, MAKELPARAM(c.x, 50), handled);
    EXPECT_EQ(!msgs.empty(), c.delivered) << c.msg << " at " << c.x;
    EXPECT_EQ(handled, c.handled) << c.msg << " at " << c.x;
    EXPECT_EQ(r, c.delivered ? 42 : 0) << c.msg;
  }
  // Focus is the only thing that changes for the keyboard: the WM_KEYDOWN refused in the table
  // above is now delivered and handled.
  h.ax->SetFocus();
  msgs.clear();
  bool handled = false;
  h.ax->MessageHandler(WM_KEYDOWN, VK_RETURN, 0, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(msgs.size(), 1u);

  // While it holds the capture, the whole window is its hit area.
  ASSERT_NE(fakeole::record().heldSite, nullptr);
  IOleInPlaceSiteWindowless* ws = nullptr;
  fakeole::record().heldSite->QueryInterface(IID_IOleInPlaceSiteWindowless, reinterpret_cast<void**>(&ws));
  ASSERT_NE(ws, nullptr);
  ws->SetCapture(TRUE);
  EXPECT_EQ(ws->GetCapture(), S_OK);
  msgs.clear();
  handled = false;
  // x = 190 lies in the right half, which was refused before, so only the capture can let this
  // message through.
  h.ax->MessageHandler(WM_MOUSEMOVE, 0, MAKELPARAM(190, 50), handled);
  EXPECT_EQ(msgs.size(), 1u);
  ws->SetCapture(FALSE);
  EXPECT_EQ(ws->GetCapture(), S_FALSE);
  HDC dc = nullptr;
  EXPECT_EQ(ws->GetDC(nullptr, 0, &dc), S_FALSE);  // windowless: no DC of its own

  // The paint window's messages reach it through the manager's filters.
  msgs.clear();
  LRESULT lRes = 0;
  h.w.pm.MessageHandler(WM_LBUTTONUP, 0, MAKELPARAM(20, 20), lRes);
  EXPECT_EQ(msgs.size(), 1u);
  ws->Release();
}

TEST_F(ActiveXTest, WindowedControlLivesInAChildWindowThatFollowsTheControl) {
  // Must be set before Layout, because that is when the control is created and activated.
  fakeole::config().windowless = false;
  Host h(Fake());
  h.Layout();
  CActiveXCtrl* site = h.ax->GetSite();
  ASSERT_NE(site, nullptr);
  EXPECT_FALSE(site->IsWindowless());
  HWND child = h.ax->GetHostWindow();
  ASSERT_TRUE(::IsWindow(child));
  EXPECT_EQ(fakeole::record().activationWindow, child);
  wchar_t cls[64] = {0}, title[64] = {0};
  ::GetClassNameW(child, cls, 64);
  ::GetWindowTextW(child, title, 64);
  EXPECT_STREQ(cls, L"ActiveXWnd");
  EXPECT_STREQ(title, L"UIActiveX");
  EXPECT_EQ(::GetParent(child), h.w.GetHWND());
  EXPECT_EQ(fakeole::record().frameWindow, h.w.GetHWND());
  // OLEINPLACEFRAMEINFO takes 32 bytes in a 64-bit build: two 4-byte fields, two 8-byte handles, a
  // 4-byte count and 4 bytes of padding.
  EXPECT_EQ(fakeole::record().frameInfoSize, 32u);
  EXPECT_EQ(fakeole::record().accelEntries, 1u);

  // Object rectangles are relative to the child window, which sits on the
  // control.
  EXPECT_EQ(fakeole::record().objectRects.left, 0);
  EXPECT_EQ(fakeole::record().objectRects.right, 200);
  // The move also changes the size, from 200 by 100 to 100 by 50. The child window must take the
  // new place, while the object rectangle keeps its origin and only its right edge becomes 110 -
  // 10 = 100.
  h.ax->SetPos(RECT{10, 20, 110, 70}, false);
  // GetWindowRect answers in screen coordinates. MapWindowPoints with a count of 2 converts both
  // corners to the parent's client area, where the control's position is expressed.
  RECT rc{};
  ::GetWindowRect(child, &rc);
  ::MapWindowPoints(nullptr, h.w.GetHWND(), reinterpret_cast<POINT*>(&rc), 2);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 20);
  EXPECT_EQ(rc.right, 110);
  EXPECT_EQ(rc.bottom, 70);
  EXPECT_EQ(fakeole::record().objectRects.right, 100);

  h.ax->SetVisible(false);
  EXPECT_FALSE(::IsWindowVisible(child));
  h.ax->SetVisible(true);
  // IsWindowVisible is also false when a parent is hidden. If the test window is not shown, the
  // child's own WS_VISIBLE style is checked instead.
  EXPECT_TRUE(::IsWindowVisible(h.w.GetHWND()) ? ::IsWindowVisible(child) != FALSE
                                                : (::GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) != 0);

  // A layered window cannot show the child; it prints it instead, and the
  // print is the control's view.
  {
    // The canvas has the size the control was just given, so (50, 25) is its centre.
    tesvatest::Canvas canvas(100, 50, 0xFFFFFFFF);
    EXPECT_EQ(::SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT), 1);
    EXPECT_EQ(canvas.Rgb(50, 25), 0xFF0000u);
  }

  // Focus on the child window asks the control to UI-activate.
  ::SendMessageW(child, WM_SETFOCUS, 0, 0);
  EXPECT_EQ(fakeole::record().verbs.back(), OLEIVERB_UIACTIVATE);

  // Releasing the control deactivates it, which destroys the child window.
  h.ax->ReleaseControl();
  EXPECT_FALSE(::IsWindow(child));
  EXPECT_EQ(h.ax->GetHostWindow(), nullptr);
}

TEST_F(ActiveXTest, WindowlessRequestWithoutWindowlessObjectFallsBackAndKeepsPaintWindowMessages) {
  // The fake still wants to be windowless but offers no windowless object. Activation therefore
  // has to end in a child window.
  fakeole::config().hasWindowlessObject = false;
  Host h(Fake());
  h.Layout();
  ASSERT_NE(h.ax->GetSite(), nullptr);
  EXPECT_FALSE(h.ax->GetSite()->IsWindowless());
  EXPECT_NE(h.ax->GetHostWindow(), h.w.GetHWND());
  EXPECT_TRUE(::IsWindow(h.ax->GetHostWindow()));
  // A windowed control must never be handed the paint window's messages as
  // a windowless one.
  LRESULT lRes = 0;
  h.w.pm.MessageHandler(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 20), lRes);
  // The message is tried on both ways in: above through the manager's filters, here straight at
  // the control.
  bool handled = false;
  h.ax->MessageHandler(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 20), handled);
  EXPECT_TRUE(fakeole::record().messages.empty());
  EXPECT_FALSE(handled);
}

TEST_F(ActiveXTest, ModuleNameCreatesFromTheModuleAndFallsBackToCom) {
  wchar_t self[MAX_PATH] = {0};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  {
    // The test executable serves as the module, so it has to export the class-object entry point
    // for kModuleClsid.
    Host h(L"modulename=\"" + std::wstring(self) + L"\" clsid=\"" + ClsidText(fakeole::kModuleClsid) + L"\"");
    h.Layout();
    EXPECT_EQ(fakeole::record().createdViaModule, 1);
    EXPECT_NE(h.ax->GetSite(), nullptr);
  }
  struct Case {
    const wchar_t* module;
  } cases[] = {{L"C:\\no\\such\\control.dll"}, {L"kernel32.dll"}};  // missing; no class-object export
  for (const Case& c : cases) {
    fakeole::Reset();
    Host h(L"modulename=\"" + std::wstring(c.module) + L"\" " + Fake());
    h.Layout();
    // Created once but not via the module means that COM supplied the control. The first name
    // cannot be loaded at all; the second loads but offers no class object.
    EXPECT_EQ(fakeole::record().created, 1) << c.module;
    EXPECT_EQ(fakeole::record().createdViaModule, 0) << c.module;
  }
}

TEST_F(ActiveXTest, AModuleNamedWithoutAFolderComesFromTheSystemFolderOnly) {
  testsupport::PlantedSearchFolder planted;
  planted.Plant(L"planted_control.ocx");
  Host h(L"modulename=\"planted_control.ocx\" " + Fake());
  h.Layout();
  // COM can serve the clsid either way, so the created count would not reveal a wrong lookup. Only
  // the planted file staying unloaded shows that its folder was not used.
  EXPECT_FALSE(planted.Loaded(L"planted_control.ocx"));
  EXPECT_EQ(fakeole::record().created, 1);  // through COM
  EXPECT_EQ(fakeole::record().createdViaModule, 0);
}

TEST_F(ActiveXTest, FailedCreationLeavesAnEmptyControlThatPaintsNothing) {
  struct Case {
    const wchar_t* attrs;
  } cases[] = {
      {L"clsid=\"{00000000-0000-0000-0000-00000000ABCD}\""},  // not registered anywhere
      {L""},                                                  // no class at all
  };
  for (const Case& c : cases) {
    Host h(c.attrs);
    h.Layout();
    // IsCreated tells that the delayed creation has been attempted, not that a control exists. A
    // null site is what marks the failure.
    EXPECT_TRUE(h.ax->IsCreated()) << c.attrs;
    EXPECT_EQ(h.ax->GetSite(), nullptr) << c.attrs;
    void* p = nullptr;
    EXPECT_EQ(h.ax->GetControl(IID_IOleObject, &p), E_PENDING) << c.attrs;
    tesvatest::Canvas canvas(200, 100, 0xFFFFFFFF);
    RECT rcPaint{0, 0, 200, 100};
    h.root->Paint(canvas.dc(), rcPaint, nullptr);
    // The pixel keeps the white the canvas started with, so nothing was drawn over it.
    EXPECT_EQ(canvas.Rgb(100, 50), 0xFFFFFFu) << c.attrs;
    // A further attempt fails the same way and does not report success because of the first one.
    EXPECT_FALSE(h.ax->DoCreateControl());
  }

  // A control that refuses InitNew is not shown.
  fakeole::config().initNew = E_FAIL;
  Host h(Fake());
  h.Layout();
  EXPECT_FALSE(h.ax->DoCreateControl());
  // An empty verb list shows that the control was never asked to activate or show itself.
  EXPECT_TRUE(fakeole::record().verbs.empty());

  // Texts that name no class leave the control as it was.
  EXPECT_FALSE(h.ax->CreateControl(L"No.Such.ProgId"));
  EXPECT_FALSE(h.ax->CreateControl(L"{not a guid}"));
  EXPECT_FALSE(h.ax->CreateControl(static_cast<const wchar_t*>(nullptr)));
  // A valid text is accepted, but with delayed creation it only sets the class. IsCreated falls
  // back to false until the next layout.
  EXPECT_TRUE(h.ax->CreateControl(ClsidText(fakeole::kFakeClsid).c_str()));
  EXPECT_FALSE(h.ax->IsCreated());
}

TEST_F(ActiveXTest, SiteAnswersItsViewsAndRefusesCallsOnceReleased) {
  fakeole::config().keepSite = true;
  Host h(Fake());
  h.Layout();
  IOleInPlaceSite* site = fakeole::record().heldSite;
  ASSERT_NE(site, nullptr);
  // One site object answers for all of these interfaces. IDispatch, asked for below, is not among
  // them and must be refused.
  const IID* known[] = {&IID_IUnknown,     &IID_IOleClientSite,  &IID_IOleInPlaceSite, &IID_IOleInPlaceSiteEx,
                        &IID_IOleInPlaceSiteWindowless, &IID_IOleWindow, &IID_IOleControlSite,
                        &IID_IOleContainer, &IID_IObjectWithSite};
  for (const IID* iid : known) {
    IUnknown* p = nullptr;
    // A successful query adds a reference, so each one is released at once to keep the final live
    // count at zero.
    EXPECT_EQ(site->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
    if (p) p->Release();
  }
  IUnknown* none = nullptr;
  EXPECT_EQ(site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&none)), E_NOINTERFACE);

  // The container enumerates the one control, once.
  IOleClientSite* client = nullptr;
  site->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&client));
  IOleContainer* container = nullptr;
  EXPECT_EQ(client->GetContainer(&container), S_OK);
  IEnumUnknown* e = nullptr;
  ASSERT_EQ(container->EnumObjects(OLECONTF_EMBEDDINGS, &e), S_OK);
  IUnknown* item = nullptr;
  ULONG fetched = 0;
  EXPECT_EQ(e->Next(1, &item, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  if (item) item->Release();
  EXPECT_EQ(e->Next(1, &item, &fetched), S_FALSE);
  e->Release();
  container->Release();

  // The fake's reference and client keep the site object itself alive past this call. It is now
  // detached from its control, so later calls must fail with E_UNEXPECTED instead of reaching for
  // what is gone.
  h.ax->ReleaseControl();
  HWND hwnd = nullptr;
  EXPECT_EQ(site->GetWindow(&hwnd), E_UNEXPECTED);
  EXPECT_EQ(site->OnInPlaceActivate(), E_UNEXPECTED);
  EXPECT_EQ(client->ShowObject(), E_UNEXPECTED);
  client->Release();
  // Drops the reference the fake was told to keep. The pointer is cleared because nothing stands
  // behind it any more.
  fakeole::record().heldSite->Release();
  fakeole::record().heldSite = nullptr;
  EXPECT_EQ(fakeole::record().live, 0);
}

TEST_F(ActiveXTest, WindowContextGivesAWindowlessControlItsPlaceAndOneAcceleratorTable) {
  fakeole::config().keepSite = true;
  // Declared outside the block so that the handle can be tested again after the host and the site
  // are gone.
  HACCEL table = nullptr;
  {
    Host h(Fake());
    h.Layout();
    h.ax->SetPos(RECT{10, 20, 110, 70}, false);
    IOleInPlaceSite* site = fakeole::record().heldSite;
    ASSERT_NE(site, nullptr);
    ASSERT_TRUE(h.ax->GetSite()->IsWindowless());
    RECT rcAx = h.ax->GetPos();
    // Asks twice: the first round remembers the accelerator table, the second must return the same
    // handle.
    for (int i = 0; i < 2; ++i) {
      IOleInPlaceFrame* frame = nullptr;
      IOleInPlaceUIWindow* doc = nullptr;
      // The rectangles start at -7, a value the control's place never has, so one left unwritten
      // would fail the comparison.
      RECT pos{-7, -7, -7, -7}, clip{-7, -7, -7, -7};
      OLEINPLACEFRAMEINFO info{};
      ASSERT_EQ(site->GetWindowContext(&frame, &doc, &pos, &clip, &info), S_OK);
      // On the paint window, at the control's rectangle.
      EXPECT_TRUE(::EqualRect(&pos, &rcAx)) << pos.left << "," << pos.top << "," << pos.right << "," << pos.bottom;
      EXPECT_TRUE(::EqualRect(&clip, &rcAx));
      EXPECT_EQ(doc, nullptr);
      EXPECT_EQ(info.cAccelEntries, 1u);
      ASSERT_NE(info.haccel, nullptr);
      if (i == 0) table = info.haccel;
      EXPECT_EQ(info.haccel, table) << "a table made for every call";
      if (frame) frame->Release();
    }
    // With a null buffer CopyAcceleratorTable returns the number of entries. That is 1 while the
    // table exists and 0 once the handle is destroyed.
    EXPECT_EQ(::CopyAcceleratorTableW(table, nullptr, 0), 1);
  }
  // The kept reference holds the site beyond the host, so the table can only go after this
  // release.
  fakeole::record().heldSite->Release();
  fakeole::record().heldSite = nullptr;
  EXPECT_EQ(fakeole::record().live, 0);
  // The table went with the site.
  EXPECT_EQ(::CopyAcceleratorTableW(table, nullptr, 0), 0);
}

TEST_F(ActiveXTest, WindowedControlDeactivatedInPlaceIsNeverHandedItsGoneWindow) {
  fakeole::config().windowless = false;
  fakeole::config().keepSite = true;
  Host h(Fake());
  h.Layout();
  HWND child = h.ax->GetHostWindow();
  ASSERT_TRUE(::IsWindow(child));
  IOleInPlaceSite* site = fakeole::record().heldSite;
  ASSERT_NE(site, nullptr);
  // The control's side ends the in-place activation by itself, while the host still holds the
  // control and its site.
  EXPECT_EQ(site->OnInPlaceDeactivate(), S_OK);
  EXPECT_FALSE(::IsWindow(child));
  EXPECT_EQ(h.ax->GetHostWindow(), nullptr);
  HWND hwnd = nullptr;
  HRESULT hr = site->GetWindow(&hwnd);
  EXPECT_NE(hwnd, child);
  // Both outcomes are accepted, a failure or another window that exists. Only the destroyed child
  // is ruled out.
  if (SUCCEEDED(hr)) EXPECT_TRUE(::IsWindow(hwnd));
  fakeole::record().heldSite->Release();
  fakeole::record().heldSite = nullptr;
}

TEST_F(ActiveXTest, ANewClassReplacesTheOldControlAtTheNextLayout) {
  Host h(Fake());
  h.Layout();
  EXPECT_EQ(fakeole::record().live, 1);
  // Setting a class on a control that already runs one resets IsCreated. The next layout creates
  // the new object, so two have been created in total while one is alive.
  EXPECT_TRUE(h.ax->CreateControl(fakeole::kFakeClsid));
  EXPECT_FALSE(h.ax->IsCreated());
  h.Layout();
  EXPECT_EQ(fakeole::record().created, 2);
  EXPECT_EQ(fakeole::record().live, 1);  // the first one is gone
}
