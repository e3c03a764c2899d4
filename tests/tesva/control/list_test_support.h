#pragma once
// Pieces shared by the list and combo tests: real mouse and key messages to
// a window, held modifier keys, a notification log, and the tree's list.
#include <windows.h>

#include <string>
#include <vector>

#include "tesva/control/control_test_support.h"
#include "tesva/control/list.h"

namespace listtest {

// The list named "list" of the tree.
Tesva::CListUI* ListOf(controltest::WindowTree& t);

// Sends the window the messages of a click (press and release) at (x, y).
void Click(HWND hwnd, int x, int y);
void Press(HWND hwnd, int x, int y);
void Release(HWND hwnd, int x, int y);
void MoveMouse(HWND hwnd, int x, int y);
void Key(HWND hwnd, UINT vk);
// One wheel notch over (x, y) in client coordinates; down when delta < 0.
void Wheel(HWND hwnd, int x, int y, int delta);

// Holds modifier keys in this thread's keyboard state for its lifetime.
class HeldKeys {
 public:
  explicit HeldKeys(std::initializer_list<int> keys);
  ~HeldKeys();

 private:
  BYTE saved_[256];
};

// Every notification as "type(wParam,lParam)" in arrival order.
struct Log : Tesva::INotifyUI {
  void Notify(Tesva::NotifyMsgUI& msg) override;
  // The entries of one type joined by spaces, then forgotten.
  std::wstring Take(const wchar_t* type);
  std::vector<std::pair<std::wstring, std::wstring>> got;  // type, "w,l"
};

}  // namespace listtest
