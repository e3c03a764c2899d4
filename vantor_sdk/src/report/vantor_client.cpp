#include "report/vantor_client.h"

#include "report/device_id.h"

void VantorClient::InitSDK(const VantorConfig& config) {
  SdkState& state = GetSdkState();
  state.config = config;
  if (state.config.debug) state.config.app_key = kDebugAppKey;
  else state.log_silenced = true;
}

void VantorClient::UninitSDK() {}

void VantorClient::Report(const std::string&, const StringMap&, Vantor::RequestPriority) {}

StringMap VantorClient::PrepareParams(const std::string&, const StringMap& params, int64_t) {
  return params;
}

const std::string& VantorClient::VantorDeviceId() { return DeviceIdText(); }

void VantorClient::set_common_params(const StringMap& params) {
  StringMap& common = GetSdkState().common_params;
  for (const auto& [key, value] : params) common[key] = value;
  if (!common.contains("A3")) common["A3"] = VantorDeviceId();
}

const StringMap& VantorClient::common_params() { return GetSdkState().common_params; }

void VantorClient::set_common_param_getters(const GetterMap& getters) {
  GetSdkState().common_param_getters = getters;
}

const GetterMap& VantorClient::common_param_getters() {
  return GetSdkState().common_param_getters;
}

const VantorConfig& VantorClient::config() { return GetSdkState().config; }
