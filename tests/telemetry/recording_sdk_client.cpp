/*
 * Records what the reporter hands to its SDK. A report is counted on arrival, can be held there,
 * is then merged with the common parameters and the getters' answers, and is stored last; tests
 * can wait for the arrival or for the stored event. One mutex guards the shared state, and one
 * condition variable signals both counts and the end of a hold.
 */
#include "recording_sdk_client.h"

#include <chrono>

namespace telemetry_test {

RecordingSdkClient::RecordingSdkClient() { quorvex_report::SetSdkClient(this); }

// Clears the global pointer without waiting for reports in progress, so reporting has to be over
// by then.
RecordingSdkClient::~RecordingSdkClient() { quorvex_report::SetSdkClient(nullptr); }

void RecordingSdkClient::InitSDK(const VantorConfig& config) {
  std::lock_guard lock(mutex_);
  configs_.push_back(config);
}

// Adds to earlier parameters and overwrites equal keys, whereas SetCommonParamGetters replaces the
// whole map.
void RecordingSdkClient::SetCommonParams(const StringMap& params) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : params) common_[key] = value;
}

void RecordingSdkClient::SetCommonParamGetters(const GetterMap& getters) {
  std::lock_guard lock(mutex_);
  getters_ = getters;
}

void RecordingSdkClient::Report(const std::string& event_code, const StringMap& params,
                                Vantor::RequestPriority priority) {
  RecordedEvent event;
  event.code = event_code;
  event.params = params;
  event.priority = static_cast<int32_t>(priority);
  event.thread_id = ::GetCurrentThreadId();
  GetterMap getters;
  {
    std::unique_lock lock(mutex_);
    // Counted before the hold, so WaitForArrivals can return while the report is still held. The
    // wait gives up the mutex, which lets Release in.
    ++arrivals_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    event.merged = params;
    for (const auto& [key, value] : common_) event.merged[key] = value;
    // Copied so that the getters run without the mutex; one that called back into this object
    // would otherwise block on it.
    getters = getters_;
  }
  // The SDK calls the getters on the reporting thread, outside its own locks.
  for (const auto& [key, getter] : getters) event.merged[key] = getter();
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  changed_.notify_all();
}

void RecordingSdkClient::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void RecordingSdkClient::Release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

// Returns false if the count is not reached in time.
bool RecordingSdkClient::WaitForArrivals(size_t count, unsigned timeout_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return arrivals_ >= count; });
}

bool RecordingSdkClient::WaitForEvents(size_t count, unsigned timeout_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return events_.size() >= count; });
}

std::vector<RecordedEvent> RecordingSdkClient::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<VantorConfig> RecordingSdkClient::configs() const {
  std::lock_guard lock(mutex_);
  return configs_;
}

StringMap RecordingSdkClient::common_params() const {
  std::lock_guard lock(mutex_);
  return common_;
}

size_t RecordingSdkClient::init_count() const {
  std::lock_guard lock(mutex_);
  return configs_.size();
}

}  // namespace telemetry_test
