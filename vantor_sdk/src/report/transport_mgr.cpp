/*
 * Carries each request from new_events_ through batch_ and in_flight_ to the worker pool, then
 * handles its outcome as a continuation that either drops it or sends it again. The loop in Run
 * does this work on one thread, so batch_, in_flight_ and storage_ have no lock, while the two
 * lists filled from outside have a mutex each. Start waits until storage has been set up. Stopping
 * first lets the loop drain for a limited time, then ends it.
 */
#include "report/transport_mgr.h"

#include "report/sdk_state.h"
#include "report/storage.h"
#include "report/utils/log/log.h"
#include "report/vantor_request.h"
#include "report/worker_pool.h"

#include <system_error>

TransportMgr& TransportMgr::Instance() {
  static TransportMgr manager;
  return manager;
}

// Both events are manual-reset and start unsignaled, so once set they stay set until someone
// resets them.
TransportMgr::TransportMgr()
    : idle_event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      wake_event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

TransportMgr::~TransportMgr() {
  if (!stopped_.load()) StopSteps();
  if (idle_event_) ::CloseHandle(idle_event_);
  if (wake_event_) ::CloseHandle(wake_event_);
}

void TransportMgr::Start() {
  // The exchange lets only the first caller through while the transport is running, so a second
  // thread is not started.
  if (running_.exchange(true)) return;
  if (wake_event_) ::ResetEvent(wake_event_);
  thread_ = std::thread([this] { Run(); });
  VantorWorkerPool& pool = VantorWorkerPool::Instance();
  pool.Stop();
  pool.Start(pool.worker_count());
  while (!ready_.load()) ::Sleep(0);
}

void TransportMgr::Stop() {
  if (stopped_.load()) return;
  StopSteps();
}

void TransportMgr::StopSteps() {
  running_ = false;
  // Without the wake the program's exit waits out the rest of a poll.
  if (wake_event_) ::SetEvent(wake_event_);
  // A negative setting becomes 0, meaning no wait. Cast directly, -1 would turn into 0xFFFFFFFF,
  // which Windows takes as an endless wait.
  const int32_t wait_ms = GetSdkState().config.stop_wait_ms;
  if (thread_.joinable())  // nothing to drain when the transport never ran
    ::WaitForSingleObject(idle_event_, wait_ms < 0 ? 0 : static_cast<DWORD>(wait_ms));
  // Raised only after the wait, because it ends the loop even with requests still in flight.
  done_ = true;
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    thread_.join();
  }
  // Comes after the join, when the transport thread can no longer post work to the pool.
  VantorWorkerPool::Instance().Stop();
  stopped_ = true;
}

void TransportMgr::AddNewRequest(std::shared_ptr<VantorRequest> request) {
  std::lock_guard lock(new_events_mutex_);
  new_events_.push_back(std::move(request));
}

void TransportMgr::PostSucceeded(std::shared_ptr<VantorRequest> request) {
  std::lock_guard lock(continuation_mutex_);
  // The lambda holds its own shared_ptr, which keeps the request alive until the transport thread
  // runs it.
  continuations_.push_back([this, request] { OnRequestSucceeded(request); });
}

void TransportMgr::PostFailed(std::shared_ptr<VantorRequest> request) {
  std::lock_guard lock(continuation_mutex_);
  continuations_.push_back([this, request] { OnRequestFailed(request); });
}

void TransportMgr::InitDB() {
  const VantorConfig& config = GetSdkState().config;
  if (config.storage_enabled) {
    storage_ = std::make_shared<RequestStorage>();
    if (!storage_->Init(config.db_folder, config)) {
      VANTOR_LOG(3, "TransportMgr::InitDB") << "Storage init failed";
      storage_.reset();
    }
  }
  // Set even when storage is off or failed to open, since Start spins on it. Requests then live in
  // memory only.
  ready_ = true;
}

void TransportMgr::Run() {
  InitDB();
  const uint32_t workers = VantorWorkerPool::Instance().worker_count();
  while (true) {
    std::list<std::function<void()>> taken;
    {
      std::lock_guard lock(continuation_mutex_);
      // Swapping the list out keeps the lock short, so workers can post outcomes while the
      // handlers run. Those wait for the next pass.
      taken.swap(continuations_);
    }
    for (auto& continuation : taken) continuation();

    if (running_.load()) {
      StoreNewRequests();
      SelectBatch();
    }
    // At most one request per worker is out at a time. With 4 workers and 3 in flight, one more is
    // sent and the rest stay in batch_.
    while (!batch_.empty() && in_flight_.size() < workers) {
      auto request = batch_.front();
      batch_.pop_front();
      in_flight_.push_back(request);
      Dispatch(request);
    }
    if (running_.load()) {
      if (wake_event_)
        ::WaitForSingleObjectEx(wake_event_, 300, TRUE);
      else
        ::SleepEx(300, TRUE);
    } else {
      // While stopping, late arrivals are still taken in, but SelectBatch is no longer called, so
      // the backlog in storage cannot prolong the exit.
      StoreNewRequests();
      if (batch_.empty() && in_flight_.empty()) {
        ::SetEvent(idle_event_);
        break;
      }
    }
    if (done_.load()) break;
  }
  // Picks up requests that arrived too late for the loop. They are recorded with false, where
  // StoreNewRequests passes true for those it also queues for sending.
  std::list<std::shared_ptr<VantorRequest>> remaining;
  {
    std::lock_guard lock(new_events_mutex_);
    remaining.swap(new_events_);
  }
  if (storage_) {
    for (auto& request : remaining) {
      int64_t row_id = 0;
      if (storage_->RecordRequest(*request, false, row_id)) request->row_id = row_id;
    }
  }
}

void TransportMgr::StoreNewRequests() {
  std::list<std::shared_ptr<VantorRequest>> taken;
  {
    std::lock_guard lock(new_events_mutex_);
    taken.swap(new_events_);
  }
  for (auto& request : taken) {
    if (storage_) {
      int64_t row_id = 0;
      if (storage_->RecordRequest(*request, true, row_id)) request->row_id = row_id;
    }
    // Queued whether or not recording worked, so a storage failure does not stop the upload.
    batch_.push_back(request);
  }
}

void TransportMgr::SelectBatch() {
  if (!storage_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!selection_started_) {
    selection_started_ = true;
    last_selection_ = now;
  }
  // The cast drops fractions, so 4.9 seconds counts as 4 and returns. The first call only starts
  // the clock, which puts the first load at least five seconds later.
  if (std::chrono::duration_cast<std::chrono::seconds>(now - last_selection_).count() < 5) return;
  last_selection_ = now;
  const int64_t free_workers = static_cast<int64_t>(VantorWorkerPool::Instance().worker_count()) -
                               static_cast<int64_t>(in_flight_.size());
  // Storage is asked only when the queue cannot fill the free workers. With 4 workers and 3 in
  // flight, one is free, so batch_ must be empty.
  if (static_cast<int64_t>(batch_.size()) < free_workers) storage_->LoadPendingRequests(batch_);
}

void TransportMgr::Dispatch(const std::shared_ptr<VantorRequest>& request) {
  VantorWorkerPool::Instance().Post([request] { request->Run(); });
}

void TransportMgr::OnRequestSucceeded(const std::shared_ptr<VantorRequest>& request) {
  if (storage_) storage_->DeleteRequest(request->row_id);
  RemoveInFlight(request);
  utils::LogRequest("Request_Succeed", request);
}

void TransportMgr::OnRequestFailed(const std::shared_ptr<VantorRequest>& request) {
  // The count must be in the content before Pack runs, so that the next attempt carries it.
  request->content["report_count"] = std::to_string(request->report_count);
  request->Pack();
  // Counts 1 and 2 go out again at once and keep their place in in_flight_, so a retry still uses
  // up a worker slot. At 3 the request leaves the list and is stored as failed.
  if (request->report_count < 3) {
    if (storage_) storage_->UpdateRequest(*request);
    Dispatch(request);
  } else {
    RemoveInFlight(request);
    if (storage_) storage_->UpdateFailedRequest(*request);
  }
  utils::LogRequest("Request_Failed", request);
}

void TransportMgr::RemoveInFlight(const std::shared_ptr<VantorRequest>& request) {
  for (auto it = in_flight_.begin(); it != in_flight_.end(); ++it) {
    if ((*it)->row_id == request->row_id) {
      in_flight_.erase(it);
      return;
    }
  }
}
