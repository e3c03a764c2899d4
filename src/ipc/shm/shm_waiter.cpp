/*
 * Blocks threads on a named condition under a named lock. A state change must come before the
 * broadcast, which passes through the lock: a waiter then either sees the change in its test or
 * gets the wake-up.
 */
#include "ipc/shm/shm_waiter.h"

namespace ipc::shm {

bool ShmWaiter::open(const std::string& name, bool global) {
  quit_ = false;
  global_ = global;
  if (!cond_.open("_waiter_cond_" + name, global_)) return false;
  if (!lock_.open("_waiter_lock_" + name)) {
    cond_.close();
    return false;
  }
  return true;
}

ShmWaiter::WaitResult ShmWaiter::wait_until(const std::function<bool()>& ready,
                                            uint64_t timeout_ms) {
  if (!lock_.lock()) return WaitResult::kTimeout;
  for (;;) {
    if (quit_.load()) break;
    if (ready()) {
      lock_.unlock();
      return WaitResult::kReady;
    }
    // A wake-up leads to a fresh test and a full new timeout: with 100 ms and a broadcast at 60,
    // the wait can last until 160.
    if (!cond_.wait(lock_, timeout_ms)) {
      lock_.unlock();
      return WaitResult::kTimeout;
    }
  }
  lock_.unlock();
  return WaitResult::kQuit;
}

bool ShmWaiter::broadcast() {
  // Passing through the lock orders this broadcast after a waiter's test of
  // its predicate.
  if (lock_.valid()) {
    if (!lock_.lock()) return false;
    lock_.unlock();
  }
  return cond_.broadcast();
}

void ShmWaiter::quit() {
  // Set before the broadcast so that the woken thread finds it; waiters of other objects have
  // their own flag and just test again.
  quit_ = true;
  broadcast();
}

void ShmWaiter::close() {
  cond_.close();
  lock_.close();
}

}  // namespace ipc::shm
