// The installer's windows follow the app that the client installs from the
// app-state documents the client sends them over IPC, as another program
// writes them. The installer's own IPC endpoint is used here, so this
// program holds the product registry lock with the other programs that run
// one.
#include "boot/install_ipc.h"
#include "config/global_config.h"
#include "quorvex_install/boot/ipc_peer.h"
#include "support/test_support.h"
#include "tool/launch_market.h"
#include "window_test_support.h"
#include "wrapper/install_window.h"
#include "wrapper/installer_state.h"
#include "wrapper/sdk_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

using windowtest::Control;
using windowtest::FindThreadWindow;

namespace {

using nlohmann::json;

constexpr wchar_t kWindowClass[] = L"quorvex_install_app_state_test";
constexpr wchar_t kSdkClass[] = L"quorvex_install_sdk_app_state_test";
constexpr wchar_t kBoxClass[] = L"quorvex_install_messagebox";

class TestInstallWindow : public InstallWindow {
 public:
  const wchar_t* GetWindowClassName() const override { return kWindowClass; }
};

class TestSdkWindow : public SdkWindow {
 public:
  const wchar_t* GetWindowClassName() const override { return kSdkClass; }
};

json AppState(const std::string& app_id, const std::string& state, const std::string& progress) {
  return json{{"app_id", app_id},           {"state", state},       {"progress", progress},
              {"completed_size", "0"},      {"total_size", "0"},    {"download_speed", "0"},
              {"is_installing_engine", false}};
}

class AppStateOverIpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::PrepareInstallerUi();
    ASSERT_TRUE(store_.started());
    ResetStopOnceForTesting();
    g_global_config->install_action = 0;
    StartInstallerIpc(0);
    // After the start: the store links of these windows are recorded.
    links_.Record();
    SetInstallerStatePacketSender([](const ipc::IpcPacketPtr&, bool) { return true; });
    InstallUI::SetSupportGroupFetcher([] { return DefaultWumoGroupCfg(); });
    InstallUI::SetPageOpener([](const std::wstring&) {});
    GlobalConfig& config = *g_global_config;
    config.exit_code = 0;
    config.carousel_images.clear();
    auto& c = config.install_config;
    c.display_name = "Game";
    c.app_type = 0;
    c.install_priority = 1;  // the window follows the app after the client
    c.install_mode = 1;      // the install starts at once
    c.pullup_type = 1;
    c.client_pseudo_protocol.reset();
    c.create_desktop_link = 0;
    c.create_start_menu_link = 0;
  }
  void TearDown() override {
    for (auto& sent : sent_) EXPECT_EQ(sent.get(), 0) << "a document was not taken";
    SetInstallerStatePacketSender(nullptr);
    InstallUI::SetSupportGroupFetcher(nullptr);
    InstallUI::SetPageOpener(nullptr);
    StopInstallerIpc();
  }

  // Sends from a process of its own, while the window's loop goes on.
  void Send(const json& document) {
    sent_.push_back(std::async(std::launch::async, [document] {
      return SendAsHostApplication(10008, 50001, document);
    }));
  }
  std::vector<std::string> Links() const { return links_.Links(); }
  static std::wstring Text(HWND hwnd, const wchar_t* name) {
    return Control(hwnd, name)->GetText().GetData();
  }
  static int Bar(HWND hwnd) {
    return static_cast<Tesva::CProgressUI*>(Control(hwnd, L"installing_progress"))->GetValue();
  }
  // Runs a window that follows the client's app states (see
  // windowtest::RunWithFinishedTask): the client's documents reach it
  // through the installer's own endpoint.
  template <class Window>
  static void FollowInTheWindow(const wchar_t* window_class,
                                std::vector<std::function<bool(HWND)>> steps) {
    // Held as the installer holds it: the install task keeps a weak reference.
    const auto window = std::make_shared<Window>();
    ConnectInstallControl(window);
    windowtest::RunWithFinishedTask(*window, window_class, std::move(steps), 30000);
  }
  size_t CompleteClicks() {
    return windowtest::EventsWith(sdk_, "dt_clck", {{"card_id", "install_complete_card"},
                                                    {"element_id", "complete_btn"}})
        .size();
  }

  telemetry_test::RecordingSdkClient sdk_;
  // A store runs: links reach it through the recording sender.
  windowtest::RunningStore store_;
  std::vector<std::future<int>> sent_;
  windowtest::StoreLinkRecorder links_;
};

TEST_F(AppStateOverIpcTest, InstallWindowShowsTheAppDownloadAndCompletesWhenTheAppIsInstalled) {
  g_global_config->install_config.app_id = "com.example.game";
  FollowInTheWindow<TestInstallWindow>(
      kWindowClass, {
                        [&](HWND) {
                          Send(AppState("com.example.game", "app_downloading", "0.5"));
                          return true;
                        },
                        [&](HWND hwnd) {
                          // The client's share of 18 % and half of the app's 82 %.
                          if (Bar(hwnd) != 59) return false;
                          EXPECT_EQ(Text(hwnd, L"installing_precent_label"),
                                    L"59.00% 正在下载Game，请稍候...");
                          EXPECT_EQ(CompleteClicks(), 0u);
                          Send(AppState("com.example.game", "app_install_complete", "1"));
                          return true;
                        },
                    });
  // The window ended through its completion: the store took the app.
  EXPECT_EQ(CompleteClicks(), 1u);
  const std::vector<std::string> links = Links();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].rfind("quorvex://app/callAppAutoAdaptiveEnv?kvq_downloader_channel_id=2000&"
                           "pkgname=com.example.game&",
                           0),
            0u)
      << links[0];
}

TEST_F(AppStateOverIpcTest, InstallWindowClosesWithoutCompletingWhenTheStoreExits) {
  g_global_config->install_config.app_id = "com.example.game";
  FollowInTheWindow<TestInstallWindow>(
      kWindowClass, {
                        [&](HWND) {
                          Send(AppState("com.example.game", "quorvex_store_exit", "0"));
                          return true;
                        },
                        // Closing goes through the quit box, as the close button does.
                        [&](HWND) {
                          HWND box = FindThreadWindow(kBoxClass);
                          return box != nullptr && windowtest::Click(box, L"confirm_btn");
                        },
                    });
  EXPECT_EQ(CompleteClicks(), 0u);
  EXPECT_TRUE(Links().empty());
}

TEST_F(AppStateOverIpcTest, HostWindowFollowsOnlyItsAppAndEndsWhenTheAppIsInstalled) {
  // An install-only package of the host's SDK: no app detail is asked for.
  const std::string app = "com.vezozive.install.demo";
  g_global_config->install_config.app_id = app;
  const Tesva::CLabelUI* label = nullptr;
  FollowInTheWindow<TestSdkWindow>(
      kSdkClass, {
                     [&](HWND hwnd) {
                       label = static_cast<Tesva::CLabelUI*>(
                           Control(hwnd, L"installing_precent_label"));
                       // Another app's end changes nothing; this app's engine download does.
                       Send(AppState("com.other.game", "app_install_complete", "1"));
                       json engine = AppState(app, "app_downloading", "0.5");
                       engine["is_installing_engine"] = true;
                       engine["app_type"] = 3;
                       Send(engine);
                       return true;
                     },
                     [&](HWND hwnd) {
                       // The client's share of 60 % and half of the app's 40 %.
                       if (Bar(hwnd) != 80) return false;
                       EXPECT_EQ(Text(hwnd, L"installing_precent_label"),
                                 L"80.00% 正在下载Talvy小程序组件，请稍候...");
                       EXPECT_TRUE(::IsWindow(hwnd));
                       Send(AppState(app, "quorvex_store_exit", "0"));
                       return true;
                     },
                     [&](HWND hwnd) {
                       if (Text(hwnd, L"installing_precent_label") != L"安装失败，请重新尝试下载")
                         return false;
                       EXPECT_EQ(label->GetTextColor(), 0xFFFF0055u);
                       EXPECT_TRUE(::IsWindowVisible(hwnd));
                       Send(AppState(app, "app_install_complete", "1"));
                       return true;
                     },
                 });
}

}  // namespace
