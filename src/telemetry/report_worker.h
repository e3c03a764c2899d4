#pragma once
// The reporter's queue of report tasks and the one thread that runs them.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvex_report {

class ReportWorker {
 public:
  using Task = std::function<void()>;

  // Starts the worker thread; throws std::system_error when it cannot.
  ReportWorker();
  ~ReportWorker();
  ReportWorker(const ReportWorker&) = delete;
  ReportWorker& operator=(const ReportWorker&) = delete;

  // Appends a task at the back of the queue and wakes the thread.
  void Push(Task task);

  // Lets the thread finish every queued task, joins it and frees the worker.
  // A null worker is fine. Never call it on the worker's own thread.
  static void Destroy(std::unique_ptr<ReportWorker> worker);

 private:
  static void Run(ReportWorker* worker);
  void StopAndJoin();

  std::mutex mutex_;
  std::condition_variable condition_;
  std::atomic<bool> stop_{false};
  std::deque<Task> tasks_;
  std::vector<std::thread> threads_;
};

}  // namespace quorvex_report
