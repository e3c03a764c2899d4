/*
 * Gives the archive tests their paths, a fixed timestamp and a sorted folder listing that can be
 * compared directly with an expected list.
 */
#include "archive_test_support.h"

#include <algorithm>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace arctest {

std::wstring LibraryPath() { return (testsupport::ProgramDir() / L"7za.dll").wstring(); }

fs::path Fixture(const std::wstring& name) {
  return testsupport::FixturesDir() / L"archive" / name;
}

FILETIME FixedTime() {
  // The third field is the weekday, so the two fours are Thursday and the 4th.
  SYSTEMTIME st{2021, 3, 4, 4, 5, 6, 7, 0};
  FILETIME ft{};
  ::SystemTimeToFileTime(&st, &ft);
  return ft;
}

FILETIME LastWriteTime(const fs::path& path) {
  // Zeroed first, so a path that can't be queried yields a zero time.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

std::vector<std::wstring> ListTree(const fs::path& root) {
  std::vector<std::wstring> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::wstring name = fs::relative(entry.path(), root).wstring();
    // Brings both separators to one form, so expected lists can be written with backslashes alone.
    std::replace(name.begin(), name.end(), L'/', L'\\');
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace arctest
