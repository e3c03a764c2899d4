#pragma once
// The loaded 7-Zip library and the way to its format handlers.
#include <windows.h>

#include <string>

#include "archive/arc_interfaces.h"

namespace arc {

class ArcLibrary {
 public:
  // Loads the library from its full path; throws ArcException when it cannot
  // be loaded or lacks CreateObject (nothing stays loaded then).
  explicit ArcLibrary(const std::wstring& path);
  virtual ~ArcLibrary();
  ArcLibrary(const ArcLibrary&) = delete;
  ArcLibrary& operator=(const ArcLibrary&) = delete;

  // An object of the library with one reference; throws "Cannot get class
  // object" with the library's result.
  void CreateArchiveObject(const GUID& class_id, const GUID& interface_id, void** object) const;

 private:
  using CreateObjectFn = HRESULT(WINAPI*)(const GUID* class_id, const GUID* interface_id,
                                          void** object);

  HMODULE module_ = nullptr;
  CreateObjectFn create_object_ = nullptr;
};

// The format's reading object, with one reference.
IInArchive* CreateInArchiveObject(const ArcLibrary& library, const GUID& class_id);

}  // namespace arc
