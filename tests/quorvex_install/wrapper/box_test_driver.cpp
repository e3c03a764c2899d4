/*
 * Works through a queue of steps, each a window class and an action, from a thread timer, so it
 * advances in whatever message loop the thread runs. WhenWindowShows queues a step and starts the
 * timer; OnTick runs the front step once its window is found, and stops the timer when it finds
 * the queue empty. Queue, timer id and deadline are unlocked globals, so they belong to one UI
 * thread.
 */
#include "box_test_driver.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/encoding.h"
#include "support/test_support.h"
#include "tesva/core/control.h"
#include "tesva/core/paint_manager.h"
#include "window_test_support.h"

namespace wintest {

SkinZip::SkinZip() {
  bytes_ = testsupport::ReadFile(testsupport::FixturesDir() / L"install_windows" / L"skin.zip");
  Tesva::CPaintManagerUI::ResetResourceSettingsForTesting();
  Tesva::CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
  Tesva::CPaintManagerUI::SetResourceType(4);
  Tesva::CPaintManagerUI::SetResourceZip(bytes_.data(), static_cast<unsigned>(bytes_.size()));
}

SkinZip::~SkinZip() { Tesva::CPaintManagerUI::ResetResourceSettingsForTesting(); }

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
  HWND found = windowtest::FindThreadWindow(Steps().front().window_class.c_str());
  if (found == nullptr) return;
  // Taken off the queue before it runs: an action that opens a modal loop lets OnTick run again
  // inside it, which must then see the next step.
  Step step = std::move(Steps().front());
  Steps().pop_front();
  step.action(found);
}

}  // namespace

void WhenWindowShows(const wchar_t* window_class, std::function<void(HWND)> action) {
  Steps().push_back({window_class, std::move(action)});
  // One deadline serves the whole queue: a step added at tick 5000 moves it to 25000, while
  // running a step leaves it unchanged.
  g_deadline = ::GetTickCount64() + kScenarioLimitMs;
  if (g_timer == 0) g_timer = ::SetTimer(nullptr, 0, 30, OnTick);
}

int PendingSteps() { return static_cast<int>(Steps().size()); }

void Pump(DWORD milliseconds) {
  // The window framework's dialog keys go to its windows first.
  testsupport::PumpMessages(milliseconds,
                            [](MSG& msg) { return Tesva::CPaintManagerUI::TranslateMessage(&msg); });
}

}  // namespace wintest
