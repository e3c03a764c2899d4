#pragma once
// Points the maker's services and the analytics collector at loopback
// stand-ins for end-to-end runs of the real program and the demo:
//   QUORVEX_LOOPBACK_SERVICES=<port>[/<path>]  every service origin becomes
//       http://127.0.0.1:<port>[/<path>]
//   QUORVEX_LOOPBACK_COLLECTOR=<port>          the collector is 127.0.0.1:<port>
// Only this machine can be named, so the variables cannot send a user's
// requests or events anywhere else. Unset or malformed values change nothing.
// Built into test and demo builds only (CMake option QUORVEX_LOOPBACK_HOOK):
// a release installer reads neither variable.
#include <cstdint>
#include <optional>
#include <string>

// The origin for a QUORVEX_LOOPBACK_SERVICES value, or none when it is not
// a port (1-65535) optionally followed by a path of safe characters.
std::optional<std::string> LoopbackServiceOrigin(const std::string& value);
std::optional<uint16_t> LoopbackPort(const std::string& value);

void ApplyLoopbackServices();
