// The host application's window: its cards, its progress over the client
// and the app, and what the host application hears.
#include "wrapper/sdk_window.h"

#include "common/data/app_detail_fetcher.h"
#include "common/remote/request_bound.h"
#include "config/global_config.h"
#include "impl/install_impl.h"
#include "platform/client_paths.h"
#include "platform/detached_thread.h"
#include "platform/install_logger.h"
#include "service_standin.h"
#include "support/test_support.h"
#include "tool/launch_market.h"
#include "window_test_support.h"
#include "wrapper/installer_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using windowtest::Click;
using windowtest::Control;
using windowtest::FindThreadWindow;

namespace {

// A class name of the tests' own: a second installer started by another test
// program looks for the host window by its class name.
constexpr wchar_t kSdkClass[] = L"quorvex_install_sdk_test";

// Overrides only the class name, so FindThreadWindow finds this window by kSdkClass while its
// handlers stay those of SdkWindow.
class TestSdkWindow : public SdkWindow {
 public:
  const wchar_t* GetWindowClassName() const override { return kSdkClass; }
};

// One packet as the host application would receive it, together with the flag it was sent with.
// The tests see each state arrive twice: the first copy of "start_install" carries uac true, the
// second false.
struct HostMessage {
  nlohmann::json record;
  bool uac;
};

// Replaces what a window reaches outside the process: the services, the support-group fetch, the
// page opener and the channel to the host application. The configuration is global, so each test
// starts from a reset one and sets only what its case needs.
class SdkWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::PrepareInstallerUi();
    ClearAppDetailCacheForTesting();
    ASSERT_TRUE(services.available());
    services.UseForServices();
    InstallUI::SetSupportGroupFetcher([] { return DefaultWumoGroupCfg(); });
    InstallUI::SetPageOpener([](const std::wstring&) {});
    // The packet's data holds the record as JSON text, so it is taken out as a string and parsed
    // again. The lambda keeps this fixture's address, which is why TearDown has to take the sender
    // away before the fixture dies.
    SetInstallerStatePacketSender([this](const ipc::IpcPacketPtr& packet, bool uac) {
      host.push_back({nlohmann::json::parse(packet->data.get<std::string>()), uac});
      return true;
    });
    GlobalConfig& config = *g_global_config;
    config.install_config.app_id = "";
    config.install_config.display_name = "";
    config.install_config.app_type = 0;
    config.install_config.install_priority = 0;
    config.install_config.install_mode = 0;
    config.sdk_product = "host_app";
    // Shortcuts of the product are shared by every test program.
    config.install_config.create_desktop_link = 0;
    config.install_config.create_start_menu_link = 0;
  }
  void TearDown() override {
    SetInstallerStatePacketSender(nullptr);
    InstallUI::SetSupportGroupFetcher(nullptr);
    InstallUI::SetPageOpener(nullptr);
  }

  // The states in the order they were sent. One notice gives two equal entries, so a test that
  // expects a single notice compares with a pair.
  std::vector<std::string> HostStates() const {
    std::vector<std::string> states;
    for (const HostMessage& m : host) states.push_back(m.record["state"].get<std::string>());
    return states;
  }
  static std::wstring Text(HWND hwnd, const wchar_t* name) {
    return Control(hwnd, name)->GetText().GetData();
  }
  // The bar holds whole percents, so it can lag behind the two decimals in the label: 40.50% in
  // the text is 40 here.
  static int Bar(HWND hwnd) {
    return static_cast<Tesva::CProgressUI*>(Control(hwnd, L"installing_progress"))->GetValue();
  }

  telemetry_test::RecordingSdkClient sdk;
  remote_test::ServiceStandIn services;
  std::vector<HostMessage> host;
};

// The client's download fills the first 0.6 of the bar and the app the rest. Client progress 50
// gives 50 * 0.6 = 30; app progress 0.5 gives 60 + 0.5 * 40 = 80. Each script step checks the
// outcome of the one before, so the order of the steps is the order of the install.
TEST_F(SdkWindowTest, OneBarRunsFromTheClientDownloadToTheInstalledApp) {
  GlobalConfig& config = *g_global_config;
  config.install_config.app_id = "com.example.game";
  config.install_config.install_priority = 1;  // the app install follows the client's
  std::shared_ptr<SdkWindow> window = std::make_shared<TestSdkWindow>();
  window->SetImpl(std::make_unique<windowtest::FinishedVariant>());
  EXPECT_EQ(window->title(), L"App com.example.game");
  EXPECT_DOUBLE_EQ(window->download_share(), 0.6);

  HWND hwnd = nullptr;
  std::wstring start_title, start_content;
  // A step returns false while the window is not yet in the state it needs, and true once it has
  // done its part. The steps run while Exec below holds this thread, so they have to be set up
  // before it.
  windowtest::Script script({
      [&] {
        hwnd = FindThreadWindow(kSdkClass);
        // A right edge of 0 means the layout has not placed the controls yet, and a click needs
        // the control's position.
        if (hwnd == nullptr || Control(hwnd, L"authorize_option")->GetPos().right == 0) return false;
        EXPECT_TRUE(windowtest::HasProgramIcon(hwnd));
        start_title = Text(hwnd, L"title_label");
        start_content = Text(hwnd, L"content_label");
        // The install button stays disabled until the authorization option is clicked; the next
        // step waits for it to become enabled.
        EXPECT_FALSE(Control(hwnd, L"install_btn")->IsEnabled());
        return Click(hwnd, L"authorize_option");
      },
      [&] { return Control(hwnd, L"install_btn")->IsEnabled() && Click(hwnd, L"install_btn"); },
      [&] {
        if (!Control(hwnd, L"installing_card")->IsVisible()) return false;
        EXPECT_EQ(Text(hwnd, L"title_label"), L"【App com.example.game】安装中");
        window->PostInstallEvent(InstallEvent{3, 1, 50.0, {}});
        return true;
      },
      [&] {
        if (Bar(hwnd) != 30) return false;
        EXPECT_EQ(Text(hwnd, L"installing_precent_label"), L"30.00% 正在下载Pellory组件，请稍候...");
        // The completion of another app is posted first. Were it taken for the configured app's,
        // the install would end here and the next step would never see 80.
        window->PostAppState(AppInstallState{"com.other.game", "app_install_complete"});
        window->PostAppState(AppInstallState{"com.example.game", "app_downloading", "0.5"});
        return true;
      },
      [&] {
        if (Bar(hwnd) != 80) return false;
        EXPECT_EQ(Text(hwnd, L"installing_precent_label"),
                  L"80.00% 正在下载App com.example.game，请稍候...");
        // This event ends the client's part. The host application hears "end_install" at this
        // point, before the app is installed, which is why the next step waits for four records.
        window->PostInstallEvent(InstallEvent{8});
        return true;
      },
      [&] {
        // The client is in; the window stays and follows the app.
        if (HostStates().size() < 4) return false;
        EXPECT_TRUE(::IsWindowVisible(hwnd));
        window->PostAppState(AppInstallState{"com.example.game", "app_install_complete"});
        return true;
      },
  });
  window->Exec();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(start_title, L"是否安装【App com.example.game】");
  EXPECT_EQ(start_content, L"电脑上运行【App com.example.game】需由MorvathPellory提供移动应用引擎服务");
  // The app's own completion adds no further record: the two notices, each sent twice, are all the
  // host application hears.
  EXPECT_EQ(HostStates(), (std::vector<std::string>{"start_install", "start_install",
                                                     "end_install", "end_install"}));
  ASSERT_EQ(host.size(), 4u);
  EXPECT_TRUE(host[0].uac);
  EXPECT_FALSE(host[1].uac);
  EXPECT_EQ(host[0].record["product_id"], "host_app");
  // The record carries the handle as a 32-bit value. Window handles have only 32 significant bits
  // on 64-bit Windows, so the expected value is narrowed the same way before it is compared.
  EXPECT_EQ(host[0].record["hwnd"].get<int64_t>(), static_cast<int32_t>(reinterpret_cast<intptr_t>(hwnd)));
  EXPECT_FALSE(host[2].record.contains("hwnd"));
}

// With the client present, Exec launches the store and skips the install task. The share is 1.0,
// which leaves the app no part of the bar: progress 0.3 gives 100 + 0.3 * 0 = 100, while the text
// and the closing still follow the app's states.
TEST_F(SdkWindowTest, InstalledClientOnlyOpensTheStoreAndFollowsTheApp) {
  windowtest::InstalledClient client;
  const windowtest::RunningStore store;
  ASSERT_TRUE(store.started());
  windowtest::StoreLinkRecorder recorder;
  recorder.Record();
  g_global_config->install_config.app_id = "com.example.game";
  // Counts the runs of the variant. It has to stay 0, since a run would mean that the client was
  // installed over itself.
  std::atomic<int> runs{0};
  std::shared_ptr<SdkWindow> window = std::make_shared<TestSdkWindow>();
  window->SetImpl(std::make_unique<windowtest::FinishedVariant>(&runs));
  EXPECT_TRUE(window->auto_start());
  EXPECT_DOUBLE_EQ(window->download_share(), 1.0);

  HWND hwnd = nullptr;
  windowtest::Script script({
      [&] {
        hwnd = FindThreadWindow(kSdkClass);
        if (hwnd == nullptr) return false;
        // Straight to the installing card; the store takes the app.
        EXPECT_TRUE(Control(hwnd, L"installing_card")->IsVisible());
        EXPECT_FALSE(Control(hwnd, L"install_start_card")->IsVisible());
        window->PostAppState(AppInstallState{"com.example.game", "app_downloading", "0.3"});
        return true;
      },
      [&] {
        if (Bar(hwnd) != 100) return false;
        EXPECT_EQ(Text(hwnd, L"installing_precent_label"),
                  L"100.00% 正在下载App com.example.game，请稍候...");
        window->PostAppState(AppInstallState{"com.example.game", "app_install_complete"});
        return true;
      },
  });
  window->Exec();
  const std::vector<std::string> store_links = recorder.Links();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(::IsWindow(hwnd));
  // No install task, and the host heard no "start_install".
  EXPECT_EQ(runs.load(), 0);
  EXPECT_TRUE(HostStates().empty());
  // The store got the link that installs the configured app, once.
  ASSERT_EQ(store_links.size(), 1u);
  EXPECT_EQ(store_links[0], BuildAutoAdaptiveLink());
  // A search with rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(store_links[0].rfind("quorvex://app/callAppAutoAdaptiveEnv?", 0), 0u) << store_links[0];
  // The ampersands on both sides make the match cover the whole parameter; a longer package name
  // that begins the same would not pass.
  EXPECT_NE(store_links[0].find("&pkgname=com.example.game&"), std::string::npos) << store_links[0];
  EXPECT_EQ(windowtest::EventsWith(sdk, "installer_launch_store",
                                   {{"result", "1"}, {"protocol", store_links[0]}})
                .size(),
            1u);
}

// Cancelling on the start card sends "cancel_install" and nothing else, since no install had
// started, and reports exactly one click with its card and element.
TEST_F(SdkWindowTest, CancelTellsTheHostAndClosesWithoutAskingFirst) {
  std::shared_ptr<SdkWindow> window = std::make_shared<TestSdkWindow>();
  windowtest::Script script({[&] {
    HWND hwnd = FindThreadWindow(kSdkClass);
    return hwnd != nullptr && Click(hwnd, L"cancel_btn");
  }});
  // A quit box would block Exec on this thread until the script gave up.
  window->Exec();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(::IsWindow(window->GetHWND()));
  EXPECT_EQ(HostStates(), (std::vector<std::string>{"cancel_install", "cancel_install"}));
  EXPECT_EQ(windowtest::EventsWith(sdk, "dt_clck", {{"card_id", "install_start_card"},
                                                    {"element_id", "cancel_btn"}})
                .size(),
            1u);
}

// The window's handlers called directly on a created window.
class SdkWindowStatesTest : public SdkWindowTest {
 protected:
  // Creates the window without Exec, so no message loop runs. Handlers called directly act at
  // once, but whatever is posted from another thread waits until the test pumps messages. The
  // caller destroys the window.
  std::shared_ptr<SdkWindow> Open() {
    std::shared_ptr<SdkWindow> window = std::make_shared<TestSdkWindow>();
    window->SetImpl(std::make_unique<windowtest::FinishedVariant>());
    // A fatal assertion cannot be used in a function that returns a value, so a failed creation is
    // only recorded here.
    EXPECT_NE(window->Create(nullptr, L"sdk", WS_POPUP, 0, 0, 0, 606, 412), nullptr);
    return window;
  }
  std::wstring Label(SdkWindow& window) { return Text(window.GetHWND(), L"installing_precent_label"); }
};

// Walks one window through client events and then app states. The order matters, because the close
// lock, the text and the bar carry over from one call to the next.
TEST_F(SdkWindowStatesTest, EventsAndStatesGiveTheirTextsAndBar) {
  auto window = Open();
  HWND hwnd = window->GetHWND();
  // Share 1.0: the client is the whole bar.
  window->OnInstallEvent(InstallEvent{6, 2, {}, {}});
  EXPECT_EQ(Label(*window), L"正在安装虚拟化组件，请稍候...");
  EXPECT_EQ(Bar(hwnd), 0);
  // The text keeps two decimals while the bar drops the fraction: 40.5 shows as 40.50% over a bar
  // of 40.
  window->OnInstallEvent(InstallEvent{3, 3, 40.5, {}});
  EXPECT_EQ(Label(*window), L"40.50% 正在下载Android子系统，请稍候...");
  EXPECT_EQ(Bar(hwnd), 40);
  window->OnInstallEvent(InstallEvent{3, 42, 10.0, {}});  // an unknown kind
  EXPECT_EQ(Label(*window), L"10.00% 正在下载Other，请稍候...");

  // The window cannot be closed while this phase runs. The failure that follows has to lift the
  // lock, or the user would be left with a dead window.
  window->OnInstallEvent(InstallEvent{5});
  EXPECT_TRUE(window->close_locked());
  window->OnInstallEvent(InstallEvent{100});
  EXPECT_FALSE(window->close_locked());
  EXPECT_EQ(Label(*window), L"安装失败，请重新尝试下载");
  EXPECT_EQ(static_cast<Tesva::CLabelUI*>(Control(hwnd, L"installing_precent_label"))->GetTextColor(),
            0xFFFF0055u);
  EXPECT_EQ(windowtest::EventsWith(sdk, "dt_error", {}).size(), 1u);

  // App states of the configured app only; an engine is named by the app type.
  g_global_config->install_config.app_id = "";
  // The app id is empty on both sides, so the state counts as the configured app's. The engine
  // flag and app type 3 choose the component's name in the text.
  AppInstallState engine{"", "app_installing"};
  engine.is_installing_engine = true;
  engine.app_type = 3;
  window->OnAppState(engine);
  EXPECT_EQ(Label(*window), L"正在安装Talvy小程序组件，请稍候...");
  EXPECT_EQ(Bar(hwnd), 100);
  // A progress that is no finite number moves neither text nor bar.
  window->OnAppState(AppInstallState{"", "app_downloading", "1"});
  EXPECT_EQ(Label(*window), L"100.00% 正在下载MorvathPellory，请稍候...");
  // The list covers text that is no number, spellings that common parsers accept as NaN or
  // infinity, a value too large for a double, trailing characters and an empty string.
  for (const char* progress : {"not a number", "nan", "inf", "-inf", "1e999", "0.5x", ""}) {
    // Puts a different text in the label first, so that a download text written for the bad
    // progress would show up as a change.
    window->OnAppState(AppInstallState{"", "app_installing"});
    // At share 1.0 every valid app progress gives 100. The bar is therefore set to 42 by hand, a
    // value that no update would produce, to show that it was left alone.
    static_cast<Tesva::CProgressUI*>(Control(hwnd, L"installing_progress"))->SetValue(42);
    window->OnAppState(AppInstallState{"", "app_downloading", progress});
    EXPECT_EQ(Label(*window), L"正在安装MorvathPellory，请稍候...") << progress;
    EXPECT_EQ(Bar(hwnd), 42) << progress;
    EXPECT_TRUE(window->close_locked()) << progress;
  }
  // For this engine the finished download already counts as the end of the install. The single
  // pair of records also shows that neither the failure nor the app states before it told the host
  // application anything.
  AppInstallState viroz{"", "app_download_complete"};
  viroz.engine_name = "VIRoz";
  window->OnAppState(viroz);
  EXPECT_EQ(HostStates(), (std::vector<std::string>{"end_install", "end_install"}));
  ::DestroyWindow(hwnd);
}

// The engine's download completion locks the window and then ends the
// install: the window must still close.
TEST_F(SdkWindowStatesTest, EngineDownloadCompleteEndsTheInstallAndClosesTheLockedWindow) {
  // The stop state is shared by the whole process, so one left by an earlier test has to be
  // cleared before this install can end.
  ResetStopOnceForTesting();
  auto window = Open();
  HWND hwnd = window->GetHWND();
  AppInstallState viroz{"", "app_download_complete"};
  viroz.engine_name = "VIRoz";
  // The thread is joined before any message is pumped, so PostAppState must only queue the state.
  // A call that waited for the window's thread would never return here.
  std::thread([&] { window->PostAppState(viroz); }).join();
  EXPECT_TRUE(windowtest::PumpUntil([&] { return !::IsWindow(hwnd); }));
  EXPECT_EQ(HostStates(), (std::vector<std::string>{"end_install", "end_install"}));
}

// Game type 2 in the app's detail turns the action word from install to run in the title and on
// the button. The second half uses an id that needs no detail: the request count stays as it was
// and the title falls back to the product's name.
TEST_F(SdkWindowStatesTest, RunningAppsUseTheirActionWordAndInstallOnlyIdsAskNothing) {
  services.Respond("/pc_kvq_client/pckvq_get_app_detail",
                   {{{"json", {{"data", {{"apps", {{"com.example.run",
                                                   {{"pkg_name", "com.example.run"},
                                                    {"app_name", "Runner"},
                                                    {"icon", ""},
                                                    {"downloader_icon", ""},
                                                    {"game_type", 2}}}}}}}}}}});
  g_global_config->install_config.app_id = "com.example.run";
  auto window = Open();
  EXPECT_EQ(window->action_word(), L"运行");
  EXPECT_EQ(Text(window->GetHWND(), L"title_label"), L"是否运行【Runner】");
  EXPECT_EQ(Text(window->GetHWND(), L"install_btn"), L"运行");
  // Both icon addresses in the answer are empty, so there is nothing to download.
  EXPECT_TRUE(window->icon_path().empty());
  ::DestroyWindow(window->GetHWND());

  g_global_config->install_config.app_id = "com.vezozive.install.tool";
  g_global_config->install_config.display_name = "";
  g_global_config->install_config.app_type = 0;
  const size_t asked = services.RequestsTo("/pc_kvq_client/pckvq_get_app_detail").size();
  auto plain = Open();
  EXPECT_EQ(services.RequestsTo("/pc_kvq_client/pckvq_get_app_detail").size(), asked);
  EXPECT_EQ(plain->title(), L"MorvathPellory");
  ::DestroyWindow(plain->GetHWND());
}

TEST_F(SdkWindowStatesTest, TheAppIconIsDownloadedBesideTheInstallResources) {
  // Only the eight-byte PNG signature. The test looks at where the file goes, not at a picture.
  services.PutFile("downloader_icon.png", std::string("\x89PNG\r\n\x1a\n", 8));
  g_global_config->install_config.app_id = "com.example.icon";
  auto window = Open();
  // The download runs on a thread of its own, and its result reaches the window through the
  // message loop, so the path stays empty until messages are pumped.
  EXPECT_TRUE(windowtest::PumpUntil([&] { return !window->icon_path().empty(); }));
  EXPECT_NE(window->icon_path().find(L"com.example.icon.png"), std::wstring::npos);
  ::DestroyWindow(window->GetHWND());

  // An id that would leave the folder gets no icon file.
  g_global_config->install_config.app_id = "..\\..\\evil";
  auto evil = Open();
  EXPECT_TRUE(evil->icon_path().empty());
  // The id is refused as a file name only; as text in the title it appears unchanged.
  EXPECT_EQ(evil->title(), L"App ..\\..\\evil");
  ::DestroyWindow(evil->GetHWND());
}

// The user's temporary folder reached through a link (a junction on
// Windows): the elevated installer downloads no icon into it and says why.
TEST_F(SdkWindowStatesTest, NoIconIsWrittenThroughALinkInTheTemporaryFolder) {
  auto& log = InstallLogger::Instance();
  // The refusal is looked for in the log's text, so the log gets a name of its own and starts
  // empty.
  log.Start(testsupport::UniqueName("sdk_icon"), std::ios::trunc);
  testsupport::LinkedTempDir linked;
  ASSERT_TRUE(linked.made());
  // The environment belongs to the whole process, so the old value is kept and put back at the end
  // for the tests that follow.
  wchar_t saved[MAX_PATH + 1] = {};
  ::GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
  const std::wstring tmp = linked.path().wstring() + L"\\";
  ::SetEnvironmentVariableW(L"TMP", tmp.c_str());
  // Atomic because the downloader sets it on the download's thread while this thread polls it.
  std::atomic<bool> downloaded{false};
  SdkWindow::SetIconDownloader([&](const std::string&, const std::wstring& path) {
    testsupport::WriteFile(path, std::string("\x89PNG\r\n\x1a\n", 8));
    downloaded = true;
    HttpResponse response;
    response.http_code = 200;
    return response;
  });
  g_global_config->install_config.app_id = "com.example.linkicon";
  auto window = Open();
  const auto refusal_logged = [&] {
    return testsupport::ReadFile(log.path()).find("not written: ") != std::string::npos;
  };
  // Waits for either outcome, so a download that does happen fails the checks below at once and
  // not after the full wait.
  EXPECT_TRUE(windowtest::PumpUntil([&] { return downloaded || refusal_logged(); }));
  EXPECT_FALSE(downloaded);
  EXPECT_TRUE(window->icon_path().empty());
  // A file written through the link would land in the link's target, so that is where its absence
  // is checked.
  EXPECT_FALSE(std::filesystem::exists(linked.target() / L"Morvath" / L"Quorvex" /
                                       L"install-resources" / L"com.example.linkicon.png"));
  ::DestroyWindow(window->GetHWND());
  ::SetEnvironmentVariableW(L"TMP", saved);
  SdkWindow::SetIconDownloader(nullptr);
  log.Stop();
  ::DeleteFileW(log.path().c_str());
}

// The icon server may be slow, and the download has no overall limit: the
// window comes up and runs while the icon still downloads, and shows the
// icon once it is there.
TEST_F(SdkWindowStatesTest, ASlowIconDownloadDoesNotHoldTheWindow) {
  // Holds the download open until the test lets it go. It is shared by pointer because the
  // download's thread may still use it after the test body has ended.
  struct Gate {
    std::mutex mutex;
    std::condition_variable cond;
    bool open = false;
    bool returned = false;
  };
  auto gate = std::make_shared<Gate>();
  SdkWindow::SetIconDownloader([gate](const std::string&, const std::wstring& path) {
    {
      std::unique_lock lock(gate->mutex);
      // The time limit lets the thread finish even when the test fails before it opens the gate.
      gate->cond.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
    }
    testsupport::WriteFile(path, std::string("\x89PNG\r\n\x1a\n", 8));
    std::lock_guard lock(gate->mutex);
    gate->returned = true;
    HttpResponse response;
    response.http_code = 200;
    return response;
  });
  g_global_config->install_config.app_id = "com.example.slowicon";
  auto window = Open();
  HWND hwnd = window->GetHWND();
  {
    std::lock_guard lock(gate->mutex);
    // The gate is still closed, so an Open that waited for the icon could have come back only
    // after the 20 seconds ran out, with returned already set.
    EXPECT_FALSE(gate->returned);
  }
  EXPECT_TRUE(window->icon_path().empty());

  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->cond.notify_all();
  EXPECT_TRUE(windowtest::PumpUntil([&] { return !window->icon_path().empty(); }));
  EXPECT_NE(window->icon_path().find(L"com.example.slowicon.png"), std::wstring::npos);
  EXPECT_EQ(std::wstring(Control(hwnd, L"app_label")->GetBkImage()), window->icon_path());
  SdkWindow::SetIconDownloader(nullptr);
  ::DestroyWindow(hwnd);
}

// A redirect's own body is no icon (libcurl follows no redirect here).
TEST_F(SdkWindowStatesTest, AnIconAnsweredWithARedirectIsNotShown) {
  // Both values are shared with the downloader by pointer, so its thread can still write them if
  // the test ends early.
  auto returned = std::make_shared<std::atomic<bool>>(false);
  auto part = std::make_shared<std::wstring>();
  SdkWindow::SetIconDownloader([returned, part](const std::string&, const std::wstring& path) {
    testsupport::WriteFile(path, "moved");
    *part = path;
    HttpResponse response;
    response.http_code = 302;
    *returned = true;
    return response;
  });
  g_global_config->install_config.app_id = "com.example.movedicon";
  // The final place of the icon. The downloader is given its own path to write to, and the test
  // checks both, so neither the answer's body nor a finished icon may remain.
  const std::filesystem::path icon =
      std::filesystem::path(ClientPaths::GetTempDir(TempDirKind::kInstallResources)) / L"com.example.movedicon.png";
  std::error_code ec;
  // An icon left by an earlier run would fail the check below. The error code keeps a failed
  // removal from throwing.
  std::filesystem::remove(icon, ec);
  auto window = Open();
  HWND hwnd = window->GetHWND();
  // The path is written before the flag is set and read only after the flag is seen, so the plain
  // string needs no lock. The file's removal comes after the downloader returns, hence the wait
  // for it.
  EXPECT_TRUE(windowtest::PumpUntil([&] { return returned->load() && !std::filesystem::exists(*part); }));
  EXPECT_FALSE(std::filesystem::exists(icon));
  EXPECT_TRUE(window->icon_path().empty());
  SdkWindow::SetIconDownloader(nullptr);
  ::DestroyWindow(hwnd);
}

// The app's detail is asked for on the window's thread, before the window
// exists: a service that accepts the request and then says nothing holds the
// window for the request's bound only, and the window goes on without it.
TEST_F(SdkWindowStatesTest, AnAppDetailServiceThatSaysNothingHoldsTheWindowForItsBoundOnly) {
  services.Respond("/pc_kvq_client/pckvq_get_app_detail", {{{"stall", 60}}});
  g_global_config->install_config.app_id = "com.example.quiet";
  const auto asked = std::chrono::steady_clock::now();
  auto window = Open();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(40));
  // Without the detail the title uses the product's name, not the app id.
  EXPECT_EQ(window->title(), L"MorvathPellory");
  ::DestroyWindow(window->GetHWND());
}

// The icon download and the support-group fetch run on threads of their
// own, each under its request bound, and shut-down can wait for both: they
// must not be inside libcurl when the process runs its exit.
TEST_F(SdkWindowStatesTest, TheWindowsShortThreadsAreBoundedAndAwaited) {
  // Keeps both threads inside their fetchers at the same time and collects the request time each
  // had left. An entry without a value means that the thread ran with no bound.
  struct Gate {
    std::mutex mutex;
    std::condition_variable cond;
    bool open = false;
    std::vector<std::optional<std::chrono::milliseconds>> bounds;
  };
  auto gate = std::make_shared<Gate>();
  // The remaining time is read inside the fetcher, since it has to be the bound of the thread that
  // makes the request. The notification tells the test that one more thread has arrived.
  const auto hold = [gate] {
    std::unique_lock lock(gate->mutex);
    gate->bounds.push_back(remote::RemainingRequestTime());
    gate->cond.notify_all();
    gate->cond.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
  };
  InstallUI::SetSupportGroupFetcher([hold] {
    hold();
    return DefaultWumoGroupCfg();
  });
  SdkWindow::SetIconDownloader([hold](const std::string&, const std::wstring&) {
    hold();
    HttpResponse response;
    response.http_code = 404;
    return response;
  });
  services.PutFile("downloader_icon.png", std::string("\x89PNG\r\n\x1a\n", 8));
  g_global_config->install_config.app_id = "com.example.awaited";
  auto window = Open();
  {
    std::unique_lock lock(gate->mutex);
    // Two entries mean that both threads are now held, which the next check needs: a thread that
    // had not started could not show that it is waited for.
    EXPECT_TRUE(gate->cond.wait_for(lock, std::chrono::seconds(20),
                                    [&] { return gate->bounds.size() == 2; }));
  }
  // Must time out while the gate is closed. The same call succeeds after the gate opens, so the
  // pair shows that the wait follows the threads' real end.
  EXPECT_FALSE(platform::WaitForBackgroundWork(std::chrono::milliseconds(200)));
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->cond.notify_all();
  EXPECT_TRUE(platform::WaitForBackgroundWork(std::chrono::seconds(20)));
  {
    std::lock_guard lock(gate->mutex);
    for (const auto& bound : gate->bounds) {
      ASSERT_TRUE(bound.has_value());
      // Some of the bound has already passed when it is read, so the remaining time may be below
      // the bound but never above it.
      EXPECT_LE(*bound, remote::kBackgroundRequestBound);
    }
  }
  SdkWindow::SetIconDownloader(nullptr);
  InstallUI::SetSupportGroupFetcher([] { return DefaultWumoGroupCfg(); });
  ::DestroyWindow(window->GetHWND());
}

// The frame is a square of 104 pixels that begins 8 pixels above the icon and shares its left
// edge.
TEST_F(SdkWindowStatesTest, TheIconFrameStandsEightPixelsAboveAndBesideTheIcon) {
  auto window = Open();
  HWND hwnd = window->GetHWND();
  Tesva::CControlUI* icon = Control(hwnd, L"app_label");
  Tesva::CControlUI* frame = Control(hwnd, L"app_label_background");
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(frame, nullptr);
  RECT client{};
  ::GetClientRect(hwnd, &client);
  // The window was never shown, so the layout is run by hand over the client area; the positions
  // read below are valid only after that.
  icon->GetManager()->GetRoot()->SetPos(client, false);
  RECT rcIcon = icon->GetPos();
  RECT rcFrame = frame->GetPos();
  EXPECT_EQ(rcFrame.top, rcIcon.top - 8);
  EXPECT_EQ(rcFrame.left, rcIcon.left);
  EXPECT_EQ(rcFrame.right - rcFrame.left, 104);
  EXPECT_EQ(rcFrame.bottom - rcFrame.top, 104);
  ::DestroyWindow(hwnd);
}

// An installed client normally starts by itself with the store. A reinstall does not: the window
// waits for the user, with the bar and the text already at 50.
TEST_F(SdkWindowStatesTest, AReinstallOpensWithHalfTheBar) {
  windowtest::InstalledClient client(10);  // brand 10 without the store UI library
  ASSERT_TRUE(g_global_config->IsReinstall());
  auto window = Open();
  EXPECT_FALSE(window->auto_start());
  EXPECT_EQ(Label(*window), L"50.00% 正在下载，请稍候...");
  EXPECT_EQ(Bar(window->GetHWND()), 50);
  ::DestroyWindow(window->GetHWND());
}

// What counts is the visibility the parameters ask for, not the one the window had. The first call
// finds a hidden window, shows it and leaves the app id alone; the second hides a visible one and
// takes over the app id, the protocol and the title.
TEST_F(SdkWindowStatesTest, InstallerParamsRetargetOnlyAHiddenWindow) {
  auto window = Open();
  HWND hwnd = window->GetHWND();
  window->OnInstallerParamsChange(InstallerParams{"com.example.shown", "", true});
  EXPECT_TRUE(::IsWindowVisible(hwnd));
  EXPECT_EQ(g_global_config->install_config.app_id.value_or(""), "");

  window->OnInstallerParamsChange(InstallerParams{"com.example.hidden", "proto://x", false});
  EXPECT_FALSE(::IsWindowVisible(hwnd));
  EXPECT_EQ(g_global_config->install_config.app_id.value_or(""), "com.example.hidden");
  EXPECT_EQ(g_global_config->install_config.client_pseudo_protocol.value_or(""), "proto://x");
  EXPECT_EQ(Text(hwnd, L"title_label"), L"是否安装【App com.example.hidden】");

  // The same through the window message from another thread.
  std::thread([&] { window->PostInstallerParams(InstallerParams{"", "", true}); }).join();
  // The posted parameters are handled only when this thread pumps its messages, so the window
  // becomes visible during this wait.
  EXPECT_TRUE(windowtest::PumpUntil([&] { return ::IsWindowVisible(hwnd) != FALSE; }));
  ::DestroyWindow(hwnd);
}

}  // namespace
