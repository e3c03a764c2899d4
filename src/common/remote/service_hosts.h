#pragma once
// Where the maker's services live. The origins ("https://host") come from the
// build; the test origins are used when the product value "api_debug_mode"
// is 1. Tests put loopback origins in their place.
#include <optional>
#include <string>

namespace remote {

struct ServiceOrigins {
  std::string update;       // update info and downloader policy
  std::string update_test;  // the same, debug mode
  std::string recall;
  std::string recall_test;
  std::string app_detail;
};

// The origins of the build.
ServiceOrigins BuiltInServiceOrigins();
// Replaces the origins for the rest of the process (no value: the build's).
void SetServiceOriginsForTesting(std::optional<ServiceOrigins> origins);
ServiceOrigins CurrentServiceOrigins();

// Production or, in debug mode with a test origin configured, test origin +
// path.
std::string UpdateServiceUrl(const std::string& path);
std::string RecallServiceUrl(const std::string& path);
// The app-detail service has no test host.
std::string AppDetailServiceUrl(const std::string& path);

// Test and demo builds (CMake option QUORVEX_LOOPBACK_HOOK) may relax a few
// rules for their loopback stand-ins; a release build never does, whatever
// the registry or the environment say. A test switches the relaxations off
// to see the release behaviour.
bool TestRelaxationsAllowed();
void SetReleaseRulesForTesting(bool release);

// Every request of a release build is verified, test hosts in debug mode
// included. Only a test build may skip the check, for a request to a
// loopback test origin while debug mode is on (its stand-in carries a
// private certificate).
bool MaySkipTlsVerification(const std::string& url);

}  // namespace remote
