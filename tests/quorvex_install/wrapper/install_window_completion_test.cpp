// The install window's last step: a completed install creates the client's
// shortcuts and hands over to the store, then the window closes. The links
// carry the product's fixed names, so this program holds the product
// registry lock, as every program that makes them does.
#include "wrapper/install_window.h"
#include "wrapper/sdk_window.h"

#include "config/global_config.h"
#include "platform/client_paths.h"
#include "platform/mark_flag.h"
#include "platform/registry.h"
#include "platform/scoped_handle.h"
#include "platform/shell_link.h"
#include "support/product_shortcuts.h"
#include "support/test_support.h"
#include "tool/launch_market.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using windowtest::Control;

namespace {

namespace fs = std::filesystem;

fs::path DesktopLink() { return testsupport::ProductShortcuts::Desktop(); }
fs::path StartMenuLink() { return testsupport::ProductShortcuts::StartMenu(); }

constexpr wchar_t kWindowClass[] = L"quorvex_install_completion_test";

class TestInstallWindow : public InstallWindow {
 public:
  const wchar_t* GetWindowClassName() const override { return kWindowClass; }
};

constexpr wchar_t kSdkWindowClass[] = L"quorvex_install_sdk_completion_test";

class TestSdkWindow : public SdkWindow {
 public:
  const wchar_t* GetWindowClassName() const override { return kSdkWindowClass; }
};

class InstallWindowCompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::PrepareInstallerUi();
    ResetStopOnceForTesting();
    InstallUI::SetSupportGroupFetcher([] { return DefaultWumoGroupCfg(); });
    InstallUI::SetPageOpener([](const std::wstring&) {});
    store_links_.Record();
    RemoveLinks();
    GlobalConfig& config = *g_global_config;
    config.exit_code = 0;
    config.carousel_images.clear();
    config.desktop_link_chosen = false;
    auto& c = config.install_config;
    c.app_id = "com.example.game";
    c.app_type = 0;
    c.install_priority = 0;
    c.install_mode = 1;  // the install starts at once
    c.pullup_type = 1;
    c.client_pseudo_protocol.reset();
    c.create_desktop_link = 1;
    c.create_start_menu_link = 1;
  }
  void TearDown() override {
    RemoveLinks();
    const std::wstring key = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) RegDeleteTreeRecursive(root, key);
    InstallUI::SetSupportGroupFetcher(nullptr);
    InstallUI::SetPageOpener(nullptr);
    g_global_config->install_config.install_mode = 0;
    g_global_config->install_config.create_desktop_link = 0;
    g_global_config->install_config.create_start_menu_link = 0;
    g_global_config->install_config.pullup_type = 0;
    g_global_config->install_config.app_id = "";
  }
  static void RemoveLinks() { testsupport::ProductShortcuts::Remove(); }

  // Runs the window until the install task has run, then ends the install.
  template <class Window>
  static void CompleteInTheWindow(const wchar_t* window_class) {
    // Held as the installer holds it: the install task keeps a weak reference.
    const auto window = std::make_shared<Window>();
    windowtest::RunWithFinishedTask(*window, window_class, {[&](HWND) {
                                      window->PostInstallEvent(InstallEvent{8});
                                      return true;
                                    }});
  }
  // Both shortcuts were made and lead to the launcher, each with its origin.
  static void ExpectBothShortcutsToTheLauncher() {
    ASSERT_TRUE(fs::is_regular_file(DesktopLink())) << DesktopLink();
    const auto desktop = testsupport::ReadShellLink(DesktopLink());
    EXPECT_EQ(desktop.target, Launcher());
    EXPECT_EQ(desktop.arguments, L"--from \"2\" --launch-proc-name \"QuorvexStore.exe\" ");
    ASSERT_TRUE(fs::is_regular_file(StartMenuLink())) << StartMenuLink();
    const auto start_menu = testsupport::ReadShellLink(StartMenuLink());
    EXPECT_EQ(start_menu.target, Launcher());
    EXPECT_EQ(start_menu.arguments, L"--from \"4\" --launch-proc-name \"QuorvexStore.exe\" ");
  }
  std::vector<std::string> StoreLinks() const { return store_links_.Links(); }
  static std::wstring Launcher() {
    return ClientPaths::Instance().GetComponentDir(ComponentKind::kApplication) +
           L"\\QuorvexLauncher.exe";
  }

  // The installer runs its windows with COM set up, as the links need.
  platform::ScopedComInitializer com_{COINIT_APARTMENTTHREADED};
  telemetry_test::RecordingSdkClient sdk_;
  windowtest::StoreLinkRecorder store_links_;
};

}  // namespace

TEST_F(InstallWindowCompletionTest, CompletedInstallCreatesBothShortcutsAndOpensTheStore) {
  windowtest::RunningStore store;
  ASSERT_TRUE(store.started());
  ASSERT_FALSE(MarkFlag(kDesktopLinkMark).IsSet());
  CompleteInTheWindow<TestInstallWindow>(kWindowClass);

  ASSERT_NO_FATAL_FAILURE(ExpectBothShortcutsToTheLauncher());
  // Made once: later runs leave the desktop alone.
  EXPECT_TRUE(MarkFlag(kDesktopLinkMark).IsSet());

  // The store got the link of the configured app, and the hand-over was
  // reported with it.
  const std::vector<std::string> links = StoreLinks();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0], BuildAutoAdaptiveLink());
  EXPECT_EQ(links[0].rfind("quorvex://app/callAppAutoAdaptiveEnv?", 0), 0u) << links[0];
  EXPECT_EQ(windowtest::EventsWith(sdk_, "installer_launch_store",
                                   {{"result", "1"}, {"protocol", links[0]}})
                .size(),
            1u);
}

TEST_F(InstallWindowCompletionTest, DesktopLinkTheUserTookBackIsMarkedAndNeverMade) {
  auto& c = g_global_config->install_config;
  c.create_desktop_link = 0;
  g_global_config->desktop_link_chosen = true;
  c.pullup_type = 0;  // no hand-over to the store
  CompleteInTheWindow<TestInstallWindow>(kWindowClass);

  EXPECT_FALSE(fs::exists(DesktopLink()));
  EXPECT_TRUE(MarkFlag(kDesktopLinkMark).IsSet());
  EXPECT_TRUE(fs::is_regular_file(StartMenuLink()));
  EXPECT_TRUE(StoreLinks().empty());
  EXPECT_TRUE(windowtest::EventsWith(sdk_, "installer_launch_store", {}).empty());
}

// The host application's window ends the client's install as the install
// window does: both shortcuts lead to the launcher, then the store opens and
// the window closes.
TEST_F(InstallWindowCompletionTest, HostWindowCompletionCreatesBothShortcutsAndOpensTheStore) {
  windowtest::RunningStore store;
  ASSERT_TRUE(store.started());
  auto& c = g_global_config->install_config;
  // An install-only package of the host's SDK: no app detail is asked for,
  // and no app is pulled up.
  c.app_id = "com.vezozive.install.demo";
  ASSERT_FALSE(MarkFlag(kDesktopLinkMark).IsSet());
  // Install mode 1: the install has started when the window shows.
  CompleteInTheWindow<TestSdkWindow>(kSdkWindowClass);

  ASSERT_NO_FATAL_FAILURE(ExpectBothShortcutsToTheLauncher());
  EXPECT_TRUE(MarkFlag(kDesktopLinkMark).IsSet());
  EXPECT_TRUE(MarkFlag(kSdkMark).IsSet());

  // No app to pull up: the store's window is brought to the front.
  const std::vector<std::string> links = StoreLinks();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0],
            "quorvex://client/windowActive?kvq_downloader_channel_id=2000&report_info=&silent=0&"
            "client_type=-1");
  EXPECT_EQ(windowtest::EventsWith(sdk_, "installer_launch_store",
                                   {{"result", "1"}, {"protocol", links[0]}})
                .size(),
            1u);
}
