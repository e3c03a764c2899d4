/*
 * Opens small fixture archives from memory and from disk, and checks lookup, extraction, passwords
 * and the entry data read from their headers. The usual path is to open a handle, find an entry's
 * index by name, unzip by that index and close the handle. Extraction keeps its position in the
 * handle, so repeated calls on one entry continue where the last one stopped. Status codes are
 * compared as plain numbers, with zero for success.
 */
#include "tesva/render/zip_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tesva/tesva_test_helpers.h"

using namespace Tesva;
using tesvatest::Fixture;

namespace {
// Looks the name up without regard to case, sizes the string from the entry's unpacked size and
// fills it in one call. A failed lookup returns a marker text and leaves rc untouched, so callers
// give rc a start value that differs from the one they expect.
std::string Extract(UiZipHandle* zip, const wchar_t* name, DWORD* rc = nullptr) {
  int index = -1;
  UiZipEntry ze{};
  if (UiZipReader::FindItem(zip, name, true, &index, &ze) != 0) return "<missing>";
  std::string out(static_cast<size_t>(ze.unc_size), '\0');
  DWORD r = UiZipReader::UnzipToMemory(zip, index, out.data(), static_cast<unsigned>(out.size()));
  if (rc) *rc = r;
  return out;
}
}  // namespace

TEST(ZipReader, ReadsStoredDeflatedPrefixedAndCommentedArchives) {
  std::string hundred;
  // Each byte equals its own offset, so a lost or shifted byte shows at once. The first byte is
  // zero, which a comparison by C string would stop at.
  for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<char>(i));
  struct Case {
    const wchar_t* file;
    const wchar_t* entry;
    std::string expected;
  } cases[] = {
      {L"zip_stored.zip", L"img/arrow.png", hundred},
      {L"zip_stored.zip", L"text.txt", "hello zip"},
      {L"zip_deflated.zip", L"img/arrow.png", hundred},
      {L"zip_prefixed.zip", L"text.txt", "hello zip"},
      {L"zip_comment.zip", L"text.txt", "hello zip"},
  };
  for (const Case& c : cases) {
    // The bytes live until the end of the loop body, after the handle that was opened on them is
    // closed.
    std::string bytes = testsupport::ReadFile(Fixture(c.file));
    ASSERT_FALSE(bytes.empty()) << c.file;
    UiZipHandle* zip = UiZipReader::OpenFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr);
    ASSERT_NE(zip, nullptr) << c.file;
    DWORD rc = 1;
    EXPECT_EQ(Extract(zip, c.entry, &rc), c.expected) << c.file;
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(UiZipReader::Close(zip), 0u);

    // The same archive is opened again from disk and must give the same contents.
    zip = UiZipReader::OpenFromFile(Fixture(c.file).c_str(), nullptr);
    ASSERT_NE(zip, nullptr) << c.file;
    EXPECT_EQ(Extract(zip, c.entry), c.expected) << c.file;
    UiZipReader::Close(zip);
  }
  std::string big = testsupport::ReadFile(Fixture(L"zip_deflated.zip"));
  UiZipHandle* zip = UiZipReader::OpenFromMemory(big.data(), static_cast<unsigned>(big.size()), nullptr);
  std::string expected;
  // 5000 times 8 is 40000 bytes, more than deflate's 32768-byte window, so unpacking has to go on
  // correctly after the window has filled.
  for (int i = 0; i < 5000; ++i) expected += "abcdefgh";
  EXPECT_EQ(Extract(zip, L"big.bin"), expected);
  UiZipReader::Close(zip);
}

TEST(ZipReader, LookupCaseAndSlashes) {
  std::string bytes = testsupport::ReadFile(Fixture(L"zip_stored.zip"));
  UiZipHandle* zip = UiZipReader::OpenFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr);
  ASSERT_NE(zip, nullptr);
  // Neither a valid index here nor the value for a miss, so the checks below prove that the call
  // wrote it.
  int index = 7;
  UiZipEntry ze{};
  EXPECT_EQ(UiZipReader::FindItem(zip, L"IMG/Arrow.PNG", true, &index, &ze), 0u);
  EXPECT_EQ(index, 0);
  EXPECT_STREQ(ze.name, L"img/arrow.png");
  EXPECT_EQ(ze.unc_size, 100);
  // A miss also resets the outputs: both the index and the entry's own index become -1 and do not
  // keep the earlier hit.
  EXPECT_EQ(UiZipReader::FindItem(zip, L"IMG/Arrow.PNG", false, &index, &ze), 0x500u);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(ze.index, -1);
  // Backslashes are not turned into slashes, even when case is ignored. The entry pointer may be
  // null when only the index is wanted.
  EXPECT_EQ(UiZipReader::FindItem(zip, L"img\\arrow.png", true, &index, nullptr), 0x500u);
  // Index -1 asks about the archive as a whole and succeeds. With two entries the valid indexes
  // are 0 and 1, so 2 is refused next.
  EXPECT_EQ(UiZipReader::GetItem(zip, -1, &ze), 0u);
  EXPECT_EQ(ze.index, 2);  // the entry count
  EXPECT_EQ(UiZipReader::GetItem(zip, 2, &ze), 0x10000u);
  UiZipReader::Close(zip);
  EXPECT_EQ(UiZipReader::Close(nullptr), 0x10000u);
}

TEST(ZipReader, ExtractsInPiecesIntoASmallBuffer) {
  std::string bytes = testsupport::ReadFile(Fixture(L"zip_deflated.zip"));
  UiZipHandle* zip = UiZipReader::OpenFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr);
  ASSERT_NE(zip, nullptr);
  int index = -1;
  ASSERT_EQ(UiZipReader::FindItem(zip, L"img/arrow.png", true, &index, nullptr), 0u);
  char buffer[60];
  // 60 of the 100 bytes fit, and 0x600 reports that more remain. The next call with the same index
  // resumes at offset 60 and puts the last 40 bytes in buffer[0] to buffer[39], the values 60 to
  // 99.
  EXPECT_EQ(UiZipReader::UnzipToMemory(zip, index, buffer, 60), 0x600u);
  EXPECT_EQ(buffer[59], 59);
  memset(buffer, 0, sizeof(buffer));
  EXPECT_EQ(UiZipReader::UnzipToMemory(zip, index, buffer, 60), 0u);
  EXPECT_EQ(buffer[0], 60);
  EXPECT_EQ(buffer[39], 99);
  UiZipReader::Close(zip);
}

TEST(ZipReader, DecryptsWithThePasswordAndRefusesAWrongOne) {
  std::string bytes = testsupport::ReadFile(Fixture(L"zip_encrypted.zip"));
  std::string secret;
  for (int i = 0; i < 4; ++i) secret += "top secret text";
  std::string plain;
  for (int i = 0; i < 3; ++i) plain += "plain stored";
  UiZipHandle* zip = UiZipReader::OpenFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()), "secret");
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(Extract(zip, L"secret.txt"), secret);
  EXPECT_EQ(Extract(zip, L"stored.txt"), plain);
  UiZipReader::Close(zip);

  // Opening succeeds with any password, as it is not checked until an entry is extracted; the
  // error then comes from the unzip call.
  zip = UiZipReader::OpenFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()), "wrong");
  ASSERT_NE(zip, nullptr);
  DWORD rc = 0;
  Extract(zip, L"secret.txt", &rc);
  EXPECT_EQ(rc, 0x1000u);
  UiZipReader::Close(zip);
}

TEST(ZipReader, HostileExtraFieldsAndNamesStayInBounds) {
  std::string bytes = testsupport::ReadFile(Fixture(L"zip_hostile.zip"));
  UiZipHandle* zip = UiZipReader::OpenFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr);
  ASSERT_NE(zip, nullptr);
  UiZipEntry ze{};
  ASSERT_EQ(UiZipReader::GetItem(zip, 0, &ze), 0u);
  // FILETIME counts 100-nanosecond units from 1601. Dividing by ten million gives seconds, and
  // subtracting 11644473600 moves the start to 1970.
  auto unix = [](const FILETIME& ft) {
    ULONGLONG v = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<long long>(v / 10000000ull) - 11644473600ll;
  };
  EXPECT_EQ(unix(ze.mtime), 1000000000);
  EXPECT_EQ(unix(ze.atime), 1100000000);
  EXPECT_EQ(unix(ze.ctime), 1200000000);
  // A record longer than the field, and one missing its times: the DOS time
  // stays, nothing is read past the field.
  ASSERT_EQ(UiZipReader::GetItem(zip, 1, &ze), 0u);
  // Equal times show that both fell back to the one DOS time.
  EXPECT_EQ(ze.mtime.dwLowDateTime, ze.atime.dwLowDateTime);
  ASSERT_EQ(UiZipReader::GetItem(zip, 2, &ze), 0u);
  // This entry's extra field still supplies the modified time; only the access time is missing
  // from it.
  EXPECT_EQ(unix(ze.mtime), 1000000000);
  EXPECT_NE(unix(ze.atime), 1100000000);
  ASSERT_EQ(UiZipReader::GetItem(zip, 3, &ze), 0u);
  EXPECT_STREQ(ze.name, L"x.png");
  ASSERT_EQ(UiZipReader::GetItem(zip, 4, &ze), 0u);
  EXPECT_STREQ(ze.name, L"a\\b.png");
  ASSERT_EQ(UiZipReader::GetItem(zip, 5, &ze), 0u);
  // The name with its terminator has to fit in 260 characters.
  EXPECT_LT(wcslen(ze.name), 260u);
  // A name longer than 255 bytes is never found.
  int index = 0;
  EXPECT_EQ(UiZipReader::FindItem(zip, std::wstring(300, L'X').c_str(), false, &index, nullptr), 0x500u);
  // Nor does a 255-byte name stand for it: the stored name is longer.
  for (bool ignoreCase : {false, true}) {
    EXPECT_EQ(UiZipReader::FindItem(zip, std::wstring(255, L'X').c_str(), ignoreCase, &index, nullptr), 0x500u);
    EXPECT_EQ(index, -1);
  }
  UiZipReader::Close(zip);
}

TEST(ZipReader, RejectsWhatIsNotAnArchive) {
  // Long enough to hold a zip end record, which takes 22 bytes, so length alone is no ground for
  // refusal.
  std::string junk(300, 'j');
  EXPECT_EQ(UiZipReader::OpenFromMemory(junk.data(), static_cast<unsigned>(junk.size()), nullptr), nullptr);
  EXPECT_EQ(UiZipReader::OpenFromFile(L"C:\\no\\such\\file.zip", nullptr), nullptr);
}
