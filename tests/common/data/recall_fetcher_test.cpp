#include "common/data/feedback_config_fetcher.h"
#include "common/data/kvq_recall_fetcher.h"
#include "data_test_fixture.h"
#include "platform/encoding.h"
#include "platform/user_page_open.h"

namespace {

using nlohmann::json;
constexpr const char* kRecall = "/pckvqopen/pckvq_recall";

// Builds {"queue":[{"items":[{"fieldS":{"content":...}}]}]}. For the support group the content is
// itself a string holding a JSON array, so it has to be parsed a second time.
json RecallAnswer(const json& content_value) {
  return {{"queue", {{{"items", {{{"fieldS", {{"content", content_value}}}}}}}}}};
}

using RecallTest = DataFetcherTest;

TEST_F(RecallTest, RequestBodyAndHeaders) {
  const json listS = {{"k", {{"repStr", {"v"}}}}};
  const auto item = FetchKvqRecall("SomeCmd", "somebid", listS);
  ASSERT_TRUE(item);
  const auto requests = standin.RequestsTo(kRecall);
  ASSERT_EQ(requests.size(), 1u);
  const std::string body = requests[0]["body"];
  const json parsed = json::parse(body);
  // Parsing and dumping again gives compact text with sorted keys, so equality shows that the body
  // was sent in just that form. The exact comparison below relies on it.
  EXPECT_EQ(body, parsed.dump());
  const std::string id = parsed["reqHead"]["requestId"];
  EXPECT_EQ(body, R"({"condition":{"bid":"somebid","listS":{"k":{"repStr":["v"]}}},"reqHead":{"cmd":"SomeCmd","requestId":")" +
                      id + "\"}}");
  // The id changes with each request, so only its shape is checked: 36 characters, upper-case
  // hexadecimal digits and hyphens, as in a GUID without braces.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
  EXPECT_EQ(remote_test::HeaderValue(requests[0], "Content-Type"), "application/json");
  EXPECT_EQ(remote_test::HeaderValue(requests[0], "Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(remote_test::HeaderValue(requests[0], "Ual-Access-Businessid"), "somebid");
  // Other events may be recorded as well; exactly one of them has to be the monitor event for this
  // request.
  size_t monitors = 0;
  for (const auto& e : sdk.events()) monitors += e.code == "cgi_monitor";
  EXPECT_EQ(monitors, 1u);
}

TEST_F(RecallTest, AnswerShapes) {
  struct Case {
    const char* name;
    json response;
    // Two outcomes that callers must tell apart: no value means that the request or its answer
    // failed, a value holding JSON null means a good answer without an item. An object without a
    // queue is the second kind, a queue of the wrong type the first.
    bool present;
    bool null_item;
  };
  const Case cases[] = {
      {"empty 200", {{"status", 200}, {"body", ""}}, false, false},
      {"500", {{"status", 500}, {"json", RecallAnswer("x")}}, false, false},
      {"no queue", {{"json", json::object()}}, true, true},
      {"queue not array", {{"json", {{"queue", 1}}}}, false, false},
      {"not json", {{"body", "]["}}, false, false},
      {"item", {{"json", RecallAnswer("x")}}, true, false},
  };
  for (const Case& c : cases) {
    standin.Respond(kRecall, {c.response});
    const auto item = FetchKvqRecall("c", "b", json::object());
    EXPECT_EQ(item.has_value(), c.present) << c.name;
    // Looked at only when there is a value, since reading an empty optional is undefined.
    if (item) EXPECT_EQ(item->is_null(), c.null_item) << c.name;
  }
}

TEST_F(RecallTest, SupportGroupFromTheServiceOrDefaults) {
  // The built-in link repeats the built-in number as its group_code, so the two have to be changed
  // together.
  const WumoGroupCfg defaults = DefaultWumoGroupCfg();
  EXPECT_EQ(defaults.wumo_number.size(), 9u);
  EXPECT_NE(defaults.wumo_group_link.find("?_wv=1027&k="), std::string::npos);
  EXPECT_NE(defaults.wumo_group_link.find("&noverify=0&group_code=" + defaults.wumo_number), std::string::npos);
  // The installer opens nothing but https pages: the built-in link must be one.
  EXPECT_TRUE(platform::IsHttpsLink(Utf8ToWide(defaults.wumo_group_link))) << defaults.wumo_group_link;

  struct Case {
    const char* name;
    json response;
    std::string number;
    std::string link;
  };
  // Number and link fall back separately: an entry with only a number keeps 12345 and takes the
  // default link. A fractional number is cut, not rounded, so 777.9 becomes "777".
  const Case cases[] = {
      {"service", {{"json", RecallAnswer(R"([{"wumo_number":12345,"wumo_group_link":"http://g/1"}])")}}, "12345", "http://g/1"},
      {"float number", {{"json", RecallAnswer(R"([{"wumo_number":777.9,"wumo_group_link":"http://g/2"}])")}}, "777", "http://g/2"},
      {"number only", {{"json", RecallAnswer(R"([{"wumo_number":12345}])")}}, "12345", defaults.wumo_group_link},
      {"empty array", {{"json", RecallAnswer("[]")}}, defaults.wumo_number, defaults.wumo_group_link},
      {"no queue", {{"json", json::object()}}, defaults.wumo_number, defaults.wumo_group_link},
      {"content not text", {{"json", RecallAnswer(5)}}, defaults.wumo_number, defaults.wumo_group_link},
      {"failure", {{"status", 502}, {"body", "x"}}, defaults.wumo_number, defaults.wumo_group_link},
  };
  for (const Case& c : cases) {
    standin.Respond(kRecall, {c.response});
    // An empty scene is sent as "unknown", which the loop over the requests checks below.
    const WumoGroupCfg cfg = FetchWumoGroupCfg("");
    EXPECT_EQ(cfg.wumo_number, c.number) << c.name;
    EXPECT_EQ(cfg.wumo_group_link, c.link) << c.name;
  }
  // Has to run before the call with a scene of its own, because it expects the same condition in
  // every request recorded so far.
  for (const auto& request : standin.RequestsTo(kRecall)) {
    const json body = json::parse(request["body"].get<std::string>());
    EXPECT_EQ(body["reqHead"]["cmd"], "RecallBbsFeedbackCfg");
    EXPECT_EQ(body["condition"]["bid"], "kvqpcclient");
    EXPECT_EQ(body["condition"]["listS"],
              json::parse(R"({"error_code":{"repStr":["0"]},"scene":{"repStr":["unknown"]}})"));
    EXPECT_EQ(remote_test::HeaderValue(request, "Ual-Access-Businessid"), "kvqpcclient");
  }
  FetchWumoGroupCfg("feedback_card");
  const json last = json::parse(standin.RequestsTo(kRecall).back()["body"].get<std::string>());
  EXPECT_EQ(last["condition"]["listS"]["scene"]["repStr"], json::array({"feedback_card"}));
}

TEST_F(RecallTest, TextsThatCannotBeSerialisedGiveTheFailureResult) {
  // The byte 0xFF never occurs in UTF-8, and nlohmann's dump throws on such text by default. The
  // fetchers have to turn that into their ordinary failure result, with nothing sent.
  const std::string not_utf8 = "scene\xff";
  std::optional<json> item;
  EXPECT_NO_THROW(item = FetchKvqRecall(not_utf8, "b", json::object()));
  EXPECT_FALSE(item);
  // Here the bad text sits inside the condition instead of the command.
  EXPECT_NO_THROW(item = FetchKvqRecall("c", "b", {{"k", not_utf8}}));
  EXPECT_FALSE(item);
  WumoGroupCfg cfg;
  EXPECT_NO_THROW(cfg = FetchWumoGroupCfg(not_utf8));
  EXPECT_EQ(cfg.wumo_number, DefaultWumoGroupCfg().wumo_number);
  EXPECT_EQ(cfg.wumo_group_link, DefaultWumoGroupCfg().wumo_group_link);
  EXPECT_TRUE(standin.RequestsTo(kRecall).empty());
}

TEST_F(RecallTest, DebugModeGoesToTheTestHost) {
  EXPECT_TRUE(FetchKvqRecall("c", "b", json::object()));
  EXPECT_EQ(standin.RequestsTo(kRecall, false).size(), 1u);
  // Set between two equal calls in one process: the first went to the production host and the
  // second must not, so the mode may not be remembered from the first call.
  SetDebugMode();
  EXPECT_TRUE(FetchKvqRecall("c", "b", json::object()));
  EXPECT_EQ(standin.RequestsTo(kRecall, true).size(), 1u);
  EXPECT_EQ(standin.RequestsTo(kRecall, false).size(), 1u);
}

}  // namespace
