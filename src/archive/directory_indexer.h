#pragma once
// Lists the content of one folder, optionally walking its sub-folders and
// keeping only names that match a wildcard filter.
#include <string>
#include <vector>

#include "archive/file_item.h"

namespace arc {

class DirectoryIndexer {
 public:
  // Throws "'<name>' is not a directory!" (267) for an item that is no folder.
  DirectoryIndexer(const FileItem& folder, const std::wstring& filter);
  void ListDirectoryItems(std::vector<FileItem>& items, bool recursive,
                          const std::wstring& prefix) const;

 private:
  FileItem folder_;
  std::wstring filter_;
};

// "?" one character, "*" any run; other characters compare case-sensitively.
// An empty pattern matches everything.
bool WildcardMatch(const std::wstring& pattern, const std::wstring& text);

}  // namespace arc
