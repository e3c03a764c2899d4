#pragma once
// A program with an install JSON and its 40-byte trailer appended, as the
// installer reads its configuration from its own file: 16-bit magic 0x0EF4
// and 32-bit JSON length (little-endian), then the JSON's MD5 as 32
// upper-case hex digits, NUL-padded. tools/install_config_trailer.py writes
// the same bytes for the fixtures made at build time (a test compares them).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/md5.h"

namespace testsupport {

inline std::string WithInstallConfig(const std::string& program, const std::string& json) {
  std::string trailer(40, '\0');
  const uint16_t magic = 0x0EF4;
  const uint32_t length = static_cast<uint32_t>(json.size());
  std::memcpy(trailer.data(), &magic, 2);
  std::memcpy(trailer.data() + 2, &length, 4);
  const std::string digest = Md5Hex(json.data(), static_cast<int32_t>(json.size()));
  std::memcpy(trailer.data() + 6, digest.data(), std::min<size_t>(digest.size(), 32));
  return program + json + trailer;
}

}  // namespace testsupport
