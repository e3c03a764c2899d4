/*
 * Takes a lock word by exchanging 1 into it and waits longer between tries as they fail. Acquire
 * and release order make one holder's writes visible to the next.
 */
#include "ipc/shm/spin_lock.h"

#include <windows.h>

#include <atomic>
#include <chrono>

namespace ipc::shm {

void Backoff(unsigned& k) {
  // Tries 0 to 3 return at once, 4 to 15 pause the processor, 16 to 31 yield the thread.
  if (k < 4) {
    ++k;
  } else if (k < 16) {
    __builtin_ia32_pause();
    ++k;
  } else if (k < 32) {
    ::SwitchToThread();
    ++k;
  } else {
    const auto start = std::chrono::steady_clock::now();
    do {
      ::Sleep(1);
    } while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1));
  }
}

void SpinLock::Lock(uint32_t* word) {
  std::atomic_ref<uint32_t> w(*word);
  for (unsigned k = 0; w.exchange(1, std::memory_order_acquire) != 0;) Backoff(k);
}

bool SpinLock::LockWithin(uint32_t* word, uint64_t patience_ms) {
  std::atomic_ref<uint32_t> w(*word);
  const uint64_t since = ::GetTickCount64();
  for (unsigned k = 0; w.exchange(1, std::memory_order_acquire) != 0;) {
    // The word already holds 1, so taking over needs no write, and the caller must unlock after
    // false too.
    if (::GetTickCount64() - since >= patience_ms) return false;  // held by us from here on
    Backoff(k);
  }
  return true;
}

void SpinLock::Unlock(uint32_t* word) {
  std::atomic_ref<uint32_t>(*word).store(0, std::memory_order_release);
}

}  // namespace ipc::shm
