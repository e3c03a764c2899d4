/*
 * Wraps Win32 kernel mutexes and semaphores, and builds a condition variable from one of each plus
 * a counter in shared memory. A waiter adds itself to the counter under the condition lock, then
 * swaps the caller's mutex for a wait on the semaphore. A broadcast reads the counter under the
 * same lock, posts that many permits and zeroes it. Failures are logged and returned as false.
 */
#include "ipc/shm/named_sync.h"

#include <atomic>

#include "ipc/shm/shm_diag.h"

namespace ipc::shm {

bool NamedMutex::open(const std::string& name) {
  close();
  const std::wstring wide = ToSystemName(name);
  // If the name already exists, this opens the peer's mutex; FALSE leaves it unowned at first. An
  // empty name makes an unnamed mutex.
  handle_ = ::CreateMutexW(SharedObjectAttributes(), FALSE, wide.empty() ? nullptr : wide.c_str());
  if (handle_ == nullptr) {
    DiagError("fail CreateMutex[%lu]: %s\n", ::GetLastError(), name.c_str());
    return false;
  }
  return true;
}

bool NamedMutex::lock() {
  for (;;) {
    const DWORD r = ::WaitForSingleObject(handle_, INFINITE);
    if (r == WAIT_OBJECT_0) return true;
    if (r == WAIT_ABANDONED) {
      // The wait made this thread the owner of whatever the dead peer left; give
      // it back once and wait like everybody else.
      DiagInfo("fail WaitForSingleObject[%lu]: WAIT_ABANDONED, try again.\n", ::GetLastError());
      if (!::ReleaseMutex(handle_)) {
        DiagError("fail ReleaseMutex[%lu]\n", ::GetLastError());
        return false;
      }
      continue;
    }
    if (r == WAIT_TIMEOUT) return false;
    DiagError("fail WaitForSingleObject[%lu]: 0x%08X\n", ::GetLastError(),
              static_cast<unsigned>(r));
    return false;
  }
}

bool NamedMutex::unlock() {
  if (!::ReleaseMutex(handle_)) {
    DiagError("fail ReleaseMutex[%lu]\n", ::GetLastError());
    return false;
  }
  return true;
}

void NamedMutex::close() {
  if (handle_ != nullptr) {
    ::CloseHandle(handle_);
    handle_ = nullptr;
  }
}

bool NamedSemaphore::open(const std::string& name) {
  close();
  const std::wstring wide = ToSystemName(name);
  // Starts with no permits, so a waiter blocks until a post.
  handle_ = ::CreateSemaphoreW(SharedObjectAttributes(), 0, 0x7FFFFFFF,
                               wide.empty() ? nullptr : wide.c_str());
  if (handle_ == nullptr) {
    DiagError("fail CreateSemaphore[%lu]: %s\n", ::GetLastError(), name.c_str());
    return false;
  }
  return true;
}

bool NamedSemaphore::post(uint32_t count) {
  if (!::ReleaseSemaphore(handle_, static_cast<LONG>(count), nullptr)) {
    DiagError("fail ReleaseSemaphore[%lu]\n", ::GetLastError());
    return false;
  }
  return true;
}

void NamedSemaphore::close() {
  if (handle_ != nullptr) {
    ::CloseHandle(handle_);
    handle_ = nullptr;
  }
}

bool NamedCondition::open(const std::string& name, bool global) {
  close();
  const std::string ns = global ? "Global\\" : "Local\\";
  // Each failure undoes the earlier steps here, because close() does nothing unless all three
  // parts are valid.
  if (!sem_.open(ns + "_cond_sem_" + name)) return false;
  if (!lock_.open(ns + "_cond_lock_" + name)) {
    sem_.close();
    return false;
  }
  if (!counter_.acquire("_cond_shm_" + name, sizeof(int32_t), global)) {
    counter_.release();
    sem_.close();
    lock_.close();
    return false;
  }
  return true;
}

int32_t NamedCondition::waiting() const {
  if (!counter_.valid()) return 0;
  return std::atomic_ref<int32_t>(*static_cast<int32_t*>(counter_.get())).load();
}

bool NamedCondition::wait(NamedMutex& mutex, uint64_t timeout_ms) {
  if (!valid()) return false;
  std::atomic_ref<int32_t> counter(*static_cast<int32_t*>(counter_.get()));
  if (!lock_.lock()) return false;
  const int32_t now = counter.load();
  // Counted while the caller still holds its mutex, so a broadcast made after the mutex is
  // released sees this waiter. A count below zero restarts at 1.
  counter.store(now < 0 ? 1 : now + 1);
  lock_.unlock();

  const DWORD r = ::SignalObjectAndWait(mutex.native(), sem_.native(),
                                        static_cast<DWORD>(timeout_ms), FALSE);
  // Retaken whatever the wait returned, so a caller that timed out also holds its mutex again.
  const bool relocked = mutex.lock();
  if (r != WAIT_OBJECT_0) {
    if (lock_.lock()) {
      // No broadcast woke this waiter, so it takes itself off the count. If a broadcast zeroed the
      // count just before, this leaves -1, which the next wait turns into 1.
      counter.store(counter.load() - 1);
      lock_.unlock();
    }
    return false;
  }
  return relocked;
}

bool NamedCondition::broadcast() {
  if (!valid()) return false;
  std::atomic_ref<int32_t> counter(*static_cast<int32_t*>(counter_.get()));
  if (!lock_.lock()) return false;
  bool ok = true;
  const int32_t n = counter.load();
  // With three waiters this posts 3 and stores 0; the woken threads leave the counter alone.
  // ReleaseSemaphore rejects a count of zero, hence the test.
  if (n >= 1) {
    ok = sem_.post(static_cast<uint32_t>(n));
    counter.store(0);
  }
  return lock_.unlock() && ok;
}

void NamedCondition::close() {
  if (!valid()) return;
  sem_.close();
  lock_.close();
  counter_.release();
}

}  // namespace ipc::shm
