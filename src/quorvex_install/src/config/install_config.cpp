/*
 * Copies known keys of a parsed JSON object into the typed fields of InstallConfig. The ReadKey
 * overloads choose the conversion from the field's type, and numbers of every width go through
 * ReadNumberBits first. A value of the wrong type ends the whole read with an exception, so a
 * caller that needs all or nothing should fill a temporary.
 */
#include "config/install_config.h"

#include <cmath>
#include <limits>

namespace {

using json = nlohmann::json;

// Uses the library's own type error, id 302, so callers catch these failures together with those
// thrown by get().
[[noreturn]] void ThrowTypeError(const json& value, const char* expected) {
  throw json::type_error::create(
      302, std::string("type must be ") + expected + ", but is " + value.type_name(), &value);
}

// Any JSON number as a 64-bit pattern; a fraction is cut off. A boolean counts
// only where the field is a switch.
uint64_t ReadNumberBits(const json& value, bool allow_boolean) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  // A negative number keeps its two's complement pattern: -1 becomes 64 one bits, which the 32-bit
  // ReadKey narrows back to -1.
  if (value.is_number_integer()) return static_cast<uint64_t>(value.get<int64_t>());
  if (value.is_number_float()) {
    const double truncated = std::trunc(value.get<double>());
    // Casting a double outside the target's range is undefined: treat such a
    // number like any other value the field cannot hold.
    if (std::isfinite(truncated)) {
      // Signed range first, for negative values: -1.7 is cut to -1. The upper bound is exclusive
      // because 2^63 itself does not fit in int64_t.
      if (truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)
        return static_cast<uint64_t>(static_cast<int64_t>(truncated));
      // Reached by values from 2^63 up to, but not including, 2^64, such as 1e19.
      if (truncated >= 0 && truncated < 18446744073709551616.0)
        return static_cast<uint64_t>(truncated);
    }
    ThrowTypeError(value, "number in range");
  }
  if (allow_boolean && value.is_boolean()) return value.get<bool>() ? 1 : 0;
  ThrowTypeError(value, "number");
}

// A key that is present with null is not treated as absent: it throws.
void ReadKey(const json& object, const char* key, std::optional<uint64_t>& field) {
  if (const auto it = object.find(key); it != object.end()) field = ReadNumberBits(*it, false);
}

void ReadKey(const json& object, const char* key, std::optional<int32_t>& field,
             bool allow_boolean = false) {
  // Keeps the low 32 bits without a range check, so 4294967295 is stored as -1.
  if (const auto it = object.find(key); it != object.end())
    field = static_cast<int32_t>(ReadNumberBits(*it, allow_boolean));
}

void ReadKey(const json& object, const char* key, std::optional<std::string>& field) {
  if (const auto it = object.find(key); it != object.end()) field = it->get<std::string>();
}

void ReadKey(const json& object, const char* key,
             std::optional<std::vector<std::string>>& field) {
  if (const auto it = object.find(key); it != object.end())
    field = it->get<std::vector<std::string>>();
}

}  // namespace

void InstallConfigFromJson(const json& document, InstallConfig& config) {
  if (!document.is_object()) return;
  // Marks the fields that also take true and false, stored as 1 and 0; elsewhere a boolean throws.
  constexpr bool kSwitch = true;
  ReadKey(document, "channel_id", config.channel_id);
  ReadKey(document, "build_id", config.build_id);
  ReadKey(document, "source_trace", config.source_trace);
  ReadKey(document, "version", config.version);
  ReadKey(document, "client_type", config.client_type);
  ReadKey(document, "quorvex_main_version", config.quorvex_main_version);
  ReadKey(document, "app_type", config.app_type);
  ReadKey(document, "app_id", config.app_id);
  ReadKey(document, "display_name", config.display_name);
  ReadKey(document, "auto_start_market", config.auto_start_market, kSwitch);
  ReadKey(document, "create_desktop_link", config.create_desktop_link, kSwitch);
  ReadKey(document, "create_start_menu_link", config.create_start_menu_link, kSwitch);
  ReadKey(document, "show_tray_icon", config.show_tray_icon, kSwitch);
  ReadKey(document, "client_pseudo_protocol", config.client_pseudo_protocol);
  ReadKey(document, "carousel_image_url", config.carousel_image_url);
  ReadKey(document, "install_mode", config.install_mode);
  ReadKey(document, "pullup_type", config.pullup_type);
  ReadKey(document, "app_pullup_type", config.app_pullup_type);
  ReadKey(document, "install_priority", config.install_priority);
  // Kept as raw JSON, with no check of its type.
  if (const auto it = document.find("report_info"); it != document.end()) config.report_info = *it;
}
