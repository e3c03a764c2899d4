#pragma once
// An install task that does not end when asked, for the tests of the stop
// roads: its stuck step ignores the stop as a setup program's wait does,
// and a probe shared with the task thread records what the stop did and
// when the task and the variant ended.
#include "impl/install_impl.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace stucktask {

using Clock = std::chrono::steady_clock;

// What a variant went through, shared with its task thread so that it
// outlives the front end and the variant both.
struct Probe {
  std::mutex mutex;
  std::condition_variable cond;
  bool released = false;  // the stuck step may end
  bool holding_front_end = false;
  std::optional<Clock::time_point> stop_deadline;
  DWORD stop_thread = 0;
  std::vector<std::string> ends;  // "run returned", "destroyed", in order

  void Set(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex);
      change();
    }
    cond.notify_all();
  }
  bool WaitFor(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex);
    return cond.wait_for(lock, timeout, done);
  }
  // Not to be called inside a WaitFor condition (the lock is held there).
  bool Ended(const std::string& what) {
    std::lock_guard lock(mutex);
    return EndedLocked(what);
  }
  bool EndedLocked(const std::string& what) const {
    return std::find(ends.begin(), ends.end(), what) != ends.end();
  }
};

struct StuckOptions {
  // The stop waits for work that never finishes (a download job that does
  // not end) until its deadline.
  bool stop_waits = false;
  // Run holds a strong reference to its front end while it is stuck.
  bool hold_front_end = false;
  // Run works this long before it ends once released.
  std::chrono::milliseconds work{0};
};

// An install stuck in a step that ignores the stop, as a setup program's
// wait does: Run ends with a cancel only once the probe releases it.
class StuckVariant : public InstallImpl {
 public:
  StuckVariant(std::shared_ptr<Probe> probe, std::weak_ptr<IInstallNotify> front_end,
               StuckOptions options)
      : InstallImpl(std::move(front_end)), probe_(std::move(probe)), options_(options) {}
  ~StuckVariant() override {
    probe_->Set([&] { probe_->ends.push_back("destroyed"); });
  }

  int32_t Run() override {
    state = kTaskInstalling;
    {
      std::shared_ptr<IInstallNotify> held;
      if (options_.hold_front_end) {
        held = notify.lock();
        probe_->Set([&] { probe_->holding_front_end = true; });
      }
      probe_->WaitFor([&] { return probe_->released; }, std::chrono::seconds(60));
      // `held` may be the last reference: the front end then goes here.
    }
    std::this_thread::sleep_for(options_.work);
    {
      std::lock_guard lock(state_mutex);
      state = kTaskCancelled;
    }
    state_cond.notify_all();
    PostEvent(InstallEvent{static_cast<int32_t>(InstallEventKind::Cancel)});
    probe_->Set([&] { probe_->ends.push_back("run returned"); });
    return 102;
  }
  void Stop() override { StopBy(Clock::now() + kTaskStopWait); }
  void StopBy(Clock::time_point deadline) override {
    probe_->Set([&] {
      probe_->stop_deadline = deadline;
      probe_->stop_thread = ::GetCurrentThreadId();
    });
    if (options_.stop_waits) std::this_thread::sleep_until(deadline);
  }
  void Pause() override {}
  void Resume() override {}

 private:
  std::shared_ptr<Probe> probe_;
  StuckOptions options_;
};

}  // namespace stucktask
