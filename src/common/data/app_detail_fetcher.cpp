/*
 * Looks up the details of an app by package name, first in a process-wide map and then at the web
 * service. A readable answer is written to the Configs.db table and to the map; an unreadable one
 * falls back on the row stored earlier. A request that fails outright gives no result and does not
 * consult the table. The same JSON layout serves the service's answer and the stored row.
 */
#include "common/data/app_detail_fetcher.h"

#include "common/remote/env_info.h"
#include "common/remote/http_request.h"
#include "common/remote/service_hosts.h"
#include "config_table/config_table.h"
#include "platform/client_paths.h"

#include <fmt/format.h>

#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

struct Fnv1a64 {
  size_t operator()(const std::string& text) const {
    uint64_t hash = 14695981039346656037ULL;
    // The unsigned type matters: a signed char of 0xE9 would be sign-extended and flip the upper
    // bits of the hash as well.
    for (unsigned char c : text) {
      hash ^= c;
      hash *= 1099511628211ULL;
    }
    return static_cast<size_t>(hash);
  }
};

// Guards g_cache and is not held during the request, so a slow answer does not block lookups of
// other packages.
std::mutex g_cache_mutex;
std::unordered_map<std::string, AppDetail, Fnv1a64> g_cache;

std::optional<AppDetail> StoredAppDetail(config_table::ConfigTable& table, const std::string& key) {
  const auto row = table.Get(key);
  if (!row) return std::nullopt;
  try {
    return AppDetailFromJson(nlohmann::json::parse(row->value));
  } catch (const std::exception&) {
    // A row that no longer parses counts as missing, so the caller needs no handling of its own.
    return std::nullopt;
  }
}

}  // namespace

AppDetail AppDetailFromJson(const nlohmann::json& json) {
  AppDetail detail;
  if (json.contains("developer")) detail.developer = json.at("developer").get<std::string>();
  // at() throws when a key is missing, and get throws on a wrong type, so these fields are
  // required; only the developer is optional.
  detail.pkg_name = json.at("pkg_name").get<std::string>();
  detail.app_name = json.at("app_name").get<std::string>();
  detail.icon = json.at("icon").get<std::string>();
  detail.downloader_icon = json.at("downloader_icon").get<std::string>();
  const nlohmann::json& game_type = json.at("game_type");
  // Checked by hand because get<int32_t> would also accept true and return 1.
  if (!game_type.is_number())
    throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") +
                                                      game_type.type_name(), &game_type);
  detail.game_type = game_type.get<int32_t>();
  return detail;
}

nlohmann::json AppDetailToJson(const AppDetail& detail) {
  nlohmann::json json{{"pkg_name", detail.pkg_name},
                      {"app_name", detail.app_name},
                      {"icon", detail.icon},
                      {"downloader_icon", detail.downloader_icon},
                      {"game_type", detail.game_type}};
  // Left out when unset, so that reading the text back leaves it unset too.
  if (detail.developer) json["developer"] = *detail.developer;
  return json;
}

std::string BuildAppDetailRequest(const std::string& pkg_name) {
  nlohmann::json request;
  request["env_info"] = CollectEnvInfo();
  request["pkg_name"] = pkg_name;
  return request.dump();
}

std::string AppDetailCacheKey(const std::string& pkg_name) {
  return fmt::format("quorvex.{}.fetcher.cache.app_detail", pkg_name);
}

void ClearAppDetailCacheForTesting() {
  // Empties only the map; rows in the table stay.
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  g_cache.clear();
}

std::optional<AppDetail> GetAppDetail(const std::string& pkg_name) {
  {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    const auto found = g_cache.find(pkg_name);
    if (found != g_cache.end()) return found->second;
  }
  std::string body;
  try {
    body = BuildAppDetailRequest(pkg_name);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::string url = remote::AppDetailServiceUrl("/pc_kvq_client/pckvq_get_app_detail");
  const HttpResponse response = CurlPostJson(url, body);
  // Checked before parsing, so an error page from the server is not taken for an answer.
  if (response.http_code >= 400 || response.error_code != 0 || response.body.empty())
    return std::nullopt;

  std::optional<AppDetail> detail;
  try {
    nlohmann::json answer = nlohmann::json::parse(response.body);
    // Missing keys become null through operator[], and AppDetailFromJson then throws on the null,
    // so an answer without this package ends in the catch.
    detail = AppDetailFromJson(answer["data"]["apps"][pkg_name]);
  } catch (const std::exception&) {
    detail.reset();
  }

  config_table::ConfigTable table(ClientPaths::Instance().GetUserDataDir(UserDataDirKind::kDb) +
                                  L"\\Configs.db");
  const std::string key = AppDetailCacheKey(pkg_name);
  // The stored detail is not put into the map, so the next call asks the service again.
  if (!detail) return StoredAppDetail(table, key);

  config_table::ConfigRecord record;
  record.key = key;
  record.value = AppDetailToJson(*detail).dump();
  record.encrypt = false;
  table.Set(record);
  // Locked again only for the insert; if two threads fetched the same package, the later one
  // overwrites the entry.
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  g_cache[pkg_name] = *detail;
  return detail;
}
