/*
 * Runs the downloader against the loopback server and checks results, files on disk, callbacks and
 * the requests that the server logged. The tests cover refused starts, server errors, pausing,
 * stopping, resuming from kept data, reports and setter limits. Most jobs use a throttled URL,
 * which keeps them running long enough to be controlled, and wait for a report or a log line
 * before acting. Callbacks run while the test thread waits, so what they share with it is atomic
 * or guarded by a mutex where both use it at once.
 */
#include "download/downloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <algorithm>

#include "download/content_hash.h"
#include "download_test_support.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using rangedl::Downloader;
using rangedl::Result;

using testsupport::WaitUntil;

TEST(Downloader, RefusedStartsAnswerThroughFutureAndCallback) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::string url;
    std::string target;
    Result expected;
  };
  const std::string good = dltest::Utf8(dir / "a.bin");
  const Case cases[] = {
      {"empty url", "", good, rangedl::INVALID_URL},
      {"target ends in a backslash", "http://127.0.0.1:1/x", dltest::Utf8(dir.path()) + "\\", rangedl::INVALID_TARGET_FILE_PATH},
      {"question mark in the name", "http://127.0.0.1:1/x", dltest::Utf8(dir / "a?.bin"), rangedl::INVALID_TARGET_FILE_PATH},
      {"colon in the name", "http://127.0.0.1:1/x", dltest::Utf8(dir.path()) + "\\a:b", rangedl::INVALID_TARGET_FILE_PATH},
  };
  for (const auto& c : cases) {
    Downloader downloader;
    // Starts at -1 so that a callback that never came cannot pass for a result.
    std::atomic<int> called{-1};
    auto future = downloader.start(c.url, c.target, [&](Result r) { called = r; });
    EXPECT_EQ(future.get(), c.expected) << c.name;
    // The callback may still be on its way when the future is ready, so the test waits for it.
    EXPECT_TRUE(WaitUntil([&] { return called == c.expected; })) << c.name;
    // A refused start leaves no trace in the options: the URL is still empty.
    EXPECT_EQ(downloader.options().url, "") << c.name;
    EXPECT_EQ(downloader.state(), rangedl::STOPPED);
  }
}

TEST(Downloader, ServerAnswersGiveTheirCodes) {
  testsupport::TempDir dir;
  const std::string key = testsupport::UniqueName("codes");
  {
    Downloader downloader;
    std::string log;
    downloader.set_verbose_callback([&](const std::string& line) { log += line + "\n"; });
    EXPECT_EQ(dltest::Run(downloader, dltest::FileUrl(100, key, "status=404"), dir / "a.bin"),
              rangedl::FETCH_FILE_INFO_FAILED);
    // Two attempts by default, then the verdict.
    size_t count = 0;
    // Counts the occurrences by searching on from one character past the last hit; each failed
    // attempt logs this text once.
    for (size_t at = log.find("HTTP response code error, code: 404."); at != std::string::npos;
         at = log.find("HTTP response code error, code: 404.", at + 1))
      ++count;
    EXPECT_EQ(count, 2u) << log;
    EXPECT_NE(log.find("Fetch file size failed."), std::string::npos);
    // The early end leaves the downloader free for the next start.
    EXPECT_EQ(downloader.state(), rangedl::STOPPED);
    // A server that gives no length leads to its own result code and not to a success.
    EXPECT_EQ(dltest::Run(downloader, dltest::FileUrl(100, key, "nolength=1"), dir / "b.bin"),
              rangedl::NOT_CLEARLY_RESULT);
    // Blanks around the URL are cut off before use, and the options hold the trimmed form.
    EXPECT_EQ(dltest::Run(downloader, "  " + dltest::FileUrl(100, key) + " ", dir / "c.bin"), rangedl::SUCCESSED);
    EXPECT_EQ(downloader.options().url, dltest::FileUrl(100, key));
  }
}

TEST(Downloader, ZeroLengthFileIsCreatedAtOnce) {
  testsupport::TempDir dir;
  // The folder "sub" does not exist yet, so the downloader has to create it even for an empty
  // file.
  const auto target = dir / "sub" / "empty.bin";
  Downloader downloader;
  EXPECT_EQ(dltest::Run(downloader, dltest::FileUrl(0, testsupport::UniqueName("zero")), target), rangedl::SUCCESSED);
  ASSERT_TRUE(dltest::Exists(target));
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
  EXPECT_FALSE(dltest::Exists(dir / "sub" / "empty.bin.rangedl"));
  EXPECT_FALSE(dltest::Exists(dir / "sub" / "empty.bin.dlindex"));
}

TEST(Downloader, RelativeTargetBecomesAbsolute) {
  testsupport::TempDir dir;
  // The current folder belongs to the whole process, and Windows does not delete a folder that is
  // current. The check that follows does not end the test on failure, so the step back out is
  // reached either way.
  std::filesystem::current_path(dir.path());
  Downloader downloader;
  EXPECT_EQ(dltest::Run(downloader, dltest::FileUrl(1000, testsupport::UniqueName("rel")), "rel/x.bin"),
            rangedl::SUCCESSED);
  std::filesystem::current_path(dir.path().parent_path());  // lets the folder go
  // The stored path still names the file after the current folder has changed, so it was made
  // absolute for the job.
  EXPECT_EQ(downloader.options().target_file_path, dltest::Utf8(dir / "rel" / "x.bin"));
  EXPECT_EQ(testsupport::ReadFile(dir / "rel" / "x.bin"), dltest::Content(1000));
}

TEST(Downloader, PauseStopsTrafficAndStartWhilePausedIsRefused) {
  testsupport::TempDir dir;
  const std::string key = testsupport::UniqueName("pause");
  const auto target = dir / "p.bin";
  Downloader downloader;
  downloader.set_disk_cache_size(0);  // every byte reaches the counters at once
  // The progress reports (one each 500 ms of the reporter's own clock).
  std::mutex reports_mutex;
  std::vector<int64_t> reports;
  auto future = downloader.start(dltest::FileUrl(600000, key, "throttle=200000"), dltest::Utf8(target), {},
                                 [&](int64_t, int64_t done) {
                                   std::lock_guard lock(reports_mutex);
                                   reports.push_back(done);
                                 });
  // Returns a copy made under the lock, so the checks below work on a list that no longer changes.
  const auto reported = [&] {
    std::lock_guard lock(reports_mutex);
    return reports;
  };
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    const auto r = reported();
    return !r.empty() && r.back() > 0;
  }));
  downloader.pause();
  // Read after pause() has returned; the search below starts at this index.
  const size_t paused_from = reported().size();
  EXPECT_EQ(downloader.state(), rangedl::PAUSED);
  auto refused = downloader.start(dltest::FileUrl(10, key), dltest::Utf8(dir / "other.bin"));
  EXPECT_EQ(refused.get(), rangedl::ALREADY_DOWNLOADING);
  // The refused start neither ends the pause nor disturbs the job under way.
  EXPECT_EQ(downloader.state(), rangedl::PAUSED);
  // The transfer that was under way when the pause came lands; two reports
  // alike show it has. The next two reports, a second later by the
  // reporter's clock, still give the same count.
  size_t settled = 0;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    const auto r = reported();
    // Starting at 1 at least keeps i - 1 in range. With reports 0, 40000, 80000 before the pause
    // and 100000, 100000 after it, paused_from is 3, index 3 differs from index 2, and settled
    // becomes 4.
    for (size_t i = std::max<size_t>(paused_from, 1); i < r.size(); ++i) {
      if (r[i] == r[i - 1]) {
        settled = i;
        return true;
      }
    }
    return false;
  }, 30s));
  // Two reports beyond the settled one are needed, so the size must reach settled + 3 before they
  // are indexed.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return reported().size() >= settled + 3; }, 30s));
  const auto r = reported();
  EXPECT_EQ(r[settled + 1], r[settled]);
  EXPECT_EQ(r[settled + 2], r[settled]);
  downloader.resume();
  EXPECT_EQ(downloader.state(), rangedl::DOWNLOADING);
  ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(future.get(), rangedl::SUCCESSED);
  // The complete content shows that the pause and the refused start lost or repeated no bytes.
  EXPECT_EQ(testsupport::ReadFile(target), dltest::Content(600000));
  // A pause after the end does not lock the downloader.
  downloader.pause();
  EXPECT_EQ(downloader.state(), rangedl::STOPPED);
}

// A stop in each phase of a job ends it CANCELED and leaves no target file.
TEST(Downloader, StopCancelsInEveryPhase) {
  enum class Phase { kRightAfterStart, kPaused, kStalledFileInformation, kUserStopEvent };
  struct Case {
    const char* name;
    Phase phase;
    int64_t size;
    const char* query;
    // The limit for the job to end after the stop, well below the time it would otherwise wait or
    // run.
    std::chrono::seconds ends_within;
  };
  const Case cases[] = {
      {"right after the start", Phase::kRightAfterStart, 600000, "throttle=100000", 10s},
      {"while paused", Phase::kPaused, 600000, "throttle=100000", 5s},
      // The default read limit (60 s) is far beyond this test.
      {"while the file information stalls", Phase::kStalledFileInformation, 100, "stallhead=1", 10s},
      {"by the user's stop event", Phase::kUserStopEvent, 600000, "throttle=100000", 10s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string key = testsupport::UniqueName("stop");
    const auto target = dir / "s.bin";
    Downloader downloader;
    rangedl::Event user_stop;
    // Has to come before the start, since setters are refused while a job runs.
    if (c.phase == Phase::kUserStopEvent) downloader.set_user_stop_event(&user_stop);
    std::atomic<int64_t> downloaded{0};
    auto future = downloader.start(dltest::FileUrl(c.size, key, c.query), dltest::Utf8(target), {},
                                   [&](int64_t, int64_t done) { downloaded = done; });
    switch (c.phase) {
      case Phase::kRightAfterStart:
        downloader.stop();
        break;
      case Phase::kPaused:
        // Waits for the first reported bytes, so that the pause meets a transfer that is really
        // under way.
        ASSERT_TRUE(WaitUntil([&] { return downloaded > 0; }));
        downloader.pause();
        downloader.stop();
        break;
      case Phase::kStalledFileInformation:
        // The server's log shows when the information request has arrived and hangs; stopping
        // earlier would test a different phase.
        ASSERT_TRUE(WaitUntil([&] {
          for (const auto& line : dltest::RequestLog(key))
            if (line.find("status=stall") != std::string::npos) return true;
          return false;
        }));
        downloader.stop();
        break;
      case Phase::kUserStopEvent:
        ASSERT_TRUE(WaitUntil([&] { return downloaded > 0; }));
        // Nothing calls stop() here; setting the event alone has to end the job with the same
        // result.
        user_stop.set();
        break;
    }
    ASSERT_EQ(future.wait_for(c.ends_within), std::future_status::ready);
    EXPECT_EQ(future.get(), rangedl::CANCELED);
    downloader.stop();  // twice is harmless
    EXPECT_EQ(downloader.state(), rangedl::STOPPED);
    EXPECT_FALSE(dltest::Exists(target));
  }
}

// The install flow's stall watchdog pauses, resumes and stops the job from
// the job's own speed callback.
TEST(Downloader, ControlFromTheSpeedCallback) {
  testsupport::TempDir dir;
  const std::string key = testsupport::UniqueName("speedctl");
  Downloader downloader;
  std::atomic<int> ticks{0};
  // Starts with a value that the job is not expected to give, so a missing callback would show.
  std::atomic<Result> callback_result{rangedl::UNKNOWN_ERROR};
  auto future = downloader.start(
      dltest::FileUrl(2000000, key, "throttle=200000&throttletimes=1"), dltest::Utf8(dir / "w.bin"),
      [&](Result r) { callback_result = r; }, {},
      [&](int64_t) {
        // Both branches run inside the job's own callback, so the control methods must not wait
        // for that callback to return. The first report pauses and resumes, and later ones stop
        // the job.
        if (++ticks == 1) {
          downloader.pause();
          std::this_thread::sleep_for(200ms);
          downloader.resume();
        } else {
          downloader.stop();
        }
      });
  ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(future.get(), rangedl::CANCELED);
  EXPECT_EQ(callback_result, rangedl::CANCELED);
  EXPECT_GE(ticks, 2);
  // The same downloader takes the next job at once.
  EXPECT_EQ(dltest::Run(downloader, dltest::FileUrl(2000000, key, "throttle=200000&throttletimes=1"), dir / "w.bin"),
            rangedl::SUCCESSED);
  EXPECT_EQ(testsupport::ReadFile(dir / "w.bin"), dltest::Content(2000000));
}

TEST(Downloader, DestroyingWaitsForTheJob) {
  testsupport::TempDir dir;
  // Declared outside the block because the job's callback writes to it while the downloader is
  // being destroyed.
  std::atomic<int> result{-1};
  {
    Downloader downloader;
    downloader.start(dltest::FileUrl(200000, testsupport::UniqueName("dtor"), "throttle=400000"),
                     dltest::Utf8(dir / "d.bin"), [&](Result r) { result = r; });
  }
  // The destructor lets the job finish instead of cancelling it, and the callback has run by the
  // time it returns.
  EXPECT_EQ(result, rangedl::SUCCESSED);
  EXPECT_EQ(testsupport::ReadFile(dir / "d.bin"), dltest::Content(200000));
}

// Stop one job and start it again: the server sees the ranges that the
// kept data calls for.
TEST(Downloader, StopAndResumeAskForTheMissingRanges) {
  struct Case {
    const char* name;
    int32_t unfinished_policy;
    bool from_kept_bytes;
  };
  const Case cases[] = {{"keep everything", 2, true}, {"discard unfinished", rangedl::ALWAYS_DISCARD, false}};
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    const std::string key = testsupport::UniqueName("resume");
    const int64_t size = 800000;
    // The first two bodies trickle out; later ones are quick.
    const std::string url = dltest::FileUrl(size, key, "throttle=100000&throttletimes=2");
    const auto target = dir / "r.bin";
    Downloader downloader;
    downloader.set_thread_num(2);
    // Two fixed slices on two threads make two GET requests per job, which is what the count of
    // four below relies on.
    downloader.set_slice_policy(rangedl::FIXED_NUM, 2);
    downloader.set_unfinished_slice_policy(c.unfinished_policy);
    downloader.set_disk_cache_size(0);
    downloader.set_stream_md5(true);
    std::atomic<int64_t> downloaded{0};
    auto future = downloader.start(url, dltest::Utf8(target), {}, [&](int64_t, int64_t d) { downloaded = d; });
    // Some data must have arrived before the stop; otherwise there would be nothing to keep or to
    // discard.
    ASSERT_TRUE(WaitUntil([&] { return downloaded > 50000; })) << c.name;
    downloader.stop();
    ASSERT_EQ(future.get(), rangedl::CANCELED) << c.name;
    ASSERT_TRUE(dltest::Exists(dir / "r.bin.dlindex")) << c.name;
    ASSERT_TRUE(dltest::Exists(dir / "r.bin.rangedl")) << c.name;

    const std::string index = testsupport::ReadFile(dir / "r.bin.dlindex");
    // The JSON part of the index begins at offset 29.
    const auto json = nlohmann::json::parse(index.substr(29));
    std::vector<std::string> expected;
    int64_t kept = 0;
    for (const auto& s : json.at("slices")) {
      // The capacity is the number of bytes a slice already holds, so the next request starts
      // right behind them. A slice with begin 400000, capacity 30000 and end 799999 is expected to
      // ask for "bytes=430000-799999".
      const int64_t begin = s.at("begin"), capacity = s.at("capacity"), end = s.at("end");
      kept += capacity;
      expected.push_back("bytes=" + std::to_string(begin + capacity) + "-" + std::to_string(end));
    }
    if (c.from_kept_bytes) {
      EXPECT_GT(kept, 0) << c.name;
    } else {
      // Discarding shows in the index already: each slice is back at zero, so the expected ranges
      // are the whole slices.
      EXPECT_EQ(kept, 0) << c.name;
    }

    EXPECT_EQ(dltest::Run(downloader, url, target), rangedl::SUCCESSED) << c.name;
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 800000 bytes.
    EXPECT_TRUE(testsupport::ReadFile(target) == dltest::Content(size)) << c.name;
    // The digest made on the way covers the bytes kept from the first job.
    std::string digest;
    rangedl::file_md5(dltest::Utf8(target), nullptr, digest);
    EXPECT_EQ(downloader.streamed_md5(), digest) << c.name;
    auto ranges = dltest::GetRanges(key);
    // The log holds the requests of both jobs under one key. The test ends here on another count,
    // because the first two are skipped by position below.
    ASSERT_EQ(ranges.size(), 4u) << c.name;
    std::vector<std::string> second(ranges.begin() + 2, ranges.end());
    // The two threads may send their requests in either order, so both lists are sorted before
    // comparing.
    std::sort(second.begin(), second.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(second, expected) << c.name;
    EXPECT_FALSE(dltest::Exists(dir / "r.bin.dlindex"));
    EXPECT_FALSE(dltest::Exists(dir / "r.bin.rangedl"));
  }
}

TEST(Downloader, ProgressAndSpeedReports) {
  testsupport::TempDir dir;
  const std::string key = testsupport::UniqueName("progress");
  Downloader downloader;
  std::mutex mutex;
  std::vector<std::pair<int64_t, int64_t>> progress;
  std::vector<int64_t> speeds;
  EXPECT_EQ(dltest::Run(
                downloader, dltest::FileUrl(500000, key, "throttle=250000"), dir / "p.bin",
                [&](int64_t total, int64_t done) {
                  std::lock_guard<std::mutex> lock(mutex);
                  progress.emplace_back(total, done);
                },
                [&](int64_t speed) {
                  std::lock_guard<std::mutex> lock(mutex);
                  speeds.push_back(speed);
                }),
            rangedl::SUCCESSED);
  ASSERT_GE(progress.size(), 2u);
  for (size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i].first, 500000);
    EXPECT_LE(progress[i].second, 500000);
    if (i) {
      // The count may stand still between two reports but must not go back.
      EXPECT_GE(progress[i].second, progress[i - 1].second);
    }
  }
  ASSERT_GE(speeds.size(), 1u);
  int64_t sum = 0;
  for (int64_t s : speeds) sum += s;
  // Each speed report counts the bytes since the one before it, so together they cannot exceed the
  // file size.
  EXPECT_LE(sum, 500000);
  EXPECT_GT(sum, 0);

  // Without a size the total reads -1.
  progress.clear();
  // The result is not checked, since a download without a known length does not end as a plain
  // success; only the reports matter here.
  dltest::Run(downloader, dltest::FileUrl(300000, key, "throttle=300000&nolength=1"), dir / "q.bin",
              [&](int64_t total, int64_t done) {
                std::lock_guard<std::mutex> lock(mutex);
                progress.emplace_back(total, done);
              });
  ASSERT_GE(progress.size(), 1u);
  for (const auto& p : progress) EXPECT_EQ(p.first, -1);
}

TEST(Downloader, SettersRefuseBadValuesAndRunningJobs) {
  Downloader downloader;
  EXPECT_EQ(downloader.set_thread_num(0), rangedl::INVALID_THREAD_NUM);
  EXPECT_EQ(downloader.set_thread_num(101), rangedl::INVALID_THREAD_NUM);
  // A refused value changes nothing: the default of 1 stays. Thread numbers from 1 to 100 are
  // accepted, with both neighbours of that range refused.
  EXPECT_EQ(downloader.options().thread_num, 1);
  EXPECT_EQ(downloader.set_thread_num(100), rangedl::SUCCESSED);
  EXPECT_EQ(downloader.set_slice_policy(3, 1), rangedl::INVALID_SLICE_POLICY);
  // Hash type 4 is refused here, before any job could try to calculate it.
  EXPECT_EQ(downloader.set_hash_verify(rangedl::ALWAYS, 4, "x"), rangedl::INVALID_HASH_POLICY);
  EXPECT_EQ(downloader.set_network_conn_timeout(-1), rangedl::INVALID_NETWORK_CONN_TIMEOUT);
  // Zero is already too small for the read timeout.
  EXPECT_EQ(downloader.set_network_read_timeout(0), rangedl::INVALID_NETWORK_READ_TIMEOUT);
  EXPECT_EQ(downloader.set_fetch_file_info_retry(-1), rangedl::INVALID_FETCH_FILE_INFO_RETRY_TIMES);

  testsupport::TempDir dir;
  auto future = downloader.start(dltest::FileUrl(300000, testsupport::UniqueName("set"), "throttle=300000"),
                                 dltest::Utf8(dir / "s.bin"));
  // The value itself is valid; it is refused because the throttled job is still running.
  EXPECT_EQ(downloader.set_thread_num(2), rangedl::ALREADY_DOWNLOADING);
  EXPECT_EQ(future.get(), rangedl::SUCCESSED);
  // The same call is accepted as soon as the future has given its result.
  EXPECT_EQ(downloader.set_thread_num(2), rangedl::SUCCESSED);
}

}  // namespace
