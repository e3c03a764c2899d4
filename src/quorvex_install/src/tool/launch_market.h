#pragma once
// Hands the user over to the client's store with a "quorvex://" link: over
// IPC to a running store, otherwise by starting the store program.
#include <functional>
#include <string>

std::string GetExtraInfo();
std::string GetReportInfo();
std::string GetApkChannel();

std::string BuildStoreInstallLink();
std::string BuildAutoAdaptiveLink();
std::string BuildWindowActiveLink();

bool LaunchStoreInstallProtocol();
bool LaunchAutoAdaptiveProtocol(std::string& link);
bool LaunchWindowActiveProtocol(std::string& link);
bool LaunchMarketEx(const std::string& link);

// Delivers a link to a running store over IPC (message 10003 to the store
// endpoint); true when sent. Installed by start-up once IPC runs.
using StoreLinkSender = std::function<bool(const std::string& link)>;
void SetStoreLinkSender(StoreLinkSender sender);
