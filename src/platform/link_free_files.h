#pragma once
// Writes of an elevated installer into the user's own folders (%TEMP%,
// %APPDATA%). Any program of the user can turn a folder there into a
// junction, symbolic link or mount point, and a write that follows it lands
// wherever the user chose, with the installer's rights. When the process is
// elevated these opens refuse a path that leads anywhere else than the path
// asked for: the handle's final path must be that path, and the file itself
// must be no link. An unelevated process writes only what its user may write
// anyway, so its opens check nothing.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/scoped_handle.h"

namespace platform {

// Why the open `handle` is not plainly `path`: empty when its final path is
// `path` (short names and letter case aside) and it is no link; else a text
// such as "it leads to \\?\D:\elsewhere" or "it is a link".
std::string WhyNotPlainPath(HANDLE handle, const std::wstring& path);

// An existing folder, opened so that it cannot be renamed or removed while
// the handle lives. When elevated, a folder whose final path is
// another is refused: the handle is invalid and `refused` says why (it stays
// empty for a folder that cannot be opened at all).
ScopedHandle OpenFolderWithoutLinks(const std::wstring& folder, std::string* refused);

// CreateFileW for writing into a user's folder. When elevated, the
// containing folder must lead nowhere else (it is held while the file is
// opened), the file is opened without following a link of its own, and a
// file that is a link, has other hard links or leads elsewhere is refused
// (`refused` says why). CREATE_ALWAYS and TRUNCATE_EXISTING empty the file
// only after it passed.
ScopedHandle OpenFileWithoutLinks(const std::wstring& path, DWORD access, DWORD share,
                                  DWORD disposition, DWORD flags, std::string* refused);

// Before SQLite opens the database at `path` (it opens its files by name):
// the folder and the database file (created when missing) are checked and
// held in `held`, and the journal files beside it are checked when present.
// False when something leads elsewhere (logged) or the folder cannot be
// opened; the caller then leaves the database closed. Keep `held` until
// SQLite has opened the file: the open file then keeps the folder chain from
// being renamed.
bool HoldDatabaseFilesWithoutLinks(const std::wstring& path, std::vector<ScopedHandle>& held);

// The log line for a file not written because of a link.
void LogNotWrittenForLink(const std::wstring& path, const std::string& why);

}  // namespace platform
