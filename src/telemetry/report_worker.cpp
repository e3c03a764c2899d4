#include "telemetry/report_worker.h"

#include <utility>

namespace quorvex_report {

ReportWorker::ReportWorker() { threads_.emplace_back(&ReportWorker::Run, this); }

ReportWorker::~ReportWorker() { StopAndJoin(); }

void ReportWorker::Push(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  condition_.notify_one();
}

void ReportWorker::Destroy(std::unique_ptr<ReportWorker> worker) {
  if (!worker) return;
  worker->StopAndJoin();
}

void ReportWorker::StopAndJoin() {
  {
    // Under the mutex so a thread that has just found the queue empty cannot
    // miss the wake-up between its check and its wait.
    std::lock_guard lock(mutex_);
    stop_.exchange(true);
  }
  condition_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void ReportWorker::Run(ReportWorker* worker) {
  std::unique_lock lock(worker->mutex_);
  for (;;) {
    worker->condition_.wait(lock,
                            [worker] { return !worker->tasks_.empty() || worker->stop_.load(); });
    // A stop request still lets every queued task run first.
    if (worker->tasks_.empty()) return;
    Task task = std::move(worker->tasks_.front());
    worker->tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
  }
}

}  // namespace quorvex_report
