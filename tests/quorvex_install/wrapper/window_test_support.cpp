#include "window_test_support.h"

#include "boot/ui_resources.h"
#include "tesva/core/paint_manager.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace windowtest {

namespace {

Script* g_script = nullptr;

}  // namespace

void PrepareInstallerUi() {
  ClientPaths::Instance().Init(Utf8ToWide(testsupport::UniqueName("QuorvexWindowTest")));
  PointUiFrameworkAtResources(::GetModuleHandleW(nullptr));
  ASSERT_NE(Tesva::CPaintManagerUI::GetResourceZipHandle(), nullptr) << "no skin resource";
}

HWND FindThreadWindow(const wchar_t* class_name) {
  struct Search {
    const wchar_t* name;
    HWND found;
  } search{class_name, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t name[128] = {};
        ::GetClassNameW(hwnd, name, 128);
        if (_wcsicmp(name, s->name) == 0 && ::IsWindowVisible(hwnd)) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

Tesva::WindowImplBase* WindowObject(HWND hwnd) {
  auto* wnd = reinterpret_cast<Tesva::CWindowWnd*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return dynamic_cast<Tesva::WindowImplBase*>(wnd);
}

Tesva::CControlUI* Control(HWND hwnd, const wchar_t* name) {
  Tesva::WindowImplBase* window = WindowObject(hwnd);
  return window ? window->GetPaintManager()->FindControl(name) : nullptr;
}

bool Click(HWND hwnd, const wchar_t* name) {
  ::UpdateWindow(hwnd);
  Tesva::CControlUI* control = Control(hwnd, name);
  if (control == nullptr || !control->IsVisible()) return false;
  const RECT rc = control->GetPos();
  if (rc.right <= rc.left || rc.bottom <= rc.top) return false;
  const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  ::PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
  return true;
}

Script::Script(std::vector<std::function<bool()>> steps, unsigned timeout_ms)
    : steps_(std::move(steps)), deadline_(::GetTickCount64() + timeout_ms) {
  g_script = this;
  timer_ = ::SetTimer(nullptr, 0, 30, &Script::Tick);
}

Script::~Script() {
  if (timer_) ::KillTimer(nullptr, timer_);
  g_script = nullptr;
}

bool Script::done() const { return next_ >= steps_.size(); }

void CALLBACK Script::Tick(HWND, UINT, UINT_PTR, DWORD) {
  Script* script = g_script;
  if (script == nullptr || script->done()) return;
  if (::GetTickCount64() > script->deadline_) {
    ADD_FAILURE() << "script step " << script->next_ << " did not finish in time";
    // Close whatever this thread shows so the test ends.
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM) -> BOOL {
          ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
          return TRUE;
        },
        0);
    script->next_ = script->steps_.size();
    return;
  }
  // A step may open a modal box and so re-enter this timer: mark it taken.
  const size_t index = script->next_;
  script->next_ = script->steps_.size() + 1 + index;
  const bool finished = script->steps_[index]();
  if (g_script != script) return;
  script->next_ = finished ? index + 1 : index;
}

bool PumpUntil(const std::function<bool()>& until, unsigned timeout_ms) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  while (!until()) {
    if (::GetTickCount64() > deadline) return false;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

std::vector<telemetry_test::RecordedEvent> EventsWith(
    const telemetry_test::RecordingSdkClient& sdk, const std::string& code,
    const std::vector<std::pair<std::string, std::string>>& params) {
  std::vector<telemetry_test::RecordedEvent> found;
  for (const auto& event : sdk.events()) {
    if (event.code != code) continue;
    bool all = true;
    for (const auto& [key, value] : params) {
      auto it = event.params.find(key);
      if (it == event.params.end() || it->second != value) all = false;
    }
    if (all) found.push_back(event);
  }
  return found;
}

}  // namespace windowtest
