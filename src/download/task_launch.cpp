/*
 * Keeps the process-wide start hook behind a mutex and provides the helpers that hand out a job's
 * result.
 */
#include "download/task_launch.h"

#include <mutex>

namespace rangedl {

namespace {

std::mutex g_hook_mutex;
TaskStartHook g_hook;

}  // namespace

void set_task_start_hook(TaskStartHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_hook = std::move(hook);
}

namespace detail {

void before_task_start() {
  TaskStartHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    // The hook is copied under the lock and called after its release, so a hook may itself call
    // set_task_start_hook without a deadlock.
    hook = g_hook;
  }
  if (hook) hook();
}

}  // namespace detail

void deliver_result(const ResultCallback& callback, Result result) noexcept {
  try {
    if (callback) callback(result);
  } catch (...) {
  }
}

std::shared_future<Result> ready_result(Result value) {
  std::promise<Result> promise;
  promise.set_value(value);
  return promise.get_future().share();
}

}  // namespace rangedl
