// The machine's WinHTTP proxy setting, written as "netsh winhttp set proxy"
// writes it: every request helper, over libcurl and over WinHttp, goes
// through the proxy it names, and a host on its bypass list goes direct. The
// proxy forwards one host name that nothing resolves to the loopback
// stand-in, so a request for it that does not take the proxy fails.
#include "common/remote/http_request.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/proxy_rule.h"
#include "platform/scoped_handle.h"
#include "recording_sdk_client.h"
#include "service_standin.h"
#include "support/forwarding_proxy.h"
#include "support/machine_proxy_setting.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// The .invalid top-level domain is reserved, so no real DNS answer can let a request arrive
// without the proxy. The wildcard and exact-name rows of the bypass test spell this name out again
// and must change along with it.
constexpr const char* kProxiedHost = "quorvex-proxied.invalid";
// Every setting these tests write keeps the loopback stand-ins of the other
// test programs, which run meanwhile, direct.
constexpr const wchar_t* kLoopbackBypass = L"127.0.0.1;localhost";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(MachineProxySetting, ReaderReadsWhatTheSystemWrites) {
  // Taken before any scoped setting exists, so the comparison at the end shows that both scopes
  // put back what the machine had.
  const platform::ProxySetting before = platform::SystemProxySetting();
  {
    testsupport::ScopedMachineProxySetting setting(L"proxy.corp:8080",
                                                   L"<local>;*.corp;127.0.0.1;localhost");
    ASSERT_TRUE(setting.ok());
    const platform::ProxySetting named = platform::SystemProxySetting();
    EXPECT_EQ(named.proxy, "proxy.corp:8080");
    EXPECT_EQ(named.bypass, "<local>;*.corp;127.0.0.1;localhost");
    EXPECT_EQ(platform::SystemProxyForUrl("https://pcapi.quorvex.com/v3"),
              "http://proxy.corp:8080");
    // An empty string means "go direct". Here cdn.corp matches the *.corp entry.
    EXPECT_EQ(platform::SystemProxyForUrl("http://cdn.corp/a.7z"), "");
    EXPECT_EQ(platform::SystemProxyForUrl("http://127.0.0.1:8000/a.7z"), "");
  }
  {
    testsupport::ScopedMachineProxySetting setting(L"", L"");
    ASSERT_TRUE(setting.ok());
    EXPECT_EQ(platform::SystemProxySetting().proxy, "");
    EXPECT_EQ(platform::SystemProxyForUrl("https://pcapi.quorvex.com/v3"), "");
  }
  const platform::ProxySetting after = platform::SystemProxySetting();
  EXPECT_EQ(after.proxy, before.proxy);
  EXPECT_EQ(after.bypass, before.bypass);
}

class MachineProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientPaths::Instance().Init(L"QuorvexRemoteTests");
    ASSERT_TRUE(standin.available());
    ASSERT_NE(proxy.port(), 0);
    standin.PutFile("payload.bin", "payload");
    // The braces build a list with one answer, [{"status":200,"json":{"code":0}}], which all four
    // paths share. The bypass test reaches the same path twice and expects 200 both times.
    const nlohmann::json ok = {{{"status", 200}, {"json", {{"code", 0}}}}};
    standin.SetScenario({{"responses", {{"/p", ok}, {"/h", ok}, {"/u", ok}, {"/w", ok}}}});
    testsupport::WriteFile(upload_, "log");
  }

  struct Helper {
    const char* name;
    const char* method;
    const char* path;
    std::function<HttpResponse(const std::string& origin)> call;
  };
  // Some of the lambdas use the fixture's directory and upload file through the captured this, so
  // the list must not outlive the fixture.
  std::vector<Helper> Helpers() {
    return {
        {"CurlPostJson", "POST", "/p",
         [](const std::string& o) { return CurlPostJson(o + "/p", "{}"); }},
        {"CurlPost", "POST", "/h",
         [](const std::string& o) {
           // libcurl reads a header list by pointer instead of copying it, so the list is freed
           // only after CurlPost has returned.
           curl_slist* headers = curl_slist_append(nullptr, "X-Probe: 1");
           HttpResponse response = CurlPost(o + "/h", headers, "{}");
           curl_slist_free_all(headers);
           return response;
         }},
        {"CurlDownloadFile", "GET", "/files/payload.bin",
         [&](const std::string& o) {
           return CurlDownloadFile(o + "/files/payload.bin", (dir_ / "c.bin").wstring());
         }},
        {"CurlDownloadToFile", "GET", "/files/payload.bin",
         [&](const std::string& o) {
           return DownloadToHeldFile(o + "/files/payload.bin", CurlDownloadToFile);
         }},
        {"CurlUploadFile", "POST", "/u",
         [&](const std::string& o) { return CurlUploadFile(o + "/u", upload_); }},
        {"HttpPost", "POST", "/w",
         [](const std::string& o) { return HttpPost(o + "/w", "{}", ""); }},
        {"HttpDownloadFile", "GET", "/files/payload.bin",
         [&](const std::string& o) {
           return HttpDownloadFile(o + "/files/payload.bin", (dir_ / "w.bin").wstring());
         }},
        {"HttpDownloadToFile", "GET", "/files/payload.bin",
         [&](const std::string& o) {
           return DownloadToHeldFile(o + "/files/payload.bin", HttpDownloadToFile);
         }},
    };
  }

  // Both helpers that write to an open handle share held.bin. CREATE_ALWAYS empties it for the
  // second one, and that open works only because the first handle closed on return: the share mode
  // admits readers, not another writer. A failed open is reported but does not stop the download
  // call.
  HttpResponse DownloadToHeldFile(const std::string& url,
                                  HttpResponse (*download)(const std::string&, void*)) {
    const platform::ScopedHandle file(
        ::CreateFileW((dir_ / "held.bin").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file);
    return download(url, file.Get());
  }

  // The stand-in's origin under the name only the proxy forwards.
  std::string ProxiedOrigin() const { return Replace(standin.Origin(), "127.0.0.1", kProxiedHost); }

  telemetry_test::RecordingSdkClient sdk;
  remote_test::ServiceStandIn standin;
  testsupport::ForwardingProxy proxy{kProxiedHost};
  testsupport::TempDir dir_;
  // Members initialize in declaration order, so dir_ has to stay declared above this one.
  std::wstring upload_ = (dir_ / "upload.txt").wstring();
};

TEST_F(MachineProxyTest, EveryHelperGoesThroughTheMachinesProxy) {
  testsupport::ScopedMachineProxySetting setting(Utf8ToWide(proxy.address()), kLoopbackBypass);
  ASSERT_TRUE(setting.ok());
  const std::string origin = ProxiedOrigin();
  size_t downloads = 0;
  for (const Helper& helper : Helpers()) {
    SCOPED_TRACE(helper.name);
    // Marks where this helper's requests begin. Searching the whole record would let the line left
    // by an earlier download satisfy a later one that went direct.
    const size_t offered = proxy.requests().size();
    const HttpResponse response = helper.call(origin);
    EXPECT_EQ(response.error_code, 0);
    EXPECT_EQ(response.http_code, 200);
    // The proxy was asked for the whole URL, and forwarded it.
    const std::vector<std::string> lines = proxy.requests();
    EXPECT_TRUE(Contains(
        std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(offered), lines.end()),
        std::string(helper.method) + " " + origin + helper.path + " HTTP/1.1"))
        << ::testing::PrintToString(lines);
    if (std::string(helper.path) == "/files/payload.bin") ++downloads;
    EXPECT_EQ(standin.RequestsTo(helper.path).size(),
              std::string(helper.path) == "/files/payload.bin" ? downloads : 1u);
  }
}

TEST_F(MachineProxyTest, HostsOnTheBypassListGoDirect) {
  // A row with to_proxied_host set and through_proxy clear is expected to fail: the bypass entry
  // takes the request off the proxy, and then the name does not resolve. That failure is the
  // evidence that the entry matched.
  struct Case {
    const char* what;
    const wchar_t* bypass;
    bool to_proxied_host;  // else to 127.0.0.1
    bool through_proxy;
  } cases[] = {
      {"loopback address on the list", L"127.0.0.1;localhost", false, false},
      {"<local> only takes names without a dot", L"<local>;127.0.0.1;localhost", true, true},
      {"a wildcard entry", L"*.invalid;127.0.0.1;localhost", true, false},
      {"an exact name", L"quorvex-proxied.invalid;127.0.0.1;localhost", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Lives for one row only, so each bypass list is undone before the next is written.
    testsupport::ScopedMachineProxySetting setting(Utf8ToWide(proxy.address()), c.bypass);
    ASSERT_TRUE(setting.ok());
    const std::string origin = c.to_proxied_host ? ProxiedOrigin() : standin.Origin();
    for (const Helper& helper : Helpers()) {
      // One helper for each HTTP library is enough here, as the bypass decision does not depend on
      // the kind of request.
      if (std::string(helper.name) != "CurlPostJson" && std::string(helper.name) != "HttpPost")
        continue;
      SCOPED_TRACE(helper.name);
      const size_t offered = proxy.requests().size();
      const size_t arrived = standin.RequestsTo(helper.path).size();
      const HttpResponse response = helper.call(origin);
      EXPECT_EQ(proxy.requests().size() - offered, c.through_proxy ? 1u : 0u)
          << ::testing::PrintToString(proxy.requests());
      // Direct, the name that only the proxy knows cannot be reached.
      const bool reached = c.through_proxy || !c.to_proxied_host;
      EXPECT_EQ(standin.RequestsTo(helper.path).size() - arrived, reached ? 1u : 0u);
      if (reached) {
        EXPECT_EQ(response.http_code, 200);
        EXPECT_EQ(response.error_code, 0);
      } else {
        EXPECT_NE(response.error_code, 0);
      }
    }
  }
}

// Over TLS the proxy is asked for a tunnel to the host and port.
TEST_F(MachineProxyTest, TlsRequestsAskTheMachinesProxyForATunnel) {
  testsupport::ScopedMachineProxySetting setting(Utf8ToWide(proxy.address()), kLoopbackBypass);
  ASSERT_TRUE(setting.ok());
  const std::string origin = Replace(standin.HttpsOrigin(true), "localhost", kProxiedHost);
  const std::string authority = origin.substr(8, origin.find('/', 8) - 8);
  const std::string tunnel = "CONNECT " + authority + " HTTP/1.1";
  // The response is ignored on purpose: the test is about the CONNECT line, which is sent before
  // any TLS handshake with the host.
  CurlPostJson(origin + "/tls", "{}");
  EXPECT_TRUE(Contains(proxy.requests(), tunnel)) << ::testing::PrintToString(proxy.requests());
  // Both libraries ask for the same tunnel, so HttpPost is checked only against lines added after
  // this count. Otherwise the line from the curl request would pass for its own.
  const size_t after_curl = proxy.requests().size();
  HttpPost(origin + "/tls", "{}", "");
  const std::vector<std::string> lines = proxy.requests();
  EXPECT_TRUE(Contains(std::vector<std::string>(
                           lines.begin() + static_cast<std::ptrdiff_t>(after_curl), lines.end()),
                       tunnel))
      << ::testing::PrintToString(lines);
}

}  // namespace
