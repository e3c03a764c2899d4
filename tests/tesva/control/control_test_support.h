#pragma once
// Pieces shared by the control tests: a window whose paint manager holds a
// tree built from XML, timer lookup, recorded notifications and events.
#include <windows.h>

#include <string>
#include <vector>

#include "tesva/core/paint_manager.h"
#include "tesva/tesva_test_helpers.h"

namespace controltest {

// A tree attached to the paint manager of a hidden window, so timers run.
struct WindowTree {
  WindowTree(const wchar_t* xml, RECT rc);
  Tesva::CControlUI* operator[](const wchar_t* name) { return w.pm.FindControl(name); }
  tesvatest::ManagedWindow w;
  Tesva::CControlUI* root = nullptr;
};

// Whether the control has a live manager timer with that id.
bool HasTimer(Tesva::CPaintManagerUI& pm, Tesva::CControlUI* control, UINT id);

struct Notifications : Tesva::INotifyUI {
  void Notify(Tesva::NotifyMsgUI& msg) override { got.push_back(msg); }
  int Count(const wchar_t* type) const;
  std::vector<Tesva::NotifyMsgUI> got;
};

Tesva::UiEvent MakeEvent(int type, int x = 0, int y = 0, WPARAM wParam = 0);
void Send(Tesva::CControlUI* control, int type, int x = 0, int y = 0, WPARAM wParam = 0);

// Uses the fixture skin zip for images for the life of the object.
class SkinZip {
 public:
  SkinZip();
  ~SkinZip();

 private:
  std::string zip_;
};

// Whether each of red, green and blue is within tolerance.
bool Near(DWORD rgb, DWORD expected, int tolerance = 8);

}  // namespace controltest
