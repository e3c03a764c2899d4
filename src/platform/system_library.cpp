#include "platform/system_library.h"

#include <cwchar>

namespace platform {

bool RestrictLibrarySearchToSystemFolder() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  // Looked up: a program that imported it would not start where it is missing.
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  auto set_default_directories =
      kernel32 ? reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
                     ::GetProcAddress(kernel32, "SetDefaultDllDirectories")))
               : nullptr;
  if (set_default_directories && set_default_directories(LOAD_LIBRARY_SEARCH_SYSTEM32))
    return true;
  ::SetDllDirectoryW(L"");
  return false;
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  if (!name || !*name) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A system without the search flags: a bare name becomes the system
  // folder's file, a path is loaded with its own folder in place of the
  // program's.
  if (std::wcspbrk(name, L"\\/:")) return ::LoadLibraryExW(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  wchar_t path[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length + 1 + std::wcslen(name) >= MAX_PATH) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  path[length] = L'\\';
  std::wcscpy(path + length + 1, name);
  return ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace platform
