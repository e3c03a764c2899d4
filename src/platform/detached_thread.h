#pragma once
// A thread that nobody joins.
#include <functional>

namespace platform {

// Runs `fn` on a thread of its own that nobody joins. The thread is detached
// before `fn` starts. The thread library (winpthreads) mishandles a detach
// that meets the end of the thread being detached: both free its record, and
// a thread started later may never run its function (about one short thread
// in a few thousand, detached the plain way, was lost).
void StartDetachedThread(std::function<void()> fn);

}  // namespace platform
