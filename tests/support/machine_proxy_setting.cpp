/*
 * Replaces the machine-wide WinHTTP proxy for the lifetime of a guard object. The constructor
 * keeps the raw registry value before WinHTTP overwrites it, and the destructor writes those bytes
 * back, so the setting is restored without being interpreted.
 */
#include "support/machine_proxy_setting.h"

#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <vector>

namespace testsupport {
namespace {

const wchar_t kConnections[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t kValue[] = L"WinHttpSettings";

// The first call asks for the size, the second fetches the bytes; nullopt tells a missing value
// from an empty one. The 64-bit view is named so that a 32-bit test reads the same key the
// destructor writes.
std::optional<std::string> ReadSetting() {
  DWORD size = 0;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kConnections, kValue,
                     RRF_RT_REG_BINARY | RRF_SUBKEY_WOW6464KEY, nullptr, nullptr,
                     &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::string bytes(size, '\0');
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kConnections, kValue,
                     RRF_RT_REG_BINARY | RRF_SUBKEY_WOW6464KEY, nullptr, bytes.data(),
                     &size) != ERROR_SUCCESS)
    return std::nullopt;
  bytes.resize(size);
  return bytes;
}

}  // namespace

ScopedMachineProxySetting::ScopedMachineProxySetting(const std::wstring& proxy,
                                                     const std::wstring& bypass) {
  saved_ = ReadSetting();
  // WINHTTP_PROXY_INFO takes non-const pointers, hence the local copies.
  std::wstring proxy_text = proxy, bypass_text = bypass;
  WINHTTP_PROXY_INFO info{};
  info.dwAccessType =
      proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  info.lpszProxy = proxy_text.empty() ? nullptr : proxy_text.data();
  info.lpszProxyBypass = bypass_text.empty() ? nullptr : bypass_text.data();
  ok_ = ::WinHttpSetDefaultProxyConfiguration(&info) != FALSE;
  if (!ok_)
    std::fprintf(stderr, "WinHttpSetDefaultProxyConfiguration failed with %lu\n",
                 static_cast<unsigned long>(::GetLastError()));
}

ScopedMachineProxySetting::~ScopedMachineProxySetting() {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kConnections, 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  // With nothing saved the value is deleted, since writing an empty one would not bring back its
  // absence.
  if (saved_) {
    ::RegSetValueExW(key, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(saved_->data()),
                     static_cast<DWORD>(saved_->size()));
  } else {
    ::RegDeleteValueW(key, kValue);
  }
  ::RegCloseKey(key);
}

}  // namespace testsupport
