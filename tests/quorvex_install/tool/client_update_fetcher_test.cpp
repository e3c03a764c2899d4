/*
 * Tests RequestClientUpdateInfo against a local service: the request it sends, the answers it
 * accepts, and its move from curl to WinHttp when attempts fail. A test queues answers with
 * Respond, makes the call, and then reads the recorded requests. The outcome shows in the returned
 * value and in GlobalConfig, which holds the exit code and four detail codes for the whole process
 * and is therefore reset in SetUp. The recording client also counts one "cgi_monitor" event for
 * each attempt.
 */
#include "tool/client_update_fetcher.h"

#include "common/remote/env_info.h"
#include "config/global_config.h"
#include "platform/client_paths.h"
#include "platform/registry.h"
#include "recording_sdk_client.h"
#include "service_standin.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using nlohmann::json;
using remote_test::HeaderCount;
using remote_test::HeaderValue;

constexpr const char* kPath = "/v3/pckvq_client_update";

// A complete, acceptable component; the overrides replace or add single fields, so a refused case
// differs from a good one in just that field.
json Component(const json& overrides = json::object()) {
  json c = {{"size", 10}, {"type", 1}, {"name", "engine"}, {"url", "https://h/e.7z"},
            {"md5", "AB"}, {"version", "1"}};
  for (const auto& [key, value] : overrides.items()) c[key] = value;
  return c;
}

json Answer(const json& code, const json& data) { return {{"code", code}, {"data", data}}; }

class ClientUpdateFetcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A product of its own, so that the debug-mode value is this test's alone.
    // A product of its own per test: the debug-mode value one test sets must
    // not reach the tests running beside it.
    const std::string product = testsupport::UniqueName("QuorvexToolTests");
    // The name is widened character by character, which is right only for ASCII, so the product
    // name has to stay ASCII.
    ClientPaths::Instance().Init(std::wstring(product.begin(), product.end()));
    // A fatal failure in SetUp makes the test framework skip the test body, so no request is made
    // without the local service.
    ASSERT_TRUE(standin.available());
    standin.UseForServices();
    // No waiting between attempts; the failure tests go through sixteen of them.
    SetUpdateRetryIntervalForTesting(0);
    GlobalConfig& config = GlobalConfig::Instance();
    config.exit_code = 0;
    for (size_t i = 0; i < 4; ++i) config.SetDetailCode(i, 0);
  }
  void TearDown() override {
    const ClientPaths& paths = ClientPaths::Instance();
    RegDeleteTreeRecursive(HKEY_CURRENT_USER, paths.product_key());
    std::error_code ignored;
    // The error_code form does not throw, so a folder that was never created does not fail the
    // test.
    std::filesystem::remove_all(paths.program_dir(), ignored);
    std::filesystem::remove_all(paths.appdata_dir(), ignored);
  }
  std::array<int32_t, 4> Details() { return GlobalConfig::Instance().GetFailureDetails().detail_codes; }
  size_t CgiEvents() {
    size_t n = 0;
    for (const auto& e : sdk.events()) n += e.code == "cgi_monitor";
    return n;
  }

  telemetry_test::RecordingSdkClient sdk;
  remote_test::ServiceStandIn standin;
};

TEST_F(ClientUpdateFetcherTest, SendsTheCompactRequestAndReadsTheAnswer) {
  const auto info = RequestClientUpdateInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, "5.1.0.2000");
  EXPECT_EQ(info->exp_id, std::optional<std::string>("exp_2000"));
  ASSERT_EQ(info->components.size(), 1u);
  EXPECT_EQ(info->components[0].name, "engine");
  EXPECT_EQ(GlobalConfig::Instance().exit_code, 0);

  const auto requests = standin.RequestsTo(kPath);
  ASSERT_EQ(requests.size(), 1u);
  const std::string body = requests[0]["body"];
  // Parsing and dumping again gives sorted keys and no spaces, so a body equal to that dump must
  // have had both from the start.
  const json parsed = json::parse(body);
  EXPECT_EQ(body, parsed.dump());  // compact, keys in ascending order
  std::vector<std::string> keys;
  for (const auto& item : parsed.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"env_info", "guid", "oem_type", "scene", "supply_channel"}));
  // Compares the rest of the body word for word, starting at the brace that closes env_info, whose
  // own contents depend on the machine.
  EXPECT_EQ(body.substr(body.find("},\"guid\"")),
            "},\"guid\":\"" + sdk.device_id + "\",\"oem_type\":0,\"scene\":2,\"supply_channel\":2000}");
  EXPECT_EQ(parsed["env_info"].size(), 29u);
  EXPECT_EQ(parsed["env_info"]["media_channel"], json(CollectEnvInfo()).at("media_channel"));
  EXPECT_EQ(HeaderValue(requests[0], "Ual-Access-Businessid"), "pc_kvq");
  EXPECT_EQ(HeaderValue(requests[0], "Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(HeaderCount(requests[0], "Content-Type"), 0);
  EXPECT_EQ(CgiEvents(), 1u);
}

TEST_F(ClientUpdateFetcherTest, AnswerReadingRules) {
  struct Case {
    const char* name;
    json answer;
    bool accepted;
  };
  // The code must be a number equal to 0, so 0.0 passes and "0" does not. exp_id may be absent but
  // not null, a size may be written as a float, and a type may not be a bool.
  const Case cases[] = {
      {"code 0.0", Answer(0.0, {{"version", "2"}, {"components", {Component()}}}), true},
      {"code text", Answer("0", {{"version", "2"}, {"components", {Component()}}}), false},
      {"code 1", Answer(1, {{"version", "2"}, {"components", {Component()}}}), false},
      {"no components", Answer(0, {{"version", "2"}, {"components", json::array()}}), false},
      {"null exp_id", Answer(0, {{"version", "2"}, {"exp_id", nullptr}, {"components", {Component()}}}), false},
      {"bool type", Answer(0, {{"version", "2"}, {"components", {Component({{"type", true}})}}}), false},
      {"float size", Answer(0, {{"version", "2"}, {"components", {Component({{"size", 1.5e3}})}}}), true},
      {"no data", json{{"code", 0}}, false},
      {"array", json::array({1}), false},
  };
  for (const Case& c : cases) {
    // Reset for each case, since a refused answer leaves 6 behind and would spoil the check of the
    // next accepted one.
    GlobalConfig::Instance().exit_code = 0;
    standin.Respond(kPath, {{{"json", c.answer}}});
    const auto info = RequestClientUpdateInfo();
    EXPECT_EQ(info.has_value(), c.accepted) << c.name;
    EXPECT_EQ(GlobalConfig::Instance().exit_code, c.accepted ? 0 : 6) << c.name;
    if (info && std::string(c.name) == "float size") {
      // 1.5e3 is read as the whole number 1500.
      EXPECT_EQ(info->components[0].size, 1500u);
      EXPECT_FALSE(info->exp_id);
    }
  }
  // Text that is not JSON counts as a refused answer too. The request list is not emptied by
  // Respond, so the final count is nine cases plus this one, ten in all.
  standin.Respond(kPath, {{{"body", "{not json"}}});
  EXPECT_FALSE(RequestClientUpdateInfo());
  EXPECT_EQ(GlobalConfig::Instance().exit_code, 6);
  // Rejected answers are final: one request each.
  EXPECT_EQ(standin.RequestsTo(kPath).size(), std::size(cases) + 1);
}

TEST_F(ClientUpdateFetcherTest, FifteenCurlAttemptsThenOneWinHttpAttempt) {
  standin.Respond(kPath, {{{"status", 500}, {"body", "down"}}});
  EXPECT_FALSE(RequestClientUpdateInfo());
  EXPECT_EQ(GlobalConfig::Instance().exit_code, 1);
  // The codes come in pairs, status then transport error: the first pair for curl, the second for
  // WinHttp. Both got an answer with status 500, so both transport errors are 0.
  EXPECT_EQ(Details(), (std::array<int32_t, 4>{500, 0, 500, 0}));
  const auto requests = standin.RequestsTo(kPath);
  ASSERT_EQ(requests.size(), 16u);
  EXPECT_EQ(HeaderValue(requests[15], "User-Agent"), "quorvex_install");  // the WinHttp one
  EXPECT_EQ(HeaderValue(requests[15], "Ual-Access-Businessid"), "pc_kvq");
  // The last attempt sends the same body again, only by another route.
  EXPECT_EQ(requests[15]["body"], requests[0]["body"]);
  EXPECT_EQ(CgiEvents(), 16u);
}

TEST_F(ClientUpdateFetcherTest, UnreachableServiceRecordsTransportCodes) {
  remote::ServiceOrigins origins = standin.Origins();
  // Nothing is expected to listen on port 1, so both transports fail to connect.
  origins.update = "http://127.0.0.1:1";
  remote::SetServiceOriginsForTesting(origins);
  EXPECT_FALSE(RequestClientUpdateInfo());
  EXPECT_EQ(GlobalConfig::Instance().exit_code, 1);
  const auto details = Details();
  EXPECT_EQ(details[0], 0);
  EXPECT_EQ(details[1], 7);  // CURLE_COULDNT_CONNECT
  // Without any connection curl's status stays 0, while the WinHttp side records 404.
  EXPECT_EQ(details[2], 404);
  EXPECT_EQ(details[3], 12029);  // ERROR_WINHTTP_CANNOT_CONNECT
  // Attempts are reported even when the service never saw them.
  EXPECT_EQ(CgiEvents(), 16u);
}

TEST_F(ClientUpdateFetcherTest, WinHttpRescuesAfterCurlFailures) {
  // 399 counts as a transport success, 400 does not; an empty 200 is retried.
  json responses = json::array();
  // Fourteen refusals and one empty answer use up the fifteen curl attempts, so the good answer
  // falls to the WinHttp one.
  for (int i = 0; i < 14; ++i) responses.push_back({{"status", 400}, {"json", Answer(0, {})}});
  responses.push_back({{"status", 200}, {"body", ""}});
  responses.push_back({{"status", 399},
                       {"json", Answer(0, {{"version", "7"}, {"components", {Component()}}})}});
  standin.Respond(kPath, responses);
  const auto info = RequestClientUpdateInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, "7");
  EXPECT_EQ(GlobalConfig::Instance().exit_code, 0);
  // A late success leaves no codes from the failed attempts before it.
  EXPECT_EQ(Details(), (std::array<int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(standin.RequestsTo(kPath).size(), 16u);
}

// A stop that came while the request ran keeps its code, whether the request
// then fails, is rescued by WinHttp or brings an answer that is refused.
TEST_F(ClientUpdateFetcherTest, AStopsCodeOutlastsTheRequestsOwn) {
  json rescued = json::array();
  // Fifteen failures for curl, then one good answer for WinHttp.
  for (int i = 0; i < 15; ++i) rescued.push_back({{"status", 500}, {"body", "down"}});
  rescued.push_back({{"json", Answer(0, {{"version", "7"}, {"components", {Component()}}})}});
  struct Case {
    const char* name;
    json responses;
    bool answered;
  };
  const Case cases[] = {
      {"service down", json::array({{{"status", 500}, {"body", "down"}}}), false},
      {"rescued by WinHttp", rescued, true},
      {"refused answer", json::array({{{"json", Answer(1, json::object())}}}), false},
  };
  for (const int32_t stop : {102, 103}) {
    for (const Case& c : cases) {
      standin.Respond(kPath, c.responses);
      // Without a stop the three cases would end with 1, 0 and 6; here each must leave the stop's
      // code as it was.
      GlobalConfig::Instance().exit_code = stop;
      EXPECT_EQ(RequestClientUpdateInfo().has_value(), c.answered) << c.name;
      EXPECT_EQ(GlobalConfig::Instance().exit_code, stop) << c.name;
    }
  }
}

TEST_F(ClientUpdateFetcherTest, BodyThatCannotBeWrittenIsNotSent) {
  // The byte 0xff cannot occur in UTF-8, and the JSON library refuses to write such a string. The
  // call therefore ends before the first attempt, with its own code 104, no request and no event.
  sdk.device_id = "\xff\xfe not UTF-8";
  EXPECT_FALSE(RequestClientUpdateInfo());
  EXPECT_EQ(GlobalConfig::Instance().exit_code, 104);
  EXPECT_TRUE(standin.RequestsTo(kPath).empty());
  EXPECT_EQ(CgiEvents(), 0u);
}

TEST_F(ClientUpdateFetcherTest, DebugModeUsesTheTestHost) {
  ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, ClientPaths::Instance().product_key(), L"api_debug_mode", 1));
  ASSERT_TRUE(RequestClientUpdateInfo());
  // The second argument selects requests by host: true for the test host, false for the usual one.
  EXPECT_EQ(standin.RequestsTo(kPath, true).size(), 1u);
  EXPECT_TRUE(standin.RequestsTo(kPath, false).empty());
}

TEST_F(ClientUpdateFetcherTest, ChannelComesFromTheConfiguration) {
  GlobalConfig::Instance().install_config.channel_id = 2042;
  // The service answers 9.9 only for channel 2042, so the version proves that the configured
  // channel was sent.
  standin.SetScenario({{"channels", {{"2042", {{"version", "9.9"}, {"components", {Component()}}}}}}});
  const auto info = RequestClientUpdateInfo();
  // Put back before the assertion, which would leave the test on failure; SetUp does not reset the
  // channel, so later tests would inherit 2042.
  GlobalConfig::Instance().install_config.channel_id = 2000;
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, "9.9");
  EXPECT_EQ(json::parse(standin.RequestsTo(kPath)[0]["body"].get<std::string>())["supply_channel"], 2042);
}

}  // namespace
