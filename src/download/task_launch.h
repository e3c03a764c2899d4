#pragma once
// Every task of the download engine starts here: the job, its progress and
// speed loops and the answers to refused starts. A start can fail (no thread
// left, no memory); each caller turns that into one of its result codes.
#include <functional>
#include <future>
#include <utility>

#include "download/download_options.h"

namespace rangedl {

// Runs before each task start and may throw, as a start the system refuses
// does. For tests; empty by default.
using TaskStartHook = std::function<void()>;
void set_task_start_hook(TaskStartHook hook);

namespace detail {
void before_task_start();
}  // namespace detail

// Runs `body` on a thread of its own; throws what a failed start throws.
template <typename Body>
auto launch_task(Body&& body) {
  detail::before_task_start();
  return std::async(std::launch::async, std::forward<Body>(body));
}

// Calls the result callback when it is set; what it throws stays here (the
// result still goes out through the future).
void deliver_result(const ResultCallback& callback, Result result) noexcept;

// A future that already holds `value`, for a task that never ran. Throws
// only when the future's state cannot be allocated.
std::shared_future<Result> ready_result(Result value);

}  // namespace rangedl
