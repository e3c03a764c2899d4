// The interactive install window: its cards, the install it starts, the
// texts and bar of the install events and app states, the carousel, the
// install-folder choice and the hand-over at the end.
#include "wrapper/install_window.h"

#include "config/global_config.h"
#include "impl/install_impl.h"
#include "platform/fake_disk_system.h"
#include "support/test_support.h"
#include "tool/launch_market.h"
#include "window_test_support.h"
#include "wrapper/installer_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using windowtest::Click;
using windowtest::Control;
using windowtest::FindThreadWindow;

namespace {

// A class name of the tests' own: a second installer started by another test
// program looks for the installer's window by its class name.
constexpr wchar_t kWindowClass[] = L"quorvex_install_window_test";

// Just the class name is replaced, so the tests run the window's real behaviour.
class TestInstallWindow : public InstallWindow {
 public:
  const wchar_t* GetWindowClassName() const override { return kWindowClass; }
};
// Scripts find the advice and quit boxes by this class, because a box is a window of its own
// beside the install window.
constexpr wchar_t kBoxClass[] = L"quorvex_install_messagebox";

// The window reads its settings from the process-wide configuration and its outside services from
// static hooks. SetUp therefore gives each test the same plain start, and a test changes the
// configuration before it makes its window.
class InstallWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::PrepareInstallerUi();
    ResetStopOnceForTesting();
    InstallUI::SetSupportGroupFetcher([] { return DefaultWumoGroupCfg(); });
    InstallUI::SetPageOpener([](const std::wstring&) {});
    // A store another test started takes the links; none is started here.
    SetStoreLinkSender([](const std::string&) { return true; });
    GlobalConfig& config = *g_global_config;
    config.exit_code = 0;
    config.carousel_images.clear();
    config.install_dir = L"C:\\Program Files\\Morvath\\Quorvex";
    // No solid-state drive is known, so the folder check has none to recommend until a test names
    // one.
    config.ssd_drive_letter = 0;
    config.ssd_drive_letters.clear();
    config.desktop_link_chosen = false;
    config.setup_flag = false;
    auto& c = config.install_config;
    // An empty app id means no app to pull up, which gives the start card its plain look.
    c.app_id = "";
    c.display_name = "";
    c.app_type = 0;
    // At 0 the completion event closes the window directly. At 1 the client's download gets 18 %
    // of the bar and the app is handed to the store first.
    c.install_priority = 0;
    // At 0 the window waits on the start card for the install button; 1 starts the install
    // unasked.
    c.install_mode = 0;
    c.auto_authorize = 0;
    c.pullup_type = 0;  // no store to start
    c.source_trace = "";
    // Shortcuts of the product are shared by every test program.
    c.create_desktop_link = 0;
    c.create_start_menu_link = 0;
    // Starts switched on, so that a click on the autostart option has something to switch off.
    c.auto_start_market = 1;
  }
  // The hooks are static and outlive the fixture, while some point at or capture locals of a test,
  // such as the fake disks and the picked folder. Clearing them here keeps a later test from
  // calling into a dead frame.
  void TearDown() override {
    InstallUI::SetSupportGroupFetcher(nullptr);
    InstallUI::SetPageOpener(nullptr);
    SetStoreLinkSender(nullptr);
    InstallWindow::SetFolderPicker(nullptr);
    InstallWindow::SetDiskSystem(nullptr);
    InstallWindow::SetStoreExitWatch({});
  }

  // The window is held by a shared_ptr because the install task keeps a weak reference to it. The
  // variant stands in for the real install and counts its runs in the fixture.
  std::shared_ptr<InstallWindow> MakeWindow() {
    std::shared_ptr<InstallWindow> window = std::make_shared<TestInstallWindow>();
    window->SetImpl(std::make_unique<windowtest::FinishedVariant>(&runs));
    return window;
  }
  // A created window whose handlers the test calls directly.
  std::shared_ptr<InstallWindow> Open() {
    // Nothing runs a message loop here: posted messages are handled when the test pumps them, and
    // a test whose window does not close by itself must destroy it.
    auto window = MakeWindow();
    EXPECT_NE(window->Create(nullptr, L"install", WS_POPUP, 0, 0, 0, 664, 480), nullptr);
    return window;
  }
  static std::wstring Text(HWND hwnd, const wchar_t* name) {
    return Control(hwnd, name)->GetText().GetData();
  }
  // The cast is unchecked, so the name must belong to a progress control.
  static int Bar(HWND hwnd) {
    return static_cast<Tesva::CProgressUI*>(Control(hwnd, L"installing_progress"))->GetValue();
  }
  static std::wstring Background(HWND hwnd, const wchar_t* name) {
    return Control(hwnd, name)->GetBkImage();
  }
  // The window is resized with its card, so the height tells which layout is in force: 480 for the
  // start card, 580 for the custom card and 528 for the custom card of a reinstall.
  static int ClientHeight(HWND hwnd) {
    RECT rc{};
    ::GetClientRect(hwnd, &rc);
    return rc.bottom - rc.top;
  }
  // Counts the reported clicks on one element of one card. Further parameters narrow the match;
  // they are taken by value, so the two ids can be appended to the list.
  size_t Clicks(const std::string& card, const std::string& element,
                std::vector<std::pair<std::string, std::string>> params = {}) {
    params.emplace_back("card_id", card);
    params.emplace_back("element_id", element);
    return windowtest::EventsWith(sdk, "dt_clck", params).size();
  }

  telemetry_test::RecordingSdkClient sdk;
  // Scripts poll this before they post the completion event, so that an install is not ended
  // before it has run. It is atomic because it may change while they look.
  std::atomic<int> runs{0};
};

// Walks the whole interactive path: open the custom card, switch two options off, fold the card,
// accept the terms, install, complete. The choices are then checked in the configuration and in
// the reports.
TEST_F(InstallWindowTest, CustomCardOptionsReachTheInstallAndCompletionCloses) {
  // The desktop link starts chosen; the user takes it back (no shortcut is
  // made: the desktop is shared by every test program).
  g_global_config->install_config.create_desktop_link = 1;
  auto window = MakeWindow();
  HWND hwnd = nullptr;
  int custom_height = 0;
  std::wstring custom_background, start_image;
  // A step that returns false is tried again later, and one that returns true hands over to the
  // next. The script must exist before Exec, which does not return until the window closes.
  windowtest::Script script({
      [&] {
        hwnd = FindThreadWindow(kWindowClass);
        // A right edge of 0 means that the layout has not placed the button yet, so a click would
        // have no position to aim at.
        if (hwnd == nullptr || Control(hwnd, L"expand_btn")->GetPos().right == 0) return false;
        EXPECT_TRUE(windowtest::HasProgramIcon(hwnd));
        // Installing stays blocked until the terms are accepted; the click on authorize_option
        // further down is what enables the button.
        EXPECT_FALSE(Control(hwnd, L"install_btn")->IsEnabled());
        EXPECT_FALSE(Control(hwnd, L"title_tag_label")->IsVisible());
        EXPECT_EQ(Text(hwnd, L"install_path_edit"), L"C:\\Program Files\\Morvath\\Quorvex");
        return Click(hwnd, L"expand_btn");
      },
      [&] {
        if (!Control(hwnd, L"custom_install_card")->IsVisible() ||
            Control(hwnd, L"desktop_link_option")->GetPos().right == 0) {
          return false;
        }
        // Height and background are kept in locals because both change back when the card is
        // folded; they are compared after the loop.
        custom_height = ClientHeight(hwnd);
        custom_background = Background(hwnd, L"main_card");
        // The options start from the configuration: the desktop link was set to 1 above, the start
        // menu link is 0 from SetUp.
        EXPECT_TRUE(static_cast<Tesva::COptionUI*>(Control(hwnd, L"desktop_link_option"))->IsSelected());
        EXPECT_FALSE(static_cast<Tesva::COptionUI*>(Control(hwnd, L"start_menu_option"))->IsSelected());
        // The desktop link and the autostart are switched off.
        return Click(hwnd, L"desktop_link_option");
      },
      [&] { return Click(hwnd, L"auto_start_option"); },
      [&] {
        // Switching options must leave the custom card open. The label beside the arrow button
        // folds it, just as the button would.
        if (window->current_card() != "custom_install_card") return false;
        return Click(hwnd, L"expand_label");
      },
      [&] {
        if (window->current_card() != "install_start_card") return false;
        EXPECT_EQ(ClientHeight(hwnd), 480);
        EXPECT_FALSE(Control(hwnd, L"custom_install_card")->IsVisible());
        EXPECT_EQ(std::wstring(static_cast<Tesva::CButtonUI*>(Control(hwnd, L"expand_btn"))->GetNormalImage()),
                  L"img/expand_down_btn_normal.png");
        return Click(hwnd, L"authorize_option");
      },
      [&] { return Control(hwnd, L"install_btn")->IsEnabled() && Click(hwnd, L"install_btn"); },
      [&] {
        // Waits for the run as well as for the card, since the card can show before the install
        // task has started.
        if (!Control(hwnd, L"installing_card")->IsVisible() || runs.load() == 0) return false;
        EXPECT_FALSE(Control(hwnd, L"install_start_card")->IsVisible());
        EXPECT_TRUE(Control(hwnd, L"installing_display_card")->IsVisible());
        start_image = Background(hwnd, L"display_card");
        window->PostInstallEvent(InstallEvent{8});
        return true;
      },
  });
  window->Exec();
  // Exec would also return if the window closed early, so the script's own end has to be checked.
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(custom_height, 580);
  EXPECT_EQ(custom_background, L"img/bkg_custom_install.png");
  EXPECT_EQ(start_image, L"img/carousel_0.png");
  EXPECT_EQ(runs.load(), 1);

  // The choices went from the option controls into the shared configuration, which the later
  // install steps read.
  const auto& c = g_global_config->install_config;
  EXPECT_EQ(c.create_desktop_link, 0);
  EXPECT_EQ(c.auto_start_market, 0);
  EXPECT_EQ(c.create_start_menu_link, 0);
  // Records that the user decided about the desktop link, even though the outcome is 0. Completion
  // can so tell a link taken back from one that was never offered.
  EXPECT_TRUE(g_global_config->desktop_link_chosen);
  // The reported value is the state after the click: a selected option that is clicked reports
  // "disable".
  EXPECT_EQ(Clicks("custom_install_card", "desktop_link_option", {{"setup", "disable"}}), 1u);
  EXPECT_EQ(Clicks("custom_install_card", "auto_start_option", {{"setup", "disable"}}), 1u);
  // One click opened the card through expand_btn and one folded it through expand_label; both are
  // reported under the button's id and the start card.
  EXPECT_EQ(Clicks("install_start_card", "expand_btn"), 2u);
  EXPECT_EQ(Clicks("install_start_card", "install_btn",
                   {{"setup_create_desktop_link", "disable"},
                    {"setup_create_start_menu_link", "disable"},
                    {"setup_auto_start_market", "disable"}}),
            1u);
  // Completion reports the complete card and its button, then ends the run.
  EXPECT_EQ(Clicks("install_complete_card", "complete_btn"), 1u);
  EXPECT_FALSE(windowtest::EventsWith(sdk, "dt_imp_end", {{"card_id", "install_complete_card"}}).empty());
}

// No step clicks anything: the run count has to rise by itself before the script may end the
// install.
TEST_F(InstallWindowTest, InstallModeOneOpensOnTheInstallingCardWithTheInstallRunning) {
  g_global_config->install_config.install_mode = 1;
  auto window = MakeWindow();
  // Known as soon as the window object is made, before any window exists on screen.
  EXPECT_TRUE(window->auto_start());
  HWND hwnd = nullptr;
  windowtest::Script script({
      [&] {
        hwnd = FindThreadWindow(kWindowClass);
        if (hwnd == nullptr || runs.load() == 0) return false;
        EXPECT_TRUE(Control(hwnd, L"installing_card")->IsVisible());
        EXPECT_FALSE(Control(hwnd, L"install_start_card")->IsVisible());
        window->PostInstallEvent(InstallEvent{8});
        return true;
      },
  });
  window->Exec();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(runs.load(), 1);
  // The install was not the user's click: the start card's end is legacy.
  EXPECT_FALSE(windowtest::EventsWith(sdk, "dt_imp_end",
                                      {{"card_id", "install_start_card"}, {"legacy", "1"}})
                   .empty());
}

// The configuration accepts the terms in advance, so the option is selected and the install button
// enabled without a click on either. The reports must still say that the terms were accepted.
TEST_F(InstallWindowTest, AutoAuthorizeCountsAsAcceptedInTheStartCardReports) {
  g_global_config->install_config.auto_authorize = 1;
  auto window = MakeWindow();
  HWND hwnd = nullptr;
  windowtest::Script script({
      [&] {
        hwnd = FindThreadWindow(kWindowClass);
        if (hwnd == nullptr) return false;
        EXPECT_TRUE(static_cast<Tesva::COptionUI*>(Control(hwnd, L"authorize_option"))->IsSelected());
        return Control(hwnd, L"install_btn")->IsEnabled() && Click(hwnd, L"install_btn");
      },
      [&] {
        if (runs.load() == 0) return false;
        window->PostInstallEvent(InstallEvent{8});
        return true;
      },
  });
  window->Exec();
  EXPECT_TRUE(script.done());
  // The option is reported when the card shows and again when it goes, once each and with the same
  // state.
  for (const char* code : {"dt_imp", "dt_imp_end"}) {
    EXPECT_EQ(windowtest::EventsWith(sdk, code, {{"card_id", "install_start_card"},
                                                 {"element_id", "authorize_option"},
                                                 {"setup", "enable"}})
                  .size(),
              1u)
        << code;
  }
}

TEST_F(InstallWindowTest, MinimiseButtonReportsAndMinimises) {
  auto window = Open();
  HWND hwnd = window->GetHWND();
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  // Makes the start card the current one, as the click report takes its card id from there.
  window->SwitchCard("", "install_start_card", false);
  // The click is retried while messages are pumped, because the button has no position until the
  // first layout.
  ASSERT_TRUE(windowtest::PumpUntil([&] { return Click(hwnd, L"mini_btn"); }));
  EXPECT_TRUE(windowtest::PumpUntil([&] { return ::IsIconic(hwnd) != FALSE; }));
  EXPECT_EQ(Clicks("install_start_card", "mini_btn"), 1u);
  ::DestroyWindow(hwnd);
}

// The app look needs an app id, and two things cancel it: this source trace, and an app id that
// begins like the install-only packages. The display name is set in all four cases, so a name
// alone must not bring the look.
TEST_F(InstallWindowTest, StartCardAndButtonTakeTheAppLookOnlyForAnAppToPullUp) {
  const struct {
    const char* app_id;
    const char* source_trace;
    bool app_look;
  } cases[] = {{"", "", false},
               {"com.example.game", "", true},
               {"com.example.game", "VezozIve", false},
               {"com.vezozive.install.tool", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.app_id) + " / " + c.source_trace);
    g_global_config->install_config.app_id = c.app_id;
    g_global_config->install_config.source_trace = c.source_trace;
    g_global_config->install_config.display_name = "Game";
    // Made after the case's settings are in place and destroyed at the end of the pass, so no look
    // carries over to the next case.
    auto window = Open();
    HWND hwnd = window->GetHWND();
    window->SetAppInfo("install_start_card");
    EXPECT_EQ(Control(hwnd, L"app_logo_card")->IsVisible(), c.app_look);
    EXPECT_EQ(Control(hwnd, L"main_logo_card")->IsVisible(), !c.app_look);
    if (c.app_look) {
      EXPECT_EQ(Text(hwnd, L"app_install_name_label"), L"Game");
      EXPECT_EQ(Text(hwnd, L"app_install_tips_label"), L"安装MorvathPellory，在电脑端使用Game");
    }
    auto* button = static_cast<Tesva::CButtonUI*>(Control(hwnd, L"install_btn"));
    // Both looks use the same image suffixes, so the prefix alone tells them apart. Enabled, the
    // hover and pressed states share one image.
    const std::wstring prefix = c.app_look ? L"img/main_app_btn_" : L"img/main_btn_";
    window->SetInstallButtonEnabled(true);
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ(std::wstring(button->GetNormalImage()), prefix + L"normal.png");
    EXPECT_EQ(std::wstring(button->GetHotImage()), prefix + L"hover.png");
    EXPECT_EQ(std::wstring(button->GetPushedImage()), prefix + L"hover.png");
    EXPECT_EQ(button->GetTextColor(), 0xFFFFFFFFu);
    window->SetInstallButtonEnabled(false);
    EXPECT_FALSE(button->IsEnabled());
    // A disabled button shows the same image in all three states, so moving the mouse over it
    // changes nothing.
    for (const wchar_t* image : {button->GetNormalImage(), button->GetHotImage(), button->GetPushedImage()}) {
      EXPECT_EQ(std::wstring(image), prefix + L"disable.png");
    }
    EXPECT_EQ(button->GetTextColor(), 0xFFA9A9A9u);
    EXPECT_EQ(button->GetTextPadding().left, c.app_look ? 25 : 0);
    ::DestroyWindow(hwnd);
  }
}

// An installed client has to be in place before the window is made, since the window decides on
// the reinstall layout and the starting progress while it is created.
TEST_F(InstallWindowTest, AReinstallStartsAtHalfAndHidesTheInstallFolder) {
  windowtest::InstalledClient client(10);  // brand 10 without the store UI library
  ASSERT_TRUE(g_global_config->IsReinstall());
  auto window = Open();
  HWND hwnd = window->GetHWND();
  EXPECT_EQ(Text(hwnd, L"installing_precent_label"), L"50.00% 正在下载，请稍候...");
  EXPECT_EQ(Bar(hwnd), 50);
  window->SwitchCard("", "install_start_card", false);
  window->SwitchCard("install_start_card", "custom_install_card", false);
  // 52 less than the 580 of a first install: the folder row is hidden, as a reinstall offers no
  // choice of folder.
  EXPECT_EQ(ClientHeight(hwnd), 528);
  EXPECT_FALSE(Control(hwnd, L"browse_label")->IsVisible());
  EXPECT_FALSE(Control(hwnd, L"browse_layout")->IsVisible());
  EXPECT_TRUE(Control(hwnd, L"custom_install_card")->IsVisible());
  ::DestroyWindow(hwnd);
}

// With priority 1 the completion event does not close the window. It hands the app to the store
// and starts the watch, and the window completes when the watch finds the store gone.
TEST_F(InstallWindowTest, AppHandedToTheStoreCompletesWhenTheStoreIsGone) {
  auto& c = g_global_config->install_config;
  c.install_mode = 1;
  c.app_id = "com.example.game";
  c.install_priority = 1;
  std::atomic<int> looks{0};
  // The store counts as running on looks 1 and 2 and as gone on 3. The wait does nothing, so the
  // test does not spend the watcher's real pauses.
  InstallWindow::SetStoreExitWatch(
      {[&] { return ++looks < 3; }, [](std::chrono::milliseconds) {}});
  auto window = MakeWindow();
  // The client's download takes 18 % of the bar and leaves 82 % to the app's download in the
  // store.
  EXPECT_DOUBLE_EQ(window->download_share(), 0.18);
  windowtest::Script script({
      [&] {
        if (FindThreadWindow(kWindowClass) == nullptr || runs.load() == 0) return false;
        window->PostInstallEvent(InstallEvent{8});
        return true;
      },
  });
  window->Exec();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(looks.load(), 3);
  // Cleared when the store is gone, so that the second pass through completion closes the window
  // instead of handing the app over again.
  EXPECT_EQ(c.install_priority, 0);
  EXPECT_EQ(Clicks("install_complete_card", "complete_btn"), 1u);
}

TEST_F(InstallWindowTest, AStoreExitNobodyWatchedForEndsNothing) {
  // Any program can post the watcher's message: while the install runs it
  // must not complete it.
  auto window = Open();
  HWND hwnd = window->GetHWND();
  window->SwitchCard("", "install_start_card", false);
  // No watch is running at this point: it would start with the completion event, which this test
  // does not post.
  window->StartInstall();
  ::PostMessageW(hwnd, WM_STORE_EXITED, 0, 0);
  // The condition cannot become true, so this simply handles messages for 300 ms and gives the
  // posted one time to do damage.
  windowtest::PumpUntil([] { return false; }, 300);
  EXPECT_TRUE(::IsWindow(hwnd));
  EXPECT_EQ(window->current_card(), "installing_card");
  EXPECT_EQ(Clicks("install_complete_card", "complete_btn"), 0u);
  ::DestroyWindow(hwnd);
}

// While the watch waits for the store to go, another program that posts or
// sends the watcher's message, whatever its wParam, completes nothing; the
// watcher's own message still does.
TEST_F(InstallWindowTest, AStoreExitFromAnotherProgramEndsNothingWhileTheWatchRuns) {
  auto& c = g_global_config->install_config;
  c.app_id = "com.example.game";
  c.install_priority = 1;
  // looks tells the test that the watcher is at work, and store_gone is the test's signal to let
  // it finish.
  struct Watch {
    std::atomic<int> looks{0};
    std::atomic<bool> store_gone{false};
  };
  // The watcher thread may outlive the test: it shares the state, not the frame.
  auto watch = std::make_shared<Watch>();
  // The lambda holds the shared_ptr by value, which keeps the state alive for as long as the
  // watcher thread may call it. The short real sleep keeps that thread from spinning.
  InstallWindow::SetStoreExitWatch(
      {[watch] {
         ++watch->looks;
         return !watch->store_gone.load();
       },
       [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }});
  auto window = Open();
  HWND hwnd = window->GetHWND();
  window->SwitchCard("", "install_start_card", false);
  window->StartInstall();
  window->PostInstallEvent(InstallEvent{8});  // the app goes to the store; the watch starts
  // The foreign messages have to arrive while the watch is running, so the test first waits for a
  // look.
  ASSERT_TRUE(windowtest::PumpUntil([&] { return watch->looks.load() > 0; }));

  // The values tried as wParam are 0, 1 and the largest 32-bit and 64-bit numbers, both by post
  // and by send.
  EXPECT_EQ(windowtest::MessageFromAnotherProgram(
                hwnd, WM_STORE_EXITED, {0, 1, 4294967295u, 18446744073709551615u}),
            0);
  // Posted after the other program's messages: once it shows, theirs were handled.
  InstallEvent progress{3};
  progress.percent = 10.0;
  window->PostInstallEvent(progress);
  // 10 % of a download that owns 18 % of the bar shows as 1.80 %. A window still able to show it
  // has neither closed nor left its install.
  EXPECT_TRUE(windowtest::PumpUntil(
      [&] { return ::IsWindow(hwnd) && Text(hwnd, L"installing_precent_label").rfind(L"1.80%", 0) == 0; }));
  ASSERT_TRUE(::IsWindow(hwnd));
  EXPECT_EQ(window->current_card(), "installing_card");
  // Still 1: the hand-over to the store has not been ended by the foreign messages.
  EXPECT_EQ(c.install_priority, 1);
  EXPECT_EQ(Clicks("install_complete_card", "complete_btn"), 0u);

  // The watcher sees this at its next look and reports the exit itself, which completes the
  // install once.
  watch->store_gone = true;
  EXPECT_TRUE(windowtest::PumpUntil([&] { return !::IsWindow(hwnd); }));
  EXPECT_EQ(c.install_priority, 0);
  EXPECT_EQ(Clicks("install_complete_card", "complete_btn"), 1u);
}

// The handler is called directly, so the card can be checked straight after each event without
// pumping messages.
TEST_F(InstallWindowTest, InstallEventsGiveTheirTextsAndBar) {
  g_global_config->install_config.install_priority = 1;  // the download fills 18 %
  auto window = Open();
  HWND hwnd = window->GetHWND();
  const Tesva::CLabelUI* label = static_cast<Tesva::CLabelUI*>(Control(hwnd, L"installing_precent_label"));

  // Component 2 at 40.5 % of its download: 40.5 * 0.18 = 7.29 for the text, cut to 7 for the bar.
  window->OnInstallEvent(InstallEvent{3, 2, 40.5, {}});
  EXPECT_EQ(Text(hwnd, L"installing_precent_label"), L"7.29% 正在下载虚拟化组件，请稍候...");
  EXPECT_EQ(Bar(hwnd), 7);
  // Installing starts where the download's share ends, so the bar stands at 18. Without a
  // component the text uses the fallback name.
  window->OnInstallEvent(InstallEvent{6, {}, {}, {}});
  EXPECT_EQ(Text(hwnd, L"installing_precent_label"), L"正在安装Pellory组件，请稍候...");
  EXPECT_EQ(Bar(hwnd), 18);

  // Event 5 locks the window against closing and hides the close button; event 7 undoes both.
  window->OnInstallEvent(InstallEvent{5});
  EXPECT_TRUE(window->close_locked());
  EXPECT_FALSE(Control(hwnd, L"close_btn")->IsVisible());
  window->OnInstallEvent(InstallEvent{7});
  EXPECT_FALSE(window->close_locked());
  EXPECT_TRUE(Control(hwnd, L"close_btn")->IsVisible());

  const struct {
    int32_t kind;
    int32_t exit_code;
    const wchar_t* text;
  } failures[] = {{100, 5, L"安装失败，请重试"},
                  {100, 2, L"网络下载失败，请检查网络后重新安装"},
                  {101, 6, L"网络下载失败，请检查网络后重新安装"}};
  for (const auto& f : failures) {
    // The failure text comes from the exit code in the configuration, not from the event, so the
    // code has to be set before the event is delivered.
    g_global_config->exit_code = f.exit_code;
    // Locks the window again, to show that a failure event lifts the lock and the user can leave.
    window->OnInstallEvent(InstallEvent{5});
    window->OnInstallEvent(InstallEvent{f.kind});
    EXPECT_EQ(Text(hwnd, L"installing_precent_label"), f.text) << f.exit_code;
    EXPECT_EQ(label->GetTextColor(), 0xFFFF0055u);
    EXPECT_FALSE(window->close_locked());
  }
  // One error report for each of the three failures.
  EXPECT_EQ(windowtest::EventsWith(sdk, "dt_error", {}).size(), 3u);
  ::DestroyWindow(hwnd);
}

// Once the store has the app, its states drive the same text and bar as the client's own install
// events did.
TEST_F(InstallWindowTest, AppStatesMoveTheSameCard) {
  g_global_config->install_config.install_priority = 1;
  g_global_config->install_config.display_name = "Game";
  auto window = Open();
  HWND hwnd = window->GetHWND();
  // Half of the app's download: 0.5 * 82 + 18 = 59.
  window->OnAppState(AppInstallState{"com.example.game", "app_downloading", "0.5"});
  EXPECT_EQ(Text(hwnd, L"installing_precent_label"), L"59.00% 正在下载Game，请稍候...");
  EXPECT_EQ(Bar(hwnd), 59);
  // A progress that is no number leaves the card as it was.
  window->OnAppState(AppInstallState{"com.example.game", "app_downloading", "half"});
  EXPECT_EQ(Bar(hwnd), 59);

  AppInstallState engine{"com.example.game", "app_installing"};
  engine.is_installing_engine = true;
  // While the engine is being installed the text names the virtualisation component instead of the
  // app.
  window->OnAppState(engine);
  EXPECT_EQ(Text(hwnd, L"installing_precent_label"), L"正在安装虚拟化组件，请稍候...");
  window->OnAppState(AppInstallState{"com.example.game", "app_download_complete"});
  EXPECT_EQ(Text(hwnd, L"installing_precent_label"), L"100.00% 正在下载Game，请稍候...");
  // The type is read when the state arrives: the same "app_download_complete" that gave the 100 %
  // text now announces the start of the component.
  g_global_config->install_config.app_type = 1;
  window->OnAppState(AppInstallState{"com.example.game", "app_download_complete"});
  EXPECT_EQ(Text(hwnd, L"installing_precent_label"), L"正在启动虚拟化组件，请稍候...");

  // The user paused the app in the store: the window closes as by its close
  // button, through the quit box.
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  // Set up before the pause is delivered, so that it is ready to confirm the quit box as soon as
  // that opens.
  windowtest::Script script({[&] {
    HWND box = FindThreadWindow(kBoxClass);
    return box != nullptr && Click(box, L"confirm_btn");
  }});
  window->OnAppState(AppInstallState{"com.example.game", "app_download_pause"});
  EXPECT_TRUE(windowtest::PumpUntil([&] { return !::IsWindow(hwnd); }));
  EXPECT_TRUE(script.done());
}

TEST_F(InstallWindowTest, CarouselTurnsOverAndItsButtonsPick) {
  auto window = Open();
  HWND hwnd = window->GetHWND();
  auto button_image = [&](int i) {
    return Background(hwnd, (L"carousel_" + std::to_wstring(i) + L"_btn").c_str());
  };
  // Starts on the last of the four images, so that the next turn has to wrap around.
  window->ShowCarousel(3);
  EXPECT_EQ(Background(hwnd, L"display_card"), L"img/carousel_3.png");
  EXPECT_EQ(button_image(3), L"img/carousel_enable_btn.png");
  EXPECT_EQ(button_image(0), L"img/carousel_disable_btn.png");
  // The timer's next image after the last is the first.
  Tesva::NotifyMsgUI tick{};
  // Timer ticks and clicks reach the window through the same handler and are told apart by sType,
  // so a tick can be made by hand.
  tick.sType = L"timer";
  tick.pSender = Control(hwnd, L"installing_card");
  tick.wParam = InstallWindow::kCarouselTimerId;
  window->HandleClick(tick);
  // Image 3 is followed by 0, and the highlighted button moves along with the image.
  EXPECT_EQ(window->carousel_index(), 0);
  EXPECT_EQ(Background(hwnd, L"display_card"), L"img/carousel_0.png");
  EXPECT_EQ(button_image(0), L"img/carousel_enable_btn.png");
  EXPECT_EQ(button_image(3), L"img/carousel_disable_btn.png");
  // Another timer (the close button's) moves nothing.
  tick.wParam = InstallUI::kCloseTimerId;
  window->HandleClick(tick);
  EXPECT_EQ(window->carousel_index(), 0);

  Tesva::NotifyMsgUI click{};
  click.sType = L"click";
  // The sender's name decides which image is shown: carousel_2_btn picks image 2.
  click.pSender = Control(hwnd, L"carousel_2_btn");
  window->HandleClick(click);
  EXPECT_EQ(window->carousel_index(), 2);
  EXPECT_EQ(Background(hwnd, L"display_card"), L"img/carousel_2.png");
  ::DestroyWindow(hwnd);
}

// Runs the real timer, where the test before feeds the handler by hand. Showing the installing
// card must both reset the image to 0 and start the timer.
TEST_F(InstallWindowTest, CarouselTimerOfTheInstallingCardTurnsTheImages) {
  auto window = Open();
  HWND hwnd = window->GetHWND();
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  window->SwitchCard("", "install_start_card", false);
  window->StartInstall();
  ASSERT_EQ(window->current_card(), "installing_card");
  EXPECT_EQ(Background(hwnd, L"display_card"), L"img/carousel_0.png");
  // The paint manager fires the card's timer every 5 s.
  ASSERT_TRUE(windowtest::PumpUntil([&] { return window->carousel_index() == 1; }, 20000));
  // The wait above allows 20 s for a tick due after 5 s, so a slow machine does not fail the test.
  EXPECT_EQ(Background(hwnd, L"display_card"), L"img/carousel_1.png");
  EXPECT_EQ(Background(hwnd, L"carousel_1_btn"), L"img/carousel_enable_btn.png");
  EXPECT_EQ(Background(hwnd, L"carousel_0_btn"), L"img/carousel_disable_btn.png");
  ::DestroyWindow(hwnd);
}

// Takes one folder through three verdicts by changing the fake drives between the picks: accepted,
// accepted with advice, refused.
TEST_F(InstallWindowTest, PickedFolderIsJudgedByItsDrive) {
  testsupport::TempDir temp;
  // Apps does not exist yet under the temporary folder, so accepting the pick has to create it.
  const std::wstring picked = temp.path().wstring() + L"\\Apps";
  // The advice boxes are confirmed while the install goes on: the host
  // application hears no cancel from them.
  std::vector<std::string> host_states;
  // The lambda writes to a local of this test and TearDown does not clear this sender, so it is
  // taken away again before the test ends.
  SetInstallerStatePacketSender([&](const ipc::IpcPacketPtr& packet, bool) {
    host_states.push_back(nlohmann::json::parse(packet->data.get<std::string>())["state"]);
    return true;
  });
  FakeDiskSystem disks;
  // The fake drives are keyed by upper-case letter. The temporary folder's real letter gets a fake
  // drive, so the verdict does not depend on the machine's own disks.
  const wchar_t letter = static_cast<wchar_t>(std::towupper(picked[0]));
  disks.drives[letter] = FakeDrive{};
  disks.drives[L'S'] = FakeDrive{};
  InstallWindow::SetDiskSystem(&disks);
  InstallWindow::SetFolderPicker([&](HWND) { return std::optional<std::wstring>(picked); });

  auto window = Open();
  HWND hwnd = window->GetHWND();
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  const std::wstring former = Text(hwnd, L"install_path_edit");
  // Browsing returns after its box has been answered, so the script that confirms the box must be
  // in place before the call and can be checked right after it. The text is copied while the box
  // is still open.
  auto browse_answering_box = [&](std::wstring* content) {
    windowtest::Script script({[&] {
      HWND box = FindThreadWindow(kBoxClass);
      if (box == nullptr || Control(box, L"confirm_btn")->GetPos().right == 0) return false;
      *content = Text(box, L"content_label");
      return Click(box, L"confirm_btn");
    }});
    window->OnClickButtonBrowse();
    EXPECT_TRUE(script.done());
  };

  // A fixed NTFS drive and no solid-state drive chosen: taken, no advice.
  window->OnClickButtonBrowse();
  // The edit shows the product folder below the pick, while the folder created on disk is the pick
  // itself.
  EXPECT_EQ(Text(hwnd, L"install_path_edit"), picked + L"\\Quorvex");
  EXPECT_TRUE(std::filesystem::is_directory(picked));

  // The configuration chose solid-state drive S: taken, with advice.
  g_global_config->ssd_drive_letter = L'S';
  g_global_config->ssd_drive_letters = {L'S'};
  std::wstring content;
  ::SetWindowTextW(hwnd, L"install");
  // Puts the former folder back, so the next check cannot pass on the result of the earlier pick.
  Control(hwnd, L"install_path_edit")->SetText(former.c_str());
  browse_answering_box(&content);
  EXPECT_EQ(Text(hwnd, L"install_path_edit"), picked + L"\\Quorvex");
  EXPECT_NE(content.find(L"建议选择固态硬盘S盘"), std::wstring::npos) << content;

  // A USB disk: refused, the former folder stays.
  disks.drives[letter].bus = 7;
  Control(hwnd, L"install_path_edit")->SetText(former.c_str());
  browse_answering_box(&content);
  // Confirming the box merely closes it: a refused pick does not reach the edit.
  EXPECT_EQ(Text(hwnd, L"install_path_edit"), former);
  EXPECT_NE(content.find(L"是移动硬盘或者不是 NTFS 格式分区"), std::wstring::npos) << content;
  EXPECT_EQ(Clicks("custom_install_card", "browse_btn"), 3u);
  // Three picks but two boxes, as the first pick was taken without advice.
  EXPECT_EQ(windowtest::EventsWith(sdk, "dt_clck", {{"element_id", "confirm_btn"}}).size(), 2u);
  EXPECT_TRUE(host_states.empty());
  SetInstallerStatePacketSender(nullptr);
  ::DestroyWindow(hwnd);
}

}  // namespace
