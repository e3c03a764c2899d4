/*
 * Builds one access list from three well-known SIDs, applies it to new or existing folders, judges
 * the owner of folders already there, and holds folders and files open against renaming and
 * replacement. CreateProtectedFolder falls through to ProtectFolder when the folder exists, and
 * both draw on ProtectedFolderSecurity, whose error() has to be checked before its other members
 * are used. The observer, refusal and owner probe are process-wide callbacks, each under its own
 * mutex and copied out before being called. The folder functions return Windows error codes, while
 * the holding functions return an invalid handle and leave the reason in the last error.
 */
#include "platform/protected_files.h"

#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/file_tree.h"
#include "platform/final_path.h"
#include "platform/private_folder.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
#include <winternl.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

// The buffer is taken by reference to array, so sizeof gives its full size and not that of a
// pointer. On failure the last error is left for the constructor to pick up.
bool MakeSid(WELL_KNOWN_SID_TYPE type, BYTE (&buffer)[SECURITY_MAX_SID_SIZE]) {
  DWORD size = sizeof(buffer);
  return ::CreateWellKnownSid(type, nullptr, buffer, &size) != FALSE;
}

// The entry keeps the bare SID pointer, so the SID's buffer has to outlive the SetEntriesInAclW
// call that reads the entry.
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
FolderProtectionObserver g_observer;

// Passes a failure through unreported; the observer hears of a folder when `error` is 0.
unsigned long Observed(const std::wstring& folder, UsersAccess users, unsigned long error) {
  if (error != 0) return error;
  FolderProtectionObserver observer;
  {
    std::lock_guard lock(g_observer_mutex);
    observer = g_observer;
  }
  // Called with the mutex already released: std::mutex is not recursive, so an observer that
  // replaced itself from inside the call would otherwise deadlock.
  if (observer) observer(folder, users);
  return 0;
}

std::mutex g_refusal_mutex;
std::function<unsigned long(const std::wstring&)> g_refusal;

// Like Observed, copies the callback under the lock and calls it outside. With no callback set the
// answer is 0, which lets the protection go ahead.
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

void SetFolderProtectionObserver(FolderProtectionObserver observer) {
  std::lock_guard lock(g_observer_mutex);
  g_observer = std::move(observer);
}

// The descriptor holds pointers into this object (administrators_ and the list owned by acl_), so
// the object must outlive each use of it, and a copy would point into the original. After a
// failure the constructor stops early and attributes_ stays zeroed, which Windows would read as no
// security asked for.
ProtectedFolderSecurity::ProtectedFolderSecurity(UsersAccess users) {
  if (!MakeSid(WinLocalSystemSid, system_) || !MakeSid(WinBuiltinAdministratorsSid, administrators_) ||
      !MakeSid(WinBuiltinUsersSid, users_)) {
    error_ = ::GetLastError();
    return;
  }
  // Even with kModify, Users get neither WRITE_DAC nor WRITE_OWNER, which FILE_ALL_ACCESS
  // contains, so these entries let them change files but not the access list.
  EXPLICIT_ACCESSW entries[] = {AllowFor(system_, FILE_ALL_ACCESS),
                                AllowFor(administrators_, FILE_ALL_ACCESS),
                                AllowFor(users_, users == UsersAccess::kModify
                                                     ? FILE_GENERIC_READ | FILE_GENERIC_WRITE |
                                                           FILE_GENERIC_EXECUTE | DELETE
                                                     : FILE_GENERIC_READ | FILE_GENERIC_EXECUTE)};
  PACL acl = nullptr;
  error_ = ::SetEntriesInAclW(static_cast<ULONG>(std::size(entries)), entries, nullptr, &acl);
  if (error_ != ERROR_SUCCESS) return;
  // SetEntriesInAclW allocates the list with LocalAlloc; acl_ frees it, while the descriptor below
  // merely points at it.
  acl_.Reset(acl);
  // Initialising has to come first, since it clears the descriptor. SE_DACL_PROTECTED is what
  // stops the parent's inheritable entries from being added to the list.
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

// The refusal is asked before anything is touched. SetNamedSecurityInfoW takes the bare list and
// not the descriptor, so the protection from inheritance has to be asked for again through
// PROTECTED_DACL_SECURITY_INFORMATION. The call finishes before Observed runs, so the observer
// sees a folder whose security is already in place.
unsigned long ProtectFolder(const std::wstring& path, UsersAccess users) {
  if (const unsigned long refused = Refusal(path)) return refused;
  ProtectedFolderSecurity security(users);
  if (security.error() != 0) return security.error();
  // The owner may always rewrite the list, so a folder that an ordinary
  // user made first is handed to Administrators as well.
  return Observed(path, users,
                  ::SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT,
                                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                              PROTECTED_DACL_SECURITY_INFORMATION,
                                          security.owner(), nullptr, security.acl(), nullptr));
}

unsigned long CreateProtectedFolder(const std::wstring& path, bool protect_existing,
                                    bool* created, UsersAccess users) {
  if (created) *created = false;
  // Trailing separators have to go before parent_path is taken: the parent of L"C:\\Data\\" would
  // be L"C:\\Data" itself, and create_directories would then make the folder with ordinary
  // security. The loop leaves at least one character, so the result is empty just for an empty
  // path.
  std::wstring folder = path;
  while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  if (folder.empty()) return ERROR_PATH_NOT_FOUND;
  const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
  std::error_code ec;
  // Parents get ordinary inherited security. With `ec` passed, a failure here does not stop the
  // function; CreateDirectoryW below then reports the missing parent.
  if (!parent.empty() && !std::filesystem::exists(parent, ec)) {
    std::filesystem::create_directories(parent, ec);
  }
  // A folder made here is made with the protected security: refused, it is
  // not made. One that is there is refused only when it is to be protected.
  if (!std::filesystem::is_directory(std::filesystem::path(folder), ec)) {
    if (const unsigned long refused = Refusal(folder)) return refused;
  }
  ProtectedFolderSecurity security(users);
  if (security.error() != 0) return security.error();
  // This call, not the is_directory test above, decides who made the folder: if another process
  // creates it in between, it fails with ERROR_ALREADY_EXISTS and `created` stays false.
  if (::CreateDirectoryW(folder.c_str(), security.attributes())) {
    if (created) *created = true;
    return Observed(folder, users, 0);
  }
  const DWORD error = ::GetLastError();
  if (error != ERROR_ALREADY_EXISTS) return error;
  // ERROR_ALREADY_EXISTS is also what a file of that name gives, so the kind has to be checked
  // before the folder counts as present.
  if (!std::filesystem::is_directory(std::filesystem::path(folder), ec)) return ERROR_DIRECTORY;
  // ProtectFolder asks for the refusal itself, which is why an existing folder was not asked about
  // above.
  return protect_existing ? ProtectFolder(folder, users) : 0;
}

namespace {

std::mutex g_owner_probe_mutex;
std::function<std::optional<std::wstring>(const std::wstring&)> g_owner_probe;

// Backup semantics are needed to open a folder at all, and FILE_FLAG_OPEN_REPARSE_POINT makes the
// owner that of a link itself, not of its target.
std::optional<std::wstring> OwnerOnDisk(const std::wstring& path) {
  const ScopedHandle entry(::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                         nullptr));
  if (!entry) return std::nullopt;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(entry.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return std::nullopt;
  // `owner` points into this block, so it must stay allocated until the SID has been turned into
  // text.
  const ScopedLocalMemory descriptor_guard(descriptor);
  LPWSTR text = nullptr;
  if (!owner || !::ConvertSidToStringSidW(owner, &text)) return std::nullopt;
  const ScopedLocalMemory text_guard(text);
  return std::wstring(text);
}

std::optional<std::wstring> OwnerOf(const std::wstring& path) {
  std::function<std::optional<std::wstring>(const std::wstring&)> probe;
  {
    std::lock_guard lock(g_owner_probe_mutex);
    probe = g_owner_probe;
  }
  if (probe) {
    if (std::optional<std::wstring> reported = probe(path)) {
      if (reported->empty()) return std::nullopt;
      return reported;
    }
  }
  return OwnerOnDisk(path);
}

// Read once from a folder made for the purpose and removed again.
const std::wstring& OwnFoldersOwner() {
  // A function-local static runs this once, even with several threads arriving together. A failure
  // is kept as well: the empty text then stands for the rest of the process. OwnerOnDisk is called
  // directly so that a test probe cannot alter the reference owner.
  static const std::wstring owner = [] {
    ScopedHandle hold;
    const std::wstring probe = CreatePrivateTempFolder(L"quorvex_owner_", hold);
    if (probe.empty()) return std::wstring();
    const std::optional<std::wstring> sid = OwnerOnDisk(probe);
    // The handle is let go first, as an open one could keep the folder from being removed.
    hold.Reset();
    ::RemoveDirectoryW(probe.c_str());
    return sid.value_or(std::wstring());
  }();
  return owner;
}

bool IsTrustedOwner(const std::wstring& sid) {
  static const wchar_t* const kTrusted[] = {
      L"S-1-5-18",      // SYSTEM
      L"S-1-5-32-544",  // Administrators
      L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
  };
  for (const wchar_t* trusted : kTrusted) {
    if (sid == trusted) return true;
  }
  // The fixed SIDs are tried first, so the temporary folder is made just when none of them fits.
  // The test for an empty text matters because OwnFoldersOwner returns one on failure, and two
  // empty texts would compare equal.
  return !sid.empty() && sid == OwnFoldersOwner();
}

// Works on the text alone, without touching the disk: L"C:/Program Files/App/../" becomes
// L"C:\\Program Files". Stripping stops at three characters so that a root such as L"C:\\" keeps
// its separator.
std::wstring Normalised(const std::wstring& path) {
  std::wstring text = std::filesystem::path(path).lexically_normal().make_preferred().wstring();
  while (text.size() > 3 && text.back() == L'\\') text.pop_back();
  return text;
}

}  // namespace

void SetFolderOwnerProbeForTesting(
    std::function<std::optional<std::wstring>(const std::wstring& path)> probe) {
  std::lock_guard lock(g_owner_probe_mutex);
  g_owner_probe = std::move(probe);
}

// `owner` is written just when an owner was read, so for the other answers it keeps what the
// caller put there.
FolderTrust CheckFolderTrust(const std::wstring& path, std::wstring* owner) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? FolderTrust::kAbsent
               : FolderTrust::kUnreadable;
  }
  // Has to come before the folder test: a junction carries the directory attribute too and would
  // pass as an ordinary folder.
  if (IsReparsePoint(path)) return FolderTrust::kLink;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FolderTrust::kNotAFolder;
  const std::optional<std::wstring> sid = OwnerOf(path);
  if (!sid) return FolderTrust::kUnreadable;
  if (owner) *owner = *sid;
  return IsTrustedOwner(*sid) ? FolderTrust::kTrusted : FolderTrust::kForeignOwner;
}

std::string FolderTrustText(FolderTrust trust, const std::wstring& owner) {
  switch (trust) {
    case FolderTrust::kAbsent: return "absent";
    case FolderTrust::kTrusted: return "owned by " + WideToUtf8(owner);
    case FolderTrust::kLink: return "a link";
    case FolderTrust::kNotAFolder: return "not a folder";
    case FolderTrust::kForeignOwner: return "owned by " + WideToUtf8(owner);
    case FolderTrust::kUnreadable: return "its owner cannot be read";
  }
  return {};
}

// Leaving out FILE_SHARE_DELETE is what blocks renaming and removal. FILE_LIST_DIRECTORY is needed
// for that, because Windows does not apply share modes to a handle opened for attributes or
// SYNCHRONIZE alone.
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
  // Of `security` just the descriptor is used; bInheritHandle has no effect here. `name` owns a
  // buffer from the conversion above, which must last through NtCreateFile and is freed on both
  // outcomes.
  InitializeObjectAttributes(&object, &name, OBJ_CASE_INSENSITIVE, nullptr,
                             security ? security->lpSecurityDescriptor : nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE folder = nullptr;
  // FILE_CREATE fails when the name is taken instead of opening what is there. SYNCHRONIZE is
  // required by FILE_SYNCHRONOUS_IO_NONALERT.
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

// A sharing violation is also the result when somebody already has the file open for writing, so
// success means there was no such handle at that moment.
ScopedHandle OpenFileDenyingWriters(const std::wstring& path) {
  return ScopedHandle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

ScopedHandle HoldExactFile(const std::wstring& path) {
  ScopedHandle held = OpenFileDenyingWriters(path);
  if (!held) return held;
  // Compared after opening, not before: the file is already held, so it cannot be exchanged
  // between the check and its use.
  if (FinalPathDiffers(held.Get(), path)) {
    // Closed before the error is set, since closing a handle may change the last error.
    held.Reset();
    ::SetLastError(kErrorStoppedOnLink);
  }
  return held;
}

bool IsInsideProgramFiles(const std::wstring& path) {
  const std::wstring folder =
      Normalised(GetShellFolderPath(CSIDL_PROGRAM_FILES).value_or(L"C:\\Program Files"));
  const std::wstring candidate = Normalised(path);
  if (folder.empty() || candidate.size() <= folder.size()) return false;
  // The match must end at a separator. L"C:\\Program Files" has 16 characters; L"C:\\Program Files
  // (x86)\\App" has a blank at index 16 and is turned down, L"C:\\Program Files\\App" has a
  // backslash there and goes on to the comparison, which ignores case.
  if (candidate[folder.size()] != L'\\' && folder.back() != L'\\') return false;
  return ::CompareStringOrdinal(candidate.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

// Inside Program Files the result is true while `held` stays empty, so callers must go by the
// return value and not by the handle. Whatever `held` kept from an earlier call is closed first.
bool HoldForStart(const std::wstring& path, ScopedHandle& held) {
  held.Reset();
  if (IsInsideProgramFiles(path)) return true;
  held = HoldExactFile(path);
  return held.IsValid();
}

}  // namespace platform
