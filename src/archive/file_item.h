#pragma once
// One file or folder on disk with what the library asks of it, and the path
// it takes inside an archive.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace arc {

class FileItem {
 public:
  // Looks the path up; throws "Invalid path '<path>'!" when nothing is there.
  FileItem(const std::wstring& path, const std::wstring& in_archive_name);
  // An entry found while walking the folder.
  FileItem(const std::wstring& folder_path, const WIN32_FIND_DATAW& find_data,
           const std::wstring& search_path);

  std::wstring Name() const { return find_data_.cFileName; }
  const std::wstring& Path() const { return path_; }
  bool IsDir() const { return (find_data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  uint64_t Size() const {
    return (static_cast<uint64_t>(find_data_.nFileSizeHigh) << 32) | find_data_.nFileSizeLow;
  }
  DWORD Attributes() const { return find_data_.dwFileAttributes; }
  FILETIME CreationTime() const { return find_data_.ftCreationTime; }
  FILETIME AccessTime() const { return find_data_.ftLastAccessTime; }
  FILETIME LastWriteTime() const { return find_data_.ftLastWriteTime; }
  // Absolute and dotted paths enter by their last component, clean relative
  // paths keep their folders, walked entries go under their search path.
  std::wstring InArchivePath() const;

 private:
  std::wstring path_;
  WIN32_FIND_DATAW find_data_{};
  std::wstring search_path_;
  std::wstring in_archive_name_;
};

bool IsDotOrDotDot(const FileItem& item);

// One item per path; folders are dropped when ignore_folders is set, walked
// otherwise.
std::vector<FileItem> IndexPaths(const std::vector<std::wstring>& paths, bool ignore_folders);
void IndexItem(const FileItem& item, bool ignore_folders, std::vector<FileItem>& items);

}  // namespace arc
