/*
 * Drives the install window from start card to completion. Button clicks, the carousel timer and
 * records posted by other threads arrive on the window's thread and become card switches, label
 * and bar updates, or changes to the global config. The name in current_card_ is the state that
 * ties these together: SwitchCard picks its transition from it, and the exposure reports follow
 * the same steps. StartInstall copies the controls into the config before the task starts. An
 * install that brings an app along stays on the installing card until the app's states, or the
 * store's exit, finish it.
 */
#include "wrapper/install_window.h"
#include "platform/detached_thread.h"

#include "common/remote/request_bound.h"
#include "config/global_config.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "telemetry/installer_report.h"
#include "tool/launch_market.h"
#include "wrapper/carousel_images.h"
#include "wrapper/feedback_tip_box.h"
#include "wrapper/install_window_texts.h"
#include "wrapper/tiny_message_box.h"
#include "wrapper/window_controls.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <chrono>
#include <system_error>
#include <utility>

namespace {

constexpr DWORD kFailureColour = 0xFFFF0055;
constexpr wchar_t kProductName[] = L"MorvathPellory";
constexpr int kWidth = 664;
constexpr int kHeight = 480;
// Heights with the custom card open. On a reinstall the path row is hidden, so the window needs 52
// less: 528 instead of 580.
constexpr int kCustomHeight = 580;
constexpr int kCustomHeightWithoutPath = 528;

// Guards the three replaceable dependencies below. The getters take what they need under the lock
// and release it before the caller uses it, so a folder dialog left open does not block the
// setters.
std::mutex g_seam_mutex;
FolderPicker g_folder_picker;
const DiskSystem* g_disk_system = nullptr;
StoreExitWatch g_store_exit_watch;

FolderPicker CurrentFolderPicker() {
  std::lock_guard lock(g_seam_mutex);
  return g_folder_picker ? g_folder_picker : FolderPicker(PickFolderWithShell);
}

// The lock covers reading the pointer, not using the object. Whoever passes a disk system must
// keep it alive for as long as a folder check may run.
const DiskSystem& CurrentDiskSystem() {
  std::lock_guard lock(g_seam_mutex);
  return g_disk_system != nullptr ? *g_disk_system : RealDiskSystem();
}

// store_running alone decides for the whole set: a watch without it is replaced entirely by the
// real one, not filled in member by member.
StoreExitWatch CurrentStoreExitWatch() {
  std::lock_guard lock(g_seam_mutex);
  return g_store_exit_watch.store_running ? g_store_exit_watch : RealStoreExitWatch();
}

void SetButtonImages(Tesva::CButtonUI* button, const wchar_t* normal, const wchar_t* hot,
                     const wchar_t* pushed) {
  if (button == nullptr) return;
  button->SetNormalImage(normal);
  button->SetHotImage(hot);
  button->SetPushedImage(pushed);
}

void SetVisible(Tesva::CControlUI* control, bool visible) {
  if (control != nullptr) control->SetVisible(visible);
}

const char* Switch(bool on) { return on ? "enable" : "disable"; }

}  // namespace

// An empty picker brings back the shell dialog.
void InstallWindow::SetFolderPicker(FolderPicker picker) {
  std::lock_guard lock(g_seam_mutex);
  g_folder_picker = std::move(picker);
}

// The pointer is not owned; null brings back the real disks.
void InstallWindow::SetDiskSystem(const DiskSystem* disks) {
  std::lock_guard lock(g_seam_mutex);
  g_disk_system = disks;
}

void InstallWindow::SetStoreExitWatch(StoreExitWatch watch) {
  std::lock_guard lock(g_seam_mutex);
  g_store_exit_watch = std::move(watch);
}

// Needs g_global_config to be set already. An unset install_mode counts as 0, which means waiting
// for the user's click instead of starting at once.
InstallWindow::InstallWindow() {
  const GlobalConfig& config = *g_global_config;
  auto_start_ = config.install_config.install_mode.value_or(0) == 1;
  // With an install priority set, this installer's own download fills just the first 18 percent of
  // the bar, so 50 percent downloaded shows as 9. The same share is handed to AppDownloadValue
  // when the app's progress comes in.
  download_share_ = config.install_config.install_priority.value_or(0) != 0 ? 0.18 : 1.0;
  if (!config.carousel_images.empty()) {
    // Shut-down waits for it, within its bound.
    platform::StartBackgroundWork([] {
      // Set inside the background work, before the download, because the bound is scoped to this
      // lambda and ends with it.
      const remote::ScopedRequestBound bound(remote::kBackgroundRequestBound);
      DownloadCarouselImages();
    });
  }
}

InstallWindow::~InstallWindow() = default;

// Blocks in ShowModal for the life of the window, except when creation fails or there is nothing
// to install; both of these return before the window is shown.
void InstallWindow::Exec() {
  if (Create(nullptr, title_.c_str(),
             WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU, 0,
             CW_USEDEFAULT, CW_USEDEFAULT, kWidth, kHeight) == nullptr) {
    INSTALL_LOG("install window not created, error {}", ::GetLastError());
    return;
  }
  SetIcon(101);
  CenterWindow();
  GlobalConfig& config = *g_global_config;
  // An existing installation goes straight to completion, which still makes the shortcuts and may
  // launch the store. A reinstall takes the normal path.
  if (config.IsInstalled() && !config.IsReinstall()) {
    INSTALL_LOG("quorvex already install");
    CompleteInstall();
    // Never shown and its loop never runs: the window goes here, with the
    // close request the stop left in the queue.
    if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    return;
  }
  // Must be set before StartInstall, which passes it to SwitchCard as the starting card. With
  // another name there, no transition would match and the installing card would not appear.
  current_card_ = "install_start_card";
  current_card_legacy_ = auto_start_;
  ReportStartCardExposure(true, auto_start_);
  if (auto_start_) {
    // Runs before the window is shown. Messages posted to it in the meantime wait in the queue
    // until ShowModal runs the loop.
    StartInstall();
  } else {
    SetAppInfo("install_start_card");
    // The agreement may have been given on the command line already.
    SetInstallButtonEnabled(authorize_option != nullptr && authorize_option->IsSelected());
    SetVisible(install_start_card, true);
    SetVisible(custom_install_card_, false);
  }
  BringWindowToFront(m_hWnd);
  ShowModal();
}

// Has to be done by the time Create returns, since Exec uses the controls right after it. A
// control the skin lacks stays null, so later code tests the pointers before using them.
void InstallWindow::InitWindow() {
  FindCommonControls();
  display_card_ = FindContainer(m_pm, L"display_card");
  mini_btn_ = FindButton(m_pm, L"mini_btn");
  title_tag_label_ = FindLabel(m_pm, L"title_tag_label");
  main_logo_tag_label_ = FindLabel(m_pm, L"main_logo_tag_label");
  main_display_card_ = FindContainer(m_pm, L"main_display_card");
  main_logo_card_ = FindContainer(m_pm, L"main_logo_card");
  app_logo_card_ = FindContainer(m_pm, L"app_logo_card");
  app_install_name_label_ = FindLabel(m_pm, L"app_install_name_label");
  app_install_tips_label_ = FindLabel(m_pm, L"app_install_tips_label");
  complete_btn_ = FindButton(m_pm, L"complete_btn");
  installing_display_card_ = FindContainer(m_pm, L"installing_display_card");
  expand_btn_ = FindButton(m_pm, L"expand_btn");
  expand_label_ = FindButton(m_pm, L"expand_label");
  custom_install_card_ = FindContainer(m_pm, L"custom_install_card");
  browse_label_ = FindLabel(m_pm, L"browse_label");
  browse_layout_ = FindContainer(m_pm, L"browse_layout");
  install_path_edit_ = FindEdit(m_pm, L"install_path_edit");
  browse_btn_ = FindButton(m_pm, L"browse_btn");
  start_menu_option_ = FindOption(m_pm, L"start_menu_option");
  desktop_link_option_ = FindOption(m_pm, L"desktop_link_option");
  auto_start_option_ = FindOption(m_pm, L"auto_start_option");
  feedback_icon_ = FindButton(m_pm, L"feedback_icon");
  feedback_label_ = FindButton(m_pm, L"feedback_label");

  SetVisible(title_tag_label_, false);
  SetVisible(main_logo_tag_label_, false);
  if (mini_btn_) mini_btn_->SetPadding(RECT{340, 16, 0, 0});
  for (int i = 0; i < kCarouselSize; ++i) {
    // The names count from zero: carousel_0_btn, carousel_1_btn and so on.
    carousel_btns_[i] = FindButton(m_pm, fmt::format(L"carousel_{}_btn", i).c_str());
  }
  const GlobalConfig& config = *g_global_config;
  if (install_path_edit_) install_path_edit_->SetText(config.install_dir.c_str());
  // An unset setting counts as on, here and for the two options below; only an explicit 0 clears
  // the box.
  if (start_menu_option_) {
    start_menu_option_->Select(config.install_config.create_start_menu_link.value_or(1) != 0, true);
  }
  if (desktop_link_option_) {
    desktop_link_option_->Select(config.install_config.create_desktop_link.value_or(1) != 0, true);
  }
  if (auto_start_option_) {
    auto_start_option_->Select(config.install_config.auto_start_market.value_or(1) != 0, true);
  }
  {
    // Comes last, when the controls are filled in. Changing the flag under the mutex keeps a
    // waiter from testing it, missing the notification and then sleeping on.
    std::lock_guard lock(ready_mutex_);
    ready_ = true;
  }
  ready_cond_.notify_all();
}

LRESULT InstallWindow::OnDestroy(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  // A support-group thread still waiting for the controls gives up.
  {
    // Set before the base handler runs, so that a waiting thread is released while this object's
    // mutex and condition still exist.
    std::lock_guard lock(ready_mutex_);
    window_gone_ = true;
  }
  ready_cond_.notify_all();
  return InstallUI::OnDestroy(msg, wparam, lparam, handled);
}

// Called from the support-group thread, and blocks it until InitWindow has finished or the window
// is gone. Calling it on the window's own thread before InitWindow would block the thread that has
// to set the flag.
void InstallWindow::NotifySupportGroupReady() {
  {
    std::unique_lock lock(ready_mutex_);
    ready_cond_.wait(lock, [this] { return ready_ || window_gone_; });
    // Both flags can be true by now; a destroyed window wins and nothing is posted.
    if (window_gone_) return;
  }
  // The message is a bare signal, so the record is null and its free function has nothing to do.
  PostRecord(WM_INSTALL_WINDOW_READY, nullptr, [](void*) {});
}

// The app look needs both an app to bring up and a source trace other than the one named here; an
// unset trace passes.
bool InstallWindow::UsesAppLook() const {
  const GlobalConfig& config = *g_global_config;
  return config.ShouldPullUpApp() && config.install_config.source_trace.value_or("") != "VezozIve";
}

// The card name is ignored: the config alone decides which of the two logo cards shows, and
// exactly one is made visible.
void InstallWindow::SetAppInfo(const std::string&) {
  if (UsesAppLook()) {
    SetVisible(main_logo_card_, false);
    SetVisible(app_logo_card_, true);
    if (app_install_name_label_) app_install_name_label_->SetText(title_.c_str());
    if (app_install_tips_label_) {
      app_install_tips_label_->SetText(
          fmt::format(L"安装{}，在电脑端使用{}", kProductName, title_).c_str());
    }
  } else {
    SetVisible(main_logo_card_, true);
    SetVisible(app_logo_card_, false);
  }
}

// Sets the pictures along with the state. The disabled picture is used for normal, hot and pushed
// alike, so the button does not change under the pointer.
void InstallWindow::SetInstallButtonEnabled(bool enabled) {
  if (install_btn == nullptr) return;
  const bool app_look = UsesAppLook();
  install_btn->SetEnabled(enabled);
  if (enabled) {
    if (app_look) {
      SetButtonImages(install_btn, L"img/main_app_btn_normal.png", L"img/main_app_btn_hover.png",
                      L"img/main_app_btn_hover.png");
    } else {
      SetButtonImages(install_btn, L"img/main_btn_normal.png", L"img/main_btn_hover.png",
                      L"img/main_btn_hover.png");
    }
    install_btn->SetTextColor(0xFFFFFFFF);
  } else {
    const wchar_t* disabled = app_look ? L"img/main_app_btn_disable.png" : L"img/main_btn_disable.png";
    SetButtonImages(install_btn, disabled, disabled, disabled);
    install_btn->SetTextColor(0xFFA9A9A9);
  }
  if (app_look) install_btn->SetTextPadding(RECT{25, 0, 0, 0});
}

// Record messages are tried first, because DispatchRecord claims and frees the record itself. For
// a number not known here, handled goes back to false so that the caller can process the message
// further.
LRESULT InstallWindow::HandleWindowMessage(UINT msg, WPARAM wparam, LPARAM, bool& handled) {
  handled = true;
  if (DispatchRecord(msg, wparam)) return 0;
  switch (msg) {
    case WM_INSTALL_WINDOW_READY:
      break;
    case WM_STORE_EXITED:
      // Only the news of this window's own watcher: any program can post the number.
      if (!store_watch_started_ || !post_target()->Take(WM_STORE_EXITED, wparam)) break;
      // Cleared before the switch, so whatever completion runs already sees priority 0.
      g_global_config->install_config.install_priority = 0;
      SwitchCard(current_card_, "install_complete_card", false);
      break;
    default:
      handled = false;
  }
  return 0;
}

void InstallWindow::HandleClick(Tesva::NotifyMsgUI& msg) {
  // Senders are matched by pointer against members that may be null. Without this test, a message
  // without a sender would match the first control the skin lacks.
  if (msg.pSender == nullptr) return;
  if (msg.sType == L"timer") {
    // The index may run past the last picture; ShowCarousel wraps it.
    if (msg.wParam == kCarouselTimerId) ShowCarousel(carousel_index_ + 1);
    return;
  }
  if (msg.sType != L"click") return;
  Tesva::CControlUI* sender = msg.pSender;
  if (sender == close_btn) {
    Close(1);
  } else if (sender == mini_btn_) {
    ReportParamMap params;
    ReportClick(current_card_, "mini_btn", params);
    ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (sender == install_btn) {
    // Disabled at once so that further clicks do not arrive; StartInstall has its own guard as
    // well.
    install_btn->SetEnabled(false);
    StartInstall();
  } else if (sender == agreement_label) {
    OpenTermsPage();
  } else if (sender == policy_label) {
    OpenPrivacyPage();
  } else if (sender == expand_btn_ || sender == expand_label_) {
    ReportParamMap params;
    ReportClick("install_start_card", "expand_btn", params);
    // One button opens and closes the custom card, so the target depends on the card now showing.
    SwitchCard(current_card_,
               current_card_ == "install_start_card" ? "custom_install_card" : "install_start_card",
               false);
  } else if (sender == authorize_option) {
    OnAuthorizeOptionClick();
  } else if (sender == browse_btn_) {
    OnClickButtonBrowse();
  } else if (sender == start_menu_option_) {
    OnStartMenuOptionClick();
  } else if (sender == desktop_link_option_) {
    OnDesktopLinkOptionClick();
  } else if (sender == auto_start_option_) {
    OnAutoStartOptionClick();
  } else if (sender == feedback_icon_ || sender == feedback_label_) {
    const char* element = sender == feedback_icon_ ? "feedback_icon" : "feedback_label";
    FeedbackTipBox::Show(m_hWnd, current_card_, SupportGroup());
    ReportParamMap params;
    ReportClick("installing_card", element, params);
  } else {
    for (int i = 0; i < kCarouselSize; ++i) {
      if (sender == carousel_btns_[i]) {
        ShowCarousel(i);
        break;
      }
    }
  }
}

// Shared by both ways into the installing card. The timer started here turns the carousel and runs
// until SwitchCard leaves for the complete card.
void InstallWindow::ShowInstallingCard() {
  SetVisible(main_display_card_, false);
  SetVisible(install_start_card, false);
  SetVisible(custom_install_card_, false);
  SetVisible(installing_display_card_, true);
  SetVisible(installing_card, true);
  ShowFirstCarouselImage();
  if (installing_card) m_pm.SetTimer(installing_card, kCarouselTimerId, kCarouselElapse);
}

// Performs one transition: visibility, window size, background, and the exposure reports that end
// one card and begin the next. A pair without a branch changes nothing on screen, only the stored
// name, so a new transition needs its own branch. `legacy` goes into the report that ends the
// start card.
void InstallWindow::SwitchCard(const std::string& from, const std::string& to, bool legacy) {
  // Makes a repeated completion harmless: once the complete card is current, another request for
  // it does not run CompleteInstall again.
  if (from == to) return;
  if (from == "install_start_card" && to == "custom_install_card") {
    if (g_global_config->IsReinstall()) {
      SetVisible(browse_label_, false);
      SetVisible(browse_layout_, false);
      ResizeClient(kWidth, kCustomHeightWithoutPath);
    } else {
      ResizeClient(kWidth, kCustomHeight);
    }
    if (main_card) main_card->SetBkImage(L"img/bkg_custom_install.png");
    SetButtonImages(expand_btn_, L"img/expand_up_btn_normal.png", L"img/expand_up_btn_hover.png",
                    L"img/expand_up_btn_hover.png");
    // The start card is not hidden here and its exposure is not ended; the custom card opens in
    // addition to it.
    SetVisible(custom_install_card_, true);
    ReportCustomCardExposure(true);
  } else if (from == "custom_install_card" && to == "install_start_card") {
    ResizeClient(kWidth, kHeight);
    if (main_card) main_card->SetBkImage(L"img/bkg_main.png");
    SetButtonImages(expand_btn_, L"img/expand_down_btn_normal.png", L"img/expand_down_btn_hover.png",
                    L"img/expand_down_btn_hover.png");
    SetVisible(install_start_card, true);
    SetVisible(custom_install_card_, false);
    ReportCustomCardExposure(false);
  } else if (from == "install_start_card" && to == "installing_card") {
    ShowInstallingCard();
    ReportStartCardExposure(false, legacy);
    ReportInstallingCardExposure(true);
  } else if (from == "custom_install_card" && to == "installing_card") {
    ResizeClient(kWidth, kHeight);
    if (main_card) main_card->SetBkImage(L"img/bkg_main.png");
    ShowInstallingCard();
    // Both exposures end here, because the start card's was still open beneath the custom card's.
    ReportStartCardExposure(false, legacy);
    ReportCustomCardExposure(false);
    ReportInstallingCardExposure(true);
  } else if (from == "installing_card" && to == "install_complete_card") {
    if (installing_card) m_pm.KillTimer(installing_card, kCarouselTimerId);
    ReportInstallingCardExposure(false);
    // Completion sets the card itself and closes the window.
    CompleteInstall();
    // Falling through would reset current_card_legacy_ to false, which CompleteInstall has just
    // set to true.
    return;
  }
  current_card_ = to;
  current_card_legacy_ = false;
}

// Runs once per window, whether from the click or the automatic start; the flag is not reset. The
// config has to be complete before StartInstallTask, so the controls are read first.
void InstallWindow::StartInstall() {
  if (install_started_) return;
  install_started_ = true;
  SwitchCard(current_card_, "installing_card", auto_start_);
  GlobalConfig& config = *g_global_config;
  if (install_path_edit_) config.install_dir = install_path_edit_->GetText().GetData();
  // A control that exists decides, giving 1 or 0. Without one the configured value stays, and an
  // unset value becomes 1.
  auto selected = [](Tesva::COptionUI* option, std::optional<int32_t> value) {
    return option != nullptr ? (option->IsSelected() ? 1 : 0) : value.value_or(1);
  };
  config.install_config.create_desktop_link =
      selected(desktop_link_option_, config.install_config.create_desktop_link);
  config.install_config.create_start_menu_link =
      selected(start_menu_option_, config.install_config.create_start_menu_link);
  config.install_config.auto_start_market =
      selected(auto_start_option_, config.install_config.auto_start_market);
  if (impl) {
    // std::system_error is what the standard library throws when a thread cannot be started. It is
    // logged here so that it does not escape through the window's message handling.
    try {
      StartInstallTask();
    } catch (const std::system_error& e) {
      INSTALL_LOG("install task not started, {}", e.what());
    }
  } else {
    INSTALL_LOG("no install variant");
  }
  ReportParamMap params{
      {"setup_create_start_menu_link", Switch(config.install_config.create_start_menu_link == 1)},
      {"setup_create_desktop_link", Switch(config.install_config.create_desktop_link == 1)},
      {"setup_auto_start_market", Switch(config.install_config.auto_start_market == 1)}};
  ReportClick("install_start_card", "install_btn", params);
}

// Receives its events through DispatchRecord, on the window's thread, so it may touch the controls
// directly.
void InstallWindow::OnInstallEvent(const InstallEvent& event) {
  const std::wstring name = ComponentName(event.component_type);
  auto set_label = [this](const std::wstring& text) {
    if (installing_precent_label) installing_precent_label->SetText(text.c_str());
  };
  auto set_bar = [this](double value) {
    if (installing_progress) installing_progress->SetValue(ProgressBarValue(value));
  };
  switch (static_cast<InstallEventKind>(event.kind)) {
    case InstallEventKind::DownloadProgress: {
      // An event without a percentage counts as 0. With a share of 0.18, 50 percent gives 9, and
      // both the label and the bar show the scaled value.
      const double value = event.percent.value_or(0.0) * download_share_;
      set_label(DownloadingText(value, name));
      set_bar(value);
      break;
    }
    case InstallEventKind::InstallStart:
      // The window cannot be closed from here until InstallEnd. Complete, Error and Cancel release
      // the lock too, so a run that ends without InstallEnd does not leave it locked.
      SetCloseLocked(true);
      break;
    case InstallEventKind::Installing:
      set_label(InstallingText(action_word_, name));
      // Puts the bar at the end of the download's share: 18 when an app follows, otherwise 100.
      set_bar(download_share_ * 100);
      break;
    case InstallEventKind::InstallEnd:
      SetCloseLocked(false);
      break;
    case InstallEventKind::Complete: {
      SetCloseLocked(false);
      const GlobalConfig& config = *g_global_config;
      // When an app is to follow, the window stays on the installing card and hands over to the
      // store. From then on OnAppState moves the bar, and the watcher covers a store that exits.
      if (config.ShouldPullUpApp() && config.install_config.install_priority.value_or(0) == 1) {
        LaunchStoreInstallProtocol();
        StartStoreExitWatcher();
      } else {
        SwitchCard(current_card_, "install_complete_card", false);
      }
      break;
    }
    case InstallEventKind::Error:
    case InstallEventKind::Cancel: {
      SetCloseLocked(false);
      // The text comes from the global exit code, not from the event. The card does not change;
      // the failure stays on the progress label in its own colour.
      set_label(FailureText(g_global_config->exit_code.load()));
      if (installing_precent_label) installing_precent_label->SetTextColor(kFailureColour);
      ReportParamMap params;
      ReportErrorPage(params);
      break;
    }
    default:
      break;
  }
}

// Follows the app's install by state name, after the installer's own part. Unknown names are
// ignored.
void InstallWindow::OnAppState(const AppInstallState& state) {
  const GlobalConfig& config = *g_global_config;
  const std::wstring name = state.is_installing_engine ? std::wstring(L"虚拟化组件") : title_;
  auto set_label = [this](const std::wstring& text) {
    if (installing_precent_label) installing_precent_label->SetText(text.c_str());
  };
  const std::string& s = state.state;
  if (s == "app_downloading") {
    // A progress that is no decimal number moves nothing.
    const std::optional<double> value = AppDownloadValue(state.progress, download_share_);
    if (!value) {
      INSTALL_LOG("app progress is no number: {}", state.progress);
      return;
    }
    set_label(DownloadingText(*value, name));
    if (installing_progress) installing_progress->SetValue(ProgressBarValue(*value));
  } else if (s == "app_download_complete") {
    // For app type 1 the label already announces the start of the virtualization component; other
    // types show a finished download. The bar is not moved.
    set_label(config.install_config.app_type.value_or(0) == 1
                  ? std::wstring(L"正在启动虚拟化组件，请稍候...")
                  : DownloadingText(100.0, name));
  } else if (s == "app_install_start" || s == "app_installing") {
    set_label(InstallingText(action_word_, name));
  } else if (s == "app_download_error" || s == "app_install_error") {
    // An app that fails does not turn the installer's own result into a failure: the priority is
    // dropped and the normal completion follows.
    g_global_config->install_config.install_priority = 0;
    SwitchCard(current_card_, "install_complete_card", false);
  } else if (s == "app_install_complete") {
    SwitchCard(current_card_, "install_complete_card", false);
  } else if (s == "app_download_pause" || s == "app_download_removed" ||
             s == "quorvex_store_exit") {
    // Closes without CompleteInstall, so no shortcuts are made and the store is not launched from
    // here.
    Close(1);
  }
}

// Also called directly by Exec, without SwitchCard, so it sets the card state itself. Nobody has
// to press the complete button: its click is reported as part of completion. StopInstallTask comes
// last because it takes the window down.
void InstallWindow::CompleteInstall() {
  current_card_ = "install_complete_card";
  current_card_legacy_ = true;
  ReportCompleteCardExposure(true, true);
  CreateShortcutsFromOptions();
  ReportParamMap params;
  ReportClickLegacy("install_complete_card", "complete_btn", true, params);
  // An unset pullup_type counts as 1 and launches the store; 0 leaves it closed.
  if (g_global_config->install_config.pullup_type.value_or(1) != 0) LaunchStoreAndReport();
  StopInstallTask();
}

void InstallWindow::StartStoreExitWatcher() {
  // Set before the thread starts, because HandleWindowMessage ignores the store's exit while this
  // is false.
  store_watch_started_ = true;
  // The thread holds its own copy of the watch and a share of the post target, not this window, so
  // it may outlive the window. Posting then simply fails.
  platform::StartDetachedThread([watch = CurrentStoreExitWatch(), target = post_target()] {
    WatchStoreExit(watch, [&target] { target->PostArmed(WM_STORE_EXITED); });
  });
}

void InstallWindow::ShowFirstCarouselImage() {
  if (display_card_) display_card_->SetBkImage(FirstCarouselImage().c_str());
}

// Accepts any index and keeps its low two bits, which gives a ring of four: after 3 comes 4 & 3 =
// 0. The button array must therefore hold at least four entries.
void InstallWindow::ShowCarousel(int index) {
  // The old button is dimmed before the new one is lit. If both are the same, as when the current
  // button is clicked, it ends up lit.
  if (Tesva::CButtonUI* current = carousel_btns_[carousel_index_ & 3]) {
    current->SetBkImage(L"img/carousel_disable_btn.png");
  }
  const int b = index & 3;
  if (carousel_btns_[b]) carousel_btns_[b]->SetBkImage(L"img/carousel_enable_btn.png");
  if (display_card_) display_card_->SetBkImage(CarouselImageAt(b).c_str());
  carousel_index_ = b;
}

void InstallWindow::OnClickButtonBrowse() {
  ReportParamMap params;
  ReportClick("custom_install_card", "browse_btn", params);
  const std::optional<std::wstring> picked = CurrentFolderPicker()(m_hWnd);
  // A cancelled dialog leaves the path as it was.
  if (!picked || picked->empty()) return;
  if (!EnsureFolder(*picked)) {
    INSTALL_LOG("picked folder cannot be made: {}", WideToUtf8(*picked));
    return;
  }
  const GlobalConfig& config = *g_global_config;
  const InstallFolderCheck check =
      CheckInstallFolder(*picked, config.ssd_drive_letter, config.ssd_drive_letters, CurrentDiskSystem());
  if (check.accepted) {
    // Shows the folder the check returned, which need not be the one picked. Only the edit changes
    // here; StartInstall copies its text into the config.
    if (install_path_edit_) install_path_edit_->SetText(check.install_folder.c_str());
    // The folder is already accepted at this point; the box only suggests the solid-state drive
    // and does not undo the choice.
    if (check.advice == FolderAdvice::kSolidState) {
      TinyMessageBox::Show(m_hWnd, "install_ssd_tip_card", current_card_, L"安装建议",
                           SolidStateAdviceText(check.letter, config.ssd_drive_letter),
                           SupportGroup(), L"确定", L"");
    }
    return;
  }
  // Reached when the folder is refused: the edit keeps its earlier path.
  TinyMessageBox::Show(m_hWnd, "removeable_tip_card", current_card_, L"安装建议",
                       RemovableAdviceText(check.letter), SupportGroup(), L"确定", L"");
}

// Stores the state the option is about to have: one that is selected now is being cleared, so 0 is
// stored and "disable" reported. A missing option counts as switched on.
void InstallWindow::OnOptionClick(Tesva::COptionUI* option, std::optional<int32_t>& value,
                                  const char* element) {
  // The click arrives before the option toggles.
  const bool on = option == nullptr || !option->IsSelected();
  value = on ? 1 : 0;
  ReportParamMap params{{"setup", Switch(on)}};
  ReportClick("custom_install_card", element, params);
}

void InstallWindow::OnStartMenuOptionClick() {
  OnOptionClick(start_menu_option_, g_global_config->install_config.create_start_menu_link,
                "start_menu_option");
}

void InstallWindow::OnDesktopLinkOptionClick() {
  // Records that the user touched this option, whichever way it was switched; the other two
  // options keep no such mark.
  g_global_config->desktop_link_chosen = true;
  OnOptionClick(desktop_link_option_, g_global_config->install_config.create_desktop_link,
                "desktop_link_option");
}

void InstallWindow::OnAutoStartOptionClick() {
  OnOptionClick(auto_start_option_, g_global_config->install_config.auto_start_market,
                "auto_start_option");
}
