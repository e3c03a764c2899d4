/*
 * Exercises the way from paths on disk to archive items, and the path rules that decide which
 * archived names may be written out. The item tests build small trees in a temporary folder, turn
 * them into FileItem objects directly or through IndexPaths and DirectoryIndexer, and compare
 * names or in-archive paths. The path tests are tables of plain strings and touch no files. Lists
 * are sorted before comparison, since a folder walk promises no order.
 */
#include "archive/file_item.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive/arc_exception.h"
#include "archive/directory_indexer.h"
#include "archive/path_functions.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::wstring> InArchivePaths(const std::vector<arc::FileItem>& items) {
  std::vector<std::wstring> paths;
  for (const auto& item : items) paths.push_back(item.InArchivePath());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Makes the process's current folder the given one for the guard's lifetime.
class CurrentDir {
 public:
  // Changes state shared by the whole process, so relative paths anywhere in the program resolve
  // against the new folder until the guard is destroyed.
  explicit CurrentDir(const fs::path& path) {
    wchar_t old[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, old);
    old_ = old;
    EXPECT_TRUE(::SetCurrentDirectoryW(path.c_str()));
  }
  ~CurrentDir() { ::SetCurrentDirectoryW(old_.c_str()); }

 private:
  std::wstring old_;
};

}  // namespace

TEST(FileItem, InArchivePathsOfAbsoluteRelativeAndDottedPaths) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / L"logs\\a.txt", "a");
  testsupport::WriteFile(dir / L"other\\b.txt", "b");
  testsupport::WriteFile(dir / L"sub\\c.txt", "c");
  testsupport::WriteFile(dir / L"d.txt", "d");
  // Declared after dir so that it is destroyed first: Windows won't remove a folder while it is a
  // process's current one.
  CurrentDir here(dir.path());

  // An absolute path is reduced to its last name, while a plain relative path keeps its folders. A
  // relative path with dot components is reduced too, so sub\..\d.txt becomes d.txt.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {(dir / L"logs\\a.txt").wstring(), L"a.txt"},
      {(dir / L"other\\b.txt").wstring(), L"b.txt"},
      {L"sub\\c.txt", L"sub\\c.txt"},
      {L".\\d.txt", L"d.txt"},
      {L"sub\\..\\d.txt", L"d.txt"},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(arc::FileItem(path, L"").InArchivePath(), expected) << path;
  // A name given by the caller wins over the one derived from the path.
  EXPECT_EQ(arc::FileItem(L"d.txt", L"explicit\\name").InArchivePath(), L"explicit\\name");
  EXPECT_EQ(arc::FileItem(L"d.txt", L"").Size(), 1u);
}

TEST(FileItem, FoldersWithTrailingSeparatorAndMissingPaths) {
  testsupport::TempDir dir;
  fs::create_directories(dir / L"folder");
  // The trailing separator has to be dropped before the name is taken, or the name after the last
  // separator would be empty.
  const arc::FileItem folder((dir / L"folder\\").wstring(), L"");
  EXPECT_TRUE(folder.IsDir());
  EXPECT_EQ(folder.Name(), L"folder");
  EXPECT_EQ(folder.Path(), (dir / L"folder").wstring());

  const std::wstring missing = (dir / L"missing.txt").wstring();
  try {
    arc::FileItem item(missing, L"");
    ADD_FAILURE();
  } catch (const arc::ArcException& e) {
    EXPECT_EQ(e.what(), "Invalid path '" + arc::ToUtf8(missing) + "'!");
    // This is ERROR_FILE_NOT_FOUND (2) wrapped as an HRESULT; the cast avoids comparing a negative
    // signed code with an unsigned constant.
    EXPECT_EQ(static_cast<uint32_t>(e.GetCode()), 0x80070002u);
  }
}

TEST(FileItem, IndexPathsDropsFoldersOrWalksThem) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / L"data\\x.txt", "x");
  testsupport::WriteFile(dir / L"data\\sub\\y.txt", "y");
  testsupport::WriteFile(dir / L"file.txt", "f");
  const std::vector<std::wstring> paths = {(dir / L"data").wstring(), (dir / L"file.txt").wstring()};

  // With true, the data folder is dropped along with everything in it, so neither x.txt nor y.txt
  // appears.
  EXPECT_EQ(InArchivePaths(arc::IndexPaths(paths, true)), std::vector<std::wstring>{L"file.txt"});
  // With false, folders become items of their own and their contents keep the path from data
  // downwards, even though data was given as an absolute path.
  EXPECT_EQ(InArchivePaths(arc::IndexPaths(paths, false)),
            (std::vector<std::wstring>{L"data", L"data\\sub", L"data\\sub\\y.txt", L"data\\x.txt",
                                       L"file.txt"}));
}

TEST(DirectoryIndexer, FilterListsMatchesButWalksEveryFolder) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / L"data\\a.log", "1");
  // On a case-insensitive file system this writes into a.log, which keeps the case it was created
  // with, so one entry is expected. Where the two are separate files, the case-sensitive pattern
  // leaves A.LOG out and the result is the same.
  testsupport::WriteFile(dir / L"data\\A.LOG", "2");
  testsupport::WriteFile(dir / L"data\\b.txt", "3");
  testsupport::WriteFile(dir / L"data\\sub\\c.log", "4");
  const arc::FileItem folder((dir / L"data").wstring(), L"");
  std::vector<arc::FileItem> items;
  // The folder sub doesn't match *.log and isn't listed, yet c.log inside it is found: the filter
  // limits what is reported, not where the walk goes.
  arc::DirectoryIndexer(folder, L"*.log").ListDirectoryItems(items, true, L"");
  std::vector<std::wstring> names;
  for (const auto& item : items) names.push_back(item.Name());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a.log", L"c.log"}));

  testsupport::WriteFile(dir / L"plain.txt", "p");
  try {
    arc::DirectoryIndexer((arc::FileItem((dir / L"plain.txt").wstring(), L"")), L"");
    ADD_FAILURE();
  } catch (const arc::ArcException& e) {
    EXPECT_STREQ(e.what(), "'plain.txt' is not a directory!");
    // 267 is the bare Win32 code ERROR_DIRECTORY, not an HRESULT like the one for a missing path.
    EXPECT_EQ(e.GetCode(), 267);
  }
}

TEST(PathFunctions, WildcardsNamesAndSeparators) {
  // Matching is case-sensitive and must cover the whole text. An empty pattern accepts everything,
  // a question mark takes exactly one character, and a star may take none, as in a*b against ab.
  const std::tuple<const wchar_t*, const wchar_t*, bool> matches[] = {
      {L"*.log", L"a.log", true},  {L"*.log", L"A.LOG", false}, {L"", L"anything", true},
      {L"a?c", L"abc", true},      {L"a?c", L"ac", false},      {L"a*", L"a", true},
      {L"*x", L"", false},         {L"a*b*c", L"aXbYc", true},  {L"a*b", L"ab", true}};
  for (const auto& [pattern, text, expected] : matches)
    EXPECT_EQ(arc::WildcardMatch(pattern, text), expected) << pattern << " " << text;

  // Only the last extension goes, so data.bin.xz gives data.bin, and a dot in a parent folder such
  // as dl.x is not taken for one.
  EXPECT_EQ(arc::FileName(L"C:\\dl\\data.bin.xz", false), L"data.bin");
  EXPECT_EQ(arc::FileName(L"C:\\dl.x\\data", false), L"data");
  EXPECT_EQ(arc::FileName(L"C:\\dl.x\\data", true), L"data");
  EXPECT_EQ(arc::FileName(L"a/b.txt", true), L"b.txt");
  EXPECT_EQ(arc::ParentPath(L"C:\\a\\b"), L"C:\\a");
  EXPECT_EQ(arc::ParentPath(L"b"), L"");

  std::wstring path = L"C:\\out";
  arc::AppendSeparator(path);
  EXPECT_EQ(path, L"C:\\out\\");
  // A forward slash already counts as an ending, so no second separator is added.
  path = L"C:\\out/";
  arc::AppendSeparator(path);
  EXPECT_EQ(path, L"C:\\out/");
  // An empty path stays empty, as a lone separator would turn it into the root of the current
  // drive.
  path.clear();
  arc::AppendSeparator(path);
  EXPECT_EQ(path, L"");

  EXPECT_TRUE(arc::IsRelativePath(L"a\\b"));
  // C:b is relative to drive C's current folder, but it can't be joined below another folder, so
  // it counts as not relative.
  EXPECT_FALSE(arc::IsRelativePath(L"C:b"));
  EXPECT_FALSE(arc::IsRelativePath(L"/a"));
  // The dot must stand right before a separator: the .. component has that, a.b\c does not.
  EXPECT_TRUE(arc::ContainsDotSlash(L"a\\..\\b"));
  EXPECT_FALSE(arc::ContainsDotSlash(L"a.b\\c"));
}

TEST(PathFunctions, SafeItemPaths) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"a.txt", true},          {L"dir\\sub\\x", true},     {L"dir/x", true},
      {L"..\\x", false},         {L"dir\\..\\..\\x", false}, {L"dir/../x", false},
      {L"\\abs", false},         {L"/abs", false},           {L"C:\\x", false},
      {L"C:x", false},           {L"x:stream", false},       {L"..", false},
      {L"dir\\. .\\x", false},   {L"dir\\...\\x", false},    {L"..x\\y", true},
      {L".\\x", true},           {L"", false},               {L"dir\\Engine.\\x", false},
      {L"Engine ", false},       {L"a.b\\c d", true},      {L"a?b", false}};
  for (const auto& [path, safe] : cases) EXPECT_EQ(arc::IsSafeItemPath(path), safe) << path;
}

// A component naming a device would open the device instead of a file in the
// output folder, whatever folder it stands in and whatever extension it has.
TEST(PathFunctions, DeviceNamesAreUnsafeItemPaths) {
  // Case, extensions and spaces before the extension don't hide a device name, so "nul .txt" is
  // refused, and superscript digits count as port numbers. The whole stem must match: com10, xcon
  // and .con are ordinary names.
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"CON", false},          {L"prn", false},           {L"Aux", false},
      {L"nul", false},          {L"COM1", false},          {L"com9", false},
      {L"LPT1", false},         {L"lpt9.log", false},      {L"NUL.txt", false},
      {L"con.tar.gz", false},   {L"dir\\nul", false},      {L"a/b/Com3.dll", false},
      {L"aux\\readme.txt", false}, {L"nul .txt", false},   {L"CON.", false},
      {L"dir\\lpt\u00b9", false}, {L"COM\u00b2.bin", false},
      {L"console.txt", true},   {L"nul_file", true},       {L"com10", true},
      {L"com0", false},         {L"LPT0.txt", false},      {L"CONIN$", false},
      {L"dir\\conout$.log", false}, {L"lpt", true},            {L"xcon", true},
      {L"dir\\auxiliary\\x", true}, {L"prn-notes\\NULL", true}, {L".con", true}};
  for (const auto& [path, safe] : cases) EXPECT_EQ(arc::IsSafeItemPath(path), safe) << path;
}
