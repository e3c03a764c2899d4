/*
 * Posts a JSON description of this machine and channel to the update service and turns the answer
 * into component information. RequestClientUpdateInfo repeats the libcurl request, falls back to
 * one WinHttp request, and parses whichever body arrived. A failure returns nullopt and leaves its
 * reason in GlobalConfig, so the two results have to be read together.
 */
#include "tool/client_update_fetcher.h"

#include "common/remote/env_info.h"
#include "common/remote/http_request.h"
#include "common/remote/service_hosts.h"
#include "config/exit_code.h"
#include "config/global_config.h"
#include "platform/install_logger.h"
#include "platform/process_util.h"
#include "telemetry/sdk_client.h"

#include <atomic>

namespace {

// At the default interval, fifteen failures can spend 30 seconds in pauses, on top of the network
// time.
constexpr int kCurlAttempts = 15;
std::atomic<int> g_retry_interval_ms{2000};

// An empty body fails even with status 200, since there would be nothing to parse.
bool IsFailedJsonResponse(const HttpResponse& response) {
  return response.http_code >= 400 || response.error_code != 0 || response.body.empty();
}

}  // namespace

void SetUpdateRetryIntervalForTesting(int milliseconds) { g_retry_interval_ms = milliseconds; }

std::string BuildClientUpdateRequest() {
  GlobalConfig& config = GlobalConfig::Instance();
  nlohmann::json request;
  request["guid"] = quorvex_report::CurrentSdkClient().DeviceId();
  request["scene"] = 2;
  // An unset channel is sent as 2000.
  request["supply_channel"] = static_cast<uint32_t>(config.install_config.channel_id.value_or(2000));
  request["oem_type"] = 0;
  request["env_info"] = CollectEnvInfo();
  return request.dump();
}

std::optional<data::ClientUpdateInfo> RequestClientUpdateInfo() {
  GlobalConfig& config = GlobalConfig::Instance();
  std::string body;
  // dump() throws when a string is not valid UTF-8; the request is then given up before any
  // network call.
  try {
    body = BuildClientUpdateRequest();
  } catch (const std::exception& error) {
    INSTALL_LOG("post data json dump fail, message: {}", error.what());
    SetFailureExitCode(104);
    return std::nullopt;
  }
  const std::string url = remote::UpdateServiceUrl("/v3/pckvq_client_update");

  HttpResponse response;
  // The response is captured by reference, so the last attempt's result is still there for the
  // check below.
  RetryCall(
      [&] {
        response = CurlPostJson(url, body);
        INSTALL_LOG("retry update api, http code: {} error code: {}", response.http_code,
                    response.error_code);
        return !IsFailedJsonResponse(response);
      },
      kCurlAttempts, g_retry_interval_ms.load());

  if (IsFailedJsonResponse(response)) {
    // Recorded before the fallback runs: if both fail, slots 0 and 1 describe libcurl and slots 2
    // and 3 describe WinHttp.
    SetFailureExitCode(1);
    config.SetDetailCode(0, response.http_code);
    config.SetDetailCode(1, response.error_code);
    INSTALL_LOG("curl post error, httpcode {}, errorcode {}", response.http_code, response.error_code);
    response = HttpPost(url, body, "");
    if (IsFailedJsonResponse(response)) {
      config.SetDetailCode(2, response.http_code);
      config.SetDetailCode(3, response.error_code);
      INSTALL_LOG("winhttp post error, httpcode {}, errorcode {}", response.http_code,
                  response.error_code);
      return std::nullopt;
    }
    // The fallback succeeded, so the libcurl failure must not show up in a later report.
    ClearRecoveredExitCode(1);
    config.SetDetailCode(0, 0);
    config.SetDetailCode(1, 0);
  }

  try {
    const nlohmann::json answer = nlohmann::json::parse(response.body);
    // Compared as JSON, so the string "0" is not accepted as success. A missing key makes at()
    // throw, which ends in the handler below with the same exit code 6.
    if (answer.at("code") != nlohmann::json(0)) {
      SetFailureExitCode(6);
      return std::nullopt;
    }
    data::ClientUpdateInfo info;
    ClientUpdateInfoFromJson(answer.at("data"), info);
    if (info.components.empty()) {
      SetFailureExitCode(6);
      return std::nullopt;
    }
    return info;
  } catch (const nlohmann::json::exception& error) {
    INSTALL_LOG("json parse fail, {}", error.what());
    SetFailureExitCode(6);
    return std::nullopt;
  }
}
