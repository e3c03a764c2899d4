/*
 * Checks the MD5 functions against fixed digests first, then uses the one-shot Md5Hex as the
 * reference for chunked updates and for a large file. Digests are compared as upper-case hex text.
 * Input that cannot be read as a file yields the text "null" in place of a digest.
 */
#include "platform/md5.h"
#include "platform/scoped_handle.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

TEST(Md5, KnownAnswers) {
  // RFC 1321's test suite, in upper case.
  const std::pair<std::string, std::string> cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& [in, digest] : cases)
    EXPECT_EQ(Md5Hex(in.data(), static_cast<int32_t>(in.size())), digest) << in;
}

TEST(Md5, IncrementalUpdatesMatchOneShot) {
  std::string data(1000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  Md5Context ctx;
  Md5Init(&ctx);
  // Pieces of 37 bytes do not line up with MD5's 64-byte blocks: the second covers bytes 37 to 73
  // and crosses the first boundary. As 27 * 37 = 999, the last piece is a single byte.
  for (size_t i = 0; i < data.size(); i += 37)
    Md5Update(&ctx, reinterpret_cast<const uint8_t*>(data.data() + i),
              std::min<size_t>(37, data.size() - i));
  uint8_t digest[16];
  Md5Final(digest, &ctx);
  EXPECT_EQ(HexEncode(digest), Md5Hex(data.data(), static_cast<int32_t>(data.size())));
}

TEST(Hex, UpperCaseTwoDigitsPerByte) {
  // The zero byte shows that leading zeros are kept, and 0xAB that letters come out in upper case.
  const uint8_t bytes[] = {0x00, 0xAB};
  EXPECT_EQ(HexEncode(bytes), "00AB");
  EXPECT_EQ(HexEncode({}), "");
}

TEST(Md5File, EmptyLargeMissingAndUnicodePaths) {
  testsupport::TempDir temp;
  testsupport::WriteFile(temp / L"empty.bin", "");
  EXPECT_EQ(Md5FileHex(temp / L"empty.bin"), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(Md5FileHex(temp / L"missing.bin"), "null");

  std::string big(200000, 'x');  // spans several read blocks
  // One differing byte makes the order of the blocks matter; with x alone, swapped blocks would
  // give the same digest.
  big[123456] = 'y';
  testsupport::WriteFile(temp / L"big.bin", big);
  EXPECT_EQ(Md5FileHex(temp / L"big.bin"), Md5Hex(big.data(), static_cast<int32_t>(big.size())));

  // A cache folder whose name the ANSI code page cannot express.
  const auto odd = temp / L"\u0416\u4E2D\u00E9" / L"a\u2603.7z";
  testsupport::WriteFile(odd, "abc");
  EXPECT_EQ(Md5FileHex(odd), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Md5File, FolderIsNotAFile) {
  testsupport::TempDir temp;
  EXPECT_EQ(Md5FileHex(temp.path()), "null");
}

// The digest through a held handle covers the whole file, wherever an
// earlier read left the file pointer.
TEST(Md5File, DigestThroughAnOpenHandleReadsFromTheStart) {
  testsupport::TempDir temp;
  testsupport::WriteFile(temp / L"abc.bin", "abc");
  platform::ScopedHandle file(::CreateFileW((temp / L"abc.bin").c_str(), GENERIC_READ,
                                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file);
  char first = 0;
  DWORD read = 0;
  ASSERT_TRUE(::ReadFile(file.Get(), &first, 1, &read, nullptr));
  // The read above moved the file pointer to 1, so hashing from there would cover only "bc".
  EXPECT_EQ(Md5HandleHex(file.Get()), "900150983CD24FB0D6963F7D28E17F72");
  // A repeated call must give the same digest, although hashing has itself read through the
  // handle.
  EXPECT_EQ(Md5HandleHex(file.Get()), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(Md5HandleHex(INVALID_HANDLE_VALUE), "null");
}
