// A user's environment names a proxy: no request of the program may follow
// it, over either back-end, plain or over TLS. The "proxy" only counts the
// connections it is offered.
#include "common/remote/http_request.h"
#include "common/remote/tls_peer_check.h"
#include "platform/client_paths.h"
#include "recording_sdk_client.h"
#include "service_standin.h"
#include "support/counting_listener.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Puts a working server beside a listener that the environment names as proxy. A request must
// reach the first and leave the second's count at 0.
class EnvironmentProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientPaths::Instance().Init(L"QuorvexRemoteTests");
    ASSERT_TRUE(standin.available());
    // A listener without a port could not be offered a connection, and its count of 0 would prove
    // nothing.
    ASSERT_NE(proxy.port(), 0);
    const std::wstring address = L"http://127.0.0.1:" + std::to_wstring(proxy.port());
    // libcurl picks the variable by the URL's scheme and falls back to ALL_PROXY, so all three are
    // set to leave no route untested.
    for (const wchar_t* name : {L"http_proxy", L"HTTPS_PROXY", L"ALL_PROXY"})
      environment.Set(name, address);
    // An exclusion list inherited from the machine could keep requests off the proxy for another
    // reason and let the test pass wrongly.
    environment.Set(L"NO_PROXY", L"");
  }

  telemetry_test::RecordingSdkClient sdk;
  remote_test::ServiceStandIn standin;
  testsupport::CountingListener proxy;
  testsupport::ScopedEnvironment environment;
  testsupport::TempDir dir;
};

TEST_F(EnvironmentProxyTest, NoHelperGoesThroughTheEnvironmentsProxy) {
  standin.PutFile("payload.bin", "payload");
  // The extra braces make this a list of answers with one entry.
  const nlohmann::json ok = {{{"status", 200}, {"json", {{"code", 0}}}}};
  standin.SetScenario({{"responses", {{"/p", ok}, {"/u", ok}, {"/w", ok}}}});
  const std::wstring upload = (dir / "upload.txt").wstring();
  testsupport::WriteFile(upload, "log");
  struct Case {
    const char* name;
    std::function<HttpResponse(const std::string& origin)> call;
    const char* path;
  };
  const Case cases[] = {
      {"CurlPostJson", [](const std::string& o) { return CurlPostJson(o + "/p", "{}"); }, "/p"},
      {"CurlDownloadFile",
       [&](const std::string& o) { return CurlDownloadFile(o + "/files/payload.bin", (dir / "c.bin").wstring()); },
       "/files/payload.bin"},
      {"CurlUploadFile", [&](const std::string& o) { return CurlUploadFile(o + "/u", upload); }, "/u"},
      {"HttpPost", [](const std::string& o) { return HttpPost(o + "/w", "{}", ""); }, "/w"},
      {"HttpDownloadFile",
       [&](const std::string& o) { return HttpDownloadFile(o + "/files/payload.bin", (dir / "w.bin").wstring()); },
       "/files/payload.bin"},
  };
  // Both download helpers fetch the same path and the server's record adds up, so that path is
  // expected once after the first and twice after the second. Other paths are used by one helper
  // each.
  size_t expected = 0;
  for (const Case& c : cases) {
    const HttpResponse response = c.call(standin.Origin());
    EXPECT_EQ(response.error_code, 0) << c.name;
    EXPECT_EQ(response.http_code, 200) << c.name;
    // Checked after each helper, so a failure names the one that followed the proxy.
    EXPECT_EQ(proxy.connections(), 0) << c.name;
    if (std::string(c.path) == "/files/payload.bin") ++expected;
    // A count of 0 at the proxy is not enough: the request must also be seen to arrive at the
    // server.
    EXPECT_EQ(standin.RequestsTo(c.path).size(), std::string(c.path) == "/files/payload.bin" ? expected : 1u)
        << c.name;
  }
}

TEST_F(EnvironmentProxyTest, TlsRequestsGoStraightToTheServer) {
  const std::string pem = standin.CaPem();
  ASSERT_FALSE(pem.empty());
  // The server's certificate comes from a test CA, so that CA has to be trusted before the request
  // or the handshake would fail.
  remote_test::TrustedRoot root(pem);
  ASSERT_TRUE(root.ok());
  standin.Respond("/tls", {{{"status", 200}, {"json", {{"code", 0}}}}});
  // An https URL is governed by HTTPS_PROXY, which the plain requests do not touch.
  const HttpResponse curl = CurlPostJson(standin.HttpsOrigin(true) + "/tls", "{}");
  EXPECT_EQ(curl.error_code, 0);
  EXPECT_EQ(curl.http_code, 200);
  // WinHttp's TLS goes through Wine's own chain engine, which trusts only the
  // host's bundle and never the test CA; its plain requests are above.
  EXPECT_EQ(proxy.connections(), 0);
  EXPECT_EQ(standin.RequestsTo("/tls").size(), 1u);
}

}  // namespace
