#pragma once
// What the SDK's tests share: database and INI locations, and polling.
#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "support/test_support.h"

namespace sdktest {

inline std::filesystem::path DatabasePath(const std::filesystem::path& folder,
                                          const std::string& app_key) {
  return folder / ("bc_" + app_key + "_0e.db");
}

std::filesystem::path AppDataFolder();
inline std::filesystem::path CounterIniPath(const std::string& app_key) {
  return AppDataFolder() / "Morvath" / "VantorConfig" / (app_key + ".ini");
}

// Whether the SDK has an event store with the write-ahead log on, as it
// leaves it once InitSDK has returned. The SDK sets the store up without
// waiting for locks and goes on without one when it meets a lock, so a test
// that read the store while a reporter sets it up would itself make the
// reporter lose every event: tests read a store that a running SDK uses only
// once its InitSDK has returned.
inline bool StoreIsSetUp(const std::filesystem::path& db) {
  std::filesystem::path log = db;
  log += "-wal";
  std::error_code error;
  return std::filesystem::exists(log, error);
}

// Runs a query on the event database and gives its first column as integer.
int64_t QueryInt(const std::filesystem::path& db, const std::string& sql);

using testsupport::WaitUntil;

}  // namespace sdktest
