/*
 * Exercises the file and path helpers on real files in a temporary folder and on fixed strings,
 * comparing sizes, contents and returned values.
 */
#include "download/file_util.h"

#include <gtest/gtest.h>

#include "download_test_support.h"
#include "support/test_support.h"

namespace {

TEST(FileUtil, FixedSizeFileCreatesFoldersAndKeepsContent) {
  testsupport::TempDir dir;
  const auto nested = dir / "a" / "b" / "c.bin";
  ASSERT_TRUE(rangedl::create_fixed_size_file(dltest::Utf8(nested), 1048576));
  EXPECT_EQ(std::filesystem::file_size(nested), 1048576u);

  // Resizing keeps what lies below the new length.
  testsupport::WriteFile(dir / "d.bin", "0123456789");
  ASSERT_TRUE(rangedl::create_fixed_size_file(dltest::Utf8(dir / "d.bin"), 4));
  EXPECT_EQ(testsupport::ReadFile(dir / "d.bin"), "0123");
  ASSERT_TRUE(rangedl::create_fixed_size_file(dltest::Utf8(dir / "d.bin"), 6));
  // Growing from 4 to 6 bytes must append zero bytes. The explicit length 6 is needed because a
  // plain C string would end at the first zero and compare as "0123".
  EXPECT_EQ(testsupport::ReadFile(dir / "d.bin"), std::string("0123\0\0", 6));

  // Long-path prefixed folders are accepted too.
  const std::string prefixed = "\\\\?\\" + dltest::Utf8(dir / "long" / "er");
  EXPECT_TRUE(rangedl::create_directories(prefixed));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "long" / "er"));
  EXPECT_TRUE(rangedl::create_directories(""));
}

TEST(FileUtil, PathHelpers) {
  EXPECT_EQ(rangedl::parent_dir("C:\\a\\b.txt"), "C:\\a");
  EXPECT_EQ(rangedl::parent_dir("b.txt"), "");
  EXPECT_EQ(rangedl::unicode_to_utf8(rangedl::utf8_to_unicode("\xE4\xB8\xAD.bin")), "\xE4\xB8\xAD.bin");
  EXPECT_EQ(rangedl::open_file("", "rb"), nullptr);
  EXPECT_EQ(rangedl::normalize_target_path("C:/x/y/z.bin"), "C:\\x\\y\\z.bin");
  EXPECT_EQ(rangedl::normalize_target_path("C:\\x\\..\\z.bin"), "C:\\z.bin");
  // A path without a file name, names with characters Windows forbids, and the empty path are
  // refused with an empty string as the result.
  for (const char* bad : {"C:\\x\\", "C:\\x\\a|b", "C:\\x\\a\"b", "C:\\x\\a*b", "C:\\x\\a<b", "C:\\x\\a>b", ""})
    EXPECT_EQ(rangedl::normalize_target_path(bad), "") << bad;
}

}  // namespace
