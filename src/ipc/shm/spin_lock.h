#pragma once
// Back-off schedule of every spin loop over shared memory, and a spin lock
// that may live inside a shared segment (peers use the same word).
#include <cstdint>

namespace ipc::shm {

// Called after a failed try; k counts the tries from 0 and stops growing at 32,
// from where each call sleeps about 1 ms.
void Backoff(unsigned& k);

// 0 = free, 1 = held, on a 32-bit word that may be shared between processes.
class SpinLock {
 public:
  static void Lock(uint32_t* word);
  // As Lock, but a word still held after patience_ms is taken over: a process
  // killed inside the lock never gives it back. False when it was taken over.
  static bool LockWithin(uint32_t* word, uint64_t patience_ms);
  static void Unlock(uint32_t* word);
};

// Scoped hold of a spin lock word.
class SpinGuard {
 public:
  explicit SpinGuard(uint32_t* word) : word_(word) { SpinLock::Lock(word_); }
  ~SpinGuard() { SpinLock::Unlock(word_); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;

 private:
  uint32_t* word_;
};

// Scoped hold of a spin lock word that waits at most patience_ms for it.
class BoundedSpinGuard {
 public:
  BoundedSpinGuard(uint32_t* word, uint64_t patience_ms)
      : word_(word), taken_over_(!SpinLock::LockWithin(word_, patience_ms)) {}
  ~BoundedSpinGuard() { SpinLock::Unlock(word_); }
  BoundedSpinGuard(const BoundedSpinGuard&) = delete;
  BoundedSpinGuard& operator=(const BoundedSpinGuard&) = delete;
  bool taken_over() const { return taken_over_; }

 private:
  uint32_t* word_;
  bool taken_over_;
};

}  // namespace ipc::shm
