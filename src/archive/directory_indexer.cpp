/*
 * Walks a folder with FindFirstFileW and FindNextFileW and appends the entries whose names match
 * the filter. The constructor rejects an item that is no folder, and ListDirectoryItems then calls
 * itself for sub-folders, passing their path relative to the starting folder as the prefix. A
 * matching folder is appended before its content, and each level keeps its own find handle open
 * while deeper ones run.
 */
#include "archive/directory_indexer.h"

#include <windows.h>

#include "archive/arc_exception.h"
#include "archive/path_functions.h"
#include "platform/scoped_handle.h"

namespace arc {

namespace {

bool MatchFrom(const wchar_t* pattern, const wchar_t* text) {
  for (;;) {
    if (*pattern == L'*') {
      if (pattern[1] == 0) return true;
      // Tries the rest of the pattern at each remaining position: "*.txt" against "a.b.txt" fails
      // at the first three and matches at ".txt".
      for (const wchar_t* rest = text; *rest; ++rest)
        if (MatchFrom(pattern + 1, rest)) return true;
      return false;
    }
    if (*pattern == 0) return *text == 0;
    if (*text == 0) return false;
    if (*pattern != L'?' && *pattern != *text) return false;
    ++pattern;
    ++text;
  }
}


}  // namespace

bool WildcardMatch(const std::wstring& pattern, const std::wstring& text) {
  // MatchFrom takes an empty pattern to match only empty text, hence the "*" in its place.
  return MatchFrom(pattern.empty() ? L"*" : pattern.c_str(), text.c_str());
}

DirectoryIndexer::DirectoryIndexer(const FileItem& folder, const std::wstring& filter)
    : folder_(folder), filter_(filter) {
  if (!folder_.IsDir())
    throw ArcException(L"'" + folder_.Name() + L"' is not a directory!", HRESULT{ERROR_DIRECTORY});
}

void DirectoryIndexer::ListDirectoryItems(std::vector<FileItem>& items, bool recursive,
                                          const std::wstring& prefix) const {
  std::wstring base = folder_.Path();
  if (!prefix.empty()) base += L"\\" + prefix;
  const std::wstring pattern = base + L"\\*";
  WIN32_FIND_DATAW data;
  platform::ScopedFindHandle find(::FindFirstFileW(pattern.c_str(), &data));
  if (!find.IsValid())
    throw ArcException(L"Invalid path '" + pattern + L"'", LastErrorResult());

  const std::wstring folder_in_archive = folder_.InArchivePath();
  // When this is false, the folder's own archive path is left out: with "docs" as that path and
  // prefix "sub", search_path is "sub" instead of "docs\sub".
  const bool include_root = filter_.empty() || ParentPath(folder_.Path()).empty() ||
                            FileName(folder_in_archive, false) != folder_.Name();
  do {
    std::wstring search_path = include_root ? folder_in_archive : std::wstring();
    std::wstring folder_path = folder_.Path();
    if (!prefix.empty()) {
      folder_path += L"\\" + prefix;
      search_path = search_path.empty() ? prefix : search_path + L"\\" + prefix;
    }
    const FileItem item(folder_path, data, search_path);
    // Following these entries would list the same folders again without end.
    if (IsDotOrDotDot(item)) continue;
    const bool matched = WildcardMatch(filter_, item.Name());
    if (matched) items.push_back(item);
    // A matching folder is entered even when recursive is false, and everything below it is then
    // walked recursively with the filter still applied to each name. With recursive true, a folder
    // that does not match is searched but not listed itself.
    if (item.IsDir() && (matched || recursive)) {
      const std::wstring next = prefix.empty() ? item.Name() : prefix + L"\\" + item.Name();
      ListDirectoryItems(items, true, next);
    }
  } while (::FindNextFileW(find.Get(), &data));
}

}  // namespace arc
