#pragma once
// A stand-in of the analytics SDK that records what the reporter hands it.
// Like the SDK it merges each event's parameters with the common parameters
// and calls every getter on the reporting thread, so tests see the final key
// set too. Holding it makes every Report wait until released, which keeps
// the reporter's worker busy with its first event.
#include "telemetry/sdk_client.h"

#include <windows.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace telemetry_test {

struct RecordedEvent {
  std::string code;
  StringMap params;  // as handed over
  StringMap merged;  // with the common parameters and the getters' values
  int32_t priority = -1;
  DWORD thread_id = 0;
};

class RecordingSdkClient : public quorvex_report::SdkClient {
 public:
  // Installs itself as the process's SDK client; the destructor restores the real one.
  RecordingSdkClient();
  ~RecordingSdkClient() override;

  void InitSDK(const VantorConfig& config) override;
  void SetCommonParams(const StringMap& params) override;
  void SetCommonParamGetters(const GetterMap& getters) override;
  void Report(const std::string& event_code, const StringMap& params,
              Vantor::RequestPriority priority) override;
  std::string DeviceId() override { return device_id; }

  void Hold();
  void Release();
  // Waits until `count` events have arrived at Report (held ones included).
  bool WaitForArrivals(size_t count, unsigned timeout_ms = 5000);
  // Waits until `count` events are recorded: an arrived event is recorded
  // only after its getters ran, on the thread that reported it.
  bool WaitForEvents(size_t count, unsigned timeout_ms = 5000);

  std::vector<RecordedEvent> events() const;
  std::vector<VantorConfig> configs() const;
  StringMap common_params() const;
  size_t init_count() const;

  std::string device_id = "0123456789abcdef0123456789abcdef";

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  size_t arrivals_ = 0;
  std::vector<RecordedEvent> events_;
  std::vector<VantorConfig> configs_;
  StringMap common_;
  GetterMap getters_;
};

}  // namespace telemetry_test
