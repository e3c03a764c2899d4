/*
 * Converts the update description between JSON text and its structs. The reading functions throw
 * on a missing key or a wrong type; ClientUpdateInfoFromText turns that into an empty result, so
 * its callers get a complete description or none. The writing functions use the same keys, so
 * their output can be read back.
 */
#include "common/remote/client_update_info.h"

namespace data {

bool operator==(const Component& a, const Component& b) {
  return a.size == b.size && a.type == b.type && a.name == b.name && a.url == b.url &&
         a.md5 == b.md5 && a.version == b.version;
}

// The order of the components counts, and an absent exp_id differs from an empty one.
bool operator==(const ClientUpdateInfo& a, const ClientUpdateInfo& b) {
  return a.version == b.version && a.exp_id == b.exp_id && a.components == b.components;
}

}  // namespace data

namespace {

// A number of any kind, never a boolean.
const nlohmann::json& RequireNumber(const nlohmann::json& json, const char* key) {
  // The explicit check is needed because the library would convert true to 1 when asked for a
  // number. The returned reference points into json, which must outlive it.
  const nlohmann::json& value = json.at(key);
  if (!value.is_number())
    throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") +
                                                      value.type_name(), &value);
  return value;
}

}  // namespace

void ComponentFromJson(const nlohmann::json& json, data::Component& component) {
  const nlohmann::json& size = RequireNumber(json, "size");
  // A size written as 1048576.0 is accepted as well; a fraction is cut off, so 10.9 becomes 10.
  component.size = size.is_number_float() ? static_cast<uint64_t>(size.get<double>())
                                          : size.get<uint64_t>();
  component.type = RequireNumber(json, "type").get<data::ComponentType>();
  component.name = json.at("name").get<std::string>();
  component.url = json.at("url").get<std::string>();
  component.md5 = json.at("md5").get<std::string>();
  component.version = json.at("version").get<std::string>();
}

void ClientUpdateInfoFromJson(const nlohmann::json& json, data::ClientUpdateInfo& info) {
  info.version = json.at("version").get<std::string>();
  // Cleared first so that a reused info does not keep an earlier id. The key may be absent, but if
  // it is there it must be text: null throws.
  info.exp_id.reset();
  if (json.contains("exp_id")) info.exp_id = json.at("exp_id").get<std::string>();
  const nlohmann::json& components = json.at("components");
  // Looping over a JSON object would visit its values without complaint, so anything but an array
  // is turned away here.
  if (!components.is_array())
    throw nlohmann::json::type_error::create(302, std::string("type must be array, but is ") +
                                                      components.type_name(), &components);
  info.components.clear();
  for (const nlohmann::json& element : components) {
    // Filled as a local first, so a component that throws halfway is not added to the list; info
    // itself may then be left partly filled.
    data::Component component;
    ComponentFromJson(element, component);
    info.components.push_back(std::move(component));
  }
}

nlohmann::json ComponentToJson(const data::Component& component) {
  return nlohmann::json{{"size", component.size}, {"type", component.type},
                        {"name", component.name}, {"url", component.url},
                        {"md5", component.md5},   {"version", component.version}};
}

nlohmann::json ClientUpdateInfoToJson(const data::ClientUpdateInfo& info) {
  nlohmann::json json = nlohmann::json::object();
  json["version"] = info.version;
  if (info.exp_id) json["exp_id"] = *info.exp_id;
  // Set even when there are no components, because the reader requires the key and an array behind
  // it.
  json["components"] = nlohmann::json::array();
  for (const data::Component& component : info.components)
    json["components"].push_back(ComponentToJson(component));
  return json;
}

std::optional<data::ClientUpdateInfo> ClientUpdateInfoFromText(const std::string& text) {
  try {
    data::ClientUpdateInfo info;
    ClientUpdateInfoFromJson(nlohmann::json::parse(text), info);
    return info;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}
