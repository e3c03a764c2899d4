#pragma once
// Defaults of the client's setting switches (REG_QWORD values named after
// the switch), for reading a switch the user never set.
#include <cstdint>
#include <string>
#include <unordered_map>

using SwitchDefaultMap = std::unordered_map<std::string, int64_t>;

// Filled before WinMain and never changed; look names up with at().
const SwitchDefaultMap& SwitchDefaults();
