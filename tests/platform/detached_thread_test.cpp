// Work that shut-down waits for: a job that still runs keeps the wait
// open, and one that throws ends like any other.
#include "platform/detached_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

TEST(BackgroundWork, ShutDownWaitsForRunningJobsAndNotForEndedOnes) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable cond;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  platform::StartBackgroundWork([] { throw std::runtime_error("a job that throws"); });
  platform::StartBackgroundWork([gate] {
    std::unique_lock lock(gate->mutex);
    gate->cond.wait_for(lock, 20s, [&] { return gate->open; });
  });
  EXPECT_FALSE(platform::WaitForBackgroundWork(200ms));
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->cond.notify_all();
  EXPECT_TRUE(platform::WaitForBackgroundWork(20s));
}

}  // namespace
