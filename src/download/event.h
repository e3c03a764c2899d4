#pragma once
// A settable flag that threads can wait on: the stop signal of a job, and the
// caller's own stop signal.
#include <condition_variable>
#include <mutex>

namespace rangedl {

class Event {
 public:
  explicit Event(bool initially_set = false) : flag_(initially_set) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void unset();
  bool is_set() const;
  // Waits until the flag is set or the time has passed; returns the flag.
  bool wait(int milliseconds) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cond_;
  bool flag_;
};

}  // namespace rangedl
