#include "boot/ui_resources.h"

#include "tesva/core/paint_manager.h"

void PointUiFrameworkAtResources(HINSTANCE instance) {
  using Tesva::CPaintManagerUI;
  CPaintManagerUI::SetInstance(instance);
  CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath().GetData());
  CPaintManagerUI::SetResourceType(4);
  // Without the skin resource the window build fails later, where it is
  // reported; a silent install needs no skin.
  HMODULE module = CPaintManagerUI::GetResourceDll();
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(102), L"ZIPRES");
  if (found == nullptr) return;
  HGLOBAL loaded = ::LoadResource(module, found);
  if (loaded == nullptr) return;
  const DWORD size = ::SizeofResource(module, found);
  const void* bytes = ::LockResource(loaded);
  if (bytes != nullptr && size != 0) CPaintManagerUI::SetResourceZip(bytes, size);
  ::FreeResource(loaded);
}
