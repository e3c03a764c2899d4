#pragma once
// The door from telemetry into the analytics SDK. Production code talks to
// VantorClient; tests put a recorder in its place so they can watch what the
// reporter hands over, on which thread and in which order, without the SDK's
// store and transport.
#include "report/sdk_state.h"
#include "report/vantor_config.h"

#include <string>

namespace quorvex_report {

class SdkClient {
 public:
  virtual ~SdkClient() = default;
  virtual void InitSDK(const VantorConfig& config) = 0;
  virtual void SetCommonParams(const StringMap& params) = 0;
  virtual void SetCommonParamGetters(const GetterMap& getters) = 0;
  virtual void Report(const std::string& event_code, const StringMap& params,
                      Vantor::RequestPriority priority) = 0;
  virtual std::string DeviceId() = 0;
};

// The client in use: VantorClient unless another one was set.
SdkClient& CurrentSdkClient();
// Replaces the client for the rest of the process (nullptr: VantorClient
// again). Set it before anything reports; it is not meant to change while
// reports are in flight.
void SetSdkClient(SdkClient* client);

}  // namespace quorvex_report
