#pragma once
// Name and icon of the app a host application installs the client for, from
// the app-detail service; good answers are kept in memory for the process and
// in "Configs.db" for later runs.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

struct AppDetail {
  std::string pkg_name;
  std::string app_name;
  std::string icon;
  std::string downloader_icon;
  int32_t game_type = 0;
  std::optional<std::string> developer;
};

// Throw the JSON library's errors for a missing key or a wrong type.
AppDetail AppDetailFromJson(const nlohmann::json& json);
nlohmann::json AppDetailToJson(const AppDetail& detail);

std::string BuildAppDetailRequest(const std::string& pkg_name);
std::string AppDetailCacheKey(const std::string& pkg_name);
// Nothing on transport or HTTP failure; on an unusable answer the stored row.
std::optional<AppDetail> GetAppDetail(const std::string& pkg_name);

// The in-memory cache starts empty in each process; tests empty it again.
void ClearAppDetailCacheForTesting();
