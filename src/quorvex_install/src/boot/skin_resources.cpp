/*
 * Sets up the UI framework's resource lookup, then finds the skin zip in the resource module and
 * hands over its bytes. Any step that fails returns false and leaves the zip unset.
 */
#include "boot/skin_resources.h"

#include "tesva/core/paint_manager.h"

namespace {

constexpr int kZipInMemory = 4;
constexpr WORD kSkinZipId = 102;

}  // namespace

bool LoadSkinResources(HINSTANCE instance) {
  using Tesva::CPaintManagerUI;
  CPaintManagerUI::SetInstance(instance);
  CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath());
  CPaintManagerUI::SetResourceType(kZipInMemory);
  HINSTANCE module = CPaintManagerUI::GetResourceDll();
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(kSkinZipId), L"ZIPRES");
  if (found == nullptr) return false;
  HGLOBAL loaded = ::LoadResource(module, found);
  if (loaded == nullptr) return false;
  const DWORD size = ::SizeofResource(module, found);
  // The pointer leads into the loaded module's own image, so it stays valid after FreeResource for
  // as long as the module is loaded.
  const void* bytes = ::LockResource(loaded);
  // An empty resource counts as a missing one.
  const bool handed = bytes != nullptr && size != 0;
  if (handed) CPaintManagerUI::SetResourceZip(bytes, size);
  ::FreeResource(loaded);
  return handed;
}
