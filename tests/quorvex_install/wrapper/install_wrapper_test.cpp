// The front-end base's stop and lifetime rules against install tasks that do
// not end when asked: one deadline for the whole stop, and no variant
// destroyed while its task thread still runs it.
#include "wrapper/install_wrapper.h"

#include "stuck_install_task.h"
#include "config/global_config.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "support/test_support.h"
#include "wrapper/install_silent.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using stucktask::Clock;
using stucktask::Probe;
using stucktask::StuckOptions;
using stucktask::StuckVariant;

// A front end without a window that starts its task when told.
class TaskFrontEnd : public InstallWrapper {
 public:
  void PostInstallEvent(const InstallEvent&) override {}
  void PostAppState(const AppInstallState&) override {}
  void OnInstallEvent(const InstallEvent&) override {}
  void OnAppState(const AppInstallState&) override {}
  void Exec() override {}
  void Start() { StartInstallTask(); }
  // Starts the task and waits for its end; false when it did not end.
  bool RunTask() {
    StartInstallTask();
    const bool ended = WaitForTaskEnd(Clock::now() + 20s);
    if (ended) install_task.join();
    return ended;
  }
};

// A variant that notes whether the thread it runs on is in the
// multithreaded COM apartment, then completes or throws.
class ApartmentVariant : public InstallImpl {
 public:
  ApartmentVariant(std::weak_ptr<IInstallNotify> front_end, bool throws)
      : InstallImpl(std::move(front_end)), throws_(throws) {}
  int32_t Run() override {
    // Asking for a single-threaded apartment on a thread that is already in
    // the multithreaded one changes nothing and says so.
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr)) ::CoUninitialize();
    in_mta = hr == RPC_E_CHANGED_MODE;
    stage = RunStage::kInstall;
    state = kTaskInstalling;
    if (throws_) throw std::runtime_error("a step threw");
    NotifyComplete();
    return 0;
  }
  void Stop() override {}
  void Pause() override {}
  void Resume() override {}
  std::atomic<bool> in_mta{false};

 private:
  bool throws_;
};

// A silent front end whose handling of the task's last event throws, as a
// store launch or a report that fails with an exception does.
class ThrowingSilent : public InstallSilent {
 public:
  void OnInstallEvent(const InstallEvent& event) override {
    if (event.kind == static_cast<int32_t>(InstallEventKind::Complete) ||
        event.kind == static_cast<int32_t>(InstallEventKind::Error)) {
      throw std::runtime_error("the last event's handling threw");
    }
    InstallSilent::OnInstallEvent(event);
  }
};

// A variant that ends as its case says: completed, failed with a code of its
// own, or without any terminal event at all.
class EndingVariant : public InstallImpl {
 public:
  enum class End { kComplete, kFailure, kNone };
  EndingVariant(std::weak_ptr<IInstallNotify> front_end, End end)
      : InstallImpl(std::move(front_end)), end_(end) {}
  int32_t Run() override {
    NotifyStart();
    state = kTaskInstalling;
    switch (end_) {
      case End::kComplete:
        NotifyComplete();
        return 0;
      case End::kFailure:
        g_global_config->exit_code = 5;
        return BadExit("extraction failed");
      case End::kNone:
        return 0;
    }
    return 0;
  }
  void Stop() override {}
  void Pause() override {}
  void Resume() override {}

 private:
  End end_;
};

// Runs the front end's Exec on a thread of its own; false when it has not
// returned within the time (the thread is then left to itself, holding the
// front end).
bool ExecReturnsWithin(std::shared_ptr<InstallWrapper> front_end, std::chrono::seconds limit) {
  auto returned = std::make_shared<std::promise<void>>();
  std::future<void> done = returned->get_future();
  std::thread([front_end, returned] {
    front_end->Exec();
    returned->set_value();
  }).detach();
  return done.wait_for(limit) == std::future_status::ready;
}

InstallCtrl StopRequest() {
  InstallCtrl ctrl;
  ctrl.code = kCtrlStop;
  ctrl.app_id = g_global_config->install_config.app_id.value_or("");
  ctrl.source = g_global_config->sdk_product;
  return ctrl;
}

class InstallWrapperStop : public ::testing::Test {
 protected:
  void SetUp() override {
    // A product of this test's own: the client counts as not installed.
    ClientPaths::Instance().Init(Utf8ToWide(testsupport::UniqueName("QuorvexWrapperTest")));
    ResetStopOnceForTesting();
    g_global_config->exit_code = 0;
    g_global_config->install_action = 0;
  }
  void TearDown() override {
    // A task left running must not outlive the test.
    probe->Set([&] { probe->released = true; });
    EXPECT_TRUE(probe->WaitFor([&] { return probe->EndedLocked("destroyed"); }));
  }

  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
};

class InstallTaskThread : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientPaths::Instance().Init(Utf8ToWide(testsupport::UniqueName("QuorvexTaskTest")));
    g_global_config->exit_code = 0;
  }
  void TearDown() override { g_global_config->exit_code = 0; }
};

// The task thread pumps no messages and blocks on every setup program: it
// must not be a single-threaded apartment that others' calls wait on.
TEST_F(InstallTaskThread, RunsInTheMultithreadedApartment) {
  auto front_end = std::make_shared<TaskFrontEnd>();
  front_end->SetImpl(std::make_unique<ApartmentVariant>(front_end, false));
  auto* variant = static_cast<ApartmentVariant*>(front_end->impl_ptr());
  ASSERT_TRUE(front_end->RunTask());
  EXPECT_TRUE(variant->in_mta.load());
}

// An exception that leaves a variant's Run ends the task as a failure with
// its exit code; the front end sees the task end.
TEST_F(InstallTaskThread, AnExceptionOutOfTheVariantEndsTheTaskAsAFailure) {
  auto front_end = std::make_shared<TaskFrontEnd>();
  front_end->SetImpl(std::make_unique<ApartmentVariant>(front_end, true));
  InstallImpl* variant = front_end->impl_ptr();
  ASSERT_TRUE(front_end->RunTask());
  EXPECT_EQ(variant->state, kTaskFailed);
  EXPECT_EQ(g_global_config->exit_code, 3);  // it was installing
}

// The silent front end waits for the task's last event; when its handling
// throws (after the task reached its terminal state), or no such event ever
// comes, the end of the task thread still ends the wait, and the process
// gets the code the run recorded, or 1.
TEST_F(InstallTaskThread, SilentFrontEndEndsWithTheTaskThreadWhenTheLastEventIsLost) {
  struct Case {
    const char* what;
    EndingVariant::End end;
    int32_t exit_code;
  };
  for (const Case& c : {Case{"completion handling throws", EndingVariant::End::kComplete, 0},
                        Case{"failure handling throws", EndingVariant::End::kFailure, 5},
                        Case{"no terminal event at all", EndingVariant::End::kNone, 1}}) {
    SCOPED_TRACE(c.what);
    ResetStopOnceForTesting();
    g_global_config->exit_code = 0;
    auto front_end = std::make_shared<ThrowingSilent>();
    front_end->SetImpl(std::make_unique<EndingVariant>(front_end, c.end));
    InstallImpl* variant = front_end->impl_ptr();
    ASSERT_TRUE(ExecReturnsWithin(front_end, 60s)) << "Exec still waits";
    EXPECT_EQ(g_global_config->exit_code, c.exit_code);
    if (c.end != EndingVariant::End::kNone) {
      EXPECT_TRUE(IsTerminalTaskState(variant->state));
    }
  }
  ResetStopOnceForTesting();
}

TEST_F(InstallWrapperStop, OneDeadlineCoversTheVariantsWaitAndTheTasksEnd) {
  auto front_end = std::make_shared<TaskFrontEnd>();
  front_end->SetImpl(std::make_unique<StuckVariant>(probe, front_end, StuckOptions{true}));
  front_end->Start();
  const Clock::time_point asked = Clock::now();
  front_end->StopInstallTask();
  const Clock::time_point returned = Clock::now();

  ASSERT_TRUE(probe->stop_deadline.has_value());
  EXPECT_GE(*probe->stop_deadline - asked, kTaskStopWait);
  EXPECT_LT(*probe->stop_deadline - asked, kTaskStopWait + 1s);
  // The wait for the task ended at the variant's deadline, not a second
  // wait later.
  EXPECT_LT(returned - *probe->stop_deadline, 2s);
  EXPECT_EQ(g_global_config->exit_code, 103);
}

// The task is left running (detached by the stop, or started after the stop
// body had already run); the front end goes first.
TEST_F(InstallWrapperStop, FrontEndGoneBeforeItsTaskLeavesTheVariantToTheTask) {
  struct Case {
    const char* name;
    bool stop_before_start;
  };
  for (const Case& c : {Case{"stop after the start", false}, Case{"stop before the start", true}}) {
    SCOPED_TRACE(c.name);
    ResetStopOnceForTesting();
    probe = std::make_shared<Probe>();
    auto front_end = std::make_shared<TaskFrontEnd>();
    front_end->SetImpl(std::make_unique<StuckVariant>(probe, front_end, StuckOptions{}));
    if (c.stop_before_start) front_end->StopInstallTask();
    front_end->Start();
    if (!c.stop_before_start) front_end->StopInstallTask();
    front_end.reset();
    EXPECT_FALSE(probe->Ended("destroyed"));

    probe->Set([&] { probe->released = true; });
    ASSERT_TRUE(probe->WaitFor([&] { return probe->ends.size() == 2; }));
    EXPECT_EQ(probe->ends, (std::vector<std::string>{"run returned", "destroyed"}));
  }
}

TEST_F(InstallWrapperStop, TaskThatDropsTheLastReferenceToItsFrontEndRunsToItsEnd) {
  auto front_end = std::make_shared<TaskFrontEnd>();
  front_end->SetImpl(
      std::make_unique<StuckVariant>(probe, front_end, StuckOptions{false, true}));
  front_end->Start();
  ASSERT_TRUE(probe->WaitFor([&] { return probe->holding_front_end; }));
  front_end.reset();  // the task now holds the only reference
  probe->Set([&] { probe->released = true; });
  ASSERT_TRUE(probe->WaitFor([&] { return probe->ends.size() == 2; }));
  EXPECT_EQ(probe->ends, (std::vector<std::string>{"run returned", "destroyed"}));
}

TEST_F(InstallWrapperStop, SilentFrontEndReturnsOnlyAfterATaskStartedAfterAStop) {
  probe->released = true;
  auto front_end = std::make_shared<InstallSilent>();
  front_end->SetImpl(
      std::make_unique<StuckVariant>(probe, front_end, StuckOptions{false, false, 300ms}));
  // The install-control handlers exist before the task starts.
  front_end->OnUserInstallCtrl(StopRequest());
  front_end->Exec();
  EXPECT_TRUE(probe->Ended("run returned"));
  front_end.reset();
  EXPECT_TRUE(probe->Ended("destroyed"));
}

}  // namespace
