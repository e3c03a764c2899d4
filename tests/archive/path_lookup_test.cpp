/*
 * Covers the low-level pieces that path lookup rests on: measuring path prefixes, the compact
 * string with its growth rule, finding a file's details and raw memory blocks. Most checks compare
 * plain strings with exact lengths or positions. The lookup test also needs a C: drive and a
 * temporary file.
 */
#include <gtest/gtest.h>

#include "archive/compact_wstring.h"
#include "archive/file_info.h"
#include "archive/memory_alloc.h"
#include "archive/path_prefix.h"
#include "support/test_support.h"

using arc::CompactWString;

TEST(PathPrefix, RootPrefixLengths) {
  const std::pair<const wchar_t*, unsigned> cases[] = {
      {L"C:\\x", 3},           {L"\\\\?\\C:\\x", 7},      {L"\\\\server\\share\\x", 15},
      {L"\\\\server\\share", 0}, {L"\\\\.\\pipe", 4},      {L"relative\\x", 0},
      {L"\\x", 1},             {L"C:/x", 3},              {L"\\\\?\\UNC\\srv\\sh\\x", 15},
      {L"\\\\?\\UNC\\srv", 0},  {L"\\\\?\\nosep", 0},      {L"", 0}};
  for (const auto& [path, length] : cases) EXPECT_EQ(arc::RootPrefixLength(path), length) << path;
}

TEST(PathPrefix, DriveRootsStreamsAndServers) {
  EXPECT_TRUE(arc::IsBareDriveRoot(L"C:\\"));
  EXPECT_TRUE(arc::IsBareDriveRoot(L"\\\\?\\C:\\"));
  // Without the separator this means the current folder on C:, not its root.
  EXPECT_FALSE(arc::IsBareDriveRoot(L"C:"));
  EXPECT_FALSE(arc::IsBareDriveRoot(L"C:\\x"));

  EXPECT_EQ(arc::StreamColonPosition(L"C:\\dir\\report.txt:extra"), 17);
  EXPECT_EQ(arc::StreamColonPosition(L"C:\\dir\\report.txt"), -1);
  EXPECT_EQ(arc::StreamColonPosition(L"C:"), -1);
  EXPECT_EQ(arc::StreamColonPosition(L"a:b\\c"), -1);

  EXPECT_EQ(arc::ServerPrefixLength(L"\\\\server\\share"), 9u);
  EXPECT_EQ(arc::ServerPrefixLength(L"\\\\?\\UNC\\server\\share"), 15u);
  EXPECT_EQ(arc::ServerPrefixLength(L"\\\\.\\pipe\\x"), 0u);
  EXPECT_EQ(arc::ServerPrefixLength(L"C:\\x"), 0u);
  EXPECT_EQ(arc::FirstSeparator(L"ab/c\\d"), 2);
  EXPECT_EQ(arc::FirstSeparator(L"abc"), -1);
  EXPECT_TRUE(arc::HasLongUncPrefix(L"\\\\?\\unc\\x"));
}

TEST(CompactWString, GrowthFollowsTheRule) {
  // A string is built with exactly the room it needs, and spare room comes only with growth: the
  // 21st character takes the capacity to 31.
  CompactWString s(std::wstring(20, L'x'));
  EXPECT_EQ(s.Capacity(), 20u);
  s += L'y';
  EXPECT_EQ(s.Capacity(), 31u);

  CompactWString t(std::wstring(8, L'x'));
  t.Reallocate(15);
  // Eight of 15 characters are used, so ten more don't fit; the needed 18 grow to 31, not merely
  // to 18.
  t += std::wstring_view(L"0123456789");
  EXPECT_EQ(t.Capacity(), 31u);
  EXPECT_EQ(t.Len(), 18u);
  EXPECT_EQ(t.View(), L"xxxxxxxx0123456789");

  CompactWString d;
  EXPECT_EQ(d.Capacity(), 3u);
  // Three characters fill the initial capacity exactly, so no growth may happen.
  d.AppendAscii("abc");
  EXPECT_EQ(d.Capacity(), 3u);
  d = L"a/b\\c";
  EXPECT_EQ(d.LastSeparator(), 3);

  // Strings near a billion characters are refused with the bare integer.
  try {
    d.Reallocate(CompactWString::kMaxCapacity + 1);
    ADD_FAILURE();
  } catch (int code) {
    EXPECT_EQ(code, 20130221);
  }
  // The string still holds the five characters of a/b\c, and a capacity of 1 would cut them.
  try {
    d.Reallocate(1);  // below the length
    ADD_FAILURE();
  } catch (int code) {
    EXPECT_EQ(code, 20130221);
  }
}

TEST(CompactWString, CaseInsensitiveComparisons) {
  EXPECT_TRUE(arc::CompareNoCase(L"abc", L"ABC"));
  // Case folding reaches beyond ASCII here, whereas the ASCII comparison below doesn't treat an
  // accented letter as its base letter.
  EXPECT_TRUE(arc::CompareNoCase(L"\u00e9t\u00e9", L"\u00c9T\u00c9"));
  EXPECT_FALSE(arc::CompareNoCase(L"abc", L"abd"));
  EXPECT_FALSE(arc::CompareNoCase(L"abc", L"abcd"));
  EXPECT_TRUE(arc::EqualsAsciiNoCase(L":$data", ":$DATA"));
  EXPECT_FALSE(arc::EqualsAsciiNoCase(L"\u00e9", "E"));
  EXPECT_FALSE(arc::EqualsAsciiNoCase(L"ab", "abc"));
}

TEST(FileInfo, FindsDriveRootsFilesAndReportsMissingOnes) {
  arc::FileInfo root;
  ASSERT_TRUE(root.Find(CompactWString(L"C:\\")));
  // The name of a drive root comes back without its separator.
  EXPECT_EQ(root.name.View(), L"C:");
  EXPECT_TRUE(root.IsDir());

  testsupport::TempDir dir;
  testsupport::WriteFile(dir / L"report.txt", "12345");
  arc::FileInfo file;
  ASSERT_TRUE(file.Find(CompactWString((dir / L"report.txt").wstring())));
  EXPECT_EQ(file.name.View(), L"report.txt");
  EXPECT_EQ(file.size, 5u);
  EXPECT_FALSE(file.is_alt_stream);

  arc::FileInfo missing;
  EXPECT_FALSE(missing.Find(CompactWString((dir / L"nothing.txt").wstring())));
  // Callers learn the reason from the last error, so it is read right after Find, before another
  // call can change it.
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(MemoryAlloc, AlignedBlocksAndZeroSizes) {
  EXPECT_EQ(arc::PlainAlloc(0), nullptr);
  EXPECT_EQ(arc::PageAlloc(0), nullptr);
  // Adding room for the alignment would wrap around: SIZE_MAX - 10 + 128 comes to 117, a tiny
  // block for a huge request.
  EXPECT_EQ(arc::AlignedAlloc128(SIZE_MAX - 10), nullptr);
  for (size_t size : {1u, 100u, 4096u}) {
    void* block = arc::AlignedAlloc128(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
    // Writing the full size checks that aligning the start hasn't cost usable bytes at the end.
    memset(block, 0xAB, size);
    arc::AlignedFree128(block);
  }
  void* pages = arc::PageAlloc(100000);
  ASSERT_NE(pages, nullptr);
  // Touches the last requested byte, which faults unless the whole range is committed.
  static_cast<char*>(pages)[99999] = 1;
  arc::PageFree(pages);
}
