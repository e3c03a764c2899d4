#pragma once
// The update service's answer: the client version, an optional experiment id
// and the component archives that make up the client for a channel. Read
// from the answer and from the channel cache; written to the cache.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace data {

using ComponentType = int32_t;

struct Component {
  uint64_t size = 0;
  ComponentType type = 0;
  std::string name;
  std::string url;
  std::string md5;
  std::string version;
};

struct ClientUpdateInfo {
  std::string version;
  std::optional<std::string> exp_id;
  std::vector<Component> components;
};

bool operator==(const Component& a, const Component& b);
bool operator==(const ClientUpdateInfo& a, const ClientUpdateInfo& b);

}  // namespace data

// Both throw the JSON library's errors for a missing key or a wrong type.
void ComponentFromJson(const nlohmann::json& json, data::Component& component);
void ClientUpdateInfoFromJson(const nlohmann::json& json, data::ClientUpdateInfo& info);
nlohmann::json ComponentToJson(const data::Component& component);
nlohmann::json ClientUpdateInfoToJson(const data::ClientUpdateInfo& info);
// No value for text that is not a valid answer.
std::optional<data::ClientUpdateInfo> ClientUpdateInfoFromText(const std::string& text);
