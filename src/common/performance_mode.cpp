/*
 * Reads the client's performance mode from the current user's registry and turns it into the text
 * for the report; a missing key, a missing value and an unknown number all end as the empty text.
 */
#include "common/performance_mode.h"

#include "platform/scoped_handle.h"

#include <windows.h>

namespace {

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Morvath\\Quorvex\\Settings\\Common";

}  // namespace

std::wstring PerformanceModeText(std::optional<uint64_t> mode) {
  if (!mode) return L"";
  switch (*mode) {
    case 0: return L"高";
    case 1: return L"中";
    case 2: return L"低";
    case 3: return L"自定义";
    default: return L"";
  }
}

std::wstring GetPerformanceModeText() {
  platform::ScopedRegKey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ | KEY_WOW64_64KEY,
                      key.Receive()) != ERROR_SUCCESS)
    return PerformanceModeText(std::nullopt);
  uint64_t value = 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  // The type is checked too, because a 32-bit number would also fit the buffer and be read without
  // error.
  if (::RegQueryValueExW(key.Get(), L"PerformanceMode", nullptr, &type,
                         reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_QWORD)
    return PerformanceModeText(std::nullopt);
  return PerformanceModeText(value);
}
