#pragma once
// The process-wide pool of upload workers: two to four threads, each running
// one upload attempt at a time.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class VantorWorkerPool {
 public:
  static VantorWorkerPool& Instance();
  // 2 for up to two hardware threads (or an unknown count), 3 for three, 4 beyond.
  static uint32_t WorkerCountFor(unsigned hardware_threads);

  uint32_t worker_count() const { return worker_count_; }
  void Start(uint32_t workers);
  void Stop();
  void Post(std::function<void()> task);

 private:
  VantorWorkerPool();
  void WorkerMain();
  bool Pop(std::function<void()>& task);

  const uint32_t worker_count_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::mutex control_mutex_;
  std::atomic<bool> started_{false};
};
