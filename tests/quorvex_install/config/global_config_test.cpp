/*
 * Checks how the installer's configuration is put together from defaults, install JSON and
 * command-line options, and what Init() then leaves in the registry and the log. The fixture tests
 * build a GlobalConfig from an argument list, call Init() with made-up drive probes and compare
 * the fields, the registry values and the log text. Installed-client states are prepared as
 * registry values and dummy files before the object is built. The remaining tests skip Init() and
 * use the object directly, for its queries and for run state shared between threads.
 */
#include "config/global_config.h"

#include "fake_drive_probes.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "platform/registry.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Each test runs in a process of its own: it gets a product of its own (so
// the registry values it writes are private) and a log file of its own.
class GlobalConfigTest : public ::testing::Test {
 protected:
  // Order matters: the registry key is derived from the product, so Init() comes before
  // GetRegistryKey(). The log takes the same unique name and starts before a test builds its
  // configuration.
  void SetUp() override {
    product_ = Utf8ToWide(testsupport::UniqueName("QuorvexCfg"));
    ClientPaths::Instance().Init(product_);
    key_ = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
    InstallLogger::Instance().Start(WideToUtf8(product_), std::ios::trunc);
  }
  // The log is stopped before its file is deleted, because an open file may not be deletable; a
  // test that called Log() has stopped it already. Both registry hives are cleaned, since the
  // installed-client values are split between them.
  void TearDown() override {
    InstallLogger::Instance().Stop();
    ::DeleteFileW(InstallLogger::Instance().path().c_str());
    RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, key_);
    RegDeleteTreeRecursive(HKEY_CURRENT_USER, key_);
  }

  // Stops the log and returns what it holds.
  std::string Log() {
    // Stopping first gets the written lines into the file before it is read. Call this after the
    // work under test, as nothing restarts the log afterwards.
    InstallLogger::Instance().Stop();
    return testsupport::ReadFile(InstallLogger::Instance().path());
  }

  // Makes the client look installed: a version and both executables.
  void InstallClient() {
    // The install path goes to the machine hive and the version to the user hive, one key deeper.
    // The folder name has to equal that version, because the client's files are looked up under
    // Application and the version.
    RegWriteString(HKEY_LOCAL_MACHINE, key_, L"InstallPath", install_root_.path().wstring());
    RegWriteString(HKEY_CURRENT_USER, key_ + L"\\Quorvex", L"Version", L"5.0.0.1");
    const auto folder = install_root_ / L"Application" / L"5.0.0.1";
    testsupport::WriteFile(folder / L"QuorvexStore.exe", "MZ");
    testsupport::WriteFile(folder / L"Quorvex.exe", "MZ");
  }

  std::wstring product_;
  // Registry path of this test's product, used under both the machine and the user hive.
  std::wstring key_;
  testsupport::TempDir install_root_;
  // Passed to Init() so that the chosen drive is C by default, whatever disks the test machine
  // has.
  FakeDriveProbes probes_;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(GlobalConfigTest, NoTrailerNoOptionsGivesTheDefaultsAndAFirstInstallRecord) {
  GlobalConfig config({L"installer.exe"});
  config.Init(&probes_);
  EXPECT_EQ(config.install_config.channel_id, 2000u);
  EXPECT_EQ(config.install_config.pullup_type, 1);
  EXPECT_EQ(config.install_dir, L"C:\\Program Files\\Morvath\\Quorvex");
  EXPECT_TRUE(config.install_json_text.empty());

  const std::string log = Log();
  // The test program carries no trailer.
  EXPECT_TRUE(Contains(log, "[ReadInstallConfig]: compare magic failed.\n")) << log;
  // An empty source is still handed to the JSON parser, so a parse failure is logged and the
  // defaults stay in force.
  EXPECT_TRUE(Contains(log, "[InitInstallConfig]: install source: \n")) << log;
  EXPECT_TRUE(Contains(log, "[InitInstallConfig]: parse install json failed: ")) << log;
  EXPECT_TRUE(Contains(log, "[ParseCmd]: [PullupType]: 1 [InstallMode]: 0\n")) << log;
  EXPECT_TRUE(Contains(log, "[Init]: install version: 1.0.0.0\n")) << log;
  EXPECT_TRUE(Contains(log, "[Init]: set channel id: 2000\n")) << log;

  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, key_, L"ChannelId", -1), 2000);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, key_, L"InstallSource", L"<none>"), L"");
}

TEST_F(GlobalConfigTest, ForcedChannelAndSourceWithoutTheClientLinkGoToTheRegistry) {
  const std::wstring json =
      LR"({"channel_id":2001,"client_pseudo_protocol":"quorvex://app/open?rid=42","app_id":"com.x"})";
  // The source is given as a separate argument and the channel with an equals sign; both forms are
  // accepted.
  GlobalConfig config({L"installer.exe", L"--from-source", json, L"--force-channel=3000"});
  config.Init(&probes_);
  EXPECT_EQ(config.install_config.channel_id, 3000u);
  // Only the link's text is cut out and its key stays, empty. The channel in this text also
  // remains 2001, since forcing 3000 changes the parsed value and not the source text.
  const std::string without_link =
      R"({"channel_id":2001,"client_pseudo_protocol":"","app_id":"com.x"})";
  EXPECT_EQ(config.install_json_text, without_link);
  EXPECT_EQ(config.report_data_text, without_link);
  // The parsed configuration keeps the whole link, and the rid is taken from its query part.
  EXPECT_EQ(config.install_config.client_pseudo_protocol, "quorvex://app/open?rid=42");
  EXPECT_EQ(config.pseudo_protocol_rid, "42");

  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "[ParseCmd]: [ForceChannel][Origin]:2001 [Force]: 3000\n")) << log;
  EXPECT_TRUE(Contains(log, "[Init]: set channel id: 3000\n")) << log;
  EXPECT_FALSE(Contains(log, "compare magic failed.")) << "the trailer is not read";

  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, key_, L"ChannelId", -1), 3000);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, key_, L"InstallSource", L"<none>"),
            Utf8ToWide(without_link));
}

TEST_F(GlobalConfigTest, ChannelIdKeepsOnlyTheLowThirtyTwoBitsAndANegativeForceIsRefused) {
  // 4294969297 is 4294967296 + 2001, so its low 32 bits are 2001. The configuration keeps the full
  // number and only the registry value is cut; the refused -1 leaves the JSON's channel in place.
  GlobalConfig config({L"installer.exe", L"--from-source={\"channel_id\":4294969297}",
                       L"--force-channel=-1"});
  config.Init(&probes_);
  EXPECT_FALSE(config.options_parser.is_present(L"force-channel"));
  EXPECT_EQ(config.install_config.channel_id, 4294969297u);
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, key_, L"ChannelId", -1), 2001);
}

TEST_F(GlobalConfigTest, InstalledClientGetsNoFirstInstallValues) {
  // The client must look installed before Init() runs, because that is what makes Init() leave out
  // the channel and source values.
  InstallClient();
  GlobalConfig config({L"installer.exe", L"--from-source={\"channel_id\":2001}"});
  config.Init(&probes_);
  EXPECT_TRUE(config.IsInstalled());
  EXPECT_FALSE(RegQwordExistsHklm(key_, L"ChannelId"));
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, key_, L"InstallSource", L"<none>"), L"<none>");
  EXPECT_FALSE(Contains(Log(), "set channel id"));
}

TEST_F(GlobalConfigTest, ReinstallOnlyForBrandTenWithoutTheStoreUiLibrary) {
  {
    // Without an installed client both answers are false, so a missing brand code alone does not
    // set the flag.
    GlobalConfig config({L"installer.exe"});
    EXPECT_FALSE(config.IsInstalled());
    EXPECT_FALSE(config.ReadBrandCodeFlag());
    EXPECT_FALSE(config.IsReinstall());
  }
  InstallClient();
  const std::wstring app_key = key_ + L"\\Quorvex";
  {
    // Each block builds a new object, so every reading is made against the registry and files as
    // they stand at that step.
    GlobalConfig config({L"installer.exe"});  // no brand code at all
    EXPECT_TRUE(config.ReadBrandCodeFlag());
    EXPECT_FALSE(config.IsReinstall());
  }
  // Brand 10 turns the flag off and, while the store UI library is absent, asks for a reinstall.
  RegWriteQword(HKEY_CURRENT_USER, app_key, L"BrandCode", 10);
  {
    GlobalConfig config({L"installer.exe"});
    EXPECT_EQ(config.GetStoreUiDllPath(),
              (install_root_ / L"Application" / L"5.0.0.1" / L"store_ui_dll.dll").wstring());
    EXPECT_FALSE(config.ReadBrandCodeFlag());
    EXPECT_TRUE(config.IsReinstall());
  }
  // Adding the library is the only change here, and it alone ends the reinstall.
  testsupport::WriteFile(install_root_ / L"Application" / L"5.0.0.1" / L"store_ui_dll.dll", "MZ");
  {
    GlobalConfig config({L"installer.exe"});
    EXPECT_FALSE(config.IsReinstall());
  }
  // 0x10000000A cut to 32 bits is 0xA, which is 10, so with the library deleted again the client
  // counts as brand ten.
  RegWriteQword(HKEY_CURRENT_USER, app_key, L"BrandCode", 0x10000000Aull);  // low bits count
  ::DeleteFileW((install_root_ / L"Application" / L"5.0.0.1" / L"store_ui_dll.dll").c_str());
  {
    GlobalConfig config({L"installer.exe"});
    EXPECT_TRUE(config.IsReinstall());
  }
}

TEST_F(GlobalConfigTest, GivenOptionsOverrideTheInstallJson) {
  // The JSON values differ from the options that override them, so a value that was not overridden
  // shows up. Several options are 0 against a JSON value of 1, which proves that a given 0 counts
  // as given.
  GlobalConfig config({
      L"installer.exe",
      LR"(--from-source={"install_mode":1,"pullup_type":2,"app_id":"com.json","auto_start_market":1,
          "client_type":3,"create_desktop_link":1,"create_start_menu_link":1,"show_tray_icon":1,
          "install_priority":1,"client_pseudo_protocol":"quorvex://json"})",
      L"--mode=2", L"--pullup-type", L"0", L"--show-install-tips=5", L"--disable-self-update=1",
      L"--full-install=1", L"--auto-start-market=0", L"--client-type=7",
      L"--create-desktop-link=0", L"--create-start-menu-link=0", L"--show-tray-icon=0",
      L"--engine-type=4", L"--install-action=1", L"--install-ui=1", L"--app-install-mode=2",
      L"--auto-authorize=1", L"--app-id=com.\u00e9t\u00e9", L"--download-directory=X:\\dl",
      L"--pseudo-protocol=quorvex://cmd?rid=9", L"--sdk-product=Drovane",
      L"--window-config={\"w\":1}"});
  config.Init(&probes_);
  const InstallConfig& c = config.install_config;
  EXPECT_EQ(c.install_mode, 2);
  EXPECT_EQ(c.pullup_type, 0);
  EXPECT_TRUE(config.show_install_tips);
  EXPECT_TRUE(config.disable_self_update);
  EXPECT_TRUE(config.full_install);
  EXPECT_EQ(c.auto_start_market, 0);
  EXPECT_EQ(c.client_type, 7);
  EXPECT_EQ(c.create_desktop_link, 0);
  EXPECT_EQ(c.create_start_menu_link, 0);
  EXPECT_EQ(c.show_tray_icon, 0);
  EXPECT_EQ(config.engine_type, 4);
  EXPECT_EQ(config.install_action, 1);
  EXPECT_EQ(config.install_ui, 1);
  // This comes from --app-install-mode, which overrides the JSON's install_priority of 1.
  EXPECT_EQ(c.install_priority, 2);
  EXPECT_EQ(c.auto_authorize, 1);
  // Options arrive as wide text and are stored as UTF-8, so each accented letter becomes the two
  // bytes C3 A9.
  EXPECT_EQ(c.app_id, "com.\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(c.client_pseudo_protocol, "quorvex://cmd?rid=9");
  EXPECT_EQ(config.pseudo_protocol_rid, "9");  // the option's link, not the JSON's
  EXPECT_EQ(config.sdk_product, "Drovane");
  EXPECT_EQ(config.window_config, "{\"w\":1}");
  // Replaces the component folder only, and as given.
  EXPECT_EQ(config.component_dir, L"X:\\dl");
  // The data folder still follows the drive picked by the probes.
  EXPECT_EQ(config.data_dir, L"C:\\QuorvexData");
  EXPECT_TRUE(Contains(Log(), "[ParseCmd]: [PullupType]: 0 [InstallMode]: 2\n"));
}

TEST_F(GlobalConfigTest, UnreadableOptionValueLeavesTheJsonValue) {
  GlobalConfig config({L"installer.exe", L"--from-source={\"install_mode\":1}", L"--mode=x",
                       L"--show-install-tips=0"});
  config.Init(&probes_);
  // "x" is not a number, so --mode counts as absent and the JSON's 1 stays. The tips option is
  // readable, and its value 0 means off, so presence alone does not switch it on.
  EXPECT_EQ(config.install_config.install_mode, 1);
  EXPECT_FALSE(config.show_install_tips);
}

TEST_F(GlobalConfigTest, OneWrongTypedKeyDiscardsTheWholeDocument) {
  // The channel is a string where a number is expected. The version and the image list are well
  // formed, yet they are dropped too, so a half-read document never mixes with the defaults.
  const std::wstring bad =
      LR"({"version":"2.0","carousel_image_url":["http://a/1.png"],"channel_id":"2001"})";
  GlobalConfig config({L"installer.exe", L"--from-source", bad});
  config.Init(&probes_);
  EXPECT_EQ(config.install_config.version, "1.0.0.0");
  EXPECT_EQ(config.install_config.channel_id, 2000u);
  EXPECT_TRUE(config.carousel_images.empty());
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "parse install json failed: ")) << log;
  // The raw text is logged along with the failure, although none of its values are used.
  EXPECT_TRUE(Contains(log, " raw: " + WideToUtf8(bad) + "\n")) << log;
}

TEST_F(GlobalConfigTest, CarouselEntriesAndAnEscapedLinkStaysInTheText) {
  const std::wstring json =
      LR"({"carousel_image_url":["http://a/1.png","http://a/2.png"],)"
      LR"("client_pseudo_protocol":"quorvex:\/\/app"})";
  GlobalConfig config({L"installer.exe", L"--from-source=" + json});
  config.Init(&probes_);
  ASSERT_EQ(config.carousel_images.size(), 2u);
  EXPECT_EQ(config.carousel_images[1].url, "http://a/2.png");
  // Init() only lists the images: none is fetched yet, so the local path is still empty.
  EXPECT_FALSE(config.carousel_images[1].downloaded);
  EXPECT_TRUE(config.carousel_images[1].local_path.empty());
  EXPECT_EQ(config.install_json_text, WideToUtf8(json));
  EXPECT_EQ(config.pseudo_protocol_rid, "");  // a link without "rid"
}

TEST(GlobalConfigQueries, PullUpAndSdkSource) {
  struct Case {
    std::string app_id;
    int32_t app_pullup_type;
    bool pull_up;
  };
  // An empty app id never pulls up, and neither does the demo id, even with type 0. For an
  // ordinary app, type 2 turns it off while 0 and 1 leave it on.
  const Case cases[] = {
      {"", 0, false},
      {"com.vezozive.install.demo", 0, false},
      {"com.game", 2, false},
      {"com.game", 0, true},
      {"com.game", 1, true},
  };
  for (const auto& c : cases) {
    GlobalConfig config({L"installer.exe"});
    // The fields are set directly and Init() is not called, so these queries depend on nothing but
    // the values given here.
    config.install_config.app_id = c.app_id;
    config.install_config.app_pullup_type = c.app_pullup_type;
    EXPECT_EQ(config.ShouldPullUpApp(), c.pull_up) << c.app_id << " " << c.app_pullup_type;
  }
  GlobalConfig config({L"installer.exe"});
  config.install_config.app_id = "com.game";
  // A missing type behaves like 0 and 1: the app is pulled up.
  config.install_config.app_pullup_type.reset();
  EXPECT_TRUE(config.ShouldPullUpApp());

  EXPECT_FALSE(config.IsSdkSource());
  config.install_config.source_trace = "vezozive";
  // The comparison is case-sensitive, so the lower-case spelling does not count as an SDK source.
  EXPECT_FALSE(config.IsSdkSource());
  config.install_config.source_trace = "VezozIve";
  EXPECT_TRUE(config.IsSdkSource());
}

// One thread plays the install task and this one reads. The texts alternate between 1 and 4000
// characters, so a copy taken in the middle of a write would most likely equal neither.
TEST(GlobalConfigRunState, ReadersGetWholeTextsWhileTheInstallTaskWrites) {
  GlobalConfig config({L"installer.exe"});
  const std::string long_text(4000, 'a');
  const std::string short_text = "b";
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      const std::string& text = (i % 2) ? long_text : short_text;
      config.SetErrorMessage(0, text);
      config.SetCurrentComponent(text);
      config.SetDetailCode(3, i);
    }
    done = true;
  });
  int torn = 0;
  while (!done) {
    const FailureDetails details = config.GetFailureDetails();
    // Each text is checked on its own and not against the other, because they are set by separate
    // calls and one snapshot may hold them from different rounds. Empty is allowed, since reading
    // can begin before the first write.
    for (const std::string* text : {&details.error_message, &details.current_component})
      if (!text->empty() && *text != long_text && *text != short_text) ++torn;
  }
  // Joining first makes the final values certain: the last round is i = 19999, an odd number, so
  // it wrote the long text and detail code 19999.
  writer.join();
  EXPECT_EQ(torn, 0);
  const FailureDetails last = config.GetFailureDetails();
  EXPECT_EQ(last.error_message, long_text);
  EXPECT_EQ(last.detail_codes[3], 19999);
  config.SetDetailCode(4, 1);  // out of range is ignored
  // The first argument picks the message slot: 0 was read back as error_message, and 2 is read
  // back as error_message_2.
  config.SetErrorMessage(2, "third");
  EXPECT_EQ(config.GetFailureDetails().error_message_2, "third");
}

TEST(GlobalConfigRunState, ExperimentIdAndTheProcessInstance) {
  // The global pointer and Instance() must name the same object, or code using one would miss what
  // was set through the other. The object built next is separate and starts with an empty
  // experiment id.
  EXPECT_EQ(g_global_config, &GlobalConfig::Instance());
  GlobalConfig config({L"installer.exe"});
  EXPECT_EQ(config.GetExperimentId(), "");
  config.SetExperimentId("exp-7");
  EXPECT_EQ(config.GetExperimentId(), "exp-7");
}

}  // namespace
