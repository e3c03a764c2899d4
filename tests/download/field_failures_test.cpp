// What a downloader meets in the field, as data: the server's behaviour, the
// downloader's settings, the results of one or more runs against the same
// URL and target, and the file expected afterwards. Whatever the server
// does, a run ends in the right file or in a clear failure code; never in a
// wrong file reported as success. Every run also digests the file while it
// is written, as the installer has it do: a digest given for a finished file
// is that file's digest.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

#include "download/content_hash.h"
#include "download_test_support.h"
#include "support/test_support.h"

namespace {

using rangedl::Downloader;
using rangedl::Result;

struct FieldCase {
  const char* name;
  int64_t size;
  std::string query;                         // the server's switches
  std::function<void(Downloader&)> options;  // applied before the first run
  std::vector<Result> runs;                  // expected result of each run
  int final_version;                         // the target's content afterwards; 0: no target
  std::function<void(const std::vector<std::string>& ranges)> check_requests = {};
  // Whether the last successful run must (true) or must not (false) come
  // with a digest made while writing; either when absent.
  std::optional<bool> digest_streamed = std::nullopt;
  // The runs' speed reports feed a watchdog that stops the job after three
  // seconds in a row without a byte, as the installer's does (later).
  bool watchdog = false;
  // The most GET requests the server was answering at once; 0: not checked.
  int most_gets_at_once = 0;
  // A text that the last run's verbose output holds.
  const char* log_has = nullptr;
};

// Checks the number of GET requests of all runs.
std::function<void(const std::vector<std::string>&)> Gets(size_t n) {
  return [n](const std::vector<std::string>& ranges) { EXPECT_EQ(ranges.size(), n) << testing::PrintToString(ranges); };
}

void FourSlices(Downloader& d) {
  d.set_thread_num(4);
  d.set_slice_policy(rangedl::FIXED_NUM, 4);
}

// One slice after another: the first three are whole before the fourth asks.
void FourSlicesInTurn(Downloader& d) {
  d.set_thread_num(1);
  d.set_slice_policy(rangedl::FIXED_NUM, 4);
}

constexpr int64_t kMiB = 1048576;

const FieldCase kCases[] = {
    {"plain_four_slices", 3 * kMiB + 7, "", FourSlices, {rangedl::SUCCESSED}, 1,
     [](const auto& ranges) { EXPECT_EQ(ranges.size(), 4u); }, true},
    {"one_slice_per_whole_file", 200000, "", nullptr, {rangedl::SUCCESSED}, 1,
     [](const auto& ranges) { EXPECT_EQ(ranges, std::vector<std::string>{"bytes=0-199999"}); }},
    {"redirects", kMiB, "redirect=2", FourSlices, {rangedl::SUCCESSED}, 1, nullptr, true},
    {"no_content_length", 300000, "nolength=1", nullptr, {rangedl::NOT_CLEARLY_RESULT}, 0},
    {"no_content_length_with_hash", 300000, "nolength=1",
     [](Downloader& d) { d.set_hash_verify(rangedl::ALWAYS, rangedl::MD5, "placeholder"); }, {rangedl::SUCCESSED}, 1},
    // The redirect's "Content-Length: 0" must not stand for the final reply.
    {"redirect_with_length_then_none", 300000, "redirect=1&nolength=1", nullptr, {rangedl::NOT_CLEARLY_RESULT}, 0},
    {"accept_ranges_none", kMiB, "ranges=none", FourSlices, {rangedl::SUCCESSED}, 1,
     [](const auto& ranges) { EXPECT_EQ(ranges, std::vector<std::string>{"-"}); }},
    {"not_found", 1000, "status=404", nullptr, {rangedl::FETCH_FILE_INFO_FAILED}, 0},
    {"not_found_on_head_only", 1000, "headstatus=404", nullptr, {rangedl::FETCH_FILE_INFO_FAILED}, 0},
    {"throttled", 400000, "throttle=400000", [](Downloader& d) { d.set_slice_policy(rangedl::FIXED_NUM, 2); d.set_thread_num(2); },
     {rangedl::SUCCESSED}, 1},
    {"dropped_once_mid_slice", kMiB, "drop=100000&droptimes=1", FourSlices, {rangedl::SUCCESSED}, 1},
    {"dropped_every_time", kMiB, "drop=100000", FourSlices, {rangedl::SLICE_DOWNLOAD_FAILED}, 0},
    // The first slice's first bytes go straight to the file and into the
    // digest; the drop then has them fetched and written again, so a digest
    // made on the way no longer stands for the file.
    {"dropped_after_digested_bytes", 600000, "drop=100000&droptimes=1",
     [](Downloader& d) {
       d.set_slice_policy(rangedl::FIXED_NUM, 2);
       d.set_disk_cache_size(0);
     },
     {rangedl::SUCCESSED}, 1, nullptr, false},
    {"stalled_once_mid_slice", kMiB, "stall=100000&stalltimes=1",
     [](Downloader& d) {
       FourSlices(d);
       d.set_min_speed(1000, 1);
     },
     {rangedl::SUCCESSED}, 1},
    {"stalled_file_information", 1000, "stallhead=1",
     [](Downloader& d) {
       d.set_network_read_timeout(1);
       d.set_fetch_file_info_retry(0);
     },
     {rangedl::FETCH_FILE_INFO_FAILED}, 0},
    {"full_body_for_the_whole_file_range", 200000, "full200=1", nullptr, {rangedl::SUCCESSED}, 1},
    // The first slice's reply runs on into the second slice's bytes after
    // that slice has finished; the retry of the first slice gets a sound reply.
    {"reply_longer_than_the_range", 200000, "overlong=5000&overlongtimes=1&throttle=200000&throttleat=0",
     [](Downloader& d) {
       d.set_slice_policy(rangedl::FIXED_NUM, 2);
       d.set_thread_num(2);
       d.set_disk_cache_size(0);
     },
     {rangedl::SUCCESSED}, 1},
    {"range_not_satisfiable", kMiB, "r416=1", FourSlices, {rangedl::SLICE_DOWNLOAD_FAILED}, 0},
    // The file was replaced between the size request and the ranges: parts
    // of the new file must not make up the old one. Each slice is refused
    // once, the first one up to its limit.
    {"ranges_of_a_file_of_another_size", kMiB, "getdelta=5000", FourSlices, {rangedl::SLICE_DOWNLOAD_FAILED}, 0,
     Gets(6)},
    // A whole-file answer for every range that ends, cleanly, short of the
    // size the server gave: each new start of the one stream is a failure
    // of it, and the usual limit ends the job.
    {"ranges_ignored_and_every_body_short", kMiB, "ranges=ignore&getdelta=-1000", FourSlices,
     {rangedl::SLICE_DOWNLOAD_FAILED}, 0, Gets(3)},
    // The same with "Accept-Ranges: none": the stream's resume from the end
    // of its short body gets a whole file of just that length, which
    // libcurl takes as already complete; each such end counts too.
    {"no_ranges_and_every_body_short", kMiB, "ranges=none&getdelta=-1000", FourSlices,
     {rangedl::SLICE_DOWNLOAD_FAILED}, 0, Gets(3)},
    // The slices held back until the first answer showed that ranges work
    // then run together.
    {"held_back_slices_start_together", kMiB, "throttle=262144", FourSlices, {rangedl::SUCCESSED}, 1, Gets(4),
     true, false, 4},
    // The server stops honouring ranges while two slices are running: the
    // first whole-file answer goes on as the one stream, the rest end, and
    // nothing is asked again.
    {"switch_to_one_stream_while_slices_run", kMiB, "ignoreafter=2&throttle=524288", FourSlices,
     {rangedl::SUCCESSED}, 1, Gets(4), std::nullopt, false, 4},
    // The first slice fails once, and its retry gets the whole file and goes
    // on as the one stream, which then breaks off once: the stream's own
    // count (1) allows another start, the slice's (2) would not.
    {"one_stream_counts_its_own_failures", kMiB, "failfrom=0&failtimes=1&ignoreafter=2&drop=300000&droptimes=1",
     [](Downloader& d) {
       d.set_thread_num(1);
       d.set_slice_policy(rangedl::FIXED_NUM, 2);
       d.set_slice_max_failed_times(2);
     },
     {rangedl::SUCCESSED}, 1, Gets(4)},
    // Three slices arrive (slowly enough for a speed report to count them),
    // then the server ignores ranges: the one stream starts from byte 0 and
    // stalls before it has made up the dropped bytes. The watchdog must
    // still see the stall.
    {"one_stream_stalls_before_it_regains_the_dropped_bytes", kMiB,
     "throttle=400000&throttletimes=3&ignoreafter=3&stallafter=300000&stalltimes=1&stallfor=20", FourSlicesInTurn,
     {rangedl::CANCELED}, 0, Gets(4), std::nullopt, true},
    // The archive's URL is http(s), and so is every place it may redirect to.
    {"redirect_to_another_protocol", 1000, "redirect=1&location=ftp://127.0.0.1:1/file.bin", nullptr,
     {rangedl::FETCH_FILE_INFO_FAILED}, 0, Gets(0), std::nullopt, false, 0, "CURLcode: 1("},
    // Run 1 leaves three finished slices; then the content changes.
    {"content_changed_size", kMiB, "failfrom=786432&failtimes=3&changeon=2&sizedelta=5000", FourSlices,
     {rangedl::SLICE_DOWNLOAD_FAILED, rangedl::SUCCESSED}, 2,
     [](const auto& ranges) {
       // The second run plans afresh for the new size (1,053,576 / 4 bytes a slice).
       EXPECT_NE(std::find(ranges.begin(), ranges.end(), "bytes=0-263393"), ranges.end());
     }},
    {"content_changed_with_content_md5", kMiB, "failfrom=786432&failtimes=3&changeon=2&md5=1",
     [](Downloader& d) {
       FourSlices(d);
       d.set_content_md5_enabled(true);
     },
     {rangedl::SLICE_DOWNLOAD_FAILED, rangedl::SUCCESSED}, 2},
    // Without any means to notice, the expected hash catches the mixed file.
    {"content_changed_same_size_with_hash", kMiB, "failfrom=786432&failtimes=3&changeon=2",
     [](Downloader& d) {
       FourSlices(d);
       d.set_hash_verify(rangedl::ALWAYS, rangedl::MD5, "placeholder");
     },
     {rangedl::SLICE_DOWNLOAD_FAILED, rangedl::HASH_VERIFY_NOT_PASS, rangedl::HASH_VERIFY_NOT_PASS, rangedl::SUCCESSED},
     2},
};

std::string Md5Of(const std::string& bytes, const testsupport::TempDir& dir) {
  const auto path = dir / "md5-input.bin";
  testsupport::WriteFile(path, bytes);
  std::string digest;
  rangedl::file_md5(dltest::Utf8(path), nullptr, digest);
  return digest;
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class FieldFailures : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldFailures, EndsInTheRightFileOrAClearFailure) {
  const FieldCase& c = GetParam();
  testsupport::TempDir dir;
  const auto target = dir / "out" / "file.bin";
  const std::string key = testsupport::UniqueName(c.name);
  const std::string url = dltest::FileUrl(c.size, key, c.query);
  const int64_t final_size = c.final_version == 2 && c.query.find("sizedelta=5000") != std::string::npos
                                 ? c.size + 5000
                                 : c.size;
  const std::string expected = c.final_version ? dltest::Content(0, final_size, c.final_version) : "";

  Downloader downloader;
  std::string log;
  downloader.set_verbose_callback([&log](const std::string& line) { log += line + "\n"; });
  downloader.set_stream_md5(true);
  if (c.options) c.options(downloader);
  // Cases that expect a hash are given the digest of the final content.
  if (downloader.options().hash_value == "placeholder")
    downloader.set_hash_verify(rangedl::ALWAYS, rangedl::MD5, Md5Of(expected, dir));

  // Progress never passes the file's size.
  std::atomic<int64_t> most_past_the_size{0};
  auto progress = [&most_past_the_size](int64_t total, int64_t downloaded) {
    if (total >= 0 && downloaded - total > most_past_the_size) most_past_the_size = downloaded - total;
  };
  int zero_seconds = 0;
  auto watchdog = [&zero_seconds, &downloader](int64_t speed) {
    zero_seconds = speed == 0 ? zero_seconds + 1 : 0;
    if (zero_seconds == 3) downloader.stop();
  };
  for (size_t run = 0; run < c.runs.size(); ++run) {
    zero_seconds = 0;
    const Result result =
        dltest::Run(downloader, url, target, progress, c.watchdog ? rangedl::SpeedCallback(watchdog) : nullptr);
    EXPECT_EQ(result, c.runs[run]) << "run " << run + 1 << "\n" << log;
    EXPECT_EQ(most_past_the_size, 0) << "run " << run + 1;
    if (run + 1 == c.runs.size() && c.log_has) {
      EXPECT_NE(log.find(c.log_has), std::string::npos) << log;
    }
    EXPECT_EQ(downloader.state(), rangedl::STOPPED);
    const std::string streamed = downloader.streamed_md5();
    if (result == rangedl::SUCCESSED) {
      ASSERT_TRUE(dltest::Exists(target));
      EXPECT_TRUE(testsupport::ReadFile(target) == expected) << "a wrong file reported as success, run " << run + 1;
      if (!streamed.empty()) EXPECT_EQ(streamed, Md5Of(expected, dir)) << "run " << run + 1;
      if (run + 1 == c.runs.size() && c.digest_streamed) EXPECT_EQ(!streamed.empty(), *c.digest_streamed) << log;
    } else {
      EXPECT_EQ(streamed, "") << "run " << run + 1;
      EXPECT_FALSE(dltest::Exists(target)) << "run " << run + 1;
    }
    log.clear();
  }
  if (c.final_version == 0) {
    EXPECT_FALSE(dltest::Exists(target));
  }
  if (c.check_requests) c.check_requests(dltest::GetRanges(key));
  if (c.most_gets_at_once) {
    EXPECT_EQ(dltest::MostGetsAtOnce(key), c.most_gets_at_once);
  }
}

INSTANTIATE_TEST_SUITE_P(Server, FieldFailures, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// Servers that do not honour ranges (many mirrors, proxies and plain file
// servers): whatever the plan, the file comes in one stream, a transfer
// that the server answered with something else than its range ends without
// counting as a failure, and no byte of a whole-file answer lands at a
// slice's offset.
struct IgnoredRangesCase {
  const char* name;
  int64_t size;
  std::string query;
  std::function<void(Downloader&)> options;
  std::vector<Result> runs;   // expected result of each run; the last is SUCCESSED
  size_t last_run_gets;       // GET requests of the last run
  bool last_run_fails = false;  // the last run counts a real slice failure
  // Whether the file must (true) or must not (false) come with a digest made
  // while writing; either when absent.
  std::optional<bool> digest_streamed = std::nullopt;
};

void EightThreads(Downloader& d) { d.set_thread_num(8); }

const IgnoredRangesCase kIgnoredRanges[] = {
    // The installer's case: the automatic plan of a file above 15 MiB.
    {"whole_body_for_every_range", 20 * kMiB + 5, "ranges=ignore", EightThreads, {rangedl::SUCCESSED}, 1, false, true},
    {"whole_body_for_four_slices", kMiB, "ranges=ignore", FourSlices, {rangedl::SUCCESSED}, 1, false, true},
    {"whole_body_with_accept_ranges", kMiB, "full200=1", FourSlices, {rangedl::SUCCESSED}, 1},
    {"whole_file_as_206_for_every_range", kMiB, "ranges=wrong", FourSlices, {rangedl::SUCCESSED}, 1},
    // The first slice's answer starts elsewhere: none of it is kept, and the
    // file is asked for again without a range.
    {"range_from_the_wrong_offset", kMiB, "shift=1000&shiftat=0", FourSlices, {rangedl::SUCCESSED}, 2},
    {"whole_body_without_a_stream_digest", kMiB, "ranges=ignore",
     [](Downloader& d) {
       FourSlices(d);
       d.set_stream_md5(false);
       d.set_disk_cache_size(0);
     },
     {rangedl::SUCCESSED}, 1},
    // Run 1 leaves three finished slices in the index; then the server stops
    // honouring ranges. The resume asks for the fourth slice, gets the file
    // from byte 0, and takes it as the one stream.
    {"resume_after_the_server_stopped_honouring_ranges", kMiB, "failfrom=786432&failtimes=3&ignoreon=2", FourSlices,
     {rangedl::SLICE_DOWNLOAD_FAILED, rangedl::SUCCESSED}, 1},
    // The one stream breaks off and keeps its bytes; its resume gets the
    // whole file again and starts over from byte 0.
    {"one_stream_resumed_with_kept_bytes", kMiB, "ranges=ignore&drop=300000&droptimes=1",
     [](Downloader& d) {
       FourSlices(d);
       d.set_unfinished_slice_policy(2);
     },
     {rangedl::SUCCESSED}, 2, true},
    // Run 1 leaves the one stream broken off, its bytes in the index; the
    // next job's resume from there gets the whole file, which libcurl
    // refuses for a resumed transfer: the stream starts again from byte 0.
    {"resume_of_one_stream_from_its_index", kMiB, "ranges=ignore&drop=300000&droptimes=1",
     [](Downloader& d) {
       FourSlices(d);
       d.set_unfinished_slice_policy(2);
       d.set_slice_max_failed_times(1);
     },
     {rangedl::SLICE_DOWNLOAD_FAILED, rangedl::SUCCESSED}, 2},
};

void PrintTo(const IgnoredRangesCase& c, std::ostream* os) { *os << c.name; }

class IgnoredRanges : public testing::TestWithParam<IgnoredRangesCase> {};

TEST_P(IgnoredRanges, OneStreamTheRightBytesAndNoSliceFailure) {
  const IgnoredRangesCase& c = GetParam();
  testsupport::TempDir dir;
  const auto target = dir / "out" / "file.bin";
  const std::string key = testsupport::UniqueName(c.name);
  const std::string url = dltest::FileUrl(c.size, key, c.query);

  Downloader downloader;
  std::string log;
  downloader.set_verbose_callback([&log](const std::string& line) { log += line + "\n"; });
  downloader.set_stream_md5(true);
  if (c.options) c.options(downloader);

  size_t gets_before = 0;
  for (size_t run = 0; run < c.runs.size(); ++run) {
    log.clear();
    gets_before = dltest::GetRanges(key).size();
    EXPECT_EQ(dltest::Run(downloader, url, target), c.runs[run]) << "run " << run + 1 << "\n" << log;
  }
  const std::string expected = dltest::Content(c.size);
  ASSERT_TRUE(dltest::Exists(target)) << log;
  EXPECT_TRUE(testsupport::ReadFile(target) == expected) << "the file differs from the served one\n" << log;
  EXPECT_FALSE(dltest::Exists(dir / "out" / "file.bin.rangedl"));
  EXPECT_FALSE(dltest::Exists(dir / "out" / "file.bin.dlindex"));
  const std::string streamed = downloader.streamed_md5();
  if (!streamed.empty()) {
    EXPECT_EQ(streamed, Md5Of(expected, dir));
  }
  if (c.digest_streamed) {
    EXPECT_EQ(!streamed.empty(), *c.digest_streamed) << log;
  }

  const auto gets = dltest::GetRanges(key);
  EXPECT_EQ(gets.size() - gets_before, c.last_run_gets) << testing::PrintToString(gets) << "\n" << log;
  // Only a real fault of the one stream counts against it.
  const bool failed = log.find("download failed") != std::string::npos;
  EXPECT_EQ(failed, c.last_run_fails) << log;
  if (!c.last_run_fails) {
    EXPECT_EQ(log.find("Re-download"), std::string::npos) << log;
  }
  // Said once per job.
  const std::string said = "The server ignores ranges";
  const size_t at = log.find(said);
  EXPECT_NE(at, std::string::npos) << log;
  if (at != std::string::npos) {
    EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Server, IgnoredRanges, testing::ValuesIn(kIgnoredRanges),
                         [](const testing::TestParamInfo<IgnoredRangesCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
