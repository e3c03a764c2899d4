#include "tool/self_update.h"

#include "common/remote/env_info.h"
#include "common/remote/http_request.h"
#include "common/remote/service_hosts.h"
#include "config/global_config.h"
#include "platform/command_line.h"
#include "platform/install_logger.h"
#include "platform/process_util.h"
#include "telemetry/installer_report.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <nlohmann/json.hpp>
#include <windows.h>

#include <filesystem>
#include <map>

namespace {

std::string g_self_update_url;
std::wstring g_installer_path;

struct DownloaderPolicy {
  int32_t need_update = 0;
  int32_t policy_id = 0;
  int32_t supply_id = 0;
  std::string download_url;
};

// A number, or a boolean read as 0 or 1.
int32_t ReadIntOrBool(const nlohmann::json& json, const char* key) {
  const nlohmann::json& value = json.at(key);
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return value.get<int32_t>();
}

DownloaderPolicy DownloaderPolicyFromJson(const nlohmann::json& json) {
  DownloaderPolicy policy;
  policy.need_update = ReadIntOrBool(json, "need_update");
  policy.policy_id = ReadIntOrBool(json, "policy_id");
  policy.supply_id = ReadIntOrBool(json, "supply_id");
  policy.download_url = json.at("download_url").get<std::string>();
  return policy;
}

bool IsFailed(const HttpResponse& response) {
  return response.http_code >= 400 || response.error_code != 0;
}

}  // namespace

std::string SelfUpdateUrl() { return g_self_update_url; }
std::wstring UpdatedInstallerPath() { return g_installer_path; }

std::string BuildDownloaderPolicyRequest() {
  GlobalConfig& config = GlobalConfig::Instance();
  nlohmann::json request;
  request["env_info"] = CollectEnvInfo();
  request["report_data"] = config.report_data_text;
  request["version"] = config.install_config.version.value_or("1.0.0.0");
  return request.dump();
}

bool IsNeedSelfUpdate() {
  const std::string url = remote::UpdateServiceUrl("/pc_kvq/pckvq_get_downloader_policy");
  std::string body;
  try {
    body = BuildDownloaderPolicyRequest();
  } catch (const std::exception& error) {
    INSTALL_LOG("json parse fail, message: {}", error.what());
    return false;
  }
  HttpResponse response = CurlPostJson(url, body);
  if (IsFailed(response) || response.body.empty()) {
    response = HttpPost(url, body, "");
    if (IsFailed(response) || response.body.empty()) {
      INSTALL_LOG("http request fail, error_code: {}, http_code: {}", response.error_code,
                  response.http_code);
      return false;
    }
  }
  try {
    const nlohmann::json answer = nlohmann::json::parse(response.body);
    if (answer.at("msg").get<std::string>() != "SUCCESS") return false;
    const DownloaderPolicy policy = DownloaderPolicyFromJson(answer.at("data"));
    g_self_update_url = policy.download_url;
    return policy.need_update == 1;
  } catch (const nlohmann::json::exception& error) {
    INSTALL_LOG("json parse fail, message: {}", error.what());
    return false;
  }
}

bool Update() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  g_installer_path = fmt::format(L"{}quorvex_installer_{}.exe", temp, ticks % 10000);
  std::error_code ignored;
  std::filesystem::remove(g_installer_path, ignored);

  HttpResponse response = CurlDownloadFile(g_self_update_url, g_installer_path);
  if (IsFailed(response)) {
    response = HttpDownloadFile(g_self_update_url, g_installer_path);
    if (IsFailed(response)) {
      INSTALL_LOG("http download fail, error_code: {}, http_code: {}", response.error_code,
                  response.http_code);
      return false;
    }
  }
  return true;
}

bool LaunchUpdatedInstaller() {
  const std::wstring parameters = BuildCommandLine({{"disable-self-update", "1"}});
  return RunProcessAndWait(g_installer_path, parameters, false, L"", SW_SHOWNORMAL, INFINITE) == 0;
}

bool RunSelfUpdateAtStartup() {
  if (GlobalConfig::Instance().disable_self_update) return false;
  if (!IsNeedSelfUpdate()) return false;
  ReportInstallerUpdate(0, true);
  if (Update() && LaunchUpdatedInstaller()) {
    ReportInstallerUpdate(1, true);
    INSTALL_LOG("self update, exit...");
    return true;
  }
  ReportInstallerUpdate(1, false);
  return false;
}
