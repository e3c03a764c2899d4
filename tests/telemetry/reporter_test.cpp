/*
 * Drives the shared reporter against a recording SDK client and checks on which thread, in what
 * order and how often events arrive. An event travels either directly on the caller's thread or
 * through the worker that Init starts and TakeWorker hands out. The recorder is constructed before
 * the first Report or Init in a test, so it is the client in place when events flow. The reporter
 * outlives the recorder, so tests that call Init take the worker back and destroy it before the
 * recorder leaves scope.
 */
#include "telemetry/reporter.h"

#include "recording_sdk_client.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using quorvex_report::Reporter;
using quorvex_report::ReportWorker;
using telemetry_test::RecordedEvent;
using telemetry_test::RecordingSdkClient;

namespace {

void InitReporter() {
  VantorConfig config;
  config.app_key = "KEY";
  param::StaticParams statics{{"biz_id", "Quorvex"}};
  // The getter returns the id of the thread that evaluates it, so the merged "thread" value
  // reveals where the getters ran.
  param::VolatileParams getters{
      {"thread", [] { return std::to_string(::GetCurrentThreadId()); }}};
  Reporter::Instance().Init(config, statics, getters);
}

void Report(const std::string& code) { Reporter::Instance().Report(code, {{"n", code}}); }

std::vector<std::string> Codes(const std::vector<RecordedEvent>& events) {
  std::vector<std::string> codes;
  for (const auto& event : events) codes.push_back(event.code);
  return codes;
}

// Releases the recorder from another thread a little later, while the test
// thread is blocked in a call that waits for the worker.
std::thread ReleaseLater(RecordingSdkClient& sdk) {
  // The recorder is captured by reference, so the returned thread must be joined before the
  // recorder is destroyed. The delay gives the test thread time to enter its blocking call first.
  return std::thread([&sdk] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sdk.Release();
  });
}

}  // namespace

TEST(Reporter, BeforeInitReportsOnTheCallersThreadWithPriorityZero) {
  RecordingSdkClient sdk;
  Report("early");
  const auto events = sdk.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, "early");
  EXPECT_EQ(events[0].params, (StringMap{{"n", "early"}}));
  EXPECT_EQ(events[0].thread_id, ::GetCurrentThreadId());
  EXPECT_EQ(events[0].priority, 0);
  EXPECT_EQ(sdk.init_count(), 0u);
}

TEST(Reporter, InitHandsConfigurationAndBothParameterMapsToTheSdk) {
  RecordingSdkClient sdk;
  InitReporter();
  ASSERT_EQ(sdk.configs().size(), 1u);
  EXPECT_EQ(sdk.configs()[0].app_key, "KEY");
  EXPECT_EQ(sdk.common_params().at("biz_id"), "Quorvex");
  Report("one");
  ASSERT_TRUE(sdk.WaitForArrivals(1));
  // An arrival is counted before the event is recorded. Destroy returns once the worker has
  // delivered its queue, so the list read next is complete.
  ReportWorker::Destroy(Reporter::Instance().TakeWorker());
  const auto events = sdk.events();
  ASSERT_EQ(events.size(), 1u);
  // The getter ran on the worker, the thread that handed the event over.
  EXPECT_EQ(events[0].merged.at("thread"), std::to_string(events[0].thread_id));
  EXPECT_EQ(events[0].merged.at("biz_id"), "Quorvex");
}

TEST(Reporter, QueuesInOrderOnOneWorkerUntilTheFirstTaskHasFinished) {
  RecordingSdkClient sdk;
  InitReporter();
  // Holding before the first Report keeps q1 unfinished. Direct mode therefore cannot switch on
  // yet, and q2 to q4 have to queue behind it.
  sdk.Hold();
  for (const char* code : {"q1", "q2", "q3", "q4"}) Report(code);
  ASSERT_TRUE(sdk.WaitForArrivals(1));
  EXPECT_FALSE(Reporter::Instance().direct());
  EXPECT_TRUE(sdk.events().empty());  // the caller never waited for the SDK
  sdk.Release();
  // Recorded, not just arrived: the worker may still be inside the last one
  // when the direct report below is recorded.
  ASSERT_TRUE(sdk.WaitForEvents(4));
  // The first finished task switches the reporter to direct mode.
  ASSERT_TRUE(testsupport::WaitUntil([] { return Reporter::Instance().direct(); }));
  Report("direct");

  const auto events = sdk.events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(Codes(events), (std::vector<std::string>{"q1", "q2", "q3", "q4", "direct"}));
  const DWORD worker = events[0].thread_id;
  EXPECT_NE(worker, ::GetCurrentThreadId());
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(events[i].thread_id, worker) << events[i].code;
  EXPECT_EQ(events[4].thread_id, ::GetCurrentThreadId());
  for (const auto& event : events) EXPECT_EQ(event.priority, 0);
  ReportWorker::Destroy(Reporter::Instance().TakeWorker());
}

TEST(Reporter, ShutDownDeliversEveryQueuedEventThenReportsDirectly) {
  RecordingSdkClient sdk;
  InitReporter();
  sdk.Hold();
  for (int i = 0; i < 20; ++i) Report("e" + std::to_string(i));
  ASSERT_TRUE(sdk.WaitForArrivals(1));

  std::thread releaser = ReleaseLater(sdk);
  // Ownership of the worker moves to the test. The reporter keeps none, which is why the later
  // TakeWorker returns null.
  std::unique_ptr<ReportWorker> worker = Reporter::Instance().TakeWorker();
  ASSERT_NE(worker, nullptr);
  ReportWorker::Destroy(std::move(worker));
  releaser.join();
  // No wait is needed here, because Destroy has returned only after all 20 events went out.
  EXPECT_EQ(sdk.events().size(), 20u);

  Report("late");
  const auto events = sdk.events();
  ASSERT_EQ(events.size(), 21u);
  EXPECT_EQ(events.back().code, "late");
  EXPECT_EQ(events.back().thread_id, ::GetCurrentThreadId());
  EXPECT_EQ(Reporter::Instance().TakeWorker(), nullptr);
  ReportWorker::Destroy(nullptr);  // a null worker is fine
}

TEST(Reporter, SecondInitDrainsTheOldWorkerAndKeepsDirectMode) {
  RecordingSdkClient sdk;
  InitReporter();
  sdk.Hold();
  for (const char* code : {"a", "b", "c"}) Report(code);
  ASSERT_TRUE(sdk.WaitForArrivals(1));
  std::thread releaser = ReleaseLater(sdk);
  InitReporter();  // returns once the old worker delivered a, b and c
  releaser.join();
  EXPECT_EQ(Codes(sdk.events()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(sdk.init_count(), 2u);
  // The old worker's first finished task switched direct mode on, and the second Init did not
  // reset it. So "d" goes out on this thread although a new worker exists.
  EXPECT_TRUE(Reporter::Instance().direct());
  Report("d");
  EXPECT_EQ(sdk.events().back().thread_id, ::GetCurrentThreadId());
  ReportWorker::Destroy(Reporter::Instance().TakeWorker());
}

TEST(Reporter, ThreadsReportingAcrossInitAndShutDownDeliverEveryEventOnce) {
  RecordingSdkClient sdk;
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &started] {
      ++started;
      for (int i = 0; i < kEach; ++i) {
        // Ids are unique across threads: t = 2 and i = 5 give 2 * 200 + 5 = 405, and the whole
        // range is 0 to 1599.
        Reporter::Instance().Report("t", {{"id", std::to_string(t * kEach + i)}});
        if (i % 16 == 0) std::this_thread::yield();
      }
    });
  }
  while (started.load() < kThreads) std::this_thread::yield();
  InitReporter();
  // Shut-down while the threads may still be reporting: nothing may be lost
  // or delivered twice, and nothing may touch a freed worker.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ReportWorker::Destroy(Reporter::Instance().TakeWorker());
  // Threads may still report directly after the worker is gone, so they must all finish before the
  // events are counted.
  for (auto& thread : threads) thread.join();

  // A multiset keeps duplicates. The size alone could hide one lost event behind one delivered
  // twice, so the count of each id is checked as well.
  std::multiset<std::string> ids;
  for (const auto& event : sdk.events()) ids.insert(event.params.at("id"));
  ASSERT_EQ(ids.size(), static_cast<size_t>(kThreads * kEach));
  for (int id = 0; id < kThreads * kEach; ++id)
    EXPECT_EQ(ids.count(std::to_string(id)), 1u) << id;
}

namespace {

// An SDK that fails on events named "bad".
class ThrowingSdkClient : public RecordingSdkClient {
 public:
  void Report(const std::string& event_code, const StringMap& params,
              Vantor::RequestPriority priority) override {
    // Throws before the base class is reached, so a "bad" event is neither counted as an arrival
    // nor recorded.
    if (event_code == "bad") throw std::runtime_error("store is gone");
    RecordingSdkClient::Report(event_code, params, priority);
  }
};

}  // namespace

TEST(Reporter, AFailingSdkNeitherReachesTheCallerNorStopsTheWorker) {
  ThrowingSdkClient sdk;
  // Before Init the SDK runs on this very thread, so the exception would surface here if Report
  // let it through.
  EXPECT_NO_THROW(Report("bad"));
  InitReporter();
  Report("bad");
  Report("after");
  ReportWorker::Destroy(Reporter::Instance().TakeWorker());
  EXPECT_EQ(Codes(sdk.events()), (std::vector<std::string>{"after"}));
  EXPECT_TRUE(Reporter::Instance().direct());
}
