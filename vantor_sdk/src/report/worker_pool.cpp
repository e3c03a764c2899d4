/*
 * Runs posted tasks on a fixed set of threads that take them from one queue, oldest first. One
 * mutex guards the queue and the stop flag, another keeps Start and Stop from overlapping. Stop
 * joins the threads, so a task must not call it.
 */
#include "report/worker_pool.h"

#include <winsock2.h>

VantorWorkerPool& VantorWorkerPool::Instance() {
  // Never destroyed: workers may still be parked in it while the process's
  // static objects go away.
  static VantorWorkerPool* pool = new VantorWorkerPool();
  return *pool;
}

uint32_t VantorWorkerPool::WorkerCountFor(unsigned hardware_threads) {
  if (hardware_threads <= 2) return 2;
  if (hardware_threads == 3) return 3;
  return 4;
}

VantorWorkerPool::VantorWorkerPool()
    : worker_count_(WorkerCountFor(std::thread::hardware_concurrency())) {}

void VantorWorkerPool::Start(uint32_t workers) {
  std::lock_guard control(control_mutex_);
  if (started_.exchange(true)) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  for (uint32_t i = 0; i < workers; ++i) threads_.emplace_back([this] { WorkerMain(); });
}

void VantorWorkerPool::Stop() {
  std::lock_guard control(control_mutex_);
  if (!started_.exchange(false)) return;
  {
    std::lock_guard lock(mutex_);
    // Set under the queue's mutex, so no worker can miss the wake-up between testing the flag and
    // going to sleep.
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
}

void VantorWorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

bool VantorWorkerPool::Pop(std::function<void()>& task) {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
  // Stopping wins over waiting tasks, which stay queued for a later Start.
  if (stop_) return false;
  task = std::move(tasks_.front());
  tasks_.pop_front();
  return true;
}

void VantorWorkerPool::WorkerMain() {
  WSADATA data;
  ::WSAStartup(0x0102, &data);
  for (;;) {
    std::function<void()> task;
    if (Pop(task)) {
      // A task popped just as Stop begins is dropped without running.
      if (!started_.load()) break;
      task();
    }
    if (!started_.load()) break;
  }
  ::WSACleanup();
}
