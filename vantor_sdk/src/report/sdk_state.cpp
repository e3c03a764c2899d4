/*
 * Holds the one state object shared by the whole SDK, the fixed key texts and the collector's
 * address, which is read and replaced under a lock.
 */
#include "report/sdk_state.h"

#include <mutex>

#ifndef QUORVEX_VANTOR_COLLECTOR_HOST
#define QUORVEX_VANTOR_COLLECTOR_HOST "report.quorvex.com"
#endif

SdkState& GetSdkState() {
  // Built on the first call; threads that make that call together wait for a single construction.
  static SdkState state;
  return state;
}

const char kDefaultSessionKey[] = "e6b04c93f1a7d258";
const char kDefaultWrappedSessionKey[] =
    "Nhx0IJj21OlTp7BGgZeDpkweTAVvKTlWil2MWV6apIsMbNPlmSbo9NOfFahllByQhRtcyuTcoJ8aGFKps0XBG6YrQXxz"
    "FPbueXjQFPTb022rpwFnY/IGAwlt+a+f8cCgCTYicIpYapYfAu25rCE9SpTd62TVqoZJ86ONE5qQ6eY=";
const char kCollectorPublicKeyPem[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDjgv1Gg59Xf9+O7WOvj2/eVWc/\n"
    "irf/jEIr0866vx9nSExKI1nXsx48XS5jPAtYgcpfobys1plqHPrbt4ckIffhzZY9\n"
    "Xbr7VmYoJiIJKd6mH5J8n1fZRFBJWIWCmfmm6n+lQGG3PUV9XjkRVMnXNTsy4Qfx\n"
    "+z/Yw5ukySfm+kC2LwIDAQAB\n"
    "-----END PUBLIC KEY-----\n";
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {
std::mutex g_endpoint_mutex;
CollectorEndpoint g_endpoint{QUORVEX_VANTOR_COLLECTOR_HOST, 8081};
}  // namespace

CollectorEndpoint GetCollectorEndpoint() {
  // The caller gets a copy made under the lock, so it never reads the host string while
  // SetCollectorEndpoint replaces it.
  std::lock_guard lock(g_endpoint_mutex);
  return g_endpoint;
}

void SetCollectorEndpoint(const std::string& host, uint16_t port) {
  std::lock_guard lock(g_endpoint_mutex);
  g_endpoint = {host, port};
}
