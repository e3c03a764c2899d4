#include "platform/protected_files.h"

#include <aclapi.h>
#include <winternl.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

bool MakeSid(WELL_KNOWN_SID_TYPE type, BYTE (&buffer)[SECURITY_MAX_SID_SIZE]) {
  DWORD size = sizeof(buffer);
  return ::CreateWellKnownSid(type, nullptr, buffer, &size) != FALSE;
}

EXPLICIT_ACCESSW AllowFor(PSID sid, DWORD rights) {
  EXPLICIT_ACCESSW entry{};
  entry.grfAccessPermissions = rights;
  entry.grfAccessMode = SET_ACCESS;
  entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  entry.Trustee.ptstrName = static_cast<LPWSTR>(sid);
  return entry;
}

std::mutex g_observer_mutex;
std::function<void(const std::wstring&)> g_observer;

unsigned long Observed(const std::wstring& folder, unsigned long error) {
  if (error != 0) return error;
  std::function<void(const std::wstring&)> observer;
  {
    std::lock_guard lock(g_observer_mutex);
    observer = g_observer;
  }
  if (observer) observer(folder);
  return 0;
}

std::mutex g_refusal_mutex;
std::function<unsigned long(const std::wstring&)> g_refusal;

unsigned long Refusal(const std::wstring& folder) {
  std::function<unsigned long(const std::wstring&)> refusal;
  {
    std::lock_guard lock(g_refusal_mutex);
    refusal = g_refusal;
  }
  return refusal ? refusal(folder) : 0;
}

}  // namespace

void SetFolderProtectionRefusal(std::function<unsigned long(const std::wstring& folder)> refusal) {
  std::lock_guard lock(g_refusal_mutex);
  g_refusal = std::move(refusal);
}

void SetFolderProtectionObserver(std::function<void(const std::wstring& folder)> observer) {
  std::lock_guard lock(g_observer_mutex);
  g_observer = std::move(observer);
}

ProtectedFolderSecurity::ProtectedFolderSecurity() {
  if (!MakeSid(WinLocalSystemSid, system_) || !MakeSid(WinBuiltinAdministratorsSid, administrators_) ||
      !MakeSid(WinBuiltinUsersSid, users_)) {
    error_ = ::GetLastError();
    return;
  }
  EXPLICIT_ACCESSW entries[] = {AllowFor(system_, FILE_ALL_ACCESS),
                                AllowFor(administrators_, FILE_ALL_ACCESS),
                                AllowFor(users_, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE)};
  PACL acl = nullptr;
  error_ = ::SetEntriesInAclW(static_cast<ULONG>(std::size(entries)), entries, nullptr, &acl);
  if (error_ != ERROR_SUCCESS) return;
  acl_.Reset(acl);
  if (!::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorOwner(&descriptor_, administrators_, FALSE) ||
      !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
      !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    error_ = ::GetLastError();
    return;
  }
  attributes_.nLength = sizeof(attributes_);
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
}

unsigned long ProtectFolder(const std::wstring& path) {
  if (const unsigned long refused = Refusal(path)) return refused;
  ProtectedFolderSecurity security;
  if (security.error() != 0) return security.error();
  // The owner may always rewrite the list, so a folder that an ordinary
  // user made first is handed to Administrators as well.
  return Observed(path, ::SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT,
                                                OWNER_SECURITY_INFORMATION |
                                                    DACL_SECURITY_INFORMATION |
                                                    PROTECTED_DACL_SECURITY_INFORMATION,
                                                security.owner(), nullptr, security.acl(), nullptr));
}

unsigned long CreateProtectedFolder(const std::wstring& path, bool protect_existing,
                                    bool* created) {
  if (created) *created = false;
  std::wstring folder = path;
  while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  if (folder.empty()) return ERROR_PATH_NOT_FOUND;
  const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
  std::error_code ec;
  if (!parent.empty() && !std::filesystem::exists(parent, ec)) {
    std::filesystem::create_directories(parent, ec);
  }
  // A folder made here is made with the protected security: refused, it is
  // not made. One that is there is refused only when it is to be protected.
  if (!std::filesystem::is_directory(std::filesystem::path(folder), ec)) {
    if (const unsigned long refused = Refusal(folder)) return refused;
  }
  ProtectedFolderSecurity security;
  if (security.error() != 0) return security.error();
  if (::CreateDirectoryW(folder.c_str(), security.attributes())) {
    if (created) *created = true;
    return Observed(folder, 0);
  }
  const DWORD error = ::GetLastError();
  if (error != ERROR_ALREADY_EXISTS) return error;
  if (!std::filesystem::is_directory(std::filesystem::path(folder), ec)) return ERROR_DIRECTORY;
  return protect_existing ? ProtectFolder(folder) : 0;
}

ScopedHandle HoldFolder(const std::wstring& path) {
  return ScopedHandle(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

ScopedHandle CreateHeldFolder(const std::wstring& path, SECURITY_ATTRIBUTES* security) {
  // CreateDirectoryW and then opening the folder would leave a moment
  // between the two; the native call creates and opens at once.
  UNICODE_STRING name{};
  if (!::RtlDosPathNameToNtPathName_U(path.c_str(), &name, nullptr, nullptr)) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return ScopedHandle();
  }
  OBJECT_ATTRIBUTES object{};
  InitializeObjectAttributes(&object, &name, OBJ_CASE_INSENSITIVE, nullptr,
                             security ? security->lpSecurityDescriptor : nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE folder = nullptr;
  const NTSTATUS status = ::NtCreateFile(
      &folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, &object, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
      FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
      FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  ::RtlFreeUnicodeString(&name);
  if (status < 0) {
    ::SetLastError(::RtlNtStatusToDosError(status));
    return ScopedHandle();
  }
  return ScopedHandle(folder);
}

ScopedHandle OpenFileDenyingWriters(const std::wstring& path) {
  return ScopedHandle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

}  // namespace platform
