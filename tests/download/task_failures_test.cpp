// Failures that are no network answer: a task the system will not start, a
// caller's callback that throws. Each one must end as a result code, leave
// the downloader free for the next start, and never reach the caller as an
// exception.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "download/downloader.h"
#include "download/task_launch.h"
#include "download_test_support.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using rangedl::Downloader;
using rangedl::Result;

// Makes the n-th task start from now on fail; the hook goes away with it.
class FailingTaskStart {
 public:
  FailingTaskStart(int fail_at, bool out_of_memory) {
    rangedl::set_task_start_hook([this, fail_at, out_of_memory] {
      if (++starts_ != fail_at) return;
      if (out_of_memory) throw std::bad_alloc();
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
  }
  ~FailingTaskStart() { rangedl::set_task_start_hook({}); }
  FailingTaskStart(const FailingTaskStart&) = delete;
  FailingTaskStart& operator=(const FailingTaskStart&) = delete;
  int starts() const { return starts_; }

 private:
  std::atomic<int> starts_{0};
};

std::future_status WaitFor(const std::shared_future<Result>& future) { return future.wait_for(60s); }

TEST(TaskFailures, AStartThatFailsEndsAsACodeAndTheNextStartDownloads) {
  testsupport::TempDir dir;
  const std::string key = testsupport::UniqueName("taskstart");
  struct Case {
    const char* name;
    std::string url;
    bool with_reports;  // progress and speed callbacks given: their loops start too
    int fail_at;        // 1 the job (or the refusal's answer), 2 the progress loop, 3 the speed loop
    bool out_of_memory;
    Result expected;
  };
  const Case cases[] = {
      {"job task", dltest::FileUrl(200000, key), false, 1, false, rangedl::UNKNOWN_ERROR},
      {"job task, no memory", dltest::FileUrl(200000, key), true, 1, true, rangedl::UNKNOWN_ERROR},
      {"progress loop", dltest::FileUrl(200000, key, "throttle=400000"), true, 2, false, rangedl::UNKNOWN_ERROR},
      {"speed loop", dltest::FileUrl(200000, key, "throttle=400000"), true, 3, true, rangedl::UNKNOWN_ERROR},
      {"answer of a refused start", "", false, 1, false, rangedl::INVALID_URL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = dir / "t.bin";
    std::error_code ec;
    std::filesystem::remove(target, ec);
    Downloader downloader;
    std::atomic<int> delivered{-1};
    std::atomic<int> deliveries{0};
    auto on_result = [&](Result r) {
      delivered = r;
      ++deliveries;
    };
    std::shared_future<Result> future;
    {
      FailingTaskStart failing(c.fail_at, c.out_of_memory);
      if (c.with_reports) {
        future = downloader.start(c.url, dltest::Utf8(target), on_result, [](int64_t, int64_t) {},
                                  [](int64_t) {});
      } else {
        future = downloader.start(c.url, dltest::Utf8(target), on_result);
      }
      ASSERT_EQ(WaitFor(future), std::future_status::ready);
      EXPECT_GE(failing.starts(), c.fail_at);
    }
    EXPECT_EQ(future.get(), c.expected);
    // Exactly once, whichever thread had to deliver it.
    testsupport::WaitUntil([&] { return deliveries != 0; }, 5s);
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(delivered, c.expected);
    EXPECT_EQ(downloader.state(), rangedl::STOPPED);

    // Nothing is left half-started: the same downloader takes the next job.
    EXPECT_EQ(dltest::Run(downloader, dltest::FileUrl(200000, key), target, [](int64_t, int64_t) {},
                          [](int64_t) {}),
              rangedl::SUCCESSED);
    EXPECT_EQ(testsupport::ReadFile(target), dltest::Content(200000));
  }
}

TEST(TaskFailures, ThrowingCallbacksStayInsideTheEngine) {
  testsupport::TempDir dir;
  const std::string key = testsupport::UniqueName("throwing");
  // About 3 s of transfer: several progress periods and at least two seconds.
  const std::string slow = dltest::FileUrl(600000, key, "throttle=200000");
  struct Case {
    const char* name;
    bool throw_in_progress;
    bool throw_in_speed;
    bool throw_in_result;
    bool throw_in_verbose;
    Result expected;
  };
  const Case cases[] = {
      // Reports are the caller's business: a failed one does not end the job.
      {"progress callback", true, false, false, false, rangedl::SUCCESSED},
      {"speed callback", false, true, false, false, rangedl::SUCCESSED},
      {"result callback", false, false, true, false, rangedl::SUCCESSED},
      // The job's own diagnostics failing ends the job with a code.
      {"verbose callback", false, false, false, true, rangedl::UNKNOWN_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = dir / "c.bin";
    std::error_code ec;
    std::filesystem::remove(target, ec);
    Downloader downloader;
    if (c.throw_in_verbose) {
      downloader.set_verbose_callback([](const std::string&) { throw std::runtime_error("verbose"); });
    }
    std::atomic<int> progress_calls{0};
    std::atomic<int> speed_calls{0};
    auto future = downloader.start(
        slow, dltest::Utf8(target),
        [&](Result) {
          if (c.throw_in_result) throw std::bad_alloc();
        },
        [&](int64_t, int64_t) {
          ++progress_calls;
          if (c.throw_in_progress) throw std::runtime_error("progress");
        },
        [&](int64_t) {
          ++speed_calls;
          if (c.throw_in_speed) throw std::bad_alloc();
        });
    ASSERT_EQ(WaitFor(future), std::future_status::ready);
    EXPECT_EQ(future.get(), c.expected);
    EXPECT_EQ(downloader.state(), rangedl::STOPPED);
    if (c.expected == rangedl::SUCCESSED) {
      EXPECT_EQ(testsupport::ReadFile(target), dltest::Content(600000));
      // A throwing report is called again in the next period.
      if (c.throw_in_progress) EXPECT_GE(progress_calls, 2);
      if (c.throw_in_speed) EXPECT_GE(speed_calls, 2);
    } else {
      downloader.set_verbose_callback({});
      EXPECT_EQ(dltest::Run(downloader, dltest::FileUrl(200000, key), target), rangedl::SUCCESSED);
    }
  }
}

}  // namespace
