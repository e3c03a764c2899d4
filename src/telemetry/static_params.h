#pragma once
// Report parameters that describe the machine and this run; read once at
// start-up and handed to the analytics SDK as its common parameters.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace param {

using StaticParams = std::map<std::string, std::string>;

// Assigns the eighteen keys; a source that fails gives its fallback text.
void InitStaticParams(StaticParams& params);

// Whole GiB of installed memory: the installed kibibytes when the system
// reports them (non-zero), else the total physical bytes rounded up.
int32_t PhysicalMemoryGib(std::optional<uint64_t> installed_kib, uint64_t total_phys_bytes);
int32_t PhysicalMemoryGib();

}  // namespace param
