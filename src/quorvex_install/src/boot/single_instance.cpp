/*
 * Builds the mutex name that decides which installer processes exclude each other.
 */
#include "boot/single_instance.h"

#include <fmt/format.h>

std::string SingleInstanceMutexName(std::optional<uint64_t> channel_id, int32_t install_action,
                                    bool elevated) {
  // Channel 7 gives "QuorvexInstaller.exe-7"; no channel leaves the trailing dash. Without the
  // Global prefix the name holds within one Windows session only.
  if (install_action == 1) {
    const std::string name = fmt::format(
        "{}-{}", "QuorvexInstaller.exe",
        channel_id ? std::to_string(*channel_id) : std::string());
    return elevated ? "Global\\" + name : name;
  }
  return "Global\\QuorvexInstaller.exe";
}
