/*
 * Reads the configuration appended to installer files and checks the result code and the text for
 * each kind of damage. The second test runs the other way: it cuts a known file back to its bare
 * program and lets the test writer append the same JSON again. Both rest on the same JSON
 * constant, which must equal the text inside the fixtures byte for byte.
 */
#include "config/install_config_trailer.h"

#include "support/install_config_trailer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const char kGoodJson[] = R"({"channel_id":2001,"version":"2.3.4.5","app_id":"com.example.game"})";

}  // namespace

// The fixtures come from tools/make_install_config_fixtures.py.
TEST(InstallConfigTrailer, FixturesGoodAndDamaged) {
  struct Case {
    const wchar_t* file;
    InstallConfigReadResult result;
    std::string text;
  };
  // The reader only delivers text, so a channel_id of the wrong type still gives kOk. A length of
  // zero counts as a magic mismatch, while one beyond the file fails at reading the JSON. Every
  // failure leaves the text empty.
  const Case cases[] = {
      {L"good.bin", InstallConfigReadResult::kOk, kGoodJson},
      {L"lower_md5.bin", InstallConfigReadResult::kOk, kGoodJson},
      {L"nul_padded.bin", InstallConfigReadResult::kOk, kGoodJson},
      {L"wrong_type.bin", InstallConfigReadResult::kOk, R"({"version":"9.9","channel_id":"2001"})"},
      {L"no_trailer.bin", InstallConfigReadResult::kMagicMismatch, ""},
      {L"wrong_magic.bin", InstallConfigReadResult::kMagicMismatch, ""},
      {L"zero_length.bin", InstallConfigReadResult::kMagicMismatch, ""},
      {L"wrong_md5.bin", InstallConfigReadResult::kMd5Mismatch, ""},
      {L"length_beyond_file.bin", InstallConfigReadResult::kJsonReadFailed, ""},
      {L"length_huge.bin", InstallConfigReadResult::kJsonReadFailed, ""},
      {L"short.bin", InstallConfigReadResult::kTrailerReadFailed, ""},
      {L"missing.bin", InstallConfigReadResult::kSizeFailed, ""},
  };
  const auto dir = testsupport::FixturesDir() / L"install_config";
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(ReadInstallConfigTrailer((dir / c.file).wstring(), &text), c.result)
        << (dir / c.file).string();
    EXPECT_EQ(text, c.text) << (dir / c.file).string();
  }
}

// The end-to-end runs write their installers' trailers with the tests' own
// writer: it gives the bytes of the fixture writer.
TEST(InstallConfigTrailer, TestWriterWritesWhatTheFixtureWriterDoes) {
  const std::string good = testsupport::ReadFile(testsupport::FixturesDir() / L"install_config" / L"good.bin");
  // The trailer takes 40 bytes besides the JSON text: 67 + 40 = 107 bytes here.
  const size_t appended = std::strlen(kGoodJson) + 40;
  // Without this the subtraction below could wrap around, as both sizes are unsigned.
  ASSERT_GT(good.size(), appended);
  const std::string program = good.substr(0, good.size() - appended);
  EXPECT_EQ(testsupport::WithInstallConfig(program, kGoodJson), good);
}
