#pragma once
// Named mutexes, semaphores and a condition variable made of them, shared by
// name with the peers of a channel.
#include <windows.h>

#include <cstdint>
#include <string>

#include "ipc/shm/shm_segment.h"

namespace ipc::shm {

class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex() { close(); }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool open(const std::string& name);
  // Takes over a mutex abandoned by a peer that died holding it.
  bool lock();
  bool unlock();
  void close();
  bool valid() const { return handle_ != nullptr; }
  HANDLE native() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

class NamedSemaphore {
 public:
  NamedSemaphore() = default;
  ~NamedSemaphore() { close(); }
  NamedSemaphore(const NamedSemaphore&) = delete;
  NamedSemaphore& operator=(const NamedSemaphore&) = delete;

  bool open(const std::string& name);
  bool post(uint32_t count);
  void close();
  bool valid() const { return handle_ != nullptr; }
  HANDLE native() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// The shared counter tells a broadcaster how many threads, in all processes,
// wait on the semaphore; it is touched only under the condition lock.
class NamedCondition {
 public:
  NamedCondition() = default;
  ~NamedCondition() { close(); }
  NamedCondition(const NamedCondition&) = delete;
  NamedCondition& operator=(const NamedCondition&) = delete;

  bool open(const std::string& name, bool global);
  // Releases the held mutex and waits in one step, then takes the mutex again;
  // false on a time-out (0xFFFFFFFF waits forever).
  bool wait(NamedMutex& mutex, uint64_t timeout_ms);
  bool broadcast();
  void close();
  bool valid() const { return sem_.valid() && lock_.valid() && counter_.valid(); }
  // The shared waiting count (for inspection).
  int32_t waiting() const;

 private:
  NamedSemaphore sem_;
  NamedMutex lock_;
  ShmSegment counter_;
};

}  // namespace ipc::shm
