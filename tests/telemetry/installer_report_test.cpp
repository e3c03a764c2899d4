/*
 * Runs the installer's report functions against a recording SDK client and compares what arrives
 * with literal expectations. The fixture fills the global configuration with distinctive values,
 * and the expected events list just the keys that go beyond the common set derived from it. A
 * check notes how many events exist, runs one operation and compares the new tail, so count, order
 * and exact key sets matter. The configuration outlives a test, so SetUp rewrites it before each
 * one, and a test may then alter single fields for its own case.
 */
#include "telemetry/installer_report.h"

#include "config/global_config.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "recording_sdk_client.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using telemetry_test::RecordedEvent;
using telemetry_test::RecordingSdkClient;

namespace {

struct Expected {
  std::string code;
  StringMap keys;  // besides the common ones
};

// Owns the recorder and prepares the configuration. Each configuration field that a test below
// changes is written again in SetUp; a newly altered field must be added there too, or its value
// leaks into later tests of the same process.
class InstallerReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A product of our own: the client is never installed there.
    ClientPaths::Instance().Init(Utf8ToWide(testsupport::UniqueName("QuorvexReportTest")));
    // Dereferenced without a check, so the global configuration has to exist before the first test
    // runs.
    GlobalConfig& config = *g_global_config;
    config.install_config.app_id = "com.example.game";
    config.install_config.app_type = 3;
    // The largest unsigned 64-bit value, 2^64 - 1: formatting it through a signed type would give
    // -1 instead of the 20 digits in Common().
    config.install_config.channel_id = 18446744073709551615ull;
    config.install_config.build_id = 77;
    config.install_config.version = "2.3.4.5";
    // Start menu off and desktop on, so the custom card's options must show disable and enable;
    // reading the wrong field for either would fail.
    config.install_config.create_start_menu_link = 0;
    config.install_config.create_desktop_link = 1;
    // The auto-start option is expected as enable, so a nonzero value other than 1 has to count as
    // on.
    config.install_config.auto_start_market = 5;
    config.report_data_text = R"({"channel_id":7})";
    config.SetExperimentId("exp-9");
    config.sdk_product = "host";
    config.engine_type = 2;
    // With 0 the UI events carry the page id popup_install; the host window test sets 1 and gets
    // popup_sdk_install.
    config.install_ui = 0;
    config.exit_code = -1013;
    // Counted in units of 100 ns: 123456789 / 10000 = 12345.6789, and the expected 12345 shows
    // that the fraction is cut off, not rounded.
    config.install_duration = 123456789;  // 12345 ms
    config.setup_flag = true;
    // Detail codes 1 and 2 and message 1 are left unset; the error page case expects them as 0 and
    // as empty text, not as missing keys.
    config.SetDetailCode(0, 5);
    config.SetDetailCode(3, -7);
    config.SetErrorMessage(0, "disk full");
    config.SetErrorMessage(2, "retry");
    config.SetCurrentComponent("image");
  }

  // The keys expected in every event, written as fixed text that mirrors SetUp. A test that
  // changes one of these fields therefore can't use Check, while install_ui is not among them and
  // may change freely.
  static StringMap Common() {
    return {{"appid", "com.example.game"},   {"apptype", "3"},
            {"channel_id", "18446744073709551615"}, {"build_id", "77"},
            {"installer_version", "2.3.4.5"}, {"from_source", R"({"channel_id":7})"},
            {"new_install", "1"},            {"exp_id", "exp-9"},
            {"sdk_product", "host"},         {"engine_type", "2"},
            {"brand_code", "0"}};
  }

  // Runs `operation` and compares every event it reported, in order, with
  // the expected code and exact key set (the common keys added).
  void Check(const std::string& name, const std::function<void()>& operation,
             const std::vector<Expected>& expected) {
    // Events of earlier operations stay in the recorder, so this index marks where the new ones
    // begin. Nothing waits after the operation, so its reports have to reach the recorder before
    // it returns.
    const size_t before = sdk_.events().size();
    operation();
    // events() returns a fresh copy on each call; begin and end must come from the same one.
    const auto all = sdk_.events();
    const std::vector<RecordedEvent> got(all.begin() + before, all.end());
    // A fatal assertion leaves this function alone: it keeps the loop from indexing past the
    // shorter list, and the caller still goes on with its next row.
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) {
      StringMap keys = expected[i].keys;
      // emplace leaves an existing key untouched, so a value named in the expectation wins over
      // the common one.
      for (const auto& [key, value] : Common()) keys.emplace(key, value);
      EXPECT_EQ(got[i].code, expected[i].code) << name << " #" << i;
      // Whole maps are compared, so an unexpected extra key fails just as a missing one does.
      EXPECT_EQ(got[i].params, keys) << name << " #" << i;
    }
  }

  // Installs itself as the SDK client when constructed and withdraws when destroyed, so it is in
  // place from before SetUp until after the test body.
  RecordingSdkClient sdk_;
};

// Builds the keys of a UI event. The three ids are written last and replace entries of the same
// name in `extra`, which is a copy, so the caller's map stays as it was.
StringMap Ui(const std::string& card, const std::string& element, StringMap extra = {},
             const std::string& page = "popup_install") {
  extra["page_id"] = page;
  extra["card_id"] = card;
  extra["element_id"] = element;
  return extra;
}

}  // namespace

// One table covers the reporting functions on the ordinary install page. The rows share the
// recorder and the configuration, and Check separates their events by the starting index.
TEST_F(InstallerReportTest, EveryOperationReportsItsCodeAndExactKeys) {
  // The result keys the installing card adds to its end events. The rows for that card's start and
  // for the complete card's end leave them out.
  const StringMap ending{{"error_code", "-1013"}, {"duration_time", "12345"}};
  // Lays b over a, with b winning on a shared key. Since a is taken by value, `ending` can be
  // reused by several rows.
  auto with = [](StringMap a, const StringMap& b) {
    for (const auto& [k, v] : b) a[k] = v;
    return a;
  };
  const std::string start = "install_start_card";

  // `name` serves failure messages alone. An empty `expected` means that nothing may be sent, as
  // for install_start_card_, whose trailing underscore shows that card ids are matched whole.
  struct Row {
    std::string name;
    std::function<void()> operation;
    std::vector<Expected> expected;
  };
  // In the card exposure functions that start with a bool, true gives dt_imp and false dt_imp_end.
  // A legacy flag is sent as 1 or 0: ReportCompleteCardExposure(false, false) gives dt_imp_end
  // with legacy 0.
  const std::vector<Row> rows = {
      {"start card start", [] { ReportStartCardExposure(true, true); },
       {{"dt_imp", Ui(start, "close_btn", {{"legacy", "1"}})},
        {"dt_imp", Ui(start, "mini_btn", {{"legacy", "1"}})},
        {"dt_imp", Ui(start, "install_btn", {{"legacy", "1"}})},
        {"dt_imp", Ui(start, "authorize_option", {{"legacy", "1"}, {"setup", "enable"}})},
        {"dt_imp", Ui(start, "terms_label", {{"legacy", "1"}})},
        {"dt_imp", Ui(start, "expand_btn", {{"legacy", "1"}})}}},
      {"custom card start", [] { ReportCustomCardExposure(true); },
       {{"dt_imp", Ui("custom_install_card", "browse_btn")},
        {"dt_imp", Ui("custom_install_card", "start_menu_option", {{"setup", "disable"}})},
        {"dt_imp", Ui("custom_install_card", "desktop_link_option", {{"setup", "enable"}})},
        {"dt_imp", Ui("custom_install_card", "auto_start_option", {{"setup", "enable"}})}}},
      {"installing card start", [] { ReportInstallingCardExposure(true); },
       {{"dt_imp", Ui("installing_card", "close_btn", {{"legacy", "0"}})},
        {"dt_imp", Ui("installing_card", "mini_btn", {{"legacy", "0"}})},
        {"dt_imp", Ui("installing_card", "feedback_icon")},
        {"dt_imp", Ui("installing_card", "feedback_label")}}},
      {"installing card end", [] { ReportInstallingCardExposure(false); },
       {{"dt_imp_end", Ui("installing_card", "close_btn", with({{"legacy", "0"}}, ending))},
        {"dt_imp_end", Ui("installing_card", "mini_btn", with({{"legacy", "0"}}, ending))},
        {"dt_imp_end", Ui("installing_card", "feedback_icon", ending)},
        {"dt_imp_end", Ui("installing_card", "feedback_label", ending)}}},
      {"complete card end", [] { ReportCompleteCardExposure(false, false); },
       {{"dt_imp_end", Ui("install_complete_card", "close_btn", {{"legacy", "0"}})},
        {"dt_imp_end", Ui("install_complete_card", "mini_btn", {{"legacy", "0"}})},
        {"dt_imp_end", Ui("install_complete_card", "complete_btn", {{"legacy", "0"}})}}},
      {"sdk start card", [] { ReportSdkStartCardExposure(true, false); },
       {{"dt_imp", Ui(start, "install_btn", {{"legacy", "0"}})},
        {"dt_imp", Ui(start, "cancel_btn", {{"legacy", "0"}})},
        {"dt_imp", Ui(start, "authorize_option", {{"legacy", "0"}, {"setup", "enable"}})},
        {"dt_imp", Ui(start, "terms_label", {{"legacy", "0"}})},
        {"dt_imp", Ui(start, "close_btn", {{"legacy", "0"}})}}},
      {"sdk installing card end", [] { ReportSdkInstallingCardExposure(false); },
       {{"dt_imp_end", Ui("installing_card", "none_element", ending)},
        {"dt_imp_end", Ui("installing_card", "close_btn", ending)}}},
      {"card end: custom", [] { ReportCardExposureEnd("custom_install_card", true); },
       {{"dt_imp_end", Ui("custom_install_card", "browse_btn")},
        {"dt_imp_end", Ui("custom_install_card", "start_menu_option", {{"setup", "disable"}})},
        {"dt_imp_end", Ui("custom_install_card", "desktop_link_option", {{"setup", "enable"}})},
        {"dt_imp_end", Ui("custom_install_card", "auto_start_option", {{"setup", "enable"}})}}},
      {"card end: unknown", [] { ReportCardExposureEnd("install_start_card_", false); }, {}},
      {"feedback tip card", [] {
         // The first card id picks the button list: close, joinwumo and forum here, but close,
         // confirm and cancel for quit_install_card in the next row.
         ReportFeedbackTipCardExposure(true, "install_feedback_tip_card", "installing_card");
       },
       {{"dt_imp", Ui("install_feedback_tip_card", "close_btn",
                      {{"source_card_id", "installing_card"}, {"error_code", "-1013"}})},
        {"dt_imp", Ui("install_feedback_tip_card", "joinwumo_btn",
                      {{"source_card_id", "installing_card"}, {"error_code", "-1013"}})},
        {"dt_imp", Ui("install_feedback_tip_card", "forum_btn",
                      {{"source_card_id", "installing_card"}, {"error_code", "-1013"}})}}},
      {"message box card", [] {
         // An end event, yet without duration_time: unlike the installing card, this card sends
         // just the error code, and does so on its start events too.
         ReportFeedbackTipCardExposure(false, "quit_install_card", "installing_card");
       },
       {{"dt_imp_end", Ui("quit_install_card", "close_btn",
                          {{"source_card_id", "installing_card"}, {"error_code", "-1013"}})},
        {"dt_imp_end", Ui("quit_install_card", "confirm_btn",
                          {{"source_card_id", "installing_card"}, {"error_code", "-1013"}})},
        {"dt_imp_end", Ui("quit_install_card", "cancel_btn",
                          {{"source_card_id", "installing_card"}, {"error_code", "-1013"}})}}},
      {"click with caller keys", [] {
         // appid is also a common key. The expected event holds com.example.game, so the common
         // value replaces the caller's, while `mine` passes through.
         ReportParamMap params{{"appid", "caller"}, {"mine", "x"}};
         ReportClick("installing_card", "feedback_icon", params);
       },
       {{"dt_clck", Ui("installing_card", "feedback_icon", {{"mine", "x"}})}}},
      {"click legacy", [] {
         ReportParamMap params;
         // The flag arrives as legacy 0, whereas ReportClick in the row before sends no legacy key
         // at all.
         ReportClickLegacy("install_start_card", "install_btn", false, params);
       },
       {{"dt_clck", Ui(start, "install_btn", {{"legacy", "0"}})}}},
      {"quit confirm", [] {
         ReportParamMap params;
         // The element id decides whether the duration goes along: confirm_btn adds duration_time
         // 12345, and cancel_btn in the next row, with the same cards, does not.
         ReportQuitCardClick("quit_install_card", "installing_card", "confirm_btn", params);
       },
       {{"dt_clck", Ui("quit_install_card", "confirm_btn",
                       {{"source_card_id", "installing_card"},
                        {"error_code", "-1013"},
                        {"duration_time", "12345"}})}}},
      {"quit cancel", [] {
         ReportParamMap params;
         ReportQuitCardClick("quit_install_card", "installing_card", "cancel_btn", params);
       },
       {{"dt_clck", Ui("quit_install_card", "cancel_btn",
                       {{"source_card_id", "installing_card"}, {"error_code", "-1013"}})}}},
      {"error page", [] {
         // A caller's own key has to survive beside the keys the report fills in. Detail codes are
         // numbered from 0, while the first message has no number and the later ones are _1 and
         // _2.
         ReportParamMap params{{"extra", "1"}};
         ReportErrorPage(params);
       },
       {{"dt_error",
         {{"extra", "1"},
          {"page_id", "popup_install"},
          {"card_id", "installing_card"},
          {"current_component", "image"},
          {"error_code", "-1013"},
          {"detail_code_0", "5"},
          {"detail_code_1", "0"},
          {"detail_code_2", "0"},
          {"detail_code_3", "-7"},
          {"error_message", "disk full"},
          {"error_message_1", ""},
          {"error_message_2", "retry"},
          {"duration_time", "12345"}}}}},
      {"download complete", [] { ReportDownloadComplete(); },
       {{"installer_download_complete", {{"error_code", "-1013"}, {"result", "0"}}}}},
      {"install complete", [] { ReportInstallComplete(); },
       {{"installer_install_complete", {{"error_code", "-1013"}, {"result", "0"}}}}},
      {"failed while downloading", [] { ReportStageFailed(3); },
       {{"installer_download_complete", {{"error_code", "-1013"}, {"result", "-1"}}}}},
      {"failed while installing", [] { ReportStageFailed(6); },
       {{"installer_install_complete", {{"error_code", "-1013"}, {"result", "-1"}}}}},
      {"cancelled while downloading", [] { ReportStageCancelled(2); },
       {{"installer_download_complete", {{"error_code", "-1013"}, {"result", "-2"}}}}},
      {"cancelled while installing", [] { ReportStageCancelled(5); },
       {{"installer_install_complete", {{"error_code", "-1013"}, {"result", "-2"}}}}},
      {"launch store", [] { ReportLaunchStore(true, "quorvex://open"); },
       {{"installer_launch_store", {{"result", "1"}, {"protocol", "quorvex://open"}}}}},
      {"launch store failed", [] { ReportLaunchStore(false, ""); },
       {{"installer_launch_store", {{"result", "0"}, {"protocol", ""}}}}},
      {"engine install failed", [] { ReportEngineInstallFailed("driver missing"); },
       {{"engine_install_failed", {{"msg", "driver missing"}}}}},
      {"installer update", [] { ReportInstallerUpdate(-3, true); },
       {{"installer_update", {{"update_step", "-3"}, {"result", "1"}}}}},
  };
  // In the rows above, stages 2 and 3 report as a download and 5 and 6 as an install. There
  // `result` is 0 for completion, -1 for failure and -2 for cancelling, whereas the store launch
  // and the update send 1 for true.
  for (const Row& row : rows) Check(row.name, row.operation, row.expected);
}

// With install_ui at 1 the same card ids lead to the host window's element lists, and the page id
// changes in each UI event.
TEST_F(InstallerReportTest, HostWindowPageNamesEveryUiEventAndHasNoCustomCard) {
  g_global_config->install_ui = 1;
  const std::string start = "install_start_card";
  // This function belongs to the ordinary page as well; the page id follows the configuration, not
  // the function called.
  Check("install-page operation on the host page", [] { ReportTitleButtonsExposure(true, "install_start_card", false); },
        {{"dt_imp", Ui(start, "close_btn", {{"legacy", "0"}}, "popup_sdk_install")},
         {"dt_imp", Ui(start, "mini_btn", {{"legacy", "0"}}, "popup_sdk_install")}});
  // Five elements, the list of the SDK start card: cancel_btn is there, while mini_btn and
  // expand_btn of the ordinary start card are not.
  Check("start card end", [] { ReportCardExposureEnd("install_start_card", true); },
        {{"dt_imp_end", Ui(start, "install_btn", {{"legacy", "1"}}, "popup_sdk_install")},
         {"dt_imp_end", Ui(start, "cancel_btn", {{"legacy", "1"}}, "popup_sdk_install")},
         {"dt_imp_end", Ui(start, "authorize_option", {{"legacy", "1"}, {"setup", "enable"}},
                           "popup_sdk_install")},
         {"dt_imp_end", Ui(start, "terms_label", {{"legacy", "1"}}, "popup_sdk_install")},
         {"dt_imp_end", Ui(start, "close_btn", {{"legacy", "1"}}, "popup_sdk_install")}});
  // Ending a card the host window lacks must send nothing; with install_ui at 0 this same id gives
  // four events.
  Check("custom card end", [] { ReportCardExposureEnd("custom_install_card", false); }, {});
  Check("complete card end", [] { ReportCardExposureEnd("install_complete_card", false); }, {});
  Check("click", [] {
          ReportParamMap params;
          ReportClick("installing_card", "close_btn", params);
        },
        {{"dt_clck", Ui("installing_card", "close_btn", {}, "popup_sdk_install")}});
}

// Reads one event by hand, because the changed app_type and engine_type no longer agree with
// Common().
TEST_F(InstallerReportTest, ConsentOffAndDefaultsShowInTheEvents) {
  GlobalConfig& config = *g_global_config;
  config.setup_flag = false;
  config.install_config.app_type = -1;  // written unsigned
  config.engine_type = 0;
  config.exit_code = 0;
  config.install_duration = 0;
  const size_t before = sdk_.events().size();
  ReportStartCardExposure(false, false);
  const auto events = sdk_.events();
  // Fatal, because the next line indexes into the list. The start card sends close, mini, install,
  // authorize, terms and expand in that order, so the consent option is at offset 3.
  ASSERT_EQ(events.size(), before + 6);
  const StringMap& authorize = events[before + 3].params;
  EXPECT_EQ(authorize.at("element_id"), "authorize_option");
  EXPECT_EQ(authorize.at("setup"), "disable");
  // -1 converted to a 32-bit unsigned number is 2^32 - 1 = 4294967295.
  EXPECT_EQ(authorize.at("apptype"), "4294967295");
  EXPECT_EQ(authorize.at("engine_type"), "0");
  // Only the installing card's end carries the result.
  EXPECT_FALSE(authorize.contains("error_code"));
}
