#pragma once
// Moves reported events into the event store and out to the collector: one
// transport thread polling every 300 ms, uploads on the worker pool.
#include <windows.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class RequestStorage;
class VantorRequest;

class TransportMgr {
 public:
  static TransportMgr& Instance();

  void Start();
  void Stop();
  bool running() const { return running_.load(); }

  // Called on a worker at the end of an attempt; the outcome is handled on
  // the transport thread.
  void PostSucceeded(std::shared_ptr<VantorRequest> request);
  void PostFailed(std::shared_ptr<VantorRequest> request);

  // Filled by VantorClient::Report.
  void AddNewRequest(std::shared_ptr<VantorRequest> request);

  ~TransportMgr();

 private:
  TransportMgr();
  void Run();
  void InitDB();
  void StoreNewRequests();
  void SelectBatch();
  void Dispatch(const std::shared_ptr<VantorRequest>& request);
  void OnRequestSucceeded(const std::shared_ptr<VantorRequest>& request);
  void OnRequestFailed(const std::shared_ptr<VantorRequest>& request);
  void RemoveInFlight(const std::shared_ptr<VantorRequest>& request);
  void StopSteps();

  std::atomic<bool> ready_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> done_{false};
  HANDLE idle_event_;
  HANDLE wake_event_;  // cuts the poll short when the transport stops
  std::thread thread_;
  std::mutex continuation_mutex_;
  std::list<std::function<void()>> continuations_;
  std::mutex new_events_mutex_;
  std::list<std::shared_ptr<VantorRequest>> new_events_;
  std::list<std::shared_ptr<VantorRequest>> batch_;
  std::list<std::shared_ptr<VantorRequest>> in_flight_;
  std::shared_ptr<RequestStorage> storage_;
  bool selection_started_ = false;
  std::chrono::steady_clock::time_point last_selection_;
};
