#pragma once
// The analytics SDK's configuration record and the priority of an event.
#include <cstdint>
#include <string>

namespace Vantor {
enum class RequestPriority : int32_t {
  kNormal = 0,
};
}  // namespace Vantor

struct VantorConfig {
  std::string app_key;
  int32_t uploader_kind = 1;  // 1: TCP, anything else: the HTTP uploader
  std::string extra_1;
  std::string extra_2;
  std::string extra_3;
  bool debug = false;
  std::string db_folder;  // UTF-8
  bool storage_enabled = true;
  int32_t stop_wait_ms = 1000;
};
