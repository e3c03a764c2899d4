// Certificates are checked on every request; only a test build may skip the
// check, for a loopback test host in debug mode. The stand-in listens with HTTPS twice: with a certificate from a
// CA this test trusts (added to the user's root store) and from a rogue CA.
#include "common/remote/http_request.h"
#include "common/remote/service_hosts.h"
#include "common/remote/tls_peer_check.h"
#include "platform/client_paths.h"
#include "platform/registry.h"
#include "recording_sdk_client.h"
#include "service_standin.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

using remote_test::TrustedRoot;

class TlsVerificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientPaths::Instance().Init(L"Quorvex");
    ASSERT_TRUE(standin.available());
    ASSERT_TRUE(standin.Info().contains("trusted_port")) << "stand-in without TLS (openssl missing?)";
    standin.Respond("/tls", {{{"status", 200}, {"json", {{"code", 0}}}}});
    SetDebugMode(false);
  }
  void TearDown() override {
    remote::SetReleaseRulesForTesting(false);
    SetDebugMode(false);
    remote::SetServiceOriginsForTesting(std::nullopt);
  }
  void SetDebugMode(bool on) {
    const std::wstring key = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
    if (on) {
      RegWriteQword(HKEY_CURRENT_USER, key, L"api_debug_mode", 1);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"api_debug_mode");
      RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"api_debug_mode");
    }
  }
  telemetry_test::RecordingSdkClient sdk;
  remote_test::ServiceStandIn standin;
};

TEST_F(TlsVerificationTest, UntrustedIssuerIsRefusedTrustedOneAccepted) {
  TrustedRoot root(standin.CaPem());
  ASSERT_TRUE(root.ok());
  const std::string trusted = standin.HttpsOrigin(true) + "/tls";
  const std::string rogue = standin.HttpsOrigin(false) + "/tls";

  const HttpResponse curl_ok = CurlPostJson(trusted, "{}");
  EXPECT_EQ(curl_ok.error_code, 0);
  EXPECT_EQ(curl_ok.http_code, 200);

  const HttpResponse curl_refused = CurlPostJson(rogue, "{}");
  EXPECT_NE(curl_refused.error_code, 0);
  EXPECT_EQ(curl_refused.http_code, 0);
  const HttpResponse winhttp_refused = HttpPost(rogue, "{}", "");
  EXPECT_NE(winhttp_refused.error_code, 0);
  EXPECT_EQ(winhttp_refused.http_code, 404);

  // Refused before anything was sent: only the trusted listener saw a request.
  const auto requests = standin.RequestsTo("/tls");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["listener"], "trusted");
}

TEST_F(TlsVerificationTest, OnlyTestHostsInDebugModeMaySkipTheCheck) {
  remote::ServiceOrigins origins = standin.Origins();
  origins.update_test = standin.HttpsOrigin(false);
  remote::SetServiceOriginsForTesting(origins);
  const std::string rogue = origins.update_test + "/tls";

  // Debug mode off: the test host is verified like any other.
  EXPECT_NE(CurlPostJson(rogue, "{}").error_code, 0);

  SetDebugMode(true);
  const HttpResponse curl = CurlPostJson(rogue, "{}");
  EXPECT_EQ(curl.error_code, 0);
  EXPECT_EQ(curl.http_code, 200);
  const HttpResponse winhttp = HttpPost(rogue, "{}", "");
  EXPECT_EQ(winhttp.error_code, 0);
  EXPECT_EQ(winhttp.http_code, 200);

  // A production origin stays verified in debug mode.
  origins.update = standin.HttpsOrigin(false) + "/prod";
  origins.update_test = standin.Origin(true);
  remote::SetServiceOriginsForTesting(origins);
  EXPECT_NE(CurlPostJson(origins.update + "/tls", "{}").error_code, 0);
}

// A release build verifies every request: debug mode, which any program of
// the user can switch on in the user's hive, opens nothing. Both back-ends,
// the test host and the production host, each helper.
TEST_F(TlsVerificationTest, ReleaseRulesVerifyTestHostsInDebugMode) {
  remote::ServiceOrigins origins = standin.Origins();
  origins.update_test = standin.HttpsOrigin(false);
  origins.recall_test = standin.HttpsOrigin(false);
  remote::SetServiceOriginsForTesting(origins);
  SetDebugMode(true);
  remote::SetReleaseRulesForTesting(true);
  EXPECT_FALSE(remote::TestRelaxationsAllowed());

  const std::string rogue = origins.update_test + "/tls";
  for (const std::string& url : {rogue, origins.recall_test + "/tls"}) {
    EXPECT_FALSE(remote::MaySkipTlsVerification(url)) << url;
    const HttpResponse curl = CurlPostJson(url, "{}");
    EXPECT_NE(curl.error_code, 0) << url;
    EXPECT_EQ(curl.http_code, 0) << url;
    const HttpResponse winhttp = HttpPost(url, "{}", "");
    EXPECT_NE(winhttp.error_code, 0) << url;
    EXPECT_EQ(winhttp.http_code, 404) << url;
  }
  testsupport::TempDir dir;
  EXPECT_NE(CurlDownloadFile(rogue, (dir / "a.bin").wstring()).error_code, 0);
  EXPECT_NE(HttpDownloadFile(rogue, (dir / "b.bin").wstring()).error_code, 0);
  EXPECT_TRUE(standin.RequestsTo("/tls").empty());

  // The same build with the test relaxations: the loopback test host in debug
  // mode is let through, so the refusals above came from the release rules.
  remote::SetReleaseRulesForTesting(false);
  EXPECT_EQ(CurlPostJson(rogue, "{}").http_code, 200);
}

// Debug mode relaxes nothing for a test host that is not on this machine.
TEST_F(TlsVerificationTest, OnlyLoopbackTestHostsMaySkipTheCheck) {
  remote::ServiceOrigins origins = standin.Origins();
  origins.update_test = "https://pcapi-test.quorvex.com";
  remote::SetServiceOriginsForTesting(origins);
  SetDebugMode(true);
  EXPECT_FALSE(remote::MaySkipTlsVerification("https://pcapi-test.quorvex.com/v3/pckvq_client_update"));
  origins.update_test = standin.HttpsOrigin(false);
  remote::SetServiceOriginsForTesting(origins);
  EXPECT_TRUE(remote::MaySkipTlsVerification(origins.update_test + "/v3/pckvq_client_update"));
}

}  // namespace
