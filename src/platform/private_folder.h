#pragma once
// A folder of its own for what a process writes and then runs or loads,
// made new with a name nobody can guess and an access list that lets only
// this side write.
#include <string>

#include "platform/scoped_handle.h"

namespace platform {

// The access list (SDDL) of such a folder: protected, full control for
// administrators (elevated) or the user (`user_sid`, not elevated) and the
// system, read-only for the owner (S-1-3-4, owner rights), so owning the
// folder gives no right to change its list.
std::wstring PrivateFolderAccessList(bool elevated, const std::wstring& user_sid);

// Makes the folder `prefix` followed by 32 random hexadecimal digits in
// `parent` (which ends in a separator or not) with that list, for the
// administrators when this process runs elevated, else for its user, and
// holds it in `hold` from the moment it exists (see CreateHeldFolder). An
// existing folder is never taken. Its path, or empty on failure (the last
// error tells why).
std::wstring CreatePrivateFolder(const std::wstring& parent, const std::wstring& prefix,
                                 ScopedHandle& hold);

// The same in the process's temporary folder; empty also when that folder's
// path cannot be read.
std::wstring CreatePrivateTempFolder(const std::wstring& prefix, ScopedHandle& hold);

}  // namespace platform
