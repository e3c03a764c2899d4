// The links that hand the user over to the client's store, field by field as
// the store reads them, and the command line of the store program started
// when no store runs.
#include "tool/launch_market.h"

#include "config/global_config.h"
#include "platform/client_paths.h"
#include "platform/registry.h"
#include "support/product_registry_fixture.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// One row's settings, filled in by position in the table below, so reordering the fields would
// change what the rows mean. An absent client_type shows up as -1 in the links.
struct LinkConfig {
  uint64_t channel;
  int32_t app_type;
  std::optional<int32_t> client_type;  // absent: not configured
  // Decides the silent field of the windowActive link: 1 for type 2, 0 for types 1 and 3. The
  // callAppAutoAdaptiveEnv link is silent for type 2 as well, and also for type 1 when
  // install_priority is 1.
  int32_t pullup_type;
  int32_t install_priority;
  // The adaptive link carries 1 for the value 2 and 0 for the values 0 and 1, not the value
  // itself.
  int32_t app_pullup_type;
  // Goes into the adaptive link as it stands, at the very end, while report_info and extra_info
  // are percent-encoded.
  const char* window_config;
  // Source of report_info, extra_info and, inside extra_info, apk_channel. Text that is not JSON
  // leaves all three empty. Objects are written out again with sorted keys, so
  // {"k":2,"apk_channel":"x1"} comes out with apk_channel first; a string keeps its JSON quotes,
  // as in %22abc%22.
  const char* install_json;  // the raw install JSON text
};

// The link builders take no arguments and read the global configuration, so each setting a row
// varies is written here, even an absent client_type; otherwise the value from the row before
// would stay.
void Configure(const LinkConfig& c) {
  GlobalConfig& config = *g_global_config;
  auto& ic = config.install_config;
  ic.channel_id = c.channel;
  ic.app_id = "com.demo.app";
  ic.app_type = c.app_type;
  ic.client_type = c.client_type;
  ic.pullup_type = c.pullup_type;
  ic.install_priority = c.install_priority;
  ic.app_pullup_type = c.app_pullup_type;
  config.window_config = c.window_config;
  config.install_json_text = c.install_json;
}

TEST(StoreLinks, EveryFieldOfEachLinkFollowsTheConfiguration) {
  struct Case {
    const char* what;
    LinkConfig config;
    const char* install;
    const char* adaptive;
    const char* window;
  } cases[] = {
      {"defaults, no install JSON",
       {2000, 0, std::nullopt, 1, 0, 0, "", ""},
       "quorvex://app/installAndNoticeDownloader?kvq_downloader_channel_id=2000&"
       "pkgname=com.demo.app&game_type=0&apk_channel=&silent=1&client_type=-1",
       "quorvex://app/callAppAutoAdaptiveEnv?kvq_downloader_channel_id=2000&"
       "pkgname=com.demo.app&game_type=0&extra_info=&report_info=&silent=0&app_pullup_type=0&"
       "client_type=-1&window_config=",
       "quorvex://client/windowActive?kvq_downloader_channel_id=2000&report_info=&silent=0&"
       "client_type=-1"},
      {"pull-up type 1, install priority 1, objects in the install JSON",
       {2412, 2, 0, 1, 1, 0, R"({"w":960})",
        R"({"report_info":{"from":"a b"},"extra_info":{"k":2,"apk_channel":"x1"}})"},
       "quorvex://app/installAndNoticeDownloader?kvq_downloader_channel_id=2412&"
       "pkgname=com.demo.app&game_type=2&apk_channel=x1&silent=1&client_type=0",
       "quorvex://app/callAppAutoAdaptiveEnv?kvq_downloader_channel_id=2412&"
       "pkgname=com.demo.app&game_type=2&"
       "extra_info=%7B%22apk_channel%22%3A%22x1%22%2C%22k%22%3A2%7D&"
       "report_info=%7B%22from%22%3A%22a%20b%22%7D&silent=1&app_pullup_type=0&client_type=0&"
       "window_config={\"w\":960}",
       "quorvex://client/windowActive?kvq_downloader_channel_id=2412&"
       "report_info=%7B%22from%22%3A%22a%20b%22%7D&silent=0&client_type=0"},
      {"pull-up type 2, app pull-up type 2, extra_info a string",
       {7, 3, 4, 2, 0, 2, "full", R"({"extra_info":"abc"})"},
       "quorvex://app/installAndNoticeDownloader?kvq_downloader_channel_id=7&"
       "pkgname=com.demo.app&game_type=3&apk_channel=&silent=1&client_type=4",
       "quorvex://app/callAppAutoAdaptiveEnv?kvq_downloader_channel_id=7&pkgname=com.demo.app&"
       "game_type=3&extra_info=%22abc%22&report_info=&silent=1&app_pullup_type=1&client_type=4&"
       "window_config=full",
       "quorvex://client/windowActive?kvq_downloader_channel_id=7&report_info=&silent=1&"
       "client_type=4"},
      {"pull-up type 3, install priority 2, app pull-up type 1",
       {2000, 1, 2, 3, 2, 1, "", "not json"},
       "quorvex://app/installAndNoticeDownloader?kvq_downloader_channel_id=2000&"
       "pkgname=com.demo.app&game_type=1&apk_channel=&silent=1&client_type=2",
       "quorvex://app/callAppAutoAdaptiveEnv?kvq_downloader_channel_id=2000&"
       "pkgname=com.demo.app&game_type=1&extra_info=&report_info=&silent=0&app_pullup_type=0&"
       "client_type=2&window_config=",
       "quorvex://client/windowActive?kvq_downloader_channel_id=2000&report_info=&silent=0&"
       "client_type=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Configure(c.config);
    EXPECT_EQ(BuildStoreInstallLink(), c.install);
    EXPECT_EQ(BuildAutoAdaptiveLink(), c.adaptive);
    EXPECT_EQ(BuildWindowActiveLink(), c.window);
  }
}

// No store runs (or it cannot be told over IPC): the store program of the
// installed client starts with the link, and unless the pull-up type is 1
// it is told to stay out of sight.
class StoreProgramTest : public testsupport::ProductRegistryTest {
 protected:
  // Lays out an installed client for the launch to find. InstallPath names the client folder and
  // Version the folder under Application, so the path on disk and the two registry values must
  // agree.
  void SetUp() override {
    ProductRegistryTest::SetUp();
    app_dir_ = dir_ / "Quorvex" / "Application" / "5.2.0.1";
    fs::create_directories(app_dir_);
    // The peer program takes the store's name and records its command line in store_cmdline.txt
    // beside itself, which is how the test sees what was started.
    fs::copy_file(testsupport::ProgramDir() / "install_ipc_peer.exe",
                  app_dir_ / "QuorvexStore.exe");
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, testsupport::kProductKey, L"InstallPath",
                               (dir_ / "Quorvex").wstring()));
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, testsupport::kApplicationKey, L"Version",
                               L"5.2.0.1"));
    // A store that runs for another test is never told over IPC here.
    SetStoreLinkSender(nullptr);
  }

  testsupport::TempDir dir_;
  fs::path app_dir_;
};

TEST_F(StoreProgramTest, CommandLineCarriesTheLinkAndSilentUnlessThePullUpTypeIs1) {
  const std::string link = "quorvex://client/windowActive?kvq_downloader_channel_id=2000";
  // Ends in a space, so that the silent option, when there is one, follows directly.
  const std::string arguments = "--from \"1002\" --pseudo-protocol \"" + link + "\" ";
  const struct {
    int32_t pullup_type;
    bool silent;
  } cases[] = {{1, false}, {0, true}, {2, true}, {3, true}};
  const fs::path record = app_dir_ / "store_cmdline.txt";
  size_t runs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pullup_type);
    g_global_config->install_config.pullup_type = c.pullup_type;
    ASSERT_TRUE(LaunchMarketEx(link));
    ++runs;
    // One line per started program, in the order they were started.
    std::vector<std::string> lines;
    // The store is a separate process that can write its line after LaunchMarketEx has returned,
    // so the file is read again until the count fits. A surplus start would push the count past
    // runs and fail the wait.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      lines.clear();
      const std::string text = testsupport::ReadFile(record);
      // Takes only lines that end in a newline, so one still being written is left for the next
      // poll: "a\nb" yields just "a".
      for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
      }
      return lines.size() == runs;
    }));
    // Each launch is waited for before the next one, so the last line belongs to this case.
    const std::string& line = lines.back();
    if (c.silent) {
      EXPECT_THAT(line, HasSubstr(arguments + "--silent \"\""));
    } else {
      EXPECT_THAT(line, HasSubstr(arguments));
      EXPECT_THAT(line, Not(HasSubstr("--silent")));
    }
  }
}

}  // namespace
