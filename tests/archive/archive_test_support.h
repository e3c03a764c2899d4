#pragma once
// What the archive tests share: the library beside the test program and the
// fixtures made by tools/make_archive_fixtures.py.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace arctest {

std::wstring LibraryPath();
std::filesystem::path Fixture(const std::wstring& name);
// 2021-03-04 05:06:07 UTC, the time the fixtures' files carry.
FILETIME FixedTime();
FILETIME LastWriteTime(const std::filesystem::path& path);
// Every file and folder below root, relative, with "\" separators, sorted.
std::vector<std::wstring> ListTree(const std::filesystem::path& root);

}  // namespace arctest
