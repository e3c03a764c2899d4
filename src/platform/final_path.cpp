#include "platform/final_path.h"

#include <vector>

namespace platform {

namespace {

// "\\?\C:\x" becomes "C:\x", "\\?\UNC\server\share" becomes
// "\\server\share"; a path on no drive letter (a volume GUID path, or
// Wine's "\\?\unix\" for a host folder outside its drives) keeps its prefix.
std::wstring WithoutLongPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() >= 7 && path[5] == L':' &&
      path[6] == L'\\')
    return path.substr(4);
  return path;
}

std::wstring Canonical(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  path = WithoutLongPrefix(std::move(path));
  // "C:\" keeps its separator; "C:\dir\" loses it.
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// The call that fills a buffer and, when it is too small, answers the size it
// needs; empty on failure.
template <typename Call>
std::wstring Grow(Call call) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (int tries = 0; tries < 4; ++tries) {
    const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(n + 1);
  }
  return {};
}

// The path as the file system spells it: absolute, long names for short ones.
std::wstring LongFormOf(const std::wstring& path) {
  std::wstring full = Grow([&](wchar_t* out, DWORD size) {
    return ::GetFullPathNameW(path.c_str(), size, out, nullptr);
  });
  if (full.empty()) return path;
  std::wstring long_form = Grow([&](wchar_t* out, DWORD size) {
    return ::GetLongPathNameW(full.c_str(), out, size);
  });
  return long_form.empty() ? full : long_form;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring FinalPathOf(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
  const std::wstring path = Grow([&](wchar_t* out, DWORD size) {
    return ::GetFinalPathNameByHandleW(handle, out, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  return path.empty() ? path : Canonical(path);
}

bool FinalPathDiffers(HANDLE handle, const std::wstring& asked) {
  const std::wstring final_path = FinalPathOf(handle);
  if (final_path.empty() || asked.empty()) return true;
  return !SameText(final_path, Canonical(LongFormOf(asked)));
}

}  // namespace platform
