#pragma once
// Install-state documents for host applications: sent over IPC to the host
// endpoint and stored, reduced to a stable state, in the install_states table.
#include "impl/install_state_report.h"

#include <functional>
#include <optional>
#include <string>

void PublishInstallStatus(const std::string& status, bool templated, const std::string& sdk_product,
                          const std::string& app_id, const std::string& recommend_id,
                          float percent, const std::string& completed, const std::string& total);

// Publishes with the values every caller of the install flow passes. The
// document is made at once and goes out on a thread of its own, after every
// earlier one: storing it syncs the table's file, which can take a tenth of
// a second after an archive was unpacked, and the install does not wait
// for that.
void PublishInstallStatus(const std::string& status, float percent = 0,
                          const std::string& completed = "", const std::string& total = "");
// Returns once every document published so far has been stored and sent.
void WaitForInstallStatusPublished();

void SendInstallStateReport(const InstallStateReport& report);
std::optional<InstallStateReport> ToPersistedInstallState(const InstallStateReport& report);

// How the documents reach the IPC layer (message 80001 to the host endpoint,
// Global and then Local namespace) and the table. Installed at start-up;
// tests install their own to see what is published.
struct InstallStateSinks {
  std::function<void(const nlohmann::json& document)> send;
  std::function<void(const InstallStateReport& stored)> store;
};
void SetInstallStateSinks(InstallStateSinks sinks);
InstallStateSinks CurrentInstallStateSinks();
