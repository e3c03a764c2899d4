// A skinned window whose skin file does not exist.
#include <windows.h>

#include "tesva/core/window_impl_base.h"

namespace {
class MissingSkinWindow : public Tesva::WindowImplBase {
 public:
  const wchar_t* GetWindowClassName() const override { return L"TesvaMissingSkin"; }
  Tesva::UiString GetSkinFile() override { return L"missing.xml"; }
};
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  Tesva::CPaintManagerUI::SetInstance(instance);
  wchar_t temp[MAX_PATH] = {0};
  ::GetTempPathW(MAX_PATH, temp);
  Tesva::CPaintManagerUI::SetResourcePath(temp);
  MissingSkinWindow window;
  window.Create(nullptr, L"missing", WS_POPUP, 0);
  return 0;  // not reached: a missing skin ends the process with 1
}
