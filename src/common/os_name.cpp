/*
 * Builds the readable Windows name from the version numbers, the processor architecture and two
 * registry texts. GetOsName gathers these parts and FormatOsName joins them without touching the
 * system.
 */
#include "common/os_name.h"

#include "platform/registry.h"

#include <windows.h>

namespace {

constexpr wchar_t kCurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::wstring VersionWord(uint32_t major, uint32_t minor, uint32_t build) {
  // Windows 11 still reports major version 10, so the build number decides: 19045 gives "10",
  // 22000 gives "11".
  if (major == 10) return build < 22000 ? L"10" : L"11";
  if (major == 6) {
    switch (minor) {
      case 3: return L"8.1";
      case 2: return L"8";
      case 1: return L"7";
      default: return L"";
    }
  }
  return L"";
}

}  // namespace

std::wstring FormatOsName(uint32_t major, uint32_t minor, uint32_t build, uint16_t architecture,
                          const std::wstring& display_version, const std::wstring& release_id) {
  std::wstring name = L"Microsoft Windows " + VersionWord(major, minor, build);
  // Other architectures, such as ARM64, get no word for the width.
  if (architecture == PROCESSOR_ARCHITECTURE_AMD64) {
    name += L" 64位";
  } else if (architecture == PROCESSOR_ARCHITECTURE_INTEL) {
    name += L" 32位";
  }
  name += L" ";
  name += display_version.empty() ? release_id : display_version;
  return name;
}

std::wstring GetOsName() {
  DWORD major = 0, minor = 0, build = 0;
  // The real version, whatever the executable's manifest admits to.
  if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
    using VersionFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    if (auto read = reinterpret_cast<VersionFn>(
            reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetNtVersionNumbers"))))
      read(&major, &minor, &build);
  }
  // The native call reports the machine's architecture even to a 32-bit process on 64-bit Windows.
  SYSTEM_INFO info = {};
  ::GetNativeSystemInfo(&info);
  // The upper bits of the build number carry flags: 0xF0004A65 becomes 0x4A65, which is 19045.
  // Unmasked, it would exceed 22000 and name Windows 11.
  return FormatOsName(major, minor, build & 0xFFFF, info.wProcessorArchitecture,
                      RegReadString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"DisplayVersion", L""),
                      RegReadString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"ReleaseId", L""));
}
