#pragma once
// The parameter record that the device-identifier code hands to the second
// device-id scheme. It is built once with fixed values and only read after
// that, from any thread.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DeviceIdSdkParams {
  uint64_t cache_key_id = 0;
  std::string text_1;
  std::string text_2;
  std::string text_3;
  std::optional<std::string> opt_text_1 = std::string();
  std::optional<std::string> opt_text_2;
  std::optional<nlohmann::json> opt_json = nlohmann::json(nullptr);
  std::optional<int32_t> opt_number_1 = 1;
  std::optional<int32_t> opt_number_2 = 0;
  std::optional<bool> opt_flag_1 = false;
  std::optional<bool> opt_flag_2 = false;
  std::optional<bool> opt_flag_3 = false;
  std::optional<int32_t> opt_number_3 = 0;
  std::optional<std::string> channel_value = std::string();
  std::optional<std::string> opt_text_3;
  std::optional<std::string> opt_text_4;
  std::string text_4;
  std::string text_5;
  std::string text_6;
  std::string request_extra;
  std::vector<std::string> list_1;
  std::vector<std::string> list_2;
};

// The process-wide record, built on the first call.
const DeviceIdSdkParams* GetDeviceIdSdkParams();

// Set during static initialisation; the id code reads the record through it.
extern const DeviceIdSdkParams* g_device_id_sdk_params;
