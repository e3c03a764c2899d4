#include "tool/self_update.h"

#include "common/remote/env_info.h"
#include "common/remote/http_request.h"
#include "common/remote/service_hosts.h"
#include "config/global_config.h"
#include "platform/command_line.h"
#include "platform/install_logger.h"
#include "platform/process_util.h"
#include "platform/scoped_handle.h"
#include "telemetry/installer_report.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <nlohmann/json.hpp>
#include <windows.h>

#include <cctype>
#include <filesystem>
#include <map>

namespace {

std::string g_self_update_url;
std::wstring g_installer_path;
// Held from the end of a successful download until the start: nobody else
// can write, replace or delete the file in between.
platform::ScopedHandle g_installer_lock;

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

// The program to start comes only from a web server: libcurl would also
// read file://, smb:// and the like.
bool IsWebUrl(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos || colon + 3 == url.size()) return false;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https";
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
  g_installer_lock.Reset();
  if (!IsWebUrl(g_self_update_url)) {
    INSTALL_LOG("self update url refused: {}", g_self_update_url);
    return false;
  }
  std::error_code ignored;
  std::filesystem::remove(g_installer_path, ignored);

  // The file is made here, so a file someone else left under the name is
  // never taken for the download. Until the lock below nobody may delete or
  // rename it; the two download helpers open it for writing beside this.
  const platform::ScopedHandle pin(::CreateFileW(g_installer_path.c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!pin) {
    INSTALL_LOG("self update file cannot be made, error_code: {}", ::GetLastError());
    return false;
  }
  HttpResponse response = CurlDownloadFile(g_self_update_url, g_installer_path);
  if (IsFailed(response)) {
    response = HttpDownloadFile(g_self_update_url, g_installer_path);
    if (IsFailed(response)) {
      INSTALL_LOG("http download fail, error_code: {}, http_code: {}", response.error_code,
                  response.http_code);
      return false;
    }
  }
  // Refused while anybody else still has the file open for writing.
  g_installer_lock.Reset(::CreateFileW(g_installer_path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!g_installer_lock) {
    INSTALL_LOG("self update file cannot be locked, error_code: {}", ::GetLastError());
    return false;
  }
  return true;
}

bool LaunchUpdatedInstaller() {
  if (!g_installer_lock) return false;  // only a file this process downloaded is started
  const std::wstring parameters = BuildCommandLine({{"disable-self-update", "1"}});
  const bool started =
      RunProcessAndWait(g_installer_path, parameters, false, L"", SW_SHOWNORMAL, INFINITE) == 0;
  g_installer_lock.Reset();
  return started;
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
