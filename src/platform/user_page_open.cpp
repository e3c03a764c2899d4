/*
 * Opens a web page for an installer that may be running elevated. OpenPageAsUser first puts the
 * link through IsHttpsLink, then copies the current roads and picks one: an unelevated process
 * starts the link itself, while an elevated one goes through ShellExecuteFromDesktop and falls
 * back to its own start when that fails. ShellExecuteFromDesktop walks a chain of COM interfaces
 * from the list of shell windows to the desktop's own dispatch object. The roads are shared state
 * under a mutex.
 */
#include "platform/user_page_open.h"

#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "platform/process_util.h"
#include "platform/scoped_handle.h"
#include "platform/windows_helpers.h"

#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <mutex>

namespace platform {

namespace {

std::mutex g_roads_mutex;
PageRoads g_roads;

// Returns a copy, so the lock is released before a road runs and no road is called with the mutex
// held.
PageRoads CurrentRoads() {
  std::lock_guard lock(g_roads_mutex);
  return g_roads;
}

// A refused link goes into the log as text that cannot break its line.
std::string Printable(const std::wstring& link) {
  std::string text = WideToUtf8(link.substr(0, 200));
  // Runs on the UTF-8 bytes. The cast to unsigned matters: where char is signed, the bytes of a
  // non-ASCII letter are negative and would count as below 0x20.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// The VARIANT borrows the string: it holds the pointer of `text` and nothing here clears it, so
// `text` must outlive the call it is passed to.
VARIANT TextVariant(const ScopedBstr& text) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text.get();
  return v;
}

}  // namespace

bool IsHttpsLink(std::wstring_view link) {
  constexpr std::wstring_view kScheme = L"https://";
  // Also keeps link[8] below in range: the scheme alone, eight characters, is refused here.
  if (link.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (::towlower(link[i]) != kScheme[i]) return false;
  }
  for (wchar_t c : link) {
    if (c <= 0x20 || c == 0x7F || c == L'"' || c == L'<' || c == L'>' || c == L'\\' ||
        c == L'^' || c == L'`' || c == L'|')
      return false;
  }
  // A host must follow: "https:///x" names none.
  const wchar_t first = link[kScheme.size()];
  return first != L'/' && first != L'?' && first != L'#';
}

HRESULT ShellExecuteFromDesktop(const std::wstring& file, const std::wstring& parameters,
                                std::string& step) {
  // Declared before the interface pointers so that it is destroyed after them; they must be
  // released while COM still runs on this thread.
  ScopedComInitializer com(COINIT_APARTMENTTHREADED);
  if (!com.Succeeded()) {
    step = "COM";
    return com.Result();
  }
  ComPtr<IShellWindows> windows;
  HRESULT hr = ::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                  IID_IShellWindows, windows.ReceiveVoid());
  if (FAILED(hr)) {
    step = "shell windows";
    return hr;
  }
  VARIANT location;
  ::VariantInit(&location);
  location.vt = VT_I4;
  location.lVal = CSIDL_DESKTOP;
  VARIANT root;
  ::VariantInit(&root);
  long desktop_window = 0;
  ComPtr<IDispatch> desktop;
  hr = windows->FindWindowSW(&location, &root, SWC_DESKTOP, &desktop_window, SWFO_NEEDDISPATCH,
                             desktop.Receive());
  if (hr != S_OK || !desktop) {  // S_FALSE: no desktop window
    step = "desktop window";
    // S_FALSE is a success code. Returned as it is, it would make OpenPageAsUser report a page
    // that was not opened.
    return FAILED(hr) ? hr : E_FAIL;
  }
  ComPtr<IServiceProvider> services;
  if (FAILED(hr = desktop->QueryInterface(IID_IServiceProvider, services.ReceiveVoid()))) {
    step = "desktop services";
    return hr;
  }
  ComPtr<IShellBrowser> browser;
  if (FAILED(hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                         browser.ReceiveVoid()))) {
    step = "desktop browser";
    return hr;
  }
  ComPtr<IShellView> view;
  if (FAILED(hr = browser->QueryActiveShellView(view.Receive())) || !view) {
    step = "desktop view";
    return FAILED(hr) ? hr : E_FAIL;
  }
  ComPtr<IDispatch> background;
  // SVGIO_BACKGROUND asks for the object of the view itself rather than of the items in it; that
  // one leads on to the shell's application object.
  if (FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.ReceiveVoid()))) {
    step = "desktop view object";
    return hr;
  }
  ComPtr<IShellFolderViewDual> folder_view;
  if (FAILED(hr = background->QueryInterface(IID_IShellFolderViewDual, folder_view.ReceiveVoid()))) {
    step = "desktop folder view";
    return hr;
  }
  ComPtr<IDispatch> application;
  if (FAILED(hr = folder_view->get_Application(application.Receive())) || !application) {
    step = "desktop shell application";
    return FAILED(hr) ? hr : E_FAIL;
  }
  ComPtr<IShellDispatch2> shell;
  if (FAILED(hr = application->QueryInterface(IID_IShellDispatch2, shell.ReceiveVoid()))) {
    step = "desktop shell dispatch";
    return hr;
  }
  // Named locals rather than temporaries: the VARIANTs below point at these strings until
  // ShellExecute returns.
  const ScopedBstr file_text(file);
  const ScopedBstr parameters_text(parameters);
  const ScopedBstr folder_text(L"");
  const ScopedBstr verb_text(L"open");
  VARIANT show;
  ::VariantInit(&show);
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  if (FAILED(hr = shell->ShellExecute(file_text.get(), TextVariant(parameters_text),
                                      TextVariant(folder_text), TextVariant(verb_text), show))) {
    step = "desktop shell execute";
    return hr;
  }
  return S_OK;
}

PageRoad OpenPageAsUser(const std::wstring& link) {
  if (!IsHttpsLink(link)) {
    INSTALL_LOG("not opening a link that is not an https URL: {}", Printable(link));
    return PageRoad::kNone;
  }
  const PageRoads roads = CurrentRoads();
  // Shared by the direct case and the fallback. Zero means started; another value is logged and
  // becomes kNone.
  const auto this_process = [&] {
    const uint32_t error = roads.this_process
                               ? roads.this_process(link)
                               : RunProcessAndWait(link, L"", false, L"", SW_SHOWNORMAL, 0);
    if (error != 0) INSTALL_LOG("the page could not be opened, error {}", error);
    return error == 0 ? PageRoad::kThisProcess : PageRoad::kNone;
  };
  // Unelevated, this process's shell is the user's already.
  if (!IsProcessElevated()) return this_process();
  std::string step;
  const HRESULT hr = roads.desktop ? roads.desktop(link, step)
                                   : ShellExecuteFromDesktop(link, L"", step);
  if (SUCCEEDED(hr)) return PageRoad::kDesktopShell;
  INSTALL_LOG("the desktop's shell could not open the page ({}, {:#x}); the installer opens it",
              step, static_cast<uint32_t>(hr));
  return this_process();
}

void SetPageRoadsForTesting(PageRoads roads) {
  std::lock_guard lock(g_roads_mutex);
  g_roads = std::move(roads);
}

}  // namespace platform
