/*
 * Turns paths into records of files and folders and flattens them into one list for an archive. A
 * path given by name is looked up on disk, while an entry met during a walk brings its find data
 * along. IndexPaths passes each path to IndexItem, which adds a file directly and hands a folder
 * to a DirectoryIndexer that appends to the same list.
 */
#include "archive/file_item.h"

#include "archive/arc_exception.h"
#include "archive/directory_indexer.h"
#include "archive/path_functions.h"
#include "archive/path_prefix.h"

namespace arc {

FileItem::FileItem(const std::wstring& path, const std::wstring& in_archive_name)
    : path_(path), in_archive_name_(in_archive_name) {
  // FindFirstFileW fails on a path that ends in a separator, so "C:\work\" is looked up as
  // "C:\work".
  if (IsDirectory(path_) && !path_.empty() && IsSeparator(path_.back())) path_.pop_back();
  HANDLE find = ::FindFirstFileW(path_.c_str(), &find_data_);
  if (find == INVALID_HANDLE_VALUE)
    throw ArcException(L"Invalid path '" + path_ + L"'!", LastErrorResult());
  ::FindClose(find);
}

FileItem::FileItem(const std::wstring& folder_path, const WIN32_FIND_DATAW& find_data,
                   const std::wstring& search_path)
    : path_(folder_path), find_data_(find_data), search_path_(search_path) {
  AppendSeparator(path_);
  path_ += find_data.cFileName;
}

// An explicit name wins over everything else. With search path "docs", the entry a.txt becomes
// "docs\a.txt"; without one, "C:\docs\a.txt" becomes "a.txt".
std::wstring FileItem::InArchivePath() const {
  if (!in_archive_name_.empty()) return in_archive_name_;
  if (IsRelativePath(path_) && !ContainsDotSlash(path_)) {
    if (path_ == L"." || path_ == L"..") return {};
    if (!search_path_.empty()) return search_path_ + L"\\" + Name();
    return path_;
  }
  if (!search_path_.empty()) return search_path_ + L"\\" + Name();
  return Name();
}

bool IsDotOrDotDot(const FileItem& item) {
  const std::wstring name = item.Name();
  return name == L"." || name == L"..";
}

std::vector<FileItem> IndexPaths(const std::vector<std::wstring>& paths, bool ignore_folders) {
  std::vector<FileItem> items;
  // A path that does not exist throws out of the loop, and no partial list is returned.
  for (const std::wstring& path : paths) IndexItem(FileItem(path, L""), ignore_folders, items);
  return items;
}

void IndexItem(const FileItem& item, bool ignore_folders, std::vector<FileItem>& items) {
  if (!item.IsDir()) {
    items.push_back(item);
    return;
  }
  if (ignore_folders) return;
  // The current folder has an empty name inside the archive: it gets no entry, but its contents
  // are still walked.
  if (!item.InArchivePath().empty()) items.push_back(item);
  DirectoryIndexer indexer(item, L"");
  indexer.ListDirectoryItems(items, true, L"");
}

}  // namespace arc
