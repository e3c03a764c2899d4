/*
 * Forwards telemetry calls to the static functions of VantorClient, through a process-wide pointer
 * that can name another client instead. The pointer is read anew on each CurrentSdkClient call.
 */
#include "telemetry/sdk_client.h"

#include "report/vantor_client.h"

#include <atomic>

namespace quorvex_report {
namespace {

class VantorSdkClient final : public SdkClient {
 public:
  void InitSDK(const VantorConfig& config) override { VantorClient::InitSDK(config); }
  void SetCommonParams(const StringMap& params) override {
    VantorClient::set_common_params(params);
  }
  void SetCommonParamGetters(const GetterMap& getters) override {
    VantorClient::set_common_param_getters(getters);
  }
  void Report(const std::string& event_code, const StringMap& params,
              Vantor::RequestPriority priority) override {
    VantorClient::Report(event_code, params, priority);
  }
  std::string DeviceId() override { return VantorClient::VantorDeviceId(); }
};

VantorSdkClient& RealClient() {
  static VantorSdkClient client;
  return client;
}

// Null selects the real client. The pointer does not own its target, which must outlive its use.
std::atomic<SdkClient*> g_client{nullptr};

}  // namespace

SdkClient& CurrentSdkClient() {
  // Pairs with the release store in SetSdkClient, so a thread that sees the pointer also sees the
  // finished object.
  SdkClient* client = g_client.load(std::memory_order_acquire);
  return client != nullptr ? *client : RealClient();
}

void SetSdkClient(SdkClient* client) { g_client.store(client, std::memory_order_release); }

}  // namespace quorvex_report
