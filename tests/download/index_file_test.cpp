/*
 * Runs download jobs and checks the index, file.bin.dlindex beside file.bin, through which one job
 * hands its progress to the next. The bytes themselves wait in a second file with the suffix
 * .rangedl. Some tests let a job fail and read the index it leaves; others plant an index and run
 * a job over it. Whether a job resumed shows in the ranges GetRanges lists for the key in the URL,
 * and unique keys keep the tests' requests apart.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>

#include "download/content_hash.h"
#include "download_test_support.h"
#include "support/test_support.h"

namespace {

using rangedl::Downloader;
using nlohmann::json;

// 29 characters long, with the JSON text following directly. The tests skip it by the literal 29,
// so another header length means changing those places too.
const char kHeader[] = "RANGEDL:SLICED-DOWNLOADS(2.0)";

// Quotes and escapes text as the JSON library does, so paths and URLs can be pasted into an
// expected index byte for byte.
std::string JsonString(const std::string& text) { return json(text).dump(); }

TEST(IndexFile, ExactBytesAfterAnUnfinishedJob) {
  testsupport::TempDir dir;
  const auto target = dir / "dl" / "file.bin";
  const std::string url = dltest::FileUrl(1000, testsupport::UniqueName("index"), "failfrom=500");
  Downloader downloader;
  // Two slices of 1000 bytes are 0-499 and 500-999, and the URL fails from byte 500: the first
  // finishes, the second gets nothing.
  downloader.set_slice_policy(rangedl::FIXED_NUM, 2);
  EXPECT_EQ(dltest::Run(downloader, url, target), rangedl::SLICE_DOWNLOAD_FAILED);
  const std::string bytes = testsupport::ReadFile(dir / "dl" / "file.bin.dlindex");
  ASSERT_GT(bytes.size(), 29u);

  // The time cannot be known beforehand, so it is read back, checked to lie within 300 seconds of
  // now, and put into the expected text. All other bytes are then compared exactly.
  const int64_t written = json::parse(bytes.substr(29)).at("update_time");
  EXPECT_LE(std::llabs(written - static_cast<int64_t>(std::time(nullptr))), 300);
  const std::string temp = dltest::Utf8(target) + ".rangedl";
  // Keys stand in alphabetical order without spaces. A slice's end is inclusive and its capacity
  // is the number of bytes it already holds, so 0-499 shows 500 and 500-999 shows 0.
  const std::string expected = std::string(kHeader) + "{\"content_md5\":\"\",\"file_size\":1000,\"redirect_url\":" +
                               JsonString(url) +
                               ",\"slices\":[{\"begin\":0,\"capacity\":500,\"end\":499,\"index\":1},"
                               "{\"begin\":500,\"capacity\":0,\"end\":999,\"index\":2}],"
                               "\"target_tmp_file_path\":" +
                               JsonString(temp) + ",\"update_time\":" + std::to_string(written) +
                               ",\"url\":" + JsonString(url) + "}";
  EXPECT_EQ(bytes, expected);
  EXPECT_NE(JsonString(temp).find("\\\\file.bin.rangedl"), std::string::npos);  // backslashes doubled
  // The temporary file keeps the full size, the finished half in place.
  const std::string kept = testsupport::ReadFile(temp);
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.substr(0, 500), dltest::Content(0, 500));
}

// A server's header may hold any byte: the index keeps it byte for byte
// (only the quotation mark, the backslash and control characters escaped),
// and a later job that compares it finds it unchanged and resumes.
TEST(IndexFile, KeepsHeaderBytesThatAreNotUtf8AndResumes) {
  testsupport::TempDir dir;
  const auto target = dir / "dl" / "file.bin";
  const std::string key = testsupport::UniqueName("rawmd5");
  // 'A', 0xFF, '"', '\\', an invalid three-byte sequence, a tab, a lone lead byte.
  const std::string url = dltest::FileUrl(1000, key, "failfrom=500&failtimes=3&md5bytes=41ff225ce228a109c3");
  Downloader downloader;
  downloader.set_slice_policy(rangedl::FIXED_NUM, 2);
  // Without this a changed content_md5 is ignored (see kPlanted), and the second job would resume
  // whatever value the index had kept.
  downloader.set_content_md5_enabled(true);
  std::string digest;
  testsupport::WriteFile(dir / "expected.bin", dltest::Content(1000));
  ASSERT_EQ(rangedl::file_md5(dltest::Utf8(dir / "expected.bin"), nullptr, digest), rangedl::SUCCESSED);
  downloader.set_hash_verify(rangedl::ALWAYS, rangedl::MD5, digest);

  EXPECT_EQ(dltest::Run(downloader, url, target), rangedl::SLICE_DOWNLOAD_FAILED);
  const std::string bytes = testsupport::ReadFile(dir / "dl" / "file.bin.dlindex");
  const std::string stored = "{\"content_md5\":\"A\xff\\\"\\\\\xe2(\xa1\\t\xc3\",\"file_size\":1000,";
  // Compared as raw bytes: the JSON library refuses text that is not valid UTF-8, so neither
  // JsonString nor json::parse can be used here.
  EXPECT_EQ(bytes.substr(0, 29 + stored.size()), std::string(kHeader) + stored);
  const size_t gets = dltest::GetRanges(key).size();

  // The second job finds the recorded value equal to the server's and
  // fetches only the missing half.
  EXPECT_EQ(dltest::Run(downloader, url, target), rangedl::SUCCESSED);
  EXPECT_TRUE(testsupport::ReadFile(target) == dltest::Content(1000));
  const auto ranges = dltest::GetRanges(key);
  EXPECT_EQ(std::vector<std::string>(ranges.begin() + static_cast<std::ptrdiff_t>(gets), ranges.end()),
            std::vector<std::string>{"bytes=500-999"});
}

// An index placed beside the target before a job: which ones a job may
// trust. A trusted index whose slices are all complete is finished from the
// temporary file without a request; a rejected one is planned afresh.
struct PlantedCase {
  const char* name;
  // Changes a valid index before it is written; dir lets a case name another file in the test's
  // folder.
  std::function<void(json& index, const std::filesystem::path& dir)> edit;
  bool resumed;
  std::function<void(Downloader&)> options = nullptr;
};

// The cases start from one valid index with the complete slices 0-499 and 500-999. The gap case
// moves the second begin to 501 and also lowers its capacity to 499, exactly the length of
// 501-999, so the missing byte 500 is the one reason to refuse it. The two expiry cases share an
// age of 100 seconds: a limit of 60 rejects it, no limit accepts it.
const PlantedCase kPlanted[] = {
    {"valid", [](json&, const auto&) {}, true},
    {"temp path in other case and with slashes",
     [](json& j, const auto&) {
       std::string path = j["target_tmp_file_path"];
       // Both spellings name the same file on Windows, so the index must still be accepted. The
       // cast to unsigned char is needed because toupper is undefined for negative char values.
       for (auto& ch : path) ch = ch == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
       j["target_tmp_file_path"] = path;
     },
     true},
    {"temp path names another file",
     [](json& j, const auto& dir) { j["target_tmp_file_path"] = dltest::Utf8(dir / "victim.bin"); }, false},
    {"temp path climbs out and back",
     [](json& j, const auto& dir) { j["target_tmp_file_path"] = dltest::Utf8(dir / "x" / ".." / "victim.bin"); },
     false},
    // A file served without ranges: one open-ended slice, already complete,
    // is finished without asking the server for bytes past its end.
    {"one complete open-ended slice",
     [](json& j, const auto&) {
       // An end of -1 means open-ended; the slice counts as complete because its capacity of 1000
       // equals file_size.
       j["slices"] = json::array({{{"begin", 0}, {"capacity", 1000}, {"end", -1}, {"index", 0}}});
     },
     true},
    {"overlapping slices", [](json& j, const auto&) { j["slices"][1]["begin"] = 499; }, false},
    {"gap between slices", [](json& j, const auto&) { j["slices"][1]["begin"] = 501; j["slices"][1]["capacity"] = 499; }, false},
    {"slice past the end", [](json& j, const auto&) { j["slices"][1]["end"] = 1000; }, false},
    {"capacity beyond the slice", [](json& j, const auto&) { j["slices"][0]["capacity"] = 501; }, false},
    {"empty slice list", [](json& j, const auto&) { j["slices"] = json::array(); }, false},
    {"no slice list", [](json& j, const auto&) { j.erase("slices"); }, false},
    {"other url", [](json& j, const auto&) { j["url"] = "http://127.0.0.1:1/other"; }, false},
    {"other file size", [](json& j, const auto&) { j["file_size"] = 999; }, false},
    {"wrong type", [](json& j, const auto&) { j["file_size"] = "1000"; }, false},
    {"older than its expiry",
     [](json& j, const auto&) { j["update_time"] = static_cast<int64_t>(std::time(nullptr)) - 100; }, false,
     [](Downloader& d) { d.set_tmp_file_expired_time(60); }},
    {"old without an expiry",
     [](json& j, const auto&) { j["update_time"] = static_cast<int64_t>(std::time(nullptr)) - 100; }, true},
    {"content md5 changed, ignored by default", [](json& j, const auto&) { j["content_md5"] = "abc"; }, true},
    {"content md5 changed and checked", [](json& j, const auto&) { j["content_md5"] = "abc"; }, false,
     [](Downloader& d) { d.set_content_md5_enabled(true); }},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class PlantedIndex : public testing::TestWithParam<PlantedCase> {};

// The temporary file is planted with zeros while the server would send dltest::Content, so the
// finished target tells where its bytes came from: zeros mean the index was trusted, content means
// a new download. Both ways must end in success.
TEST_P(PlantedIndex, IsTrustedOnlyWhenItDescribesTheTarget) {
  const PlantedCase& c = GetParam();
  testsupport::TempDir dir;
  const auto target = dir / "file.bin";
  const std::string key = testsupport::UniqueName("planted");
  const std::string url = dltest::FileUrl(1000, key);
  const std::string zeros(1000, '\0');
  testsupport::WriteFile(dir / "file.bin.rangedl", zeros);
  // Two cases point the index at this file; the checks at the end confirm that the job neither
  // moved it into place nor wrote to it.
  testsupport::WriteFile(dir / "victim.bin", zeros);
  json index = {
      {"content_md5", ""},
      {"file_size", 1000},
      {"redirect_url", url},
      {"slices", json::array({{{"begin", 0}, {"capacity", 500}, {"end", 499}, {"index", 1}},
                              {{"begin", 500}, {"capacity", 500}, {"end", 999}, {"index", 2}}})},
      {"target_tmp_file_path", dltest::Utf8(target) + ".rangedl"},
      {"update_time", static_cast<int64_t>(std::time(nullptr))},
      {"url", url},
  };
  c.edit(index, dir.path());
  testsupport::WriteFile(dir / "file.bin.dlindex", kHeader + index.dump());

  Downloader downloader;
  downloader.set_slice_policy(rangedl::FIXED_NUM, 2);
  if (c.options) c.options(downloader);
  EXPECT_EQ(dltest::Run(downloader, url, target), rangedl::SUCCESSED);
  EXPECT_EQ(testsupport::ReadFile(target) == zeros, c.resumed);
  if (!c.resumed) {
    EXPECT_TRUE(testsupport::ReadFile(target) == dltest::Content(1000));
  }
  EXPECT_EQ(dltest::GetRanges(key).empty(), c.resumed);
  EXPECT_TRUE(dltest::Exists(dir / "victim.bin"));
  EXPECT_TRUE(testsupport::ReadFile(dir / "victim.bin") == zeros);
  EXPECT_FALSE(dltest::Exists(dir / "file.bin.dlindex"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedIndex, testing::ValuesIn(kPlanted),
                         [](const testing::TestParamInfo<PlantedCase>& info) {
                           // GoogleTest wants letters, digits and underscores in these names, so
                           // "empty slice list" becomes empty_slice_list. Names of new cases must
                           // stay distinct after the replacement.
                           std::string name;
                           for (char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

TEST(IndexFile, UnreadableIndexIsPlannedAfresh) {
  testsupport::TempDir dir;
  const std::string key = testsupport::UniqueName("badindex");
  // In turn: cut off inside the header, a header with another first letter, JSON that breaks off,
  // and valid JSON that is an array instead of an object.
  for (const std::string& planted : {std::string("RANGEDL:SLICED"), std::string("XANGEDL:SLICED-DOWNLOADS(2.0){}"),
                                    std::string(kHeader) + "{\"file_size\":", std::string(kHeader) + "[1,2]"}) {
    testsupport::WriteFile(dir / "f.bin.dlindex", planted);
    Downloader downloader;
    EXPECT_EQ(dltest::Run(downloader, dltest::FileUrl(1000, key), dir / "f.bin"), rangedl::SUCCESSED) << planted;
    EXPECT_TRUE(testsupport::ReadFile(dir / "f.bin") == dltest::Content(1000)) << planted;
  }
}

// A file that failed its hash check is checked again when a later job finds
// all of it on disk, and is then downloaded afresh.
TEST(IndexFile, FailedHashIsNotAcceptedByTheNextJob) {
  testsupport::TempDir dir;
  const auto target = dir / "h.bin";
  const std::string key = testsupport::UniqueName("hash");
  const std::string url = dltest::FileUrl(3000, key);
  const std::string content = dltest::Content(3000);
  testsupport::WriteFile(dir / "expected.bin", content);
  std::string digest;
  ASSERT_EQ(rangedl::file_sha1(dltest::Utf8(dir / "expected.bin"), nullptr, digest), rangedl::SUCCESSED);
  std::string upper = digest;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  Downloader downloader;
  downloader.set_slice_policy(rangedl::FIXED_NUM, 3);
  // Well formed with 40 hex digits but not the digest of this content, so the first job fetches
  // three slices of 1000 bytes and then fails.
  downloader.set_hash_verify(rangedl::ALWAYS, rangedl::SHA1, std::string(40, '0'));
  EXPECT_EQ(dltest::Run(downloader, url, target), rangedl::HASH_VERIFY_NOT_PASS);
  EXPECT_FALSE(dltest::Exists(target));
  ASSERT_TRUE(dltest::Exists(dir / "h.bin.dlindex"));
  EXPECT_EQ(dltest::GetRanges(key).size(), 3u);

  // Damage the kept bytes; the expected digest is now the right one.
  std::string damaged = testsupport::ReadFile(dir / "h.bin.rangedl");
  // XOR with a non-zero value is certain to change the byte. The length stays 3000 and the index
  // is untouched, so it takes the hash check to notice the damage.
  damaged[1500] = static_cast<char>(damaged[1500] ^ 0x5A);
  testsupport::WriteFile(dir / "h.bin.rangedl", damaged);
  downloader.set_hash_verify(rangedl::ALWAYS, rangedl::SHA1, upper);
  EXPECT_EQ(dltest::Run(downloader, url, target), rangedl::HASH_VERIFY_NOT_PASS);
  EXPECT_FALSE(dltest::Exists(target));
  EXPECT_EQ(dltest::GetRanges(key).size(), 3u);  // nothing fetched for it

  // After the second failure the kept bytes are not used again, so this run requests all three
  // slices anew: 3 + 3 = 6.
  EXPECT_EQ(dltest::Run(downloader, url, target), rangedl::SUCCESSED);
  EXPECT_TRUE(testsupport::ReadFile(target) == content);
  EXPECT_EQ(dltest::GetRanges(key).size(), 6u);
}

}  // namespace
