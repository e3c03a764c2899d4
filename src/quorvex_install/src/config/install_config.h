#pragma once
// The install JSON: the configuration a distribution appends to the
// installer's file (or a caller passes with --from-source).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct InstallConfig {
  std::optional<uint64_t> channel_id = 2000;
  std::optional<uint64_t> build_id = 0;
  std::optional<std::string> source_trace = std::string();
  std::optional<std::string> version = std::string("1.0.0.0");
  std::optional<int32_t> client_type = -1;
  std::optional<std::string> quorvex_main_version = std::string("1.0.0.0");
  std::optional<int32_t> app_type = 0;
  std::optional<std::string> app_id = std::string();
  std::optional<std::string> display_name = std::string();
  std::optional<int32_t> auto_start_market = 1;
  std::optional<int32_t> create_desktop_link = 1;
  std::optional<int32_t> create_start_menu_link = 1;
  std::optional<int32_t> show_tray_icon = 1;
  std::optional<int32_t> auto_authorize = 0;  // only from the command line
  std::optional<std::string> client_pseudo_protocol = std::string();
  std::optional<std::vector<std::string>> carousel_image_url = std::vector<std::string>();
  std::optional<int32_t> install_mode = 0;
  std::optional<int32_t> pullup_type = 1;
  std::optional<int32_t> app_pullup_type = 0;
  std::optional<int32_t> install_priority = 0;
  std::optional<nlohmann::json> report_info;
};

// Sets each field whose key the object holds; absent keys keep their field.
// Throws nlohmann::json::type_error on a value of the wrong type, with the
// fields before it already set. A document that is not an object sets nothing.
void InstallConfigFromJson(const nlohmann::json& json, InstallConfig& config);

// One image of the install window's carousel.
struct CarouselImage {
  bool downloaded = false;
  std::string url;
  std::wstring local_path;
};
