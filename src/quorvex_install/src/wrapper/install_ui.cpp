#include "wrapper/install_ui.h"
#include "platform/detached_thread.h"

#include "boot/single_instance.h"
#include "common/remote/request_bound.h"
#include "config/global_config.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "platform/process_util.h"
#include "platform/user_page_open.h"
#include "platform/windows_helpers.h"
#include "telemetry/installer_report.h"
#include "wrapper/window_controls.h"
#include "wrapper/tiny_message_box.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <random>
#include <utility>

#ifndef QUORVEX_TERMS_ORIGIN
#define QUORVEX_TERMS_ORIGIN "https://rule.quorvex.com"
#endif
#ifndef QUORVEX_PRIVACY_ORIGIN
#define QUORVEX_PRIVACY_ORIGIN "https://privacy.quorvex.com"
#endif

namespace {

// How long a stop asked on another thread waits for the window's thread to
// take it; the stop itself waits for the task for at most three seconds.
constexpr UINT kStopHandOverMs = 30000;

std::mutex g_seam_mutex;
InstallUI::SupportGroupFetcher g_support_group_fetcher;
InstallUI::PageOpener g_page_opener;

InstallUI::SupportGroupFetcher CurrentSupportGroupFetcher() {
  std::lock_guard lock(g_seam_mutex);
  if (g_support_group_fetcher) return g_support_group_fetcher;
  return [] { return FetchWumoGroupCfg(); };
}

void OpenPage(const std::wstring& url) {
  InstallUI::PageOpener opener;
  {
    std::lock_guard lock(g_seam_mutex);
    opener = g_page_opener;
  }
  if (opener) {
    opener(url);
    return;
  }
  // In the user's browser, not in one with the installer's rights.
  platform::OpenPageAsUser(url);
}

}  // namespace

// The support group lives apart from the window: the fetching thread may end
// after the window is gone, and the UI thread must see either the built-in
// or the fetched group whole.
struct InstallUI::SupportGroupChannel {
  std::mutex group_mutex;
  WumoGroupCfg group = DefaultWumoGroupCfg();
  // The window to tell, while it has a window; the thread calls it only
  // under this lock.
  std::mutex owner_mutex;
  InstallUI* owner = nullptr;
};

std::string InstallerMutexName() {
  return SingleInstanceMutexName(g_global_config->install_config.channel_id,
                                 g_global_config->install_action, IsProcessElevated());
}

InstallUI::InstallUI() : support_group_(std::make_shared<SupportGroupChannel>()) {
  title_ = InstallerCaption();
}

InstallUI::~InstallUI() {
  std::lock_guard lock(support_group_->owner_mutex);
  support_group_->owner = nullptr;
}

void InstallUI::SetSupportGroupFetcher(SupportGroupFetcher fetcher) {
  std::lock_guard lock(g_seam_mutex);
  g_support_group_fetcher = std::move(fetcher);
}

void InstallUI::SetPageOpener(PageOpener opener) {
  std::lock_guard lock(g_seam_mutex);
  g_page_opener = std::move(opener);
}

WumoGroupCfg InstallUI::SupportGroup() const {
  std::lock_guard lock(support_group_->group_mutex);
  return support_group_->group;
}

HWND InstallUI::window_handle() const { return m_hWnd; }

void InstallUI::StartSupportGroupThread() {
  // Started once the object is whole (the window is being created), so the
  // thread never calls into a window still under construction.
  if (support_thread_started_) return;
  support_thread_started_ = true;
  {
    std::lock_guard lock(support_group_->owner_mutex);
    support_group_->owner = this;
  }
  // Shut-down waits for it, within its bound.
  platform::StartBackgroundWork([channel = support_group_, fetch = CurrentSupportGroupFetcher()] {
    WumoGroupCfg group;
    try {
      const remote::ScopedRequestBound bound(remote::kBackgroundRequestBound);
      group = fetch();
    } catch (const std::exception& e) {
      INSTALL_LOG("support group fetch failed, {}", e.what());
      group = DefaultWumoGroupCfg();
    }
    {
      std::lock_guard lock(channel->group_mutex);
      channel->group = std::move(group);
    }
    std::lock_guard lock(channel->owner_mutex);
    if (channel->owner != nullptr) channel->owner->NotifySupportGroupReady();
  });
}

void InstallUI::FindCommonControls() {
  post_target_->Set(m_hWnd);
  StartSupportGroupThread();
  main_card = FindControlAs<Tesva::CContainerUI>(m_pm, L"main_card", L"Container");
  install_btn = FindControlAs<Tesva::CButtonUI>(m_pm, L"install_btn", L"Button");
  close_btn = FindControlAs<Tesva::CButtonUI>(m_pm, L"close_btn", L"Button");
  install_start_card = FindControlAs<Tesva::CContainerUI>(m_pm, L"install_start_card", L"Container");
  authorize_option = FindControlAs<Tesva::COptionUI>(m_pm, L"authorize_option", L"Option");
  if (g_global_config->install_config.auto_authorize.value_or(0) != 0) {
    if (authorize_option) authorize_option->Select(true, true);
    // The agreement was given on the command line: it counts as accepted,
    // as a click on the option would.
    g_global_config->setup_flag = true;
    SetInstallButtonEnabled(true);
  }
  agreement_label = FindControlAs<Tesva::CButtonUI>(m_pm, L"agreement_label", L"Button");
  policy_label = FindControlAs<Tesva::CButtonUI>(m_pm, L"policy_label", L"Button");
  installing_card = FindControlAs<Tesva::CContainerUI>(m_pm, L"installing_card", L"Container");
  installing_precent_label =
      FindControlAs<Tesva::CLabelUI>(m_pm, L"installing_precent_label", L"Label");
  installing_progress = FindControlAs<Tesva::CProgressUI>(m_pm, L"installing_progress", L"Progress");
  if (g_global_config->IsReinstall()) {
    if (installing_precent_label) {
      installing_precent_label->SetText(
          fmt::format(L"{:.2f}% 正在下载{}，请稍候...", 50.0, L"").c_str());
    }
    if (installing_progress) installing_progress->SetValue(50);
  }
}

void InstallUI::SetCloseLocked(bool locked) {
  if (close_btn) {
    close_btn->SetVisible(!locked);
    close_btn->SetEnabled(!locked);
  }
  close_locked_ = locked;
  if (locked && !close_timer_started_ && close_btn) {
    const UINT elapse = impl ? static_cast<UINT>(20000 * impl->components.size()) : 20000;
    m_pm.SetTimer(close_btn, close_timer_id_, elapse);
    close_timer_started_ = true;
  }
}

void InstallUI::Notify(Tesva::NotifyMsgUI& msg) {
  HandleClick(msg);
  if (msg.sType == L"timer" && msg.pSender != nullptr && msg.pSender == close_btn &&
      msg.wParam == close_timer_id_) {
    close_btn->SetVisible(true);
    close_btn->SetEnabled(true);
    close_locked_ = false;
    m_pm.KillTimer(close_btn, close_timer_id_);
  }
  WindowImplBase::Notify(msg);
}

LRESULT InstallUI::HandleCustomMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (msg == WM_INSTALL_STOP) {
    // Only the stop this installer handed over itself: anyone on the
    // desktop can send the number.
    handled = true;
    if (post_target_->Take(WM_INSTALL_STOP, static_cast<uint64_t>(wparam))) StopOnWindowThread();
    return 0;
  }
  HandleWindowMessage(msg, wparam, lparam, handled);
  return 0;
}

LRESULT InstallUI::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  // Once the stop has begun the window goes, locked or not: the stop has
  // hidden it, and a window kept now would never close again.
  if (stopping.load()) {
    handled = false;
    return 0;
  }
  if (close_locked_) {
    handled = true;
    return 1;
  }
  ReportParamMap params;
  ReportClick(current_card_, "close_btn", params);
  if (ConfirmQuit(current_card_)) {
    StopInstallTask();
    handled = false;
  } else {
    handled = true;
  }
  return 0;
}

LRESULT InstallUI::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
  post_target_->Set(nullptr);
  // Records still queued would be lost with the window: free them here, once.
  post_target_->FreeOutstanding();
  {
    std::lock_guard lock(support_group_->owner_mutex);
    support_group_->owner = nullptr;
  }
  handled = false;
  return 0;
}

bool InstallUI::ConfirmQuit(const std::string& source_card) {
  const auto& config = *g_global_config;
  const std::wstring name = config.install_config.install_priority.value_or(0) != 0
                                ? Utf8ToWide(config.install_config.display_name.value_or(""))
                                : std::wstring(L"MorvathPellory");
  const int result = TinyMessageBox::Show(
      m_hWnd, "quit_install_card", source_card, L"退出安装",
      fmt::format(L"确定要退出安装{}程序吗？", name), SupportGroup(), L"退出", L"取消");
  return result == TinyMessageBox::kConfirm;
}

void InstallUI::StopInstallTask() {
  const HWND hwnd = post_target_->Get();
  if (hwnd != nullptr && ::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId()) {
    StopOnWindowThread();
    return;
  }
  // Asked on another thread (an IPC handler): the controls and the card
  // belong to the window's thread, so the stop runs there, and the caller
  // returns once it has (a stop-download query is answered after the stop).
  DWORD_PTR result = 0;
  if (hwnd != nullptr) {
    const uint64_t token = post_target_->Arm(WM_INSTALL_STOP);
    ::SendMessageTimeoutW(hwnd, WM_INSTALL_STOP, static_cast<WPARAM>(token), 0, SMTO_NORMAL,
                          kStopHandOverMs, &result);
    // Still armed: the window never took it (gone, or not answering).
    if (!post_target_->Take(WM_INSTALL_STOP, token)) return;
  }
  // No window to hand it to (not made yet, or gone): stop the task alone.
  ReleaseNamedMutex(InstallerMutexName(), false);
  InstallWrapper::StopInstallTask();
}

void InstallUI::StopOnWindowThread() {
  ShowWindow(false, false);
  ReleaseNamedMutex(InstallerMutexName(), false);
  InstallWrapper::StopInstallTask();
  Close(1);
  ReportCardExposureEnd(current_card_, current_card_legacy_);
}

void InstallUI::OnAuthorizeOptionClick() {
  // The click arrives before the option toggles.
  const bool accepted = authorize_option == nullptr || !authorize_option->IsSelected();
  g_global_config->setup_flag = accepted;
  SetInstallButtonEnabled(accepted);
  ReportParamMap params{{"setup", accepted ? "enable" : "disable"}};
  ReportClick("install_start_card", "authorize_option", params);
}

void InstallUI::OpenTermsPage() {
  ReportParamMap params;
  ReportClick("install_start_card", "terms_label", params);
  OpenPage(Utf8ToWide(std::string(QUORVEX_TERMS_ORIGIN) +
                      "/rule/preview/a6cee666-4bff-4b62-b79e-6a0fd5814740"));
}

void InstallUI::OpenPrivacyPage() {
  ReportParamMap params;
  ReportClick("install_start_card", "terms_label", params);
  OpenPage(Utf8ToWide(std::string(QUORVEX_PRIVACY_ORIGIN) +
                      "/document/preview/5a9d7d83b67d4e8eaced5eb5f7f05f6c"));
}

InstallUI::PostTarget::~PostTarget() { FreeOutstanding(); }

bool InstallUI::PostTarget::Post(UINT msg, WPARAM wparam) {
  std::lock_guard lock(mutex_);
  return hwnd_ != nullptr && ::PostMessageW(hwnd_, msg, wparam, 0);
}

bool InstallUI::PostTarget::PostRecord(UINT msg, void* record, void (*free_record)(void*)) {
  std::lock_guard lock(mutex_);
  if (hwnd_ == nullptr) return false;
  // Listed before the post: the window may claim it as soon as it is queued.
  if (record != nullptr) outstanding_[record] = Outstanding{msg, free_record};
  if (::PostMessageW(hwnd_, msg, reinterpret_cast<WPARAM>(record), 0)) return true;
  if (record != nullptr) outstanding_.erase(record);
  return false;
}

bool InstallUI::PostTarget::Claim(UINT msg, void* record) {
  std::lock_guard lock(mutex_);
  auto it = outstanding_.find(record);
  if (it == outstanding_.end() || it->second.msg != msg) return false;
  outstanding_.erase(it);
  return true;
}

void InstallUI::PostTarget::Set(HWND hwnd) {
  std::lock_guard lock(mutex_);
  hwnd_ = hwnd;
}

HWND InstallUI::PostTarget::Get() {
  std::lock_guard lock(mutex_);
  return hwnd_;
}

void InstallUI::PostTarget::FreeOutstanding() {
  std::unordered_map<void*, Outstanding> records;
  {
    std::lock_guard lock(mutex_);
    records.swap(outstanding_);
  }
  for (const auto& [record, entry] : records) entry.free_record(record);
}

uint64_t InstallUI::PostTarget::Arm(UINT msg) {
  std::random_device random;
  uint64_t token = 0;
  std::lock_guard lock(mutex_);
  while (token == 0 || armed_.count(token) != 0) {
    token = (static_cast<uint64_t>(random()) << 32) ^ random();
  }
  armed_.emplace(token, msg);
  return token;
}

bool InstallUI::PostTarget::Take(UINT msg, uint64_t token) {
  std::lock_guard lock(mutex_);
  const auto it = armed_.find(token);
  if (token == 0 || it == armed_.end() || it->second != msg) return false;
  armed_.erase(it);
  return true;
}

bool InstallUI::PostTarget::PostArmed(UINT msg) {
  const uint64_t token = Arm(msg);
  if (Post(msg, static_cast<WPARAM>(token))) return true;
  Take(msg, token);
  return false;
}

bool InstallUI::PostRecord(UINT msg, void* record, void (*free_record)(void*)) {
  if (post_target_->PostRecord(msg, record, free_record)) return true;
  free_record(record);
  return false;
}

void InstallUI::PostInstallEvent(const InstallEvent& event) {
  PostRecord(WM_INSTALL_EVENT, new InstallEvent(event),
             [](void* record) { delete static_cast<InstallEvent*>(record); });
}

void InstallUI::PostAppState(const AppInstallState& state) {
  PostRecord(WM_APP_STATE, new AppInstallState(state),
             [](void* record) { delete static_cast<AppInstallState*>(record); });
}

bool InstallUI::DispatchRecord(UINT msg, WPARAM wparam) {
  switch (msg) {
    case WM_INSTALL_EVENT:
      if (auto event = TakeInstallEvent(wparam)) OnInstallEvent(*event);
      return true;
    case WM_APP_STATE:
      if (auto state = TakeAppState(wparam)) OnAppState(*state);
      return true;
    case WM_INSTALLER_PARAMS:
      if (auto params = TakeInstallerParams(wparam)) OnInstallerParamsChange(*params);
      return true;
    default:
      return false;
  }
}

namespace {

template <typename Record>
std::unique_ptr<Record> Claimed(InstallUI::PostTarget& target, UINT msg, WPARAM wparam) {
  void* record = reinterpret_cast<void*>(wparam);
  if (record == nullptr || !target.Claim(msg, record)) return nullptr;
  return std::unique_ptr<Record>(static_cast<Record*>(record));
}

}  // namespace

std::unique_ptr<InstallEvent> InstallUI::TakeInstallEvent(WPARAM wparam) {
  return Claimed<InstallEvent>(*post_target_, WM_INSTALL_EVENT, wparam);
}

std::unique_ptr<AppInstallState> InstallUI::TakeAppState(WPARAM wparam) {
  return Claimed<AppInstallState>(*post_target_, WM_APP_STATE, wparam);
}

std::unique_ptr<InstallerParams> InstallUI::TakeInstallerParams(WPARAM wparam) {
  return Claimed<InstallerParams>(*post_target_, WM_INSTALLER_PARAMS, wparam);
}

void InstallUI::BringWindowToFront(HWND window) {
  ::ShowWindow(window, SW_SHOW);
  HWND foreground = ::GetForegroundWindow();
  const DWORD own_thread = ::GetCurrentThreadId();
  if (foreground != nullptr) {
    const DWORD other_thread = ::GetWindowThreadProcessId(foreground, nullptr);
    if (other_thread != own_thread && ::AttachThreadInput(other_thread, own_thread, TRUE)) {
      ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
      ::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
      ::SetForegroundWindow(window);
      ::SetFocus(window);
      ::AttachThreadInput(other_thread, own_thread, FALSE);
      return;
    }
  }
  ::SetForegroundWindow(window);
  ::SetFocus(window);
}
