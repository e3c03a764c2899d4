/*
 * Builds the service URLs and decides whether a request may go without TLS verification. The
 * origins are macros that the build can define itself; a test can replace the whole set through
 * g_override, which g_mutex guards. Update and recall URLs use the test origin in API debug mode
 * if one is set. Skipping verification needs the build hook, a loopback host, a test origin and
 * debug mode together.
 */
#include "common/remote/service_hosts.h"

#include "platform/client_paths.h"

#include <atomic>
#include <mutex>

#ifndef QUORVEX_UPDATE_ORIGIN
#define QUORVEX_UPDATE_ORIGIN "https://pcapi.quorvex.com"
#endif
#ifndef QUORVEX_UPDATE_TEST_ORIGIN
#define QUORVEX_UPDATE_TEST_ORIGIN "https://pcapi-test.quorvex.com"
#endif
#ifndef QUORVEX_RECALL_ORIGIN
#define QUORVEX_RECALL_ORIGIN "https://recall.quorvex.com"
#endif
#ifndef QUORVEX_RECALL_TEST_ORIGIN
#define QUORVEX_RECALL_TEST_ORIGIN "https://recall-test.quorvex.com"
#endif
#ifndef QUORVEX_APP_DETAIL_ORIGIN
#define QUORVEX_APP_DETAIL_ORIGIN "https://appstore.quorvex.com"
#endif

namespace remote {
namespace {

std::mutex g_mutex;
std::optional<ServiceOrigins> g_override;
std::atomic<bool> g_release_rules{false};

bool StartsWithOrigin(const std::string& url, const std::string& origin) {
  if (origin.empty() || url.compare(0, origin.size(), origin) != 0) return false;
  return url.size() == origin.size() || url[origin.size()] == '/';
}

bool IsLoopbackUrl(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const std::string rest = url.substr(scheme + 3);
  for (const char* host : {"127.0.0.1", "localhost", "[::1]"}) {
    const size_t n = std::char_traits<char>::length(host);
    // The check after the name keeps a longer host such as "localhost.example" from passing as
    // loopback.
    if (rest.compare(0, n, host) == 0 && (rest.size() == n || rest[n] == ':' || rest[n] == '/'))
      return true;
  }
  return false;
}

}  // namespace

bool TestRelaxationsAllowed() {
#ifdef QUORVEX_LOOPBACK_HOOK
  return !g_release_rules.load();
#else
  return false;
#endif
}

void SetReleaseRulesForTesting(bool release) { g_release_rules = release; }

ServiceOrigins BuiltInServiceOrigins() {
  return {QUORVEX_UPDATE_ORIGIN, QUORVEX_UPDATE_TEST_ORIGIN, QUORVEX_RECALL_ORIGIN,
          QUORVEX_RECALL_TEST_ORIGIN, QUORVEX_APP_DETAIL_ORIGIN};
}

void SetServiceOriginsForTesting(std::optional<ServiceOrigins> origins) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_override = std::move(origins);
}

ServiceOrigins CurrentServiceOrigins() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Returns a copy made under the lock, so a caller's set stays consistent if a test swaps the
  // origins meanwhile.
  return g_override ? *g_override : BuiltInServiceOrigins();
}

std::string UpdateServiceUrl(const std::string& path) {
  const ServiceOrigins origins = CurrentServiceOrigins();
  // Without a test origin, debug mode falls back to production; the URL would otherwise have no
  // host.
  const bool test = ClientPaths::Instance().IsApiDebugMode() && !origins.update_test.empty();
  return (test ? origins.update_test : origins.update) + path;
}

std::string RecallServiceUrl(const std::string& path) {
  const ServiceOrigins origins = CurrentServiceOrigins();
  const bool test = ClientPaths::Instance().IsApiDebugMode() && !origins.recall_test.empty();
  return (test ? origins.recall_test : origins.recall) + path;
}

std::string AppDetailServiceUrl(const std::string& path) {
  const ServiceOrigins origins = CurrentServiceOrigins();
  (void)ClientPaths::Instance().IsApiDebugMode();  // both choices name the production host
  return origins.app_detail + path;
}

bool MaySkipTlsVerification(const std::string& url) {
  if (!TestRelaxationsAllowed() || !IsLoopbackUrl(url)) return false;
  const ServiceOrigins origins = CurrentServiceOrigins();
  if (!StartsWithOrigin(url, origins.update_test) && !StartsWithOrigin(url, origins.recall_test))
    return false;
  return ClientPaths::Instance().IsApiDebugMode();
}

}  // namespace remote
