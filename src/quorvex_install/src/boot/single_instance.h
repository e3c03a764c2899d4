#pragma once
// The name of the installer's single-instance mutex: per channel for the
// download-only action (global only when elevated), else one global name.
#include <cstdint>
#include <optional>
#include <string>

std::string SingleInstanceMutexName(std::optional<uint64_t> channel_id, int32_t install_action,
                                    bool elevated);
