/*
 * Checks the file digests against known vectors and checks how hashing fails or is stopped. Each
 * vector is written to a temporary file and hashed with all four algorithms, once by path and once
 * through an open FILE. The second test covers a missing file, a null handle, an unknown type and
 * the two stop events that can cancel a calculation.
 */
#include "download/content_hash.h"

#include <gtest/gtest.h>

#include "download_test_support.h"
#include "support/test_support.h"

namespace {

// The digests are lower-case hex with leading zeros kept, as in the CRC-32 "00000000" of the empty
// input.
struct DigestCase {
  std::string input;
  std::string md5, crc32, sha1, sha256;
};

// Published vectors: RFC 1321, FIPS 180 examples, and the CRC-32 check value.
const DigestCase kDigestCases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e", "00000000", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72", "352441c2", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"123456789", "25f9e794323b453885f5181f1b624d0b", "cbf43926", "f7c3bc1d808e04732adf679965ccc34ca7ae3441",
     "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a", "171a3f5f",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "dc25bfbc",
     "34aa973cd4c4daa4f61eeb2bdbad27316534016f", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(ContentHash, DigestVectorsFromPathAndOpenFile) {
  testsupport::TempDir dir;
  for (const auto& c : kDigestCases) {
    // The same file is overwritten for each case, so a shorter input must replace a longer one
    // completely.
    const auto path = dir / "data.bin";
    testsupport::WriteFile(path, c.input);
    const std::string utf8 = dltest::Utf8(path);
    const std::pair<int32_t, std::string> expected[] = {
        {rangedl::MD5, c.md5}, {rangedl::CRC32, c.crc32}, {rangedl::SHA1, c.sha1}, {rangedl::SHA256, c.sha256}};
    for (const auto& [type, digest] : expected) {
      std::string from_path, from_file;
      EXPECT_EQ(rangedl::file_hash(type, utf8, nullptr, from_path), rangedl::SUCCESSED);
      EXPECT_EQ(from_path, digest) << "type " << type << ", " << c.input.size() << " bytes";
      FILE* file = _wfopen(path.c_str(), L"rb");
      ASSERT_NE(file, nullptr);
      // For the empty and the three-byte input this position even lies past the end of the file.
      std::fseek(file, 5, SEEK_SET);  // read from the start whatever the position
      EXPECT_EQ(rangedl::file_hash(type, file, nullptr, from_file), rangedl::SUCCESSED);
      // The file stays the caller's: hashing through an open FILE does not close it.
      std::fclose(file);
      EXPECT_EQ(from_file, digest) << "type " << type;
    }
  }
}

TEST(ContentHash, FailuresAndStop) {
  testsupport::TempDir dir;
  const auto path = dir / "data.bin";
  testsupport::WriteFile(path, std::string(10000, 'x'));
  std::string out;
  EXPECT_EQ(rangedl::file_md5(dltest::Utf8(dir / "missing.bin"), nullptr, out), rangedl::CALCULATE_HASH_FAILED);
  // The cast selects the overload that takes an open file.
  EXPECT_EQ(rangedl::file_sha1(static_cast<FILE*>(nullptr), nullptr, out), rangedl::CALCULATE_HASH_FAILED);
  // Type 4 is none of the supported algorithms, so even a readable file gives the general failure
  // code.
  EXPECT_EQ(rangedl::file_hash(4, dltest::Utf8(path), nullptr, out), rangedl::CALCULATE_HASH_FAILED);

  rangedl::DownloadOptions options;  // its stop event starts set, as between jobs
  out = "untouched";
  EXPECT_EQ(rangedl::file_sha256(dltest::Utf8(path), &options, out), rangedl::CANCELED);
  // A cancelled calculation leaves the caller's string as it was and writes no partial digest.
  EXPECT_EQ(out, "untouched");
  options.stop_event->unset();
  rangedl::Event user_stop;
  options.user_stop_event = &user_stop;
  // With the stop event unset and a fresh user event, which starts unset, the calculation runs to
  // its end.
  EXPECT_EQ(rangedl::file_crc32(dltest::Utf8(path), &options, out), rangedl::SUCCESSED);
  user_stop.set();
  // The user's event cancels by itself, although the options' own stop event is still unset.
  EXPECT_EQ(rangedl::file_crc32(dltest::Utf8(path), &options, out), rangedl::CANCELED);
}

}  // namespace
