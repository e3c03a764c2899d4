#pragma once
// A tree inside a visible window, so that controls that edit in a native
// common control can open it and move the Win32 focus.
#include <windows.h>

#include <string>
#include <vector>

#include "tesva/core/dialog_builder.h"
#include "tesva/tesva_test_helpers.h"

namespace nativetest {

struct VisibleTree {
  explicit VisibleTree(const wchar_t* xml, int width = 300, int height = 120) {
    window.Open(width, height, true);
    std::wstring text = std::wstring(L"<Window>") + xml + L"</Window>";
    Tesva::UiDialogBuilder builder;
    root = builder.Create(text.c_str(), nullptr, nullptr, &window.pm);
    if (root) {
      window.pm.AttachDialog(root);
      root->SetPos(RECT{0, 0, width, height}, false);
    }
    // Settle the activation now: a test that pumps messages later could
    // otherwise see the window activated late, and activation moves the
    // Win32 focus, which closes native windows. The steps of a test are
    // synchronous for the same reason.
    ::SetForegroundWindow(window.GetHWND());
    tesvatest::PumpMessages(20);
  }
  Tesva::CControlUI* operator[](const wchar_t* name) { return window.pm.FindControl(name); }
  // Takes the Win32 focus back to the window itself.
  void FocusWindow() { ::SetFocus(window.GetHWND()); }
  tesvatest::ManagedWindow window;
  Tesva::CControlUI* root = nullptr;
};

// Records the notifications of the given types.
struct Recorder : Tesva::INotifyUI {
  explicit Recorder(std::vector<std::wstring> wanted) : wanted_(std::move(wanted)) {}
  void Notify(Tesva::NotifyMsgUI& msg) override {
    for (const auto& w : wanted_)
      if (w == msg.sType.GetData()) types.push_back(w);
  }
  std::vector<std::wstring> types;

 private:
  std::vector<std::wstring> wanted_;
};

// Handles the message posted to hwnd, and nothing else: a pump could also
// deliver a late activation of the test window, which hands the focus back
// to a control that still has it and so opens its native window again.
inline bool DispatchPosted(HWND hwnd, UINT message) {
  MSG msg{};
  if (!::PeekMessageW(&msg, hwnd, message, message, PM_REMOVE)) return false;
  ::DispatchMessageW(&msg);
  return true;
}

inline std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {0};
  ::GetClassNameW(hwnd, name, 63);
  return name;
}

inline Tesva::UiEvent Event(int type, int x = 0, int y = 0, WPARAM wParam = 0, wchar_t key = 0) {
  Tesva::UiEvent e;
  e.Type = type;
  e.ptMouse = POINT{x, y};
  e.wParam = wParam;
  e.chKey = key;
  return e;
}

inline void Send(Tesva::CControlUI* control, int type, int x = 0, int y = 0, WPARAM wParam = 0, wchar_t key = 0) {
  Tesva::UiEvent e = Event(type, x, y, wParam, key);
  e.pSender = control;
  control->DoEvent(e);
}

}  // namespace nativetest
