#include "tool/launch_market.h"

#include "config/global_config.h"
#include "platform/client_paths.h"
#include "platform/command_line.h"
#include "platform/install_logger.h"
#include "platform/process_util.h"
#include "platform/protected_files.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace {

// Guards g_sender, which may be replaced while another thread is launching a link.
std::mutex g_sender_mutex;
StoreLinkSender g_sender;

// Works byte by byte, so {"a":1} becomes %7B%22a%22%3A1%7D. The loop variable is unsigned because
// std::isalnum is undefined for negative values and the hex form needs 0 to 255.
std::string PercentEncodeText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// Returns the value as JSON text, so a string keeps its quotes and an object can be parsed again.
// Empty text, bad JSON and a missing key all give an empty string. `function` is the name the log
// line appears under.
std::string InstallJsonValue(const char* key, const char* function) {
  const std::string& raw = g_global_config->install_json_text;
  if (raw.empty()) return std::string();
  try {
    const auto json = nlohmann::json::parse(raw);
    if (json.is_object() && json.contains(key)) return json.at(key).dump();
  } catch (const std::exception& e) {
    INSTALL_LOG_AS(function, "json parse fail, message: {}", e.what());
  }
  return std::string();
}

// An unset value counts as 1, the one value for which LaunchMarketEx adds no "silent" argument.
int32_t PullupType() { return g_global_config->install_config.pullup_type.value_or(1); }
int32_t ClientType() { return g_global_config->install_config.client_type.value_or(-1); }
uint64_t ChannelId() { return g_global_config->install_config.channel_id.value_or(0); }

}  // namespace

void SetStoreLinkSender(StoreLinkSender sender) {
  std::lock_guard lock(g_sender_mutex);
  g_sender = std::move(sender);
}

std::string GetExtraInfo() { return InstallJsonValue("extra_info", "GetExtraInfo"); }
std::string GetReportInfo() { return InstallJsonValue("report_info", "GetReportInfo"); }

// Parses the text of extra_info a second time. An extra_info that is itself a JSON string is no
// object here and gives an empty channel; an apk_channel that is no string throws and ends the
// same way.
std::string GetApkChannel() {
  const std::string text = GetExtraInfo();
  if (text.empty()) return std::string();
  try {
    const auto json = nlohmann::json::parse(text);
    if (json.is_object() && json.contains("apk_channel")) {
      return json.at("apk_channel").get<std::string>();
    }
  } catch (const std::exception& e) {
    INSTALL_LOG("json parse fail, message: {}", e.what());
  }
  return std::string();
}

std::string BuildStoreInstallLink() {
  const auto& c = g_global_config->install_config;
  return fmt::format(
      "quorvex://app/installAndNoticeDownloader?kvq_downloader_channel_id={}&pkgname={}&"
      "game_type={}&apk_channel={}&silent=1&client_type={}",
      ChannelId(), c.app_id.value_or(""), c.app_type.value_or(0), GetApkChannel(), ClientType());
}

std::string BuildAutoAdaptiveLink() {
  const auto& c = g_global_config->install_config;
  // Pull-up type 2 is silent whatever the priority; any other type is silent only with install
  // priority 1. Type 1 with no priority set gives 0.
  const int silent = PullupType() == 2 ? 1 : (c.install_priority.value_or(0) == 1 ? 1 : 0);
  return fmt::format(
      "quorvex://app/callAppAutoAdaptiveEnv?kvq_downloader_channel_id={}&pkgname={}&game_type={}&"
      "extra_info={}&report_info={}&silent={}&app_pullup_type={}&client_type={}&window_config={}",
      ChannelId(), c.app_id.value_or(""), c.app_type.value_or(0), PercentEncodeText(GetExtraInfo()),
      PercentEncodeText(GetReportInfo()), silent, c.app_pullup_type.value_or(0) == 2 ? 1 : 0,
      ClientType(), g_global_config->window_config);
}

// Here silent follows the pull-up type alone; the install priority that counts in
// BuildAutoAdaptiveLink has no say.
std::string BuildWindowActiveLink() {
  return fmt::format(
      "quorvex://client/windowActive?kvq_downloader_channel_id={}&report_info={}&silent={}&"
      "client_type={}",
      ChannelId(), PercentEncodeText(GetReportInfo()), PullupType() == 2 ? 1 : 0, ClientType());
}

bool LaunchStoreInstallProtocol() { return LaunchMarketEx(BuildStoreInstallLink()); }

bool LaunchAutoAdaptiveProtocol(std::string& link) {
  // Set before the launch, so the caller has the link even when the launch fails.
  link = BuildAutoAdaptiveLink();
  return LaunchMarketEx(link);
}

bool LaunchWindowActiveProtocol(std::string& link) {
  link = BuildWindowActiveLink();
  return LaunchMarketEx(link);
}

bool LaunchMarketEx(const std::string& link) {
  if (FindProcessIdByName(L"QuorvexStore.exe") != 0) {
    // Copied under the lock and called outside it, so a slow send does not hold up
    // SetStoreLinkSender, and a sender that calls it cannot deadlock.
    StoreLinkSender sender;
    {
      std::lock_guard lock(g_sender_mutex);
      sender = g_sender;
    }
    if (sender && sender(link)) return true;
    INSTALL_LOG("ipc pseudo protocol fail, protocol_string: {}", link);
  }
  std::map<std::string, std::string> args{{"from", "1002"}, {"pseudo-protocol", link}};
  // Goes by "not 1", while the links test for 2: a type of 0 starts the store with this argument
  // although its window-active link says silent=0.
  if (PullupType() != 1) args["silent"] = "";
  const std::wstring store =
      ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication) +
      L"\\QuorvexStore.exe";
  // Outside Program Files the store is started only as the file its path
  // names, held until it has started.
  platform::ScopedHandle held;
  // If the store file cannot be held, nothing is started and the system error takes the place of
  // the exit code. `held` lives to the end of the function, past the start.
  const uint32_t code = platform::HoldForStart(store, held)
                            ? RunProcessAndWait(store, BuildCommandLine(args), false, L"", 1,
                                                static_cast<DWORD>(-1))
                            : static_cast<uint32_t>(::GetLastError());
  if (code != 0) {
    INSTALL_LOG("execute store fail, error_code: {}, protocol_string: {}", code, link);
    return false;
  }
  return true;
}
