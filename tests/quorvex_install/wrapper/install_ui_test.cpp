// The installer window base, through a small window on the host
// application's skin (it carries every control the base relies on).
#include "wrapper/install_ui.h"

#include "config/global_config.h"
#include "impl/install_impl.h"
#include "platform/process_util.h"
#include "stuck_install_task.h"
#include "support/recorded_page_roads.h"
#include "support/test_support.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using windowtest::Click;
using windowtest::Control;
using windowtest::FindThreadWindow;

namespace {

constexpr wchar_t kWindowClass[] = L"quorvex_install_test";
constexpr wchar_t kBoxClass[] = L"quorvex_install_messagebox";

class TestWindow : public InstallUI {
 public:
  const wchar_t* GetWindowClassName() const override { return kWindowClass; }
  Tesva::UiString GetSkinFile() override { return L"quorvex_install_sdk_ui.xml"; }
  void InitWindow() override {
    FindCommonControls();
    current_card_ = "install_start_card";
  }
  void NotifySupportGroupReady() override { group_ready = true; }
  void SetInstallButtonEnabled(bool enabled) override { button_states.push_back(enabled); }
  LRESULT HandleWindowMessage(UINT msg, WPARAM wparam, LPARAM, bool& handled) override {
    handled = DispatchRecord(msg, wparam);
    return 0;
  }
  void HandleClick(Tesva::NotifyMsgUI& msg) override {
    if (msg.sType != L"click" || msg.pSender == nullptr) return;
    if (msg.pSender == close_btn) Close(1);
    else if (msg.pSender == authorize_option) OnAuthorizeOptionClick();
    else if (msg.pSender == agreement_label) OpenTermsPage();
    else if (msg.pSender == policy_label) OpenPrivacyPage();
  }
  void OnInstallEvent(const InstallEvent& event) override {
    events.push_back(event.kind);
    events_thread = ::GetCurrentThreadId();
  }
  void OnAppState(const AppInstallState& state) override { states.push_back(state.state); }
  void OnInstallerParamsChange(const InstallerParams& params) override {
    params_seen.push_back(params.app_id);
  }
  void Exec() override {}

  bool Open() {
    return Create(nullptr, title().c_str(), WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0) !=
           nullptr;
  }
  bool stopping_flag() const { return stopping.load(); }
  void StartTask() { StartInstallTask(); }
  Tesva::CButtonUI* close_button() const { return close_btn; }

  std::atomic<bool> group_ready{false};
  std::vector<bool> button_states;
  std::vector<int32_t> events;
  std::vector<std::string> states;
  std::vector<std::string> params_seen;
  DWORD events_thread = 0;
};

// Counts the records freed through the poster's own free function.
std::atomic<int> g_freed{0};
template <typename Record>
void FreeCounted(void* record) {
  delete static_cast<Record*>(record);
  ++g_freed;
}

class InstallUITest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::PrepareInstallerUi();
    InstallUI::SetSupportGroupFetcher([] {
      return WumoGroupCfg{"123456789", "http://127.0.0.1:1/group"};
    });
    InstallUI::SetPageOpener([this](const std::wstring& url) { pages.push_back(url); });
    g_global_config->install_config.auto_authorize = 0;
    g_global_config->install_config.install_priority = 0;
    g_global_config->setup_flag = false;
  }
  void TearDown() override {
    InstallUI::SetSupportGroupFetcher(nullptr);
    InstallUI::SetPageOpener(nullptr);
  }
  std::shared_ptr<TestWindow> OpenWindow() {
    auto window = std::make_shared<TestWindow>();
    EXPECT_TRUE(window->Open());
    ::ShowWindow(window->GetHWND(), SW_SHOWNOACTIVATE);
    return window;
  }

  telemetry_test::RecordingSdkClient sdk;
  std::vector<std::wstring> pages;
};

TEST_F(InstallUITest, RecordsFromOtherThreadsAreHandledOnTheWindowThread) {
  auto window = OpenWindow();
  std::thread poster([&] {
    for (int32_t kind : {3, 5, 6, 8}) window->PostInstallEvent(InstallEvent{kind});
  });
  poster.join();
  ASSERT_TRUE(windowtest::PumpUntil([&] { return window->events.size() == 4; }));
  EXPECT_EQ(window->events, (std::vector<int32_t>{3, 5, 6, 8}));
  EXPECT_EQ(window->events_thread, ::GetCurrentThreadId());

  // Once the window is gone a record is freed by the poster.
  ::DestroyWindow(window->GetHWND());
  int freed = 0;
  EXPECT_FALSE(window->PostRecord(WM_INSTALL_EVENT, new InstallEvent{3}, [](void* record) {
    delete static_cast<InstallEvent*>(record);
  }));
  static int* counter = &freed;
  window->PostRecord(WM_INSTALL_EVENT, nullptr, [](void*) { ++*counter; });
  EXPECT_EQ(freed, 1);
}

TEST_F(InstallUITest, OnlyRecordsThisWindowWasSentAreReadAndEachOnce) {
  auto window = OpenWindow();
  HWND hwnd = window->GetHWND();
  // Any program on the desktop can post these numbers: a wParam that is no
  // record of ours must be neither read nor freed.
  const struct {
    UINT msg;
    WPARAM wparam;
  } forged[] = {{WM_INSTALL_EVENT, 0x10}, {WM_APP_STATE, 0x20}, {WM_INSTALLER_PARAMS, 0x30},
                {WM_INSTALL_EVENT, 0}, {WM_APP_STATE, 0}};
  for (const auto& f : forged) ::PostMessageW(hwnd, f.msg, f.wparam, 0);

  // A genuine record, then its pointer under another record's number, then
  // the same message again: it is read once, as what it is, and freed once.
  auto* event = new InstallEvent{6};
  g_freed = 0;
  ASSERT_TRUE(window->PostRecord(WM_INSTALL_EVENT, event, &FreeCounted<InstallEvent>));
  const auto wparam = reinterpret_cast<WPARAM>(event);
  for (UINT msg : {WM_APP_STATE, WM_INSTALLER_PARAMS, WM_INSTALL_EVENT}) ::PostMessageW(hwnd, msg, wparam, 0);
  window->PostAppState(AppInstallState{"com.example.game", "app_installing"});
  ASSERT_TRUE(windowtest::PumpUntil([&] { return !window->states.empty(); }));
  windowtest::PumpUntil([] { return false; }, 200);
  EXPECT_EQ(window->events, (std::vector<int32_t>{6}));
  EXPECT_EQ(window->states, (std::vector<std::string>{"app_installing"}));
  EXPECT_TRUE(window->params_seen.empty());
  ::DestroyWindow(hwnd);
}

TEST_F(InstallUITest, RecordsStillQueuedWhenTheWindowGoesAreFreedOnce) {
  auto window = OpenWindow();
  HWND hwnd = window->GetHWND();
  g_freed = 0;
  ASSERT_TRUE(window->PostRecord(WM_INSTALL_EVENT, new InstallEvent{3}, &FreeCounted<InstallEvent>));
  ASSERT_TRUE(window->PostRecord(WM_APP_STATE, new AppInstallState{"", "app_installing"},
                                 &FreeCounted<AppInstallState>));
  ASSERT_TRUE(window->PostRecord(WM_INSTALLER_PARAMS, new InstallerParams{"com.example.game", "", true},
                                 &FreeCounted<InstallerParams>));
  ::DestroyWindow(hwnd);
  EXPECT_EQ(g_freed.load(), 3);
  // Nothing of them is handled later, and nothing is freed twice.
  windowtest::PumpUntil([] { return false; }, 200);
  window.reset();
  EXPECT_EQ(g_freed.load(), 3);
}

TEST_F(InstallUITest, SupportGroupArrivesWholeAndTheWindowIsTold) {
  auto window = OpenWindow();
  ASSERT_TRUE(windowtest::PumpUntil([&] { return window->group_ready.load(); }));
  EXPECT_EQ(window->SupportGroup().wumo_number, "123456789");
  EXPECT_EQ(window->SupportGroup().wumo_group_link, "http://127.0.0.1:1/group");
  ::DestroyWindow(window->GetHWND());
}

TEST_F(InstallUITest, AutoAuthorizeSelectsTheOptionAndEnablesInstall) {
  g_global_config->install_config.auto_authorize = 1;
  auto window = OpenWindow();
  auto* option = static_cast<Tesva::COptionUI*>(Control(window->GetHWND(), L"authorize_option"));
  EXPECT_TRUE(option->IsSelected());
  EXPECT_EQ(window->button_states, (std::vector<bool>{true}));
  // The agreement counts as given, as a click on the option would give it.
  EXPECT_TRUE(g_global_config->setup_flag);
  ::DestroyWindow(window->GetHWND());
}

TEST_F(InstallUITest, AuthorizeOptionTogglesAgreementAndReportsIt) {
  auto window = OpenWindow();
  HWND hwnd = window->GetHWND();
  ASSERT_TRUE(windowtest::PumpUntil([&] { return Click(hwnd, L"authorize_option"); }));
  ASSERT_TRUE(windowtest::PumpUntil([&] { return window->button_states.size() == 1; }));
  EXPECT_TRUE(g_global_config->setup_flag);
  Click(hwnd, L"authorize_option");
  ASSERT_TRUE(windowtest::PumpUntil([&] { return window->button_states.size() == 2; }));
  EXPECT_FALSE(g_global_config->setup_flag);
  EXPECT_EQ(window->button_states, (std::vector<bool>{true, false}));
  auto clicks = [&](const char* setup) {
    return windowtest::EventsWith(sdk, "dt_clck",
                                  {{"card_id", "install_start_card"},
                                   {"element_id", "authorize_option"},
                                   {"setup", setup}})
        .size();
  };
  EXPECT_EQ(clicks("enable"), 1u);
  EXPECT_EQ(clicks("disable"), 1u);
  ::DestroyWindow(hwnd);
}

TEST_F(InstallUITest, BothLinksReportTheTermsElementAndOpenTheirPages) {
  auto window = OpenWindow();
  HWND hwnd = window->GetHWND();
  ASSERT_TRUE(windowtest::PumpUntil([&] { return Click(hwnd, L"agreement_label"); }));
  ASSERT_TRUE(windowtest::PumpUntil([&] { return pages.size() == 1; }));
  Click(hwnd, L"policy_label");
  ASSERT_TRUE(windowtest::PumpUntil([&] { return pages.size() == 2; }));
  EXPECT_NE(pages[0].find(L"/rule/preview/a6cee666-4bff-4b62-b79e-6a0fd5814740"),
            std::wstring::npos);
  EXPECT_EQ(pages[0].rfind(L"https://", 0), 0u);
  EXPECT_NE(pages[1].find(L"/document/preview/5a9d7d83b67d4e8eaced5eb5f7f05f6c"),
            std::wstring::npos);
  EXPECT_EQ(windowtest::EventsWith(sdk, "dt_clck", {{"element_id", "terms_label"}}).size(), 2u);
  ::DestroyWindow(hwnd);
}

// The elevated installer opens the terms and privacy pages through the
// desktop's shell, so that they open in the user's browser and not in one
// with the installer's rights.
TEST_F(InstallUITest, TermsAndPrivacyPagesOpenThroughTheDesktopShell) {
  InstallUI::SetPageOpener(nullptr);
  testsupport::RecordedPageRoads roads;
  auto window = OpenWindow();
  HWND hwnd = window->GetHWND();
  ASSERT_TRUE(windowtest::PumpUntil([&] { return Click(hwnd, L"agreement_label"); }));
  Click(hwnd, L"policy_label");
  EXPECT_TRUE(
      windowtest::PumpUntil([&] { return roads.desktop.size() + roads.own.size() >= 2; }, 5000));
  ASSERT_EQ(roads.desktop.size(), 2u);
  EXPECT_TRUE(roads.own.empty());
  EXPECT_NE(roads.desktop[0].find(L"/rule/preview/a6cee666-4bff-4b62-b79e-6a0fd5814740"),
            std::wstring::npos);
  EXPECT_NE(roads.desktop[1].find(L"/document/preview/5a9d7d83b67d4e8eaced5eb5f7f05f6c"),
            std::wstring::npos);
  ::DestroyWindow(hwnd);
}

TEST_F(InstallUITest, LockedCloseIsIgnoredUntilTheTimerGivesTheButtonBack) {
  auto window = OpenWindow();
  // No components: the lock lasts until the first timer tick.
  window->SetImpl(std::make_unique<windowtest::FinishedVariant>());
  HWND hwnd = window->GetHWND();
  window->SetCloseLocked(true);
  EXPECT_FALSE(window->close_button()->IsVisible());
  EXPECT_FALSE(window->close_button()->IsEnabled());
  EXPECT_EQ(::SendMessageW(hwnd, WM_CLOSE, 0, 0), 1);
  EXPECT_TRUE(::IsWindow(hwnd));
  EXPECT_EQ(FindThreadWindow(kBoxClass), nullptr);
  ASSERT_TRUE(windowtest::PumpUntil([&] { return !window->close_locked(); }));
  EXPECT_TRUE(window->close_button()->IsVisible());
  EXPECT_TRUE(window->close_button()->IsEnabled());
  // A second lock starts no second timer.
  window->SetCloseLocked(true);
  windowtest::PumpUntil([] { return false; }, 200);
  EXPECT_TRUE(window->close_locked());
  ::DestroyWindow(hwnd);
}

TEST_F(InstallUITest, CloseAsksFirstCancelKeepsQuitStopsAndCloses) {
  // Start-up took the single-instance mutex (a name of this test's own).
  g_global_config->install_action = 1;
  g_global_config->install_config.channel_id = 900000000 + ::GetCurrentProcessId();
  const std::string mutex_name = InstallerMutexName();
  ASSERT_FALSE(AcquireNamedMutex(mutex_name, false));
  auto window = OpenWindow();
  HWND hwnd = window->GetHWND();
  std::wstring content;
  {
    // "取消": the window stays.
    windowtest::Script script({
        [&] { return Click(hwnd, L"close_btn"); },
        [&] {
          HWND box = FindThreadWindow(kBoxClass);
          if (box == nullptr || Control(box, L"cancel_btn")->GetPos().right == 0) return false;
          content = Control(box, L"content_label")->GetText().GetData();
          return Click(box, L"cancel_btn");
        },
    });
    windowtest::PumpUntil([&] { return script.done() && FindThreadWindow(kBoxClass) == nullptr; });
  }
  EXPECT_EQ(content, L"确定要退出安装MorvathPellory程序吗？");
  EXPECT_TRUE(::IsWindow(hwnd));
  EXPECT_FALSE(window->stopping_flag());
  EXPECT_EQ(windowtest::EventsWith(sdk, "dt_clck",
                                   {{"card_id", "install_start_card"}, {"element_id", "close_btn"}})
                .size(),
            1u);
  {
    // "退出": the install stops and the window closes.
    windowtest::Script script({
        [&] { return Click(hwnd, L"close_btn"); },
        [&] {
          HWND box = FindThreadWindow(kBoxClass);
          return box != nullptr && Click(box, L"confirm_btn");
        },
    });
    EXPECT_TRUE(windowtest::PumpUntil([&] { return !::IsWindow(hwnd); }));
  }
  EXPECT_TRUE(window->stopping_flag());
  // The stop gave the mutex back and ended the card's exposure.
  EXPECT_FALSE(ReleaseNamedMutex(mutex_name, false));
  EXPECT_FALSE(windowtest::EventsWith(sdk, "dt_imp_end", {{"card_id", "install_start_card"}}).empty());
}

TEST_F(InstallUITest, QuitBoxNamesTheAppWhenItsInstallHasPriority) {
  g_global_config->install_config.install_priority = 1;
  g_global_config->install_config.display_name = "游戏盒";
  auto window = OpenWindow();
  HWND hwnd = window->GetHWND();
  std::wstring content;
  windowtest::Script script({
      [&] { return Click(hwnd, L"close_btn"); },
      [&] {
        HWND box = FindThreadWindow(kBoxClass);
        if (box == nullptr || Control(box, L"cancel_btn")->GetPos().right == 0) return false;
        content = Control(box, L"content_label")->GetText().GetData();
        return Click(box, L"cancel_btn");
      },
  });
  windowtest::PumpUntil([&] { return script.done() && FindThreadWindow(kBoxClass) == nullptr; });
  EXPECT_EQ(content, L"确定要退出安装游戏盒程序吗？");
  EXPECT_EQ(window->title(), L"游戏盒");
  ::DestroyWindow(hwnd);
}

// Any program on the desktop can send the stop's message number; only the
// stop that the installer hands to its window itself may end the install.
TEST_F(InstallUITest, StopMessageFromAnotherProgramChangesNothing) {
  ResetStopOnceForTesting();
  g_global_config->exit_code = 0;
  auto probe = std::make_shared<stucktask::Probe>();
  auto window = OpenWindow();
  HWND hwnd = window->GetHWND();
  window->SetImpl(std::make_unique<stucktask::StuckVariant>(probe, window, stucktask::StuckOptions{}));
  window->SetCloseLocked(true);

  EXPECT_EQ(windowtest::MessageFromAnotherProgram(
                hwnd, WM_INSTALL_STOP, {0, 1, 4294967295u, 18446744073709551615u}),
            0);  // the window answered the send
  // The other program's posts were queued before our own record: once that
  // is handled, theirs were too.
  window->PostInstallEvent(InstallEvent{5});
  EXPECT_TRUE(windowtest::PumpUntil([&] { return !window->events.empty(); }));

  EXPECT_TRUE(::IsWindow(hwnd));
  EXPECT_TRUE(::IsWindowVisible(hwnd));
  EXPECT_FALSE(window->stopping_flag());
  EXPECT_EQ(probe->stop_thread, 0u);
  EXPECT_EQ(g_global_config->exit_code, 0);
  ::DestroyWindow(hwnd);
}

TEST_F(InstallUITest, CloseAfterTheStopBeganClosesWithoutABox) {
  auto window = OpenWindow();
  HWND hwnd = window->GetHWND();
  window->InstallWrapper::StopInstallTask();  // the stop has begun elsewhere
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(hwnd));
}

// A stop request over IPC during the install stage, whose setup program
// outlives the stop's wait: the stop runs on the window's thread, and the
// window, locked for the install stage, still closes.
TEST_F(InstallUITest, StopFromAnotherThreadRunsOnTheWindowThreadAndClosesALockedWindow) {
  ResetStopOnceForTesting();
  g_global_config->exit_code = 0;
  g_global_config->install_config.app_id = "";
  g_global_config->sdk_product = "";
  auto probe = std::make_shared<stucktask::Probe>();
  auto window = OpenWindow();
  HWND hwnd = window->GetHWND();
  window->SetImpl(std::make_unique<stucktask::StuckVariant>(probe, window, stucktask::StuckOptions{}));
  window->StartTask();
  window->SetCloseLocked(true);  // as the install stage's start does

  InstallCtrl stop;
  stop.code = kCtrlStop;
  std::thread handler([&] { window->OnUserInstallCtrl(stop); });
  EXPECT_TRUE(windowtest::PumpUntil([&] { return !::IsWindow(hwnd); }, 30000));
  handler.join();
  EXPECT_EQ(probe->stop_thread, ::GetCurrentThreadId());
  EXPECT_TRUE(window->stopping_flag());
  EXPECT_EQ(g_global_config->exit_code, 103);
  EXPECT_FALSE(windowtest::EventsWith(sdk, "dt_imp_end", {{"card_id", "install_start_card"}}).empty());

  // The task was left running; it ends when its setup does.
  window.reset();
  probe->Set([&] { probe->released = true; });
  EXPECT_TRUE(probe->WaitFor([&] { return probe->EndedLocked("destroyed"); }));
}

}  // namespace
