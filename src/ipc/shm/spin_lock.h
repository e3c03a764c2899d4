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

}  // namespace ipc::shm
