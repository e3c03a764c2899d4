#pragma once
// A file or folder's owner and access list read back through
// GetNamedSecurityInfoW, in a form tests can compare; and the security that
// somebody else could give a mutex made first under a name this process uses.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <map>
#include <string>

namespace testsupport {

struct AclEntry {
  DWORD mask = 0;
  BYTE flags = 0;  // inheritance flags of the entry
};

struct FileAcl {
  bool read = false;       // GetNamedSecurityInfoW succeeded
  bool protected_dacl = false;
  std::wstring owner;      // SID text, "S-1-5-32-544" for Administrators
  std::map<std::wstring, AclEntry> allowed;  // allow entries by SID text
  int deny_entries = 0;
};

inline std::wstring SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!sid || !::ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring result(text);
  ::LocalFree(text);
  return result;
}

// The owner and list of a security descriptor (absolute or self-relative).
inline FileAcl ReadDescriptorAcl(PSECURITY_DESCRIPTOR descriptor) {
  FileAcl acl;
  PSID owner = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  PACL dacl = nullptr;
  if (!descriptor || !::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
      !::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
    return acl;
  acl.read = true;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (::GetSecurityDescriptorControl(descriptor, &control, &revision))
    acl.protected_dacl = (control & SE_DACL_PROTECTED) != 0;
  acl.owner = SidText(owner);
  for (DWORD i = 0; present && dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      AclEntry& entry = acl.allowed[SidText(&allowed->SidStart)];
      entry.mask |= allowed->Mask;
      entry.flags |= header->AceFlags;
    } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
      ++acl.deny_entries;
    }
  }
  return acl;
}

// What GetNamedSecurityInfoW reports for a file or folder.
inline FileAcl ReadFileAcl(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  FileAcl acl = ReadDescriptorAcl(descriptor);
  ::LocalFree(descriptor);
  return acl;
}

// What GetSecurityInfo reports for a kernel object (a mutex, a semaphore, a
// file mapping) opened with READ_CONTROL.
inline FileAcl ReadKernelObjectAcl(HANDLE object) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  FileAcl acl = ReadDescriptorAcl(descriptor);
  ::LocalFree(descriptor);
  return acl;
}

// The SID text of this process's user (under Wine the interactive user too).
inline std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::wstring text;
  if (size != 0) {
    std::string buffer(size, '\0');
    if (::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
      text = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
  }
  ::CloseHandle(token);
  return text;
}

inline constexpr wchar_t kSystemSid[] = L"S-1-5-18";
inline constexpr wchar_t kAdministratorsSid[] = L"S-1-5-32-544";
inline constexpr wchar_t kUsersSid[] = L"S-1-5-32-545";

inline constexpr wchar_t kEveryoneSid[] = L"S-1-1-0";
inline constexpr wchar_t kAuthenticatedUsersSid[] = L"S-1-5-11";
inline constexpr wchar_t kInteractiveSid[] = L"S-1-5-4";

inline constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                      FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE |
                                      WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// True when the list lets only SYSTEM and Administrators change the entry.
inline bool OnlyAdministratorsMayWrite(const FileAcl& acl) {
  if (!acl.read || acl.allowed.empty()) return false;
  for (const auto& [sid, entry] : acl.allowed) {
    if (sid != kSystemSid && sid != kAdministratorsSid && (entry.mask & kWriteRights) != 0)
      return false;
  }
  return true;
}

// True when the groups every ordinary user belongs to get nothing beyond
// what Users may do (read and execute). Wine keeps no list of its own for a
// file: it reports one made from the Unix mode bits, with the Wine user as
// owner and the bits for others as Everyone; a folder made with a list that
// names no Everyone entry gets no bits for others, and that is what this
// sees there.
inline bool OrdinaryUsersMayOnlyRead(const FileAcl& acl) {
  if (!acl.read) return false;
  for (const wchar_t* sid : {kEveryoneSid, kAuthenticatedUsersSid, kInteractiveSid}) {
    if (acl.allowed.count(sid) != 0) return false;
  }
  const auto users = acl.allowed.find(kUsersSid);
  return users == acl.allowed.end() || (users->second.mask & kWriteRights) == 0;
}

inline bool SameAcl(const FileAcl& a, const FileAcl& b) {
  if (a.read != b.read || a.protected_dacl != b.protected_dacl || a.owner != b.owner ||
      a.deny_entries != b.deny_entries || a.allowed.size() != b.allowed.size())
    return false;
  for (const auto& [sid, entry] : a.allowed) {
    const auto other = b.allowed.find(sid);
    if (other == b.allowed.end() || other->second.mask != entry.mask ||
        other->second.flags != entry.flags)
      return false;
  }
  return true;
}

// "owner S-...; S-...=0x...; ..." for failure messages.
inline std::string AclText(const FileAcl& acl) {
  auto narrow = [](const std::wstring& w) { return std::string(w.begin(), w.end()); };
  std::string text = acl.read ? "owner " + narrow(acl.owner) : std::string("unreadable");
  char mask[16];
  for (const auto& [sid, entry] : acl.allowed) {
    std::snprintf(mask, sizeof(mask), "%#lx", static_cast<unsigned long>(entry.mask));
    text += "; " + narrow(sid) + "=" + mask;
  }
  if (acl.deny_entries != 0) text += "; deny entries: " + std::to_string(acl.deny_entries);
  return text;
}

// True when the list grants `all_access` (or GENERIC_ALL, which Wine keeps
// unmapped) to exactly the user, SYSTEM and Administrators, and nothing to
// anybody else.
inline bool OnlyUserSystemAndAdministrators(const FileAcl& acl, DWORD all_access) {
  if (!acl.read || acl.deny_entries != 0 || acl.allowed.size() != 3) return false;
  for (const std::wstring& sid : {CurrentUserSid(), std::wstring(kSystemSid),
                                  std::wstring(kAdministratorsSid)}) {
    const auto it = acl.allowed.find(sid);
    if (it == acl.allowed.end()) return false;
    if (it->second.mask != GENERIC_ALL && (it->second.mask & all_access) != all_access) return false;
  }
  return true;
}

// What another user could make a mutex with: an owner that is another user
// (S-1-5-21-1-2-3-1001), and a list that lets only SYSTEM open the mutex.
class ForeignMutexSecurity {
 public:
  ForeignMutexSecurity() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    made_ = ::InitializeSid(other_user(), &nt, 5) != FALSE;
    const DWORD rids[] = {21, 1, 2, 3, 1001};
    for (int i = 0; made_ && i < 5; ++i) *::GetSidSubAuthority(other_user(), i) = rids[i];
    DWORD size = sizeof(system_sid_);
    made_ = made_ && ::CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid_, &size) &&
            ::InitializeAcl(system_only(), sizeof(acl_), ACL_REVISION) &&
            ::AddAccessAllowedAce(system_only(), ACL_REVISION, MUTEX_ALL_ACCESS, system_sid_);
  }
  ForeignMutexSecurity(const ForeignMutexSecurity&) = delete;
  ForeignMutexSecurity& operator=(const ForeignMutexSecurity&) = delete;

  // True when both were made.
  bool made() const { return made_; }
  PSID other_user() { return other_user_; }
  PACL system_only() { return reinterpret_cast<PACL>(acl_); }

 private:
  bool made_ = false;
  alignas(DWORD) BYTE other_user_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE system_sid_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE acl_[256] = {};
};

// A mutex made under `name` (its namespace included) with `owner` as its
// owner (null: the creator's own) and `dacl` as its list (null: a NULL DACL,
// open to all); with neither an owner nor `dacl_present`, default security.
// Null when it could not be made.
inline HANDLE CreateMutexWithSecurity(const std::string& name, PSID owner, PACL dacl,
                                      bool dacl_present = true) {
  SECURITY_DESCRIPTOR descriptor;
  if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      (owner && !::SetSecurityDescriptorOwner(&descriptor, owner, FALSE)) ||
      (dacl_present && !::SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE)))
    return nullptr;
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), &descriptor, FALSE};
  return ::CreateMutexA(owner || dacl_present ? &attributes : nullptr, FALSE, name.c_str());
}

}  // namespace testsupport
