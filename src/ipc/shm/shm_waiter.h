#pragma once
// What a channel blocks on: a condition with its own lock. The lock has no
// namespace prefix (the creating session's namespace), the condition lives in
// the channel's namespace.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "ipc/shm/named_sync.h"

namespace ipc::shm {

class ShmWaiter {
 public:
  enum class WaitResult { kReady, kQuit, kTimeout };

  explicit ShmWaiter(bool global = true) : global_(global) {}
  ~ShmWaiter() { close(); }
  ShmWaiter(const ShmWaiter&) = delete;
  ShmWaiter& operator=(const ShmWaiter&) = delete;

  bool open(const std::string& name, bool global);
  // Tests ready() under the waiter lock and waits until it holds, the waiter
  // quits, or one wait of timeout_ms passes without a broadcast.
  WaitResult wait_until(const std::function<bool()>& ready, uint64_t timeout_ms);
  bool broadcast();
  void quit();
  void close();
  bool valid() const { return cond_.valid() && lock_.valid(); }
  bool quitting() const { return quit_.load(); }
  const NamedCondition& condition() const { return cond_; }

 private:
  bool global_;
  NamedCondition cond_;
  NamedMutex lock_;
  std::atomic<bool> quit_{false};
};

}  // namespace ipc::shm
