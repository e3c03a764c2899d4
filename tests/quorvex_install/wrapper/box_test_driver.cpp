#include "box_test_driver.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

#include "platform/encoding.h"
#include "support/test_support.h"
#include "tesva/core/control.h"
#include "tesva/core/paint_manager.h"

namespace wintest {

SkinZip::SkinZip() {
  std::ifstream in(testsupport::FixturesDir() / L"install_windows" / L"skin.zip", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  bytes_ = ss.str();
  Tesva::CPaintManagerUI::ResetResourceSettingsForTesting();
  Tesva::CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
  Tesva::CPaintManagerUI::SetResourceType(4);
  Tesva::CPaintManagerUI::SetResourceZip(bytes_.data(), static_cast<unsigned>(bytes_.size()));
}

SkinZip::~SkinZip() { Tesva::CPaintManagerUI::ResetResourceSettingsForTesting(); }

Tesva::WindowImplBase* WindowOf(HWND hwnd) {
  auto* wnd = reinterpret_cast<Tesva::CWindowWnd*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return dynamic_cast<Tesva::WindowImplBase*>(wnd);
}

Tesva::CControlUI* ControlOf(HWND hwnd, const wchar_t* name) {
  Tesva::WindowImplBase* window = WindowOf(hwnd);
  return window == nullptr ? nullptr : window->GetPaintManager()->FindControl(name);
}

bool Click(HWND hwnd, const wchar_t* name) {
  ::UpdateWindow(hwnd);
  Tesva::CControlUI* control = ControlOf(hwnd, name);
  if (control == nullptr || !control->IsVisible()) return false;
  const RECT rc = control->GetPos();
  if (rc.right <= rc.left || rc.bottom <= rc.top) return false;
  const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  ::PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
  return true;
}

namespace {

struct Step {
  std::wstring window_class;
  std::function<void(HWND)> action;
};

std::deque<Step>& Steps() {
  static std::deque<Step> steps;
  return steps;
}

UINT_PTR g_timer = 0;
ULONGLONG g_deadline = 0;
constexpr ULONGLONG kScenarioLimitMs = 20000;

struct Search {
  const wchar_t* window_class;
  HWND found;
};

BOOL CALLBACK FindOwnVisible(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  wchar_t name[128] = {};
  ::GetClassNameW(hwnd, name, 128);
  if (_wcsicmp(name, search->window_class) == 0 && ::IsWindowVisible(hwnd)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
  if (Steps().empty()) {
    ::KillTimer(nullptr, g_timer);
    g_timer = 0;
    return;
  }
  if (::GetTickCount64() > g_deadline) {
    // A step that never comes would leave the modal loop running until the
    // test's time-out: give up and close what this thread shows.
    ADD_FAILURE() << "window scenario stuck before a step for " << WideToUtf8(Steps().front().window_class);
    Steps().clear();
    ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND hwnd, LPARAM) -> BOOL {
      if (::IsWindowVisible(hwnd)) ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
      return TRUE;
    }, 0);
    return;
  }
  Search search{Steps().front().window_class.c_str(), nullptr};
  ::EnumThreadWindows(::GetCurrentThreadId(), FindOwnVisible, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return;
  Step step = std::move(Steps().front());
  Steps().pop_front();
  step.action(search.found);
}

}  // namespace

void WhenWindowShows(const wchar_t* window_class, std::function<void(HWND)> action) {
  Steps().push_back({window_class, std::move(action)});
  g_deadline = ::GetTickCount64() + kScenarioLimitMs;
  if (g_timer == 0) g_timer = ::SetTimer(nullptr, 0, 30, OnTick);
}

int PendingSteps() { return static_cast<int>(Steps().size()); }

void Pump(DWORD milliseconds) {
  const ULONGLONG end = ::GetTickCount64() + milliseconds;
  do {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!Tesva::CPaintManagerUI::TranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    ::Sleep(5);
  } while (::GetTickCount64() < end);
}

}  // namespace wintest
