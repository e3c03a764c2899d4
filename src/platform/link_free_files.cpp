/*
 * Opens files and folders and, when the process is elevated, hands out a handle only after
 * checking that the opened object is the one its path names. The checks look at the open handle,
 * so the object examined is the object later used. Opening a file first opens and holds its
 * folder, and the database check builds on both openers. A refusal comes back as text, while an
 * ordinary failure to open leaves that text empty; callers use this to decide whether to log.
 */
#include "platform/link_free_files.h"

#include "platform/encoding.h"
#include "platform/final_path.h"
#include "platform/install_logger.h"
#include "platform/windows_helpers.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <filesystem>

namespace platform {

namespace {

// A bare file name has an empty parent, which cannot be opened, so an elevated caller has to pass
// a path with a folder in it.
std::wstring ParentOf(const std::wstring& path) {
  return std::filesystem::path(path).parent_path().wstring();
}

}  // namespace

std::string WhyNotPlainPath(HANDLE handle, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    return fmt::format("it cannot be examined, error {}", ::GetLastError());
  }
  // Seen only when the handle was opened with FILE_FLAG_OPEN_REPARSE_POINT, as both openers here
  // do when elevated; otherwise the handle would be on the link's target.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "it is a link";
  // Another name of the same file may be anywhere on the volume.
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nNumberOfLinks > 1) {
    // The name used for the open counts as one link, so a count of 1 passes and 2 is refused.
    // Folders are exempt, as hard links are for files.
    return fmt::format("it has {} hard links", info.nNumberOfLinks);
  }
  // Read here first so that an unreadable final path gets its own text; the comparison below would
  // only report it as a difference. Asked for C:/Temp/a.log, a final path of C:\Temp\a.log passes,
  // while D:\x\a.log is refused.
  const std::wstring final_path = FinalPathOf(handle);
  if (final_path.empty()) {
    return fmt::format("its final path cannot be read, error {}", ::GetLastError());
  }
  if (FinalPathDiffers(handle, path)) {
    return fmt::format("it leads to {}", WideToUtf8(final_path));
  }
  return {};
}

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all, and the reparse flag
// makes it open a link itself instead of its target.
ScopedHandle OpenFolderWithoutLinks(const std::wstring& folder, std::string* refused) {
  // Without FILE_SHARE_DELETE: nobody renames or removes the folder meanwhile.
  ScopedHandle handle(::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
  if (!handle || !IsProcessElevated()) return handle;
  if (std::string why = WhyNotPlainPath(handle.Get(), folder); !why.empty()) {
    if (refused) *refused = fmt::format("the folder {} {}", WideToUtf8(folder), why);
    return {};
  }
  return handle;
}

ScopedHandle OpenFileWithoutLinks(const std::wstring& path, DWORD access, DWORD share,
                                  DWORD disposition, DWORD flags, std::string* refused) {
  if (!IsProcessElevated()) {
    return ScopedHandle(
        ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
  }
  // The folder first: a file created or emptied behind a link would already
  // have done the harm.
  const ScopedHandle folder = OpenFolderWithoutLinks(ParentOf(path), refused);
  // `folder` lives until the function returns, so the checked folder cannot be swapped for another
  // while the file in it is opened and examined.
  if (!folder) return {};
  // Both emptying dispositions would cut the file during the open, before any check. They are
  // turned into their plain counterparts, and the emptying is remembered for later; a file with a
  // second hard link is thus refused with its contents intact.
  bool empty_it = false;
  if (disposition == CREATE_ALWAYS) {
    disposition = OPEN_ALWAYS;
    empty_it = true;
  } else if (disposition == TRUNCATE_EXISTING) {
    disposition = OPEN_EXISTING;
    empty_it = true;
  }
  // The attribute right is added because the examination needs it and the caller's access, such as
  // FILE_APPEND_DATA alone, may not name it.
  ScopedHandle file(::CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES, share, nullptr,
                                  disposition, flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return {};
  if (std::string why = WhyNotPlainPath(file.Get(), path); !why.empty()) {
    if (refused) *refused = why;
    return {};
  }
  // SetEndOfFile cuts at the file pointer, hence the move to 0 first. It needs write access, so a
  // caller asking for an emptying disposition must include that in `access`.
  if (empty_it) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.Get()))
      return {};
  }
  return file;
}

bool HoldDatabaseFilesWithoutLinks(const std::wstring& path, std::vector<ScopedHandle>& held) {
  if (!IsProcessElevated()) return true;
  std::string refused;
  ScopedHandle folder = OpenFolderWithoutLinks(ParentOf(path), &refused);
  if (!folder) {
    // An empty text means the folder simply could not be opened; the result is still false, but no
    // link is blamed in the log.
    if (!refused.empty()) LogNotWrittenForLink(path, refused);
    return false;
  }
  // SQLite opens and removes these itself; a planted one must not be a link.
  for (const wchar_t* suffix : {L"-journal", L"-wal", L"-shm"}) {
    const std::wstring companion = path + suffix;
    // For C:\d\a.db this looks at C:\d\a.db-journal and its siblings; one that does not exist
    // needs no check.
    if (::GetFileAttributesW(companion.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    // Closed again at the end of each turn, so SQLite can later remove the file. Only a refusal
    // stops the loop; a companion that cannot be opened for another reason is passed over.
    const ScopedHandle file =
        OpenFileWithoutLinks(companion, GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, &refused);
    if (!refused.empty()) {
      LogNotWrittenForLink(companion, refused);
      return false;
    }
  }
  // Held without FILE_SHARE_DELETE until SQLite has the file open itself.
  ScopedHandle database = OpenFileWithoutLinks(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, &refused);
  if (!database) {
    if (!refused.empty()) LogNotWrittenForLink(path, refused);
    return false;
  }
  // Handed over only after every check has passed, so `held` is unchanged whenever the result is
  // false. An unelevated process gets true with nothing added.
  held.push_back(std::move(folder));
  held.push_back(std::move(database));
  return true;
}

void LogNotWrittenForLink(const std::wstring& path, const std::string& why) {
  // Goes through the logger's normal intake, so the line is dropped when the log is not running.
  INSTALL_LOG("{} not written: {}", WideToUtf8(path), why);
}

}  // namespace platform
