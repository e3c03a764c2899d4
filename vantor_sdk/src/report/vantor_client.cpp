/*
 * Stamps each event with the standard fields, wraps it in a request and hands that to the
 * transport manager. Configuration, common parameters and getters live in the process-wide state,
 * which InitSDK fills before it starts the transport. Report prepares and packs the event on the
 * calling thread; only the packed request goes on to the manager.
 */
#include "report/vantor_client.h"

#include "report/device_id.h"
#include "report/transport_mgr.h"
#include "report/utils/ini_store.h"
#include "report/utils/log/log.h"
#include "report/utils/vantorutils.h"
#include "report/vantor_request.h"

#include <atomic>

namespace {
// fetch_add returns the old value, so the first event of a process carries "0". A number is used
// up even when packing later fails, which leaves a gap.
std::atomic<int64_t> g_sequence{0};
}  // namespace

void VantorClient::InitSDK(const VantorConfig& config) {
  SdkState& state = GetSdkState();
  state.config = config;
  if (state.config.debug) state.config.app_key = kDebugAppKey;
  else state.log_silenced = true;
  GetCounterIniPath();
  GetTimestampIniPath();
  TransportMgr::Instance().Start();
  VANTOR_LOG(1, "VantorClient::InitSDK")
      << "sdk init debug:" << (state.config.debug ? "true" : "false")
      << ", db path:" << state.config.db_folder;
}

void VantorClient::UninitSDK() { TransportMgr::Instance().Stop(); }

StringMap VantorClient::PrepareParams(const std::string& event_code, const StringMap& params,
                                      int64_t event_time_ms) {
  StringMap result;
  // Caller values still need the UTF-8 repair; the common ones were repaired in set_common_params.
  utils::MergeParams(result, params, true);
  utils::MergeParams(result, GetSdkState().common_params, false);
  const std::string time_text = std::to_string(event_time_ms);
  // Assignments from here on replace entries of the same name that came from the caller or the
  // common parameters.
  result["event_time"] = time_text;
  result["event_code"] = event_code;
  result["seq"] = std::to_string(g_sequence.fetch_add(1));
  result["log_version"] = "1.1.2.3";
  result["log_id"] = utils::NewLogId();
  result["report_count"] = "0";
  result["platform"] = "win";
  result["A3"] = VantorDeviceId();
  result["A34"] = time_text;
  result["A99"] = "Y";
  result["A100"] = utils::Utf8FromWide(utils::NextLogId());
  result["A50"] = result["A3"];
  result["A67"] = utils::Utf8FromWide(utils::GetProcessFileName());
  result["A88"] = utils::Utf8FromWide(utils::ReadStoredTimestamp());
  // Getters run last and so can replace even the fields set above. A50 was copied earlier and
  // keeps the device id if a getter changes A3.
  for (const auto& [key, getter] : GetSdkState().common_param_getters)
    result[key] = utils::MakeValidUtf8(getter ? getter() : std::string());
  return result;
}

void VantorClient::Report(const std::string& event_code, const StringMap& params,
                          Vantor::RequestPriority priority) {
  try {
    const int64_t now = utils::NowMs();
    StringMap content = PrepareParams(event_code, params, now);
    auto request = std::make_shared<VantorRequest>(event_code, content);
    // The constructor has already packed the event; an empty body means that packing failed.
    if (request->body.empty()) {
      VANTOR_LOG(3, "VantorClient::Report") << "MakeVantorRequest FAILED. event_code: " << event_code;
      return;
    }
    // Both fields must be set before the move, which leaves this pointer empty.
    request->priority = static_cast<int32_t>(priority);
    request->event_time = now;
    TransportMgr::Instance().AddNewRequest(std::move(request));
  } catch (const std::exception&) {
    // Reporting never fails its caller; an event that cannot be made is lost.
  }
}

const std::string& VantorClient::VantorDeviceId() { return DeviceIdText(); }

void VantorClient::set_common_params(const StringMap& params) {
  StringMap& common = GetSdkState().common_params;
  // Adds to the earlier parameters: keys missing from this call keep their values, whereas
  // set_common_param_getters replaces its whole map.
  for (const auto& [key, value] : params) common[key] = utils::MakeValidUtf8(value);
  if (!common.contains("A3")) common["A3"] = VantorDeviceId();
  VANTOR_LOG(1, "VantorClient::set_common_params") << "Live Debug Device Id: " << common["A3"];
}

const StringMap& VantorClient::common_params() { return GetSdkState().common_params; }

void VantorClient::set_common_param_getters(const GetterMap& getters) {
  GetSdkState().common_param_getters = getters;
}

const GetterMap& VantorClient::common_param_getters() {
  return GetSdkState().common_param_getters;
}

const VantorConfig& VantorClient::config() { return GetSdkState().config; }
