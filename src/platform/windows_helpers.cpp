#include "platform/windows_helpers.h"

#include "platform/scoped_handle.h"

#include <atomic>
#include <filesystem>
#include <mutex>

using platform::ScopedHandle;

namespace {

using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);

struct NullDaclSecurityAttributes {
  SECURITY_ATTRIBUTES attributes = {};
  SECURITY_DESCRIPTOR descriptor = {};
  bool ready = false;
};

struct ServiceHandleTraits {
  static SC_HANDLE None() { return nullptr; }
  static bool IsValid(SC_HANDLE h) { return h != nullptr; }
  static void Close(SC_HANDLE h) { ::CloseServiceHandle(h); }
};
using ScopedServiceHandle = platform::ScopedGeneric<SC_HANDLE, ServiceHandleTraits>;

}  // namespace

bool IsWindows7() {
  platform::ScopedModule ntdll(::LoadLibraryW(L"ntdll.dll"));
  if (!ntdll) return false;
  auto get_version = reinterpret_cast<RtlGetNtVersionNumbersFn>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll.Get(), "RtlGetNtVersionNumbers")));
  if (!get_version) return false;
  DWORD major = 0, minor = 0, build = 0;
  get_version(&major, &minor, &build);
  return major == 6 && minor == 1;
}

namespace {
// -1: the token decides; 0 or 1: a test's answer.
std::atomic<int> g_elevated_for_testing{-1};
}  // namespace

void SetProcessElevatedForTesting(std::optional<bool> elevated) {
  g_elevated_for_testing = elevated ? (*elevated ? 1 : 0) : -1;
}

bool IsProcessElevated() {
  if (const int forced = g_elevated_for_testing.load(); forced >= 0) return forced == 1;
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return false;
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  if (!::GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &size))
    return false;
  return size == sizeof(elevation) && elevation.TokenIsElevated != 0;
}

std::wstring GetCurrentModuleFile() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

std::wstring ModuleNameFromPath(const std::wstring& path) {
  return std::filesystem::path(path).filename().wstring();
}

std::wstring GetCurrentModuleName() { return ModuleNameFromPath(GetCurrentModuleFile()); }

SECURITY_ATTRIBUTES* GetNullDaclSecurityAttributes() {
  static NullDaclSecurityAttributes record;
  static std::once_flag once;
  std::call_once(once, [] {
    if (!::InitializeSecurityDescriptor(&record.descriptor, SECURITY_DESCRIPTOR_REVISION)) return;
    if (!::SetSecurityDescriptorDacl(&record.descriptor, TRUE, nullptr, FALSE)) return;
    record.attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    record.attributes.lpSecurityDescriptor = &record.descriptor;
    record.attributes.bInheritHandle = FALSE;
    record.ready = true;
  });
  return record.ready ? &record.attributes : nullptr;
}

void EnablePrivilege(bool enable, const std::wstring& name) {
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.Receive()))
    return;
  TOKEN_PRIVILEGES privileges = {};
  if (!::LookupPrivilegeValueW(nullptr, name.c_str(), &privileges.Privileges[0].Luid)) return;
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  ::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof(privileges), nullptr, nullptr);
}

void DisablePrivilege(const std::wstring& name) { EnablePrivilege(false, name); }

bool StopAndDeleteVtService() {
  ScopedServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return false;
  ScopedServiceHandle service(::OpenServiceW(manager.Get(), L"GET_VT", SERVICE_ALL_ACCESS));
  if (!service) return false;
  SERVICE_STATUS status = {};
  ::ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
  ::DeleteService(service.Get());
  return true;
}
