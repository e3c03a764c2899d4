/*
 * Holds a flag behind a mutex; it stays set, releasing every present and later waiter, until
 * unset() clears it.
 */
#include "download/event.h"

#include <chrono>

namespace rangedl {

void Event::set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    flag_ = true;
  }
  cond_.notify_all();
}

void Event::unset() {
  std::lock_guard<std::mutex> lock(mutex_);
  flag_ = false;
}

bool Event::is_set() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return flag_;
}

bool Event::wait(int milliseconds) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate absorbs spurious wakeups; a negative time just polls.
  cond_.wait_for(lock, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds),
                 [this] { return flag_; });
  return flag_;
}

}  // namespace rangedl
