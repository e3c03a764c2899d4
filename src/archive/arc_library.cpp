/*
 * Loads the 7-Zip library and makes its objects through the exported CreateObject function. The
 * module stays loaded as long as the ArcLibrary object lives.
 */
#include "archive/arc_library.h"

#include <fmt/xchar.h>

#include "archive/arc_exception.h"

namespace arc {

ArcLibrary::ArcLibrary(const std::wstring& path) {
  module_ = ::LoadLibraryW(path.c_str());
  if (!module_) {
    const DWORD error = ::GetLastError();
    // The error is a DWORD, so the exception keeps it as an HRESULT: 126 becomes 0x8007007E.
    throw ArcException(fmt::format(L"Cannot load 7-zip library (error {})", error), error);
  }
  create_object_ = reinterpret_cast<CreateObjectFn>(
      reinterpret_cast<void*>(::GetProcAddress(module_, "CreateObject")));
  // The destructor does not run when a constructor throws, so this branch unloads the module
  // itself.
  if (!create_object_) {
    // The error is read before FreeLibrary can overwrite it.
    const DWORD error = ::GetLastError();
    ::FreeLibrary(module_);
    module_ = nullptr;
    throw ArcException(fmt::format(L"Cannot get CreateObject (error {})", error), error);
  }
}

ArcLibrary::~ArcLibrary() {
  // Objects made by the library run code inside this module, so they must be released before it is
  // unloaded.
  if (module_) ::FreeLibrary(module_);
}

void ArcLibrary::CreateArchiveObject(const GUID& class_id, const GUID& interface_id,
                                     void** object) const {
  const HRESULT result = create_object_(&class_id, &interface_id, object);
  if (result != S_OK) throw ArcException(L"Cannot get class object", result);
}

// The returned object carries one reference, which the caller must release.
IInArchive* CreateInArchiveObject(const ArcLibrary& library, const GUID& class_id) {
  void* object = nullptr;
  library.CreateArchiveObject(class_id, kIID_IInArchive, &object);
  return static_cast<IInArchive*>(object);
}

}  // namespace arc
