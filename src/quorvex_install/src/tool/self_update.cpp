#include "tool/self_update.h"

#include "common/remote/env_info.h"
#include "common/remote/http_request.h"
#include "common/remote/request_bound.h"
#include "common/remote/service_hosts.h"
#include "config/global_config.h"
#include "platform/command_line.h"
#include "platform/install_logger.h"
#include "platform/private_folder.h"
#include "platform/process_util.h"
#include "platform/protected_files.h"
#include "platform/scoped_handle.h"
#include "platform/windows_helpers.h"
#include "tool/installer_signature.h"
#include "telemetry/installer_report.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <nlohmann/json.hpp>
#include <windows.h>
#include <bcrypt.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace {

std::string g_self_update_url;
std::wstring g_installer_path;
// Held from the end of a successful download until the start: nobody else
// can write, replace or delete the file in between.
platform::ScopedHandle g_installer_lock;
// The folder it lands in, held from its creation until the start: nobody can
// rename it away and put another folder, with other files, under its name.
platform::ScopedHandle g_folder_lock;
std::function<void(const std::wstring&)> g_between_download_and_lock_for_testing;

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

// The program to start comes only from a web server over verified TLS:
// libcurl would also read file://, smb:// and the like, and a plain http
// answer can come from anyone on the way. Only a test build fetches it over
// http from its loopback stand-in.
bool IsAllowedInstallerUrl(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos || colon + 3 == url.size()) return false;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "https" || (scheme == "http" && remote::TestRelaxationsAllowed());
}

std::wstring RunningInstallerPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

// Opened as the process starts (see RunningInstallerFile); while it is held
// others may only read it.
platform::ScopedHandle& RunningInstallerHold() {
  static platform::ScopedHandle file = platform::OpenFileDenyingWriters(RunningInstallerPath());
  return file;
}
[[maybe_unused]] const bool g_running_installer_opened = RunningInstallerHold().IsValid();

// The file's identity on its volume: the volume and the file index.
std::optional<std::tuple<DWORD, DWORD, DWORD>> FileIdentity(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return std::nullopt;
  return std::make_tuple(info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
}

// A folder of its own in the temporary folder, with a name nobody can guess,
// made here (an existing one is never taken) with a protected access list:
// only administrators and the system when this installer runs elevated, so a
// program of the same user without elevation cannot write into it; the user
// and the system otherwise. The owner gets no implicit right to change it.
// It is held (`hold`) from the moment it exists.
std::wstring MakePrivateFolder(platform::ScopedHandle& hold) {
  return platform::CreatePrivateTempFolder(L"quorvex_update_", hold);
}

// SHA-256 of the whole file behind the handle, read from its start.
std::string FileDigest(HANDLE file) {
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN)) return {};
  BCRYPT_ALG_HANDLE algorithm_handle = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm_handle, BCRYPT_SHA256_ALGORITHM,
                                                    nullptr, 0)))
    return {};
  const auto close_algorithm = [](BCRYPT_ALG_HANDLE h) { ::BCryptCloseAlgorithmProvider(h, 0); };
  const std::unique_ptr<void, decltype(close_algorithm)> algorithm(algorithm_handle,
                                                                   close_algorithm);
  BCRYPT_HASH_HANDLE hash_handle = nullptr;
  if (!BCRYPT_SUCCESS(
          ::BCryptCreateHash(algorithm.get(), &hash_handle, nullptr, 0, nullptr, 0, 0)))
    return {};
  const auto destroy_hash = [](BCRYPT_HASH_HANDLE h) { ::BCryptDestroyHash(h); };
  const std::unique_ptr<void, decltype(destroy_hash)> hash(hash_handle, destroy_hash);
  std::vector<unsigned char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    if (!BCRYPT_SUCCESS(::BCryptHashData(hash.get(), buffer.data(), read, 0))) {
      ok = false;
      break;
    }
  }
  unsigned char digest[32] = {};
  ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash.get(), digest, sizeof(digest), 0));
  return ok ? std::string(reinterpret_cast<char*>(digest), sizeof(digest)) : std::string();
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

namespace {

bool DownloadUpdatedInstaller() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const std::wstring name = fmt::format(L"quorvex_installer_{}.exe", ticks % 10000);
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  g_installer_path = std::wstring(temp) + name;
  g_installer_lock.Reset();
  g_folder_lock.Reset();
  if (!IsAllowedInstallerUrl(g_self_update_url)) {
    INSTALL_LOG("self update url refused: {}", g_self_update_url);
    return false;
  }
  const std::wstring folder = MakePrivateFolder(g_folder_lock);
  if (folder.empty()) {
    INSTALL_LOG("self update folder cannot be made, error_code: {}", ::GetLastError());
    return false;
  }
  g_installer_path = folder + L"\\" + name;

  // Made here in the new folder and held with a share mode that lets nobody
  // else write it while it downloads; both back-ends write through this handle.
  platform::ScopedHandle writer(::CreateFileW(g_installer_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                              nullptr));
  if (!writer) {
    INSTALL_LOG("self update file cannot be made, error_code: {}", ::GetLastError());
    return false;
  }
  HttpResponse response = CurlDownloadToFile(g_self_update_url, writer.Get());
  if (!DownloadSucceeded(response)) {
    response = HttpDownloadToFile(g_self_update_url, writer.Get());
    if (!DownloadSucceeded(response)) {
      INSTALL_LOG("http download fail, error_code: {}, http_code: {}", response.error_code,
                  response.http_code);
      return false;
    }
  }
  const std::string downloaded = FileDigest(writer.Get());
  const auto written = FileIdentity(writer.Get());
  // The write handle has to go before the file can be started; the read-only
  // lock below is refused while anybody else still has it open for writing,
  // and it must hold the very file that was written (not another put under
  // its name meanwhile, whatever its bytes), with what was downloaded.
  writer.Reset();
  if (g_between_download_and_lock_for_testing) g_between_download_and_lock_for_testing(g_installer_path);
  g_installer_lock = platform::OpenFileDenyingWriters(g_installer_path);
  if (!g_installer_lock) {
    INSTALL_LOG("self update file cannot be locked, error_code: {}", ::GetLastError());
    return false;
  }
  if (!written || FileIdentity(g_installer_lock.Get()) != written) {
    INSTALL_LOG("self update file is not the one written");
    return false;
  }
  if (downloaded.empty() || FileDigest(g_installer_lock.Get()) != downloaded) {
    INSTALL_LOG("self update file changed after its download");
    return false;
  }
  return true;
}

}  // namespace

bool Update() {
  if (DownloadUpdatedInstaller()) return true;
  // Nothing of a failed download is started: the locks go with it.
  g_installer_lock.Reset();
  g_folder_lock.Reset();
  return false;
}

bool LaunchUpdatedInstaller() {
  if (!g_installer_lock) return false;  // only a file this process downloaded is started
  std::string why;
  if (!MayHandOver(RunningInstallerFile(), g_installer_path, g_installer_lock.Get(), why)) {
    INSTALL_LOG("self update installer refused: {}", why);
    g_installer_lock.Reset();
    g_folder_lock.Reset();
    return false;
  }
  const std::wstring parameters = BuildCommandLine({{"disable-self-update", "1"}});
  const bool started =
      RunProcessAndWait(g_installer_path, parameters, false, L"", SW_SHOWNORMAL, INFINITE) == 0;
  g_installer_lock.Reset();
  g_folder_lock.Reset();
  return started;
}

HANDLE RunningInstallerFile() { return RunningInstallerHold().Get(); }

void SetRunningInstallerForTesting(const std::wstring& path) {
  RunningInstallerHold() =
      platform::OpenFileDenyingWriters(path.empty() ? RunningInstallerPath() : path);
}

void SetBetweenDownloadAndLockForTesting(std::function<void(const std::wstring&)> hook) {
  g_between_download_and_lock_for_testing = std::move(hook);
}

bool RunSelfUpdateAtStartup() {
  if (GlobalConfig::Instance().disable_self_update) return false;
  {
    // Nothing is on the screen yet, and the check is optional: a service
    // that does not answer in time is passed over.
    const remote::ScopedRequestBound bound(kSelfUpdateCheckBound);
    const bool needed = IsNeedSelfUpdate();
    if (!needed && bound.Expired()) {
      INSTALL_LOG("self update check not finished within {} s, going on without it",
                  kSelfUpdateCheckBound.count());
    }
    if (!needed) return false;
  }
  ReportInstallerUpdate(0, true);
  if (Update() && LaunchUpdatedInstaller()) {
    ReportInstallerUpdate(1, true);
    INSTALL_LOG("self update, exit...");
    return true;
  }
  ReportInstallerUpdate(1, false);
  return false;
}
