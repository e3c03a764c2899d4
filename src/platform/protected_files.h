#pragma once
// Keeps what the elevated installer unpacks and runs out of ordinary users'
// reach: folders that only SYSTEM and Administrators may change, and files
// held open so that nobody can write, replace or remove them meanwhile.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/scoped_handle.h"

namespace platform {

struct LocalMemoryTraits {
  static HLOCAL None() { return nullptr; }
  static bool IsValid(HLOCAL p) { return p != nullptr; }
  static void Close(HLOCAL p) { ::LocalFree(p); }
};
using ScopedLocalMemory = ScopedGeneric<HLOCAL, LocalMemoryTraits>;

// What ordinary users may do in a protected folder: read and run what is
// there, or, in a folder the client writes as the user, also change it.
enum class UsersAccess { kReadExecute, kModify };

// The security of a protected folder: owner Administrators and an access
// list that takes nothing over from the parent: full control for SYSTEM and
// Administrators, read and execute (or modify) for Users, all inherited by
// everything below the folder.
class ProtectedFolderSecurity {
 public:
  explicit ProtectedFolderSecurity(UsersAccess users = UsersAccess::kReadExecute);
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
unsigned long ProtectFolder(const std::wstring& path,
                            UsersAccess users = UsersAccess::kReadExecute);

// Creates the folder, its missing parents as they come; the folder itself is
// made with the protected security, so it is never open to users. A folder
// that was already there is protected only when `protect_existing` is true.
// Returns the Windows error, 0 on success.
// `created`, when given, tells whether the folder was made here.
unsigned long CreateProtectedFolder(const std::wstring& path, bool protect_existing,
                                    bool* created = nullptr,
                                    UsersAccess users = UsersAccess::kReadExecute);

// Whether a folder that is already there may be taken for one the installer
// made. Where every user may create folders (a drive's root), anybody can
// make one first, or put a link in its place, and keep what it holds.
enum class FolderTrust {
  kAbsent,        // nothing there
  kTrusted,       // a folder of SYSTEM, Administrators or TrustedInstaller
  kLink,          // a reparse point (a junction, a symbolic link, a mount point)
  kNotAFolder,    // a file
  kForeignOwner,  // owned by someone else
  kUnreadable,    // its owner cannot be read
};
// `owner`, when given, gets the owner's SID text when it was read. Besides
// the three above, the owner that this process's own new folders get counts
// as trusted: it is Administrators for an elevated process (Windows' default;
// with the policy that gives such folders to their creator it is the user,
// whose folders then cannot be told from ours), and under Wine, which keeps
// no owners, every file's.
FolderTrust CheckFolderTrust(const std::wstring& path, std::wstring* owner = nullptr);
// A short text for log lines: "a link", "owned by S-1-5-21-...", ...
std::string FolderTrustText(FolderTrust trust, const std::wstring& owner);

// Tests only (Wine keeps no owners): the owner SID text reported for a
// path instead of the file system's, an empty text for an owner that cannot
// be read; nothing lets the file system answer. An empty probe ends it.
void SetFolderOwnerProbeForTesting(
    std::function<std::optional<std::wstring>(const std::wstring& path)> probe);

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

// Called with every folder that was given the protected security, and what
// it lets Users do, on the thread that gave it (for tests: Wine keeps no
// access list for a file, it reports one made from the Unix mode bits).
using FolderProtectionObserver =
    std::function<void(const std::wstring& folder, UsersAccess users)>;
void SetFolderProtectionObserver(FolderProtectionObserver observer);

// Asked with each folder before it is given the protected security; a
// non-zero answer is the Windows error the protection then fails with (for
// tests: Wine gives any folder the list it is asked for, so a refusal by
// Windows cannot be made there). Empty: nothing is refused.
void SetFolderProtectionRefusal(std::function<unsigned long(const std::wstring& folder)> refusal);

// Opens an existing file for reading; while the handle lives others may
// only read it: no writer, no rename and no removal. An invalid handle when
// it cannot be opened so (the last error tells why).
ScopedHandle OpenFileDenyingWriters(const std::wstring& path);

// ERROR_STOPPED_ON_SYMLINK, which mingw-w64's headers lack.
inline constexpr unsigned long kErrorStoppedOnLink = 681;

// The same, only when the handle reaches exactly that path: when a link on
// the way leads elsewhere the handle is invalid and the last error is
// kErrorStoppedOnLink. While it is held, neither the file nor a folder
// above it can be renamed, and a folder that holds something cannot become a
// link, so the path keeps leading to the file held.
ScopedHandle HoldExactFile(const std::wstring& path);

// True when the path lies in the system's Program Files folder, which
// ordinary users cannot change.
bool IsInsideProgramFiles(const std::wstring& path);

// A program or library of the installed client that the elevated installer
// starts or registers: inside Program Files as it is; elsewhere only as the
// file HoldExactFile holds, which `held` keeps until the start is done. False
// when that fails (the last error tells why).
bool HoldForStart(const std::wstring& path, ScopedHandle& held);

}  // namespace platform
