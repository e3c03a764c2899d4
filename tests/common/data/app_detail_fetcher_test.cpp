#include "common/data/app_detail_fetcher.h"
#include "config_table/config_table.h"
#include "data_test_fixture.h"

namespace {

using nlohmann::json;
constexpr const char* kDetail = "/pc_kvq_client/pckvq_get_app_detail";

json Detail(const std::string& pkg) {
  return {{"pkg_name", pkg}, {"app_name", "Name " + pkg}, {"icon", "i"}, {"downloader_icon", "d"}, {"game_type", 2}};
}
json Apps(const json& apps) { return {{"data", {{"apps", apps}}}}; }

class AppDetailTest : public DataFetcherTest {
 protected:
  void SetUp() override {
    DataFetcherTest::SetUp();
    ClearAppDetailCacheForTesting();
  }
  // Reads the database directly and not through the fetcher, so a test sees what was really
  // written. No row gives an empty optional.
  std::optional<config_table::ConfigRecord> Row(const std::string& pkg) {
    config_table::ConfigTable table(ClientPaths::Instance().GetUserDataDir(UserDataDirKind::kDb) + L"\\Configs.db");
    return table.Get(AppDetailCacheKey(pkg));
  }
};

TEST_F(AppDetailTest, FetchesOnceAndKeepsTheAnswer) {
  const auto first = GetAppDetail("com.example.game");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->app_name, "App com.example.game");
  EXPECT_EQ(first->game_type, 1);
  EXPECT_EQ(first->developer, std::optional<std::string>("Stand-in Studio"));
  const auto second = GetAppDetail("com.example.game");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->downloader_icon, first->downloader_icon);

  const auto requests = standin.RequestsTo(kDetail);
  ASSERT_EQ(requests.size(), 1u);  // the second call came from memory
  const std::string body = requests[0]["body"];
  // The content of env_info is left open: only the start of the body and everything from the end
  // of env_info onwards are compared. That also fixes pkg_name as the last key.
  EXPECT_EQ(body.rfind("{\"env_info\":{", 0), 0u);
  EXPECT_EQ(body.substr(body.find("},\"pkg_name\"")), R"(},"pkg_name":"com.example.game"})");
  EXPECT_EQ(remote_test::HeaderValue(requests[0], "Ual-Access-Businessid"), "pc_kvq");

  const auto row = Row("com.example.game");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->key, "quorvex.com.example.game.fetcher.cache.app_detail");
  EXPECT_EQ(row->value, AppDetailToJson(*first).dump());
  EXPECT_FALSE(row->encrypt);
}

TEST_F(AppDetailTest, UnusableAnswerFallsBackToTheStoredRow) {
  // One answer is used per request, in this order: a good one, no apps, another package only, HTTP
  // 503. The calls below depend on that order.
  standin.Respond(kDetail, {{{"json", Apps({{"p", Detail("p")}})}},
                            {{"json", Apps(json::object())}},
                            {{"json", Apps({{"other", Detail("other")}})}},
                            {{"status", 503}, {"body", "x"}}});
  ASSERT_TRUE(GetAppDetail("p"));
  ClearAppDetailCacheForTesting();  // as in a later run
  const auto stored = GetAppDetail("p");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->app_name, "Name p");
  EXPECT_TRUE(GetAppDetail("p"));  // another package only: the stored row again
  EXPECT_FALSE(GetAppDetail("p"));  // no answer at all: nothing, stored row or not
  EXPECT_EQ(standin.RequestsTo(kDetail).size(), 4u);  // stored rows never fill the memory cache

  standin.Respond(kDetail, {{{"json", Apps(json::object())}}});
  EXPECT_FALSE(GetAppDetail("never.stored"));
}

TEST_F(AppDetailTest, ReadingRules) {
  json no_developer = Detail("a");
  json text_type = Detail("b");
  // A number written as text is not converted and makes the whole answer unusable, while 3.9 below
  // is accepted and cut to 3.
  text_type["game_type"] = "2";
  json float_type = Detail("c");
  float_type["game_type"] = 3.9;
  standin.Respond(kDetail, {{{"json", Apps({{"a", no_developer}})}},
                            {{"json", Apps({{"b", text_type}})}},
                            {{"json", Apps({{"c", float_type}})}}});
  const auto a = GetAppDetail("a");
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->developer);
  ASSERT_TRUE(Row("a"));
  // An absent developer leaves its key out of the stored text; it is not written as null.
  EXPECT_EQ(Row("a")->value.find("developer"), std::string::npos);
  EXPECT_FALSE(GetAppDetail("b"));
  const auto c = GetAppDetail("c");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->game_type, 3);
  EXPECT_EQ(AppDetailToJson(*c).dump(),
            R"({"app_name":"Name c","downloader_icon":"d","game_type":3,"icon":"i","pkg_name":"c"})");
}

TEST_F(AppDetailTest, DebugModeStillUsesTheProductionHost) {
  SetDebugMode();
  EXPECT_TRUE(GetAppDetail("x"));
  EXPECT_EQ(standin.RequestsTo(kDetail, false).size(), 1u);
  EXPECT_TRUE(standin.RequestsTo(kDetail, true).empty());
}

}  // namespace
