#pragma once
// Process-wide state of the analytics SDK: the configuration copy, the common
// parameters and their getters, the log silence switch and the fixed key
// material of the request packing.
#include "report/vantor_config.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>

using StringMap = std::map<std::string, std::string>;
using GetterMap = std::map<std::string, std::function<std::string()>>;

struct SdkState {
  VantorConfig config;
  StringMap common_params;
  GetterMap common_param_getters;
  std::atomic<bool> log_silenced{false};
};

SdkState& GetSdkState();

// The application key the debug mode reports under.
inline constexpr char kDebugAppKey[] = "ZXCVBRTPLMW93847";

// Session key used when no random one can be made, and its form wrapped
// with the collector's public key (only the collector can unwrap it).
extern const char kDefaultSessionKey[];
extern const char kDefaultWrappedSessionKey[];
// The collector's RSA-1024 public key (SubjectPublicKeyInfo, PEM).
extern const char kCollectorPublicKeyPem[];
extern const char kBase64Alphabet[];

// Where the collector listens. The host comes from the build
// (QUORVEX_VANTOR_COLLECTOR_HOST, the maker's collector); the port is 8081.
// Tests point both at a loopback stand-in.
struct CollectorEndpoint {
  std::string host;
  uint16_t port;
};
CollectorEndpoint GetCollectorEndpoint();
void SetCollectorEndpoint(const std::string& host, uint16_t port);
