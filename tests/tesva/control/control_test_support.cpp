/*
 * Builds a control tree in a test window, sends events to its controls, and inspects timers,
 * notifications and colours. Send fills its event through MakeEvent and calls DoEvent directly, so
 * the manager's input routing is bypassed. The skin zip is static manager state, so SkinZip
 * objects must not overlap: the first one destroyed resets the settings for both.
 */
#include "tesva/control/control_test_support.h"

#include <cstdlib>

#include "tesva/core/dialog_builder.h"

namespace controltest {

WindowTree::WindowTree(const wchar_t* xml, RECT rc) {
  w.Open(rc.right, rc.bottom);
  Tesva::UiDialogBuilder builder;
  std::wstring text = xml;
  // Only controls with a parent are initialised, so the tested ones go
  // into a layout that fills the window.
  if (text.rfind(L"<Window", 0) != 0) text = L"<Window><VerticalLayout>" + text + L"</VerticalLayout></Window>";
  root = builder.Create(text.c_str(), nullptr, nullptr, &w.pm);
  if (root) {
    w.pm.AttachDialog(root);
    root->SetPos(rc, false);
  }
}

bool HasTimer(Tesva::CPaintManagerUI& pm, Tesva::CControlUI* control, UINT id) {
  const Tesva::UiPtrArray& timers = pm.GetTimers();
  for (int i = 0; i < timers.GetSize(); ++i) {
    auto* t = static_cast<Tesva::TimerInfo*>(timers.GetAt(i));
    if (t->pSender == control && t->nLocalID == id && !t->bKilled) return true;
  }
  return false;
}

int Notifications::Count(const wchar_t* type) const {
  int n = 0;
  for (const auto& m : got) n += m.sType == type ? 1 : 0;
  return n;
}

Tesva::UiEvent MakeEvent(int type, int x, int y, WPARAM wParam) {
  Tesva::UiEvent e;
  e.Type = type;
  e.ptMouse = POINT{x, y};
  e.wParam = wParam;
  return e;
}

void Send(Tesva::CControlUI* control, int type, int x, int y, WPARAM wParam) {
  Tesva::UiEvent e = MakeEvent(type, x, y, wParam);
  e.pSender = control;
  control->DoEvent(e);
}

SkinZip::SkinZip() {
  Tesva::CPaintManagerUI::ResetResourceSettingsForTesting();
  zip_ = testsupport::ReadFile(tesvatest::Fixture(L"skin.zip"));
  // The pointer refers to zip_, a member, so the bytes stay valid until the destructor body has
  // reset the settings.
  Tesva::CPaintManagerUI::SetResourceZip(zip_.data(), static_cast<unsigned>(zip_.size()));
}

SkinZip::~SkinZip() { Tesva::CPaintManagerUI::ResetResourceSettingsForTesting(); }

bool Near(DWORD rgb, DWORD expected, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    // Each channel is compared alone and the top byte is ignored: 0x182030 matches 0x102030 at
    // tolerance 8, 0x192030 does not.
    int a = static_cast<int>((rgb >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

}  // namespace controltest
