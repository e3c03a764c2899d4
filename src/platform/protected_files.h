#pragma once
// Keeps what the elevated installer unpacks and runs out of ordinary users'
// reach: folders that only SYSTEM and Administrators may change, and files
// held open so that nobody can write, replace or remove them meanwhile.
#include <windows.h>

#include <functional>
#include <string>

#include "platform/scoped_handle.h"

namespace platform {

struct LocalMemoryTraits {
  static HLOCAL None() { return nullptr; }
  static bool IsValid(HLOCAL p) { return p != nullptr; }
  static void Close(HLOCAL p) { ::LocalFree(p); }
};
using ScopedLocalMemory = ScopedGeneric<HLOCAL, LocalMemoryTraits>;

// The security of a protected folder: owner Administrators and an access
// list that takes nothing over from the parent: full control for SYSTEM and
// Administrators, read and execute for Users, all inherited by everything
// below the folder.
class ProtectedFolderSecurity {
 public:
  ProtectedFolderSecurity();
  ProtectedFolderSecurity(const ProtectedFolderSecurity&) = delete;
  ProtectedFolderSecurity& operator=(const ProtectedFolderSecurity&) = delete;

  // 0 when it was built, else the Windows error.
  unsigned long error() const { return error_; }
  PSECURITY_DESCRIPTOR descriptor() { return &descriptor_; }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  PSID owner() { return administrators_; }
  PACL acl() const { return static_cast<PACL>(acl_.Get()); }

 private:
  BYTE system_[SECURITY_MAX_SID_SIZE] = {};
  BYTE administrators_[SECURITY_MAX_SID_SIZE] = {};
  BYTE users_[SECURITY_MAX_SID_SIZE] = {};
  ScopedLocalMemory acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  unsigned long error_ = 0;
};

// Gives an existing folder the protected security above. Returns the
// Windows error, 0 on success.
unsigned long ProtectFolder(const std::wstring& path);

// Creates the folder, its missing parents as they come; the folder itself is
// made with the protected security, so it is never open to users. A folder
// that was already there is protected only when `protect_existing` is true.
// Returns the Windows error, 0 on success.
// `created`, when given, tells whether the folder was made here.
unsigned long CreateProtectedFolder(const std::wstring& path, bool protect_existing,
                                    bool* created = nullptr);

// Opens a folder so that, while the handle lives, nobody can rename or
// remove it (and Windows refuses to rename a folder above it); invalid when
// it cannot be opened so.
ScopedHandle HoldFolder(const std::wstring& path);

// Creates a new folder (never an existing one) with the given security
// (default security when null) and holds it as HoldFolder does, in one step:
// there is no moment at which another program could rename the new folder
// away and put its own under the name. Invalid when it cannot be created
// (the last error tells why; ERROR_ALREADY_EXISTS when the name is taken).
ScopedHandle CreateHeldFolder(const std::wstring& path, SECURITY_ATTRIBUTES* security);

// Called with every folder that was given the protected security, on the
// thread that gave it (for tests: Wine keeps no access list for a file, it
// reports one made from the Unix mode bits).
void SetFolderProtectionObserver(std::function<void(const std::wstring& folder)> observer);

// Asked with each folder before it is given the protected security; a
// non-zero answer is the Windows error the protection then fails with (for
// tests: Wine gives any folder the list it is asked for, so a refusal by
// Windows cannot be made there). Empty: nothing is refused.
void SetFolderProtectionRefusal(std::function<unsigned long(const std::wstring& folder)> refusal);

// Opens an existing file for reading; while the handle lives others may
// only read it: no writer, no rename and no removal. An invalid handle when
// it cannot be opened so (the last error tells why).
ScopedHandle OpenFileDenyingWriters(const std::wstring& path);

}  // namespace platform
