/*
 * Tells whether a path or an open handle leads to another machine. A path gets uniform backslashes
 * and is made absolute, then counts as remote by its UNC form or its drive's type. A handle is
 * first turned into its final path and then judged the same way.
 */
#include "platform/network_path.h"

#include "platform/final_path.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace platform {

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  const size_t n = std::wcslen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::towupper(text[i]) != std::towupper(prefix[i])) return false;
  }
  return true;
}

}  // namespace

bool IsNetworkPath(const std::wstring& path, const DiskSystem& disks) {
  std::wstring name = path;
  for (wchar_t& c : name) {
    if (c == L'/') c = L'\\';
  }
  // Tested before the shorter prefixes: cutting four characters off such a name would leave
  // "UNC\server\share", which no later test recognises.
  if (StartsWith(name, L"\\\\?\\UNC\\") || StartsWith(name, L"\\\\.\\UNC\\")) return true;
  if (StartsWith(name, L"\\\\?\\") || StartsWith(name, L"\\\\.\\")) {
    name.erase(0, 4);
  } else if (!name.empty()) {
    // A relative name leads where the current folder is.
    const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    // This size includes the terminating null, while the second call returns the length without
    // it, so written < size means the name fitted.
    if (size != 0) {
      std::vector<wchar_t> full(size);
      const DWORD written = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
      if (written != 0 && written < size) name.assign(full.data(), written);
    }
  }
  if (StartsWith(name, L"\\\\")) return true;
  if (name.size() >= 2 && name[1] == L':' && std::iswalpha(name[0])) {
    return disks.DriveType(static_cast<wchar_t>(std::towupper(name[0]))) == DRIVE_REMOTE;
  }
  return false;
}

bool IsNetworkHandle(HANDLE file, const DiskSystem& disks) {
  const std::wstring final_path = FinalPathOf(file);
  return !final_path.empty() && IsNetworkPath(final_path, disks);
}

}  // namespace platform
