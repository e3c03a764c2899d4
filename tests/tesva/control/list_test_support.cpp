/*
 * Drives a control window synchronously through SendMessageW, so a handler has finished before the
 * helper returns and a test can assert at once. Notifications gathered in Log stay queued until
 * Take removes those of one type.
 */
#include "tesva/control/list_test_support.h"

#include <algorithm>

namespace listtest {

Tesva::CListUI* ListOf(controltest::WindowTree& t) {
  return static_cast<Tesva::CListUI*>(t[L"list"]->GetInterface(L"List"));
}

void Press(HWND hwnd, int x, int y) { ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
void Release(HWND hwnd, int x, int y) { ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
void MoveMouse(HWND hwnd, int x, int y) { ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

void Click(HWND hwnd, int x, int y) {
  MoveMouse(hwnd, x, y);
  Press(hwnd, x, y);
  Release(hwnd, x, y);
}

void Key(HWND hwnd, UINT vk) {
  ::SendMessageW(hwnd, WM_KEYDOWN, vk, 1);
  ::SendMessageW(hwnd, WM_KEYUP, vk, 0xC0000001);
}

// Unlike the button and move messages, WM_MOUSEWHEEL carries screen coordinates, hence the
// conversion.
void Wheel(HWND hwnd, int x, int y, int delta) {
  POINT pt{x, y};
  ::ClientToScreen(hwnd, &pt);
  ::SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), MAKELPARAM(pt.x, pt.y));
}

HeldKeys::HeldKeys(std::initializer_list<int> keys) {
  ::GetKeyboardState(saved_);
  BYTE state[256];
  std::copy(saved_, saved_ + 256, state);
  // The high bit marks a key as down; each code indexes the 256-byte table, so it must be 0 to
  // 255.
  for (int k : keys) state[k] = 0x80;
  ::SetKeyboardState(state);
}

HeldKeys::~HeldKeys() { ::SetKeyboardState(saved_); }

void Log::Notify(Tesva::NotifyMsgUI& msg) {
  // The signed cast prints an all-ones wParam as -1.
  got.emplace_back(msg.sType.GetData(), std::to_wstring(static_cast<long long>(static_cast<INT_PTR>(msg.wParam))) + L"," +
                                            std::to_wstring(static_cast<long long>(msg.lParam)));
}

std::wstring Log::Take(const wchar_t* type) {
  std::wstring s;
  std::vector<std::pair<std::wstring, std::wstring>> rest;
  for (auto& e : got) {
    if (e.first == type) {
      if (!s.empty()) s += L" ";
      s += e.second;
    } else {
      rest.push_back(e);
    }
  }
  // Entries of other types stay, in arrival order.
  got = rest;
  return s;
}

}  // namespace listtest
