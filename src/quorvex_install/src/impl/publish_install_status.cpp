#include "impl/publish_install_status.h"

#include "config/global_config.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>

namespace {

std::mutex g_sinks_mutex;
InstallStateSinks g_sinks;

}  // namespace

InstallStateSinks CurrentInstallStateSinks() {
  std::lock_guard lock(g_sinks_mutex);
  return g_sinks;
}

void SetInstallStateSinks(InstallStateSinks sinks) {
  std::lock_guard lock(g_sinks_mutex);
  g_sinks = std::move(sinks);
}

void PublishInstallStatus(const std::string& status, bool templated, const std::string& sdk_product,
                          const std::string& app_id, const std::string& recommend_id,
                          float percent, const std::string& completed, const std::string& total) {
  InstallStateReport report;
  report.pkgname = templated ? fmt::format("com.vezozive.install.{}", sdk_product) : app_id;
  report.status = status;
  report.completed_length = completed;
  report.total_length = total;
  // A NaN (a total size of 0) would otherwise be published as "nan".
  if (std::isnan(percent)) percent = 0;
  report.percent = percent != 0 ? fmt::format("{:f}", percent) : std::string();
  report.installing_market = true;
  report.source = sdk_product;
  report.notify_source = 2;
  report.recommend_id = recommend_id;
  SendInstallStateReport(report);
}

void PublishInstallStatus(const std::string& status, float percent, const std::string& completed,
                          const std::string& total) {
  const GlobalConfig& config = *g_global_config;
  PublishInstallStatus(status, config.install_action == 1, config.sdk_product,
                       config.install_config.app_id.value_or(""), config.pseudo_protocol_rid,
                       percent, completed, total);
}

std::optional<InstallStateReport> ToPersistedInstallState(const InstallStateReport& report) {
  const std::string& s = report.status;
  InstallStateReport copy = report;
  if (s == "Installed" || s == "paused") return copy;
  if (s == "NeedUpdate" || s == "BeginLaunch" || s == "CompleteLaunch" || s == "LaunchError") {
    copy.status = "Installed";
    return copy;
  }
  if (s == "BeginInstall" || s == "InstallError" || s == "Installing" || s == "BeginUninstall" ||
      s == "UnInstalling" || s == "UnInstallError" || s == "active" || s == "error" ||
      s == "complete") {
    copy.status = "paused";
    return copy;
  }
  return std::nullopt;
}

void SendInstallStateReport(const InstallStateReport& report) {
  InstallStateSinks sinks = CurrentInstallStateSinks();
  try {
    if (auto stored = ToPersistedInstallState(report); stored && sinks.store) sinks.store(*stored);
    if (sinks.send) {
      nlohmann::json document;
      InstallStateReportToJson(document, report);
      sinks.send(document);
    }
  } catch (const std::exception&) {
    // Publishing never fails the install.
  }
}
