#pragma once
// A thread that nobody joins.
#include <chrono>
#include <functional>

namespace platform {

// Runs `fn` on a thread of its own that nobody joins. The thread is detached
// before `fn` starts. The thread library (winpthreads) mishandles a detach
// that meets the end of the thread being detached: both free its record, and
// a thread started later may never run its function (about one short thread
// in a few thousand, detached the plain way, was lost).
void StartDetachedThread(std::function<void()> fn);

// The same for work that must be over before the process ends (it may be
// inside libcurl, whose global cleanup runs at exit with the static
// destructors): shut-down waits for it with WaitForBackgroundWork. An
// exception that leaves `fn` ends only that job.
void StartBackgroundWork(std::function<void()> fn);
// Waits until every job of StartBackgroundWork has ended, at most `timeout`;
// false when some still run.
bool WaitForBackgroundWork(std::chrono::milliseconds timeout);

}  // namespace platform
