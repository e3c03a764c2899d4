/*
 * Starts threads that nobody joins and counts those that shut-down has to wait for. The count, its
 * mutex and its condition variable sit in one object shared by all background jobs. A job is
 * counted before its thread starts and taken off when it ends, which wakes the waiters.
 */
#include "platform/detached_thread.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

void StartDetachedThread(std::function<void()> fn) {
  std::promise<void> detached;
  std::thread thread([started = detached.get_future(), fn = std::move(fn)]() mutable {
    // Holds fn back until detach has returned, so the thread cannot end during it.
    started.wait();
    fn();
  });
  thread.detach();
  detached.set_value();
}

namespace {

struct BackgroundWork {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};

// Never destroyed: a job may still end while the process runs its exit.
BackgroundWork& Work() {
  static BackgroundWork* work = new BackgroundWork;
  return *work;
}

}  // namespace

void StartBackgroundWork(std::function<void()> fn) {
  BackgroundWork& work = Work();
  {
    std::lock_guard lock(work.mutex);
    // Counted here and not on the new thread, or a wait right after this call could still see 0.
    ++work.running;
  }
  const auto finish = [&work] {
    {
      std::lock_guard lock(work.mutex);
      --work.running;
    }
    work.ended.notify_all();
  };
  try {
    StartDetachedThread([fn = std::move(fn), finish] {
      try {
        fn();
      } catch (...) {
      }
      finish();
    });
  } catch (...) {
    // The job will not run, so its count has to be taken back here.
    finish();
    throw;
  }
}

bool WaitForBackgroundWork(std::chrono::milliseconds timeout) {
  BackgroundWork& work = Work();
  std::unique_lock lock(work.mutex);
  return work.ended.wait_for(lock, timeout, [&] { return work.running == 0; });
}

}  // namespace platform
