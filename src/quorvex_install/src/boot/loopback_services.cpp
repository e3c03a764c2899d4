#include "boot/loopback_services.h"

#include "common/remote/service_hosts.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "report/sdk_state.h"

#include <windows.h>

#include <cctype>

namespace {

std::string EnvironmentValue(const wchar_t* name) {
  wchar_t buffer[512] = {};
  const DWORD n = ::GetEnvironmentVariableW(name, buffer, 512);
  // Zero means unset or empty. A value that does not fit makes the call return the size it needs,
  // 512 or more, and is dropped rather than cut short.
  if (n == 0 || n >= 512) return std::string();
  return WideToUtf8(std::wstring(buffer, n));
}

}  // namespace

std::optional<uint16_t> LoopbackPort(const std::string& value) {
  // At most five digits keeps the sum below 100000, so it cannot overflow before the range check.
  if (value.empty() || value.size() > 5) return std::nullopt;
  uint32_t port = 0;
  for (unsigned char c : value) {
    if (!std::isdigit(c)) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

std::optional<std::string> LoopbackServiceOrigin(const std::string& value) {
  const size_t slash = value.find('/');
  // Without a slash, find gives npos and substr takes the whole text as the port.
  const auto port = LoopbackPort(value.substr(0, slash));
  if (!port) return std::nullopt;
  std::string path;
  if (slash != std::string::npos) {
    path = value.substr(slash);
    while (!path.empty() && path.back() == '/') path.pop_back();
    for (unsigned char c : path) {
      if (!std::isalnum(c) && c != '/' && c != '_' && c != '-' && c != '.') return std::nullopt;
    }
  }
  return "http://127.0.0.1:" + std::to_string(*port) + path;
}

void ApplyLoopbackServices() {
  if (const auto origin = LoopbackServiceOrigin(EnvironmentValue(L"QUORVEX_LOOPBACK_SERVICES"))) {
    remote::SetServiceOriginsForTesting(
        remote::ServiceOrigins{*origin, *origin, *origin, *origin, *origin});
    INSTALL_LOG("services at loopback origin {}", *origin);
  }
  if (const auto port = LoopbackPort(EnvironmentValue(L"QUORVEX_LOOPBACK_COLLECTOR"))) {
    SetCollectorEndpoint("127.0.0.1", *port);
    INSTALL_LOG("analytics collector at loopback port {}", *port);
  }
}
