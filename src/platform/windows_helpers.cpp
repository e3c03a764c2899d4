/*
 * Finds out who this process runs as, who sits at the desktop and which kernel is running, and
 * turns the answers into access rules for shared objects. SIDs travel as byte vectors, and an
 * empty one means that the SID could not be read. InteractiveUserSid asks the terminal services
 * first and falls back to the process token. GetSharedObjectSecurityAttributes grants access from
 * that result, HasTrustedOwner compares an object's owner with it, and both keep what they built
 * for the life of the process.
 */
#include "platform/windows_helpers.h"

#include "platform/scoped_handle.h"
#include "platform/system_library.h"

#include <aclapi.h>

#include <atomic>
#include <filesystem>
#include <mutex>

using platform::ScopedHandle;

namespace {

using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);

using WtsQueryUserTokenFn = BOOL(WINAPI*)(ULONG, PHANDLE);
using WtsQuerySessionInformationFn = BOOL(WINAPI*)(HANDLE, DWORD, int, LPWSTR*, DWORD*);
using WtsFreeMemoryFn = void(WINAPI*)(PVOID);
constexpr int kWtsUserName = 5;    // WTS_INFO_CLASS WTSUserName
constexpr int kWtsDomainName = 7;  // WTSDomainName

// The members point at one another: `attributes` at `descriptor`, and `descriptor` at the bytes of
// `acl`. Once filled, the record must therefore not be copied or moved, and it has to live as long
// as the attributes are in use.
struct SharedObjectSecurity {
  std::vector<std::vector<BYTE>> sids;
  std::vector<BYTE> acl;
  SECURITY_DESCRIPTOR descriptor = {};
  SECURITY_ATTRIBUTES attributes = {};
  bool ready = false;
};

// Copies the SID so that the result outlives the buffer or descriptor `sid` points into; a null or
// invalid SID gives an empty vector.
std::vector<BYTE> SidBytes(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return {};
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + ::GetLengthSid(sid));
}

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE] = {};
  DWORD size = sizeof(buffer);
  if (!::CreateWellKnownSid(type, nullptr, buffer, &size)) return {};
  return SidBytes(buffer);
}

// The token's user (TokenUser) or default owner (TokenOwner).
std::vector<BYTE> TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  // The first call has no buffer and is expected to fail; it is made for the size it writes.
  DWORD size = 0;
  ::GetTokenInformation(token, kind, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> buffer(size);
  if (!::GetTokenInformation(token, kind, buffer.data(), size, &size)) return {};
  // The structure holds a pointer into this same buffer, so the SID is copied before the buffer
  // goes.
  if (kind == TokenOwner) return SidBytes(reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner);
  return SidBytes(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

std::vector<BYTE> OwnTokenSid(TOKEN_INFORMATION_CLASS kind) {
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return {};
  return TokenSid(token.Get(), kind);
}

// The session's user as the terminal services know it: its token, which only
// SYSTEM may ask for, or else its account name (an administrator elevated
// over a standard user's desktop runs under another account than that user).
std::vector<BYTE> SessionUserSid(DWORD session) {
  // Loaded from the system folder only, and only here: not worth an import.
  platform::ScopedModule wts(platform::LoadSystemLibrary(L"wtsapi32.dll"));
  if (!wts) return {};
  if (auto query_token = reinterpret_cast<WtsQueryUserTokenFn>(
          reinterpret_cast<void*>(::GetProcAddress(wts.Get(), "WTSQueryUserToken")))) {
    ScopedHandle token;
    if (query_token(session, token.Receive())) {
      std::vector<BYTE> sid = TokenSid(token.Get(), TokenUser);
      if (!sid.empty()) return sid;
    }
  }
  auto query = reinterpret_cast<WtsQuerySessionInformationFn>(
      reinterpret_cast<void*>(::GetProcAddress(wts.Get(), "WTSQuerySessionInformationW")));
  auto free_memory = reinterpret_cast<WtsFreeMemoryFn>(
      reinterpret_cast<void*>(::GetProcAddress(wts.Get(), "WTSFreeMemory")));
  if (!query || !free_memory) return {};
  // Copies the string, then frees the service's buffer. A failed query and an empty name both come
  // out as empty text.
  auto text = [&](int kind) {
    LPWSTR value = nullptr;
    DWORD bytes = 0;
    std::wstring result;
    if (query(nullptr, session, kind, &value, &bytes) && value) result = value;
    if (value) free_memory(value);
    return result;
  };
  const std::wstring user = text(kWtsUserName);
  if (user.empty()) return {};
  const std::wstring domain = text(kWtsDomainName);
  const std::wstring account = domain.empty() ? user : domain + L"\\" + user;
  BYTE sid[SECURITY_MAX_SID_SIZE] = {};
  DWORD sid_size = sizeof(sid);
  wchar_t found_domain[256] = {};
  DWORD domain_size = 256;
  SID_NAME_USE use = SidTypeUnknown;
  if (!::LookupAccountNameW(nullptr, account.c_str(), sid, &sid_size, found_domain, &domain_size,
                            &use) ||
      use != SidTypeUser)
    return {};
  return SidBytes(sid);
}

// Service handles are closed with CloseServiceHandle, not CloseHandle, and their empty value is
// null.
struct ServiceHandleTraits {
  static SC_HANDLE None() { return nullptr; }
  static bool IsValid(SC_HANDLE h) { return h != nullptr; }
  static void Close(SC_HANDLE h) { ::CloseServiceHandle(h); }
};
using ScopedServiceHandle = platform::ScopedGeneric<SC_HANDLE, ServiceHandleTraits>;

}  // namespace

// The function has no declaration in the SDK headers, hence the lookup by name in ntdll; a failed
// lookup reads as not Windows 7.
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

std::vector<BYTE> ProcessUserSid() { return OwnTokenSid(TokenUser); }

std::vector<BYTE> InteractiveUserSid() {
  DWORD session = 0;
  // Session 0 belongs to services and has no desktop user, so a process there asks about the
  // console session instead; 0xFFFFFFFF means that no session is attached to the console at the
  // moment.
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session) || session == 0)
    session = ::WTSGetActiveConsoleSessionId();
  if (session != 0xFFFFFFFF) {
    std::vector<BYTE> sid = SessionUserSid(session);
    if (!sid.empty()) return sid;
  }
  return OwnTokenSid(TokenUser);
}

SECURITY_ATTRIBUTES* GetSharedObjectSecurityAttributes() {
  static SharedObjectSecurity record;
  static std::once_flag once;
  // An early return leaves `ready` false for good: the block does not run again, and later calls
  // return null too.
  std::call_once(once, [] {
    std::vector<std::vector<BYTE>> sids = {InteractiveUserSid(), WellKnownSid(WinLocalSystemSid),
                                           WellKnownSid(WinBuiltinAdministratorsSid)};
    if (std::vector<BYTE> own = OwnTokenSid(TokenUser); !own.empty() && own != sids[0])
      sids.push_back(std::move(own));
    DWORD acl_size = sizeof(ACL);
    for (const auto& sid : sids) {
      // One unreadable SID gives up the whole list rather than building one that shuts out
      // somebody who needs the object.
      if (sid.empty()) return;
      // An ACE ends in the SID itself, whose first DWORD is already counted as SidStart, hence the
      // subtraction. For SYSTEM, a 12-byte SID, that is 12 - 4 + 12 = 20 bytes; the ACL header
      // adds 8 once.
      acl_size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + static_cast<DWORD>(sid.size());
    }
    record.sids = std::move(sids);
    record.acl.assign(acl_size, 0);
    auto* acl = reinterpret_cast<PACL>(record.acl.data());
    if (!::InitializeAcl(acl, acl_size, ACL_REVISION)) return;
    for (auto& sid : record.sids) {
      if (!::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid.data())) return;
    }
    if (!::InitializeSecurityDescriptor(&record.descriptor, SECURITY_DESCRIPTOR_REVISION)) return;
    if (!::SetSecurityDescriptorDacl(&record.descriptor, TRUE, acl, FALSE)) return;
    record.attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    record.attributes.lpSecurityDescriptor = &record.descriptor;
    record.attributes.bInheritHandle = FALSE;
    record.ready = true;
  });
  return record.ready ? &record.attributes : nullptr;
}

bool HasTrustedOwner(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return true;
  const std::vector<BYTE> found = SidBytes(owner);
  ::LocalFree(descriptor);
  if (found.empty()) return true;  // Wine keeps none for an object made without a descriptor
  // Built on the first call that gets this far. Entries that could not be read are empty and match
  // nothing, as `found` is not empty here. TokenOwner stands beside TokenUser because Windows
  // gives new objects the token's default owner, which for an elevated administrator can be the
  // Administrators group.
  static const std::vector<std::vector<BYTE>> trusted = {
      WellKnownSid(WinLocalSystemSid), WellKnownSid(WinBuiltinAdministratorsSid),
      InteractiveUserSid(), OwnTokenSid(TokenUser), OwnTokenSid(TokenOwner)};
  for (const auto& sid : trusted) {
    if (sid == found) return true;
  }
  return false;
}

void EnablePrivilege(bool enable, const std::wstring& name) {
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.Receive()))
    return;
  TOKEN_PRIVILEGES privileges = {};
  if (!::LookupPrivilegeValueW(nullptr, name.c_str(), &privileges.Privileges[0].Luid)) return;
  // TOKEN_PRIVILEGES has room for exactly one entry. The call switches a privilege the token
  // already holds; it cannot add one.
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  ::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof(privileges), nullptr, nullptr);
}

void DisablePrivilege(const std::wstring& name) { EnablePrivilege(false, name); }

// False also covers a manager or service that could not be opened with full access. The stop comes
// first, because a service marked for deletion stays until it has stopped and its handles are
// closed; neither result is checked.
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
