// Certificates are checked on every request except those to a test host in
// debug mode. The stand-in listens with HTTPS twice: with a certificate from a
// CA this test trusts (added to the user's root store) and from a rogue CA.
#include "common/remote/http_request.h"
#include "common/remote/service_hosts.h"
#include "common/remote/tls_peer_check.h"
#include "platform/client_paths.h"
#include "platform/registry.h"
#include "recording_sdk_client.h"
#include "service_standin.h"

#include <gtest/gtest.h>
#include <wincrypt.h>
#include <windows.h>

#include <vector>

namespace {

// Adds the PEM certificate to the current user's ROOT store until destroyed.
class TrustedRoot {
 public:
  explicit TrustedRoot(const std::string& pem) {
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr))
      return;
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              der.data(), &size, nullptr, nullptr))
      return;
    store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (!store_) return;
    CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(), size,
                                     CERT_STORE_ADD_REPLACE_EXISTING, &added_);
    // Wine's chain engine reads its roots from the host's bundle only and
    // never sees the store above; the check's own anchor list does.
    SetExtraTrustedRootsForTesting({std::string(der.begin(), der.begin() + size)});
  }
  ~TrustedRoot() {
    SetExtraTrustedRootsForTesting({});
    if (added_) CertDeleteCertificateFromStore(added_);  // also frees the context
    if (store_) CertCloseStore(store_, 0);
  }
  bool ok() const { return added_ != nullptr; }

 private:
  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT added_ = nullptr;
};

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

}  // namespace
