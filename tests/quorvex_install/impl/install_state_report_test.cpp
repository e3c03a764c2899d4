/*
 * Checks how an install state record becomes JSON: which keys a new record yields, how set
 * optionals appear, and where bad text fails. Each test fills a record, converts it into a json
 * value and compares keys, values or the dumped text.
 */
#include "impl/install_state_report.h"

#include <gtest/gtest.h>

TEST(InstallStateReportToJson, NewRecordHasThePlainKeysAndItsTwoPresentOptionals) {
  nlohmann::json json = nlohmann::json::array({1, 2});  // replaced, not merged
  InstallStateReportToJson(json, InstallStateReport{});
  // The default nlohmann::json object keeps its keys sorted, so the expected text is alphabetical,
  // whatever order the converter writes in.
  EXPECT_EQ(json.dump(),
            R"({"actualPkgname":"","completedLength":"","downloadSpeed":"","engineProgress":false,)"
            R"("gameType":0,"installing_market":false,"percent":"","pkgname":"","status":"",)"
            R"("totalLength":""})");
}

TEST(InstallStateReportToJson, EveryOptionalFieldWhenSet) {
  InstallStateReport report;
  report.pkgname = "com.a";
  report.status = "paused";
  report.engine_name = "e";
  // A new record has a game type, so it must be reset to show that an empty optional leaves out
  // its key.
  report.game_type.reset();
  report.installing_market = true;
  report.last_modify_utc_ms = 18446744073709551615ull;
  report.source = "demo";
  report.code = -2;
  report.notify_source = 2;
  report.recommend_id = "";
  report.progress_info = DownloadProgress{37.5f, 10, 20, 5};
  report.first_launch = false;
  AdReportInfo ad;
  ad.vqgamead_id = "ad1";
  ad.is_vqgamead = 1;
  report.applet_report_info = ad;
  report.from_source = "{}";
  nlohmann::json json;
  InstallStateReportToJson(json, report);
  EXPECT_FALSE(json.contains("gameType"));
  EXPECT_EQ(json["engine_name"], "e");
  EXPECT_EQ(json["last_modify_utc_ms"].get<uint64_t>(), 18446744073709551615ull);
  // The largest 64-bit value does not fit a signed integer, so the stored number type matters too.
  EXPECT_TRUE(json["last_modify_utc_ms"].is_number_unsigned());
  EXPECT_EQ(json["code"], -2);
  EXPECT_EQ(json["recommend_id"], "");
  EXPECT_EQ(json["progress_info"].dump(),
            R"({"completed_length":10,"download_speed":5,"percent":37.5,"total_length":20})");
  EXPECT_EQ(json["applet_report_info"].dump(), R"({"is_vqgamead":1,"vqgamead_id":"ad1"})");
  EXPECT_EQ(json["first_launch"], false);
  EXPECT_EQ(json["from_source"], "{}");
  // Eight plain keys plus the eleven optionals set above; gameType is not among them.
  EXPECT_EQ(json.size(), 8u + 11u);
}

// The byte 0xff never occurs in valid UTF-8. Assigning it to a json string is accepted, and the
// check comes only with serialization.
TEST(InstallStateReportToJson, InvalidUtf8FailsOnlyWhenDumped) {
  InstallStateReport report;
  report.pkgname = "bad\xff";
  nlohmann::json json;
  EXPECT_NO_THROW(InstallStateReportToJson(json, report));
  EXPECT_THROW(json.dump(), nlohmann::json::type_error);
}
